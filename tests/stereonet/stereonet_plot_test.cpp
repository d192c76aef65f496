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

#include <QFile>
#include <QProcess>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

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

TEST(StereonetStats, StatsLineInItsExactForm) {
  // The set of the Fisher test (090/60, 090/80, 270/80): mean 090/80, k 16.58, a95 31.29;
  // its tensor lies in the east-west vertical plane: T_yy = .1034358, T_zz = .8965642,
  // T_yz = .1443376, eigenvalues .5 +- sqrt(.3965642^2 + .1443376^2) = .9220148 and .0779852,
  // e1 tilted atan(2 T_yz / (T_zz - T_yy)) / 2 = 10 degrees from the vertical towards the
  // east (090/80), e3 the north-south axis (000/00) with eigenvalue 0.
  const std::vector<Vec3> set{toVector(Line{90, 60}), toVector(Line{90, 80}), toVector(Line{270, 80})};
  EXPECT_EQ(statsLine(QStringLiteral("set"), set),
            QStringLiteral("set n=3 pole_mean=90.0/80.0 a95=31.3 k=16.6 e1=90.0/80.0 e3=0.0/0.0 S1=0.922 S3=0.000"));
  EXPECT_EQ(statsLine(QStringLiteral("none"), {}),
            QStringLiteral("none n=0 pole_mean=- a95=- k=- e1=- e3=- S1=- S3=-"));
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
  EXPECT_EQ(lines[0], plotFile + QStringLiteral(" n=3 pole_mean=90.0/80.0 a95=31.3 k=16.6 e1=90.0/80.0 e3=0.0/0.0 S1=0.922 S3=0.000"));
  // A record with a lineation only: the lineation itself; one datum has no spread.
  EXPECT_TRUE(lines[1].startsWith(records + QStringLiteral(" n=1 pole_mean=210.0/20.0 a95=- k=- e1=210.0/20.0 e3=")))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" S1=1.000 S3=0.000"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].isEmpty());
  EXPECT_EQ(QImage(out).size(), kPrintPixels);

  // By default the net is in true north, as the map: the record's true-north columns.
  const CommandRun t = runCommand({QStringLiteral("--stats"), QStringLiteral("--records"), records});
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_TRUE(QString::fromStdString(t.out).startsWith(records + QStringLiteral(" n=1 pole_mean=203.0/20.0")))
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
            (plotFile + QStringLiteral(" n=3 pole_mean=90.0/80.0 a95=31.3 k=16.6 e1=90.0/80.0 e3=0.0/0.0 S1=0.922 S3=0.000\n"))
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

}  // namespace
}  // namespace vantrel::stereonet
