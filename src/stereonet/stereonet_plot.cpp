/*
 * Draws the stereonet picture with its rose diagram and legend, and writes the same statistics as
 * command-line words, CSV rows and a tab-separated table. Plotter keeps several caches: projected
 * data (derive), the density grid with its levels and contour lines (densityGrid), the shading
 * image (makeShade), layers of great circles and beta dots, and the statistics. setSources clears
 * all of them, while setOptions clears them only when an option that changes geometry or density
 * changes. draw lays out the area with layoutFor, then paints shading, circles, marks, the net,
 * beta axes, analysis, rose and legend in that order. A legend too long for its box is shrunk,
 * split into columns, and finally cut; drawPage then places the remainder on further pages
 * recorded in pageStarts_.
 */
#include "stereonet/stereonet_plot.h"

#include "state/bilingual.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace vantrel::stereonet {

namespace {

// Multiplier from degrees to radians.
constexpr double kDeg = std::numbers::pi / 180.0;

// Takes the Japanese text first and the English second, and hands tr2 the flag inverted.
QString tr(bool english, const char* japanese, const char* eng) {
  return tr2(!english, japanese, eng);
}

// One decimal place; adding 0.0 turns an exact -0.0 into +0.0, so it prints as "0.0".
QString one(double v) { return QString::number(v + 0.0, 'f', 1); }

// A trend of 359.96 rounds to "360.0" and is written "0.0", so north has a single spelling, as in
// "0.0/45.0".
QString trendPlunge(const Line& l) {
  QString t = one(l.trend);
  if (t == QLatin1String("360.0")) t = QStringLiteral("0.0");
  return t + QLatin1Char('/') + one(l.plunge);
}

// No kappa prints "-", an infinite one "inf", and any other value gets one decimal place.
QString kappaText(const std::optional<double>& k) {
  if (!k) return QStringLiteral("-");
  if (std::isinf(*k)) return QStringLiteral("inf");
  return one(*k);
}

// The small circle at `angle` degrees around `axis`, lower hemisphere, as runs of points.
std::vector<std::vector<Point2>> smallCircle(Vec3 axis, double angle, Net net) {
  // The axis need not be of unit length; it is scaled to one before the frame is built.
  const double len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  axis = {axis.x / len, axis.y / len, axis.z / len};
  // u is perpendicular to the axis: (-y, x, 0) unless the axis is nearly vertical. Then that
  // vector would be close to zero length, because x²+y² ≤ 0.19 when |z| ≥ 0.9, so (0, -z, y) is
  // used instead; its length is at least 0.9.
  Vec3 u = std::abs(axis.z) < 0.9 ? Vec3{-axis.y, axis.x, 0} : Vec3{0, -axis.z, axis.y};
  const double ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  u = {u.x / ul, u.y / ul, u.z / ul};
  // w is the cross product axis × u, which completes an orthonormal frame (axis, u, w) around the
  // cone.
  const Vec3 w{axis.y * u.z - axis.z * u.y, axis.z * u.x - axis.x * u.z, axis.x * u.y - axis.y * u.x};
  // Each point c·axis + s·(cos f·u + sin f·w) lies exactly `angle` degrees from the axis.
  const double c = std::cos(angle * kDeg), s = std::sin(angle * kDeg);
  std::vector<std::vector<Point2>> runs(1);
  bool lastUp = false;
  // 121 samples for i = 0..120; the first and last coincide, so an unbroken circle closes.
  for (int i = 0; i <= 120; ++i) {
    const double f = 2 * std::numbers::pi * i / 120;
    const Vec3 v{c * axis.x + s * (std::cos(f) * u.x + std::sin(f) * w.x),
                 c * axis.y + s * (std::cos(f) * u.y + std::sin(f) * w.y),
                 c * axis.z + s * (std::cos(f) * u.z + std::sin(f) * w.z)};
    // A run is split each time the point changes side of the horizontal (the sign of z), so no
    // polyline jumps across the net.
    const bool up = v.z < 0;
    // Where the circle crosses the primitive it goes on from the opposite point.
    if (i > 0 && up != lastUp && !runs.back().empty()) runs.emplace_back();
    lastUp = up;
    // Every sample is projected, whichever side it lies on.
    runs.back().push_back(project(v, net));
  }
  return runs;
}

// t runs from 0 for band 1 to 1 for the last band; a single band gets t = 1, dark red. With 5
// bands, band 3 gives t = 0.5, which is pure orange.
QColor bandColour(int band, int bands) {
  const double t = bands <= 1 ? 1.0 : static_cast<double>(band - 1) / (bands - 1);
  // Pale yellow through orange to dark red.
  const QColor a(255, 245, 170), b(240, 120, 30), c(150, 0, 20);
  auto mix = [](QColor x, QColor y, double f) {
    return QColor::fromRgbF(static_cast<float>(x.redF() + (y.redF() - x.redF()) * f),
                            static_cast<float>(x.greenF() + (y.greenF() - x.greenF()) * f),
                            static_cast<float>(x.blueF() + (y.blueF() - x.blueF()) * f));
  };
  // Two linear blends meeting at orange. For example, band 2 of 5 gives t = 0.25, so the colour is
  // halfway from pale yellow to orange.
  return t < 0.5 ? mix(a, b, t * 2) : mix(b, c, (t - 0.5) * 2);
}

}  // namespace

// Six colours cycled by index: source 7 gets colours[1].
QColor sourceColour(int index) {
  static const QColor colours[] = {QColor(200, 30, 30), QColor(30, 80, 200), QColor(20, 140, 60),
                                   QColor(150, 60, 170), QColor(220, 120, 0), QColor(0, 150, 160)};
  return colours[static_cast<size_t>(index) % std::size(colours)];
}

// Pass one gives each original source the colour of its index and records it as used; plot files
// also record every style's fill and frame. Pass two gives each turned copy the first colour of
// `more` that is far from everything used so far.
std::vector<QColor> sourceColours(const std::vector<Source>& sources) {
  std::vector<QColor> out(sources.size());
  std::vector<QColor> used;
  for (size_t i = 0; i < sources.size(); ++i) {
    const Source& s = sources[i];
    // Copies are skipped here, so every original's colour is in `used` before any copy chooses.
    if (s.turned) continue;
    if (s.kind == SourceKind::PlotFile) {
      for (const Style& st : s.styles) {
        used.push_back(st.fill);
        used.push_back(st.frame);
      }
      // Its legend's mark when the file gives no style of its own.
      out[i] = sourceColour(static_cast<int>(i));
      used.push_back(out[i]);
    } else {
      out[i] = sourceColour(static_cast<int>(i));
      used.push_back(out[i]);
    }
  }
  // Colours near one another read as one: a copy's colour keeps clear of them all.
  auto near = [&](const QColor& c) {
    return std::any_of(used.begin(), used.end(), [&](const QColor& u) {
      // Distance is the sum of absolute channel differences. (200,30,30) against (220,120,0) gives
      // 20+90+30 = 140, which is under 160 and so counts as near.
      return std::abs(u.red() - c.red()) + std::abs(u.green() - c.green()) + std::abs(u.blue() - c.blue()) < 160;
    });
  };
  // The first six repeat sourceColour's palette, so they are usually already taken by originals.
  static const QColor more[] = {QColor(200, 30, 30),  QColor(30, 80, 200),  QColor(20, 140, 60),  QColor(150, 60, 170),
                                QColor(220, 120, 0),  QColor(0, 150, 160),  QColor(120, 70, 20),  QColor(230, 60, 150),
                                QColor(90, 90, 90),   QColor(110, 160, 0),  QColor(0, 60, 100),   QColor(170, 130, 90),
                                QColor(60, 0, 120),   QColor(0, 0, 0)};
  // Each chosen colour joins `used`, so later copies keep clear of earlier copies too.
  for (size_t i = 0; i < sources.size(); ++i) {
    if (!sources[i].turned) continue;
    QColor chosen;
    for (const QColor& c : more)
      if (!near(c)) {
        chosen = c;
        break;
      }
    // More copies than colours: the least used of the list.
    if (!chosen.isValid()) chosen = more[i % std::size(more)];
    out[i] = chosen;
    used.push_back(chosen);
  }
  return out;
}

// The fold axis as a legend sentence: either the reason there is none, or trend/plunge, the cone's
// two half-angles and the plane count.
QString foldAxisText(const FoldAxis& f, bool english) {
  // A sample of the planes is said wherever the axis (or its absence) comes from one.
  const QString sample = f.sampledFrom ? tr(english, "面 %2 枚から抽出した %1 枚", "a sample of %1 of the %2 planes")
                                             .arg(f.planes)
                                             .arg(f.sampledFrom)
                                       : QString();
  QString why;
  // `why` stays empty when Absent::No.
  switch (f.absent) {
    case FoldAxis::Absent::FewPlanes:
      why = tr(english, "面が %1 枚未満で, 軸はありません", "fewer than %1 planes: no axis").arg(kBetaLeastPlanes);
      break;
    case FoldAxis::Absent::NoCluster:
      why = tr(english, "交線が集まらず, 軸はありません", "the intersections do not cluster: no axis");
      break;
    case FoldAxis::Absent::WideCone:
      why = tr(english, "95 % 信頼円が %1° より広く, 軸はありません", "the 95 % cone would be wider than %1°: no axis")
                .arg(kBetaWidestCone);
      break;
    case FoldAxis::Absent::No: break;
  }
  // Any of axis, cone or coneMin missing gives the reason alone, with the sample note in
  // parentheses when there is one.
  if (!f.axis || !f.cone || !f.coneMin) return sample.isEmpty() ? why : why + QStringLiteral(" (") + sample + QLatin1Char(')');
  // The plane count, or the sample wording when the axis came from a sample.
  const QString planes = sample.isEmpty() ? tr(english, "面 %1 枚", "%1 planes").arg(f.planes) : sample;
  // Below this many planes the cone holds the true axis less often than 19 times in 20.
  if (f.planes < kBetaFullCoverPlanes)
    return tr(english, "%1, 信頼円 %2° x %3° (%4: 95 % は面 %5 枚から, これより少ないと届かない)",
              "%1, cone %2° x %3° (%4: 95 % only from %5 planes, less below)")
        .arg(trendPlunge(*f.axis), one(*f.cone), one(*f.coneMin), planes)
        .arg(kBetaFullCoverPlanes);
  // At kBetaFullCoverPlanes planes or more, the plain 95 % wording.
  return tr(english, "%1, 信頼円 %2° x %3° (95 %, %4)", "%1, cone %2° x %3° (95 %, %4)")
      .arg(trendPlunge(*f.axis), one(*f.cone), one(*f.coneMin), planes);
}

// `width` is the mark's full size and r its half. The mark's name selects the shape, and any
// unmatched name, "Circle" included, gives a circle of radius r.
void drawMark(QPainter& p, QPointF c, double width, const Style& s) {
  const double r = width / 2;
  const QString& m = s.mark;
  p.save();
  // Crosses are stroked only, in the fill colour, with flat caps so each arm ends exactly r from
  // the centre; the pen is the larger of 1.5 px and a sixth of the width.
  if (m == QLatin1String("Cross") || m == QLatin1String("DCross")) {
    p.setPen(QPen(s.fill, std::max(1.5, width / 6), Qt::SolidLine, Qt::FlatCap));
    if (m == QLatin1String("Cross")) {
      p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
      p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
    } else {
      p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
      p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
    }
    // Restored before the early return, so the caller's pen and brush survive.
    p.restore();
    return;
  }
  // Filled shapes are outlined in the frame colour, the pen the larger of 1 px and an eighth of
  // the width.
  p.setPen(QPen(s.frame, std::max(1.0, width / 8)));
  p.setBrush(s.fill);
  if (m == QLatin1String("Rect")) {
    p.drawRect(QRectF(c.x() - r, c.y() - r, width, width));
  } else if (m == QLatin1String("Spade")) {
    // "Spade" is drawn as a diamond with its corners r from the centre.
    p.drawPolygon(QPolygonF{{c.x(), c.y() - r}, {c.x() + r, c.y()}, {c.x(), c.y() + r}, {c.x() - r, c.y()}});
  } else if (m == QLatin1String("Triangle") || m == QLatin1String("RTriangle")) {
    // k = 1 puts the apex above the centre (screen y grows downward) and -1 below it, for
    // RTriangle. With h = r·√3/2 and the base at r/2, all three corners lie r from the centre, so
    // the triangle is equilateral.
    const double k = m == QLatin1String("Triangle") ? 1 : -1;
    const double h = r * std::sqrt(3.0) / 2;
    p.drawPolygon(QPolygonF{{c.x(), c.y() - k * r}, {c.x() + h, c.y() + k * r / 2}, {c.x() - h, c.y() + k * r / 2}});
  } else if (m == QLatin1String("Star")) {
    QPolygonF star;
    // Ten corners 36° apart, starting straight up at -90°, alternating between r and 0.42·r.
    for (int i = 0; i < 10; ++i) {
      const double a = (-90 + 36 * i) * kDeg, rr = i % 2 ? r * 0.42 : r;
      star << QPointF(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
    }
    p.drawPolygon(star);
  } else {
    p.drawEllipse(c, r, r);
  }
  p.restore();
}

// Per source, a poles entry then a lineations entry, each only when it has vectors. `index` keeps
// the source's position for its colour, and the fold axis goes on the poles entry only, computed
// from the planes themselves.
std::vector<SourceStats> sourceStats(const std::vector<Source>& sources) {
  std::vector<SourceStats> out;
  for (size_t i = 0; i < sources.size(); ++i) {
    const Source& s = sources[i];
    for (bool lin : {false, true}) {
      const std::vector<Vec3> v = lin ? lineationVectors(s) : poleVectors(s);
      if (v.empty()) continue;
      SourceStats st;
      st.source = s.name;
      st.index = static_cast<int>(i);
      st.lineations = lin;
      st.n = static_cast<int>(v.size());
      st.fisher = fisher(v);
      st.eigen = orientationTensor(v);
      st.turned = s.turned;
      st.northOfFile = s.northOfFile;
      if (!lin) st.beta = sourceFoldAxis(s.planes);
      out.push_back(st);
    }
  }
  return out;
}

namespace {
// The fold axis in the command's words: the reason after a cone of "-" in words of its own.
QString betaWords(const FoldAxis& f) {
  // Space-led key=value words appended to a stats line, with "-" for an absent axis or cone.
  QString t = QStringLiteral(" beta=") + (f.axis ? trendPlunge(*f.axis) : QStringLiteral("-")) +
              QStringLiteral(" beta_cone=") + (f.cone ? one(*f.cone) : QStringLiteral("-"));
  // beta_why appears only when there is no cone.
  if (!f.cone) t += QStringLiteral(" beta_why=") + betaWhy(f);
  // beta_sample gives the number of planes actually used when they were a sample.
  if (f.sampledFrom) t += QStringLiteral(" beta_sample=") + QString::number(f.planes);
  return t;
}
}  // namespace

// Machine-readable reason for the CSV and the command line.
QString betaWhy(const FoldAxis& f) {
  switch (f.absent) {
    case FoldAxis::Absent::NoCluster: return QStringLiteral("intersections_do_not_cluster");
    case FoldAxis::Absent::WideCone: return QStringLiteral("cone_wider_than_%1_degrees").arg(kBetaWidestCone);
    case FoldAxis::Absent::FewPlanes: return QStringLiteral("fewer_than_%1_planes").arg(kBetaLeastPlanes);
    case FoldAxis::Absent::No: break;
  }
  // With Absent::No, a present cone gives an empty reason and a missing one reads as too few
  // planes, so a missing cone always has a word.
  return f.cone ? QString() : QStringLiteral("fewer_than_%1_planes").arg(kBetaLeastPlanes);
}

// One command-line line for a source's vectors. Empty input keeps every key with "-" in the same
// order, so lines stay aligned to be read back.
QString statsLine(const QString& source, const std::vector<Vec3>& v, bool lineations, bool withFabric) {
  const QString meanKey = lineations ? QStringLiteral("lineation_mean") : QStringLiteral("pole_mean");
  const QString dash = QStringLiteral("-");
  if (v.empty()) {
    QString line = source + QStringLiteral(" n=0 %1=- a95=- k=- e1=- e3=- S1=- S3=-").arg(meanKey);
    if (withFabric) line += QStringLiteral(" S2=- K=- C=- P=- G=- R=-");
    // Pole lines always end with the beta words, here from an empty FoldAxis.
    if (!lineations) line += betaWords(FoldAxis{});
    return line;
  }
  const FisherStats f = fisher(v);
  const Eigen e = orientationTensor(v);
  auto three = [](double x) { return QString::number(x + 0.0, 'f', 3); };
  // e1 and e3 are printed only where axisDefined allows, otherwise "-"; S3 is appended after the
  // arg chain.
  QString line = QStringLiteral("%1 n=%2 %3=%4 a95=%5 k=%6 e1=%7 e3=%8 S1=%9")
                     .arg(source, QString::number(f.n), meanKey, trendPlunge(f.mean),
                          f.alpha95 ? one(*f.alpha95) : dash, kappaText(f.kappa),
                          axisDefined(e, 0) ? trendPlunge(toLine(e.vector[0])) : dash,
                          axisDefined(e, 2) ? trendPlunge(toLine(e.vector[2])) : dash, three(e.value[0])) +
                 QStringLiteral(" S3=") + three(e.value[2]);
  // --fabric adds S2 and the shape and strength numbers, K and C as "-" when absent.
  if (withFabric) {
    const Fabric fb = fabric(e.value);
    auto opt = [&](const std::optional<double>& x) { return x ? three(*x) : dash; };
    line += QStringLiteral(" S2=%1 K=%2 C=%3 P=%4 G=%5 R=%6")
                .arg(three(e.value[1]), opt(fb.K), opt(fb.C), three(fb.P), three(fb.G), three(fb.R));
  }
  // Only vectors reach this function, so each pole is turned back into its plane for the fold
  // axis.
  if (!lineations) {
    std::vector<Plane> planes;
    planes.reserve(v.size());
    for (const Vec3& pole : v) planes.push_back(planeOfPole(toLine(pole)));
    line += betaWords(sourceFoldAxis(planes));
  }
  return line;
}

// Every row must keep the header's 28 columns in order: 7 leading, 6 axis, 3 eigenvalue, 5 fabric,
// 6 beta, and north.
QStringList statsCsv(const std::vector<SourceStats>& stats, North north) {
  // The last column names the north the trends are in, so a table read later says so itself.
  QStringList out{QStringLiteral("source,kind,n,mean_trend,mean_plunge,a95,k,e1_trend,e1_plunge,e2_trend,e2_plunge,"
                                 "e3_trend,e3_plunge,S1,S2,S3,K,C,P,G,R,beta_trend,beta_plunge,beta_cone,"
                                 "beta_cone_min,beta_why,beta_sample,north")};
  // A plot file holds trends in whatever north it was written in: the net cannot say which.
  const QString northWord = north == North::True ? QStringLiteral("true") : QStringLiteral("magnetic");
  const QString asInFile = QStringLiteral("as in the file");
  // CSV quoting: a cell holding a comma, quote or newline is wrapped in quotes with inner quotes
  // doubled, so say "x" becomes "say ""x""".
  auto quoted = [](QString t) {
    if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n')))
      t = QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return t;
  };
  // Adding 0.0 turns -0.0 into 0.0.
  auto num = [](double x, int places) { return QString::number(x + 0.0, 'f', places); };
  for (const SourceStats& s : stats) {
    const Fabric fb = fabric(s.eigen.value);
    // Missing a95 or kappa leaves the cell empty; an infinite kappa is written "inf".
    QStringList row{quoted(s.source), s.lineations ? QStringLiteral("lineations") : QStringLiteral("poles"),
                    QString::number(s.n), num(s.fisher.mean.trend, 1), num(s.fisher.mean.plunge, 1),
                    s.fisher.alpha95 ? num(*s.fisher.alpha95, 1) : QString(),
                    s.fisher.kappa ? (std::isinf(*s.fisher.kappa) ? QStringLiteral("inf") : num(*s.fisher.kappa, 1))
                                   : QString()};
    for (int a = 0; a < 3; ++a) {
      // e2 counts as defined only when both e1 and e3 are, the same rule statsRow uses.
      const bool defined = a == 1 ? axisDefined(s.eigen, 0) && axisDefined(s.eigen, 2) : axisDefined(s.eigen, a);
      const Line l = toLine(s.eigen.vector[static_cast<size_t>(a)]);
      row << (defined ? num(l.trend, 1) : QString()) << (defined ? num(l.plunge, 1) : QString());
    }
    // Eigenvalues S1, S2, S3 with four places.
    for (double v : s.eigen.value) row << num(v, 4);
    row << (fb.K ? num(*fb.K, 4) : QString()) << (fb.C ? num(*fb.C, 4) : QString()) << num(fb.P, 4)
        << num(fb.G, 4) << num(fb.R, 4);
    // The fold axis of a source's planes, on its poles' row.
    if (s.beta && !s.lineations) {
      const FoldAxis& b = *s.beta;
      row << (b.axis ? num(b.axis->trend, 1) : QString()) << (b.axis ? num(b.axis->plunge, 1) : QString())
          << (b.cone ? num(*b.cone, 1) : QString()) << (b.coneMin ? num(*b.coneMin, 1) : QString()) << betaWhy(b)
          << (b.sampledFrom ? QString::number(b.planes) : QString());
    } else {
      row << QString() << QString() << QString() << QString() << QString() << QString();
    }
    // A plot file's trends are in whatever north it was written in, so its row says "as in the
    // file" rather than the chosen north.
    row << (s.northOfFile ? asInFile : northWord);
    out << row.join(QLatin1Char(','));
  }
  return out;
}

// Rows joined by newlines with a trailing one, as UTF-8.
QByteArray statsCsvBytes(const std::vector<SourceStats>& stats, North north) {
  return (statsCsv(stats, north).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// The 19 column titles, in the order statsRow fills them.
QStringList statsHeader(bool english) {
  // The fabric's shape and strength (Woodcock K and C, Vollmer P, G and R) follow the
  // eigenvalues, as the command's --fabric.
  // The fold axis of each source's planes beside the tensor's axes.
  return english ? QStringList{"Source", "Data", "n", "Mean", "a95", "k", "e1", "e2", "e3", "β-axis", "β cone",
                               "S1", "S2", "S3", "K", "C", "P", "G", "R"}
                 : QStringList{"データ元", "種類", "n", "平均", "a95", "k", "e1", "e2", "e3", "β軸", "β信頼円",
                               "S1", "S2", "S3", "K", "C", "P", "G", "R"};
}

namespace {
// The table's cone: its half-angles, or why there is none; and the sample it is of.
QString betaCell(const FoldAxis& b, bool english) {
  // A cone shows as "a° x b°". Without one, the absence reason is shown, and Absent::No falls
  // through to "under N planes", matching betaWhy.
  QString t;
  if (b.cone && b.coneMin) t = one(*b.cone) + QStringLiteral("° x ") + one(*b.coneMin) + QStringLiteral("°");
  else if (b.absent == FoldAxis::Absent::NoCluster) t = tr(english, "- (交線が集まらない)", "- (no cluster)");
  else if (b.absent == FoldAxis::Absent::WideCone)
    t = tr(english, "- (%1° より広い)", "- (wider than %1°)").arg(kBetaWidestCone);
  else t = tr(english, "- (面 %1 枚未満)", "- (under %1 planes)").arg(kBetaLeastPlanes);
  // The sample note is added to either form.
  if (b.sampledFrom) t += tr(english, " (%2 枚中 %1 枚)", " (sample %1 of %2)").arg(b.planes).arg(b.sampledFrom);
  return t;
}
}  // namespace

// The 19 cells of one table row, in statsHeader's order, with "-" for anything undefined.
QStringList statsRow(const SourceStats& s, bool english) {
  const Fabric fb = fabric(s.eigen.value);
  const QString kind = s.lineations ? tr(english, "線構造", "lineations") : tr(english, "面構造の極", "poles of planes");
  return {s.source,
          kind,
          QString::number(s.n),
          trendPlunge(s.fisher.mean),
          s.fisher.alpha95 ? one(*s.fisher.alpha95) : QStringLiteral("-"),
          kappaText(s.fisher.kappa),
          axisDefined(s.eigen, 0) ? trendPlunge(toLine(s.eigen.vector[0])) : QStringLiteral("-"),
          axisDefined(s.eigen, 0) && axisDefined(s.eigen, 2) ? trendPlunge(toLine(s.eigen.vector[1])) : QStringLiteral("-"),
          axisDefined(s.eigen, 2) ? trendPlunge(toLine(s.eigen.vector[2])) : QStringLiteral("-"),
          s.beta && s.beta->axis ? trendPlunge(*s.beta->axis) : QStringLiteral("-"),
          s.beta ? betaCell(*s.beta, english) : QStringLiteral("-"),
          QString::number(s.eigen.value[0], 'f', 3),
          QString::number(s.eigen.value[1], 'f', 3),
          QString::number(s.eigen.value[2], 'f', 3),
          fb.K ? QString::number(*fb.K + 0.0, 'f', 3) : QStringLiteral("-"),
          fb.C ? QString::number(*fb.C + 0.0, 'f', 3) : QStringLiteral("-"),
          QString::number(fb.P + 0.0, 'f', 3),
          QString::number(fb.G + 0.0, 'f', 3),
          QString::number(fb.R + 0.0, 'f', 3)};
}

// A tab-separated table, header first, one line per entry of `stats`.
QStringList statsTable(const std::vector<SourceStats>& stats, bool english) {
  QStringList out{statsHeader(english).join(QLatin1Char('\t'))};
  for (const SourceStats& s : stats) out << statsRow(s, english).join(QLatin1Char('\t'));
  return out;
}

// The chosen densitySource when it exists and has data of the kind being counted (lineations or
// planes); otherwise the first source that has such data; -1 when none has. Example: densitySource
// 2 with no planes, source 0 with planes, gives 0.
int Plotter::densitySourceIndex() const {
  auto has = [&](size_t i) {
    return options_.lineationDensity ? !sources_[i].lineations.empty() : !sources_[i].planes.empty();
  };
  const int chosen = options_.densitySource;
  if (chosen >= 0 && static_cast<size_t>(chosen) < sources_.size() && has(static_cast<size_t>(chosen))) return chosen;
  for (size_t i = 0; i < sources_.size(); ++i)
    if (has(i)) return static_cast<int>(i);
  return -1;
}

// The same choice for the rose, always by planes, and keyed on the same densitySource option.
int Plotter::roseSourceIndex() const {
  const int chosen = options_.densitySource;
  if (chosen >= 0 && static_cast<size_t>(chosen) < sources_.size() && !sources_[static_cast<size_t>(chosen)].planes.empty())
    return chosen;
  for (size_t i = 0; i < sources_.size(); ++i)
    if (!sources_[i].planes.empty()) return static_cast<int>(i);
  return -1;
}

// New data invalidates every cache. shade_ is not cleared here; it is cleared when densityGrid
// rebuilds the grid.
void Plotter::setSources(std::vector<Source> sources) {
  sources_ = std::move(sources);
  colours_ = sourceColours(sources_);
  derived_ = false;
  circleLayer_ = QImage();
  betaLayer_ = QImage();
  grid_.reset();
  stats_.reset();
}

// Only options that change projection, counting or levels throw caches away. Toggles such as
// poles, legend or language keep them, and stats_ never depends on options.
void Plotter::setOptions(const PlotOptions& o) {
  const bool geometry = o.net != options_.net || o.counting != options_.counting || o.gridSize != options_.gridSize ||
                        o.kambSigma != options_.kambSigma || o.exponential != options_.exponential ||
                        o.lineationDensity != options_.lineationDensity || o.levels != options_.levels ||
                        o.densitySource != options_.densitySource;
  options_ = o;
  if (geometry) {
    derived_ = false;
    grid_.reset();
    circleLayer_ = QImage();
    betaLayer_ = QImage();
  }
}

// Computed once per setSources.
const std::vector<SourceStats>& Plotter::stats() {
  if (!stats_) stats_ = sourceStats(sources_);
  return *stats_;
}

// Built lazily: the grid, its shade levels sorted ascending, one set of contour lines per level,
// and a cleared shade_, so makeShade repaints.
const DensityGrid& Plotter::densityGrid() {
  if (!grid_) {
    // One source's density: an original and its turned copy counted together would be
    // neither's.
    std::vector<Vec3> all;
    if (const int i = densitySourceIndex(); i >= 0) {
      const Source& s = sources_[static_cast<size_t>(i)];
      all = options_.lineationDensity ? lineationVectors(s) : poleVectors(s);
    }
    // A finer grid while the counting is cheap; the cost grows with data times nodes.
    const int size = options_.gridSize > 0 ? options_.gridSize : all.size() <= 3000 ? 121 : 61;
    grid_ = density(all, options_.net, options_.counting, size, options_.kambSigma, options_.exponential);
    shadeLevels_ = options_.levels.empty() ? autoLevels(*grid_) : options_.levels;
    // Sorted order is needed by makeShade's band search and by the key, which colours swatch b
    // with band b+1.
    std::sort(shadeLevels_.begin(), shadeLevels_.end());
    lines_.clear();
    // lines_[k] belongs to shadeLevels_[k].
    for (double level : shadeLevels_) lines_.push_back(contourLines(*grid_, level));
    shade_ = QImage();
  }
  return *grid_;
}

// makeShade checks its cache before calling densityGrid, so callers run densityGrid first; a
// rebuilt grid then clears shade_ and forces a repaint.
void Plotter::makeShade(int W) {
  // The shading at the drawing's own resolution, so band edges are as fine as its pixels:
  // values between the nodes interpolated, each pixel in the band of its value.
  W = std::clamp(W, 64, 2400);
  // Cached by width alone.
  if (shade_.width() == W) return;
  const DensityGrid& g = densityGrid();
  const int bands = static_cast<int>(shadeLevels_.size());
  shade_ = QImage(W, W, QImage::Format_ARGB32_Premultiplied);
  shade_.fill(Qt::transparent);
  // colours[0] stays fully transparent: band 0 means below the lowest level, and such pixels are
  // left unpainted.
  std::vector<QRgb> colours(static_cast<size_t>(bands) + 1, 0);
  for (int b = 1; b <= bands; ++b) colours[static_cast<size_t>(b)] = bandColour(b, bands).rgba();
  const int G = g.size;
  for (int j = 0; j < W && bands > 0; ++j) {
    auto* line = reinterpret_cast<QRgb*>(shade_.scanLine(j));
    // v runs from +1 at the top to -1 at the bottom and u from -1 to +1, both at pixel centres;
    // pixels outside the unit disc are skipped.
    const double v = 1.0 - 2.0 * (j + 0.5) / W;
    for (int i = 0; i < W; ++i) {
      const double u = -1.0 + 2.0 * (i + 0.5) / W;
      if (u * u + v * v > 1.0) continue;
      // Maps (u, v) to grid coordinates with row 0 at the top. x0 and y0 are held to G-2 so that
      // x0+1 and y0+1 stay inside the grid.
      const double gx = (u + 1) / 2 * (G - 1), gy = (1 - v) / 2 * (G - 1);
      const int x0 = std::clamp(static_cast<int>(gx), 0, G - 2), y0 = std::clamp(static_cast<int>(gy), 0, G - 2);
      const double fx = gx - x0, fy = gy - y0;
      double sum = 0, wsum = 0;
      const int xs[2] = {x0, x0 + 1}, ys[2] = {y0, y0 + 1};
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
          const size_t k = static_cast<size_t>(ys[b] * G + xs[a]);
          // Nodes with a negative count carry no value; they are dropped and the remaining weights
          // are renormalised.
          if (g.count[k] < 0) continue;
          // The 1e-9 keeps a node's weight above zero even at an exact corner, so a pixel next to
          // a single valid node still gets its value.
          const double w = (a ? fx : 1 - fx) * (b ? fy : 1 - fy) + 1e-9;
          sum += w * g.value[k];
          wsum += w;
        }
      // All four nodes invalid: the pixel stays transparent.
      if (wsum <= 0) continue;
      const double val = sum / wsum;
      int band = 0;
      while (band < bands && val + 1e-9 >= shadeLevels_[static_cast<size_t>(band)]) ++band;
      if (band > 0) line[i] = colours[static_cast<size_t>(band)];
    }
  }
}

// Fills derivedData_ with one entry per source: projected poles, strikes, projected lineations and
// great circles. It then counts the rose from a single source, and runs once until a cache reset.
void Plotter::derive() {
  if (derived_) return;
  derivedData_.assign(sources_.size(), {});
  std::vector<double> strikes;
  for (size_t i = 0; i < sources_.size(); ++i) {
    const Source& s = sources_[i];
    Derived& d = derivedData_[i];
    d.poles.reserve(s.planes.size());
    for (const Plane& pl : s.planes) {
      d.poles.push_back(project(poleOf(pl), options_.net));
      // Strike is the dip direction minus 90, passed on unwrapped, so a dip direction of 45 gives
      // -45.
      d.strikes.push_back(pl.dipDirection - 90.0);
    }
    for (const Line& l : s.lineations) d.lineations.push_back(project(l, options_.net));
    // Thousands of great circles overlap far below what a pixel shows: attitudes within
    // a degree are drawn as one circle (of the first plane's style).
    const bool many = s.planes.size() > 1000;
    // Key is the rounded dip direction (mod 360) and rounded dip, so 359.6/30 and 0.2/30 share the
    // key (0, 30).
    std::map<std::pair<int, int>, size_t> seen;
    for (size_t k = 0; k < s.planes.size(); ++k) {
      const Plane& pl = s.planes[k];
      if (many) {
        const std::pair<int, int> key{static_cast<int>(std::lround(pl.dipDirection)) % 360,
                                      static_cast<int>(std::lround(pl.dip))};
        // emplace fails for a key already seen, so that plane draws no circle.
        if (!seen.emplace(key, d.circles.size()).second) continue;
      }
      // Thinned sets also get coarser circles, 36 points instead of 72. circlePlane maps each
      // circle back to the plane whose style it takes.
      d.circles.push_back(greatCircle(pl, options_.net, many ? 36 : 72));
      d.circlePlane.push_back(k);
    }
  }
  // The rose counts one source's strikes: an original and its turned copy are two roses.
  const int roseOf = roseSourceIndex();
  // No source with planes leaves the strikes empty, giving empty bins and a total of 0.
  if (roseOf >= 0) strikes = derivedData_[static_cast<size_t>(roseOf)].strikes;
  // Strikes grouped in 10° bins.
  rose_ = roseBins(strikes, 10.0);
  roseTotal_ = static_cast<int>(strikes.size());
  derived_ = true;
}

// Optional 10° grid, then the primitive circle, the N E S W ticks and letters, and a centre cross.
void Plotter::drawNet(QPainter& p) {
  p.setBrush(Qt::NoBrush);
  if (options_.tenDegreeNet) {
    p.setPen(QPen(QColor(190, 190, 190), 0.7));
    // Great circles striking north-south every 10 degrees and small circles about the
    // north-south axis every 10 degrees.
    for (int d = 10; d < 180; d += 10) {
      if (d == 90) continue;
      const Plane pl{d < 90 ? 90.0 : 270.0, d < 90 ? static_cast<double>(d) : 180.0 - d};
      const auto pts = greatCircle(pl, options_.net, 90);
      QPolygonF poly;
      for (const Point2& q : pts) poly << toPixel(q);
      p.drawPolyline(poly);
    }
    for (int a = 10; a < 90; a += 10) {
      // Cones of 10..80° about the two opposite horizontal axes (1,0,0) and (-1,0,0), one for each
      // side of the net.
      for (const Vec3 axis : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}}) {
        for (const auto& run : smallCircle(axis, a, options_.net)) {
          QPolygonF poly;
          for (const Point2& q : run) poly << toPixel(q);
          p.drawPolyline(poly);
        }
      }
    }
    p.drawLine(toPixel({0, -1}), toPixel({0, 1}));
    p.drawLine(toPixel({-1, 0}), toPixel({1, 0}));
  }
  // The primitive's pen thickens with the net: radius/200, at least 1 px.
  p.setPen(QPen(Qt::black, std::max(1.0, radius_ / 200)));
  p.drawEllipse(centre_, radius_, radius_);
  const double tick = radius_ * 0.05;
  QFont f = p.font();
  // The legend's letters are never smaller than these.
  f.setPixelSize(letterPx_);
  p.setFont(f);
  const char* names[] = {"N", "E", "S", "W"};
  for (int i = 0; i < 4; ++i) {
    const double a = i * 90 * kDeg;
    // Screen direction for compass angle a: a = 0 gives (0, -1), up, for N; a = 90° gives (1, 0),
    // right, for E.
    const QPointF dir(std::sin(a), -std::cos(a));
    p.drawLine(centre_ + dir * radius_, centre_ + dir * (radius_ + tick));
    // Each letter is centred 0.8 letter heights beyond its tick, in a box two letters square.
    const QPointF at = centre_ + dir * (radius_ + tick + f.pixelSize() * 0.8);
    const QRectF box(at.x() - f.pixelSize(), at.y() - f.pixelSize(), 2 * f.pixelSize(), 2 * f.pixelSize());
    p.drawText(box, Qt::AlignCenter, QString::fromLatin1(names[i]));
  }
  // The centre.
  p.drawLine(centre_ - QPointF(tick / 2, 0), centre_ + QPointF(tick / 2, 0));
  p.drawLine(centre_ - QPointF(0, tick / 2), centre_ + QPointF(0, tick / 2));
}

// Shading clipped to the net, then the covered marks drawn faintly, then contour lines and labels
// on top. marksSeen is the opacity of those marks, and 0 draws none.
void Plotter::drawContours(QPainter& p, bool vector, double marksSeen) {
  // Run first so the levels exist and a stale shade_ has been cleared before makeShade.
  densityGrid();
  if (shadeLevels_.empty()) return;
  p.save();
  QPainterPath clip;
  clip.addEllipse(centre_, radius_, radius_);
  p.setClipPath(clip);
  // The shading is made at the net's own pixel size and smoothed when the cap forced a smaller
  // image.
  makeShade(static_cast<int>(std::ceil(2 * radius_)));
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(QRectF(centre_.x() - radius_, centre_.y() - radius_, 2 * radius_, 2 * radius_), shade_);
  if (marksSeen > 0) {
    // The crowded marks it covers, faint over it and under its lines: beneath the opaque
    // shading the poles of the shaded source (and of any near it) were gone.
    p.save();
    // Clipping is lifted so marks at the rim are not cut.
    p.setClipping(false);
    p.setOpacity(marksSeen);
    // Marks::Shaded draws only marks lying on painted shade pixels.
    drawData(p, vector, Marks::Shaded);
    p.restore();
  }
  if (options_.contourLines) {
    QFont f = p.font();
    // Labels at 4/5 of the text size, never under 8 px.
    f.setPixelSize(std::max(8, textPx_ * 4 / 5));
    p.setFont(f);
    const QFontMetricsF fm(f);
    for (size_t k = 0; k < lines_.size(); ++k) {
      const QString label = QString::number(shadeLevels_[k], 'g', 3);
      p.setPen(QPen(QColor(90, 20, 10), std::max(1.0, radius_ / 300)));
      p.setBrush(Qt::NoBrush);
      for (const auto& line : lines_[k]) {
        QPolygonF poly;
        for (const Point2& q : line) poly << toPixel(q);
        p.drawPolyline(poly);
        // A label on each line long enough to carry one, at its middle.
        double length = 0;
        for (int i = 1; i < poly.size(); ++i) length += QLineF(poly[i - 1], poly[i]).length();
        // A line shorter than four label widths gets no label: a 30 px label needs 120 px of line.
        if (length < fm.horizontalAdvance(label) * 4) continue;
        // The middle vertex by count, not by length.
        const QPointF at = poly[poly.size() / 2];
        QRectF box = fm.boundingRect(label);
        box.moveCenter(at);
        // A mostly opaque white box a pixel wider than the label keeps it readable over the line.
        p.fillRect(box.adjusted(-1, 0, 1, 0), QColor(255, 255, 255, 220));
        p.drawText(box, Qt::AlignCenter, label);
      }
    }
  }
  p.restore();
}

// derivedData_ must already hold one entry per source; draw runs derive first.
void Plotter::drawBeta(QPainter& p, bool vector) {
  // Each source's own intersections and fold axis: two strata, or a bed and its unfolded
  // copy, each have theirs.
  for (size_t i = 0; i < sources_.size(); ++i) {
    Derived& d = derivedData_[i];
    // Intersections are computed once per source and kept until derive refills derivedData_.
    if (!d.betaMade) {
      d.beta = betaIntersections(betaSample(sources_[i].planes));
      d.betaMade = true;
    }
  }
  const QRectF net(centre_.x() - radius_, centre_.y() - radius_, 2 * radius_, 2 * radius_);
  // Dot radius grows with the net, at least 1 px, at alpha 120.
  const double r = std::max(1.0, radius_ / 250);
  auto dots = [&](QPainter& q, QPointF shift) {
    q.setPen(Qt::NoPen);
    for (size_t i = 0; i < sources_.size(); ++i) {
      QColor c = colourOf(i);
      c.setAlpha(120);
      q.setBrush(c);
      for (const Vec3& v : derivedData_[i].beta) q.drawEllipse(toPixel(project(v, options_.net)) + shift, r, r);
    }
  };
  if (vector) {
    dots(p, QPointF(0, 0));
  } else {
    // Painted once per net and data; a redraw copies the layer.
    if (betaLayer_.isNull() || betaLayerNet_.size() != net.size()) {
      betaLayer_ = QImage(QSize(static_cast<int>(std::ceil(net.width())) + 4, static_cast<int>(std::ceil(net.height())) + 4),
                          QImage::Format_ARGB32_Premultiplied);
      betaLayer_.fill(Qt::transparent);
      QPainter lp(&betaLayer_);
      lp.setRenderHint(QPainter::Antialiasing);
      dots(lp, QPointF(2, 2) - net.topLeft());
      lp.end();
      betaLayerNet_ = net;
    }
    p.drawImage(net.topLeft() - QPointF(2, 2), betaLayer_);
  }
  // The fold axes, as the statistics computed them once per change of data.
  for (const SourceStats& st : stats()) {
    if (st.lineations || !st.beta || !st.beta->axis) continue;
    const FoldAxis& axis = *st.beta;
    const QColor colour = colourOf(static_cast<size_t>(st.index)).darker(150);
    p.setPen(QPen(colour, std::max(1.0, radius_ / 200)));
    p.setBrush(Qt::NoBrush);
    for (const auto& run : foldAxisCone(axis, options_.net)) {
      QPolygonF poly;
      for (const Point2& q : run) poly << toPixel(q);
      p.drawPolyline(poly);
    }
    Style mark;
    mark.mark = QStringLiteral("DCross");
    mark.fill = colour;
    // The axis is marked by a diagonal cross 6 % of the radius across.
    drawMark(p, toPixel(project(*axis.axis, options_.net)), radius_ * 0.06, mark);
  }
}

double markShrink(size_t marks) {
  // Past some hundreds the marks shrink with their number, so the density shading between
  // them stays visible; they never get smaller than a tenth.
  constexpr double kFull = 300;
  return marks > kFull ? std::max(0.1, kFull / static_cast<double>(marks)) : 1.0;
}

void Plotter::drawData(QPainter& p, bool vector, Marks which) {
  auto wanted = [&](const Point2& q) {
    // With Marks::All, or with no shading image, every mark is drawn except under Marks::Shaded,
    // which then draws none.
    if (which == Marks::All || shade_.isNull()) return which != Marks::Shaded;
    // Maps a net point in -1..1 to shade_ pixels; k allows for a shading image capped below the
    // net's size. With radius 300 and a 600 px shade, (0, 0) maps to (300, 300).
    const double k = shade_.width() / (2 * radius_);
    const QPoint at(static_cast<int>((q.x + 1) * radius_ * k), static_cast<int>((1 - q.y) * radius_ * k));
    // A point outside the image counts as unshaded.
    const bool shaded = shade_.valid(at) && qAlpha(shade_.pixel(at)) > 0;
    return shaded == (which == Marks::Shaded);
  };
  size_t marks = 0;
  for (const Source& s : sources_)
    marks += (options_.poles ? s.planes.size() : 0) + (options_.lineations ? s.lineations.size() : 0);
  // A plot file's size is pixels on a net of 500.
  const double scale = radius_ / 250.0 * markShrink(marks);
  // Stamps of each mark for raster drawings: thousands of marks cost one picture each.
  std::map<std::pair<int, int>, QImage> stamps;
  auto stamp = [&](const Style& st, double width, int key1, int key2) -> const QImage& {
    auto it = stamps.find({key1, key2});
    if (it != stamps.end()) return it->second;
    // 4 px beyond the width leaves room for the outline.
    const int side = static_cast<int>(std::ceil(width + 4));
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter q(&img);
    q.setRenderHint(QPainter::Antialiasing);
    drawMark(q, QPointF(side / 2.0, side / 2.0), width, st);
    q.end();
    return stamps.emplace(std::make_pair(key1, key2), std::move(img)).first->second;
  };
  auto put = [&](const QPointF& c, const Style& st, double width, int key1, int key2) {
    if (vector) {
      drawMark(p, c, width, st);
      return;
    }
    const QImage& img = stamp(st, width, key1, key2);
    // Each stamp is centred on the mark's point.
    p.drawImage(QPointF(c.x() - img.width() / 2.0, c.y() - img.height() / 2.0), img);
  };
  for (size_t i = 0; i < sources_.size(); ++i) {
    const Source& s = sources_[i];
    const Derived& d = derivedData_[i];
    const bool ownStyles = s.kind == SourceKind::PlotFile;
    const QColor colour = colourOf(i);
    auto styleOf = [&](int index, bool lineation) {
      // Plot-file marks use the file's own styles, indexed by planeStyle or lineationStyle; other
      // sources get a circle or triangle of size 10 in their colour.
      if (ownStyles) return s.styles[static_cast<size_t>(index)];
      Style st;
      st.mark = lineation ? QStringLiteral("Triangle") : QStringLiteral("Circle");
      st.size = 10;
      st.fill = colour;
      st.frame = colour.darker(160);
      return st;
    };
    if (options_.poles)
      for (size_t k = 0; k < d.poles.size(); ++k) {
        if (!wanted(d.poles[k])) continue;
        const int si = s.planeStyle[k];
        const Style st = styleOf(si, false);
        put(toPixel(d.poles[k]), st, st.size * scale, static_cast<int>(i), si * 2);
      }
    if (options_.lineations)
      for (size_t k = 0; k < d.lineations.size(); ++k) {
        if (!wanted(d.lineations[k])) continue;
        const int si = s.lineationStyle[k];
        const Style st = styleOf(si, true);
        put(toPixel(d.lineations[k]), st, st.size * scale, static_cast<int>(i), si * 2 + 1);
      }
  }
}

// Great circles of every source: directly for vector output or few circles, through a cached layer
// for many raster circles.
void Plotter::drawCircles(QPainter& p, bool vector) {
  size_t total = 0;
  for (const Derived& d : derivedData_) total += d.circles.size();
  if (total == 0) return;
  // Many circles are painted once into a layer of the net's size and reused until the data,
  // the net or the size change: a redraw then only copies it.
  const bool layered = !vector && total > 300;
  const QRectF net(centre_.x() - radius_, centre_.y() - radius_, 2 * radius_, 2 * radius_);
  // Where thousands crowd, the layer lies half seen over the density shading beneath.
  auto putLayer = [&] {
    p.save();
    // The 45 % opacity applies only through the layer; vector output of over 1000 circles draws
    // them opaque.
    if (total > 1000) p.setOpacity(0.45);
    p.drawImage(net.topLeft() - QPointF(2, 2), circleLayer_);
    p.restore();
  };
  // Reused while the net's size is unchanged; data and geometry changes clear circleLayer_.
  if (layered && !circleLayer_.isNull() && circleLayerNet_.size() == net.size()) {
    putLayer();
    return;
  }
  QImage layer;
  QPainter lp;
  QPainter* q = &p;
  QPointF shift(0, 0);
  if (layered) {
    layer = QImage(QSize(static_cast<int>(std::ceil(net.width())) + 4, static_cast<int>(std::ceil(net.height())) + 4),
                   QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    lp.begin(&layer);
    q = &lp;
    // The shift moves the net's corner to (2, 2) inside the layer, matching the offset putLayer
    // draws it back at.
    shift = QPointF(2, 2) - net.topLeft();
  }
  // Thousands are drawn one pixel wide without smoothing, the painter's fast path.
  const double width = total > 1000 ? 0.0 : std::max(0.8, radius_ / 400);
  q->setRenderHint(QPainter::Antialiasing, total <= 1000);
  q->setBrush(Qt::NoBrush);
  for (size_t i = 0; i < sources_.size(); ++i) {
    const Source& s = sources_[i];
    const Derived& d = derivedData_[i];
    const bool ownStyles = s.kind == SourceKind::PlotFile;
    for (size_t k = 0; k < d.circles.size(); ++k) {
      // Plot files colour each circle by the fill of its plane's style, through circlePlane,
      // because thinning drops planes.
      QColor c = ownStyles ? s.styles[static_cast<size_t>(s.planeStyle[d.circlePlane[k]])].fill
                           : colourOf(i);
      q->setPen(QPen(c, width));
      QPolygonF poly;
      poly.reserve(static_cast<int>(d.circles[k].size()));
      for (const Point2& pt : d.circles[k]) poly << toPixel(pt) + shift;
      q->drawPolyline(poly);
    }
  }
  // The new layer is stored and then drawn the same way a reused one would be.
  if (layered) {
    lp.end();
    circleLayer_ = std::move(layer);
    circleLayerNet_ = net;
    putLayer();
  }
}

// For each statistics entry: a mean mark with its α95 cone and, for three or more poles, the
// best-fit girdle and a star at e3.
void Plotter::drawAnalysis(QPainter& p) {
  const auto& st = stats();
  for (const SourceStats& s : st) {
    const int index = s.index;
    // Plot-file sources' analysis is drawn in black, others in their colour darkened.
    const QColor colour = sources_[static_cast<size_t>(index)].kind == SourceKind::PlotFile
                              ? QColor(Qt::black)
                              : colourOf(static_cast<size_t>(index)).darker(140);
    const double w = radius_ * 0.045;
    Style mean;
    mean.mark = s.lineations ? QStringLiteral("Triangle") : QStringLiteral("Rect");
    // A single datum is its own mean: the mark is left hollow so the datum shows through.
    mean.fill = s.n == 1 ? QColor(Qt::transparent) : QColor(Qt::white);
    mean.frame = colour;
    drawMark(p, toPixel(project(s.fisher.mean, options_.net)), w, mean);
    p.setBrush(Qt::NoBrush);
    // The α95 cone is a small circle about the mean.
    if (s.fisher.alpha95) {
      p.setPen(QPen(colour, std::max(1.0, radius_ / 250)));
      for (const auto& run : smallCircle(toVector(s.fisher.mean), *s.fisher.alpha95, options_.net)) {
        QPolygonF poly;
        for (const Point2& q : run) poly << toPixel(q);
        p.drawPolyline(poly);
      }
    }
    // The girdle is the great circle whose pole is e3, the eigenvector of the smallest eigenvalue.
    if (!s.lineations && s.n >= 3) {
      // The best-fit girdle of the poles and its pole, the fold's pi-axis (e3).
      const Line axis = toLine(s.eigen.vector[2]);
      p.setPen(QPen(colour, std::max(1.0, radius_ / 250), Qt::DashLine));
      QPolygonF poly;
      for (const Point2& q : greatCircle(planeOfPole(axis), options_.net, 90)) poly << toPixel(q);
      p.drawPolyline(poly);
      Style star;
      star.mark = QStringLiteral("Star");
      star.fill = Qt::white;
      star.frame = colour;
      drawMark(p, toPixel(project(axis, options_.net)), w * 1.3, star);
    }
  }
}

namespace {
// A text in lines no wider than `width`: broken at blanks where it can be, and inside a word
// (a long file name) where the word alone is wider, so that nothing is cut at the edge.
QStringList wrapped(const QString& text, const QFont& font, QPaintDevice* device, double width,
                    QTextOption::WrapMode mode = QTextOption::WrapAtWordBoundaryOrAnywhere) {
  // Lines come from QTextLayout at the given width (at least 1), each trimmed. Empty text still
  // yields one empty line, so callers can always count heights.
  QTextLayout layout(text, font, device);
  QTextOption option;
  option.setWrapMode(mode);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1.0, width));
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  if (lines.isEmpty()) lines << QString();
  return lines;
}

// A name in at most `most` lines, broken anywhere (a path has few blanks): whole where it fits,
// else its beginning given up, so that its end (the file, the stratum or domain, the turn),
// which tells it from the others, stays.
QStringList nameLines(const QString& name, const QFont& font, QPaintDevice* device, double width, int most) {
  // Binary search for the fewest leading characters to drop, at least one, so that "…" plus the
  // rest fits in `most` lines. This relies on dropping more never needing more lines; the bound
  // name.size() leaves only "…".
  const auto lines = [&](const QString& t) { return wrapped(t, font, device, width, QTextOption::WrapAnywhere); };
  const QStringList whole = lines(name);
  if (whole.size() <= most) return whole;
  const QString dots = QStringLiteral("…");
  qsizetype lo = 1, hi = name.size();  // characters given up at the front
  while (lo < hi) {
    const qsizetype mid = (lo + hi) / 2;
    if (lines(dots + name.mid(mid)).size() <= most) hi = mid;
    else lo = mid + 1;
  }
  return lines(dots + name.mid(lo));
}

// Each line gets its own row of height lh from y downward; TextDontClip lets glyphs overhang the
// row.
void drawLines(QPainter& p, const QStringList& lines, double x, double y, double width, double lh, int align) {
  for (qsizetype i = 0; i < lines.size(); ++i)
    p.drawText(QRectF(x, y + static_cast<double>(i) * lh, width, lh), align | Qt::AlignTop | Qt::TextDontClip, lines[i]);
}
}  // namespace

// Layout from the top: optional title, the N, the rose, the caption. rr is shrunk so that all of
// it stays inside `box`.
void Plotter::drawRose(QPainter& p, const QRectF& box) {
  QFont f = p.font();
  f.setPixelSize(textPx_);
  p.setFont(f);
  const double lh = textPx_ * 1.25;
  // The rose is of one source: named above it when several have planes, with the end of its
  // name (the stratum or domain, and the turn) whatever its length.
  const int of = roseSourceIndex();
  int withPlanes = 0;
  for (const Source& s : sources_) withPlanes += !s.planes.empty();
  QStringList title;
  // A title only when more than one source has planes, in at most two lines.
  if (of >= 0 && withPlanes > 1) title = nameLines(sources_[static_cast<size_t>(of)].name, f, p.device(), box.width(), 2);
  const QString caption = tr(options_.english, "走向のローズダイアグラム", "Rose diagram of strikes") +
                          QStringLiteral(" (n=%1, %2)").arg(roseTotal_).arg(tr(options_.english, "10°区間, 面積比例",
                                                                                  "10° bins, area by count"));
  const QStringList captionLines = wrapped(caption, f, p.device(), box.width());
  // Title, the N, the rose and its caption, all inside the box.
  roseTitle_ = title;
  const double titleH = static_cast<double>(title.size()) * lh, northH = textPx_ * 1.6;
  const double captionH = static_cast<double>(captionLines.size()) * lh + 4;
  // Example: a 300×400 box, textPx 20, no title and a two-line caption leave (400 - 32 - 54)/2 =
  // 157, but 38 % of the width is 114, so rr = 114. Never negative.
  const double rr = std::max(0.0, std::min(box.width() * 0.38, (box.height() - titleH - northH - captionH) / 2));
  const QPointF c(box.center().x(), box.top() + titleH + northH + rr);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  drawLines(p, title, box.left(), box.top(), box.width(), lh, Qt::AlignHCenter);
  p.drawEllipse(c, rr, rr);
  p.drawText(QRectF(c.x() - rr, c.y() - rr - f.pixelSize() * 1.6, 2 * rr, f.pixelSize() * 1.4), Qt::AlignCenter,
             QStringLiteral("N"));
  // With no counts (maxCount 0) the circle is drawn without petals.
  const int maxCount = rose_.empty() ? 0 : *std::max_element(rose_.begin(), rose_.end());
  if (maxCount > 0) {
    const QColor fill(90, 110, 160);
    p.setPen(QPen(fill.darker(150), 0.8));
    p.setBrush(fill);
    // Bins span 180°, so each covers 180 divided by the number of bins.
    const double bin = 180.0 / static_cast<double>(rose_.size());
    for (size_t i = 0; i < rose_.size(); ++i) {
      if (!rose_[i]) continue;
      // Petal area grows with the count.
      const double r = rr * std::sqrt(static_cast<double>(rose_[i]) / maxCount);
      // Each bin is drawn twice, at its angle and at the opposite side, 180° on.
      for (double half : {0.0, 180.0}) {
        const double a1 = half + bin * static_cast<double>(i), a2 = a1 + bin;
        QPainterPath path(c);
        // Qt measures counterclockwise from 3 o'clock, compass bearings clockwise from north. Bin
        // 0 (0–10°) starts at 80° and sweeps 10° to 90°, running from 10° east of north up to
        // north.
        path.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90 - a2, a2 - a1);
        path.closeSubpath();
        p.drawPath(path);
      }
    }
  }
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  drawLines(p, captionLines, box.left(), c.y() + rr + 4, box.width(), lh, Qt::AlignHCenter);
}

// Items in a fixed order: net, each source with its optional note, the means key, β-axes,
// statistics lines, and the density key. placeLegend, leftOutWords and the pages all count in this
// order.
std::vector<Plotter::LegendItem> Plotter::legendItems() {
  const bool en = options_.english;
  std::vector<LegendItem> items;
  using Kind = LegendItem::Kind;
  auto add = [&](const QString& t, Kind kind, double indent = 0, std::optional<Style> mark = std::nullopt) {
    items.push_back({t, mark, indent, false, kind});
  };
  add(options_.net == Net::EqualArea ? tr(en, "等積ネット (シュミット), 下半球", "Equal-area net (Schmidt), lower hemisphere")
                                     : tr(en, "等角ネット (ウルフ), 下半球", "Equal-angle net (Wulff), lower hemisphere"),
      Kind::Net);
  for (size_t i = 0; i < sources_.size(); ++i) {
    const Source& s = sources_[i];
    Style sample;
    // A plot file with more than one style shows styles[1] as its sample; any other source shows
    // its colour.
    if (s.kind == SourceKind::PlotFile && s.styles.size() > 1) sample = s.styles[1];
    else {
      sample.fill = colourOf(i);
      sample.frame = sample.fill.darker(160);
    }
    add(s.name + QStringLiteral(": ") +
            tr(en, "面 %1, 線 %2", "%1 planes, %2 lineations").arg(s.planes.size()).arg(s.lineations.size()),
        Kind::Source, 1.5, sample);
    QStringList notes;
    if (s.turned) notes << tr(en, "回転した写し", "a turned copy");
    // North is noted only for non-plot-file originals; with both values set, both are given.
    if (s.kind != SourceKind::PlotFile && !s.turned) {
      if (s.magneticNorth && s.trueNorth)
        notes << tr(en, "磁北 %1, 真北 %2", "magnetic north %1, true north %2").arg(s.magneticNorth).arg(s.trueNorth);
      else if (s.trueNorth) notes << tr(en, "真北", "true north");
      else if (s.magneticNorth) notes << tr(en, "磁北", "magnetic north");
    }
    if (s.unreadable) notes << tr(en, "読めない姿勢 %1 (描かない)", "%1 unreadable attitudes (not plotted)").arg(s.unreadable);
    if (!s.problems.isEmpty()) notes << tr(en, "読めない行 %1", "%1 unreadable lines").arg(s.problems.size());
    if (s.failed) notes << tr(en, "読めません", "cannot be read");
    if (!notes.isEmpty()) add(notes.join(QStringLiteral(", ")), Kind::Note, 1.5);
  }
  if (options_.analysis && !stats().empty())
    add(tr(en, "□ 極の平均と α95, △ 線構造の平均, ☆ π軸 (e3) と最適大円",
           "□ mean pole and α95, △ mean lineation, ☆ π-axis (e3) and best-fit girdle"),
        Kind::Means);
  if (options_.betaAxis)
    for (const SourceStats& st : stats()) {
      if (st.lineations || !st.beta) continue;
      add(tr(en, "× β軸 %1: %2", "× β-axis of %1: %2").arg(st.source, foldAxisText(*st.beta, en)), Kind::Beta);
    }
  if (options_.statsOnFigure)
    for (const SourceStats& s : stats()) {
      const FisherStats& f = s.fisher;
      QString t = QStringLiteral("%1 (%2): n=%3, %4 %5, α95 %6, k %7")
                      .arg(s.source, s.lineations ? tr(en, "線構造", "lineations") : tr(en, "極", "poles"),
                           QString::number(s.n), tr(en, "平均", "mean"), trendPlunge(f.mean),
                           f.alpha95 ? one(f.alpha95.value()) + QStringLiteral("°") : QStringLiteral("-"),
                           kappaText(f.kappa));
      if (!s.lineations) {
        // What a fold report needs of the poles: the girdle's pole and the fabric.
        const Fabric fb = fabric(s.eigen.value);
        auto three = [](const std::optional<double>& x) { return x ? QString::number(*x + 0.0, 'f', 2) : QStringLiteral("-"); };
        t += tr(en, ", π軸 (e3) %1, K %2, C %3", ", π-axis (e3) %1, K %2, C %3")
                 .arg(axisDefined(s.eigen, 2) ? trendPlunge(toLine(s.eigen.vector[2])) : QStringLiteral("-"),
                      three(fb.K), three(fb.C));
      }
      t += QStringLiteral(", S1 %1, S3 %2").arg(QString::number(s.eigen.value[0], 'f', 3),
                                                 QString::number(s.eigen.value[2], 'f', 3));
      add(t, Kind::Stats);
    }
  // The key appears only when densityGrid has already produced levels, which is why draw,
  // layoutFor and legendFits call densityGrid first.
  if (options_.contours && !shadeLevels_.empty()) {
    const int of = densitySourceIndex();
    QString what = options_.lineationDensity ? tr(en, "線構造の密度", "Lineation density") : tr(en, "極の密度", "Pole density");
    if (of >= 0) what += tr(en, " (%1)", " of %1").arg(sources_[static_cast<size_t>(of)].name);
    what += options_.counting == Counting::OnePercent
                ? tr(en, " (1%面積, %)", " (1 % area, %)")
                : (options_.exponential ? tr(en, " (指数平滑カム法, σ)", " (exponential Kamb, σ)")
                                        : tr(en, " (カム法, σ)", " (Kamb, σ)"));
    // The key item's flag makes placeLegend reserve room for swatches and draw them.
    items.push_back({what, std::nullopt, 0, true, Kind::Key});
  }
  return items;
}

// Places items in order, top to bottom, filling up to `columns` columns, and returns how many fit,
// stopping at the first that does not. With draw false it only measures, though it still sets the
// painter's font and pen.
size_t Plotter::placeLegend(QPainter& p, const std::vector<LegendItem>& items, const QRectF& box, int px,
                            int columns, bool draw) {
  QFont f = p.font();
  f.setPixelSize(px);
  p.setFont(f);
  p.setPen(Qt::black);
  const double lh = px * 1.3, keyLh = px * 1.45, gap = px * 1.2;
  // Example: 400 px wide, px 10, 2 columns gives a gap of 12 and a column width of 194.
  const double colW = (box.width() - gap * (columns - 1)) / columns;
  int column = 0;
  double y = box.top();
  size_t shown = 0;
  for (const LegendItem& it : items) {
    const double indent = it.indent * px;
    const QStringList lines = wrapped(it.text, f, p.device(), colW - indent);
    // Height is 1.3·px per wrapped line plus 0.35·px; the key adds 1.8 key lines for swatches and
    // labels.
    const double textH = static_cast<double>(lines.size()) * lh + px * 0.35;
    const double h = textH + (it.key ? keyLh * 1.8 : 0);
    if (y + h > box.bottom() + 0.5) {
      // Into the next column, or out of room.
      if (++column >= columns || h > box.height()) break;
      y = box.top();
    }
    if (draw) {
      const double x = box.left() + column * (colW + gap);
      if (it.mark) drawMark(p, QPointF(x + px * 0.6, y + px * 0.7), px * 0.8, *it.mark);
      drawLines(p, lines, x + indent, y, colW - indent, lh, Qt::AlignLeft);
      if (it.key) {
        const int bands = static_cast<int>(shadeLevels_.size());
        // Swatch width is an even share of the column for the bands plus one, at most 3·px.
        const double w = std::min(colW / (bands + 1), px * 3.0);
        const double top = y + textH;
        // Levels as plain numbers: densities of thousands of sigmas in exponent form ran
        // into each other.
        const QFontMetricsF fm(p.font(), p.device());
        for (int b = 0; b < bands; ++b) {
          const QRectF r(x + b * w, top, w, keyLh * 0.7);
          p.fillRect(r, bandColour(b + 1, bands));
          p.drawRect(r);
          const double v = shadeLevels_[static_cast<size_t>(b)];
          // Levels of 100 or more are whole numbers (1234.5 shows "1235"); smaller ones get 3
          // significant digits (2.345 shows "2.35").
          const QString label = std::abs(v) >= 100 ? QString::number(v, 'f', 0) : QString::number(v, 'g', 3);
          const QRectF at(r.left(), r.bottom(), fm.horizontalAdvance(label), keyLh);
          p.drawText(at, Qt::AlignLeft | Qt::AlignTop, label);
          // Each label's rectangle and text are kept in keyLabels_, which drawLegend clears first.
          keyLabels_.push_back({at, label});
        }
      }
    }
    y += h;
    ++shown;
  }
  return shown;
}

// Names what lies from item `from` onward, counted by kind. English is joined "a, b and c",
// Japanese with "、".
QString Plotter::leftOutWords(const std::vector<LegendItem>& items, size_t from) const {
  const bool en = options_.english;
  using Kind = LegendItem::Kind;
  int sources = 0, betas = 0, statLines = 0;
  bool means = false, key = false, net = false;
  for (size_t i = from; i < items.size(); ++i) {
    const Kind k = items[i].kind;
    // A source's note left out after its line was shown is still part of that source.
    sources += k == Kind::Source || (k == Kind::Note && i == from);
    betas += k == Kind::Beta;
    statLines += k == Kind::Stats;
    means = means || k == Kind::Means;
    key = key || k == Kind::Key;
    net = net || k == Kind::Net;
  }
  QStringList what;
  if (net) what << tr(en, "ネットの種類", "the kind of net");
  if (sources)
    what << (sources == 1 ? tr(en, "データ元 1 つの行", "the lines of 1 source")
                          : tr(en, "データ元 %1 つの行", "the lines of %1 sources").arg(sources));
  if (means) what << tr(en, "平均と主軸の記号", "the key to the means and axes");
  if (betas) what << (betas == 1 ? tr(en, "β軸 1 行", "1 β-axis") : tr(en, "β軸 %1 行", "%1 β-axes").arg(betas));
  if (statLines)
    what << (statLines == 1 ? tr(en, "統計 1 行", "1 line of statistics")
                            : tr(en, "統計 %1 行", "%1 lines of statistics").arg(statLines));
  if (key) what << tr(en, "密度の凡例", "the density key");
  if (en && what.size() > 1) return what.mid(0, what.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + what.last();
  return what.join(en ? QStringLiteral(", ") : QStringLiteral("、"));
}

// The legend at the largest letters and fewest columns that fit whole. Otherwise the smallest
// letters in two columns, with a note at the foot saying what is left out and where it is.
void Plotter::drawLegend(QPainter& p, const QRectF& box) {
  const std::vector<LegendItem> items = legendItems();
  legendCut_ = false;
  leftOutNote_.clear();
  pageStarts_.clear();
  legendLines_.clear();
  keyLabels_.clear();
  // Every item's text, shown or not.
  for (const LegendItem& it : items) legendLines_ << it.text;
  if (const auto format = legendFormat(p, items, box)) {
    legendPx_ = format->first;
    placeLegend(p, items, box, format->first, format->second, true);
    return;
  }
  // Still too many at the smallest letters: what does not fit is said, with where it is,
  // never dropped without a word.
  legendCut_ = true;
  legendPx_ = letterPx_;
  const bool en = options_.english;
  QFont f = p.font();
  f.setPixelSize(letterPx_);
  const double lh = letterPx_ * 1.3;
  QStringList note;
  size_t shown = 0;
  QRectF upper;
  // Room for the note at the foot, as many lines as it takes.
  for (int noteLines = 2; noteLines <= 6; ++noteLines) {
    upper = QRectF(box.left(), box.top(), box.width(), box.height() - lh * (noteLines + 0.5));
    p.save();
    // Measured inside save/restore, since placeLegend changes font and pen.
    shown = placeLegend(p, items, upper, letterPx_, 2, false);
    p.restore();
    // While drawPage draws the figure, the remaining items are paginated so the note can name
    // pages; otherwise pageStarts_ stays empty.
    if (paged_) paginateLegend(p, items, pageArea_, shown);
    const int pages = static_cast<int>(pageStarts_.size());
    const QString where =
        !paged_     ? tr(en, "PDF に保存するか印刷すると, 次のページに入ります", "saved as PDF or printed, they go on the pages after this")
        : pages > 1 ? tr(en, "%1 から %2 ページにあります", "on pages %1 to %2").arg(2).arg(pages + 1)
                    : tr(en, "2 ページにあります", "on page 2");
    leftOutNote_ = tr(en, "ここに入らない行: %1 (%2)。", "These lines do not fit here: %1 (%2).").arg(leftOutWords(items, shown), where);
    note = wrapped(leftOutNote_, f, p.device(), box.width());
    if (note.size() <= noteLines) break;
  }
  p.save();
  placeLegend(p, items, upper, letterPx_, 2, true);
  p.restore();
  p.setFont(f);
  p.setPen(Qt::black);
  // The note sits at the box's foot, its last line on the bottom edge.
  drawLines(p, note, box.left(), box.bottom() - lh * note.size(), box.width(), lh, Qt::AlignLeft);
}

// Splits items from `from` onward into pages of three columns at the smallest letters, two lines
// short at top and bottom for the title and the "continued" line. pageStarts_ holds indexes into
// `items`.
void Plotter::paginateLegend(QPainter& p, const std::vector<LegendItem>& items, const QRectF& page, size_t from) {
  pageStarts_.clear();
  const double lh = letterPx_ * 1.3;
  const QRectF box = page.adjusted(0, lh * 2, 0, -lh * 2);
  p.save();
  for (size_t at = from; at < items.size();) {
    pageStarts_.push_back(at);
    const std::vector<LegendItem> rest(items.begin() + static_cast<std::ptrdiff_t>(at), items.end());
    // An item taller than a whole page still goes on one, so the pages come to an end.
    at += std::max<size_t>(1, placeLegend(p, rest, box, letterPx_, 3, false));
  }
  p.restore();
}

// Legend page 1 starts at pageStarts_[0] and is printed as page 2. It needs pageStarts_ from an
// earlier drawPage(…, 0) and a legendItems list unchanged since then.
void Plotter::drawLegendPage(QPainter& p, const QRectF& area, int page) {
  const size_t k = static_cast<size_t>(page - 1);
  if (k >= pageStarts_.size()) return;
  const std::vector<LegendItem> items = legendItems();
  // A page ends where the next begins, or at the end of the items.
  const size_t end = k + 1 < pageStarts_.size() ? pageStarts_[k + 1] : items.size();
  const std::vector<LegendItem> here(items.begin() + static_cast<std::ptrdiff_t>(pageStarts_[k]),
                                     items.begin() + static_cast<std::ptrdiff_t>(std::min(end, items.size())));
  const bool en = options_.english;
  const int pages = static_cast<int>(pageStarts_.size()) + 1;
  const double lh = letterPx_ * 1.3;
  QFont f = p.font();
  f.setPixelSize(letterPx_);
  QFont title = f;
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::black);
  p.drawText(QRectF(area.left(), area.top(), area.width(), lh), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
             tr(en, "ステレオネットの凡例の続き (%1 / %2 ページ)", "Stereonet legend, continued (page %1 of %2)").arg(page + 1).arg(pages));
  // The items in the letters the pages were counted in.
  p.setFont(f);
  placeLegend(p, here, area.adjusted(0, lh * 2, 0, -lh * 2), letterPx_, 3, true);
  // Every page but the last says where the list continues.
  if (page + 1 < pages) {
    p.setFont(f);
    p.drawText(QRectF(area.left(), area.bottom() - lh, area.width(), lh), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
               tr(en, "%1 ページに続きます。", "Continued on page %1.").arg(page + 2));
  }
}

namespace {
using Layout = Plotter::Layout;
// Where the net, the rose (`roseShare` of the side's height at most) and the legend lie in a
// drawing of `area`.
Layout layoutOf(const QRectF& area, const PlotOptions& o, double roseShare = 0.5) {
  Layout l;
  const bool side = o.rose || o.legend;
  // With a side panel, the net is at most 64 % of the width; without one, it is the largest square
  // that fits.
  const double netSide = side ? std::min(area.height(), area.width() * 0.64) : std::min(area.width(), area.height());
  // On an A4 page 3.2 mm and 4.2 mm; on a small window no less than the screen reads.
  l.letterPx = std::max(9, static_cast<int>(std::lround(netSide / 56)));
  l.textPx = std::max({10, l.letterPx, static_cast<int>(std::lround(netSide / 42))});
  // The net sits at the left, centred vertically.
  l.netBox = QRectF(area.left(), area.top() + (area.height() - netSide) / 2, netSide, netSide);
  // The side panel lies right of the net after a 1 % gap, with 3 % margins above and below.
  const QRectF rest(l.netBox.right() + area.width() * 0.01, area.top() + area.height() * 0.03,
                    area.right() - l.netBox.right() - area.width() * 0.02, area.height() * 0.94);
  l.legendBox = rest;
  if (o.rose) {
    // The rose is a square of min(width, share × height), centred, with the legend starting 2 %
    // below it.
    const double rs = std::min(rest.width(), rest.height() * roseShare);
    l.roseBox = QRectF(rest.left() + (rest.width() - rs) / 2, rest.top(), rs, rs);
    l.legendBox.setTop(rest.top() + rs + rest.height() * 0.02);
  }
  return l;
}
}  // namespace

// Sets textPx_ and letterPx_ for all later measuring. With both rose and legend on, it takes the
// first rose share in 0.5, 0.42, 0.34, 0.26 at which the legend fits, shortened by slack × textPx;
// otherwise the 0.5 layout.
Plotter::Layout Plotter::layoutFor(QPainter& p, const QRectF& area, double slack) {
  const Layout l = layoutOf(area, options_);
  textPx_ = l.textPx;
  letterPx_ = l.letterPx;
  if (!options_.legend || !options_.rose) return l;
  // A long legend takes room from the rose, down to about half its size, before its letters
  // would go below the net's or the picture would grow.
  if (options_.contours) densityGrid();
  const std::vector<LegendItem> items = legendItems();
  for (double share : {0.5, 0.42, 0.34, 0.26}) {
    const Layout t = layoutOf(area, options_, share);
    if (legendFormat(p, items, t.legendBox.adjusted(0, 0, 0, -slack * t.textPx))) return t;
  }
  return l;
}

// One column from textPx_ down to the larger of letterPx_ and 3/4 of textPx_, then two columns
// down to letterPx_. Each step takes the smaller of px - 1 and 90 % of px. Example: textPx 45,
// letterPx 33 tries 45, 40, 36, 33.
std::optional<std::pair<int, int>> Plotter::legendFormat(QPainter& p, const std::vector<LegendItem>& items,
                                                         const QRectF& box) {
  // The legend makes room rather than cut: smaller letters, then a second column, never
  // smaller than the net's letters.
  for (int columns : {1, 2}) {
    const int least = columns == 1 ? std::max(letterPx_, textPx_ * 3 / 4) : letterPx_;
    for (int px = textPx_;; px = std::max(least, std::min(px - 1, px * 9 / 10))) {
      // Measuring changes only the letters, which the drawing sets again: no saved state, so
      // a vector picture gains no empty groups.
      if (placeLegend(p, items, box, px, columns, false) == items.size()) return std::make_pair(px, columns);
      if (px <= least) break;
    }
  }
  return std::nullopt;
}

// Measures on a scratch 8×8 image, with 2 text sizes of slack both in layoutFor and off the box's
// foot, so it is stricter than draw itself.
bool Plotter::legendFits(QSize size) {
  if (!options_.legend) return true;
  derive();
  if (options_.contours) densityGrid();
  QImage scratch(8, 8, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&scratch);
  // A little slack: another device may set the same letters a little longer.
  const Layout l = layoutFor(p, QRectF(QPointF(0, 0), QSizeF(size)), 2.0);
  const QRectF box = l.legendBox.adjusted(0, 0, 0, -2.0 * textPx_);
  return legendFormat(p, legendItems(), box).has_value();
}

// Page 0 or less draws the figure with paging on, so a cut legend records its pages. Higher pages
// draw a legend page on white. Either way it returns 1 plus the legend pages known from the last
// pagination.
int Plotter::drawPage(QPainter& p, const QRectF& area, int page) {
  if (page <= 0) {
    paged_ = true;
    pageArea_ = area;
    draw(p, area, true);
    // Reset so screen drawings point to PDF or printing instead of pages.
    paged_ = false;
  } else {
    p.save();
    p.fillRect(area, Qt::white);
    drawLegendPage(p, area, page);
    p.restore();
  }
  return 1 + static_cast<int>(pageStarts_.size());
}

void Plotter::draw(QPainter& p, const QRectF& area, bool vector) {
  derive();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(area, Qt::white);
  // Sets the text sizes before anything is drawn.
  const Layout l = layoutFor(p, area);
  centre_ = l.netBox.center();
  // The primitive takes 42 % of the net box's width, leaving room for ticks and letters.
  radius_ = l.netBox.width() * 0.42;
  // Hundreds of marks go under the shading, so the density shows where they crowd; they are
  // seen faint through it.
  size_t marks = 0;
  for (const Source& s : sources_)
    marks += (options_.poles ? s.planes.size() : 0) + (options_.lineations ? s.lineations.size() : 0);
  // With contours on and more than 300 marks, marks go beneath the shading.
  const bool marksUnder = options_.contours && markShrink(marks) < 1.0;
  bool shaded = false;
  if (marksUnder) {
    // Each mark drawn once: where the shading leaves it bare, whole beneath it; where the
    // shading covers it, faint over it.
    densityGrid();
    shaded = !shadeLevels_.empty();
    if (shaded) makeShade(static_cast<int>(std::ceil(2 * radius_)));
    // With levels, only bare marks go underneath here; drawContours redraws the covered ones
    // faintly. Without levels, all marks go here.
    drawData(p, vector, shaded ? Marks::Bare : Marks::All);
  }
  // Faint-mark opacity is half the shrink factor, clamped to 0.1..0.5: 600 marks give 0.25, and
  // 3000 marks give 0.05, raised to 0.1.
  if (options_.contours) drawContours(p, vector, shaded ? std::clamp(0.5 * markShrink(marks), 0.1, 0.5) : 0.0);
  if (options_.greatCircles) drawCircles(p, vector);
  // Without shading beneath, marks go over the great circles.
  if (!marksUnder) drawData(p, vector);
  if (!options_.smallCircles.empty()) {
    p.setPen(QPen(QColor(0, 110, 160), std::max(1.0, radius_ / 250)));
    p.setBrush(Qt::NoBrush);
    for (const PlotOptions::Cone& c : options_.smallCircles)
      for (const auto& run : smallCircle(toVector(c.axis), c.angle, options_.net)) {
        QPolygonF poly;
        for (const Point2& q : run) poly << toPixel(q);
        p.drawPolyline(poly);
      }
  }
  // Drawn after the data so the primitive and ticks stay on top.
  drawNet(p);
  if (options_.betaAxis) drawBeta(p, vector);
  if (options_.analysis) drawAnalysis(p);
  // Cleared on every draw, so nothing from an earlier drawing remains when the rose or legend is
  // off.
  roseTitle_.clear();
  if (options_.rose) drawRose(p, l.roseBox);
  legendCut_ = false;
  leftOutNote_.clear();
  pageStarts_.clear();
  if (options_.legend) {
    if (options_.contours) densityGrid();
    drawLegend(p, l.legendBox);
  }
  p.restore();
}

// A white image of `size` with the picture drawn over all of it.
QImage Plotter::image(QSize size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  draw(p, QRectF(QPointF(0, 0), QSizeF(size)));
  p.end();
  return img;
}

}  // namespace vantrel::stereonet
