// The picture: file styles at the right pixels, the statistics line and table, the saved
// formats and the command line.
#include "core/argument_path.h"
#include "core/cp932.h"
#include "core/textfile.h"
#include "platform/modules.h"
#include "state/program_state.h"
#include "stereonet/stereonet_cli.h"
#include "stereonet/stereonet_output.h"
#include "stereonet/stereonet_plot.h"
#include "stereonet/stereonet_sources.h"
#include "support/test_env.h"
#include "attitude_lines.h"

#include <QFile>
#include <QProcess>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel::stereonet {
namespace {

Source plotSource(std::vector<std::pair<Plane, Style>> items) {
  Source s;
  s.kind = SourceKind::PlotFile;
  s.name = QStringLiteral("styles.txt");
  for (auto& [p, st] : items) {
    s.planes.push_back(p);
    s.styles.push_back(st);
    s.planeStyle.push_back(static_cast<int>(s.styles.size()) - 1);
  }
  return s;
}

Style style(const char* mark, QColor fill, QColor frame, double size = 40) {
  Style s;
  s.mark = QString::fromLatin1(mark);
  s.fill = fill;
  s.frame = frame;
  s.size = size;
  return s;
}

bool near(QRgb c, QColor want, int tolerance = 40) {
  return std::abs(qRed(c) - want.red()) <= tolerance && std::abs(qGreen(c) - want.green()) <= tolerance &&
         std::abs(qBlue(c) - want.blue()) <= tolerance;
}

PlotOptions bare() {
  PlotOptions o;
  o.greatCircles = false;
  o.analysis = false;
  o.rose = false;
  o.legend = false;
  return o;
}

TEST(StereonetPicture, FileStylesAreDrawnWhereTheirPolesProject) {
  // A 1000-pixel picture: the net's radius is 420 pixels about (500, 500); a plot file's
  // size is pixels on a net of 500, so 40 becomes 40 * 420 / 250 = 67.2 pixels.
  const QColor blue(0, 0, 255), green(0, 160, 0), red(255, 0, 0), black(0, 0, 0), yellow(255, 220, 0);
  Plotter plot;
  plot.setOptions(bare());
  plot.setSources({plotSource({
      {planeFromStrike(0, 60), style("Circle", blue, green)},      // pole 270/30: west, r = .7071068
      {planeFromStrike(90, 60), style("Cross", red, black)},       // pole 000/30: north
      {planeFromStrike(180, 60), style("RTriangle", yellow, black)},  // pole 090/30: east
      {planeFromStrike(270, 60), style("Rect", green, red)},       // pole 180/30: south
  })});
  const QImage img = plot.image(QSize(1000, 1000));
  ASSERT_NEAR(plot.netRadius(), 420, 1e-9);
  const double d = 0.7071068 * 420, w = 40 * 420 / 250.0, r = w / 2;
  const QPoint west(qRound(500 - d), 500), north(500, qRound(500 - d)), east(qRound(500 + d), 500),
      south(500, qRound(500 + d));
  // Circle: filled blue, framed green at its rim, white outside it.
  EXPECT_TRUE(near(img.pixel(west), blue));
  EXPECT_TRUE(near(img.pixel(west + QPoint(qRound(r - 2), 0)), green, 60));
  EXPECT_TRUE(near(img.pixel(west + QPoint(qRound(r + 6), 0)), Qt::white));
  // Cross: strokes of the mark's colour along the arms, nothing on the diagonal.
  EXPECT_TRUE(near(img.pixel(north + QPoint(qRound(r * 0.7), 0)), red));
  EXPECT_TRUE(near(img.pixel(north + QPoint(0, qRound(r * 0.7))), red));
  EXPECT_TRUE(near(img.pixel(north + QPoint(qRound(r * 0.5), qRound(r * 0.5))), Qt::white));
  // Downward triangle: its tip below the centre, white above its upper edge (at -r/2).
  EXPECT_TRUE(near(img.pixel(east + QPoint(0, qRound(r * 0.6))), yellow));
  EXPECT_TRUE(near(img.pixel(east + QPoint(0, -qRound(r * 0.8))), Qt::white));
  // Square: green inside, red frame along its edge, also in its corner.
  EXPECT_TRUE(near(img.pixel(south), green));
  EXPECT_TRUE(near(img.pixel(south + QPoint(qRound(r - 1), qRound(r - 1))), red, 60));
  // The primitive is drawn black at the radius.
  EXPECT_TRUE(near(img.pixel(797, 203), black, 120));  // 420 pixels towards the north-east
}

TEST(StereonetPicture, EqualAngleNetPutsTheSamePoleCloserToTheCentre) {
  Plotter plot;
  PlotOptions o = bare();
  o.net = Net::EqualAngle;
  plot.setOptions(o);
  plot.setSources({plotSource({{planeFromStrike(0, 60), style("Circle", QColor(0, 0, 255), QColor(0, 0, 255), 10)}})});
  const QImage img = plot.image(QSize(1000, 1000));
  // tan 30 = .5773503: 242.5 pixels west of the centre, where the equal-area net is white.
  EXPECT_TRUE(near(img.pixel(qRound(500 - 0.5773503 * 420), 500), QColor(0, 0, 255)));
  EXPECT_TRUE(near(img.pixel(qRound(500 - 0.7071068 * 420), 500), Qt::white));
}

TEST(StereonetPicture, ASingleDatumShowsThroughItsMean) {
  // One pole at 270/30 with the means drawn: the mean is the datum, its square hollow, so
  // the datum's blue fill is seen at its centre.
  Plotter plot;
  PlotOptions o = bare();
  o.analysis = true;
  plot.setOptions(o);
  const QColor blue(0, 0, 255);
  plot.setSources({plotSource({{planeFromStrike(0, 60), style("Circle", blue, blue, 20)}})});
  const QImage img = plot.image(QSize(1000, 1000));
  EXPECT_TRUE(near(img.pixel(qRound(500 - 0.7071068 * 420), 500), blue));
  // Two data: the mean square is filled white between them.
  plot.setSources({plotSource({{planeFromStrike(0, 50), style("Circle", blue, blue, 10)},
                               {planeFromStrike(0, 70), style("Circle", blue, blue, 10)}})});
  const QImage two = plot.image(QSize(1000, 1000));
  EXPECT_TRUE(near(two.pixel(qRound(500 - 0.7071068 * 420), 500), Qt::white));
}

TEST(StereonetPicture, ThousandsOfGreatCirclesAreDrawnWhereOneIs) {
  // 1,500 planes striking 000 and dipping 45 (one circle through 090/45 at r = .5412) and
  // one plane of the same attitude alone: the circle lies at the same pixel, and a second
  // drawing from the painted layer gives the same picture.
  const QColor blue(0, 0, 255);
  std::vector<std::pair<Plane, Style>> many(1500, {planeFromStrike(0, 45), style("Circle", blue, blue, 4)});
  PlotOptions o = bare();
  o.greatCircles = true;
  o.poles = false;
  for (const auto& items : {many, std::vector<std::pair<Plane, Style>>(1, many.front())}) {
    SCOPED_TRACE(items.size());
    Plotter plot;
    plot.setOptions(o);
    plot.setSources({plotSource(items)});
    const QImage first = plot.image(QSize(1000, 1000));
    const QPoint on(qRound(500 + 0.5411961 * 420), 500);
    bool inked = false;
    for (int dx = -1; dx <= 1; ++dx) inked = inked || qBlue(first.pixel(on + QPoint(dx, 0))) > qRed(first.pixel(on + QPoint(dx, 0))) + 40;
    EXPECT_TRUE(inked);
    EXPECT_TRUE(near(first.pixel(on + QPoint(0, 0) + QPoint(-40, 0)), Qt::white));
    EXPECT_EQ(plot.image(QSize(1000, 1000)), first);
  }
}

TEST(StereonetStats, StatsLineInItsExactForm) {
  // The set of the Fisher test (090/60, 090/80, 270/80): mean 090/80, k 16.58, a95 31.29;
  // its tensor lies in the east-west vertical plane: T_yy = .1034358, T_zz = .8965642,
  // T_yz = .1443376, eigenvalues .5 +- sqrt(.3965642^2 + .1443376^2) = .9220148 and .0779852,
  // e1 tilted atan(2 T_yz / (T_zz - T_yy)) / 2 = 10 degrees from the vertical towards the
  // east (090/80), e3 the north-south axis (000/00) with eigenvalue 0. Their three planes
  // meet in 000/00, but three planes are too few for a fold axis.
  const std::vector<Vec3> set{toVector(Line{90, 60}), toVector(Line{90, 80}), toVector(Line{270, 80})};
  EXPECT_EQ(statsLine(QStringLiteral("set"), set),
            QStringLiteral("set n=3 pole_mean=90.0/80.0 a95=31.3 k=16.6 e1=90.0/80.0 e3=0.0/0.0 S1=0.922 S3=0.000"
                           " beta=- beta_cone=- beta_why=fewer_than_4_planes"));
  EXPECT_EQ(statsLine(QStringLiteral("none"), {}),
            QStringLiteral("none n=0 pole_mean=- a95=- k=- e1=- e3=- S1=- S3=- beta=- beta_cone=- beta_why=fewer_than_4_planes"));
  EXPECT_TRUE(statsLine(QStringLiteral("one"), {toVector(Line{10, 20})})
                  .startsWith(QStringLiteral("one n=1 pole_mean=10.0/20.0 a95=- k=- ")));
}

TEST(StereonetStats, TableHasARowPerSourceAndKindInTheLanguage) {
  Source s;
  s.name = QStringLiteral("a");
  s.planes = {planeFromStrike(0, 30), planeFromStrike(10, 40)};
  s.lineations = {Line{90, 10}};
  const auto stats = sourceStats({s});
  ASSERT_EQ(stats.size(), 2u);
  const QStringList en = statsTable(stats, true);
  ASSERT_EQ(en.size(), 3);
  EXPECT_TRUE(en[0].startsWith(QStringLiteral("Source\tData\tn\tMean")));
  EXPECT_TRUE(en[1].startsWith(QStringLiteral("a\tpoles of planes\t2\t")));
  EXPECT_TRUE(en[2].startsWith(QStringLiteral("a\tlineations\t1\t90.0/10.0\t-\t-\t")));
  EXPECT_TRUE(statsTable(stats, false)[1].startsWith(QStringLiteral("a\t面構造の極\t2\t")));
}

TEST(StereonetStats, TheTableEndsWithTheFabricAsTheCommandGivesIt) {
  // Six lineations north, three east, one down: S = (.6, .3, .1), so K = ln 2 / ln 3 = 0.631,
  // C = ln 6 = 1.792, P = .3, G = .4, R = .3. One lineation alone: S = (1, 0, 0), no ratio,
  // so no K or C; P = 1.
  Source fab;
  fab.name = QStringLiteral("fab");
  for (int i = 0; i < 6; ++i) fab.lineations.push_back(Line{0, 0});
  for (int i = 0; i < 3; ++i) fab.lineations.push_back(Line{90, 0});
  fab.lineations.push_back(Line{0, 90});
  Source one;
  one.name = QStringLiteral("one");
  one.lineations = {Line{10, 20}};
  for (bool english : {true, false}) {
    const QStringList table = statsTable(sourceStats({fab, one}), english);
    ASSERT_EQ(table.size(), 3);
    EXPECT_TRUE(table[0].endsWith(QStringLiteral("\tS1\tS2\tS3\tK\tC\tP\tG\tR"))) << table[0].toStdString();
    EXPECT_TRUE(table[1].endsWith(QStringLiteral("\t0.600\t0.300\t0.100\t0.631\t1.792\t0.300\t0.400\t0.300")))
        << table[1].toStdString();
    EXPECT_TRUE(table[2].endsWith(QStringLiteral("\t1.000\t0.000\t0.000\t-\t-\t1.000\t0.000\t0.000")))
        << table[2].toStdString();
  }
}

TEST(StereonetOutput, PngSvgAndPdfAreWrittenWholeAndAnUnknownNameIsRefused) {
  test::TempHome home;
  Plotter plot;
  plot.setSources({plotSource({{planeFromStrike(30, 40), style("Star", QColor(255, 0, 0), QColor(0, 0, 0))}})});
  QString error;
  ASSERT_TRUE(savePicture(plot, home.file(QStringLiteral("n.png")), &error)) << error.toStdString();
  const QImage png(home.file(QStringLiteral("n.png")));
  EXPECT_EQ(png.size(), kPrintPixels);
  EXPECT_NEAR(png.dotsPerMeterX(), 11811, 1);
  ASSERT_TRUE(savePicture(plot, home.file(QStringLiteral("n.svg")), &error));
  QSvgRenderer svg(home.file(QStringLiteral("n.svg")));
  EXPECT_TRUE(svg.isValid());
  ASSERT_TRUE(savePicture(plot, home.file(QStringLiteral("n.pdf")), &error));
  QFile pdf(home.file(QStringLiteral("n.pdf")));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
  EXPECT_FALSE(savePicture(plot, home.file(QStringLiteral("n.bmp")), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("n.bmp")));
  EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("n.bmp"))));
}

TEST(StereonetOutput, PrintingGoesThroughItsSeam) {
  Plotter plot;
  int printed = 0;
  setPrintSeam([&](Plotter& p, QWidget*) {
    ++printed;
    return !p.image(QSize(200, 100)).isNull();
  });
  EXPECT_TRUE(printPlot(plot, nullptr));
  EXPECT_EQ(printed, 1);
  setPrintSeam({});
}

// Printing and SVG pictures come from the printing module: without it, a print or an SVG
// says so in the current language, and PNG and PDF pictures are still saved.
TEST(StereonetOutput, WithoutThePrintingModuleAPrintOrAnSvgSaysSo) {
  test::TempHome home;
  Plotter plot;
  plot.setSources({plotSource({{planeFromStrike(30, 40), style("Star", QColor(255, 0, 0), QColor(0, 0, 0))}})});
  ASSERT_NE(moduleFunction(kPrintModule, "vantrel_print_landscape", false, nullptr), nullptr);
  ASSERT_NE(moduleFunction(kPrintModule, "vantrel_svg_picture", false, nullptr), nullptr);
  setModuleCandidatesForTests(kPrintModule, {home.file(QStringLiteral("libvantrel_print.so"))});
  struct Case {
    bool japanese;
    QString says;
  };
  for (const Case& c : {Case{false, QStringLiteral("The printing module could not be loaded: ")},
                        Case{true, QStringLiteral("印刷のモジュールを読み込めません: ")}}) {
    SCOPED_TRACE(c.japanese);
    programState().language_mode = c.japanese ? QStringLiteral("Japanese") : QStringLiteral("English");
    QString error;
    EXPECT_FALSE(printPlot(plot, nullptr, &error));
    EXPECT_TRUE(error.startsWith(c.says)) << error.toStdString();
    EXPECT_FALSE(savePicture(plot, home.file(QStringLiteral("n.svg")), &error));
    EXPECT_TRUE(error.startsWith(c.says)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("n.svg"))));
    EXPECT_TRUE(savePicture(plot, home.file(QStringLiteral("n.png")), &error)) << error.toStdString();
    EXPECT_TRUE(savePicture(plot, home.file(QStringLiteral("n.pdf")), &error)) << error.toStdString();
  }
  setModuleCandidatesForTests(kPrintModule, {});
  QString error;
  EXPECT_TRUE(savePicture(plot, home.file(QStringLiteral("n.svg")), &error)) << error.toStdString();
  EXPECT_TRUE(QSvgRenderer(home.file(QStringLiteral("n.svg"))).isValid());
}

// The command in this process, standard output and error captured.
struct CommandRun {
  int status = 0;
  std::string out, err;
};
CommandRun runCommandBytes(const std::vector<QByteArray>& args) {
  std::vector<QByteArray> bytes{QByteArray("vantrel"), QByteArray("stereonet")};
  for (const QByteArray& a : args) bytes.push_back(a);
  std::vector<char*> argv;
  for (QByteArray& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  CommandRun r;
  r.status = runStereonetCommand(static_cast<int>(bytes.size()), argv.data());
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}
CommandRun runCommand(const QStringList& args) {
  std::vector<QByteArray> bytes;
  for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
  return runCommandBytes(bytes);
}

// Files named in code page 932 bytes (from a card or an old archive), which are no UTF-8:
// a plot file, a record file, a point file in such a folder and the picture's folder.
TEST(StereonetCommand, NamesInAnyBytesAreTheFilesTheyName) {
  test::TempHome home;
  const QByteArray base = QFile::encodeName(home.path());
  const QByteArray folder = base + "/" + toCp932(QString::fromUtf8("調査"));
  ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
  ASSERT_EQ(::mkdir((folder + "/chisou_men").constData(), 0700), 0);
  auto make = [](const QByteArray& name, const QByteArray& bytes) {
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    ::close(fd);
  };
  const QByteArray plot = folder + "/" + toCp932(QString::fromUtf8("面.txt"));
  make(plot, "180\t30\r\n180\t10\r\n");
  const QByteArray records = folder + "/" + toCp932(QString::fromUtf8("記録.csv"));
  make(records, "IDNO,x\r\n8,L,,,0,S30W,20,2008/06/05 14:05,B,0,0,,,0,S23W,20,-7,,,,,-7\r\n");
  const QByteArray points = folder + "/chisou_men/a.csv";
  make(points, toCp932(QString::fromUtf8("1,13800000,3600000,,礫岩,,N10E,10E,1*1,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,\r\n")));
  const QByteArray out = folder + "/net.png";
  const CommandRun r = runCommandBytes({"--stats", plot, "--records", records, "--points", points, "-o", out});
  EXPECT_EQ(r.status, 0) << r.err;
  const QStringList lines = QString::fromStdString(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << r.out;
  // Each file is named as code page 932 spells it, with what it holds.
  const QString shown = home.path() + QString::fromUtf8("/調査/");
  EXPECT_TRUE(lines[0].startsWith(shown + QString::fromUtf8("面.txt n=2 "))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith(shown + QString::fromUtf8("記録.csv n=1 "))) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].startsWith(shown + QString::fromUtf8("chisou_men/a.csv n=1 "))) << lines[2].toStdString();
  // The window's legend names the file as the user knows it, not by the descriptor.
  EXPECT_EQ(readPlotFile(argumentPath(plot).path).name, QString::fromUtf8("面.txt"));
  struct stat st {};
  ASSERT_EQ(::stat(out.constData(), &st), 0) << "the picture is in the folder named";
  EXPECT_GT(st.st_size, 0);

  // A picture name that cannot be made is refused before anything is drawn.
  const CommandRun lost = runCommandBytes({plot, "-o", folder + "/" + toCp932(QString::fromUtf8("無")) + "/x.png"});
  EXPECT_EQ(lost.status, 2);
  EXPECT_NE(lost.err.find("no file of this output name can be made"), std::string::npos) << lost.err;
}

TEST(StereonetCommand, StatsLinesPerSourceAndPictureFile) {
  test::TempHome home;
  const QString plotFile = home.file(QStringLiteral("set.txt"));
  // 090/60, 090/80 and 270/80 as lineations are the poles of planes 270/30, 270/10, 090/10:
  // strike (right-hand rule) 180 dip 30, 180 dip 10, 000 dip 10.
  ASSERT_TRUE(writeLines(plotFile, {QStringLiteral("180\t30\tL\t001"), QStringLiteral("180\t10\tL\t002"),
                                    QStringLiteral("0\t10\tL\t003")}));
  const QString records = home.file(QStringLiteral("records.csv"));
  ASSERT_TRUE(writeLines(records, {QStringLiteral("IDNO,x"),
                                   QStringLiteral("8,L,,,0,S30W,20,2008/06/05 14:05,B,0,0,,,0,S23W,20,-7,,,,,-7")}));
  const QString out = home.file(QStringLiteral("net.png"));
  // As measured: the record's magnetic columns.
  const CommandRun r = runCommand({QStringLiteral("--stats"), plotFile, QStringLiteral("--records"), records,
                            QStringLiteral("--north"), QStringLiteral("magnetic"), QStringLiteral("-o"), out});
  EXPECT_EQ(r.status, 0) << r.err;
  const QStringList lines = QString::fromStdString(r.out).split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3);  // two lines and the last line end
  EXPECT_EQ(lines[0], plotFile + QStringLiteral(" n=3 pole_mean=90.0/80.0 a95=31.3 k=16.6 e1=90.0/80.0 e3=0.0/0.0 S1=0.922 S3=0.000"
                                                " beta=- beta_cone=- beta_why=fewer_than_4_planes"));
  // A record with a lineation only: the lineation itself, named as one; one datum has no
  // spread and no e3.
  EXPECT_TRUE(lines[1].startsWith(records + QStringLiteral(" n=1 lineation_mean=210.0/20.0 a95=- k=- e1=210.0/20.0 e3=- ")))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" S1=1.000 S3=0.000"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].isEmpty());
  EXPECT_EQ(QImage(out).size(), kPrintPixels);

  // By default the net is in true north, as the map: the record's true-north columns.
  const CommandRun t = runCommand({QStringLiteral("--stats"), QStringLiteral("--records"), records});
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_TRUE(QString::fromStdString(t.out).startsWith(records + QStringLiteral(" n=1 lineation_mean=203.0/20.0")))
      << t.out;
  const CommandRun bad = runCommand({QStringLiteral("--stats"), QStringLiteral("--north"), QStringLiteral("grid"), records});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--north"), std::string::npos) << bad.err;
}

TEST(StereonetCommand, BadFilesAndArgumentsGiveAMessageAndAFailingStatus) {
  test::TempHome home;
  const QString missing = home.file(QStringLiteral("missing.txt"));
  CommandRun r = runCommand({QStringLiteral("--stats"), missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(missing.toStdString()), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());

  const QString notAPlot = home.file(QStringLiteral("letter.txt"));
  ASSERT_TRUE(writeLines(notAPlot, {QStringLiteral("Dear colleague,"), QStringLiteral("the samples are on their way.")}));
  r = runCommand({QStringLiteral("--stats"), notAPlot});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("letter.txt"), std::string::npos) << r.err;

  r = runCommand({QStringLiteral("--stats"), QStringLiteral("--points"), home.file(QStringLiteral("nopoints.csv"))});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nopoints.csv"), std::string::npos);

  // One bad line among good ones: named, skipped, the rest counted.
  const QString mixed = home.file(QStringLiteral("mixed.txt"));
  ASSERT_TRUE(writeLines(mixed, {QStringLiteral("30\t40"), QStringLiteral("x\ty")}));
  r = runCommand({QStringLiteral("--stats"), mixed});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("mixed.txt: line 2"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(" n=1 "), std::string::npos);

  EXPECT_EQ(runCommand({QStringLiteral("--net"), QStringLiteral("polar"), mixed, QStringLiteral("--stats")}).status, 2);
  EXPECT_EQ(runCommand({QStringLiteral("--bogus"), mixed}).status, 2);
  EXPECT_EQ(runCommand({mixed}).status, 2);  // neither a picture nor statistics asked for
  EXPECT_EQ(runCommand({mixed, QStringLiteral("-o"), home.file(QStringLiteral("x.gif"))}).status, 2);
}

QString lineOf(const std::string& out, const QString& start) {
  for (const QString& l : QString::fromStdString(out).split(QLatin1Char('\n')))
    if (l.startsWith(start)) return l;
  return {};
}

TEST(StereonetCommand, LineationFilesMixedSourcesAndFabric) {
  test::TempHome home;
  // 100/60 and 080/60: the mean trends 090; sum (0, 2 cos 60 sin 80, 2 sin 60) =
  // (0, 0.9848, 1.7321): plunge atan(1.7321 / 0.9848) = 60.4.
  const QString lin = home.file(QStringLiteral("lin.txt"));
  ASSERT_TRUE(writeLines(lin, {QStringLiteral("100\t60"), QStringLiteral("80\t60")}));
  CommandRun r = runCommand({QStringLiteral("--stats"), QStringLiteral("--lineations"), lin});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(lineOf(r.out, lin + QStringLiteral(" n=2 lineation_mean=90.0/60.4 ")).size() > 0) << r.out;
  // Read as planes the same numbers are strikes and dips: poles near 350/30 and 010/30.
  r = runCommand({QStringLiteral("--stats"), lin});
  EXPECT_TRUE(lineOf(r.out, lin + QStringLiteral(" n=2 pole_mean=0.0/")).size() > 0) << r.out;

  // A record file of planes and a lineation: one line per kind.
  const QString records = home.file(QStringLiteral("records.csv"));
  ASSERT_TRUE(writeLines(records, {QStringLiteral("IDNO,x"),
                                   QStringLiteral("7,P,N30E,45SE,0,  ,  ,2008/06/05 14:03,A,0,0,N23E,45SE,0,  ,  ,-7,,,,,-7"),
                                   QStringLiteral("8,L,N10W,30E,0,S30W,20,2008/06/05 14:05,B,0,0,N17W,30E,0,S23W,20,-7,,,,,-7")}));
  r = runCommand({QStringLiteral("--stats"), QStringLiteral("--north"), QStringLiteral("magnetic"),
                  QStringLiteral("--records"), records});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(lineOf(r.out, records + QStringLiteral(" n=2 pole_mean=")).isEmpty()) << r.out;
  EXPECT_FALSE(lineOf(r.out, records + QStringLiteral(" n=1 lineation_mean=210.0/20.0 ")).isEmpty()) << r.out;

  // Fabric: six lineations north, three east, one down give S = (.6, .3, .1).
  const QString fab = home.file(QStringLiteral("fabric.txt"));
  QStringList lines;
  for (int i = 0; i < 6; ++i) lines << QStringLiteral("0\t0");
  for (int i = 0; i < 3; ++i) lines << QStringLiteral("90\t0");
  lines << QStringLiteral("0\t90");
  ASSERT_TRUE(writeLines(fab, lines));
  r = runCommand({QStringLiteral("--stats"), QStringLiteral("--fabric"), QStringLiteral("--lineations"), fab});
  EXPECT_EQ(r.status, 0) << r.err;
  const QString f = lineOf(r.out, fab);
  EXPECT_TRUE(f.contains(QStringLiteral(" e1=0.0/0.0 e3=0.0/90.0 S1=0.600 S3=0.100")) &&
              f.endsWith(QStringLiteral(" S2=0.300 K=0.631 C=1.792 P=0.300 G=0.400 R=0.300")))
      << f.toStdString();
  // A single lineation has no e3, no K and no C.
  const QString single = home.file(QStringLiteral("single.txt"));
  ASSERT_TRUE(writeLines(single, {QStringLiteral("10\t20")}));
  r = runCommand({QStringLiteral("--stats"), QStringLiteral("--fabric"), QStringLiteral("--lineations"), single});
  EXPECT_TRUE(lineOf(r.out, single).endsWith(
      QStringLiteral(" e1=10.0/20.0 e3=- S1=1.000 S3=0.000 S2=0.000 K=- C=- P=1.000 G=0.000 R=0.000")))
      << r.out;

  // The same statistics as CSV.
  const QString csv = home.file(QStringLiteral("stats.csv"));
  r = runCommand({QStringLiteral("--stats-csv"), csv, QStringLiteral("--lineations"), fab, QStringLiteral("--records"),
                  records, QStringLiteral("--north"), QStringLiteral("magnetic")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  const QStringList rows = QString::fromUtf8(test::fileBytes(csv)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 4);
  EXPECT_TRUE(rows[0].startsWith(QStringLiteral("source,kind,n,mean_trend,mean_plunge,"))) << rows[0].toStdString();
  EXPECT_TRUE(rows[1].startsWith(fab + QStringLiteral(",lineations,10,"))) << rows[1].toStdString();
  // A plot file's trends are in whatever north it has; the records' as measured.
  EXPECT_TRUE(rows[1].endsWith(QStringLiteral(",0.6000,0.3000,0.1000,0.6309,1.7918,0.3000,0.4000,0.3000,,,,,,,as in the file")))
      << rows[1].toStdString();
  EXPECT_TRUE(rows[2].startsWith(records + QStringLiteral(",poles,2,")));
  EXPECT_TRUE(rows[2].endsWith(QStringLiteral(",magnetic"))) << rows[2].toStdString();
  EXPECT_TRUE(rows[3].startsWith(records + QStringLiteral(",lineations,1,210.0,20.0,,,")));
  // A name holding a comma or a quote is quoted, so each row keeps its columns.
  const QString odd = home.file(QStringLiteral("limb \"A\", north.txt"));
  ASSERT_TRUE(writeLines(odd, {QStringLiteral("30\t40")}));
  r = runCommand({QStringLiteral("--stats-csv"), csv, odd});
  EXPECT_EQ(r.status, 0) << r.err;
  const QStringList quoted = QString::fromUtf8(test::fileBytes(csv)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(quoted.size(), 2);
  QString expected = odd;
  expected.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  EXPECT_TRUE(quoted[1].startsWith(QLatin1Char('"') + expected + QStringLiteral("\",poles,1,"))) << quoted[1].toStdString();
}

TEST(StereonetCommand, UnfoldingAndRotatingEveryDatum) {
  test::TempHome home;
  // The bed 030/40 and a lineation on it pitching 30 from its strike (053.86/18.75).
  const QString bed = home.file(QStringLiteral("bed.txt"));
  const QString lin = home.file(QStringLiteral("lin.txt"));
  ASSERT_TRUE(writeLines(bed, {QStringLiteral("30\t40")}));
  ASSERT_TRUE(writeLines(lin, {QStringLiteral("53.8586547984586\t18.7472372510375")}));
  CommandRun r = runCommand({QStringLiteral("--stats"), bed, QStringLiteral("--lineations"), lin,
                             QStringLiteral("--unfold"), QStringLiteral("30/40")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(lineOf(r.out, bed).contains(QStringLiteral(" pole_mean=0.0/90.0 "))) << r.out;
  EXPECT_TRUE(lineOf(r.out, lin).contains(QStringLiteral(" lineation_mean=60.0/0.0 "))) << r.out;
  // Turns apply in order: unfolded, then turned 30 about the vertical (clockwise from above).
  r = runCommand({QStringLiteral("--stats"), QStringLiteral("--lineations"), lin, QStringLiteral("--unfold"),
                  QStringLiteral("30/40"), QStringLiteral("--rotate"), QStringLiteral("0/90/30")});
  EXPECT_TRUE(lineOf(r.out, lin).contains(QStringLiteral(" lineation_mean=90.0/0.0 "))) << r.out;
}

TEST(StereonetCommand, DomainsOfAPointFileEachGiveTheirStatistics) {
  test::TempHome home;
  const QString path = home.file(QStringLiteral("survey.csv"));
  ASSERT_TRUE(writeLines(path, {test::attitudeLine(100, 100, "S1", "層理", "N30E", "45SE"),
                                test::attitudeLine(150, 150, "S1", "層理", "N30E", "55SE"),
                                test::attitudeLine(300, 300, "S2", "層理", "N60W", "30SW"),
                                test::attitudeLine(200, 200, "S2", "線構造", "S30W", "20", "1")}));
  const CommandRun r = runCommand({QStringLiteral("--stats"), QStringLiteral("--north"), QStringLiteral("magnetic"),
                                   QStringLiteral("--points"), path, QStringLiteral("--domain"),
                                   QStringLiteral("stratum=S1"), QStringLiteral("--domain"),
                                   QStringLiteral("target=線構造"), QStringLiteral("--domain"),
                                   QStringLiteral("stratum=S9")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(lineOf(r.out, path + QStringLiteral(" [stratum=S1] n=2 pole_mean=300.0/40.0 ")).isEmpty()) << r.out;
  EXPECT_FALSE(lineOf(r.out, path + QStringLiteral(" [target=線構造] n=1 lineation_mean=210.0/20.0 ")).isEmpty()) << r.out;
  // A domain holding nothing is said, not silently empty.
  EXPECT_NE(QString::fromStdString(r.err).indexOf(QStringLiteral("[stratum=S9]: no attitudes")), -1) << r.err;
}

struct BadArguments {
  QStringList args;
  const char* named;  // what the message names
};

TEST(StereonetCommand, NewOptionsRefuseBadValuesInTheFolderLanguage) {
  test::TempHome home;
  const QString file = home.file(QStringLiteral("set.txt"));
  ASSERT_TRUE(writeLines(file, {QStringLiteral("30\t40")}));
  const BadArguments cases[] = {
      {{"--rotate", "10/20"}, "--rotate"},
      {{"--rotate", "a/b/c"}, "--rotate"},
      {{"--unfold", "30"}, "--unfold"},
      {{"--show", "poles,dots"}, "dots"},
      {{"--contours", "2,-4"}, "--contours"},
      {{"--kamb-sigma", "0"}, "--kamb-sigma"},
      {{"--smooth", "gaussian"}, "--smooth"},
      {{"--domain", "layer=S1"}, "--domain"},
      {{"--domain", "stratum=S1"}, "--points"},  // no point file to take it
      {{"--fabric"}, "--fabric"},                   // without --stats
      {{"--stats-csv"}, "--stats-csv"},
      {{"--count", "grid"}, "--count"},
      {{"--count", "area", "--smooth", "exponential"}, "--count area"},  // smoothing is Kamb's
      {{"--kamb-sigma", "2", "--count", "area"}, "--count area"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    QStringList args{file, QStringLiteral("-o"), home.file(QStringLiteral("n.png"))};
    if (c.args.front() == QLatin1String("--fabric")) args = QStringList{file};
    const CommandRun r = runCommand(args + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
  // The program folder in Japanese: the command speaks it.
  ASSERT_TRUE(writeLines(home.file(QStringLiteral("Language.set")), {QStringLiteral("Japanese")}));
  const CommandRun j = runCommand({file, QStringLiteral("--stats"), QStringLiteral("--rotate"), QStringLiteral("1/2")});
  ASSERT_TRUE(QFile::remove(home.file(QStringLiteral("Language.set"))));
  const CommandRun e = runCommand({file, QStringLiteral("--stats")});  // and back in English
  EXPECT_EQ(j.status, 2);
  EXPECT_NE(QString::fromStdString(j.err).indexOf(QStringLiteral("トレンド/プランジ/角度")), -1) << j.err;
  EXPECT_EQ(e.status, 0);
  EXPECT_FALSE(programState().japanese());
}

TEST(StereonetCommand, ShowChoosesWhatThePictureHolds) {
  test::TempHome home;
  // Strike 000 dip 45: the great circle crosses the east-west line at 090/45, the pole at
  // 270/45; r = sqrt2 sin 22.5 = 0.5412 of the net's radius. The picture is 3000 x 1875:
  // the net's side 1875, centre (937.5, 937.5), radius 0.42 x 1875 = 787.5.
  const QString file = home.file(QStringLiteral("one.txt"));
  ASSERT_TRUE(writeLines(file, {QStringLiteral("0\t45")}));
  const QPoint circle(static_cast<int>(937.5 + 0.5412 * 787.5), 937), pole(static_cast<int>(937.5 - 0.5412 * 787.5), 937);
  auto redAround = [](const QImage& img, QPoint at) {
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        const QColor c = img.pixelColor(at + QPoint(dx, dy));
        if (c.red() > 180 && c.green() < 120 && c.blue() < 120) return true;
      }
    return false;
  };
  const QString out = home.file(QStringLiteral("n.png"));
  struct ShowCase {
    const char* show;
    bool circleDrawn, poleDrawn;
  };
  for (const ShowCase& c : {ShowCase{"planes", true, false}, ShowCase{"poles", false, true},
                            ShowCase{"poles,planes,rose", true, true}}) {
    SCOPED_TRACE(c.show);
    const CommandRun r = runCommand({file, QStringLiteral("--show"), QString::fromLatin1(c.show), QStringLiteral("-o"), out});
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage img(out);
    ASSERT_EQ(img.size(), kPrintPixels);
    EXPECT_EQ(redAround(img, circle), c.circleDrawn);
    EXPECT_EQ(redAround(img, pole), c.poleDrawn);
  }
}

TEST(StereonetCommand, CountsByKambOrByOnePercentArea) {
  test::TempHome home;
  // Ten horizontal beds: every pole vertical, at the net's centre (937.5, 937.5), radius
  // 787.5 on the 3000 x 1875 picture. Kamb: the cone holds 9 / 19 of the net, so
  // sigma = sqrt(10 x 9/19 x 10/19) = 1.579 and every node within its 58 degrees counts
  // 10 / 1.579 = 6.3 sigma. 1 % area: a cone of 8.1 degrees; within it 100 % of the data.
  const QString file = home.file(QStringLiteral("flat.txt"));
  ASSERT_TRUE(writeLines(file, QStringList(10, QStringLiteral("0\t0"))));
  // 21 pixels off the centre (off its tick), and 30 degrees from the vertical:
  // sqrt2 sin 15 = 0.366 of the radius, 288 pixels, outside the 1 % cone.
  const QPoint nearCentre(937 + 15, 937 + 15), thirtyDegrees(937 + 204, 937 + 204);
  auto shaded = [](const QImage& img, QPoint at) {
    const QColor c = img.pixelColor(at);
    return c.red() > 100 && c.green() < 90;  // the single band's dark red
  };
  auto white = [](const QImage& img, QPoint at) {
    const QColor c = img.pixelColor(at);
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
  };
  struct CountCase {
    const char* count;  // nullptr: the default
    const char* level;
    bool nearShaded, farShaded;
  };
  const QString out = home.file(QStringLiteral("n.png"));
  for (const CountCase& c : {CountCase{"kamb", "5", true, true}, CountCase{"area", "5", true, false},
                             CountCase{"kamb", "50", false, false}, CountCase{"area", "50", true, false},
                             CountCase{nullptr, "50", false, false}}) {
    SCOPED_TRACE(std::string(c.count ? c.count : "default") + " at " + c.level);
    QStringList args{file, QStringLiteral("--show"), QStringLiteral("contours"), QStringLiteral("--contours"),
                     QString::fromLatin1(c.level), QStringLiteral("-o"), out};
    if (c.count) args << QStringLiteral("--count") << QString::fromLatin1(c.count);
    const CommandRun r = runCommand(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage img(out);
    ASSERT_EQ(img.size(), kPrintPixels);
    EXPECT_EQ(shaded(img, nearCentre), c.nearShaded);
    EXPECT_EQ(white(img, nearCentre), !c.nearShaded);
    EXPECT_EQ(shaded(img, thirtyDegrees), c.farShaded);
    EXPECT_EQ(white(img, thirtyDegrees), !c.farShaded);
  }
}

// The edges of the density's bands in a picture: every pixel whose colour differs from its
// right or lower neighbour, inside the net (off its rim and its centre tick), by its
// distance from the net's centre.
std::vector<double> bandEdgeRadii(const QImage& img, QPointF centre, double radius) {
  std::vector<double> radii;
  auto differ = [&](int x, int y, int x2, int y2) {
    const QRgb a = img.pixel(x, y), b = img.pixel(x2, y2);
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60;
  };
  for (int y = static_cast<int>(centre.y() - radius); y < centre.y() + radius; ++y)
    for (int x = static_cast<int>(centre.x() - radius); x < centre.x() + radius; ++x) {
      const double r = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
      if (r > radius * 0.95 || r < radius * 0.06) continue;
      if (differ(x, y, x + 1, y) || differ(x, y, x, y + 1)) radii.push_back(r);
    }
  std::sort(radii.begin(), radii.end());
  return radii;
}

TEST(StereonetCommand, TheDensityBandsHaveSmoothEdgesAtPrintResolution) {
  test::TempHome home;
  // Twenty horizontal beds: every pole vertical, so the smoothed density falls off alike in
  // every direction and each band's edge is a circle about the net's centre (937.5, 937.5),
  // radius 787.5 on the 3000 x 1875 picture. Drawn at the picture's own pixels, the edge
  // pixels of a band lie within a pixel or two of one radius; a coarser shading enlarged to
  // the picture shows steps of several pixels.
  const QString file = home.file(QStringLiteral("flat.txt"));
  ASSERT_TRUE(writeLines(file, QStringList(20, QStringLiteral("0\t0"))));
  const QString out = home.file(QStringLiteral("density.png"));
  const CommandRun r = runCommand({file, QStringLiteral("--show"), QStringLiteral("contours"), QStringLiteral("--smooth"),
                                   QStringLiteral("exponential"), QStringLiteral("-o"), out});
  ASSERT_EQ(r.status, 0) << r.err;
  const QImage img(out);
  ASSERT_EQ(img.size(), kPrintPixels);
  const std::vector<double> radii = bandEdgeRadii(img, QPointF(937.5, 937.5), 787.5);
  // The edges, one group per band: radii more than 8 pixels apart begin a new one.
  std::vector<std::vector<double>> edges;
  for (size_t i = 0; i < radii.size(); ++i) {
    if (i == 0 || radii[i] - radii[i - 1] > 8) edges.emplace_back();
    edges.back().push_back(radii[i]);
  }
  ASSERT_GE(edges.size(), 3u) << "several bands";
  for (const auto& e : edges) {
    SCOPED_TRACE(e.front());
    // Around the whole circle: at least its circumference in pixels.
    EXPECT_GT(static_cast<double>(e.size()), 2 * std::numbers::pi * e.front());
    // Drawn from a 400-pixel shading, as before, these spread over 6 pixels.
    EXPECT_LE(e.back() - e.front(), 3.0) << "an edge steps away from its circle";
  }
}

#ifdef VANTREL_EXE
TEST(StereonetCommand, TheProgramRunsItWithoutADisplay) {
  test::TempHome home;
  const QString plotFile = home.file(QStringLiteral("set.txt"));
  ASSERT_TRUE(writeLines(plotFile, {QStringLiteral("180\t30"), QStringLiteral("180\t10"), QStringLiteral("0\t10")}));
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(VANTREL_EXE),
          {QStringLiteral("stereonet"), QStringLiteral("--net"), QStringLiteral("equal-angle"), plotFile,
           QStringLiteral("--stats"), QStringLiteral("-o"), home.file(QStringLiteral("n.svg"))});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_EQ(p.readAllStandardOutput(),
            (plotFile + QStringLiteral(" n=3 pole_mean=90.0/80.0 a95=31.3 k=16.6 e1=90.0/80.0 e3=0.0/0.0 S1=0.922 S3=0.000"
                                       " beta=- beta_cone=- beta_why=fewer_than_4_planes\n"))
                .toLocal8Bit());
  EXPECT_TRUE(QSvgRenderer(home.file(QStringLiteral("n.svg"))).isValid());
}

// The SVG picture made through the printing module holds the bytes the program wrote when
// Qt Svg was linked into it (svg_planes.svg, written then from svg_planes.txt).
TEST(StereonetCommand, TheSvgPictureKeepsItsBytes) {
  test::TempHome home;
  ASSERT_TRUE(QFile::copy(QStringLiteral(VANTREL_TEST_DATA "/svg_planes.txt"), home.file(QStringLiteral("svg_planes.txt"))));
  QProcess p;
  p.setWorkingDirectory(home.file(QString()));
  p.start(QStringLiteral(VANTREL_EXE), {QStringLiteral("stereonet"), QStringLiteral("--net"), QStringLiteral("equal-angle"),
                                        QStringLiteral("svg_planes.txt"), QStringLiteral("-o"), QStringLiteral("out.svg")});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  QFile made(home.file(QStringLiteral("out.svg"))), before(QStringLiteral(VANTREL_TEST_DATA "/svg_planes.svg"));
  ASSERT_TRUE(made.open(QIODevice::ReadOnly));
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  EXPECT_EQ(made.readAll(), before.readAll());
}
#endif

// A file name holding a line end or a terminal escape stays on its one --stats line, the
// characters shown as escapes; nothing of the name reaches the terminal as a control.
TEST(StereonetCommand, StatsLineShowsControlCharactersOfANameEscaped) {
  test::TempHome home;
  const struct {
    const char* name;     // the file's name
    const char* shownAs;  // as the line shows it
  } cases[] = {
      {"two\nlines.txt", "two\\nlines.txt"},
      {"title\x1b]0;owned\x07.txt", "title\\x1b]0;owned\\x07.txt"},
      {"tab\there.txt", "tab\\there.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shownAs);
    const QByteArray file = QFile::encodeName(home.path()) + "/" + c.name;
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray bytes = "180\t30\r\n180\t10\r\n";
    ASSERT_EQ(::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    ::close(fd);
    const CommandRun r = runCommandBytes({"--stats", file});
    EXPECT_EQ(r.status, 0) << r.err;
    const QStringList lines = QString::fromStdString(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << r.out;
    EXPECT_TRUE(lines[0].startsWith(home.path() + "/" + QString::fromUtf8(c.shownAs) + " n=2 ")) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  }
}

// The density key's numbers stay readable and apart however large the densities: a few
// planes, and thousands of one attitude (Kamb densities of thousands of sigmas).
TEST(StereonetPicture, DensityKeyLabelsArePlainNumbersThatDoNotOverlap) {
  struct KeyCase {
    const char* what;
    int copies;  // data of one attitude
    QSize size;
  };
  const KeyCase cases[] = {{"a few data", 6, QSize(1200, 800)},
                           {"fifteen thousand of one attitude", 15000, QSize(1200, 800)},
                           {"the same in a small picture", 15000, QSize(560, 380)}};
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<Plane, Style>> items(static_cast<size_t>(c.copies),
                                               {planeFromStrike(30, 45), style("Circle", Qt::red, Qt::red, 4)});
    items.push_back({planeFromStrike(120, 60), style("Circle", Qt::red, Qt::red, 4)});
    Plotter plot;
    PlotOptions o;
    o.contours = true;
    plot.setOptions(o);
    plot.setSources({plotSource(items)});
    plot.image(c.size);
    const auto& labels = plot.keyLabels();
    ASSERT_GE(labels.size(), 2u) << "the key has no numbers";
    for (size_t i = 0; i < labels.size(); ++i) {
      bool number = false;
      labels[i].second.toDouble(&number);
      EXPECT_TRUE(number && !labels[i].second.contains(QLatin1Char('e'))) << labels[i].second.toStdString();
      if (i > 0) {
        EXPECT_LE(labels[i - 1].first.right(), labels[i].first.left()) << labels[i].second.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace vantrel::stereonet
