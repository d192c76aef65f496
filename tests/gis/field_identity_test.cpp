// An identity as the import compares it: the form's uuid() in any spelling another tool
// writes (capitals, braces, blanks around it) is the same identity; a text that cannot be
// one is none.
#include "gis/field_identity.h"
#include "gis/field_package.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(FieldIdentity, EverySpellingOfAnIdentityIsTheSameOne) {
  const QString uuid = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
  const struct {
    QString text, identity;
  } cases[] = {
      {uuid, uuid},
      {"6F9619FF-8B86-D011-B42D-00C04FC964FF", uuid},
      {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", uuid},
      {" \t{6f9619ff-8b86-d011-b42d-00c04fc964ff} ", uuid},
      {QString(64, 'A'), QString(64, 'a')},
      {QString(65, 'a'), ""},
      {"", ""},
      {"   ", ""},
      {"{}", ""},
      {"6f9619ff_8b86", ""},
      {"6f9619ff/8b86", ""},
      {"6f9619ff 8b86", ""},
      {QString::fromUtf8("6f9619ffé"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(gis::normalIdentity(c.text), c.identity) << c.text.toStdString();
}

// The prints as packages carry them (the first hex digits of the SHA-1 of the UTF-8 bytes): a
// package exported by any earlier version is compared with the same prints.
TEST(FieldIdentity, PrintsAreTheFirstDigitsOfTheSha1OfTheirBytes) {
  EXPECT_EQ(gis::lineFingerprint(QByteArray()), "da39a3ee5e6b4b0d");
  EXPECT_EQ(gis::lineFingerprint("abc"), "a9993e364706816a");
  EXPECT_EQ(gis::exportedRowPrint("id", {"a", "", QString::fromUtf8("砂岩層")}), "6be3081b4230e595");
  gis::EditableValues v;
  v.stratum = QString::fromUtf8("砂岩層");
  v.strike = "N30E";
  v.x = {139};
  v.y = {35};
  EXPECT_EQ(gis::fieldPrints(v), QStringList({"1f09e3", "da39a3", "c449b9", "da39a3", "da39a3", "da39a3", "357f87"}));
}
