/*
 * Tests the line splitters and byte-counted text helpers: csv_split and space_split fill a
 * FieldArray from index 1 and return the count, ansi_len and ansi_mid measure and cut text by its
 * code page 932 bytes, and CsvNextField gives a line's fields one call at a time until an end
 * marker.
 */
#include "core/csv.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace vantrel;

namespace {
// Copies elements 1..n, because the splitters fill from index 1 and leave index 0 unused.
std::vector<QString> fieldsOf(const FieldArray& f, int n) {
  std::vector<QString> v;
  for (int i = 1; i <= n; ++i) v.push_back(f[i]);
  return v;
}
// repeatParts(3) gives "1,2,3", so the n-th field holds the text of n.
QString repeatParts(int n) {
  QStringList parts;
  for (int i = 1; i <= n; ++i) parts << QString::number(i);
  return parts.join(QLatin1Char(','));
}
}  // namespace

TEST(CsvSplit, Cases) {
  struct Case {
    QString line;
    std::vector<QString> fields;
  };
  // csv_split gives quotes no meaning: "\"x,y\",z" splits at the inner comma and keeps the quote
  // characters.
  const std::vector<Case> cases = {
      {"", {}},
      {"a,,b", {"a", "", "b"}},
      {"a,b,", {"a", "b", ""}},
      {" a , b", {" a ", " b"}},
      {"\"x,y\",z", {"\"x", "y\"", "z"}},
      {"漢字,ｶﾅ", {"漢字", "ｶﾅ"}},
  };
  for (const auto& c : cases) {
    FieldArray f(20);
    // Set before each split so the loop below shows that slots above the count are cleared.
    f[5] = "old";
    const int n = csv_split(c.line, f);
    EXPECT_EQ(n, static_cast<int>(c.fields.size())) << c.line.toStdString();
    EXPECT_EQ(fieldsOf(f, n), c.fields) << c.line.toStdString();
    for (int i = n + 1; i <= f.upper(); ++i) EXPECT_TRUE(f[i].isEmpty()) << "cleared above the count";
  }
}

TEST(CsvSplit, CapIsOneLessThanUpperIndex) {
  FieldArray f(100);
  // With upper index 100, a line of 101 or more parts yields 99 fields and leaves f[100] empty,
  // yet exactly 100 parts yield all 100.
  EXPECT_EQ(csv_split(repeatParts(101), f), 99);
  EXPECT_EQ(f[99], "99");
  EXPECT_TRUE(f[100].isEmpty());
  EXPECT_EQ(csv_split(repeatParts(150), f), 99);
  EXPECT_EQ(csv_split(repeatParts(100), f), 100);
  EXPECT_EQ(f[100], "100");
  EXPECT_TRUE(f[0].isEmpty());
}

TEST(SpaceSplit, KeepsEmptyPartsAndOldElements) {
  FieldArray f(10);
  f[4] = "keep";
  EXPECT_EQ(space_split("a  b", f), 3);
  EXPECT_EQ(fieldsOf(f, 3), (std::vector<QString>{"a", "", "b"}));
  EXPECT_EQ(f[4], "keep");
  EXPECT_EQ(space_split(" a\tb ", f), 3);
  EXPECT_EQ(fieldsOf(f, 3), (std::vector<QString>{"", "a\tb", ""}));
  EXPECT_EQ(space_split("", f), 0);
}

TEST(SpaceSplit, TooManyPartsIsReportedAndNothingWritten) {
  FieldArray f(2);
  f[1] = "x";
  // The throw comes before any slot is written, so f[1] still holds "x".
  EXPECT_THROW(space_split("a b c", f), std::out_of_range);
  EXPECT_EQ(f[1], "x");
}

TEST(AnsiText, LengthInBytes) {
  struct Case {
    QString text;
    int bytes;
  };
  for (const auto& c : std::vector<Case>{{"abc", 3}, {"漢字", 4}, {"ｱ", 1}, {"", 0}, {"a漢b", 4}}) {
    QString t = c.text;
    EXPECT_EQ(ansi_len(t), c.bytes) << c.text.toStdString();
    EXPECT_EQ(t, c.text);
  }
  QString unknown = QString::fromUtf8("a😀b");  // not in code page 932
  // ansi_len replaces the missing character in its argument with '?' and counts that as one byte.
  EXPECT_EQ(ansi_len(unknown), 3);
  EXPECT_EQ(unknown, "a?b");
}

TEST(AnsiText, MidByBytes) {
  struct Case {
    QString text;
    int start, length;
    QString expected;
  };
  // Start is 1-based in bytes; a length running past the end is cut to what remains.
  const std::vector<Case> cases = {
      {"FF8000", 1, 2, "FF"}, {"FF8000", 3, 2, "80"}, {"FF8000", 5, 2, "00"}, {"FF8000", 7, 2, ""},
      {"FF8000", 5, 9, "00"}, {"漢字ab", 3, 2, "字"}, {"漢字ab", 5, 1, "a"},   {"abc", 2, 0, ""},
  };
  for (const auto& c : cases) {
    QString t = c.text;
    EXPECT_EQ(ansi_mid(t, c.start, c.length), c.expected) << c.text.toStdString() << " " << c.start;
  }
  QString t = "漢字";
  EXPECT_EQ(ansi_mid(t, 2, 2).size(), 2) << "a cut inside characters gives one mark per broken byte";
  EXPECT_THROW(ansi_mid(t, 0, 1), std::invalid_argument);
  EXPECT_THROW(ansi_mid(t, 1, -1), std::invalid_argument);
}

TEST(CsvNextField, Sequences) {
  const QString end = basCsvSeparate::endMarker();
  struct Case {
    QString line;
    std::vector<QString> fields;  // before the end marker
  };
  const std::vector<Case> cases = {
      {"10, 2005.0 ,3", {"10", "2005.0", "3"}},
      {"\"a b\" x,c", {"a b", "c"}},
      {"\"abc", {"abc"}},
      {"a,", {"a", ""}},
      {"", {""}},
      {"a ,  ", {"a", ""}},
      {",", {"", ""}},
      {"\" q \",  \"r\"", {" q ", "r"}},
  };
  for (const auto& c : cases) {
    std::vector<QString> got;
    // The first call passes false and each later one true; the guard ends the loop should the end
    // marker never come.
    QString f = basCsvSeparate::CsvNextField(c.line, false);
    for (int guard = 0; f != end && guard < 20; ++guard) {
      got.push_back(f);
      f = basCsvSeparate::CsvNextField(c.line, true);
    }
    EXPECT_EQ(got, c.fields) << c.line.toStdString();
    EXPECT_EQ(basCsvSeparate::CsvNextField(c.line, true), end) << "end marker repeats";
  }
}
