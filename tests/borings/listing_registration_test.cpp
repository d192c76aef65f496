#include "borings/boring_listing.h"
#include "borings/boring_registration.h"
#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/paths.h"
#include "points/point_table.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <limits>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

QByteArray xmlLog(const QString& name, const QString& lat, const QString& lon, int datum,
                  const QString& elevation = QStringLiteral("10"), const QString& address = QStringLiteral("札幌市")) {
  const QStringList la = lat.split(' '), lo = lon.split(' ');
  return toCp932(QStringLiteral("<ボーリング名>%1</ボーリング名><調査位置住所>%2</調査位置住所><孔口標高>%3</孔口標高>"
                                "<総掘進長>20</総掘進長><緯度_度>%4</緯度_度><緯度_分>%5</緯度_分><緯度_秒>%6</緯度_秒>"
                                "<経度_度>%7</経度_度><経度_分>%8</経度_分><経度_秒>%9</経度_秒>")
                     .arg(name, address, elevation, la.value(0), la.value(1), la.value(2), lo.value(0), lo.value(1),
                          lo.value(2)) +
                 QStringLiteral("<測地系>%1</測地系>").arg(datum));
}

}  // namespace

TEST(ListLine, FixedColumns) {
  const LogCacheEntry e{QStringLiteral("B-1.XML"), 12.3456, 25, QStringLiteral("千代田区")};
  EXPECT_EQ(listLine(e), QStringLiteral("B-1.XML                    12.346       25.0  千代田区"));
  const LogCacheEntry longName{QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ.XML"), -3, 0, {}};
  const QString l = listLine(longName);
  EXPECT_EQ(l.left(23), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUV "));
  EXPECT_EQ(l.mid(23, 10), QStringLiteral("    -3.000"));
  EXPECT_EQ(l.mid(34, 10), QStringLiteral("       0.0"));
  EXPECT_EQ(listLineFileName(listLine(e)), QStringLiteral("B-1.XML"));
}

// Every line is the name cut or filled to its column, then each number through its mask
// right-aligned in ten places (a longer one keeps its last ten), then the address: for
// numbers that round, carry, overflow the column or are no numbers, and names shorter,
// longer, in Japanese or with a character of two code units across the column's end.
TEST(ListLine, ColumnsAsTheMasksGiveThem) {
  auto expected = [](const LogCacheEntry& e) {
    auto right10 = [](const QString& s) { return (QString(10, QLatin1Char(' ')) + s).right(10); };
    return (e.file_name + QString(kListNameWidth, QLatin1Char(' '))).left(kListNameWidth) + QLatin1Char(' ') +
           right10(formatMask(e.collar_elevation, QStringLiteral("####0.##0"))) + QLatin1Char(' ') +
           right10(formatMask(e.total_length, QStringLiteral("####0.0"))) + QStringLiteral("  ") + e.site_address;
  };
  const double values[] = {0, -0.0, 0.0004, 0.0005, -0.0005, 0.05, 12.3456, -3.5, 99999.9995, 123456.789, 1e12, -1e12,
                           1e300, -1e-300, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  const QString names[] = {QString(), QStringLiteral("A"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUV"),
                           QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVW.XML"), QStringLiteral("日本語.XML"),
                           QString(21, QLatin1Char('x')) + QStringLiteral("𠮷.XML")};
  for (const QString& name : names)
    for (double v : values) {
      const LogCacheEntry e{name, v, -v, QStringLiteral("札幌市")};
      EXPECT_EQ(listLine(e), expected(e)) << name.toStdString() << " " << v;
    }
  EXPECT_EQ(listLine(LogCacheEntry{"B.XML", 1e12, 0, {}}).mid(23, 10), QStringLiteral("000000.000"));
}

TEST(ListFilters, Table) {
  const LogCacheEntry e{QStringLiteral("AB1.XML"), 10, 20, QStringLiteral("札幌市北区")};
  LogFilters initial;  // the window's initial bounds
  initial.elevationTo = QStringLiteral("999");
  initial.lengthTo = QStringLiteral("3999");
  struct Case {
    const char* what;
    LogFilters f;
    LogCacheEntry entry;
    bool passes;
  };
  auto with = [&](auto change) {
    LogFilters f = initial;
    f.on = true;
    change(f);
    return f;
  };
  const Case cases[] = {
      {"filters off", [&] { LogFilters f = initial; f.byName = true; f.name = "zz"; return f; }(), e, true},
      {"on, none ticked", with([](LogFilters&) {}), e, true},
      {"name, case-sensitive", with([](LogFilters& f) { f.byName = true; f.name = " ab "; }), e, false},
      {"name contained", with([](LogFilters& f) { f.byName = true; f.name = " B1 "; }), e, true},
      {"name empty", with([](LogFilters& f) { f.byName = true; }), e, true},
      {"elevation low bound", with([](LogFilters& f) { f.byElevation = true; f.elevationFrom = "10"; f.elevationTo = "20"; }), e, true},
      {"elevation high bound", with([](LogFilters& f) { f.byElevation = true; f.elevationFrom = "0"; f.elevationTo = "10"; }), e, true},
      {"elevation below", with([](LogFilters& f) { f.byElevation = true; f.elevationFrom = "10.01"; }), e, false},
      {"negative elevation, initial bounds", with([](LogFilters& f) { f.byElevation = true; }),
       LogCacheEntry{"n", -0.5, 1, {}}, false},
      {"length", with([](LogFilters& f) { f.byLength = true; f.lengthFrom = "20"; f.lengthTo = "abc"; }), e, false},
      {"address", with([](LogFilters& f) { f.byAddress = true; f.address = "北区 "; }), e, true},
      {"address missing", with([](LogFilters& f) { f.byAddress = true; f.address = "南区"; }), e, false},
  };
  for (const Case& c : cases) EXPECT_EQ(passesFilters(c.entry, c.f), c.passes) << c.what;
}

TEST(ScanLogs, ReadsEachLogFromAnEmptyHeaderAndNamesTheUnread) {
  TempHome home;
  writeFileBytes(home.file("logs/A.XML"), xmlLog("A", "35 0 0", "139 0 0", 0, "12.3456", "港区"));
  writeFileBytes(home.file("logs/B.XML"), {});
  const LogScan scan = scanLogs(LogFormat::Xml, home.file("logs"), {"A.XML", "B.XML"});
  EXPECT_EQ(scan.files_found, 2);
  ASSERT_EQ(scan.entries.size(), 2u);
  EXPECT_DOUBLE_EQ(scan.entries[0].collar_elevation, 12.3456);
  EXPECT_EQ(scan.entries[0].site_address, "港区");
  EXPECT_EQ(scan.entries[1].file_name, "B.XML");
  EXPECT_EQ(scan.entries[1].site_address, "") << "the empty log does not take A's values";
  EXPECT_DOUBLE_EQ(scan.entries[1].collar_elevation, 0);
  ASSERT_EQ(scan.unread.size(), 1u);
  EXPECT_EQ(scan.unread[0].file_name, "B.XML");
}

// The listing takes its values from a log's first two kilobytes where they stand whole there,
// and gives for every log what reading the whole log gives: values near and beyond the
// first part's end, a tag cut by a line end, a value only in the layer data, a value
// with a line break, double-byte text across the cut, and a datum that is no code (the log
// is named among the unread with empty values) in the first part, across its end or after it.
TEST(ScanLogs, ValuesEqualTheWholeLogsWhereverTheyStand) {
  TempHome home;
  const QByteArray layers = toCp932(QStringLiteral("<岩石土区分><岩石土_下端深度>1.5</岩石土_下端深度>"
                                                   "<岩石土_岩石土名>砂質シルト</岩石土_岩石土名></岩石土区分>\r\n"))
                                .repeated(400);
  auto log = [&](int pad, const QString& header, const QString& tail = {}) {
    return QByteArray(static_cast<qsizetype>(pad), ' ') + toCp932(header) + layers + toCp932(tail);
  };
  // Bytes no text gives: a lead byte before a line end, a lead byte before a byte that
  // cannot end it, an unassigned two-byte code, single-byte codes.
  const QByteArray odd = toCp932(QStringLiteral("<調査位置住所>札")) + "\x81\r\n\x40\x82\x7f\x85\x40\xb1\x80\xa0\xfd" +
                         toCp932(QStringLiteral("区</調査位置住所><孔口標高>5")) + "\x81\r" +
                         toCp932(QStringLiteral("</孔口標高><総掘進長>6</総掘進長>"));
  const QString plain = QStringLiteral("<調査位置住所>札幌市北区</調査位置住所>\r\n<孔口標高>12.25</孔口標高>\r\n"
                                       "<総掘進長>30.5</総掘進長>\r\n");
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const std::vector<Case> cases = {
      {"A.XML", log(0, plain)},
      {"B.XML", log(2000, plain)},  // the header across the first part's end
      {"C.XML", log(2040, plain)},
      {"D.XML", log(9000, plain)},  // the header after it
      {"E.XML", log(100, QStringLiteral("<調査位置住所>札幌市</調査位置住所><孔口標高>3</孔口標高>"),
                    QStringLiteral("<総掘進長>44.5</総掘進長>"))},  // a value only at the end
      {"F.XML", log(100, QStringLiteral("<調査位置住所>北\r\n区</調査位置住所><孔口\r\n標高>7.5</孔口標高>"
                                        "<総掘進長>1</総掘進長>\r\n"))},
      {"G.XML", log(2030, QStringLiteral("<調査位置住所>ああああああああ</調査位置住所>"
                                         "<孔口標高>1</孔口標高><総掘進長>2</総掘進長>"))},
      {"H.XML", log(0, QStringLiteral("<孔口標高>9</孔口標高></総掘進長><総掘進長>8</総掘進長>"
                                      "<調査位置住所>港区</調査位置住所>"))},  // a stray end tag
      {"I.XML", toCp932(plain)},  // the whole file within the first part
      {"J.XML", log(0, plain + QStringLiteral("<測地系>1e10</測地系>"))},
      {"K.XML", log(0, QStringLiteral("<測地系>1.5</測地系>") + plain)},
      {"L.XML", log(0, plain, QStringLiteral("<測地系>-2147483649</測地系>"))},  // only after the first part
      {"M.XML", log(1990, QStringLiteral("<測地系>0.25</測地系>") + plain)},  // across its end
      {"N.XML", log(1800, QStringLiteral("<測地系>1.0</測地系>") + plain)},  // a code in another form
      {"O.XML", log(0, plain + QStringLiteral("<測地系>2147483647</測地系>"), QStringLiteral("<測地系>x</測地系>"))},
      {"P.XML", log(0, plain + QStringLiteral("<測地系>abc</測地系>"))},  // no number: the Tokyo datum
      {"Q.XML", log(0, plain, QStringLiteral("<測地系>1</測地系>"))},
      {"R.XML", odd + toCp932(QStringLiteral("<測地系>1\r\n</測地系>")) + layers},
      {"S.XML", log(0, plain + QStringLiteral("<測地系>1</測地系>")).insert(2047, toCp932(QStringLiteral("深")))},
      {"T.XML", log(1901, QStringLiteral("<測地系>1</測地系><調査位置住所>") + QString(60, QChar(u'深')) +
                              QStringLiteral("</調査位置住所><孔口標高>1</孔口標高><総掘進長>2</総掘進長>"))},  // 深 across the cut
      // More stray end tags than the bytes' search keeps places of.
      {"U.XML", log(0, QStringLiteral("</総掘進長>\r\n").repeated(20) + plain + QStringLiteral("<測地系>1</測地系>"))},
      // A lead byte before an end tag, a CR after a '>' inside a value, a value's blank line.
      {"V.XML", toCp932(QStringLiteral("<測地系>1</測地系>\r\n<調査位置住所>札")) + "\x81" +
                    toCp932(QStringLiteral("</調査位置住所>\r\n<孔口標高>a>\r2</孔口標高>\r\n<総掘進長>3</総掘進長>")) +
                    layers},
      {"VV.XML", log(0, QStringLiteral("<測地系>1</測地系>\r\n<総掘進長>\r\n\r\n3</総掘進長>") + plain)},
      {"W.XML", log(0, QStringLiteral("<測地系>1</測地系>\r\n\r\n") + plain)},  // a blank line between tags
      {"X.XML", log(0, QStringLiteral("<測地系>１</測地系>") + plain)},  // a datum in wide digits
      {"Y.XML", log(2041, plain + QStringLiteral("<測地系>1</測地系>"))},  // a start tag across the cut
      // A start tag broken by a line end before an unbroken one.
      {"AA.XML", log(0, QStringLiteral("<測地系>1</測地系><孔口\r\n標高>1</孔口標高><孔口標高>2</孔口標高>\r\n") + plain)},
      {"Z.XML", log(0, QStringLiteral("<測地系>1</測地系>\r\n<調査位置住所>\r\n札幌市</調査位置住所>\r\n") + plain)},
  };
  QStringList names;
  for (const Case& c : cases) {
    writeFileBytes(home.file(QStringLiteral("logs/") + QString::fromLatin1(c.name)), c.bytes);
    names << QString::fromLatin1(c.name);
  }
  const LogScan scan = scanLogs(LogFormat::Xml, home.file("logs"), names);
  ASSERT_EQ(scan.entries.size(), cases.size());
  QStringList unread, unreadWhole;
  for (const SkippedLog& s : scan.unread) unread << s.file_name + QLatin1Char(':') + s.reason;
  for (size_t i = 0; i < cases.size(); ++i) {
    BoringLogHeader whole;
    const LogRead r = xml_boring_header_read(home.file(QStringLiteral("logs/") + names[static_cast<qsizetype>(i)]), whole);
    if (r != LogRead::Read) unreadWhole << names[static_cast<qsizetype>(i)] + QLatin1Char(':') + logReadReason(r);
    const LogCacheEntry& e = scan.entries[i];
    EXPECT_EQ(e.site_address, whole.site_address) << cases[i].name;
    EXPECT_DOUBLE_EQ(e.collar_elevation, val(whole.collar_elevation)) << cases[i].name;
    EXPECT_DOUBLE_EQ(e.total_length, val(whole.total_length)) << cases[i].name;
  }
  EXPECT_EQ(scan.entries[0].site_address, QStringLiteral("札幌市北区"));
  EXPECT_DOUBLE_EQ(scan.entries[4].total_length, 44.5);
  EXPECT_DOUBLE_EQ(scan.entries[5].collar_elevation, 7.5);
  EXPECT_EQ(scan.entries[5].site_address, QStringLiteral("北区"));
  EXPECT_DOUBLE_EQ(scan.entries[7].total_length, 8);
  EXPECT_EQ(scan.entries[17].site_address, QStringLiteral("札?@?\x7f?ｱ") + fromCp932("\x80\xa0\xfd") + QStringLiteral("区"));
  EXPECT_DOUBLE_EQ(scan.entries[17].collar_elevation, 5);
  EXPECT_EQ(static_cast<unsigned char>(cases[19].bytes.at(2047)), 0x90u) << "a lead byte at the cut";
  EXPECT_EQ(scan.entries[19].site_address, QString(60, QChar(u'深')));
  EXPECT_EQ(unread, unreadWhole);
  const QString bad = QLatin1Char(':') + logReadReason(LogRead::BadDatum);
  EXPECT_EQ(unreadWhole, (QStringList{"J.XML" + bad, "K.XML" + bad, "L.XML" + bad, "M.XML" + bad}));
}

// Whatever stands under a log's name (a FIFO, a folder, links, a name the folder's path
// does not join with a '/'), the listing gives what the whole read of its joined path gives.
TEST(ScanLogs, EveryKindOfFileAsTheWholeRead) {
  TempHome home;
  const QString logs = home.file("logs");
  const QByteArray good = xmlLog("A", "35 0 0", "139 0 0", 1, "12.5", "港区");
  writeFileBytes(logs + "/A.XML", good);
  writeFileBytes(logs + QStringLiteral("/日本.XML"), good);
  writeFileBytes(logs + "/\\B.XML", good);  // the whole read looks for "logs\B.XML" beside the folder
  writeFileBytes(logs + "/EMPTY.XML", {});
  ASSERT_EQ(mkfifo(QFile::encodeName(logs + "/FIFO.XML").constData(), 0600), 0);
  ASSERT_TRUE(QDir().mkpath(logs + "/DIR.XML"));
  ASSERT_TRUE(QFile::link(logs + "/A.XML", logs + "/LINK.XML"));
  ASSERT_TRUE(QFile::link(logs + "/GONE.XML", logs + "/DANGLING.XML"));
  const QStringList names = {"A.XML", QStringLiteral("日本.XML"), "\\B.XML", "EMPTY.XML", "FIFO.XML", "DIR.XML",
                             "LINK.XML", "DANGLING.XML", "GONE.XML", ""};
  for (const QString& folder : {logs, logs + "/"}) {
    const LogScan scan = scanLogs(LogFormat::Xml, folder, names);
    ASSERT_EQ(scan.entries.size(), static_cast<size_t>(names.size()));
    QStringList unread, unreadWhole;
    for (const SkippedLog& s : scan.unread) unread << s.file_name + QLatin1Char(':') + s.reason;
    for (qsizetype i = 0; i < names.size(); ++i) {
      BoringLogHeader whole;
      BorLineStore store;
      const LogRead r = readLogHeader(LogFormat::Xml, joinPath(folder, names[i]), whole, store);
      if (r != LogRead::Read) unreadWhole << names[i] + QLatin1Char(':') + logReadReason(r);
      const LogCacheEntry& e = scan.entries[static_cast<size_t>(i)];
      EXPECT_EQ(e.site_address, whole.site_address) << names[i].toStdString();
      EXPECT_DOUBLE_EQ(e.collar_elevation, val(whole.collar_elevation)) << names[i].toStdString();
    }
    EXPECT_EQ(unread, unreadWhole) << folder.toStdString();
    EXPECT_EQ(unread.size(), 7) << "all but A, 日本 and LINK";
    EXPECT_EQ(scan.entries[1].site_address, QStringLiteral("港区"));
  }
}

// The listing of a folder as the listing button makes it: the names the file list gives
// for "*.XML" (a log named in lower case, letter-case twins, a name beyond the name column,
// a name with a blank and one in Japanese, no other file), each log's line, and the logs
// named unread with their reasons: an empty log, a log cut inside its header, a datum
// that is no code, a log whose values stand after a long first part, and one whose header
// lines are broken inside its tags and values.
TEST(ScanLogs, ListingOfAFixtureFolder) {
  TempHome home;
  const QString logs = home.file("logs");
  auto header = [](const QString& address, const QString& elevation, const QString& length, const QString& datum) {
    return toCp932(QStringLiteral("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<ボーリング情報>\r\n<標題情報>\r\n"
                                  "<調査位置>\r\n<調査位置住所>%1</調査位置住所>\r\n<測地系>%4</測地系>\r\n</調査位置>\r\n"
                                  "<ボーリング基本情報>\r\n<孔口標高>%2</孔口標高>\r\n<総掘進長>%3</総掘進長>\r\n"
                                  "</ボーリング基本情報>\r\n</標題情報>\r\n")
                       .arg(address, elevation, length, datum));
  };
  const QByteArray layers =
      toCp932(QStringLiteral("<岩石土>\r\n<岩石土_下端深度>1.5</岩石土_下端深度>\r\n</岩石土>\r\n")).repeated(200);
  const QByteArray full = header(QStringLiteral("札幌市中央区北1条西2丁目"), "12.3456", "25", "1") + layers;
  writeFileBytes(logs + "/B-2.XML", full);
  writeFileBytes(logs + "/b-1.xml", header(QStringLiteral("函館市"), "-3.5", "100.25", "0"));
  writeFileBytes(logs + "/B-1.XML", header(QStringLiteral("小樽市"), "99999.9999", "7", "1"));
  writeFileBytes(logs + QStringLiteral("/日本語.XML"), header(QStringLiteral("旭川市"), "0.0004", "0.05", "1"));
  writeFileBytes(logs + "/SPACE NAME.Xml", header(QString(), "abc", "", "1"));
  writeFileBytes(logs + "/A_VERY_LONG_LOG_NAME_OF_THE_SURVEY.XML", header(QStringLiteral("釧路市"), "1e3", "&H10", "1"));
  writeFileBytes(logs + "/CUT.XML", full.left(full.indexOf(toCp932(QStringLiteral("北1条"))) + 1));
  writeFileBytes(logs + "/EMPTY.XML", {});
  writeFileBytes(logs + "/DATUM.XML", header(QStringLiteral("帯広市"), "1", "2", "1.5"));
  writeFileBytes(logs + "/LATE.XML", QByteArray(3000, ' ') + full);
  writeFileBytes(logs + "/BROKEN.XML", toCp932(QStringLiteral("<測地系>1</測地系>\r\n<調査位置住所>北見\r\n市</調査位置住所>"
                                                             "<孔口\r\n標高>4.5</孔口標高><総掘進長>6\r</総掘進長>\r\n")));
  writeFileBytes(logs + "/NOTES.TXT", full);
  writeFileBytes(logs + "/B-3.XML.BAK", full);

  const QStringList names =
      QDir(logs).entryList({QStringLiteral("*.XML")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  const LogScan scan = scanLogs(LogFormat::Xml, logs, names);
  EXPECT_EQ(scan.files_found, 11);
  QStringList lines;
  for (const LogCacheEntry& e : scan.entries) lines << listLine(e);
  // The letter-case twins stand in the order the folder gives them.
  const bool lowerFirst = names.indexOf("b-1.xml") < names.indexOf("B-1.XML");
  const QString b1 = QStringLiteral("B-1.XML                100000.000        7.0  小樽市");
  const QString b1lower = QStringLiteral("b-1.xml                    -3.500      100.3  函館市");
  EXPECT_EQ(lines, (QStringList{
                       QStringLiteral("A_VERY_LONG_LOG_NAME_O   1000.000       16.0  釧路市"),
                       lowerFirst ? b1lower : b1,
                       lowerFirst ? b1 : b1lower,
                       QStringLiteral("B-2.XML                    12.346       25.0  札幌市中央区北1条西2丁目"),
                       QStringLiteral("BROKEN.XML                  4.500        6.0  北見市"),
                       QStringLiteral("CUT.XML                     0.000        0.0  "),
                       QStringLiteral("DATUM.XML                   0.000        0.0  "),
                       QStringLiteral("EMPTY.XML                   0.000        0.0  "),
                       QStringLiteral("LATE.XML                   12.346       25.0  札幌市中央区北1条西2丁目"),
                       QStringLiteral("SPACE NAME.Xml              0.000        0.0  "),
                       QStringLiteral("日本語.XML                     0.000        0.1  旭川市"),
                   }));
  QStringList unread;
  for (const SkippedLog& s : scan.unread) unread << s.file_name + QLatin1Char(':') + s.reason;
  EXPECT_EQ(unread, (QStringList{"DATUM.XML:" + logReadReason(LogRead::BadDatum),
                                 "EMPTY.XML:" + logReadReason(LogRead::MissingOrEmpty)}));
}

// The listing searches a log's first part as joined bytes and decodes only the values it
// finds: for every byte before every byte, alone, before a line end and after one,
// decoding the joined bytes gives the text the whole read searches (decoded, then without
// CR LF and CR); a lead byte cut at the end is left out.
TEST(JoinCp932Lines, DecodesToTheTextWithoutLineEnds) {
  auto wholeText = [](const QByteArray& b) {
    QString t = fromCp932(b);
    t.remove(QStringLiteral("\r\n"));
    t.remove(QLatin1Char('\r'));
    return t;
  };
  auto joined = [](const QByteArray& b) {
    QByteArray out(b.size(), '\0');
    out.resize(joinCp932Lines(b.constData(), b.size(), out.data()));
    return out;
  };
  for (int a = 0; a < 256; ++a) {
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
      for (const char* between : {"", "\r", "\r\n", "\n", "\r\r\n"}) {
        bytes += static_cast<char>(a);
        bytes += between;
        bytes += static_cast<char>(b);
        bytes += "A<";
      }
    EXPECT_EQ(fromCp932(joined(bytes)), wholeText(bytes)) << "first byte " << a;
    const QByteArray cut = "<x>" + QByteArray(1, static_cast<char>(a));
    const QString whole = wholeText(cut);
    EXPECT_EQ(fromCp932(joined(cut)), (a >= 0x81 && a <= 0x9F) || (a >= 0xE0 && a <= 0xFC) ? whole.chopped(1) : whole) << a;
  }
  // No character of the tags the listing searches has a second code, so that bytes that
  // differ from the tag's never decode to it.
  const QString tags = QStringLiteral("<>/調査位置住所孔口標高総掘進長測地系");
  for (int code = 0x80; code <= 0xFFFF; ++code) {
    const QByteArray b = code > 0xFF ? QByteArray{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}
                                     : QByteArray(1, static_cast<char>(code));
    const QString t = fromCp932(b);
    if (t.size() == 1 && tags.contains(t)) {
      EXPECT_EQ(toCp932(t), b) << code;
    }
  }
}

TEST(LogPosition, DegreesMinutesSecondsTimes100000) {
  BoringLogHeader h;
  h.lat_d = "35", h.lat_m = "40", h.lat_s = "15";
  h.lon_d = "139", h.lon_m = "45", h.lon_s = "30";
  auto p = logPosition(h);
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->x, 13975833.333);
  EXPECT_DOUBLE_EQ(p->y, 3567083.333);
  EXPECT_EQ(boringRecordLine(*p, "B-1", "/logs/B-1.XML", {}),
            QStringLiteral("1,13975833.333,3567083.333, , , , , ,B-1,/logs/B-1.XML,○,2, 0 , 0 , 255 "));
  h.lon_d = "135", h.lon_m = "30", h.lon_s = "0";
  EXPECT_EQ(boringRecordLine(*logPosition(h), "n", "l", {}).section(',', 1, 1), QStringLiteral("13550000.000"));
  for (const char* d : {"", "0", "abc", "-1"}) {
    h.lat_d = QString::fromUtf8(d);
    EXPECT_FALSE(logPosition(h)) << d;
  }
}

TEST(RegisteredNames, LastPartOfTheLinkWhicheverSeparator) {
  const QByteArray file = "1,1,1, , , , , ,a,D:\\logs\\B-1.XML,x\r\n"
                          "1,1,1, , , , , ,b,/home/g/logs/B-2.XML,x\r\n"
                          "1,1,1, , , , , ,c,B-3.XML\r\n"
                          "short,line\r\n";
  EXPECT_EQ(registeredNames(file), (QStringList{"B-1.XML", "B-2.XML", "B-3.XML", ""}));
}

struct RegistrationFixture : ::testing::Test {
  TempHome home;
  QString logs = home.file("logs");
  QString target = home.file("data/chisou_men/bor.csv");
  void SetUp() override { writeFileBytes(target, "old line\r\n"); }
};

TEST_F(RegistrationFixture, NewRegistrationWritesOneLinePerLogAndReportsEverySkip) {
  writeFileBytes(logs + "/A.XML", xmlLog("A", "35 40 15", "139 45 30", 1));
  writeFileBytes(logs + "/NOPOS.XML", xmlLog("N", "0 10 10", "139 45 30", 1));
  writeFileBytes(logs + "/EMPTY.XML", {});
  writeFileBytes(logs + "/COMMA.XML", xmlLog("C,1", "35 0 0", "139 0 0", 1));
  writeFileBytes(logs + "/B.BOR", QByteArray("x\r\n").repeated(5) + "B-9\r\nx\r\n36 0 0\r\n140 0 0\r\n" +
                                        QByteArray("x\r\n").repeated(12) + "1 a\r\n-1\r\n-1\r\n1100 soku 2\r\n");
  std::vector<int> progress;
  const RegistrationRun run =
      registerBoringLogs({"A.XML", "NOPOS.XML", "EMPTY.XML", "GONE.XML", "COMMA.XML", "B.BOR", "CUT_NAME_OF_22_CHARAC"},
                         logs, target, false, 1, {}, [&](int n) { progress.push_back(n); });
  EXPECT_FALSE(run.datumStopped);
  EXPECT_FALSE(run.failed);
  EXPECT_EQ(run.written, 2);
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  QStringList skipped;
  for (const SkippedLog& s : run.skipped) skipped << s.file_name;
  EXPECT_EQ(skipped, (QStringList{"NOPOS.XML", "EMPTY.XML", "GONE.XML", "COMMA.XML", "CUT_NAME_OF_22_CHARAC"}));
  const QStringList lines = fromCp932(fileBytes(target)).split("\r\n");
  ASSERT_EQ(lines.size(), 3) << "the old line is gone";
  EXPECT_EQ(lines[0], "1,13975833.333,3567083.333, , , , , ,A," + logs + "/A.XML,○,2, 0 , 0 , 255 ");
  EXPECT_TRUE(lines[1].startsWith("1,14000000.000,3600000.000, , , , , ,B-9,")) << lines[1].toStdString();
  EXPECT_EQ(lines[2], "");
  // The written lines read back as points with the log as their link.
  PointTable t;
  chisoumen_read(t, 1, {target});
  ASSERT_EQ(t.count(), 2);
  EXPECT_EQ(t.at(1).link, logs + "/A.XML");
  EXPECT_EQ(t.at(2).number, "B-9");
}

TEST_F(RegistrationFixture, ALogOfAnotherDatumStopsTheRunAndLeavesTheTargetAsItWas) {
  writeFileBytes(logs + "/A.XML", xmlLog("A", "35 40 15", "139 45 30", 1));
  writeFileBytes(logs + "/T.XML", xmlLog("T", "35 40 15", "139 45 30", 0));
  writeFileBytes(logs + "/C.XML", xmlLog("C", "35 40 15", "139 45 30", 1));
  for (bool append : {false, true}) {
    std::vector<int> progress;
    const RegistrationRun run =
        registerBoringLogs({"A.XML", "T.XML", "C.XML"}, logs, target, append, 1, {}, [&](int n) { progress.push_back(n); });
    EXPECT_TRUE(run.datumStopped);
    EXPECT_EQ(run.datumLog, "T.XML");
    EXPECT_EQ(progress, (std::vector<int>{1, 2})) << "logs after it are not handled";
    EXPECT_EQ(fileBytes(target), "old line\r\n");
  }
}

TEST_F(RegistrationFixture, ALogWhoseDatumIsNoCodeIsSkippedNamedAndTheRunGoesOn) {
  writeFileBytes(logs + "/A.XML", xmlLog("A", "35 40 15", "139 45 30", 1));
  writeFileBytes(logs + "/HUGE.XML", xmlLog("H", "35 40 15", "139 45 30", 1)
                                        .replace(toCp932(QStringLiteral("<測地系>1<")), toCp932(QStringLiteral("<測地系>1e10<"))));
  writeFileBytes(logs + "/C.XML", xmlLog("C", "35 40 15", "139 45 30", 1));
  const RegistrationRun run = registerBoringLogs({"A.XML", "HUGE.XML", "C.XML"}, logs, target, false, 1, {});
  EXPECT_FALSE(run.datumStopped);
  EXPECT_EQ(run.written, 2);
  ASSERT_EQ(run.skipped.size(), 1u);
  EXPECT_EQ(run.skipped[0].file_name, "HUGE.XML");
  EXPECT_EQ(run.skipped[0].reason, logReadReason(LogRead::BadDatum));
}

TEST_F(RegistrationFixture, AppendingLeavesOutRegisteredNamesCaseSensitively) {
  writeFileBytes(target, "1,1,1, , , , , ,x,D:\\logs\\B-1.XML,○,2, 0 , 0 , 255 \r\nlast line without end");
  writeFileBytes(logs + "/B-1.XML", xmlLog("B-1", "35 0 0", "139 0 0", 0));
  writeFileBytes(logs + "/b-1.xml", xmlLog("b-1", "35 0 0", "139 0 0", 0));
  RegistrationRun run = registerBoringLogs({"B-1.XML", "b-1.xml"}, logs, target, true, 0, {});
  EXPECT_EQ(run.written, 1);
  ASSERT_EQ(run.skipped.size(), 1u);
  EXPECT_EQ(run.skipped[0].file_name, "B-1.XML");
  const QByteArray after = fileBytes(target);
  EXPECT_TRUE(after.startsWith("1,1,1, , , , , ,x,D:\\logs\\B-1.XML,○,2, 0 , 0 , 255 \r\nlast line without end\r\n1,"))
      << "present lines stay as they were";
  run = registerBoringLogs({"B-1.XML", "b-1.xml"}, logs, target, true, 0, {});
  EXPECT_EQ(run.written, 0) << "the same selection again adds nothing";
  EXPECT_EQ(fileBytes(target), after);
  // No selection: a new registration empties the target, an appending one leaves it.
  EXPECT_EQ(registerBoringLogs({}, logs, target, true, 0, {}).written, 0);
  EXPECT_EQ(fileBytes(target), after);
  EXPECT_EQ(registerBoringLogs({}, logs, target, false, 0, {}).written, 0);
  EXPECT_EQ(fileBytes(target), "");
}

TEST_F(RegistrationFixture, AFailedWriteSaysSoAndKeepsTheTarget) {
  writeFileBytes(logs + "/A.XML", xmlLog("A", "35 40 15", "139 45 30", 0));
  const RegistrationRun run =
      registerBoringLogs({"A.XML"}, logs, home.file("no/such/folder/x.csv"), false, 0, {});
  EXPECT_TRUE(run.failed);
  EXPECT_FALSE(run.error.isEmpty());
}

TEST_F(RegistrationFixture, ALogWhosePathCodePage932CannotHoldIsLeftOutNamingTheCharacters) {
  // Written as "?" the link would name no file, and every later append would add the log again.
  const QString odd = QString::fromUtf8("Bé-1.XML");
  writeFileBytes(logs + "/" + odd, xmlLog("B-1", "35 0 0", "139 0 0", 0));
  writeFileBytes(logs + "/A.XML", xmlLog("A", "35 0 0", "139 0 0", 0));
  for (int pass = 0; pass < 2; ++pass) {
    const RegistrationRun run = registerBoringLogs({odd, "A.XML"}, logs, target, true, 0, {});
    EXPECT_EQ(run.written, pass == 0 ? 1 : 0);
    ASSERT_EQ(run.skipped.size(), pass == 0 ? 1u : 2u);
    EXPECT_EQ(run.skipped[0].file_name, odd);
    EXPECT_TRUE(run.skipped[0].reason.contains(QString::fromUtf8("é"))) << run.skipped[0].reason.toStdString();
  }
  EXPECT_FALSE(fileBytes(target).contains('?'));
}
