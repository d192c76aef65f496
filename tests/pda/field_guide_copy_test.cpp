/*
 * Tests copying the field data of a region's points onto a card. guideRecordsInRegion takes media
 * record names from a point file, and copyFieldGuides reads each record from the image folder. It
 * writes the summary, memo, photos and sounds into the card's files folder through the given
 * writer. GuideFixture builds one record, P1.dat, with its memo, two photos and a sound, and one
 * listed name points outside the image folder. A LimitedWriter runs the card out of room to check
 * that a failed copy keeps the old summary.
 */
#include "core/cp932.h"
#include "pda/field_guide_copy.h"
#include "pda/limited_writer.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::pda;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// An image folder with one point's media record, memo, two photos and one sound.
struct GuideFixture {
  TempHome home;
  QString images = home.file(QStringLiteral("map/image"));
  QByteArray summary = toCp932(QString::fromUtf8("地点1,261211,砂岩"));
  GuideFixture() {
    // The summary is the first line. On the second line every other field, starting with the
    // second, is a media name. ../up.bmp leads outside the image folder and must come back in
    // skipped.
    writeFileBytes(images + QStringLiteral("/P1.dat"),
                   summary + "\r\n" + "a,photo1.bmp,b,photo2.png,c,../up.bmp,d\r\n");
    writeFileBytes(images + QStringLiteral("/P1.TXT"), "memo\r\n");
    // One landscape and one portrait photo show that the output sizes follow orientation.
    // photo1.wav shares photo1's base name.
    QImage land(40, 20, QImage::Format_RGB32);
    land.fill(Qt::red);
    land.save(images + QStringLiteral("/photo1.bmp"));
    QImage port(20, 40, QImage::Format_RGB32);
    port.fill(Qt::blue);
    port.save(images + QStringLiteral("/photo2.png"));
    writeFileBytes(images + QStringLiteral("/photo1.wav"), "RIFFsound");
  }
};

QSize sizeOf(const QString& path, QByteArray* format = nullptr) {
  // Only the header is read, for the format and the size; pixels are not decoded.
  QImageReader r(path);
  if (format) *format = r.format();
  return r.size();
}

}  // namespace

TEST(FieldGuideCopy, ExtensionIsThatOfTheFileName) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"/m/image/P1.dat", "/m/image/P1.TXT"},
               {"/home/u/.map/image/P1.dat", "/home/u/.map/image/P1.TXT"},
               {"/m/a.b.jpg", "/m/a.TXT"},
               {"/m/noext", "/m/noext"}};
  for (const Case& c : cases)
    EXPECT_EQ(withExtension(QString::fromLatin1(c.in), QStringLiteral("TXT")), QString::fromLatin1(c.out));
}

TEST(FieldGuideCopy, PointsInsideTheRegionNameTheirRecords) {
  TempHome home;
  const QString pts = home.file(QStringLiteral("p.csv"));
  // Fields 2 and 3 are east and north, and field 9 holds the record name up to '*'. Without a '*',
  // field 10 names the record. In both cases ".dat" is appended.
  writeFileBytes(pts,
                 " 1 ,100,200,,,,,,P1*1,,\r\n"     // inside, name before "*"
                 " 1 ,500,200,,,,,,P9*1,,\r\n"     // east of the region
                 " 1 ,300,100,,,,,,P2,L2,\r\n"     // on the corner, no "*": field 10
                 " 1 ,150,250,,,,,,P3*2,,\r\n");   // north of the region
  // The region spans 100 to 300 east and 100 to 200 north, and points on its edges count as
  // inside. An empty point file path gives no records.
  const GuideRegion region{100, 200, 300, 100};
  EXPECT_EQ(guideRecordsInRegion(pts, region), (QStringList{QStringLiteral("P1.dat"), QStringLiteral("L2.dat")}));
  EXPECT_TRUE(guideRecordsInRegion(QString(), region).isEmpty());
}

TEST(FieldGuideCopy, CopiesSummaryMemoPhotosAndSounds) {
  GuideFixture fx;
  PdaDataSet card(fx.home.file(QStringLiteral("card")));
  const GuideCopyResult r =
      copyFieldGuides(fx.images, {QStringLiteral("P1.dat"), QStringLiteral("missing.dat")}, card, defaultCardWriter());
  ASSERT_TRUE(r.ok) << (r.error).toStdString();
  EXPECT_EQ(r.points, 1);
  EXPECT_EQ(r.photos, 2);
  EXPECT_EQ(r.skipped, QStringList{QStringLiteral("../up.bmp")});

  const QString files = card.filesFolder();
  EXPECT_EQ(fileBytes(files + QStringLiteral("/pdata.txt")), fx.summary + "\r\n");
  // The memo is named after the summary's first field.
  EXPECT_EQ(fileBytes(files + QString::fromUtf8("/地点1.txt")), "memo\r\n");
  EXPECT_EQ(fileBytes(files + QStringLiteral("/photo1.wav")), "RIFFsound");

  QByteArray fmt;
  // Each photo gives an 8-bit BMP, where byte 28 is the bit count, and a JPEG. The landscape photo
  // becomes 283 x 233 and 241 x 200, and the portrait one 233 x 283 and 241 x 280.
  EXPECT_EQ(sizeOf(files + QStringLiteral("/photo1.bmp"), &fmt), QSize(283, 233));
  EXPECT_EQ(fmt, "bmp");
  EXPECT_EQ(fileBytes(files + QStringLiteral("/photo1.bmp")).at(28), 8);  // bits per pixel
  EXPECT_EQ(sizeOf(files + QStringLiteral("/photo1.jpg"), &fmt), QSize(241, 200));
  EXPECT_EQ(fmt, "jpeg");
  // The portrait photo keeps its own name for the bitmap.
  EXPECT_EQ(sizeOf(files + QStringLiteral("/photo2.png"), &fmt), QSize(233, 283));
  EXPECT_EQ(fmt, "bmp");
  EXPECT_EQ(sizeOf(files + QStringLiteral("/photo2.jpg")), QSize(241, 280));
  // Nothing is written for ../up.bmp, neither beside the image folder nor at the card root.
  EXPECT_FALSE(QFileInfo::exists(fx.home.file(QStringLiteral("map/up.bmp"))));
  EXPECT_FALSE(QFileInfo::exists(card.root() + QStringLiteral("/up.bmp")));
}

TEST(FieldGuideCopy, NoPointGivesAnEmptyPdata) {
  TempHome home;
  PdaDataSet card(home.file(QStringLiteral("card")));
  writeFileBytes(card.filesFolder() + QStringLiteral("/pdata.txt"), "old\r\n");
  // With no records, pdata.txt is rewritten empty over the old contents.
  const GuideCopyResult r = copyFieldGuides(home.file(QStringLiteral("image")), {}, card, defaultCardWriter());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.points, 0);
  EXPECT_TRUE(QFileInfo::exists(card.filesFolder() + QStringLiteral("/pdata.txt")));
  EXPECT_EQ(fileBytes(card.filesFolder() + QStringLiteral("/pdata.txt")), "");
}

TEST(FieldGuideCopy, AFullCardStopsAndKeepsTheOldSummary) {
  GuideFixture fx;
  PdaDataSet card(fx.home.file(QStringLiteral("card")));
  writeFileBytes(card.filesFolder() + QStringLiteral("/pdata.txt"), "old\r\n");
  test::LimitedWriter writer(100);  // the memo fits, the first bitmap does not
  const GuideCopyResult r = copyFieldGuides(fx.images, {QStringLiteral("P1.dat")}, card, writer);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains(QStringLiteral("photo1.bmp"))) << (r.error).toStdString();
  // After the failure the error names photo1.bmp. The old pdata.txt is still there, and no partial
  // photo1.bmp is left.
  EXPECT_EQ(fileBytes(card.filesFolder() + QStringLiteral("/pdata.txt")), "old\r\n");
  EXPECT_FALSE(QFileInfo::exists(card.filesFolder() + QStringLiteral("/photo1.bmp")));
}
