// What the stereonet reads: point files, clinometer record lines and stereonet plot files.
#include "core/textfile.h"
#include "devices/record_exports.h"
#include "stereonet/attitude_lines.h"
#include "stereonet/stereonet_sources.h"
#include "support/test_env.h"

#include "state/program_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace vantrel::stereonet {
namespace {

TEST(StereonetSources, AttitudeTextsTheNotationReads) {
  for (const char* t : {"N30E", "s20w", "NS", "EW", "120", " N 45 E "}) EXPECT_TRUE(strikeTextReadable(QString::fromUtf8(t))) << t;
  for (const char* t : {"", "  ", "abc", "N30", "400", "N95E"}) EXPECT_FALSE(strikeTextReadable(QString::fromUtf8(t))) << t;
  // Overturned beds dip beyond the vertical, up to 180.
  for (const char* t : {"45", "45E", "45SE", "30 NW", "12.5W", "90", "90.5", "120SE", "180"})
    EXPECT_TRUE(dipTextReadable(QString::fromUtf8(t))) << t;
  for (const char* t : {"", "abc", "45SEW", "E45", "200", "180.5"}) EXPECT_FALSE(dipTextReadable(QString::fromUtf8(t))) << t;
}

TEST(StereonetSources, PlotLineAsTheClinometerWindowWritesIt) {
  // The writer of the clinometer window: record 7, strike N30E, dip 45SE, mark "◆", size "06".
  const QString record = QStringLiteral("7,P,N30E,45SE,0,  ,  ,2008/06/05 14:03,A,0,0,N23E,45SE,0,  ,  ,-7,,,,,-7");
  const QString line =
      tiltrak::stereonetLine(record, false, QStringLiteral("◆"), QStringLiteral("06"), QColor(0, 0, 255), QColor(255, 0, 0));
  PlotLine p;
  ASSERT_TRUE(parsePlotLine(line, p)) << line.toStdString();
  EXPECT_DOUBLE_EQ(p.first, 30);
  EXPECT_DOUBLE_EQ(p.second, 45);
  EXPECT_EQ(p.style.mark, QStringLiteral("Spade"));
  EXPECT_DOUBLE_EQ(p.style.size, 12);
  EXPECT_EQ(p.style.fill, QColor(0, 0, 255));
  EXPECT_EQ(p.style.frame, QColor(255, 0, 0));
  EXPECT_TRUE(p.label.startsWith(QStringLiteral("007 P")));

  // A line cut short keeps the default style; lines without two numbers are refused.
  ASSERT_TRUE(parsePlotLine(QStringLiteral("120\t60"), p));
  EXPECT_EQ(p.style.mark, QStringLiteral("Circle"));
  for (const char* bad : {"", "abc\tdef", "30", "30\t", "30\t95", "400\t10", "nan\t10"})
    EXPECT_FALSE(parsePlotLine(QString::fromUtf8(bad), p)) << bad;
}

// Every reader of the stereonet looks at the file before reading it: a FIFO (which would
// wait for a writer for ever), a device (/dev/zero never ends), a folder and a file beyond
// the bound of its kind are refused with a message naming the file, in the current language.
TEST(StereonetSources, NoReaderWaitsOnOrSwallowsWhatIsNoFileOfItsKind) {
  test::TempHome home;
  const QString fifo = home.file(QStringLiteral("net.fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString folder = home.file(QStringLiteral("folder.txt"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString big = home.file(QStringLiteral("big.txt"));
  {
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.write("30\t45\r\n") > 0);
    ASSERT_TRUE(f.resize(kPlotFileLimit + 1));  // sparse beyond its first line
  }
  struct Case {
    QString path;
    const char* english;
    const char* japanese;
  } cases[] = {
      {fifo, "not an ordinary file", "通常のファイルではない"},
      {QStringLiteral("/dev/zero"), "not an ordinary file", "通常のファイルではない"},
      {folder, "is a folder", "フォルダです"},
      {big, "too large", "大きすぎます"},
  };
  using Reader = std::function<Source(const QString&)>;
  const std::pair<const char*, Reader> readers[] = {
      {"plot file", [](const QString& p) { return readPlotFile(p); }},
      {"plot file as lineations", [](const QString& p) { return readPlotFile(p, true); }},
      {"record file", [](const QString& p) { return readRecordFile(p); }},
      {"point file", [](const QString& p) { return readPointFile(p); }},
  };
  for (const char* language : {"English", "Japanese"}) {
    programState().language_mode = QString::fromLatin1(language);
    const bool english = programState().english();
    for (const Case& c : cases) {
      for (const auto& [kind, read] : readers) {
        // A point file has no bound below the general one: the sparse file is read there.
        if (c.path == big && QByteArray(kind) == "point file") continue;
        const Source s = read(c.path);
        EXPECT_TRUE(s.failed) << kind << " " << c.path.toStdString();
        EXPECT_TRUE(s.planes.empty() && s.lineations.empty()) << kind;
        EXPECT_TRUE(s.error.contains(c.path)) << s.error.toStdString();
        EXPECT_TRUE(s.error.contains(QString::fromUtf8(english ? c.english : c.japanese))) << s.error.toStdString();
      }
    }
  }
  // A point file past the general bound says why it is not read, not only that it is not.
  const QString huge = home.file(QStringLiteral("huge.csv"));
  {
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.write("0,13800000,3600000,,,,N10E,10E,1*1,,,2,0,0,0,0,0,0,,,,,,0,\r\n") > 0);
    ASSERT_TRUE(f.resize(kTextFileLimit + 1));
  }
  for (const auto& [language, says] : {std::pair{"English", "too large"}, std::pair{"Japanese", "大きすぎます"}}) {
    programState().language_mode = QString::fromLatin1(language);
    const Source s = readPointFile(huge);
    EXPECT_TRUE(s.failed);
    EXPECT_TRUE(s.error.contains(huge)) << s.error.toStdString();
    EXPECT_TRUE(s.error.contains(QString::fromUtf8(says))) << s.error.toStdString();
  }
}

TEST(StereonetSources, PlotFileNamesItsBadLinesAndKeepsTheOthers) {
  test::TempHome home;
  const QString path = home.file(QStringLiteral("net.txt"));
  ASSERT_TRUE(writeLines(path, {QStringLiteral("30\t45\tL\t001\t{Star\t20\t-1\t4\t0\t-1\tRGB[0,255,0]\tRGB[0,0,0]}"),
                                QStringLiteral("garbage"), QString(),
                                QStringLiteral("200\t10\tL\t002\t{Cross\t12\t-1\t4\t0\t-1\tRGB[255,0,0]\tRGB[255,0,0]}")}));
  const Source s = readPlotFile(path);
  ASSERT_FALSE(s.failed);
  ASSERT_EQ(s.planes.size(), 2u);
  EXPECT_NEAR(s.planes[0].dipDirection, 120, 1e-9);
  EXPECT_NEAR(s.planes[1].dipDirection, 290, 1e-9);
  ASSERT_EQ(s.problems.size(), 1);
  EXPECT_TRUE(s.problems[0].startsWith(QStringLiteral("net.txt: line 2"))) << s.problems[0].toStdString();
  EXPECT_EQ(s.styles[static_cast<size_t>(s.planeStyle[0])].mark, QStringLiteral("Star"));
  EXPECT_EQ(s.styles[static_cast<size_t>(s.planeStyle[1])].mark, QStringLiteral("Cross"));
  // Read as lineations: trend and plunge.
  const Source l = readPlotFile(path, true);
  ASSERT_EQ(l.lineations.size(), 2u);
  EXPECT_NEAR(l.lineations[1].trend, 200, 1e-9);
  EXPECT_NEAR(l.lineations[1].plunge, 10, 1e-9);
  EXPECT_TRUE(readPlotFile(home.file(QStringLiteral("missing.txt"))).failed);
}

// A plot file read as lineations: a negative plunge points up, and the line is the one
// plunging as much the opposite way (as a negative dip lies on the other side).
TEST(StereonetSources, PlotFileLineationsPlungingUpwardsAreTheirLowerEnds) {
  struct Case {
    const char* line;
    double trend, plunge;
  };
  const Case cases[] = {
      {"30\t20", 30, 20}, {"210\t-20", 30, 20}, {"350\t-5", 170, 5}, {"120\t0", 120, 0}, {"45\t-89", 225, 89},
  };
  test::TempHome home;
  const QString path = home.file(QStringLiteral("lineations.txt"));
  for (const Case& c : cases) {
    ASSERT_TRUE(writeLines(path, {QString::fromLatin1(c.line)})) << c.line;
    const Source s = readPlotFile(path, true);
    ASSERT_EQ(s.lineations.size(), 1u) << c.line;
    // The line as the net shows it, whichever end the source keeps.
    const Line shown = toLine(toVector(s.lineations[0]));
    EXPECT_NEAR(shown.trend, c.trend, 1e-9) << c.line;
    EXPECT_NEAR(shown.plunge, c.plunge, 1e-9) << c.line;
  }
}

TEST(StereonetSources, RecordLinesGivePlanesAndLineationsInEitherNorth) {
  const QStringList lines{
      QStringLiteral("7,P,N30E,45SE,0,  ,  ,2008/06/05 14:03,A,0,0,N23E,45SE,0,  ,  ,-7,,,,,-7"),
      QStringLiteral("8,L,N10W,30E,0,S30W,20,2008/06/05 14:05,B,0,0,N17W,30E,0,S23W,20,-7,,,,,-7"),
      QStringLiteral("9,P,abc,45,0,  ,  ,2008/06/05 14:06,C,0,0,,,0,  ,  ,-7,,,,,-7"),
      QStringLiteral("10,P,-0-,,0,  ,  ,2008/06/05 14:07,D,0,0,,,0,  ,  ,-7,,,,,-7"),
  };
  Source s;
  addRecordLines(s, lines, false);
  ASSERT_EQ(s.planes.size(), 2u);
  EXPECT_NEAR(s.planes[0].dipDirection, 120, 1e-9);  // N30E 45SE
  EXPECT_NEAR(s.planes[0].dip, 45, 1e-9);
  EXPECT_NEAR(s.planes[1].dipDirection, 80, 1e-9);   // N10W 30E
  ASSERT_EQ(s.lineations.size(), 1u);
  EXPECT_NEAR(s.lineations[0].trend, 210, 1e-9);     // S30W
  EXPECT_NEAR(s.lineations[0].plunge, 20, 1e-9);
  EXPECT_EQ(s.unreadable, 1);
  EXPECT_EQ(s.magneticNorth, 2);

  Source t;
  addRecordLines(t, lines, true);
  ASSERT_EQ(t.planes.size(), 2u);
  EXPECT_NEAR(t.planes[0].dipDirection, 113, 1e-9);  // N23E 45SE
  EXPECT_NEAR(t.lineations[0].trend, 203, 1e-9);     // S23W
  EXPECT_EQ(t.trueNorth, 2);

  // A record file: its header line is not a record.
  test::TempHome home;
  const QString path = home.file(QStringLiteral("2008-06-05_14-10-00_007-010.csv"));
  ASSERT_TRUE(writeLines(path, QStringList{QStringLiteral("IDNO,種別,走向")} + lines));
  const Source f = readRecordFile(path);
  EXPECT_EQ(f.planes.size(), 2u);
  EXPECT_EQ(f.unreadable, 1);
}

class StereonetPointFile : public ::testing::Test {
 protected:
  test::TempHome home;
  QString path = home.file(QStringLiteral("survey.csv"));

  void SetUp() override {
    ASSERT_TRUE(writeLines(path, {
                                     test::attitudeLine(100, 100, "S1", "層理", "N30E", "45SE"),
                                     test::attitudeLine(200, 200, "S1", "線構造", "S30W", "20", "1"),
                                     test::attitudeLine(300, 300, "S2", "層理", "N60W", "30SW", "0", "N60W", "10"),
                                     test::attitudeLine(400, 400, "S2", "層理", "N30E", "abc"),
                                     test::attitudeLine(500, 500, "S2", "試料", "", ""),
                                     QStringLiteral("-9999,-9999,"),
                                 }));
  }
};

TEST_F(StereonetPointFile, PlanesAndLineationsAsTheMapReadsThem) {
  const Source s = readPointFile(path, {}, North::Magnetic);
  ASSERT_FALSE(s.failed);
  ASSERT_EQ(s.planes.size(), 2u);
  EXPECT_NEAR(s.planes[0].dipDirection, 120, 1e-9);  // N30E 45SE: 45 towards the east side
  EXPECT_NEAR(s.planes[0].dip, 45, 1e-9);
  EXPECT_NEAR(s.planes[1].dipDirection, 210, 1e-9);  // N60W 30SW
  EXPECT_NEAR(s.planes[1].dip, 30, 1e-9);
  ASSERT_EQ(s.lineations.size(), 2u);
  EXPECT_NEAR(s.lineations[0].trend, 210, 1e-9);     // the lineation point S30W 20
  EXPECT_NEAR(s.lineations[0].plunge, 20, 1e-9);
  EXPECT_NEAR(s.lineations[1].trend, 300, 1e-9);     // fields 22 and 23
  EXPECT_EQ(s.unreadable, 1);                        // "abc" is counted, never plotted at 0/0
  EXPECT_EQ(s.trueNorth, 1);                         // field 19 holds 1
  EXPECT_EQ(s.magneticNorth, 2);
}

// Blanks around the attitude texts (a space, a tab, an ideographic space) are no part of
// them, as the map and the GIS export read them: never a lineation plotted at 0.
TEST_F(StereonetPointFile, BlanksAroundTheTextsAreNoPartOfThem) {
  struct Case {
    const char* target;
    const char* strike;
    const char* dip;
    const char* f22;
    const char* f23;
    double trend, plunge;  // of the one lineation
  };
  const std::vector<Case> cases = {
      {"層理", "", "", " S30W", "20", 210, 20},         {"層理", "", "", "S30W ", " 20 ", 210, 20},
      {"層理", "", "", " 30", "20", 30, 20},            {"層理", "", "", "\tS30W", "\t20", 210, 20},
      {"層理", "", "", "\u3000S30E", "15", 150, 15},    {"層理", "", "", "  N80W\t", "5", 280, 5},
      {"線構造", " S30W", " 20", "", "", 210, 20},      {"線構造", "\tS60W", "15\t", "", "", 240, 15},
      {"線構造", "\u3000200 ", "10", "", "", 200, 10},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.target) + " [" + c.strike + "] [" + c.f22 + "]";
    ASSERT_TRUE(writeLines(path, {test::attitudeLine(100, 100, "S1", c.target, c.strike, c.dip, "1", c.f22, c.f23)})) << what;
    const Source s = readPointFile(path, {}, North::Magnetic);
    EXPECT_EQ(s.unreadable, 0) << what;
    ASSERT_EQ(s.lineations.size(), 1u) << what;
    EXPECT_NEAR(s.lineations[0].trend, c.trend, 1e-9) << what;
    EXPECT_NEAR(s.lineations[0].plunge, c.plunge, 1e-9) << what;
  }
  // A plane's strike and dip alike: "\tN30E" "45SE\u3000" is N30E 45SE.
  ASSERT_TRUE(writeLines(path, {test::attitudeLine(100, 100, "S1", "層理", "\tN30E", "45SE\u3000"),
                                test::attitudeLine(100, 100, "S1", "層理", " N60W ", "\t30SW")}));
  const Source s = readPointFile(path, {}, North::Magnetic);
  ASSERT_EQ(s.planes.size(), 2u);
  EXPECT_NEAR(s.planes[0].dipDirection, 120, 1e-9);
  EXPECT_NEAR(s.planes[0].dip, 45, 1e-9);
  EXPECT_NEAR(s.planes[1].dipDirection, 210, 1e-9);
  EXPECT_NEAR(s.planes[1].dip, 30, 1e-9);
  // A field of blanks only holds no lineation.
  ASSERT_TRUE(writeLines(path, {test::attitudeLine(100, 100, "S1", "層理", "N30E", "45SE", "0", "\t", "")}));
  EXPECT_TRUE(readPointFile(path).lineations.empty());
}

// Vertical and overturned beds of the point file are planes: an overturned bed is the
// plane dipping 180 - dip the other way; a dip beyond 180 is no attitude.
TEST_F(StereonetPointFile, VerticalAndOverturnedBedsArePlotted) {
  struct Case {
    const char* strike;
    const char* dip;
    double dipDirection, dipAngle;
  };
  const Case cases[] = {
      {"N30E", "89SE", 120, 89}, {"N30E", "90SE", 120, 90}, {"N30E", "91SE", 300, 89},
      {"N30E", "120SE", 300, 60}, {"N60W", "150SW", 30, 30}, {"N30E", "170", 300, 10},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.strike) + " " + c.dip;
    ASSERT_TRUE(writeLines(path, {test::attitudeLine(100, 100, "S1", "層理", c.strike, c.dip)})) << what;
    const Source s = readPointFile(path, {}, North::Magnetic);
    EXPECT_EQ(s.unreadable, 0) << what;
    ASSERT_EQ(s.planes.size(), 1u) << what;
    EXPECT_NEAR(s.planes[0].dipDirection, c.dipDirection, 1e-9) << what;
    EXPECT_NEAR(s.planes[0].dip, c.dipAngle, 1e-9) << what;
  }
  ASSERT_TRUE(writeLines(path, {test::attitudeLine(100, 100, "S1", "層理", "N30E", "181")}));
  const Source beyond = readPointFile(path);
  EXPECT_TRUE(beyond.planes.empty());
  EXPECT_EQ(beyond.unreadable, 1);
}

TEST_F(StereonetPointFile, FiltersByRangeStratumAndTarget) {
  PointFilter f;
  f.strata = {QStringLiteral("S1")};
  Source s = readPointFile(path, f);
  EXPECT_EQ(s.planes.size(), 1u);
  EXPECT_EQ(s.lineations.size(), 1u);

  f = {};
  f.targets = {QStringLiteral("層理")};
  s = readPointFile(path, f);
  EXPECT_EQ(s.planes.size(), 2u);
  EXPECT_EQ(s.lineations.size(), 1u);  // the second lineation of a bedding point

  f = {};
  f.useRange = true;
  f.lonMin = 150, f.lonMax = 350, f.latMin = 150, f.latMax = 350;
  s = readPointFile(path, f);
  EXPECT_EQ(s.planes.size(), 1u);
  EXPECT_EQ(s.lineations.size(), 2u);

  QStringList strata, targets;
  pointFileChoices(path, strata, targets);
  EXPECT_EQ(strata, (QStringList{QStringLiteral("S1"), QStringLiteral("S2")}));
  EXPECT_EQ(targets.size(), 3);
  EXPECT_TRUE(readPointFile(home.file(QStringLiteral("none.csv"))).failed);
}

}  // namespace
}  // namespace vantrel::stereonet
