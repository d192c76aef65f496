/*
 * Tests the stratum file helpers against exact expected text. It covers how surface attribute
 * lines are formatted and parsed in full, default and short forms, and how single fields become
 * check-box and colour values. It also covers which names a surface or a field may carry, reading
 * souzyo.dat and grid names whose extensions match in any case, and displacement lines. The last
 * tests cover numbers beyond the range of a double and surfaces whose names differ only in case.
 * Files are written under a TempHome or a QTemporaryDir, so each test starts from an empty folder.
 */
#include "strata/stratum_files.h"

#include "core/cp932.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

// A fully set record whose formatted line is the expected text of the first test; scale colours 1
// to 6 are set to 0 so that they print as " 0 " rather than as empty fields.
SurfaceAttributes tg() {
  SurfaceAttributes a;
  a.number = QStringLiteral("2");
  a.name = QStringLiteral("Tg");
  a.red = QStringLiteral("255");
  a.green = QStringLiteral("200");
  a.blue = QStringLiteral("0");
  a.kind = u("堆積");
  a.wireFrame = 0;
  a.weighted = 1;
  a.colourDetail = 0;
  a.gradation = 0;
  for (int j = 1; j <= 6; ++j) a.scaleColour[size_t(j)] = 0;
  return a;
}
}  // namespace

TEST(SurfaceAttributeLine, TheExampleLinesByteForByte) {
  const QString par = formatSurfaceAttributeLine(tg());
  // Integer values are written with a blank on each side and never-set ones as empty fields; the
  // first two fields come out as "1" and the record's number.
  EXPECT_EQ(par, u("1,2,Tg,255,200,0,堆積, 0 , 1 , 1 ,1.5,1.5, 0 , 0 ,, 0 ,, 0 ,, 0 ,, 0 ,, 0 ,, 0 ,,,,,,,,, 0 ,"));
  // souzyoLineOf replaces the second field with the given number (2 becomes 1) and appends one
  // more comma, so the line here ends ",,".
  EXPECT_EQ(souzyoLineOf(par, 1),
            u("1,1,Tg,255,200,0,堆積, 0 , 1 , 1 ,1.5,1.5, 0 , 0 ,, 0 ,, 0 ,, 0 ,, 0 ,, 0 ,, 0 ,,,,,,,,, 0 ,,"));
  // Counted on the CP932 bytes that reach the file: 35 commas.
  EXPECT_EQ(toCp932(par).count(','), 35);
  // Never-set table elements are empty fields; negatives carry the minus in place of the blank.
  SurfaceAttributes a = tg();
  a.colourDetail.reset();
  a.wireFrame = -1;
  a.scaleColour[3] = 16711680;
  const QString line = formatSurfaceAttributeLine(a);
  // With colourDetail reset, the field right after the second 1.5 is empty where the full line had
  // " 0 ".
  EXPECT_TRUE(line.contains(u("堆積,-1 , 1 , 1 ,1.5,1.5,, 0 ,"))) << line.toStdString();
  // A wide value keeps the same padding: one blank on each side of 16711680.
  EXPECT_TRUE(line.contains(QStringLiteral(",, 16711680 ,"))) << line.toStdString();
}

TEST(SurfaceAttributeLine, DefaultLineAndShortLines) {
  // The default line has ten unpadded fields and a closing comma.
  EXPECT_EQ(defaultAttributeLine(QStringLiteral("B"), 3), u("1,3,B,255,255,255,堆積,0,0,1.5,"));
  EXPECT_EQ(souzyoLineOf(u("1,1,砂層,,,,堆積,0,0,1,1.5"), 4), u("1,4,砂層,,,,堆積,0,0,1,1.5,"));

  // The default line read back: white, fields 8 and 9 "0", 1.5 in field 10 gives greyed.
  const SurfaceAttributes d = parseSurfaceAttributeLine(defaultAttributeLine(QStringLiteral("B"), 1));
  EXPECT_EQ(d.red, QStringLiteral("255"));
  EXPECT_EQ(d.kind, u("堆積"));
  EXPECT_EQ(d.wireFrame, 0);
  // Field 10 of the default line is "1.5", and checkBoxValue gives 2 for "1.5" (see the cases
  // below).
  EXPECT_EQ(d.weighted, 2);
  EXPECT_EQ(d.flatness, QStringLiteral("1.5"));
  // The default line has a single flatness field, and flatness2 takes the same value.
  EXPECT_EQ(d.flatness2, QStringLiteral("1.5"));
  EXPECT_EQ(d.slope, 0);

  // 34 fields: field 10 to suii_sw, field 11 the flatness, nori_sw 0.
  QStringList f34;
  // Each field holds its own 1-based position, so a parsed value shows which field it came from.
  for (int k = 1; k <= 34; ++k) f34 << QString::number(k);
  f34[9] = QStringLiteral("1");
  f34[10] = QStringLiteral("2.5");
  // Field 19 feeds scaleElevation[3] and field 20 feeds scaleColour[3]: elevation and colour come
  // as pairs, entry k at fields 13+2k and 14+2k.
  f34[18] = QStringLiteral("elev3");
  f34[19] = QStringLiteral("77");
  const SurfaceAttributes s = parseSurfaceAttributeLine(f34.join(','));
  EXPECT_EQ(s.weighted, 1);
  EXPECT_EQ(s.flatness, QStringLiteral("2.5"));
  EXPECT_EQ(s.slope, 0);
  EXPECT_EQ(s.scaleElevation[3], QStringLiteral("elev3"));
  EXPECT_EQ(s.scaleColour[3], 77);
  // displacement[8] comes from field 34, the last one.
  EXPECT_EQ(s.displacement[8], QStringLiteral("34"));

  // The eleven fields of the attribute panel: empty elevations and texts, colours 0.
  const SurfaceAttributes p = parseSurfaceAttributeLine(u("1,1,X,10,20,30,堆積,0,0,1,1.5"));
  EXPECT_EQ(p.scaleColour[1], 0);
  EXPECT_EQ(p.scaleElevation[1], QString());
  EXPECT_EQ(p.displacement[1], QString());
  EXPECT_EQ(p.colourDetail, 0);

  // The name stops at its first dot: "a.b.c" gives "a".
  EXPECT_EQ(parseSurfaceAttributeLine(QStringLiteral("1,2,a.b.c,")).name, QStringLiteral("a"));
}

TEST(SurfaceAttributeLine, CheckBoxAndColourValues) {
  struct Case {
    const char* field;
    int check;
    int colour;
  };
  // Fields are trimmed ("  1 " gives 1). A value with a fraction is rounded: 0.5 gives 0, while
  // 1.5 and 2.5 both give 2. Text that is no number gives 0. A colour is clamped to 0..255 (300
  // gives 255, -4 gives 0), while a check-box value is not clamped.
  const Case cases[] = {{"", 0, 0},      {" 1 ", 1, 1},   {"1.5", 2, 2},   {"2.5", 2, 2},   {"0.5", 0, 0},
                        {"x", 0, 0},     {"300", 300, 255}, {"-4", -4, 0}, {" 2 ", 2, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(checkBoxValue(QString::fromUtf8(c.field)), c.check) << c.field;
    EXPECT_EQ(colourComponent(QString::fromUtf8(c.field)), c.colour) << c.field;
  }
}

TEST(StratumNames, WhatCanStandInTheFiles) {
  struct Case {
    const char* name;
    bool surface;
    bool field;
  };
  // A surface name rejects dots, path separators, colons, a leading blank and the empty name. A
  // field rejects only commas and line breaks, the characters that would split a comma-separated
  // line.
  const Case cases[] = {{"Tg", true, true},     {"砂層", true, true},  {"a,b", false, false}, {"a.b", false, true},
                        {"../x", false, true},  {"a/b", false, true},  {"a\\b", false, true}, {"", false, true},
                        {" a", false, true},    {"c:d", false, true},  {"a\nb", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(isSurfaceName(u(c.name)), c.surface) << c.name;
    EXPECT_EQ(fitsInField(u(c.name)), c.field) << c.name;
  }
}

TEST(StratumFiles, OneReaderForSouzyoAndGridNamesInAnyCase) {
  test::TempHome home;
  const QString data = home.file(QStringLiteral("data"));
  // A missing data folder and an empty path both give an empty optional.
  EXPECT_FALSE(readSouzyoLines(data, 40));
  EXPECT_FALSE(readSouzyoLines(QString(), 40));
  test::writeFileBytes(data + "/chisou_men/souzyo.dat", QByteArray());
  EXPECT_FALSE(readSouzyoLines(data, 40)) << "an empty file counts as missing";
  QByteArray many;
  // Forty-five CRLF lines; the reader keeps the first 40, with their line ends removed.
  for (int i = 1; i <= 45; ++i) many += "1," + QByteArray::number(i) + ",S" + QByteArray::number(i) + ",\r\n";
  test::writeFileBytes(data + "/chisou_men/souzyo.dat", many);
  const auto lines = readSouzyoLines(data, 40);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->size(), 40);
  EXPECT_EQ(lines->last(), QStringLiteral("1,40,S40,"));

  const QString grid = data + "/chisou_men/grid";
  // The base name stops at its first dot, so b.c.gxy gives "b". A name that begins with a dot is
  // dropped, e.txt does not match, the extension matches in any case, and "a" is listed once
  // although a.gxy and a.GXY both exist.
  for (const char* f : {"a.gxy", "b.c.gxy", ".x.gxy", "D.GXY", "e.txt", "a.GXY"}) test::writeFileBytes(grid + "/" + f, "1");
  EXPECT_EQ(baseNamesWithExtension(grid, QStringLiteral("gxy")), (QStringList{"a", "b", "D"}));
  // "A.gxy" matches both a.gxy and a.GXY.
  EXPECT_EQ(filesNamedAnyCase(grid, QStringLiteral("A.gxy")).size(), 2);
  // With no such file on disk, the path is built with the extension as given.
  EXPECT_EQ(surfaceFilePath(data, QStringLiteral("S1"), QStringLiteral("PAR")), data + "/chisou_men/S1.PAR");
  test::writeFileBytes(data + "/chisou_men/S1.Par", "1");
  // Once S1.Par exists, its spelling on disk is returned for "par".
  EXPECT_EQ(surfaceFilePath(data, QStringLiteral("S1"), QStringLiteral("par")), data + "/chisou_men/S1.Par");
}

TEST(DisplacementLine, NineFieldsWithoutAFinalComma) {
  DisplacementLine d;
  d.name = QStringLiteral("A");
  d.cells = {"1", "2", "3", "g1", "4", "5", "6", ""};
  // The name and eight cells make nine fields; the empty last cell supplies the closing comma and
  // nothing is added after it.
  EXPECT_EQ(formatDisplacementLine(d), QStringLiteral("A,1,2,3,g1,4,5,6,"));
  const DisplacementLine back = parseDisplacementLine(QStringLiteral("B,1,2"));
  EXPECT_EQ(back.name, QStringLiteral("B"));
  EXPECT_EQ(back.cells[1], QStringLiteral("2"));
  // Cells missing from a short line read as empty.
  EXPECT_EQ(back.cells[7], QString());
}

// A number beyond the range of a double is read as 0 and named; nothing formats it as a
// text ("Inf") that reads back as another value.
TEST(SurfaceAttributeLine, NumbersBeyondTheRangeReadAsZeroAndAreNamed) {
  // Zero-based fields 12 and 13 hold 5 and 6, and field 15 holds " 7" with two leading blanks.
  QStringList f = QStringLiteral("1,1,S,1,2,3,k, 0 , 0 , 0 ,1.5,1.5, 5 , 6 ,,  7 ,, 0 ,, 0 ,, 0 ,, 0 ,, 0 ,,,,,,,,, 0 ,").split(',');
  struct Row {
    int field;  // 0-based
    const char* text;
    bool beyond;
  } rows[] = {{12, "1e309", true}, {13, "-1e309", true}, {15, "1.7976931348623157e308", false},
              {17, "1.8e308", true}, {25, "1e308", false}, {15, "7", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    QStringList g = f;
    g[r.field] = r.text;
    const QString line = g.join(',');
    EXPECT_EQ(numbersBeyondRange(line), r.beyond ? QStringList{r.text} : QStringList{});
    const SurfaceAttributes a = parseSurfaceAttributeLine(line);
    const QString again = formatSurfaceAttributeLine(a);
    EXPECT_FALSE(again.contains("Inf", Qt::CaseInsensitive)) << again.toStdString();
    // The line formatted once reads back and formats to itself.
    EXPECT_EQ(formatSurfaceAttributeLine(parseSurfaceAttributeLine(again)), again);
    if (r.beyond) {
      // An out-of-range value is written back as " 0 " in its own field.
      EXPECT_EQ(again.split(QLatin1Char(','))[r.field], " 0 ");
    }
  }
}

// Twins are surfaces whose names differ only in case; a .par spelt otherwise than a
// registered name with no .par of its own is that name's file.
TEST(StratumFiles, CaseTwinsAndTheFilesOfEach) {
  const struct {
    const char* what;
    QStringList registered, pars;
    QStringList twinsOfSand;
  } rows[] = {
      {"both registered", {"Sand", "SAND"}, {}, {"SAND"}},
      {"both on disk", {}, {"SAND", "Sand"}, {"SAND"}},
      {"registered and its own file", {"Sand"}, {"SAND"}, {}},
      {"registered with a .par and another on disk", {"Sand"}, {"SAND", "Sand"}, {"SAND"}},
      {"unrelated names", {"Sand"}, {"Mud"}, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(caseTwinsOf("Sand", r.registered, r.pars), r.twinsOfSand);
    EXPECT_EQ(caseTwinGroups(r.registered, r.pars).size(), r.twinsOfSand.isEmpty() ? 0 : 1);
  }

  QTemporaryDir dir;
  const QString d = dir.path();
  for (const char* n : {"Sand.par", "SAND.par", "SAND.csv", "sand.GXY", "Sand.gxy"}) {
    QFile f(d + "/" + n);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Sand has the twin SAND, so only the exact spelling Sand.par is Sand's file.
  EXPECT_EQ(surfaceFiles(d, "Sand", "par", {"SAND"}), QStringList{d + "/Sand.par"});
  // SAND.csv belongs to the twin SAND, so Sand gets no csv at all.
  EXPECT_EQ(surfaceFiles(d, "Sand", "csv", {"SAND"}), QStringList{}) << "the twin's file stays";
  EXPECT_EQ(surfaceFiles(d, "Sand", "csv", {}), QStringList{d + "/SAND.csv"}) << "no twin: any case";
  // Both sand.GXY and Sand.gxy match Sand in any case; the one spelt exactly as the name is
  // chosen.
  EXPECT_EQ(surfaceFiles(d, "Sand", "gxy", {}), QStringList{d + "/Sand.gxy"}) << "the exact spelling wins";
  // With the twin Sand, "sand" still gets sand.GXY, whose base name is spelt exactly as "sand"
  // even though its extension is not.
  EXPECT_EQ(surfaceFiles(d, "sand", "GXY", {"Sand"}), QStringList{d + "/sand.GXY"});
}
