/*
 * Checks the text layout of a point record: parsePointLine splits a comma-separated line into a
 * PointRecord and reports in ParsedPoint what the record could not hold, and formatPointLine
 * writes a record back to exact text. The later tests read CP932 files through chisoumen_read into
 * a PointTable, then check skipped lines, the capacity and read limit, the one-time prompt
 * recorded by TempHome's prompter, and that pointFileBytes writes unread or part-read lines back
 * unchanged. Most cases edit kGolden with QString::replace, which changes every occurrence, so
 * each replaced substring must stand in one field only.
 */
#include "core/cp932.h"
#include "points/point_files.h"
#include "points/point_record.h"
#include "points/point_table.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// The record of the reader's first example, as the panel's save writes it.
const QString kGolden = QString::fromUtf8(
    " 1 ,100.50,200.25,120,砂岩,地層面,N15W,30E,261211-004*12,,○, 2 , 255 , 0 , 0 , 0 , 0 , 255 ,0,,,,, 0 ,");

// Point files in these tests are written as CP932 bytes, so every line goes through this before
// writeFileBytes.
QByteArray cp(const QString& s) { return toCp932(s); }

// Reads one file into a fresh table, giving 1 with its single path, as 2 goes with two paths
// further down.
PointTable readOne(const QString& path) {
  PointTable t;
  chisoumen_read(t, 1, {path});
  return t;
}

}  // namespace

// Fields run boundary, x, y, z (kept as text), stratum, target, strike, dip, number, link, symbol,
// size, three mark colours, three line colours, f19 to f23, vertex count; the number
// "261211-004*12" splits at the star into registration number "261211-004" and label "12", and the
// trailing " 0 " gives no vertices.
TEST(PointRecord, ReadsTheExampleLineFieldForField) {
  const ParsedPoint p = parsePointLine(kGolden);
  const PointRecord& r = p.rec;
  EXPECT_EQ(p.loss, LineLoss::None);
  EXPECT_EQ(r.boundary, 1);
  EXPECT_EQ(r.x, 100.5);
  EXPECT_EQ(r.y, 200.25);
  EXPECT_EQ(r.z, "120");
  EXPECT_EQ(r.stratum, QString::fromUtf8("砂岩"));
  EXPECT_EQ(r.target, QString::fromUtf8("地層面"));
  EXPECT_EQ(r.strike, "N15W");
  EXPECT_EQ(r.dip, "30E");
  EXPECT_EQ(r.number, "261211-004*12");
  EXPECT_EQ(r.label, "12");
  EXPECT_EQ(r.registrationNumber(), "261211-004");
  EXPECT_EQ(r.link, "");
  EXPECT_EQ(r.symbol, QString::fromUtf8("○"));
  EXPECT_EQ(r.size, 2);
  EXPECT_EQ(r.mark, (std::array<double, 3>{255, 0, 0}));
  EXPECT_EQ(r.line, (std::array<double, 3>{0, 0, 255}));
  EXPECT_EQ(r.f19, "0");
  EXPECT_EQ(r.vertexCount(), 0);
}

// The built record shows the number formats: x and y get two decimals (-12345.678 becomes
// -12345.68, 0.004 becomes 0.00), size and colours get a blank on each side with the leading zero
// dropped (0.5 becomes " .5 "), a negative takes the sign in place of the leading blank ("-1 "),
// and the two vertices follow their count as x, y pairs.
TEST(PointRecord, WritesTheExactBytesOfTheLayout) {
  EXPECT_EQ(formatPointLine(parsePointLine(kGolden).rec), kGolden);

  PointRecord r;
  r.boundary = 0;
  r.x = -12345.678;
  r.y = 0.004;
  r.symbol = QString::fromUtf8("線");
  r.size = 0.5;
  r.mark = {1, 2, 3};
  r.line = {-1, 0.25, 255};
  r.f19 = "1";
  r.f20 = "a";
  r.f21 = "b";
  r.f22 = "N30E";
  r.f23 = "20";
  r.vx = {14012345.5, -0.5};
  r.vy = {3512345.25, 1};
  EXPECT_EQ(formatPointLine(r),
            QString::fromUtf8(" 0 ,-12345.68,0.00,,,,,,,,線, .5 , 1 , 2 , 3 ,-1 , .25 , 255 ,1,a,b,N30E,20, 2 , "
                              "14012345.5 , 3512345.25 ,-.5 , 1 ,"));
}

// An empty or zero size reads as 2; the label is everything after the first star, empty with no
// star or a star at the end; the line and enclosure symbols take x and y from vertex 1 (1, 2
// instead of 9, 9) while the area symbol keeps its own; a count of 1001 gives no vertices; a short
// or empty line leaves the missing numbers at 0 and size at 2.
TEST(PointRecord, EdgeCasesOfTheReader) {
  struct Case {
    const char* name;
    QString line;
    double x, y, size;
    QString label;
    int vertices;
  } cases[] = {
      {"size empty", QString(kGolden).replace(QStringLiteral(", 2 ,"), QStringLiteral(",,")), 100.5, 200.25, 2, "12", 0},
      {"size zero", QString(kGolden).replace(QStringLiteral(", 2 ,"), QStringLiteral(", 0 ,")), 100.5, 200.25, 2, "12", 0},
      {"no star", QString(kGolden).replace(QStringLiteral("261211-004*12"), QStringLiteral("261211-004")), 100.5,
       200.25, 2, "", 0},
      {"star at end", QString(kGolden).replace(QStringLiteral("261211-004*12"), QStringLiteral("261211-004*")), 100.5,
       200.25, 2, "", 0},
      {"two stars", QString(kGolden).replace(QStringLiteral("261211-004*12"), QStringLiteral("a*1*2")), 100.5, 200.25,
       2, "1*2", 0},
      {"line takes vertex 1", QString::fromUtf8(" 1 ,9,9,,,,,,,,線, 3 ,0,0,0,0,0,0,0,,,,, 3 , 1 , 2 , 3 , 4 , 5 , 6 ,"),
       1, 2, 3, "", 3},
      {"enclosure takes vertex 1", QString::fromUtf8(" 1 ,9,9,,,,,,,,囲み, 3 ,0,0,0,0,0,0,0,,,,, 2 , 1 , 2 , 3 , 4 ,"),
       1, 2, 3, "", 2},
      {"area keeps its own", QString::fromUtf8(" 1 ,9,8,,,,,,,,範囲, 3 ,0,0,0,0,0,0,0,,,,, 3 , 1 , 2 , 3 , 4 , 5 , 6 ,"),
       9, 8, 3, "", 3},
      {"count 1001 reads as none", QStringLiteral(" 1 ,9,8,,,,,,,,x, 3 ,0,0,0,0,0,0,0,,,,, 1001 ,"), 9, 8, 3, "", 0},
      {"short line", QStringLiteral("1,5"), 5, 0, 2, "", 0},
      {"empty line", QString(), 0, 0, 2, "", 0},
  };
  for (const Case& c : cases) {
    const PointRecord r = parsePointLine(c.line).rec;
    EXPECT_EQ(r.x, c.x) << c.name;
    EXPECT_EQ(r.y, c.y) << c.name;
    EXPECT_EQ(r.size, c.size) << c.name;
    EXPECT_EQ(r.label, c.label) << c.name;
    EXPECT_EQ(r.vertexCount(), c.vertices) << c.name;
  }
  // Vertex pairs are split in order: the first item of each pair goes to vx and the second to vy.
  const PointRecord line = parsePointLine(cases[5].line).rec;
  EXPECT_EQ(line.vx, (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(line.vy, (std::vector<double>{2, 4, 6}));
}

// countBounded is set when the stated vertex count was cut down to what the line or the record
// holds; loss names what else was dropped, such as items beyond the record's limit (140 pairs
// stated and given, 137 kept), a count above 1000, a number field holding text or overflowing a
// double, or items left after the last pair.
TEST(PointRecord, TellsWhatALineHeldBeyondTheTable) {
  // These are the 23 fields before the vertex count, so each case's vertex part starts right after
  // them.
  const QString head = QStringLiteral(" 1 ,9,8,,,,,,,,x, 3 ,0,0,0,0,0,0,0,,,,,");
  QString many = head + QStringLiteral(" 140 ,");
  for (int k = 0; k < 140; ++k) many += QStringLiteral(" 1 , 2 ,");
  struct Case {
    const char* name;
    QString line;
    LineLoss loss;
    bool bounded;
    int vertices;
  } cases[] = {
      {"plain", head + QStringLiteral(" 1 , 5 , 6 ,"), LineLoss::None, false, 1},
      {"more items than a reader keeps", many, LineLoss::TooManyItems, true, 137},
      {"count above 1000 with vertices", head + QStringLiteral(" 1500 , 5 , 6 ,"), LineLoss::VertexCountCut, false, 0},
      {"text in a colour", QStringLiteral(" 1 ,9,8,,,,,,,,x, 3 ,red,0,0,0,0,0,0,,,,, 0 ,"), LineLoss::NotANumber,
       false, 0},
      {"a colour beyond the range of numbers", QStringLiteral(" 1 ,9,8,,,,,,,,x, 3 ,1e309,0,0,0,0,0,0,,,,, 0 ,"),
       LineLoss::NotANumber, false, 0},
      {"a position beyond the range of numbers", QStringLiteral(" 1 ,-1E999,8,,,,,,,,x, 3 ,0,0,0,0,0,0,0,,,,, 0 ,"),
       LineLoss::NotANumber, false, 0},
      {"items after the vertices", head + QStringLiteral(" 1 , 5 , 6 ,extra,"), LineLoss::ExtraItems, false, 1},
      {"count larger than the vertices held", head + QStringLiteral(" 999 , 5 , 6 ,"), LineLoss::None, true, 1},
      {"a lone X after the last pair", head + QStringLiteral(" 999 , 5 , 6 , 7 ,"), LineLoss::ExtraItems, true, 1},
      {"blanks around numbers are fine", QStringLiteral("  1  , 9 , 8 ,,,,,,,,x,  3,0,0,0,0,0,0,0,,,,,0,"),
       LineLoss::None, false, 0},
  };
  for (const Case& c : cases) {
    const ParsedPoint p = parsePointLine(c.line);
    EXPECT_EQ(p.loss, c.loss) << c.name;
    EXPECT_EQ(p.countBounded, c.bounded) << c.name;
    EXPECT_EQ(p.rec.vertexCount(), c.vertices) << c.name;
    // Whatever was read, a save writes numbers the reader takes back.
    EXPECT_FALSE(formatPointLine(p.rec).contains(QStringLiteral("Inf"), Qt::CaseInsensitive)) << c.name;
  }
}

// The result is the field number of a text holding a comma, line feed or carriage return, which
// would shift the fields on save: z is field 4, link 10, f23 23; 0 means none.
TEST(PointRecord, FindsTextsThatWouldShiftFields) {
  PointRecord r;
  EXPECT_EQ(fieldBreakingText(r), 0);
  r.strike = "N15W";
  r.z = "12,5";
  EXPECT_EQ(fieldBreakingText(r), 4);
  r.z = "12";
  r.link = "a\nb";
  EXPECT_EQ(fieldBreakingText(r), 10);
  r.link = "";
  r.f23 = "x\r";
  EXPECT_EQ(fieldBreakingText(r), 23);
}

// The second line has z -9999 and is skipped, while the empty third line still becomes an entry
// with x 0 and size 2; fileLine keeps each entry's 0-based line in the file (0, 2, 3), so the
// skipped line is not renumbered away.
TEST(PointFileRead, SkipsMarkedLinesAndKeepsLineNumbers) {
  TempHome home;
  const QString p = home.file("chisou_men/a.csv");
  writeFileBytes(p, cp(kGolden + "\r\n" + QString(kGolden).replace("120", "-9999") + "\r\n\r\n" +
                       QString(kGolden).replace("N15W", "N20E") + "\r\n"));
  const PointTable t = readOne(p);
  ASSERT_EQ(t.count(), 3) << "the -9999 line is no point; the empty line is one";
  EXPECT_EQ(t.at(1).fileLine, 0);
  EXPECT_EQ(t.at(2).fileLine, 2);
  EXPECT_EQ(t.at(2).x, 0);
  EXPECT_EQ(t.at(2).size, 2);
  EXPECT_EQ(t.at(3).strike, "N20E");
  EXPECT_EQ(t.at(3).fileLine, 3);
  EXPECT_FALSE(t.report.any());
}

// The table starts with one appended entry, so an empty count afterwards shows the read clears it
// even when there is nothing to read, and neither case prompts.
TEST(PointFileRead, MissingAndEmptyFilesGiveAnEmptyTable) {
  TempHome home;
  writeFileBytes(home.file("empty.csv"), QByteArray());
  PointTable t;
  t.append();
  chisoumen_read(t, 1, {home.file("missing.csv")});
  EXPECT_EQ(t.count(), 0);
  chisoumen_read(t, 1, {home.file("empty.csv")});
  EXPECT_EQ(t.count(), 0);
  EXPECT_TRUE(home.prompter.asked.empty());
}

// Lines from the second file appear in the table, but pointFileBytes writes only those of the
// first.
TEST(PointFileRead, FurtherFilesAreShownButNeverSaved) {
  TempHome home;
  writeFileBytes(home.file("a.csv"), cp(kGolden + "\r\n"));
  writeFileBytes(home.file("b.csv"), cp(QString(kGolden).replace("N15W", "N80E") + "\r\n"));
  PointTable t;
  chisoumen_read(t, 2, {home.file("a.csv"), home.file("b.csv")});
  ASSERT_EQ(t.count(), 2);
  EXPECT_EQ(t.at(2).strike, "N80E");
  EXPECT_EQ(pointFileBytes(t), cp(kGolden + "\r\n"));
}

// The lines are: golden; invalid, which the reader cannot decode and does not show; 'big' as size,
// which reads as 0 and so becomes 2; a count of 99999999 with one pair, kept with no vertices; a
// count of 500 with one pair, cut to one vertex; and the short "1,5".
TEST(PointFileRead, BadInputLoadsWhatItCanAndASaveKeepsTheRest) {
  TempHome home;
  programState().language_mode = "English";
  const QString p = home.file("chisou_men/bad.csv");
  const QByteArray invalid = QByteArray(" 1 ,5,6,,,,,,,,") + QByteArray("\x81\xff") + QByteArray(",");
  const QByteArray notNumber = cp(QStringLiteral(" 1 ,7,8,,,,,,,,x,big, 0 , 0 , 0 , 0 , 0 , 0 ,0,,,,, 0 ,"));
  const QByteArray hugeCount = cp(QStringLiteral(" 1 ,9,9,,,,,,,,x, 2 , 0 , 0 , 0 , 0 , 0 , 0 ,0,,,,, 99999999 , 1 , 2 ,"));
  const QByteArray shortCount = cp(QStringLiteral(" 1 ,3,3,,,,,,,,線, 2 , 0 , 0 , 0 , 0 , 0 , 0 ,0,,,,, 500 , 1 , 2 ,"));
  writeFileBytes(p, cp(kGolden) + "\r\n" + invalid + "\r\n" + notNumber + "\r\n" + hugeCount + "\r\n" + shortCount +
                        "\r\n" + cp(QStringLiteral("1,5")) + "\r\n");
  // This overload fills the program-wide pointTable() and says what went wrong through the
  // prompter, once for each state of the file.
  chisoumen_read(1, {p});
  const PointTable& t = pointTable();
  ASSERT_EQ(t.count(), 5) << "the invalid line is not shown";
  EXPECT_EQ(t.at(2).x, 7);
  EXPECT_EQ(t.at(2).size, 2) << "'big' reads as 0";
  EXPECT_EQ(t.at(3).vertexCount(), 0);
  EXPECT_EQ(t.at(4).vertexCount(), 1);
  // unreadable counts the undecodable line, keptWhole the two lines whose text will be saved as
  // read, boundedCounts the count cut from 500 to 1.
  EXPECT_EQ(t.report.unreadable, 1);
  EXPECT_EQ(t.report.keptWhole, 2);
  EXPECT_EQ(t.report.boundedCounts, 1);
  ASSERT_EQ(home.prompter.asked.size(), 1u);
  EXPECT_TRUE(home.prompter.messages().first().contains("unreadable")) << home.prompter.messages().first().toStdString();
  chisoumen_read(1, {p});
  EXPECT_EQ(home.prompter.asked.size(), 1u) << "told once for the same file";

  // A save writes the unreadable and the part-read lines back as they were.
  const QByteArray saved = pointFileBytes(t);
  // The first four lines return byte for byte; the cut line is rewritten from its record (x and y
  // from vertex 1, count 1), and "1,5" is rewritten in the full layout with size 2 and an empty
  // f19.
  EXPECT_EQ(saved, cp(kGolden) + "\r\n" + invalid + "\r\n" + notNumber + "\r\n" + hugeCount + "\r\n" +
                       cp(QStringLiteral(" 1 ,1.00,2.00,,,,,,,,線, 2 , 0 , 0 , 0 , 0 , 0 , 0 ,0,,,,, 1 , 1 , 2 ,")) +
                       "\r\n" + cp(QStringLiteral(" 1 ,5.00,0.00,,,,,,,,, 2 , 0 , 0 , 0 , 0 , 0 , 0 ,,,,,, 0 ,")) +
                       "\r\n");
}

// The map draws what it can of an attitude it cannot read; the main window's read names
// each such line once for each state of the file, in the user's language.
TEST(PointFileRead, AttitudesTheMapCannotReadAreNamedByLine) {
  struct Case {
    const char* strike;
    const char* dip;
    const char* says;  // "" when nothing is said
  };
  const Case cases[] = {
      {"N15W", "30E", ""},
      {"N30°E", "45°SE", ""},
      {"N3OE", "30E", "line 2: strike \"N3OE\" cannot be read"},
      {"N30E", "abc", "line 2: dip \"abc\" cannot be read"},
      {"", "45SE", "line 2: a dip without a strike"},
      {"NS", "45N", "line 2: dip \"45N\" names no side of strike \"NS\""},
  };
  // Each pass gets its own TempHome, so the prompter starts with nothing asked; the English
  // message quotes the exact complaint, the Japanese one is checked for its fixed phrase and the
  // file and line.
  for (const char* language : {"English", "Japanese"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(language) + " " + c.strike + " " + c.dip);
      TempHome home;
      programState().language_mode = language;
      const QString p = home.file("chisou_men/att.csv");
      QString line = kGolden;
      // The dip is replaced with its commas so only the dip field matches; "N15W" occurs only in
      // the strike.
      line.replace("N15W", c.strike).replace(",30E,", QStringLiteral(",%1,").arg(c.dip));
      writeFileBytes(p, cp(kGolden + "\r\n" + line + "\r\n"));
      chisoumen_read(1, {p});
      ASSERT_EQ(pointTable().count(), 2) << "the line is still shown";
      // An empty says means the attitude is readable, so nothing may be asked.
      if (!*c.says) {
        EXPECT_TRUE(home.prompter.asked.empty()) << home.prompter.messages().join('|').toStdString();
        continue;
      }
      ASSERT_EQ(home.prompter.asked.size(), 1u);
      const QString said = home.prompter.messages().first();
      EXPECT_TRUE(said.contains("att.csv")) << said.toStdString();
      if (std::string_view(language) == "English") {
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << said.toStdString();
      } else {
        EXPECT_TRUE(said.contains(QString::fromUtf8("走向・傾斜を読めない記録"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8("att.csv 2行目"))) << said.toStdString();
      }
      // Reading the unchanged file again must not ask a second time.
      chisoumen_read(1, {p});
      EXPECT_EQ(home.prompter.asked.size(), 1u) << "told once for the same file";
    }
  }
}

// kPointCapacity plus 3 lines are written, each with its own x, so the last kept entry must have x
// equal to the capacity.
TEST(PointFileRead, TheTableHoldsAtMost15000AndASaveKeepsTheLinesBeyond) {
  TempHome home;
  const QString p = home.file("big.csv");
  QByteArray bytes;
  PointRecord r;
  for (int i = 1; i <= kPointCapacity + 3; ++i) {
    r.x = i;
    bytes += cp(formatPointLine(r)) + "\r\n";
  }
  writeFileBytes(p, bytes);
  const PointTable t = readOne(p);
  EXPECT_EQ(t.count(), kPointCapacity);
  EXPECT_EQ(t.report.overCapacity, 3);
  EXPECT_EQ(t.at(kPointCapacity).x, kPointCapacity);
  // The three lines beyond the capacity still come back from a save, byte for byte.
  EXPECT_EQ(pointFileBytes(t), bytes);
  PointTable full = t;
  // Entries are numbered from 1, so 0 from append means nothing was added.
  EXPECT_EQ(full.append(), 0) << "a full table takes no new entry";
}

// kPointReadLimit plus 1 record lines, then one -9999 line; past the limit the table comes up
// empty and report.overLimit is set.
TEST(PointFileRead, MoreThan50000RecordsEmptyTheTableButASaveLosesNothing) {
  TempHome home;
  const QString p = home.file("huge.csv");
  QByteArray bytes;
  for (int i = 0; i <= kPointReadLimit; ++i) bytes += "1,2\r\n";
  bytes += "1,-9999\r\n";
  writeFileBytes(p, bytes);
  PointTable t = readOne(p);
  EXPECT_EQ(t.count(), 0);
  EXPECT_TRUE(t.report.overLimit);
  const int i = t.append();
  t.at(i).number = "new";
  const QByteArray out = pointFileBytes(t);
  // The last 9 bytes are the "1,-9999\r\n" line, so the prefix holds every "1,2" record line.
  EXPECT_TRUE(out.startsWith(bytes.left(bytes.size() - 9))) << "every record line is kept";
  EXPECT_TRUE(out.endsWith(cp(formatPointLine(t.at(i))) + "\r\n"));
}

// Removing an entry keeps every unreadable line where it stood in the file, also one that
// stood right after the removed entry.
TEST(PointTable, RemovingAnEntryKeepsTheUnreadableLinesInPlace) {
  // Entries are removed by their 1-based number; each case shows the bad line keeping its place
  // next to the entries that stay, for example A, B, bad, C with B removed saving as A, bad, C.
  TempHome home;
  const QString p = home.file("chisou_men/kept.csv");
  auto line = [](const char* x) { return cp(QString(kGolden).replace("100.50", QString::fromLatin1(x))); };
  const QByteArray A = line("1.00"), B = line("2.00"), C = line("3.00");
  const QByteArray bad = QByteArray(" 1 ,5,6,,,,,,,,") + QByteArray("\x81\xff") + QByteArray(",");
  const QByteArray nl = "\r\n";
  struct Case {
    const char* what;
    QByteArray file;
    int remove;
    QByteArray saved;
  } cases[] = {
      {"kept line right after the removed entry", A + nl + B + nl + bad + nl + C + nl, 2, A + nl + bad + nl + C + nl},
      {"kept line right after the first entry", A + nl + bad + nl + B + nl + C + nl, 1, bad + nl + B + nl + C + nl},
      {"kept line right before the removed entry", A + nl + bad + nl + B + nl + C + nl, 2, A + nl + bad + nl + C + nl},
      {"kept line after the last entry", A + nl + B + nl + C + nl + bad + nl, 3, A + nl + B + nl + bad + nl},
      {"kept lines on both sides", bad + nl + A + nl + bad + nl + B + nl, 1, bad + nl + bad + nl + B + nl},
  };
  for (const auto& c : cases) {
    writeFileBytes(p, c.file);
    PointTable t = readOne(p);
    ASSERT_GE(t.count(), c.remove) << c.what;
    t.removeAt(c.remove);
    EXPECT_EQ(pointFileBytes(t), c.saved) << c.what;
  }
}
