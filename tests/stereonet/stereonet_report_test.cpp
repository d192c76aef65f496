// Results a report can carry: every source (and every turned copy) counted apart, the fold
// axis and its cone per source in the command's lines and CSV, a legend that keeps every
// line, and defaults that show the density of many data.
#include "core/textfile.h"
#include "state/program_state.h"
#include "stereonet/stereonet_cli.h"
#include "stereonet/stereonet_output.h"
#include "stereonet/stereonet_plot.h"
#include "stereonet/stereonet_sources.h"
#include "support/test_env.h"
#include "attitude_lines.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vantrel::stereonet {
namespace {

struct ReportRun {
  int status = 0;
  std::string out, err;
};
ReportRun reportCommand(const QStringList& args) {
  std::vector<QByteArray> bytes{QByteArray("vantrel"), QByteArray("stereonet")};
  for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ReportRun r;
  r.status = runStereonetCommand(static_cast<int>(bytes.size()), argv.data());
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// A fixed sequence of numbers in [0, 1) and of normal deviates, the same on every machine.
struct Draws {
  unsigned seed;
  double next() {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) & 0xffffff) / 16777216.0;
  }
  double normal() { return std::sqrt(-2 * std::log(1 - next())) * std::cos(2 * 3.141592653589793 * next()); }
};

// Planes of a cylindrical fold about `axis`: poles on the girdle normal to it, the limbs up
// to 70 degrees either side, each scattered about `noise` degrees.
std::vector<Plane> foldPlanes(Line axis, int n, double noise, unsigned seed) {
  Draws d{seed};
  std::vector<Plane> out;
  for (int i = 0; i < n; ++i) {
    Vec3 pole = rotate(toVector(Line{axis.trend + 90, 0}), axis, (d.next() - 0.5) * 140);
    pole = rotate(pole, toLine(Vec3{d.normal(), d.normal(), d.normal()}), d.normal() * noise);
    out.push_back(planeOfPole(toLine(pole)));
  }
  return out;
}

// Planes with no preferred orientation: poles of normal deviates in three directions.
std::vector<Plane> uniformPlanes(int n, unsigned seed) {
  Draws d{seed};
  std::vector<Plane> out;
  for (int i = 0; i < n; ++i) out.push_back(planeOfPole(toLine(Vec3{d.normal(), d.normal(), d.normal()})));
  return out;
}

QStringList plotLines(const std::vector<Plane>& planes) {
  QStringList lines;
  for (const Plane& p : planes)
    lines << QStringLiteral("%1\t%2").arg(normaliseAzimuth(p.dipDirection - 90), 0, 'f', 4).arg(p.dip, 0, 'f', 4);
  return lines;
}

// A plane in the notation of a point file, in whole degrees: "N30E" and "45SE".
std::pair<QByteArray, QByteArray> quadrantText(const Plane& p) {
  const double strike = std::fmod(normaliseAzimuth(p.dipDirection - 90), 180.0);
  const int s = static_cast<int>(std::lround(strike));
  const QByteArray st = s <= 90 ? "N" + QByteArray::number(s) + "E" : "S" + QByteArray::number(180 - s) + "E";
  const double dd = p.dipDirection;
  const char* side = dd < 90 ? "NE" : dd < 180 ? "SE" : dd < 270 ? "SW" : "NW";
  return {st, QByteArray::number(static_cast<int>(std::lround(p.dip))) + side};
}

double angleBetween(Line a, Line b) {
  const Vec3 u = toVector(a), v = toVector(b);
  return std::acos(std::min(1.0, std::abs(u.x * v.x + u.y * v.y + u.z * v.z))) * 180 / 3.141592653589793;
}

// What the command says of one source's fold axis, in its line and in its CSV row.
struct BetaSaid {
  QString axis, cone, why;  // as printed ("-" where none); why: "" when a cone is given
  QString sample;           // beta_sample, when the axis is of a sample of the planes
  QStringList csv;          // beta_trend .. beta_sample (the north follows)
};
BetaSaid betaOf(const std::string& out, const QStringList& csv, const QString& source) {
  BetaSaid b;
  for (const QString& line : QString::fromStdString(out).split(QLatin1Char('\n')))
    if (line.startsWith(source + QStringLiteral(" n=")) && line.contains(QStringLiteral(" pole_mean="))) {
      const auto m = QRegularExpression(QStringLiteral(" beta=(\\S+) beta_cone=(\\S+)(?: beta_why=(\\S+))?(?: beta_sample=(\\S+))?$"))
                         .match(line);
      if (m.hasMatch()) b = {m.captured(1), m.captured(2), m.captured(3), m.captured(4), {}};
    }
  for (const QString& row : csv)
    if (row.startsWith(source + QStringLiteral(",poles,"))) b.csv = row.split(QLatin1Char(',')).mid(row.count(QLatin1Char(',')) - 6, 6);
  return b;
}

struct CommandCase {
  const char* what;
  // Plot files by name, or a point file ("survey.csv") read per stratum.
  std::vector<std::pair<QString, std::vector<Plane>>> files;
  QStringList more;  // arguments after the files
  // The source named as the command names it, and what its fold axis must be: the axis
  // (none: "-"), the cone's bounds in degrees (none: "-") and the reason.
  struct Expect {
    QString source;
    std::optional<Line> axis;
    double axisWithin = 0;
    std::optional<std::pair<double, double>> cone;
    QString why;
    int sample = 0;  // the planes the axis is of, when a sample of them
  };
  std::vector<Expect> expect;
};

TEST(StereonetReport, EachSourceGivesItsFoldAxisAndConeInItsLineAndCsv) {
  const std::vector<Plane> s1 = foldPlanes({65.5, 14.7}, 40, 4, 11), s2 = foldPlanes({79.1, 25.4}, 40, 4, 12);
  const std::vector<CommandCase> cases{
      {"a fold about 030/20: its axis in a small cone",
       {{QStringLiteral("fold.txt"), foldPlanes({30, 20}, 40, 5, 3)}},
       {},
       {{QStringLiteral("fold.txt"), Line{30, 20}, 2.0, std::make_pair(0.3, 6.0), QString()}}},
      {"two strata, each a domain: each its own axis, not one of both",
       {{QStringLiteral("survey.csv"), {}}},
       {QStringLiteral("--domain"), QStringLiteral("stratum=S1"), QStringLiteral("--domain"), QStringLiteral("stratum=S2")},
       {{QStringLiteral("survey.csv [stratum=S1]"), Line{65.5, 14.7}, 2.5, std::make_pair(0.3, 8.0), QString()},
        {QStringLiteral("survey.csv [stratum=S2]"), Line{79.1, 25.4}, 2.5, std::make_pair(0.3, 8.0), QString()}}},
      {"two files: each its own",
       {{QStringLiteral("one.txt"), s1}, {QStringLiteral("two.txt"), s2}},
       {},
       {{QStringLiteral("one.txt"), Line{65.5, 14.7}, 2.0, std::make_pair(0.3, 8.0), QString()},
        {QStringLiteral("two.txt"), Line{79.1, 25.4}, 2.0, std::make_pair(0.3, 8.0), QString()}}},
      {"600 planes of no preferred orientation: no axis, of a sample said so",
       {{QStringLiteral("random.txt"), uniformPlanes(600, 5)}},
       {},
       {{QStringLiteral("random.txt"), std::nullopt, 0, std::nullopt, QStringLiteral("intersections_do_not_cluster"), 300}}},
      {"a fold of 900 planes: its axis and cone of 300 of them, said so",
       {{QStringLiteral("big.txt"), foldPlanes({30, 20}, 900, 5, 7)}},
       {},
       {{QStringLiteral("big.txt"), Line{30, 20}, 1.0, std::make_pair(0.1, 3.0), QString(), 300}}},
      {"three planes, closely cozonal: too few for an axis",
       {{QStringLiteral("three.txt"), foldPlanes({30, 20}, 3, 1, 5)}},
       {},
       {{QStringLiteral("three.txt"), std::nullopt, 0, std::nullopt, QStringLiteral("fewer_than_4_planes")}}},
      {"two planes: no axis, though they meet in a line",
       {{QStringLiteral("two.txt"), {Plane{120, 40}, Plane{300, 60}}}},
       {},
       {{QStringLiteral("two.txt"), std::nullopt, 0, std::nullopt, QStringLiteral("fewer_than_4_planes")}}},
      {"one plane: nothing",
       {{QStringLiteral("one.txt"), {Plane{120, 40}}}},
       {},
       {{QStringLiteral("one.txt"), std::nullopt, 0, std::nullopt, QStringLiteral("fewer_than_4_planes")}}},
      {"an unfolded source is named so, with the axis turned",
       {{QStringLiteral("fold.txt"), foldPlanes({30, 20}, 40, 0.5, 3)}},
       {QStringLiteral("--unfold"), QStringLiteral("30/20")},
       {{QStringLiteral("fold.txt (unfolded 30/20)"), toLine(unfold(toVector(Line{30, 20}), 30, 20)), 1.0,
         std::make_pair(0.0, 2.0), QString()}}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempHome home;
    QStringList args{QStringLiteral("--stats"), QStringLiteral("--stats-csv"), home.file(QStringLiteral("stats.csv"))};
    for (const auto& [name, planes] : c.files) {
      const QString path = home.file(name);
      if (name.endsWith(QLatin1String(".csv"))) {
        QStringList lines;
        for (const auto& [stratum, set] : {std::make_pair("S1", &s1), std::make_pair("S2", &s2)})
          for (const Plane& p : *set) {
            const auto [strike, dip] = quadrantText(p);
            lines << test::attitudeLine(100, 100, stratum, "層理", strike.constData(), dip.constData());
          }
        ASSERT_TRUE(writeLines(path, lines));
        args << QStringLiteral("--north") << QStringLiteral("magnetic") << QStringLiteral("--points") << path;
      } else {
        ASSERT_TRUE(writeLines(path, plotLines(planes)));
        args << path;
      }
    }
    args << c.more;
    const ReportRun r = reportCommand(args);
    ASSERT_EQ(r.status, 0) << r.err;
    QFile csvFile(home.file(QStringLiteral("stats.csv")));
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    const QStringList csv = QString::fromUtf8(csvFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(csv.isEmpty());
    EXPECT_TRUE(csv[0].endsWith(QStringLiteral(",beta_trend,beta_plunge,beta_cone,beta_cone_min,beta_why,beta_sample,north")))
        << csv[0].toStdString();
    for (const CommandCase::Expect& e : c.expect) {
      SCOPED_TRACE(e.source.toStdString());
      const BetaSaid b = betaOf(r.out, csv, home.file(e.source));
      ASSERT_FALSE(b.axis.isEmpty()) << r.out;
      ASSERT_EQ(b.csv.size(), 6) << csv.join(QLatin1Char('\n')).toStdString();
      // A sample is said with its size, in the line and in the CSV, and only then.
      EXPECT_EQ(b.sample, e.sample ? QString::number(e.sample) : QString()) << r.out;
      EXPECT_EQ(b.csv[5], e.sample ? QString::number(e.sample) : QString());
      if (e.axis) {
        const auto tp = b.axis.split(QLatin1Char('/'));
        ASSERT_EQ(tp.size(), 2) << b.axis.toStdString();
        EXPECT_LE(angleBetween(Line{tp[0].toDouble(), tp[1].toDouble()}, *e.axis), e.axisWithin) << b.axis.toStdString();
        EXPECT_LE(angleBetween(Line{b.csv[0].toDouble(), b.csv[1].toDouble()}, Line{tp[0].toDouble(), tp[1].toDouble()}), 0.1);
      } else {
        EXPECT_EQ(b.axis, QStringLiteral("-"));
        EXPECT_TRUE(b.csv[0].isEmpty() && b.csv[1].isEmpty());
      }
      if (e.cone) {
        bool ok = false;
        const double cone = b.cone.toDouble(&ok);
        ASSERT_TRUE(ok) << b.cone.toStdString();
        EXPECT_GE(cone, e.cone->first);
        EXPECT_LE(cone, e.cone->second);
        EXPECT_EQ(b.csv[2], b.cone);
        EXPECT_LE(b.csv[3].toDouble(), cone);
        EXPECT_TRUE(b.why.isEmpty() && b.csv[4].isEmpty());
      } else {
        EXPECT_EQ(b.cone, QStringLiteral("-"));
        EXPECT_TRUE(b.csv[2].isEmpty());
        EXPECT_EQ(b.why, e.why);
        EXPECT_EQ(b.csv[4], e.why);
      }
    }
  }
}

// The fold axis's cone holds the true axis about as often as it says, on folds of several
// sizes and scatters; where the planes have no fold it is large or absent, whatever their number.
TEST(StereonetReport, TheConeComesFromTheIntersectionsOwnSpread) {
  struct Case {
    int planes;
    double noise;
  };
  for (const Case c : {Case{12, 10}, Case{40, 5}, Case{160, 15}}) {
    SCOPED_TRACE(c.planes);
    int held = 0;
    const int runs = 60;
    for (int run = 0; run < runs; ++run) {
      const Line axis{30, 20};
      const FoldAxis f = foldAxis(betaSample(foldPlanes(axis, c.planes, c.noise, 100u + static_cast<unsigned>(run))));
      // A small fold whose cone (widened for its size) would pass 30 degrees has none: it
      // counts as not held.
      if (!f.axis) {
        EXPECT_EQ(f.absent, FoldAxis::Absent::WideCone);
        continue;
      }
      ASSERT_TRUE(f.cone && f.coneMin);
      // Inside the elliptical cone: the true axis's offsets along its two half-angles.
      Vec3 a = toVector(axis);
      const Vec3 e = toVector(*f.axis);
      double cosine = a.x * e.x + a.y * e.y + a.z * e.z;
      if (cosine < 0) a = {-a.x, -a.y, -a.z}, cosine = -cosine;
      const double p = (a.x * f.major.x + a.y * f.major.y + a.z * f.major.z) / cosine;
      const double q = (a.x * f.minor.x + a.y * f.minor.y + a.z * f.minor.z) / cosine;
      const double tp = std::tan(*f.cone * 3.141592653589793 / 180), tq = std::tan(*f.coneMin * 3.141592653589793 / 180);
      held += p * p / (tp * tp) + q * q / (tq * tq) <= 1;
    }
    EXPECT_GE(held, runs * 85 / 100);
  }
  for (int n : {50, 200, 600, 2000}) {
    SCOPED_TRACE(n);
    const FoldAxis f = foldAxis(betaSample(uniformPlanes(n, 9u + static_cast<unsigned>(n))));
    if (f.cone) EXPECT_GT(*f.cone, 20.0);
    else EXPECT_EQ(f.absent, FoldAxis::Absent::NoCluster);
  }
}

TEST(StereonetReport, AutomaticContoursStartAtTwoSigma) {
  struct Case {
    Counting method;
    double max;
    std::vector<double> levels;
  };
  const std::vector<Case> cases{
      {Counting::Kamb, 1.5, {}},
      {Counting::Kamb, 5, {2, 4}},
      {Counting::Kamb, 14, {2, 4, 6, 8, 10, 12, 14}},
      {Counting::Kamb, 24, {2, 4, 8, 12, 16, 20, 24}},
      {Counting::Kamb, 40, {2, 8, 16, 24, 32, 40}},
      {Counting::OnePercent, 7.5, {1, 2, 3, 4, 5, 6, 7}},
      {Counting::OnePercent, 12, {1, 2, 4, 6, 8, 10, 12}},
  };
  for (const Case& c : cases) {
    DensityGrid g;
    g.method = c.method;
    g.maxValue = c.max;
    EXPECT_EQ(autoLevels(g), c.levels) << c.max;
  }
}

TEST(StereonetReport, ATurnedCopyTakesAColourNoOtherSourceHas) {
  // A plot file whose limbs are drawn in the list's first colours, a points source, and two
  // turned copies.
  Source file;
  file.kind = SourceKind::PlotFile;
  file.name = QStringLiteral("limbs.txt");
  for (int i = 0; i < 4; ++i) {
    Style st;
    st.fill = sourceColour(i);
    st.frame = i == 3 ? QColor(0, 150, 160) : sourceColour(i);
    file.styles.push_back(st);
  }
  Source points;
  points.kind = SourceKind::Points;
  points.name = QStringLiteral("survey.csv");
  Source copy1 = file, copy2 = points;
  copy1.kind = SourceKind::Records;
  copy1.turned = copy2.turned = true;
  const std::vector<Source> sources{file, points, copy1, copy2};
  const std::vector<QColor> colours = sourceColours(sources);
  ASSERT_EQ(colours.size(), 4u);
  std::vector<QColor> others;
  for (const Style& st : file.styles) others.push_back(st.fill), others.push_back(st.frame);
  others.push_back(colours[1]);
  for (size_t copy : {2u, 3u}) {
    SCOPED_TRACE(copy);
    for (const QColor& o : others) EXPECT_NE(colours[copy].rgb(), o.rgb()) << o.name().toStdString();
  }
  EXPECT_NE(colours[2].rgb(), colours[3].rgb());
  // The originals keep the colours of their places.
  EXPECT_EQ(colours[1], sourceColour(1));
}

// The legend's words as an SVG picture holds them, without the blanks (a line wraps at a
// blank, and letters of another font are a text of their own).
QString svgWords(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QXmlStreamReader xml(&f);
  QStringList words;
  int inText = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("text")) ++inText;
    else if (xml.isEndElement() && xml.name() == QLatin1String("text")) --inText;
    else if (xml.isCharacters() && inText > 0) words << xml.text().toString();
  }
  return words.join(QString()).remove(QRegularExpression(QStringLiteral("\\s")));
}

TEST(StereonetReport, ASavedPictureKeepsEveryLegendLineAndTheDensityKey) {
  struct Case {
    const char* what;
    int sources;
    QString picture;
  };
  for (const Case& c : {Case{"two sources", 2, QStringLiteral("two.svg")}, Case{"six sources", 6, QStringLiteral("six.svg")},
                        Case{"twelve sources in a PNG", 12, QStringLiteral("twelve.png")}}) {
    SCOPED_TRACE(c.what);
    test::TempHome home;
    QStringList args{QStringLiteral("--show"), QStringLiteral("poles,stats,beta,contours,rose")};
    for (int i = 0; i < c.sources; ++i) {
      const QString path = home.file(QStringLiteral("stratum_with_a_long_name_%1.txt").arg(i));
      ASSERT_TRUE(writeLines(path, plotLines(foldPlanes({30.0 + i * 10, 20}, 30, 8, 40u + static_cast<unsigned>(i)))));
      args << path;
    }
    const QString out = home.file(c.picture);
    args << QStringLiteral("-o") << out;
    const ReportRun r = reportCommand(args);
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.picture.endsWith(QLatin1String(".svg"))) {
      const QString words = svgWords(out);
      for (int i = 0; i < c.sources; ++i) {
        const QString name = home.file(QStringLiteral("stratum_with_a_long_name_%1.txt").arg(i));
        EXPECT_TRUE(words.contains(name + QStringLiteral("(poles):n=30,"))) << i << words.toStdString();
        EXPECT_TRUE(words.contains(QStringLiteral("β-axisof") + name + QStringLiteral(":"))) << i;
      }
      EXPECT_TRUE(words.contains(QStringLiteral("Poledensityof"))) << words.toStdString();
      EXPECT_FALSE(words.contains(QStringLiteral("donotfit"))) << words.toStdString();
    } else {
      // A picture whose legend needs more room is taller, never cut.
      const QImage img(out);
      ASSERT_FALSE(img.isNull());
      EXPECT_EQ(img.width(), kPrintPixels.width());
      EXPECT_GT(img.height(), kPrintPixels.height());
    }
  }
}

TEST(StereonetReport, TheStatisticsOnTheFigureGiveThePiAxisAndTheFabric) {
  Plotter plot;
  PlotOptions o;
  o.statsOnFigure = true;
  plot.setOptions(o);
  Source s;
  s.kind = SourceKind::Records;
  s.name = QStringLiteral("limbs");
  s.planes = foldPlanes({30, 20}, 40, 3, 8);
  s.planeStyle.assign(s.planes.size(), 0);
  plot.setSources({s});
  plot.image(QSize(1200, 750));
  const Eigen e = orientationTensor(poleVectors(s));
  const Fabric fb = fabric(e.value);
  QString want;
  for (const QString& l : plot.legendLines())
    if (l.startsWith(QStringLiteral("limbs (poles)"))) want = l;
  const QString pi = QStringLiteral(", π-axis (e3) %1/%2, K %3, C %4")
                         .arg(toLine(e.vector[2]).trend, 0, 'f', 1)
                         .arg(toLine(e.vector[2]).plunge, 0, 'f', 1)
                         .arg(*fb.K, 0, 'f', 2)
                         .arg(*fb.C, 0, 'f', 2);
  EXPECT_TRUE(want.contains(pi)) << want.toStdString() << " / " << pi.toStdString();
  EXPECT_LE(angleBetween(toLine(e.vector[2]), Line{30, 20}), 3.0);
}

// Thousands of poles by default: the marks shrink and lie under the shading, so the densest
// part shows the key's top band rather than a heap of marks.
TEST(StereonetReport, TheDefaultPictureOfManyPolesShowsTheirDensity) {
  test::TempHome home;
  const QString path = home.file(QStringLiteral("many.txt"));
  Draws d{21};
  std::vector<Plane> planes;
  for (int i = 0; i < 3000; ++i) {
    const Vec3 pole = rotate(toVector(Line{120, 40}), toLine(Vec3{d.normal(), d.normal(), d.normal()}), d.normal() * 12);
    planes.push_back(planeOfPole(toLine(pole)));
  }
  ASSERT_TRUE(writeLines(path, plotLines(planes)));
  const QString out = home.file(QStringLiteral("many.png"));
  const ReportRun r = reportCommand({path, QStringLiteral("-o"), out});
  ASSERT_EQ(r.status, 0) << r.err;
  const QImage img(out);
  ASSERT_FALSE(img.isNull());
  // The net as the picture lays it out: on the left, its radius 0.42 of its side.
  const double side = std::min<double>(img.height(), img.width() * 0.64);
  const QPointF centre(side / 2, img.height() / 2.0);
  const Point2 q = project(Line{120, 40}, Net::EqualArea);
  const QPoint at = (centre + QPointF(q.x, -q.y) * side * 0.42).toPoint();
  int marks = 0, all = 0;
  for (int dy = -20; dy <= 20; ++dy)
    for (int dx = -20; dx <= 20; ++dx, ++all) {
      const QColor c = img.pixelColor(at + QPoint(dx, dy));
      marks += c.red() > 230 && c.green() < 40 && c.blue() < 40;  // the file's red marks
    }
  EXPECT_LT(marks, all / 10) << marks << " of " << all;
  EXPECT_LT(markShrink(15000), 0.2);
  EXPECT_EQ(markShrink(200), 1.0);
}

// The rose's title names its source whatever the name's length: whole where it fits, else
// its end (the file, the stratum or domain, the turn) kept and its front given up.
TEST(StereonetReport, TheRoseTitleKeepsTheEndOfTheName) {
  struct Case {
    const char* what;
    QString name;
    QSize size;
    bool whole;
  };
  const QString folders = QStringLiteral("data/fold/survey_of_the_northern_ridge_2026/season_two/");
  const Case cases[] = {
      {"a short name, whole", QStringLiteral("chisou_main.csv [stratum=S1] (unfolded 335/17)"), QSize(3000, 1875), true},
      {"a long path in a small picture, its end kept",
       folders + QStringLiteral("chisou_main.csv [stratum=Upper sandstone] (unfolded 335/17)"), QSize(900, 560), false},
      {"a long name without a blank, its end kept",
       folders + QStringLiteral("stratum_with_a_rather_long_name_number_12.txt (unfolded 335/17)"), QSize(900, 560), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Source other;
    other.kind = SourceKind::Records;
    other.name = QStringLiteral("other");
    other.planes = foldPlanes({30, 20}, 10, 5, 3);
    other.planeStyle.assign(other.planes.size(), 0);
    Source shown = other;
    shown.name = c.name;
    PlotOptions o;
    o.densitySource = 1;
    Plotter plot;
    plot.setOptions(o);
    plot.setSources({other, shown});
    plot.image(c.size);
    const QStringList title = plot.roseTitle();
    ASSERT_FALSE(title.isEmpty());
    EXPECT_LE(title.size(), 2);
    const QString read = title.join(QString()).remove(QLatin1Char(' '));
    const QString name = QString(c.name).remove(QLatin1Char(' '));
    if (c.whole) {
      EXPECT_EQ(read, name);
    } else {
      EXPECT_TRUE(read.startsWith(QStringLiteral("…"))) << read.toStdString();
      EXPECT_TRUE(name.endsWith(read.mid(1))) << read.toStdString();
      EXPECT_GT(read.size(), 30) << "more than the turn is kept";
    }
  }
}

// Past 300 planes the fold axis is of a sample of them: the figure and the table say so, in
// the language of the window.
TEST(StereonetReport, TheFigureAndTheTableSayWhenTheAxisIsOfASample) {
  Source s;
  s.kind = SourceKind::Records;
  s.name = QStringLiteral("limbs");
  s.planes = foldPlanes({30, 20}, 400, 4, 9);
  s.planeStyle.assign(s.planes.size(), 0);
  struct Case {
    bool english;
    QString figure, table;
  };
  const Case cases[] = {{true, QStringLiteral("(95 %, a sample of 300 of the 400 planes)"), QStringLiteral(" (sample 300 of 400)")},
                        {false, QStringLiteral("(95 %, 面 400 枚から抽出した 300 枚)"), QStringLiteral(" (400 枚中 300 枚)")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    Plotter plot;
    PlotOptions o;
    o.betaAxis = true;
    o.english = c.english;
    plot.setOptions(o);
    plot.setSources({s});
    plot.image(QSize(1200, 750));
    const QStringList lines = plot.legendLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.endsWith(c.figure); }), 1)
        << lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(plot.stats().empty());
    ASSERT_TRUE(plot.stats()[0].beta && plot.stats()[0].beta->cone);
    EXPECT_EQ(plot.stats()[0].beta->sampledFrom, 400);
    EXPECT_TRUE(statsRow(plot.stats()[0], c.english)[10].endsWith(c.table)) << statsRow(plot.stats()[0], c.english)[10].toStdString();
  }
}

}  // namespace
}  // namespace vantrel::stereonet
