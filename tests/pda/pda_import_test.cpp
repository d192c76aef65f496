// Field data from the card: the point list, the point, surface and route imports, on card
// folders written by the tests, hostile ones among them.
#include "core/cp932.h"
#include "core/textfile.h"
#include "pda/pda_import.h"
#include "pda/pda_import_window.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::pda_import;

namespace {

// Card files hold CP932, so the UTF-8 source text is converted to those bytes.
QByteArray sj(const char* utf8) { return toCp932(QString::fromUtf8(utf8)); }

// A card line: fields 1..17 and the vertex pairs behind them.
QString cardLine(const QString& name, const QString& x, const QString& y, const QString& stratum,
                 const QString& f14 = "0", const QString& count = "0", const QStringList& vertices = {}) {
  // Seventeen empty fields, indexed 0..16 for fields 1..17. Field 13 (index 12) is the measurement
  // number, field 14 the filter tested by the listing, field 15 the registration number and field
  // 17 the vertex count. The vertex pairs follow, each taken as its own field.
  QStringList f(17);
  f[0] = "1";
  f[1] = x;
  f[2] = y;
  // Field 4 is fixed at 120 and reappears unchanged in the point and surface lines.
  f[3] = "120";
  f[6] = "N30E";
  f[7] = "45W";
  f[8] = name;
  f[10] = stratum;
  f[11] = QString::fromUtf8("地層面");
  f[12] = "";
  f[13] = f14;
  f[14] = "801-001";
  f[16] = count;
  return (f + vertices).join(',');
}

// The card folder is named PDA1, and that name reaches the records as "PDA1_" ahead of the point's
// name. The destination ends in chisou_men, the folder the window demands.
class CardTest : public ::testing::Test {
 protected:
  test::TempHome home;
  QString card = home.file("PDA1");
  QString dest = home.file("data/chisou_men");

  void SetUp() override { QDir().mkpath(dest); }
  void cardFile(const QString& rel, const QByteArray& bytes) const { test::writeFileBytes(card + "/" + rel, bytes); }
  // Joins the lines with CRLF, ends the last with CRLF too, and converts the whole to CP932.
  static QByteArray lines(const QStringList& l) { return toCp932(l.join("\r\n") + "\r\n"); }
};

TEST_F(CardTest, ListRowsAreTheLinesWithFilterZeroInFixedColumns) {
  cardFile("chisou/a.csv", lines({cardLine("P-NAME-OF-20-CHARS!", "0.36", "1.8", QString::fromUtf8("砂岩"), "0"),
                                  cardLine("second", "0", "0", "x", "1"), cardLine("third", "0", "0", "y", "")}));
  const CardListing l = listCardPoints(card + "/chisou", {"a.csv"});
  ASSERT_EQ(l.rows.size(), 2u);
  EXPECT_EQ(l.rows[0].line, 0);
  EXPECT_EQ(l.rows[1].line, 2);
  // The columns count characters, not bytes. The name is cut to 15 characters, and strike with
  // dip, stratum and the kind each fill 12 characters, padded with spaces.
  EXPECT_EQ(l.rows[0].shown.left(15), "P-NAME-OF-20-CH");
  EXPECT_EQ(l.rows[0].shown.mid(15, 12), "N30E 45W    ");
  EXPECT_EQ(l.rows[0].shown.mid(27, 12), QString::fromUtf8("砂岩          "));
  EXPECT_EQ(l.rows[0].shown.mid(39), QString::fromUtf8("地層面         "));
  EXPECT_TRUE(l.problems.isEmpty());
}

TEST_F(CardTest, HostileCardFilesAreNotListedAndAreTold) {
  // Bad bytes in one line, a link out of the card, a file far beyond any point file.
  QByteArray bad = lines({cardLine("good", "0", "0", "s")});
  // "\x81\x20" is not a CP932 character, so this line cannot be decoded.
  bad += QByteArray("1,0,0,,,,,,\x81\x20" "bad,,,,,0,\r\n");
  cardFile("chisou/bad.csv", bad);
  // The link points out of the card, at a file outside the card folder.
  QFile::link(home.file("secret.csv"), card + "/chisou/link.csv");
  test::writeFileBytes(home.file("secret.csv"), lines({cardLine("secret", "0", "0", "s")}));
  QFile big(card + "/chisou/big.csv");
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // Written as zero bytes, one byte over the size allowed for a card text file.
  big.resize(kCardTextLimit + 1);
  big.close();
  const CardListing l = listCardPoints(card + "/chisou", {"bad.csv", "big.csv", "link.csv"});
  // Only the good line of bad.csv is listed. The undecodable line, the oversized file and the link
  // each give one problem.
  ASSERT_EQ(l.rows.size(), 1u);
  EXPECT_TRUE(l.rows[0].text.contains("good"));
  EXPECT_EQ(l.problems.size(), 3) << l.problems.join('|').toStdString();
}

TEST_F(CardTest, PointLineLayout) {
  ColourTable none;
  const struct {
    QString line;
    QString expected;
  } cases[] = {
      {cardLine("A1", "0.36", "1.8", "s"),
       QString::fromUtf8("1,10.00,50.00,120,s,地層面,N30E,45W,801-001,A1,○, 1, 255 , 0 , 0 , ,  ,   , ,  ,PDA1_A1, ,  ,0")},
      {cardLine("R", "0", "0", "s", "0", "2", {"3.6", "7.2", "36", "72"}),
       QString::fromUtf8("1,0.00,0.00,120,s,地層面,N30E,45W,801-001,R,範囲, 1, 255 , 0 , 0 , ,  ,   , ,  ,PDA1_R, ,  ,2,"
                         "100.00,200.00,1000.00,2000.00,")},
      // A count with leading zeros is written in its plain form; blank fields at the end are no pair.
      {cardLine("Z", "0", "0", "s", "0", "02", {"3.6", "7.2", "36", "72", "", ""}),
       QString::fromUtf8("1,0.00,0.00,120,s,地層面,N30E,45W,801-001,Z,範囲, 1, 255 , 0 , 0 , ,  ,   , ,  ,PDA1_Z, ,  ,2,"
                         "100.00,200.00,1000.00,2000.00,")},
      // A negative count without pairs is a single point.
      {cardLine("N", "0", "0", "s", "0", "-5"),
       QString::fromUtf8("1,0.00,0.00,120,s,地層面,N30E,45W,801-001,N,○, 1, 255 , 0 , 0 , ,  ,   , ,  ,PDA1_N, ,  ,0")},
  };
  for (const auto& c : cases) {
    QString why;
    EXPECT_EQ(pointLineOf(c.line, "PDA1", none, &why), c.expected) << why.toStdString();
  }
  // Field 9 joins the registration and measurement numbers; both empty give an empty field.
  QStringList f = cardLine("M", "0", "0", "s").split(',');
  f[12] = "7";
  EXPECT_EQ(pointLineOf(f.join(','), "", none, nullptr).section(',', 8, 8), "801-001*7");
  // With an empty card folder name, field 21 is just "_" and the name.
  EXPECT_EQ(pointLineOf(f.join(','), "", none, nullptr).section(',', 20, 20), "_M");
  f[12] = "";
  f[14] = "";
  // Field 13 is index 12 and field 15 index 14 of the split card line.
  EXPECT_EQ(pointLineOf(f.join(','), "", none, nullptr).section(',', 8, 8), "");
}

TEST_F(CardTest, RowsThatAreNoNumbersOrMissTheirVerticesAreRefusedAndNamed) {
  const struct {
    QString line;
    const char* named;  // in the reason
    // The surfaceLineOf check below shows whether the surface import refuses the row as well.
    bool position;      // the point's own position is at fault (the surface import refuses it too)
  } cases[] = {
      {cardLine("X1", "abc", "1.8", "s"), "座標[abc]が数値ではありません", true},
      {cardLine("X2", "0.36", "nan", "s"), "座標[nan]が数値ではありません", true},
      {cardLine("X3", "inf", "1.8", "s"), "座標[inf]が数値ではありません", true},
      {cardLine("X4", "12x", "1.8", "s"), "座標[12x]が数値ではありません", true},
      {cardLine("X5", "", "1.8", "s"), "座標[]が数値ではありません", true},
      {cardLine("V1", "0", "0", "s", "0", "1", {"3.6", "abc"}), "頂点の座標[abc]が数値ではありません", false},
      {cardLine("V2", "0", "0", "s", "0", "1", {"-inf", "7.2"}), "頂点の座標[-inf]が数値ではありません", false},
      {cardLine("C1", "0", "0", "s", "0", "999", {"3.6", "7.2"}), "頂点が137を超えています", false},
      {cardLine("C1e", "0", "0", "s", "0", "1e9", {"3.6", "7.2"}), "頂点数[1e9]が数値ではありません", false},
      {cardLine("C2", "0", "0", "s", "0", "5", {"3.6", "7.2", "36", "72"}), "頂点数5に対して座標が2組しかありません", false},
      {cardLine("C3", "0", "0", "s", "0", "1.5", {"3.6", "7.2", "36", "72"}), "頂点数[1.5]が数値ではありません", false},
      {cardLine("C4", "0", "0", "s", "0", "two", {"3.6", "7.2"}), "頂点数[two]が数値ではありません", false},
      // Counts below the pairs present would drop vertices; counts not written plainly would
      // reach the point file as typed.
      {cardLine("D1", "0", "0", "s", "0", "-5", {"3.6", "7.2"}), "頂点数[-5]に対して座標が1組あります", false},
      {cardLine("D2", "0", "0", "s", "0", "0", {"3.6", "7.2"}), "頂点数[0]に対して座標が1組あります", false},
      {cardLine("D3", "0", "0", "s", "0", "2", {"3.6", "7.2", "36", "72", "1", "2"}), "頂点数[2]に対して座標が3組あります",
       false},
      {cardLine("D4", "0", "0", "s", "0", "", {"3.6", "7.2"}), "頂点数[]に対して座標が1組あります", false},
      {cardLine("D5", "0", "0", "s", "0", " 2 ", {"3.6", "7.2", "36", "72"}), "頂点数[ 2 ]が数値ではありません", false},
      {cardLine("D6", "0", "0", "s", "0", "2e0", {"3.6", "7.2", "36", "72"}), "頂点数[2e0]が数値ではありません", false},
      {cardLine("D7", "0", "0", "s", "0", "+2", {"3.6", "7.2", "36", "72"}), "頂点数[+2]が数値ではありません", false},
  };
  // The good row goes first, so every refused row comes after it.
  QStringList all{cardLine("GOOD", "0.36", "1.8", "s")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    all << c.line;
    QString why;
    // Any refused row gives an empty line and fills in the reason, which names the offending text
    // in brackets.
    EXPECT_EQ(pointLineOf(c.line, "PDA1", {}, &why), "");
    EXPECT_TRUE(why.contains(QString::fromUtf8(c.named))) << why.toStdString();
    why.clear();
    // Faults in the position alone make surfaceLineOf refuse. A row whose only fault is in its
    // vertices still gives a surface line.
    EXPECT_EQ(surfaceLineOf(c.line, &why).isEmpty(), c.position) << why.toStdString();
  }
  // Through the import: the good row is added, each refused row is named with its reason.
  const ImportResult r = importPoints(dest + "/pts.csv", all, "PDA1", {});
  EXPECT_TRUE(r.written);
  EXPECT_EQ(r.added, 1);
  // One problem per refused row, in card order, so each reason can be matched to its case by
  // index.
  ASSERT_EQ(r.problems.size(), static_cast<qsizetype>(std::size(cases))) << r.problems.join("|").toStdString();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_TRUE(r.problems[static_cast<qsizetype>(i)].contains(QString::fromUtf8(cases[i].named)))
        << r.problems[static_cast<qsizetype>(i)].toStdString();
  }
  const QByteArray written = test::fileBytes(dest + "/pts.csv");
  EXPECT_TRUE(written.contains(",GOOD,"));
  // The vertex and count rows all sit at 0,0, so this line shows that none of them slipped
  // through.
  EXPECT_FALSE(written.contains("1,0.00,0.00,")) << "no point at 0,0";
}

// A refused row is named whole: a long name is neither cut nor run into the strike.
TEST_F(CardTest, RefusedRowsAreNamedWhole) {
  const struct {
    const char* name;
    const char* named;
  } cases[] = {{"P1", "P1  N30E 45W  s  地層面: "},
               {"HAKONE-2026-OUTCROP-0001", "HAKONE-2026-OUTCROP-0001  N30E 45W  s  地層面: "}};
  QStringList rows;
  for (const auto& c : cases) rows << cardLine(QString::fromLatin1(c.name), "x", "y", "s");
  const ImportResult r = importPoints(dest + "/named.csv", rows, "PDA1", {});
  ASSERT_EQ(r.problems.size(), static_cast<qsizetype>(std::size(cases))) << r.problems.join("|").toStdString();
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_TRUE(r.problems[static_cast<qsizetype>(i)].startsWith(QString::fromUtf8(cases[i].named)))
        << r.problems[static_cast<qsizetype>(i)].toStdString();
}

TEST_F(CardTest, PointsThatCannotBeWrittenAreRefused) {
  // Names with path separators, a drive colon or nothing at all are refused, as are a position of
  // 1e300, a damaged first field and a vertex of 1e400, which is beyond a double.
  const QString refused[] = {
      cardLine("../../evil", "0", "0", "s"),
      cardLine("a\\b", "0", "0", "s"),
      cardLine("C:x", "0", "0", "s"),
      cardLine("", "0", "0", "s"),
      cardLine("far", "1e300", "0", "s"),
      QStringLiteral("\x01`p") + cardLine("damaged", "0", "0", "s").mid(1),  // the first field, a number in the point file
      cardLine("nan", "0", "0", "s", "0", "1", {"1e400", "0"}),
  };
  for (const QString& line : refused) {
    QString why;
    EXPECT_EQ(pointLineOf(line, "PDA1", {}, &why), "") << line.toStdString();
    EXPECT_FALSE(why.isEmpty());
  }
}

// A line of as many vertices as a point file line can carry back is taken whole (the map's
// line input stops there, and such a line comes back from the card); one more is refused.
TEST_F(CardTest, VertexCountUpToTheLimitIsTakenOneMoreIsRefused) {
  struct Row {
    int vertices;
    bool taken;
  };
  // The first row has exactly kMaxVertices pairs and the second one pair more.
  for (const Row& r : {Row{kMaxVertices, true}, Row{kMaxVertices + 1, false}}) {
    SCOPED_TRACE(r.vertices);
    QStringList pairs;
    for (int i = 0; i < 2 * r.vertices; ++i) pairs << "1";
    QString why;
    const QString line = pointLineOf(cardLine("big", "0", "0", "s", "0", QString::number(r.vertices), pairs), "P", {}, &why);
    if (r.taken) {
      EXPECT_TRUE(why.isEmpty()) << why.toStdString();
      // 24 fields, the count last of them, every pair, and the closing comma.
      const QStringList f = line.split(',');
      // With n vertices the line splits into 24 fields, then 2 × n coordinates, then the empty
      // field after the trailing comma.
      ASSERT_EQ(f.size(), 24 + 2 * r.vertices + 1);
      EXPECT_EQ(f[23], QString::number(r.vertices));
      EXPECT_EQ(f.last(), "");
    } else {
      EXPECT_EQ(line, "");
      EXPECT_FALSE(why.isEmpty());
    }
  }
}

TEST_F(CardTest, ColoursFromChisoTxt) {
  // The first line of CHISO.TXT names the strata and the second gives one space-separated RGB
  // triple per name.
  cardFile("settei/CHISO.TXT", sj("泥岩,砂岩, ,礫岩\r\n10 20 30,40 50 60\r\n"));
  const ColourTable t = readColourTable(card + "/settei/CHISO.TXT");
  // Only 泥岩 and 砂岩 are kept; 礫岩 stands behind a blank name and has no triple.
  ASSERT_EQ(t.names, (QStringList{QString::fromUtf8("泥岩"), QString::fromUtf8("砂岩")}));
  const QString second = pointLineOf(cardLine("p", "0", "0", QString::fromUtf8("砂岩")), "c", t, nullptr);
  // A listed stratum takes its own triple, the second one for 砂岩, in fields 13 to 15.
  EXPECT_EQ(second.section(',', 12, 14), " 40 , 50 , 60 ");
  const QString other = pointLineOf(cardLine("p", "0", "0", "x"), "c", t, nullptr);
  // A stratum not in the table falls back to " 255 , 0 , 0 ".
  EXPECT_EQ(other.section(',', 12, 14), " 255 , 0 , 0 ");
  // A one-line list: the named stratum has no colour.
  cardFile("settei/CHISO.TXT", sj("泥岩\r\n"));
  const ColourTable one = readColourTable(card + "/settei/CHISO.TXT");
  // A stratum that is named but has no triple gets three empty colour fields, not the red
  // fallback.
  EXPECT_EQ(pointLineOf(cardLine("p", "0", "0", QString::fromUtf8("泥岩")), "c", one, nullptr).section(',', 12, 14), ",,");
  // Bad bytes: no colours, and it is told.
  cardFile("settei/CHISO.TXT", QByteArray("\x81\x20,b\r\n1 2 3\r\n"));
  QString problem;
  // Undecodable bytes give an empty table, with the reason put in the problem string.
  EXPECT_TRUE(readColourTable(card + "/settei/CHISO.TXT", &problem).names.isEmpty());
  EXPECT_FALSE(problem.isEmpty());
}

TEST_F(CardTest, ImportKeepsOldLinesAndAddsEachNewPointOnce) {
  const QString file = dest + "/pts.csv";
  // Old lines, a skipped one and one of bad bytes among them, stay byte for byte.
  const QByteArray old = QByteArray("1,10.00,50.00,,,,,,,A1,\r\n-9999,x,\r\n\x81\x20 raw\r\n");
  test::writeFileBytes(file, old);
  const QString a1 = cardLine("A1", "0.36", "1.8", "s");
  const QString b = cardLine("B", "3.6", "1.8", "s");
  const ImportResult r = importPoints(file, {a1, b, b}, "PDA1", {});
  EXPECT_TRUE(r.written);
  EXPECT_EQ(r.added, 1);
  // A1 is already in the file at 10.00,50.00, and B comes a second time, which makes two
  // duplicates.
  EXPECT_EQ(r.duplicates, 2);
  const QByteArray bytes = test::fileBytes(file);
  EXPECT_TRUE(bytes.startsWith(old));
  // The one new point is appended after the old bytes, exactly as pointLineOf builds it, with a
  // CRLF ending.
  EXPECT_EQ(bytes.mid(old.size()), toCp932(pointLineOf(b, "PDA1", {}, nullptr)) + "\r\n");
  // Again: nothing new, the file unchanged.
  EXPECT_EQ(importPoints(file, {a1, b}, "PDA1", {}).added, 0);
  // With nothing to add, the file stays byte for byte the same.
  EXPECT_EQ(test::fileBytes(file), bytes);
}

TEST_F(CardTest, EachPointIsTakenOnceInCardOrder) {
  // Keys are converted X, converted Y and the name: 0 and -0 are one place.
  const QString file = dest + "/once.csv";
  test::writeFileBytes(file, "1,10.00,50.00,,,,,,,A1,\r\n");
  // C at 0.36 is added, A1 is already in the file and B is added. The repeated C is a duplicate,
  // but C at 0.72 (x 20.00) is new. Z at 0 is added, Z at −0 is the same place, and the last B
  // repeats.
  const QStringList card = {cardLine("C", "0.36", "1.8", "s"),  cardLine("A1", "0.36", "1.8", "s"),
                            cardLine("B", "0.36", "1.8", "s"),  cardLine("C", "0.36", "1.8", "s"),
                            cardLine("C", "0.72", "1.8", "s"),  cardLine("Z", "0", "0", "s"),
                            cardLine("Z", "-0", "-0", "s"),     cardLine("B", "0.36", "1.8", "s")};
  const ImportResult r = importPoints(file, card, "PDA1", {});
  EXPECT_EQ(r.added, 4);
  EXPECT_EQ(r.duplicates, 4);
  QStringList names;
  for (const QString& l : fromCp932(test::fileBytes(file)).split("\r\n", Qt::SkipEmptyParts))
    names << l.section(',', 9, 9);
  // The old A1 stays first, and the new points follow in the order they were first met on the
  // card.
  EXPECT_EQ(names, (QStringList{"A1", "C", "B", "C", "Z"}));
}

TEST_F(CardTest, AFailedWriteLeavesTheOldFile) {
  const QString file = dest + "/pts.csv";
  test::writeFileBytes(file, "1,10.00,50.00,,,,,,,A1,\r\n");
  // RefusedSaves makes saving into the destination folder fail.
  const test::RefusedSaves refused(dest);
  const ImportResult r = importPoints(file, {cardLine("B", "3.6", "1.8", "s")}, "PDA1", {});
  EXPECT_FALSE(r.written);
  EXPECT_FALSE(r.problems.isEmpty());
  // The failed save leaves the old file byte for byte as it was.
  EXPECT_EQ(test::fileBytes(file), "1,10.00,50.00,,,,,,,A1,\r\n");
}

TEST_F(CardTest, SurfaceRecordAndAttributeLine) {
  const QString line = cardLine("p", "0.36", "1.8", QString::fromUtf8("砂岩"));
  EXPECT_EQ(surfaceLineOf(line, nullptr),
            QString::fromUtf8("1,10.00,50.00,120,,,N30E,45W,砂岩 , ,  ,   ,   ,   , ,  ,   ,   ,   ,砂岩,地層面"));
  // No line yet gives the default line for the surface.
  EXPECT_EQ(surfaceAttributeLine("", "F1"), QString::fromUtf8("1,1,F1,192,192,192,堆積, 0 , 0 ,1.5,1.5"));
  // A short line is padded with empty fields to eleven.
  EXPECT_EQ(surfaceAttributeLine("1,2,F1,1", "F1"), "1,2,F1,1,,,,,,,");
  const QString full = QString::fromUtf8("1,3,F1,10,20,30,堆積,1,0,0,2,2, 5 ,x,,,,,,,,,,,,,,,,,,,,, 1 ,");
  // A line of more than eleven fields is kept exactly as it is.
  EXPECT_EQ(surfaceAttributeLine(full, "F1"), full);
}

TEST_F(CardTest, SurfaceImportReplacesPointsAndKeepsFurtherAttributes) {
  const QString csv = dest + "/F1.csv";
  const QString par = dest + "/F1.par";
  const QByteArray full = sj("1,3,F1,10,20,30,堆積,1,0,0,2,2, 5 ,x,,,,,,,,,,,,,,,,,,,,, 1 ,\r\n");
  test::writeFileBytes(par, full);
  test::writeFileBytes(csv, "old\r\n");
  const QString p = cardLine("p", "0.36", "1.8", "s");
  // The same point twice is written once.
  const ImportResult r = importSurface(csv, par, "F1", {p, p});
  EXPECT_TRUE(r.written);
  EXPECT_EQ(r.added, 1);
  // The old content is gone: the surface file is rewritten from the imported points alone.
  EXPECT_EQ(test::fileBytes(csv), toCp932(surfaceLineOf(p, nullptr)) + "\r\n");
  EXPECT_EQ(test::fileBytes(par), full);
  // A new surface gets the default line.
  importSurface(dest + "/F2.csv", dest + "/F2.par", "F2", {});
  // A surface with no attribute file yet gets the default line, and an empty point file when no
  // points are given.
  EXPECT_EQ(test::fileBytes(dest + "/F2.par"), sj("1,1,F2,192,192,192,堆積, 0 , 0 ,1.5,1.5\r\n"));
  EXPECT_EQ(test::fileBytes(dest + "/F2.csv"), "");
}

TEST_F(CardTest, RoutesCountOnlyWhatWasCopied) {
  cardFile("settei/20080101.txt", "log1\r\n");
  cardFile("settei/20080102.txt", "log2\r\n");
  // A link in the log folder pointing out of the card.
  QFile::link(home.file("secret.txt"), card + "/settei/2link.txt");
  test::writeFileBytes(home.file("secret.txt"), "secret\r\n");
  const ImportResult r =
      importRoutes(card + "/settei", {"20080101.txt", "20080102.txt", "2link.txt", "2gone.txt"}, "PDA1", dest + "/gps");
  // Only the two real logs are copied, each named with the card folder, "_" and its own name.
  EXPECT_EQ(r.added, 2);
  EXPECT_EQ(r.problems.size(), 1);
  EXPECT_EQ(test::fileBytes(dest + "/gps/PDA1_20080101.txt"), "log1\r\n");
  EXPECT_FALSE(QFile::exists(dest + "/gps/PDA1_2link.txt"));
  // A drive root names the copies "_" and the log's name; names are one component.
  EXPECT_EQ(cardFolderName("/media/card/"), "");
  EXPECT_EQ(cardFolderName("E:\\PDA1"), "PDA1");
  // A name holding ".." and a backslash is not copied.
  EXPECT_EQ(importRoutes(card + "/settei", {"..\\x.txt"}, "", dest + "/gps").added, 0);
}

// The window on a card folder: lists, selections and the buttons, through real clicks.
class WindowTest : public CardTest {
 protected:
  int redraws = 0;
  // The link's callbacks stand for the main window. The data folder is under the test home, the
  // selected files are those passed in, and each redraw is counted. WA_DeleteOnClose is cleared so
  // that closing the window leaves deleting it to the unique_ptr.
  std::unique_ptr<PDA_DATA> open(const QStringList& selected = {}) {
    PdaMainLink link;
    link.dataFolder = [this] { return home.file("data"); };
    link.selectedPointFiles = [selected] { return selected; };
    link.currentPointFile = [selected] { return selected.value(0); };
    link.Gamen_out = [this] { ++redraws; };
    auto w = std::make_unique<PDA_DATA>(link);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    return w;
  }
  static void clickRow(QListWidget* list, int row) {
    // Scrolls the row into view first, so its rectangle lies within the viewport before the click.
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }
};

TEST_F(WindowTest, OpeningFillsTheDestinationAndTheRememberedCard) {
  test::writeFileBytes(dest + "/data.2008.csv", "x\r\n");
  cardFile("chisou/p.csv", lines({cardLine("A1", "0.36", "1.8", "s")}));
  cardFile("settei/20080101.txt", "log\r\n");
  cardFile("settei/20080102.txt", "");
  cardFile("settei/memo.txt", "");
  // pda_pass.dat remembers the card folder, and the window opens the listing on it.
  writeLines(home.file("pda_pass.dat"), {card});
  auto w = open({"data.2008.csv"});
  // The destination is the data folder's chisou_men.
  EXPECT_EQ(w->Dir2->path(), QDir::cleanPath(dest));
  // The name box takes the current point file without its last extension, keeping the inner dot,
  // while Label9 shows the full name.
  EXPECT_EQ(w->Text1->text(), "data.2008");
  EXPECT_EQ(w->Label9->text(), "data.2008.csv");
  EXPECT_EQ(w->List1->count(), 1);
  // The empty log is left out of the list and stays on the card; other names are not listed.
  EXPECT_EQ(w->File4->names(), QStringList{"20080101.txt"});
  EXPECT_TRUE(QFile::exists(card + "/settei/20080102.txt"));
  clickRow(w->File2, 0);
  // Clicking File2's first row puts "data" in the name box, the name cut at its first dot.
  EXPECT_EQ(w->Text1->text(), "data");
}

TEST_F(WindowTest, PointImportTakesThePickedRowsAndRedraws) {
  // One file of three listed lines: the row picked is the line imported.
  cardFile("chisou/p.csv", lines({cardLine("A1", "0.36", "1.8", "s"), cardLine("A2", "3.6", "1.8", "s"),
                                  cardLine("A3", "7.2", "1.8", "s")}));
  cardFile("chisou/memo.txt", "memo\r\n");
  auto w = open();
  w->show();
  w->Dir1->setPath(card);
  ASSERT_EQ(w->List1->count(), 3);
  // Only the third row is picked, so only A3 may be imported.
  clickRow(w->List1, 2);
  w->Text1->clear();
  QTest::keyClicks(w->Text1, "pts");
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  const QByteArray bytes = test::fileBytes(dest + "/pts.csv");
  EXPECT_TRUE(bytes.contains(",A3,")) << bytes.toStdString();
  EXPECT_FALSE(bytes.contains(",A1,"));
  // Other text files in the card's chisou folder are copied to the destination's txt folder, named
  // with the card folder and "_".
  EXPECT_EQ(test::fileBytes(dest + "/txt/PDA1_memo.txt"), "memo\r\n");
  // A successful import remembers the card folder as a cleaned path.
  EXPECT_EQ(readLines(home.file("pda_pass.dat")).value_or(QStringList()), QStringList{QDir::cleanPath(card)});
  // A successful import redraws the main window once.
  EXPECT_EQ(redraws, 1);
  EXPECT_TRUE(home.prompter.messages().last().startsWith(QString::fromUtf8("登録が終了しました。")));
  // The second time the question is asked; No changes nothing.
  home.prompter.messageAnswers = {MsgAnswer::No};
  clickRow(w->List1, 0);
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  EXPECT_EQ(test::fileBytes(dest + "/pts.csv"), bytes);
}

// The card folder's name goes into every imported record (field 21) and the names of the
// text copies: a name code page 932 cannot hold is refused, naming the character.
TEST_F(WindowTest, ACardFolderNameTheCodePageCannotHoldIsRefused) {
  // ä has no code in code page 932.
  card = home.file(QString::fromUtf8("Gel\u00e4nde"));
  cardFile("chisou/p.csv", lines({cardLine("A1", "0.36", "1.8", "s")}));
  cardFile("chisou/memo.txt", "memo\r\n");
  auto w = open();
  w->show();
  ASSERT_TRUE(w->Dir1->setPath(card));
  ASSERT_EQ(w->List1->count(), 1);
  clickRow(w->List1, 0);
  QTest::keyClicks(w->Text1, "pts");
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  ASSERT_EQ(home.prompter.messages().size(), 1);
  EXPECT_TRUE(home.prompter.messages()[0].contains(QString::fromUtf8("\u00e4"))) << home.prompter.messages()[0].toStdString();
  // Nothing is written anywhere, the card is not remembered and there is no redraw.
  EXPECT_FALSE(QFile::exists(dest + "/pts.csv"));
  EXPECT_FALSE(QFile::exists(dest + "/txt"));
  EXPECT_FALSE(QFile::exists(home.file("pda_pass.dat")));
  EXPECT_EQ(redraws, 0);
}

TEST_F(WindowTest, DestinationAndNameChecks) {
  auto w = open();
  const struct {
    QString folder;
    QString name;
    const char* message;
  } cases[] = {
      {home.file("data"), "pts", "[chisou_men]フォルダを指定して下さい。"},
      {"/", "pts", "[chisou_men]フォルダを指定して下さい。"},
      {dest, "  ", "登録ファイル名を入力して下さい。"},
      {dest, "pts.csv", "登録ファイル名に拡張子は付けないで下さい。"},
      {dest, "a/b", nullptr},
      {dest, "a,b", nullptr},
  };
  for (const auto& c : cases) {
    // Clearing the prompter's record leaves each case exactly one message to check.
    home.prompter.asked.clear();
    w->Dir2->setPath(c.folder);
    w->Text1->setText(c.name);
    // Command1_Click is called directly, bypassing the button.
    w->Command1_Click();
    ASSERT_EQ(home.prompter.messages().size(), 1) << c.name.toStdString();
    // For the slash and the comma only the count of messages is checked, not the text.
    if (c.message) {
      EXPECT_EQ(home.prompter.messages()[0], QString::fromUtf8(c.message));
    }
  }
  // None of the refused cases writes a file or redraws.
  EXPECT_TRUE(QDir(dest).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(redraws, 0);
}

TEST_F(WindowTest, SurfaceAndRouteButtons) {
  cardFile("chisou/p.csv", lines({cardLine("A1", "0.36", "1.8", "s")}));
  cardFile("settei/20080101.txt", "log\r\n");
  auto w = open();
  w->show();
  w->Dir1->setPath(card);
  w->Dir3->setPath(dest);
  clickRow(w->List1, 0);
  QTest::keyClicks(w->Text2, "F1");
  // Command2 writes the surface into Dir3 under the name in Text2, with the default attribute line
  // for a new surface.
  QTest::mouseClick(w->Command2, Qt::LeftButton);
  EXPECT_EQ(test::fileBytes(dest + "/F1.csv"), toCp932(surfaceLineOf(cardLine("A1", "0.36", "1.8", "s"), nullptr)) + "\r\n");
  EXPECT_TRUE(test::fileBytes(dest + "/F1.par").startsWith("1,1,F1,192"));
  clickRow(w->File4, 0);
  // Command4 copies the selected log and reports how many files it registered.
  QTest::mouseClick(w->Command4, Qt::LeftButton);
  EXPECT_EQ(home.prompter.messages().last(), QString::fromUtf8("1個のファイルを登録しました。"));
  EXPECT_EQ(test::fileBytes(dest + "/gps/PDA1_20080101.txt"), "log\r\n");
}

}  // namespace
