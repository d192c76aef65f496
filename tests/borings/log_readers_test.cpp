/*
 * Tests the readers that fill a BoringLogHeader from boring logs. XML exchange files go through
 * xml_boring_header_read, which finds values with xml_tag_value. Line-based BOR files are first
 * split into a BorLineStore by BASE_R, and BASE_hed then picks the header fields from the stored
 * lines. readLogHeader chooses between the two by LogFormat and also hands back the datum. Every
 * fixture is written as CP932 bytes into a TempHome directory, and the tests check field mapping,
 * size and line limits, datum checks, and that programState().datum_flag is never changed.
 */
#include "borings/boring_header.h"
#include "core/cp932.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// An exchange header with a DOCTYPE that names an outside DTD and declares an outside
// entity: neither may ever be fetched or expanded.
QString exchangeXml(const QString& name, const QString& datum, const QString& extra = {}) {
  // %1 is the borehole name, %2 the text inside <測地系> and %3 extra elements placed before </標題情報>.
  // The address is split by a CRLF, the collar elevation is padded with blanks, and the end date
  // uses slashes, so each of these shapes gets tested.
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
             "<!DOCTYPE ボーリング情報 SYSTEM \"BED0200.DTD\" [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\r\n"
             "<ボーリング情報>\r\n<標題情報>\r\n"
             "<調査基本情報><調査名>&x;第一期</調査名><事業工事名>道路改良</事業工事名>\r\n"
             "<調査位置><調査位置住所>東京都千代田区\r\n丸の内</調査位置住所>\r\n"
             "<経度緯度情報><経度_度>139</経度_度><経度_分>45</経度_分><経度_秒>30.0</経度_秒>"
             "<緯度_度>35</緯度_度><緯度_分>40</緯度_分><緯度_秒>15.0</緯度_秒></経度緯度情報>"
             "<測地系>%2</測地系></調査位置>\r\n"
             "<発注機関><発注機関名称>国土事務所</発注機関名称></発注機関>\r\n"
             "<調査期間><調査期間_開始年月日>2005-03-15</調査期間_開始年月日>"
             "<調査期間_終了日>2005/4/2</調査期間_終了日></調査期間>\r\n"
             "<調査会社><調査会社_名称>地質株式会社</調査会社_名称><調査会社_TEL>03-1234-5678</調査会社_TEL></調査会社>\r\n"
             "<ボーリング基本情報><ボーリング名>%1</ボーリング名><孔口標高> 12.345 </孔口標高>"
             "<総掘進長>25.5</総掘進長><掘進角度>90</掘進角度><掘進方位>0</掘進方位></ボーリング基本情報>\r\n"
             "<孔内水位><孔内水位_孔内水位>-3.2</孔内水位_孔内水位></孔内水位>\r\n%3"
             "</標題情報>\r\n</ボーリング情報>\r\n")
      .arg(name, datum, extra);
}

QString borLog(const QStringList& layerAndTrailer, const QString& line15 = QStringLiteral("H=12.50m 0"),
               const QString& line8 = QStringLiteral("35 40 15.0"), const QString& line9 = QStringLiteral("139 45 30.0")) {
  QStringList l = {QStringLiteral("基礎地盤形式"), QStringLiteral("第二調査"), QStringLiteral("3"), QStringLiteral("4"),
                   QStringLiteral("5"), QStringLiteral("B-7"), QStringLiteral("大阪府大阪市"), line8, line9,
                   QStringLiteral("近畿局"), QStringLiteral("西暦 2004 5 6 2004 6 7"), QStringLiteral("試験社"),
                   QStringLiteral("06-000-0000"), QStringLiteral("14"), line15, QStringLiteral("16"),
                   QStringLiteral("17"), QStringLiteral("18"), QStringLiteral("19"), QStringLiteral("2.5 GL"),
                   QStringLiteral("21")};
  l << layerAndTrailer;
  return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Each call gets its own TempHome, so no file is shared between calls. BASE_R must succeed before
// BASE_hed reads the header out of the store.
BoringLogHeader readBor(const QString& text) {
  TempHome home;
  const QString p = home.file("a.BOR");
  writeFileBytes(p, toCp932(text));
  BorLineStore store;
  EXPECT_EQ(BASE_R(p, store), LogRead::Read);
  BoringLogHeader h;
  BASE_hed(store, h);
  return h;
}

}  // namespace

// xml_tag_value only matches the literal texts <name> and </name>. Self-closing tags, attributes
// and a blank inside the tag all give nothing. Comments and CDATA are not treated specially, and
// entities stay undecoded. A nested start tag becomes part of the value, up to the first end tag.
TEST(XmlTagValue, ScansTheTextAsTheTagsStand) {
  const QString n = QStringLiteral("孔口標高");
  struct Case {
    const char* text;
    std::vector<QString> values;
  } cases[] = {
      {"<孔口標高>1</孔口標高>x<孔口標高>2</孔口標高>", {"1", "2"}},
      {"<孔口標高></孔口標高>", {""}},
      {"<孔口標高> a &amp; &#65; </孔口標高>", {" a &amp; &#65; "}},
      {"<孔口標高/>", {}},
      {"<孔口標高 unit=\"m\">3</孔口標高>", {}},
      {"< 孔口標高>3</孔口標高>", {}},
      {"<!-- <孔口標高>4</孔口標高> -->", {"4"}},
      {"<![CDATA[<孔口標高>5</孔口標高>]]>", {"5"}},
      // A stray end tag before the start tag takes nothing from outside a pair.
      {"</孔口標高><孔口標高>6</孔口標高>", {"6"}},
      {"</孔口標高></孔口標高>", {}},
      {"<孔口標高>7", {}},
      {"<孔口標高><孔口標高>8</孔口標高></孔口標高>", {"<孔口標高>8"}},
      {"<KOU>9</KOU>", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(xml_tag_value(QString::fromUtf8(c.text), n), c.values) << c.text;
}

// With 1500 pairs, the last value kept is "999", not "1499". So after kMaxTagValues values the
// later ones are dropped and the earlier ones are kept in order.
TEST(XmlTagValue, EndsOnLongAndHostileTextsAndKeepsAtMostItsRoom) {
  QString many;
  for (int i = 0; i < 1500; ++i) many += QStringLiteral("<v>%1</v>").arg(i);
  const auto v = xml_tag_value(many, QStringLiteral("v"));
  ASSERT_EQ(v.size(), size_t(kMaxTagValues));
  EXPECT_EQ(v.back(), QStringLiteral("999"));
  // Only end tags, and start tags that never close: both end at once.
  EXPECT_TRUE(xml_tag_value(QString(200000, QLatin1Char('x')).replace(0, 4, QStringLiteral("</v>")) +
                                QStringLiteral("</v>").repeated(50000),
                            QStringLiteral("v"))
                  .empty());
  // A run of start tags with no end tag gives no value, the same as the single unclosed "<孔口標高>7"
  // case.
  EXPECT_TRUE(xml_tag_value(QStringLiteral("<v>").repeated(50000), QStringLiteral("v")).empty());
}

// datum_flag is set to 0 first, so the last check shows the reader never writes it. The start date
// uses hyphens and the end date slashes, and both come out as 2005,3,15 and 2005,4,2.
TEST(XmlHeaderRead, FillsEveryFieldAndResolvesNothing) {
  TempHome home;
  const QString p = home.file("B-1.XML");
  writeFileBytes(p, toCp932(exchangeXml(QStringLiteral("B-1"), QStringLiteral("1"))));
  programState().datum_flag = 0;
  BoringLogHeader h;
  // The exchange format has no era element, so a preset era shows that the reader leaves this
  // field alone.
  h.start_era = QStringLiteral("kept");
  ASSERT_EQ(xml_boring_header_read(p, h), LogRead::Read);
  EXPECT_EQ(h.borehole_name, "B-1");
  EXPECT_EQ(h.survey_name, "&x;第一期") << "the entity stays as written";
  EXPECT_EQ(h.project_name, "道路改良");
  EXPECT_EQ(h.site_address, "東京都千代田区丸の内") << "two lines joined without their end";
  EXPECT_EQ(h.client, "国土事務所");
  EXPECT_EQ(h.survey_company, "地質株式会社");
  EXPECT_EQ(h.company_tel, "03-1234-5678");
  EXPECT_EQ(h.collar_elevation, " 12.345 ");
  EXPECT_EQ(h.total_length, "25.5");
  EXPECT_EQ(h.groundwater_level, "-3.2");
  // The fixture has no element that holds "TP". The reader sets this value itself.
  EXPECT_EQ(h.elevation_datum, "TP");
  EXPECT_EQ((std::vector<QString>{h.lat_d, h.lat_m, h.lat_s, h.lon_d, h.lon_m, h.lon_s}),
            (std::vector<QString>{"35", "40", "15.0", "139", "45", "30.0"}));
  EXPECT_EQ(h.drilling_angle, "90");
  EXPECT_EQ(h.drilling_azimuth, "0");
  EXPECT_EQ(h.datum_code, 1);
  EXPECT_EQ((std::vector<double>{h.start_year, h.start_month, h.start_day, h.end_year, h.end_month, h.end_day}),
            (std::vector<double>{2005, 3, 15, 2005, 4, 2}));
  EXPECT_EQ(h.start_era, "kept");
  EXPECT_EQ(programState().datum_flag, 0) << "the reader leaves the program's datum alone";
}

// The file has no root element, and tags are still found anywhere in the text. <終了日> is not
// <調査期間_終了日>, so no end date is read and end_month keeps its 7. The start date "いつか" cannot be
// parsed, so start_year keeps its 1999.
TEST(XmlHeaderRead, MissingElementsEmptyTheirFieldsAndBadDatesKeepTheirs) {
  TempHome home;
  const QString p = home.file("b.xml");
  writeFileBytes(p, toCp932(QStringLiteral("<ボーリング名>B-2</ボーリング名><調査期間_開始年月日>いつか</調査期間_開始年月日>"
                                           "<終了日>2001-01-01</終了日><孔口標高/>")));
  BoringLogHeader h;
  h.site_address = QStringLiteral("old");
  h.datum_code = 1;
  h.start_year = 1999;
  h.end_month = 7;
  ASSERT_EQ(xml_boring_header_read(p, h), LogRead::Read);
  EXPECT_EQ(h.borehole_name, "B-2");
  EXPECT_EQ(h.site_address, "");
  EXPECT_EQ(h.collar_elevation, "");
  // A missing <測地系> gives code 0, even though the header held 1.
  EXPECT_EQ(h.datum_code, 0);
  EXPECT_EQ(h.start_year, 1999);
  EXPECT_EQ(h.end_month, 7);
}

// A missing file, an empty file and a directory all give MissingOrEmpty. A file one byte over
// kMaxLogBytes gives TooLarge. In each case borehole_name keeps "before".
TEST(XmlHeaderRead, MissingEmptyAndOversizedFilesLeaveTheHeader) {
  TempHome home;
  writeFileBytes(home.file("empty.xml"), {});
  {
    QFile big(home.file("big.xml"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize extends the file with zero bytes, so no large buffer is written.
    ASSERT_TRUE(big.resize(kMaxLogBytes + 1));
  }
  BoringLogHeader h;
  h.borehole_name = QStringLiteral("before");
  EXPECT_EQ(xml_boring_header_read(home.file("none.xml"), h), LogRead::MissingOrEmpty);
  EXPECT_EQ(xml_boring_header_read(home.file("empty.xml"), h), LogRead::MissingOrEmpty);
  EXPECT_EQ(xml_boring_header_read(home.file("big.xml"), h), LogRead::TooLarge);
  EXPECT_EQ(xml_boring_header_read(home.path(), h), LogRead::MissingOrEmpty) << "a folder is no log";
  EXPECT_EQ(h.borehole_name, "before");
}

// Empty text and the whole numbers 0, 1 and 2 are accepted, and empty gives code 0. Fractions and
// values far out of range give BadDatum. In that case the header is not filled at all: datum_code
// keeps the preset -9 and borehole_name stays empty.
TEST(XmlHeaderRead, ADatumThatIsNoCodeIsRefusedAndLeavesTheHeader) {
  TempHome home;
  const QString p = home.file("d.xml");
  struct Case {
    const char* datum;
    LogRead read;
    int code;
  } cases[] = {{"1", LogRead::Read, 1},     {"0", LogRead::Read, 0},          {"", LogRead::Read, 0},
               {"2", LogRead::Read, 2},     {"1e10", LogRead::BadDatum, -9},  {"-1e10", LogRead::BadDatum, -9},
               {"0.5", LogRead::BadDatum, -9}, {"1e300", LogRead::BadDatum, -9}};
  for (const Case& c : cases) {
    writeFileBytes(p, toCp932(exchangeXml(QStringLiteral("B-3"), QString::fromUtf8(c.datum))));
    BoringLogHeader h;
    h.datum_code = -9;
    EXPECT_EQ(xml_boring_header_read(p, h), c.read) << c.datum;
    EXPECT_EQ(h.datum_code, c.code) << c.datum;
    EXPECT_EQ(h.borehole_name, c.read == LogRead::Read ? "B-3" : "") << c.datum;
  }
  EXPECT_EQ(logReadReason(LogRead::BadDatum), "<測地系>の値が測地系の番号ではありません");
}

TEST(BorRead, TakesTheHeaderLines) {
  const BoringLogHeader h = readBor(borLog({QStringLiteral("10.5 砂"), QStringLiteral("-1"), QStringLiteral("-1"),
                                            QStringLiteral("1100 soku 2")}));
  EXPECT_EQ(h.survey_name, "第二調査");
  EXPECT_EQ(h.borehole_name, "B-7");
  EXPECT_EQ(h.site_address, "大阪府大阪市");
  EXPECT_EQ(h.client, "近畿局");
  EXPECT_EQ(h.survey_company, "試験社");
  EXPECT_EQ(h.company_tel, "06-000-0000");
  EXPECT_EQ(h.start_era, "西暦");
  EXPECT_EQ(h.end_era, "西暦");
  EXPECT_EQ((std::vector<double>{h.start_year, h.start_month, h.start_day, h.end_year, h.end_month, h.end_day}),
            (std::vector<double>{2004, 5, 6, 2004, 6, 7}));
  EXPECT_EQ(h.collar_elevation, "12.50");
  EXPECT_EQ(h.groundwater_level, "-2.5");
  EXPECT_EQ(h.total_length, "10.5");
  EXPECT_EQ((std::vector<QString>{h.lat_d, h.lat_m, h.lat_s, h.lon_d, h.lon_m, h.lon_s}),
            (std::vector<QString>{"35", "40", "15.0", "139", "45", "30.0"}));
  EXPECT_EQ(h.datum_code, 2);
  EXPECT_EQ(h.project_name, "");
  EXPECT_EQ(h.elevation_datum, "");
}

TEST(BorRead, CollarElevationTokens) {
  const std::pair<const char*, const char*> cases[] = {
      {"H=12.50m 0", "12.50"}, {"12.50m 0", "12.50"}, {"12.50 0", "12.50"},
      {"H=12.50 0", "12.50"},  {"H=12 0", "12"},      {"H=-3.5m x", "-3.5"},
      {"12.50", ""},  // no blank: no first token
  };
  for (const auto& [line, want] : cases)
    EXPECT_EQ(readBor(borLog({}, QString::fromUtf8(line))).collar_elevation, QString::fromUtf8(want)) << line;
}

// Layer blocks are separated by "-1" lines, and two "-1" lines in a row end the layer section. So
// in the first case, "20 z" is never reached. total_length is the first token of the first line of
// the last block. "single" has no blank, so it leaves the 3.0 from before. "-1 " with a trailing
// blank is no separator. The datum defaults to 1, and "soku 2" anywhere, even in a layer note,
// sets 2. With no closing pair, the last block still counts (4.0).
TEST(BorRead, TotalLengthAndDatumFromTheLayerBlocks) {
  const QString one = QStringLiteral("-1");
  struct Case {
    QStringList lines;
    const char* length;
    int datum;
  } cases[] = {
      // Three blocks, then later sections with "-1" lines of their own.
      {{"3.0 a", "x", one, "7.5 b", one, "12.0 c", "y", one, one, "20 z", one, "1100 soku 1"}, "12.0", 1},
      {{one, one, "5 a", one}, "", 1},
      {{"3.0 a", one, "single", one, one}, "3.0", 1},
      {{"3.0 a", "-1 ", "4.0 b", one, one}, "3.0", 1},
      {{"3.0 soku 2 in a note", one, one}, "3.0", 2},
      {{"3.0 a", one, "4.0 b"}, "4.0", 1},
  };
  for (const Case& c : cases) {
    const BoringLogHeader h = readBor(borLog(c.lines));
    EXPECT_EQ(h.total_length, QString::fromUtf8(c.length)) << c.lines.join('|').toStdString();
    EXPECT_EQ(h.datum_code, c.datum) << c.lines.join('|').toStdString();
  }
  const BoringLogHeader shortLog = readBor(QStringLiteral("a\r\nb\r\nc\r\n"));
  EXPECT_EQ(shortLog.total_length, "");
  EXPECT_EQ(shortLog.datum_code, 1);
  EXPECT_EQ(shortLog.borehole_name, "") << "a missing line reads empty";
}

// Tokens are split at every single blank. So "139  45 30", with two blanks, gives an empty minute
// and puts "45" in the seconds.
TEST(BorRead, TokensComeFromTheirOwnLine) {
  BoringLogHeader h = readBor(borLog({}, QStringLiteral("1 0"), QStringLiteral("35 40"), QStringLiteral("139  45 30")));
  EXPECT_EQ(h.lat_s, "") << "a token the line lacks is empty";
  EXPECT_EQ(h.lon_m, "");
  EXPECT_EQ(h.lon_s, "45");
  // Tokens are copied as text with no number check, so "@" and "-1" pass through unchanged.
  h = readBor(borLog({}, QStringLiteral("1 0"), QStringLiteral("@"), QStringLiteral("-1 -1 -1")));
  EXPECT_EQ(h.lat_d, "@");
  EXPECT_EQ(h.lon_d, "-1");
}

TEST(BorRead, LinesEndAtCarriageReturnsAndTheStoreIsBounded) {
  TempHome home;
  const QString p = home.file("c.bor");
  writeFileBytes(p, "a\rb\r\nc\nd\r\n");
  BorLineStore store;
  ASSERT_EQ(BASE_R(p, store), LogRead::Read);
  EXPECT_EQ(store.bor_line_count, 3);
  EXPECT_EQ(store.line(3), "c\nd");
  // Lines are numbered from 1, and asking past the count gives an empty line, not a failure.
  EXPECT_EQ(store.line(4), "");

  QByteArray longLog;
  for (int i = 0; i < kMaxBorLines + 1; ++i) longLog += "x\r\n";
  writeFileBytes(p, longLog);
  // The over-limit read also resets the store, which was still holding 3 lines from the last read,
  // to 0 lines.
  EXPECT_EQ(BASE_R(p, store), LogRead::TooManyLines);
  EXPECT_EQ(store.bor_line_count, 0);
  // Dropping one "x\r\n" leaves exactly kMaxBorLines lines, which is the largest count still
  // accepted.
  longLog.chop(3);
  writeFileBytes(p, longLog);
  EXPECT_EQ(BASE_R(p, store), LogRead::Read);
  EXPECT_EQ(store.bor_line_count, kMaxBorLines);
}

// The XML datum code 1 comes back as 1. In the BOR files, "soku 2" gives 1 and "soku 1" gives 0.
TEST(ReadLogHeader, StartsEachLogFromAnEmptyHeaderAndGivesTheDatumInFlagCoding) {
  TempHome home;
  writeFileBytes(home.file("a.xml"), toCp932(exchangeXml("A", "1")));
  writeFileBytes(home.file("a.bor"), toCp932(borLog({"5 a", "-1", "-1", "1100 soku 2"})));
  writeFileBytes(home.file("t.bor"), toCp932(borLog({"5 a", "-1", "-1", "1100 soku 1"})));
  writeFileBytes(home.file("empty.xml"), {});
  programState().datum_flag = 0;
  BoringLogHeader h;
  BorLineStore store;
  int datum = -5;
  ASSERT_EQ(readLogHeader(LogFormat::Xml, home.file("a.xml"), h, store, &datum), LogRead::Read);
  EXPECT_EQ(datum, 1);
  EXPECT_EQ(readLogHeader(LogFormat::Xml, home.file("empty.xml"), h, store, &datum), LogRead::MissingOrEmpty);
  // a.xml had set lat_d to "35", so this shows the header is cleared before each read, even when
  // the read fails.
  EXPECT_EQ(h.lat_d, "") << "an unreadable log does not inherit the previous position";
  ASSERT_EQ(readLogHeader(LogFormat::Bor, home.file("a.bor"), h, store, &datum), LogRead::Read);
  EXPECT_EQ(datum, 1);
  ASSERT_EQ(readLogHeader(LogFormat::Bor, home.file("t.bor"), h, store, &datum), LogRead::Read);
  EXPECT_EQ(datum, 0);
  EXPECT_EQ(programState().datum_flag, 0);
}
