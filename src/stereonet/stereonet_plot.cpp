#include "stereonet/stereonet_plot.h"

#include "state/bilingual.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace vantrel::stereonet {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

QString tr(bool english, const char* japanese, const char* eng) {
  return tr2(!english, japanese, eng);
}

QString one(double v) { return QString::number(v + 0.0, 'f', 1); }

QString trendPlunge(const Line& l) {
  QString t = one(l.trend);
  if (t == QLatin1String("360.0")) t = QStringLiteral("0.0");
  return t + QLatin1Char('/') + one(l.plunge);
}

QString kappaText(const std::optional<double>& k) {
  if (!k) return QStringLiteral("-");
  if (std::isinf(*k)) return QStringLiteral("inf");
  return one(*k);
}

// The small circle at `angle` degrees around `axis`, lower hemisphere, as runs of points.
std::vector<std::vector<Point2>> smallCircle(Vec3 axis, double angle, Net net) {
  const double len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  axis = {axis.x / len, axis.y / len, axis.z / len};
  Vec3 u = std::abs(axis.z) < 0.9 ? Vec3{-axis.y, axis.x, 0} : Vec3{0, -axis.z, axis.y};
  const double ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  u = {u.x / ul, u.y / ul, u.z / ul};
  const Vec3 w{axis.y * u.z - axis.z * u.y, axis.z * u.x - axis.x * u.z, axis.x * u.y - axis.y * u.x};
  const double c = std::cos(angle * kDeg), s = std::sin(angle * kDeg);
  std::vector<std::vector<Point2>> runs(1);
  bool lastUp = false;
  for (int i = 0; i <= 120; ++i) {
    const double f = 2 * std::numbers::pi * i / 120;
    const Vec3 v{c * axis.x + s * (std::cos(f) * u.x + std::sin(f) * w.x),
                 c * axis.y + s * (std::cos(f) * u.y + std::sin(f) * w.y),
                 c * axis.z + s * (std::cos(f) * u.z + std::sin(f) * w.z)};
    const bool up = v.z < 0;
    // Where the circle crosses the primitive it goes on from the opposite point.
    if (i > 0 && up != lastUp && !runs.back().empty()) runs.emplace_back();
    lastUp = up;
    runs.back().push_back(project(v, net));
  }
  return runs;
}

QColor bandColour(int band, int bands) {
  const double t = bands <= 1 ? 1.0 : static_cast<double>(band - 1) / (bands - 1);
  // Pale yellow through orange to dark red.
  const QColor a(255, 245, 170), b(240, 120, 30), c(150, 0, 20);
  auto mix = [](QColor x, QColor y, double f) {
    return QColor::fromRgbF(static_cast<float>(x.redF() + (y.redF() - x.redF()) * f),
                            static_cast<float>(x.greenF() + (y.greenF() - x.greenF()) * f),
                            static_cast<float>(x.blueF() + (y.blueF() - x.blueF()) * f));
  };
  return t < 0.5 ? mix(a, b, t * 2) : mix(b, c, (t - 0.5) * 2);
}

}  // namespace

QColor sourceColour(int index) {
  static const QColor colours[] = {QColor(200, 30, 30), QColor(30, 80, 200), QColor(20, 140, 60),
                                   QColor(150, 60, 170), QColor(220, 120, 0), QColor(0, 150, 160)};
  return colours[static_cast<size_t>(index) % std::size(colours)];
}

void drawMark(QPainter& p, QPointF c, double width, const Style& s) {
  const double r = width / 2;
  const QString& m = s.mark;
  p.save();
  if (m == QLatin1String("Cross") || m == QLatin1String("DCross")) {
    p.setPen(QPen(s.fill, std::max(1.5, width / 6), Qt::SolidLine, Qt::FlatCap));
    if (m == QLatin1String("Cross")) {
      p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
      p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
    } else {
      p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
      p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
    }
    p.restore();
    return;
  }
  p.setPen(QPen(s.frame, std::max(1.0, width / 8)));
  p.setBrush(s.fill);
  if (m == QLatin1String("Rect")) {
    p.drawRect(QRectF(c.x() - r, c.y() - r, width, width));
  } else if (m == QLatin1String("Spade")) {
    p.drawPolygon(QPolygonF{{c.x(), c.y() - r}, {c.x() + r, c.y()}, {c.x(), c.y() + r}, {c.x() - r, c.y()}});
  } else if (m == QLatin1String("Triangle") || m == QLatin1String("RTriangle")) {
    const double k = m == QLatin1String("Triangle") ? 1 : -1;
    const double h = r * std::sqrt(3.0) / 2;
    p.drawPolygon(QPolygonF{{c.x(), c.y() - k * r}, {c.x() + h, c.y() + k * r / 2}, {c.x() - h, c.y() + k * r / 2}});
  } else if (m == QLatin1String("Star")) {
    QPolygonF star;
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
      out.push_back(st);
    }
  }
  return out;
}

QString statsLine(const QString& source, const std::vector<Vec3>& v, bool lineations, bool withFabric) {
  const QString meanKey = lineations ? QStringLiteral("lineation_mean") : QStringLiteral("pole_mean");
  const QString dash = QStringLiteral("-");
  if (v.empty()) {
    QString line = source + QStringLiteral(" n=0 %1=- a95=- k=- e1=- e3=- S1=- S3=-").arg(meanKey);
    if (withFabric) line += QStringLiteral(" S2=- K=- C=- P=- G=- R=-");
    return line;
  }
  const FisherStats f = fisher(v);
  const Eigen e = orientationTensor(v);
  auto three = [](double x) { return QString::number(x + 0.0, 'f', 3); };
  QString line = QStringLiteral("%1 n=%2 %3=%4 a95=%5 k=%6 e1=%7 e3=%8 S1=%9")
                     .arg(source, QString::number(f.n), meanKey, trendPlunge(f.mean),
                          f.alpha95 ? one(*f.alpha95) : dash, kappaText(f.kappa),
                          axisDefined(e, 0) ? trendPlunge(toLine(e.vector[0])) : dash,
                          axisDefined(e, 2) ? trendPlunge(toLine(e.vector[2])) : dash, three(e.value[0])) +
                 QStringLiteral(" S3=") + three(e.value[2]);
  if (withFabric) {
    const Fabric fb = fabric(e.value);
    auto opt = [&](const std::optional<double>& x) { return x ? three(*x) : dash; };
    line += QStringLiteral(" S2=%1 K=%2 C=%3 P=%4 G=%5 R=%6")
                .arg(three(e.value[1]), opt(fb.K), opt(fb.C), three(fb.P), three(fb.G), three(fb.R));
  }
  return line;
}

QStringList statsCsv(const std::vector<SourceStats>& stats, North north) {
  // The last column names the north the trends are in, so a table read later says so itself.
  QStringList out{QStringLiteral("source,kind,n,mean_trend,mean_plunge,a95,k,e1_trend,e1_plunge,e2_trend,e2_plunge,"
                                 "e3_trend,e3_plunge,S1,S2,S3,K,C,P,G,R,north")};
  const QString northWord = north == North::True ? QStringLiteral("true") : QStringLiteral("magnetic");
  auto quoted = [](QString t) {
    if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n')))
      t = QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return t;
  };
  auto num = [](double x, int places) { return QString::number(x + 0.0, 'f', places); };
  for (const SourceStats& s : stats) {
    const Fabric fb = fabric(s.eigen.value);
    QStringList row{quoted(s.source), s.lineations ? QStringLiteral("lineations") : QStringLiteral("poles"),
                    QString::number(s.n), num(s.fisher.mean.trend, 1), num(s.fisher.mean.plunge, 1),
                    s.fisher.alpha95 ? num(*s.fisher.alpha95, 1) : QString(),
                    s.fisher.kappa ? (std::isinf(*s.fisher.kappa) ? QStringLiteral("inf") : num(*s.fisher.kappa, 1))
                                   : QString()};
    for (int a = 0; a < 3; ++a) {
      const bool defined = a == 1 ? axisDefined(s.eigen, 0) && axisDefined(s.eigen, 2) : axisDefined(s.eigen, a);
      const Line l = toLine(s.eigen.vector[static_cast<size_t>(a)]);
      row << (defined ? num(l.trend, 1) : QString()) << (defined ? num(l.plunge, 1) : QString());
    }
    for (double v : s.eigen.value) row << num(v, 4);
    row << (fb.K ? num(*fb.K, 4) : QString()) << (fb.C ? num(*fb.C, 4) : QString()) << num(fb.P, 4)
        << num(fb.G, 4) << num(fb.R, 4) << northWord;
    out << row.join(QLatin1Char(','));
  }
  return out;
}

QByteArray statsCsvBytes(const std::vector<SourceStats>& stats, North north) {
  return (statsCsv(stats, north).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

QStringList statsHeader(bool english) {
  // The fabric's shape and strength (Woodcock K and C, Vollmer P, G and R) follow the
  // eigenvalues, as the command's --fabric.
  return english ? QStringList{"Source", "Data", "n", "Mean", "a95", "k", "e1", "e2", "e3", "S1", "S2", "S3",
                               "K", "C", "P", "G", "R"}
                 : QStringList{"データ元", "種類", "n", "平均", "a95", "k", "e1", "e2", "e3", "S1", "S2", "S3",
                               "K", "C", "P", "G", "R"};
}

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
          QString::number(s.eigen.value[0], 'f', 3),
          QString::number(s.eigen.value[1], 'f', 3),
          QString::number(s.eigen.value[2], 'f', 3),
          fb.K ? QString::number(*fb.K + 0.0, 'f', 3) : QStringLiteral("-"),
          fb.C ? QString::number(*fb.C + 0.0, 'f', 3) : QStringLiteral("-"),
          QString::number(fb.P + 0.0, 'f', 3),
          QString::number(fb.G + 0.0, 'f', 3),
          QString::number(fb.R + 0.0, 'f', 3)};
}

QStringList statsTable(const std::vector<SourceStats>& stats, bool english) {
  QStringList out{statsHeader(english).join(QLatin1Char('\t'))};
  for (const SourceStats& s : stats) out << statsRow(s, english).join(QLatin1Char('\t'));
  return out;
}

void Plotter::setSources(std::vector<Source> sources) {
  sources_ = std::move(sources);
  derived_ = false;
  circleLayer_ = QImage();
  grid_.reset();
  stats_.reset();
}

void Plotter::setOptions(const PlotOptions& o) {
  const bool geometry = o.net != options_.net || o.counting != options_.counting || o.gridSize != options_.gridSize ||
                        o.kambSigma != options_.kambSigma || o.exponential != options_.exponential ||
                        o.lineationDensity != options_.lineationDensity || o.levels != options_.levels;
  options_ = o;
  if (geometry) {
    derived_ = false;
    grid_.reset();
    circleLayer_ = QImage();
  }
}

const std::vector<SourceStats>& Plotter::stats() {
  if (!stats_) stats_ = sourceStats(sources_);
  return *stats_;
}

const DensityGrid& Plotter::densityGrid() {
  if (!grid_) {
    std::vector<Vec3> all;
    for (const Source& s : sources_) {
      const auto v = options_.lineationDensity ? lineationVectors(s) : poleVectors(s);
      all.insert(all.end(), v.begin(), v.end());
    }
    // A finer grid while the counting is cheap; the cost grows with data times nodes.
    const int size = options_.gridSize > 0 ? options_.gridSize : all.size() <= 3000 ? 121 : 61;
    grid_ = density(all, options_.net, options_.counting, size, options_.kambSigma, options_.exponential);
    shadeLevels_ = options_.levels.empty() ? autoLevels(*grid_) : options_.levels;
    std::sort(shadeLevels_.begin(), shadeLevels_.end());
    lines_.clear();
    for (double level : shadeLevels_) lines_.push_back(contourLines(*grid_, level));
    shade_ = QImage();
  }
  return *grid_;
}

void Plotter::makeShade(int W) {
  // The shading at the drawing's own resolution, so band edges are as fine as its pixels:
  // values between the nodes interpolated, each pixel in the band of its value.
  W = std::clamp(W, 64, 2400);
  if (shade_.width() == W) return;
  const DensityGrid& g = densityGrid();
  const int bands = static_cast<int>(shadeLevels_.size());
  shade_ = QImage(W, W, QImage::Format_ARGB32_Premultiplied);
  shade_.fill(Qt::transparent);
  std::vector<QRgb> colours(static_cast<size_t>(bands) + 1, 0);
  for (int b = 1; b <= bands; ++b) colours[static_cast<size_t>(b)] = bandColour(b, bands).rgba();
  const int G = g.size;
  for (int j = 0; j < W && bands > 0; ++j) {
    auto* line = reinterpret_cast<QRgb*>(shade_.scanLine(j));
    const double v = 1.0 - 2.0 * (j + 0.5) / W;
    for (int i = 0; i < W; ++i) {
      const double u = -1.0 + 2.0 * (i + 0.5) / W;
      if (u * u + v * v > 1.0) continue;
      const double gx = (u + 1) / 2 * (G - 1), gy = (1 - v) / 2 * (G - 1);
      const int x0 = std::clamp(static_cast<int>(gx), 0, G - 2), y0 = std::clamp(static_cast<int>(gy), 0, G - 2);
      const double fx = gx - x0, fy = gy - y0;
      double sum = 0, wsum = 0;
      const int xs[2] = {x0, x0 + 1}, ys[2] = {y0, y0 + 1};
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
          const size_t k = static_cast<size_t>(ys[b] * G + xs[a]);
          if (g.count[k] < 0) continue;
          const double w = (a ? fx : 1 - fx) * (b ? fy : 1 - fy) + 1e-9;
          sum += w * g.value[k];
          wsum += w;
        }
      if (wsum <= 0) continue;
      const double val = sum / wsum;
      int band = 0;
      while (band < bands && val + 1e-9 >= shadeLevels_[static_cast<size_t>(band)]) ++band;
      if (band > 0) line[i] = colours[static_cast<size_t>(band)];
    }
  }
}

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
      strikes.push_back(pl.dipDirection - 90.0);
    }
    for (const Line& l : s.lineations) d.lineations.push_back(project(l, options_.net));
    // Thousands of great circles overlap far below what a pixel shows: attitudes within
    // a degree are drawn as one circle (of the first plane's style).
    const bool many = s.planes.size() > 1000;
    std::map<std::pair<int, int>, size_t> seen;
    for (size_t k = 0; k < s.planes.size(); ++k) {
      const Plane& pl = s.planes[k];
      if (many) {
        const std::pair<int, int> key{static_cast<int>(std::lround(pl.dipDirection)) % 360,
                                      static_cast<int>(std::lround(pl.dip))};
        if (!seen.emplace(key, d.circles.size()).second) continue;
      }
      d.circles.push_back(greatCircle(pl, options_.net, many ? 36 : 72));
      d.circlePlane.push_back(k);
    }
  }
  rose_ = roseBins(strikes, 10.0);
  roseTotal_ = static_cast<int>(strikes.size());
  derived_ = true;
}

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
  p.setPen(QPen(Qt::black, std::max(1.0, radius_ / 200)));
  p.drawEllipse(centre_, radius_, radius_);
  const double tick = radius_ * 0.05;
  QFont f = p.font();
  f.setPixelSize(std::max(9, static_cast<int>(radius_ * 0.07)));
  p.setFont(f);
  const char* names[] = {"N", "E", "S", "W"};
  for (int i = 0; i < 4; ++i) {
    const double a = i * 90 * kDeg;
    const QPointF dir(std::sin(a), -std::cos(a));
    p.drawLine(centre_ + dir * radius_, centre_ + dir * (radius_ + tick));
    const QPointF at = centre_ + dir * (radius_ + tick + f.pixelSize() * 0.8);
    const QRectF box(at.x() - f.pixelSize(), at.y() - f.pixelSize(), 2 * f.pixelSize(), 2 * f.pixelSize());
    p.drawText(box, Qt::AlignCenter, QString::fromLatin1(names[i]));
  }
  // The centre.
  p.drawLine(centre_ - QPointF(tick / 2, 0), centre_ + QPointF(tick / 2, 0));
  p.drawLine(centre_ - QPointF(0, tick / 2), centre_ + QPointF(0, tick / 2));
}

void Plotter::drawContours(QPainter& p) {
  densityGrid();
  if (shadeLevels_.empty()) return;
  p.save();
  QPainterPath clip;
  clip.addEllipse(centre_, radius_, radius_);
  p.setClipPath(clip);
  makeShade(static_cast<int>(std::ceil(2 * radius_)));
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(QRectF(centre_.x() - radius_, centre_.y() - radius_, 2 * radius_, 2 * radius_), shade_);
  if (options_.contourLines) {
    QFont f = p.font();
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
        if (length < fm.horizontalAdvance(label) * 4) continue;
        const QPointF at = poly[poly.size() / 2];
        QRectF box = fm.boundingRect(label);
        box.moveCenter(at);
        p.fillRect(box.adjusted(-1, 0, 1, 0), QColor(255, 255, 255, 220));
        p.drawText(box, Qt::AlignCenter, label);
      }
    }
  }
  p.restore();
}

namespace {
// The pairs grow with the square of the planes: more than 300 planes are sampled evenly.
std::vector<Plane> betaPlanes(const std::vector<Source>& sources) {
  std::vector<Plane> planes;
  for (const Source& s : sources) planes.insert(planes.end(), s.planes.begin(), s.planes.end());
  if (planes.size() <= 300) return planes;
  std::vector<Plane> sample;
  for (size_t i = 0; i < 300; ++i) sample.push_back(planes[i * planes.size() / 300]);
  return sample;
}
}  // namespace

void Plotter::drawBeta(QPainter& p) {
  const std::vector<Plane> planes = betaPlanes(sources_);
  if (planes.size() < 2) return;
  const std::vector<Vec3> beta = betaIntersections(planes);
  const size_t step = 1;
  const QColor dot(40, 40, 40, 150);
  p.setPen(Qt::NoPen);
  p.setBrush(dot);
  const double r = std::max(1.0, radius_ / 250);
  for (size_t i = 0; i < beta.size(); i += step) p.drawEllipse(toPixel(project(beta[i], options_.net)), r, r);
  const FoldAxis axis = foldAxis(planes);
  if (axis.n == 0) return;
  const QColor colour(0, 90, 40);
  if (axis.cone) {
    p.setPen(QPen(colour, std::max(1.0, radius_ / 200)));
    p.setBrush(Qt::NoBrush);
    for (const auto& run : smallCircle(toVector(axis.axis), *axis.cone, options_.net)) {
      QPolygonF poly;
      for (const Point2& q : run) poly << toPixel(q);
      p.drawPolyline(poly);
    }
  }
  Style mark;
  mark.mark = QStringLiteral("DCross");
  mark.fill = colour;
  drawMark(p, toPixel(project(axis.axis, options_.net)), radius_ * 0.06, mark);
}

void Plotter::drawData(QPainter& p, bool vector) {
  const double scale = radius_ / 250.0;  // a plot file's size is pixels on a net of 500
  // Stamps of each mark for raster drawings: thousands of marks cost one picture each.
  std::map<std::pair<int, int>, QImage> stamps;
  auto stamp = [&](const Style& st, double width, int key1, int key2) -> const QImage& {
    auto it = stamps.find({key1, key2});
    if (it != stamps.end()) return it->second;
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
    p.drawImage(QPointF(c.x() - img.width() / 2.0, c.y() - img.height() / 2.0), img);
  };
  for (size_t i = 0; i < sources_.size(); ++i) {
    const Source& s = sources_[i];
    const Derived& d = derivedData_[i];
    const bool ownStyles = s.kind == SourceKind::PlotFile;
    const QColor colour = sourceColour(static_cast<int>(i));
    auto styleOf = [&](int index, bool lineation) {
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
        const int si = s.planeStyle[k];
        const Style st = styleOf(si, false);
        put(toPixel(d.poles[k]), st, st.size * scale, static_cast<int>(i), si * 2);
      }
    if (options_.lineations)
      for (size_t k = 0; k < d.lineations.size(); ++k) {
        const int si = s.lineationStyle[k];
        const Style st = styleOf(si, true);
        put(toPixel(d.lineations[k]), st, st.size * scale, static_cast<int>(i), si * 2 + 1);
      }
  }
}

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
    if (total > 1000) p.setOpacity(0.45);
    p.drawImage(net.topLeft() - QPointF(2, 2), circleLayer_);
    p.restore();
  };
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
      QColor c = ownStyles ? s.styles[static_cast<size_t>(s.planeStyle[d.circlePlane[k]])].fill
                           : sourceColour(static_cast<int>(i));
      q->setPen(QPen(c, width));
      QPolygonF poly;
      poly.reserve(static_cast<int>(d.circles[k].size()));
      for (const Point2& pt : d.circles[k]) poly << toPixel(pt) + shift;
      q->drawPolyline(poly);
    }
  }
  if (layered) {
    lp.end();
    circleLayer_ = std::move(layer);
    circleLayerNet_ = net;
    putLayer();
  }
}

void Plotter::drawAnalysis(QPainter& p) {
  const auto& st = stats();
  for (const SourceStats& s : st) {
    const int index = s.index;
    const QColor colour = sources_[static_cast<size_t>(index)].kind == SourceKind::PlotFile
                              ? QColor(Qt::black)
                              : sourceColour(index).darker(140);
    const double w = radius_ * 0.045;
    Style mean;
    mean.mark = s.lineations ? QStringLiteral("Triangle") : QStringLiteral("Rect");
    // A single datum is its own mean: the mark is left hollow so the datum shows through.
    mean.fill = s.n == 1 ? QColor(Qt::transparent) : QColor(Qt::white);
    mean.frame = colour;
    drawMark(p, toPixel(project(s.fisher.mean, options_.net)), w, mean);
    p.setBrush(Qt::NoBrush);
    if (s.fisher.alpha95) {
      p.setPen(QPen(colour, std::max(1.0, radius_ / 250)));
      for (const auto& run : smallCircle(toVector(s.fisher.mean), *s.fisher.alpha95, options_.net)) {
        QPolygonF poly;
        for (const Point2& q : run) poly << toPixel(q);
        p.drawPolyline(poly);
      }
    }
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

void Plotter::drawRose(QPainter& p, const QRectF& box) {
  const double rr = std::min(box.width(), box.height()) * 0.38;
  const QPointF c = box.center();
  QFont f = p.font();
  f.setPixelSize(textPx_);
  p.setFont(f);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, rr, rr);
  p.drawText(QRectF(c.x() - rr, c.y() - rr - f.pixelSize() * 1.6, 2 * rr, f.pixelSize() * 1.4), Qt::AlignCenter,
             QStringLiteral("N"));
  const int maxCount = rose_.empty() ? 0 : *std::max_element(rose_.begin(), rose_.end());
  if (maxCount > 0) {
    const QColor fill(90, 110, 160);
    p.setPen(QPen(fill.darker(150), 0.8));
    p.setBrush(fill);
    const double bin = 180.0 / static_cast<double>(rose_.size());
    for (size_t i = 0; i < rose_.size(); ++i) {
      if (!rose_[i]) continue;
      // Petal area grows with the count.
      const double r = rr * std::sqrt(static_cast<double>(rose_[i]) / maxCount);
      for (double half : {0.0, 180.0}) {
        const double a1 = half + bin * static_cast<double>(i), a2 = a1 + bin;
        QPainterPath path(c);
        path.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90 - a2, a2 - a1);
        path.closeSubpath();
        p.drawPath(path);
      }
    }
  }
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  const QString caption = tr(options_.english, "走向のローズダイアグラム", "Rose diagram of strikes") +
                          QStringLiteral(" (n=%1, %2)").arg(roseTotal_).arg(tr(options_.english, "10°区間, 面積比例",
                                                                                  "10° bins, area by count"));
  p.drawText(QRectF(box.left(), c.y() + rr + 4, box.width(), f.pixelSize() * 3.2), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
             caption);
}

void Plotter::drawLegend(QPainter& p, const QRectF& box) {
  const bool en = options_.english;
  QFont f = p.font();
  const int px = textPx_;
  f.setPixelSize(px);
  p.setFont(f);
  p.setPen(Qt::black);
  double y = box.top();
  const double lh = px * 1.45;
  auto line = [&](const QString& t, double indent = 0) {
    // Long lines wrap rather than run out of the picture.
    const QRectF r(box.left() + indent, y, box.width() - indent, box.bottom() - y);
    const QRectF used = p.boundingRect(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, t);
    p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, t);
    y += std::max(lh, used.height() + px * 0.45);
  };
  line(options_.net == Net::EqualArea ? tr(en, "等積ネット (シュミット), 下半球", "Equal-area net (Schmidt), lower hemisphere")
                                      : tr(en, "等角ネット (ウルフ), 下半球", "Equal-angle net (Wulff), lower hemisphere"));
  for (size_t i = 0; i < sources_.size() && y + lh <= box.bottom(); ++i) {
    const Source& s = sources_[i];
    Style sample;
    if (s.kind == SourceKind::PlotFile && s.styles.size() > 1) sample = s.styles[1];
    else {
      sample.fill = sourceColour(static_cast<int>(i));
      sample.frame = sample.fill.darker(160);
    }
    drawMark(p, QPointF(box.left() + px * 0.6, y + px * 0.7), px * 0.8, sample);
    QString t = s.name + QStringLiteral(": ") +
                tr(en, "面 %1, 線 %2", "%1 planes, %2 lineations").arg(s.planes.size()).arg(s.lineations.size());
    line(t, px * 1.5);
    QStringList notes;
    if (s.kind != SourceKind::PlotFile) {
      if (s.magneticNorth && s.trueNorth)
        notes << tr(en, "磁北 %1, 真北 %2", "magnetic north %1, true north %2").arg(s.magneticNorth).arg(s.trueNorth);
      else if (s.trueNorth) notes << tr(en, "真北", "true north");
      else if (s.magneticNorth) notes << tr(en, "磁北", "magnetic north");
    }
    if (s.unreadable) notes << tr(en, "読めない姿勢 %1 (描かない)", "%1 unreadable attitudes (not plotted)").arg(s.unreadable);
    if (!s.problems.isEmpty()) notes << tr(en, "読めない行 %1", "%1 unreadable lines").arg(s.problems.size());
    if (s.failed) notes << tr(en, "読めません", "cannot be read");
    if (!notes.isEmpty() && y + lh <= box.bottom()) line(notes.join(QStringLiteral(", ")), px * 1.5);
  }
  if (options_.analysis && !stats().empty() && y + lh <= box.bottom())
    line(tr(en, "□ 極の平均と α95, △ 線構造の平均, ☆ π軸 (e3) と最適大円",
            "□ mean pole and α95, △ mean lineation, ☆ π-axis (e3) and best-fit girdle"));
  if (options_.betaAxis && y + lh <= box.bottom()) {
    const FoldAxis f = foldAxis(betaPlanes(sources_));
    if (f.n > 0)
      line(tr(en, "× β軸 %1 (交線 %2, 信頼円 %3°)", "× β-axis %1 (%2 intersections, cone %3°)")
               .arg(trendPlunge(f.axis))
               .arg(f.n)
               .arg(f.cone ? one(*f.cone) : QStringLiteral("-")));
  }
  if (options_.statsOnFigure)
    for (const SourceStats& s : stats()) {
      if (y + lh > box.bottom()) break;
      const FisherStats& f = s.fisher;
      line(QStringLiteral("%1 (%2): n=%3, %4 %5, α95 %6, k %7, S1 %8, S3 %9")
               .arg(s.source,
                    s.lineations ? tr(en, "線構造", "lineations") : tr(en, "極", "poles"), QString::number(s.n),
                    tr(en, "平均", "mean"), trendPlunge(f.mean),
                    f.alpha95 ? one(*f.alpha95) + QStringLiteral("°") : QStringLiteral("-"), kappaText(f.kappa),
                    QString::number(s.eigen.value[0], 'f', 3), QString::number(s.eigen.value[2], 'f', 3)));
    }
  if (options_.contours && !shadeLevels_.empty() && y + 2 * lh <= box.bottom()) {
    const QString what = options_.lineationDensity ? tr(en, "線構造の密度", "Lineation density")
                                                   : tr(en, "極の密度", "Pole density");
    line(what + (options_.counting == Counting::OnePercent
                     ? tr(en, " (1%面積, %)", " (1 % area, %)")
                     : (options_.exponential ? tr(en, " (指数平滑カム法, σ)", " (exponential Kamb, σ)")
                                             : tr(en, " (カム法, σ)", " (Kamb, σ)"))));
    const int bands = static_cast<int>(shadeLevels_.size());
    const double w = std::min(box.width() / (bands + 1), px * 3.0);
    for (int b = 0; b < bands; ++b) {
      const QRectF r(box.left() + b * w, y, w, lh * 0.7);
      p.fillRect(r, bandColour(b + 1, bands));
      p.drawRect(r);
      p.drawText(QRectF(r.left(), r.bottom(), w, lh), Qt::AlignLeft | Qt::AlignTop,
                 QString::number(shadeLevels_[static_cast<size_t>(b)], 'g', 3));
    }
    y += lh * 1.8;
  }
}

void Plotter::draw(QPainter& p, const QRectF& area, bool vector) {
  derive();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(area, Qt::white);
  const bool side = options_.rose || options_.legend;
  const double netSide = side ? std::min(area.height(), area.width() * 0.64) : std::min(area.width(), area.height());
  textPx_ = std::clamp(static_cast<int>(netSide / 42), 10, 48);
  const QRectF netBox(area.left(), area.top() + (area.height() - netSide) / 2, netSide, netSide);
  centre_ = netBox.center();
  radius_ = netSide * 0.42;
  if (options_.contours) drawContours(p);
  if (options_.greatCircles) drawCircles(p, vector);
  drawData(p, vector);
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
  drawNet(p);
  if (options_.betaAxis) drawBeta(p);
  if (options_.analysis) drawAnalysis(p);
  if (side) {
    const QRectF rest(netBox.right() + area.width() * 0.01, area.top() + area.height() * 0.03,
                      area.right() - netBox.right() - area.width() * 0.02, area.height() * 0.94);
    QRectF legendBox = rest;
    if (options_.rose) {
      const double rs = std::min(rest.width(), rest.height() * 0.5);
      drawRose(p, QRectF(rest.left() + (rest.width() - rs) / 2, rest.top(), rs, rs));
      legendBox.setTop(rest.top() + rs + rest.height() * 0.02);
    }
    if (options_.legend) {
      if (options_.contours) densityGrid();
      drawLegend(p, legendBox);
    }
  }
  p.restore();
}

QImage Plotter::image(QSize size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  draw(p, QRectF(QPointF(0, 0), QSizeF(size)));
  p.end();
  return img;
}

}  // namespace vantrel::stereonet
