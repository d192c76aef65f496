/*
 * Tests the CD index reader. readCdIndex is handed a mesh folder and reads the CSV index files
 * from that folder's parent into table1, which lookupCorners searches by name. dmid splits a comma
 * line, cornerValue turns corner text into a qint32, and cdBaseName cuts a file name at its first
 * dot. Each fixture test writes its index files into a temporary root and passes the root's 5030
 * subfolder as the mesh folder. The cases cover which file's records win, short records, missing
 * or mismatched titles and the record limit, with cdIndexMessage's text for each outcome.
 */
#include "pda/cd_index.h"

#include "core/cp932.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace vantrel;
using namespace vantrel::pda;

namespace {

using Corners = std::array<qint32, 8>;

// A CD layout: <root>/5030 is the mesh folder, index files sit in <root>.
class CdIndexTest : public ::testing::Test {
 protected:
  // Each test gets a fresh root. The 5030 subfolder is the mesh folder, so every index file
  // written by write lands one level above it.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkpath("5030"));
  }
  QString mesh() const { return dir_.path() + "/5030"; }
  // Writes `text` as code page 932 with CR LF line ends.
  void write(const QString& name, const QStringList& lines) {
    QFile f(dir_.path() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray bytes;
    // Every line ends in CR LF, the last one too. toCp932 gives the bytes, so the reader sees the
    // same encoding as on a real CD.
    for (const QString& l : lines) bytes += toCp932(l) + "\r\n";
    f.write(bytes);
  }
  QTemporaryDir dir_;
};

// These are the column titles the reader matches exactly. kOldCornerTitle appears only in the
// KANRI2KW.CSV files of these tests.
const QString kMeshTitle = QString::fromUtf8("2次ﾒｯｼｭｺｰﾄﾞ");
const QString kFileTitle = QString::fromUtf8("ﾌｧｲﾙ名");
const QString kCornerTitle = QString::fromUtf8("図郭四隅ﾌｧｲﾙ座標左上P");
const QString kOldCornerTitle = QString::fromUtf8("旧図郭四隅画素座標左上P");

// The name title lands in field 2 and the corner title in field 4, counting from 1. That is why Ok
// results report nameColumn 2 and cornerColumn 4.
QString title(const QString& name, const QString& corner) {
  return QString::fromUtf8("番号,") + name + QString::fromUtf8(",図名,") + corner +
         ",x2,y2,x3,y3,x4,y4,備考";
}

}  // namespace

TEST(CdIndexSplit, Dmid) {
  // Empty fields between commas are kept, and an empty line gives no field at all. Only the first
  // 400 fields are returned: 450 numbers yield "1" to "400".
  EXPECT_TRUE(dmid("").isEmpty());
  EXPECT_EQ(dmid("abc"), QStringList{"abc"});
  EXPECT_EQ(dmid("a,b,,d"), (QStringList{"a", "b", "", "d"}));
  QStringList many;
  for (int i = 1; i <= 450; ++i) many << QString::number(i);
  const QStringList got = dmid(many.join(','));
  ASSERT_EQ(got.size(), 400);
  EXPECT_EQ(got.first(), "1");
  EXPECT_EQ(got.last(), "400");
}

TEST(CdIndexSplit, CornerValues) {
  struct Case {
    const char* text;
    qint32 value;
  };
  // Halves go to the even neighbour: 12.5 gives 12, 13.5 gives 14 and -2.5 gives -2. A leading
  // number is read after spaces and before trailing text. Empty or non-numeric text gives 0, and
  // overflow clamps to the qint32 limits.
  const std::vector<Case> cases = {
      {"12.5", 12}, {"13.5", 14},  {" 7px", 7},       {"", 0},          {"abc", 0},
      {"-2.5", -2}, {"1024", 1024}, {"9e99", 2147483647}, {"-9e99", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(cornerValue(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(CdIndexSplit, BaseName) {
  EXPECT_EQ(cdBaseName("503000.tif"), "503000");
  EXPECT_EQ(cdBaseName("503000.abc.tif"), "503000");
  EXPECT_EQ(cdBaseName("503000"), "");
}

TEST_F(CdIndexTest, KanriOnlyWithHalfWidthKanaTitles) {
  // The trailing x past the eight corner fields is ignored. 12.5 is stored as 12.
  write("kanri.csv", {title(kMeshTitle, kCornerTitle),
                      QString::fromUtf8("1,503000,ｱｲｳ,10,20,4810,22,4808,3860,12.5,3858,x"),
                      "2,503001,b,1,2,3,4,5,6,7,8"});
  const CdIndex idx = readCdIndex(mesh());
  EXPECT_EQ(idx.status, CdIndexStatus::Ok);
  EXPECT_EQ(idx.nameColumn, 2);
  EXPECT_EQ(idx.cornerColumn, 4);
  ASSERT_EQ(idx.table1.size(), 2);
  EXPECT_EQ(lookupCorners(idx, "503000"), (Corners{10, 20, 4810, 22, 4808, 3860, 12, 3858}));
  EXPECT_EQ(lookupCorners(idx, "503001"), (Corners{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_FALSE(lookupCorners(idx, "503002"));
  EXPECT_TRUE(cdIndexMessage(idx, true).isEmpty());
}

TEST_F(CdIndexTest, Kanri2knReplacesKanriAndKanri2kwWins) {
  // Once KANRI2KN.CSV exists, kanri.csv's records are dropped entirely. 503002 appears in both
  // later files, and the KANRI2KW.CSV corners are the ones kept.
  write("kanri.csv", {title(kMeshTitle, kCornerTitle), "1,503000,a,1,1,1,1,1,1,1,1",
                      "2,503001,a,2,2,2,2,2,2,2,2"});
  write("KANRI2KN.CSV", {title(kFileTitle, kCornerTitle), "1,503001,a,3,3,3,3,3,3,3,3",
                         "2,503002,a,4,4,4,4,4,4,4,4"});
  write("KANRI2KW.CSV", {title(kFileTitle, kOldCornerTitle), "1,503002,a,5,5,5,5,5,5,5,5"});
  const CdIndex idx = readCdIndex(mesh());
  EXPECT_EQ(idx.status, CdIndexStatus::Ok);
  EXPECT_FALSE(lookupCorners(idx, "503000"));  // only in kanri.csv
  EXPECT_EQ(lookupCorners(idx, "503001"), (Corners{3, 3, 3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(lookupCorners(idx, "503002"), (Corners{5, 5, 5, 5, 5, 5, 5, 5}));
}

TEST_F(CdIndexTest, ShortRecordsDoNotBorrowFromThePreviousLine) {
  // 503001 has three corner fields and 503003 has seven. Both count in shortRecords and stay out
  // of table1. The blank line counts as neither, and 503002 after them keeps its own values.
  write("kanri.csv", {title(kMeshTitle, kCornerTitle), "1,503000,a,1,2,3,4,5,6,7,8,x",
                      "2,503001,a,9,9,9", "", "3,503002,a,1,1,1,1,1,1,1,1", "4,503003,a,1,2,3,4,5,6,7"});
  const CdIndex idx = readCdIndex(mesh());
  EXPECT_EQ(idx.status, CdIndexStatus::Ok);
  EXPECT_FALSE(lookupCorners(idx, "503001"));
  EXPECT_FALSE(lookupCorners(idx, "503003")) << "7 of the 8 corner fields";
  EXPECT_EQ(idx.shortRecords, 2);
  EXPECT_EQ(idx.table1.size(), 2);
  EXPECT_EQ(lookupCorners(idx, "503002"), (Corners{1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST_F(CdIndexTest, FailuresAndTheirMessages) {
  // No index file at all, and an index file holding only its title line.
  EXPECT_EQ(readCdIndex(mesh()).status, CdIndexStatus::NoIndex);
  write("kanri.csv", {title(kMeshTitle, kCornerTitle)});
  CdIndex idx = readCdIndex(mesh());
  EXPECT_EQ(idx.status, CdIndexStatus::NoIndex);
  // For this status the message depends on the flag. With true it is this fixed text, and with
  // false it is some other non-empty text.
  EXPECT_EQ(cdIndexMessage(idx, true), QString::fromUtf8("数値地図とフォルダ形式が異なっています。"));
  EXPECT_FALSE(cdIndexMessage(idx, false).isEmpty());
  // A root has no parent folder.
  EXPECT_EQ(readCdIndex("/").status, CdIndexStatus::NoIndex);

  // Titles written full-width do not match; the last file read decides.
  write("kanri.csv", {title(kMeshTitle, kCornerTitle), "1,503000,a,1,2,3,4,5,6,7,8"});
  // kanri.csv alone would be Ok here. The full-width title in KANRI2KW.CSV still leaves nameColumn
  // at 0, and cdIndexMessage gives nothing for true.
  write("KANRI2KW.CSV", {title(QString::fromUtf8("ファイル名"), kOldCornerTitle),
                         "1,503000,a,5,5,5,5,5,5,5,5"});
  idx = readCdIndex(mesh());
  EXPECT_EQ(idx.status, CdIndexStatus::TitlesMissing);
  EXPECT_EQ(idx.nameColumn, 0);
  EXPECT_TRUE(cdIndexMessage(idx, true).isEmpty());
}

TEST_F(CdIndexTest, MoreRecordsThanATableHolds) {
  QStringList lines{title(kFileTitle, kCornerTitle)};
  // The width-2, zero-padded arg pads only below 10, so i = 5 gives 503005 and i = 150 gives
  // 5030150. The names only need to differ.
  for (int i = 0; i < 200; ++i) lines << QString("%1,5030%2,a,1,2,3,4,5,6,7,8").arg(i).arg(i, 2, 10, QChar('0'));
  write("KANRI2KN.CSV", lines);
  CdIndex idx = readCdIndex(mesh());
  EXPECT_EQ(idx.status, CdIndexStatus::Ok);
  EXPECT_EQ(idx.table1.size(), 200);
  // A 201st record is one more than the 200 a table takes. The status becomes TooManyRecords and
  // table1 is emptied. The false message names the limit, and the true message names the file.
  lines << "200,999999,a,1,2,3,4,5,6,7,8";
  write("KANRI2KN.CSV", lines);
  idx = readCdIndex(mesh());
  EXPECT_EQ(idx.status, CdIndexStatus::TooManyRecords);
  EXPECT_TRUE(idx.table1.isEmpty());
  EXPECT_TRUE(cdIndexMessage(idx, false).contains("200"));
  EXPECT_TRUE(cdIndexMessage(idx, true).contains("KANRI2KN.CSV"));
}
