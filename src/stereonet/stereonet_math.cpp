#include "stereonet/stereonet_math.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <numbers>

namespace vantrel::stereonet {

namespace {
constexpr double kDeg = std::numbers::pi / 180.0;
double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 lower(Vec3 v) { return v.z < 0 ? Vec3{-v.x, -v.y, -v.z} : v; }
}  // namespace

double normaliseAzimuth(double a) {
  double r = std::fmod(a, 360.0);
  if (r < 0) r += 360.0;
  if (r >= 360.0) r -= 360.0;
  return r;
}

Vec3 toVector(const Line& l) {
  const double t = l.trend * kDeg, p = l.plunge * kDeg;
  return {std::cos(p) * std::cos(t), std::cos(p) * std::sin(t), std::sin(p)};
}

Line toLine(Vec3 v) {
  v = lower(v);
  const double len = std::sqrt(dot(v, v));
  if (len == 0) return {};
  const double z = std::clamp(v.z / len, -1.0, 1.0);
  const double h = std::hypot(v.x, v.y) / len;
  Line l;
  l.plunge = std::atan2(z, h) / kDeg;
  l.trend = h < 1e-12 ? 0.0 : normaliseAzimuth(std::atan2(v.y, v.x) / kDeg);
  return l;
}

Line poleOf(const Plane& p) { return {normaliseAzimuth(p.dipDirection + 180.0), 90.0 - p.dip}; }
Plane planeOfPole(const Line& pole) { return {normaliseAzimuth(pole.trend + 180.0), 90.0 - pole.plunge}; }

Plane planeFromStrike(double strike, double dip) {
  if (dip < 0) {
    dip = -dip;
    strike += 180.0;
  }
  dip = std::fmod(dip, 360.0);
  if (dip > 180.0) dip = 360.0 - dip, strike += 180.0;
  // Overturned: a dip of d beyond the vertical to the right is 180 - d to the left.
  if (dip > 90.0) dip = 180.0 - dip, strike += 180.0;
  return {normaliseAzimuth(strike + 90.0), dip};
}

Point2 project(Vec3 v, Net net) {
  v = lower(v);
  const double len = std::sqrt(dot(v, v));
  if (len == 0) return {};
  v = {v.x / len, v.y / len, v.z / len};
  // Equal area: r = sqrt(2) sin(theta / 2) = sqrt(1 - z); equal angle: r = tan(theta / 2)
  // = h / (1 + z); theta is the angle from the vertical, h = sqrt(1 - z^2).
  const double f = net == Net::EqualArea ? 1.0 / std::sqrt(1.0 + v.z) : 1.0 / (1.0 + v.z);
  return {v.y * f, v.x * f};
}

Point2 project(const Line& l, Net net) { return project(toVector(l), net); }

std::optional<Vec3> unproject(Point2 p, Net net) {
  const double r2 = p.x * p.x + p.y * p.y;
  if (r2 > 1.0 + 1e-12) return std::nullopt;
  if (net == Net::EqualArea) {
    const double z = 1.0 - std::min(r2, 1.0);
    const double f = std::sqrt(std::max(0.0, 1.0 + z));  // h / r = sqrt(1 + z)
    return Vec3{p.y * f, p.x * f, z};
  }
  const double d = 1.0 + r2;
  return Vec3{2 * p.y / d, 2 * p.x / d, (1.0 - r2) / d};
}

std::vector<Point2> greatCircle(const Plane& p, Net net, int segments) {
  const double s = (p.dipDirection - 90.0) * kDeg;
  const Vec3 u{std::cos(s), std::sin(s), 0};
  const Vec3 d = toVector(Line{p.dipDirection, p.dip});
  std::vector<Point2> out;
  out.reserve(static_cast<size_t>(segments) + 1);
  for (int i = 0; i <= segments; ++i) {
    const double a = std::numbers::pi * i / segments;
    const double c = std::cos(a), si = std::sin(a);
    Vec3 v{c * u.x + si * d.x, c * u.y + si * d.y, c * u.z + si * d.z};
    // The ends lie on the primitive: keep them there rather than let rounding flip them.
    if (v.z < 0) v.z = 0;
    out.push_back(project(v, net));
  }
  return out;
}

void jacobiEigen(std::array<std::array<double, 3>, 3> a, std::array<double, 3>& values,
                 std::array<Vec3, 3>& vectors) {
  double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int sweep = 0; sweep < 50; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    if (off < 1e-30) break;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (std::abs(a[p][q]) < 1e-300) continue;
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < 3; ++k) {  // columns p, q of A
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {  // rows p, q
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 3; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  std::array<int, 3> order{0, 1, 2};
  std::sort(order.begin(), order.end(), [&](int i, int j) { return a[i][i] > a[j][j]; });
  for (int k = 0; k < 3; ++k) {
    const int i = order[static_cast<size_t>(k)];
    values[static_cast<size_t>(k)] = a[i][i];
    vectors[static_cast<size_t>(k)] = {v[0][i], v[1][i], v[2][i]};
  }
}

Eigen orientationTensor(const std::vector<Vec3>& data) {
  Eigen e;
  e.n = static_cast<int>(data.size());
  if (data.empty()) return e;
  std::array<std::array<double, 3>, 3> t{};
  for (const Vec3& v : data) {
    const double len2 = dot(v, v);
    if (len2 == 0) continue;
    const double c[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t[static_cast<size_t>(i)][static_cast<size_t>(j)] += c[i] * c[j] / len2;
  }
  for (auto& row : t)
    for (double& x : row) x /= e.n;
  jacobiEigen(t, e.value, e.vector);
  for (Vec3& v : e.vector) {
    const double len = std::sqrt(dot(v, v));
    v = lower({v.x / len, v.y / len, v.z / len});
    // An axis on the primitive has two equal ends: the one trending 0 to 180 is named.
    if (std::abs(v.z) < 1e-9 && (v.y < -1e-12 || (std::abs(v.y) <= 1e-12 && v.x < 0))) v = {-v.x, -v.y, -v.z};
  }
  for (double& s : e.value) s = std::max(0.0, s);  // the tensor has no negative eigenvalue
  return e;
}

FisherStats fisher(const std::vector<Vec3>& data) {
  FisherStats f;
  f.n = static_cast<int>(data.size());
  if (data.empty()) return f;
  // Lower-hemisphere vectors of a cluster lying across the primitive point both ways:
  // each is taken on the side of the principal axis before they are summed.
  const Vec3 axis = orientationTensor(data).vector[0];
  Vec3 sum;
  for (const Vec3& v : data) {
    const double len = std::sqrt(dot(v, v));
    if (len == 0) continue;
    const double sgn = dot(v, axis) < 0 ? -1.0 : 1.0;
    sum.x += sgn * v.x / len;
    sum.y += sgn * v.y / len;
    sum.z += sgn * v.z / len;
  }
  const double R = std::sqrt(dot(sum, sum));
  f.resultant = R;
  f.mean = toLine(sum);
  const double N = f.n;
  if (f.n < 2 || R <= 0) return f;
  const double spread = std::max(0.0, N - R);
  f.kappa = spread < 1e-12 * N ? std::numeric_limits<double>::infinity() : (N - 1) / spread;
  // cos a95 = 1 - (N - R) / R * ((1 / p)^(1 / (N - 1)) - 1), p = 0.05.
  const double c = 1.0 - spread / R * (std::pow(1.0 / 0.05, 1.0 / (N - 1)) - 1.0);
  f.alpha95 = std::acos(std::clamp(c, -1.0, 1.0)) / kDeg;
  return f;
}

double countingArea(Counting method, int n, double kambSigma) {
  const double s2 = kambSigma * kambSigma;
  return method == Counting::Kamb ? s2 / (n + s2) : 0.01;
}

DensityGrid density(const std::vector<Vec3>& data, Net net, Counting method, int size, double kambSigma,
                    bool exponential) {
  DensityGrid g;
  g.size = std::max(size, 2);
  g.method = method;
  g.n = static_cast<int>(data.size());
  const double area = countingArea(method, g.n, kambSigma);
  g.coneCos = 1.0 - area;
  g.sigma = std::sqrt(g.n * area * (1.0 - area));
  const size_t cells = static_cast<size_t>(g.size) * static_cast<size_t>(g.size);
  g.count.assign(cells, -1);
  g.value.assign(cells, 0.0);
  // Unit vectors side by side, so the inner loop is three plain arrays.
  std::vector<double> xs, ys, zs;
  xs.reserve(data.size());
  ys.reserve(data.size());
  zs.reserve(data.size());
  for (const Vec3& v : data) {
    const double len = std::sqrt(dot(v, v));
    if (len == 0) continue;
    xs.push_back(v.x / len);
    ys.push_back(v.y / len);
    zs.push_back(v.z / len);
  }
  const size_t m = xs.size();
  const double cut = g.coneCos;
  const double cone = std::acos(std::clamp(cut, -1.0, 1.0));
  // Small cones (many data) look only at the data projected near the node. Both nets draw
  // an angle of the hemisphere at most as long as the angle (in radians) on the unit net,
  // so the data within the cone lie within that distance of the node. Data near the
  // primitive are also kept at the opposite point, where their other end lies.
  // The exponential weights reach beyond the cone: every datum counts at every node.
  exponential = exponential && method == Counting::Kamb;
  const double f = 2.0 * (1.0 + g.n / (kambSigma * kambSigma));
  const double weightSigma = std::sqrt(std::max(0.0, g.n * (f / 2.0 - 1.0))) / f;
  const bool indexed = !exponential && cone < 30.0 * std::numbers::pi / 180.0 && m > 500;
  constexpr int B = 64;
  std::vector<std::vector<size_t>> buckets;
  std::vector<double> bx, by, bz;
  auto bucketOf = [](double c) { return std::clamp(static_cast<int>((c + 1.0) / 2.0 * B), 0, B - 1); };
  if (indexed) {
    buckets.resize(static_cast<size_t>(B * B));
    const double nearRim = std::sin(cone) * 1.1 + 1e-9;
    auto put = [&](double px, double py, double x, double y, double z) {
      bx.push_back(x);
      by.push_back(y);
      bz.push_back(z);
      buckets[static_cast<size_t>(bucketOf(py) * B + bucketOf(px))].push_back(bx.size() - 1);
    };
    for (size_t k = 0; k < m; ++k) {
      const Vec3 v = lower({xs[k], ys[k], zs[k]});
      const Point2 q = project(v, net);
      put(q.x, q.y, v.x, v.y, v.z);
      if (v.z < nearRim) put(-q.x, -q.y, -v.x, -v.y, -v.z);
    }
  }
  const double reach = cone * 1.05 + 2.0 / B;
  for (int row = 0; row < g.size; ++row)
    for (int col = 0; col < g.size; ++col) {
      const Point2 p{-1.0 + 2.0 * col / (g.size - 1), 1.0 - 2.0 * row / (g.size - 1)};
      const auto dir = unproject(p, net);
      if (!dir) continue;
      const double gx = dir->x, gy = dir->y, gz = dir->z;
      int c = 0;
      if (indexed) {
        const int c0 = bucketOf(p.x - reach), c1 = bucketOf(p.x + reach);
        const int r0 = bucketOf(p.y - reach), r1 = bucketOf(p.y + reach);
        for (int br = r0; br <= r1; ++br)
          for (int bc = c0; bc <= c1; ++bc)
            for (size_t k : buckets[static_cast<size_t>(br * B + bc)])
              c += std::abs(gx * bx[k] + gy * by[k] + gz * bz[k]) >= cut;
      } else {
        for (size_t k = 0; k < m; ++k) c += std::abs(gx * xs[k] + gy * ys[k] + gz * zs[k]) >= cut;
      }
      const size_t i = static_cast<size_t>(row * g.size + col);
      g.count[i] = c;
      if (exponential) {
        double sum = 0;
        for (size_t k = 0; k < m; ++k) sum += std::exp(f * (std::abs(gx * xs[k] + gy * ys[k] + gz * zs[k]) - 1.0));
        g.value[i] = weightSigma > 0 ? sum / weightSigma : 0.0;
      } else {
        g.value[i] = method == Counting::Kamb ? (g.sigma > 0 ? c / g.sigma : 0.0) : (g.n ? 100.0 * c / g.n : 0.0);
      }
      g.maxValue = std::max(g.maxValue, g.value[i]);
    }
  return g;
}

std::vector<double> autoLevels(const DensityGrid& g) {
  const double first = g.method == Counting::Kamb ? 2.0 : 1.0;
  double step = first;
  // The first level stays where it is while the others spread out.
  while (std::floor((g.maxValue + 1e-9) / step) + (step > first ? 1 : 0) > 7) step *= 2;
  std::vector<double> out;
  if (first <= g.maxValue + 1e-9) out.push_back(first);
  for (double l = step; l <= g.maxValue + 1e-9; l += step)
    if (l > first + 1e-9) out.push_back(l);
  return out;
}

std::vector<std::vector<Point2>> contourLines(const DensityGrid& g, double level) {
  const int G = g.size;
  auto node = [&](int c, int r) { return static_cast<size_t>(r * G + c); };
  auto at = [&](int c, int r) { return Point2{-1.0 + 2.0 * c / (G - 1), 1.0 - 2.0 * r / (G - 1)}; };
  auto above = [&](int c, int r) { return g.value[node(c, r)] >= level; };
  // Edges: (node * 2) to the right neighbour, (node * 2 + 1) to the one below.
  auto crossing = [&](long edge) {
    const int n = static_cast<int>(edge / 2), c = n % G, r = n / G;
    const int c2 = edge % 2 ? c : c + 1, r2 = edge % 2 ? r + 1 : r;
    const double a = g.value[node(c, r)], b = g.value[node(c2, r2)];
    const double t = a == b ? 0.5 : std::clamp((level - a) / (b - a), 0.0, 1.0);
    const Point2 p = at(c, r), q = at(c2, r2);
    return Point2{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
  };
  std::map<long, std::vector<long>> links;  // edge -> the edges joined to it
  for (int r = 0; r + 1 < G; ++r)
    for (int c = 0; c + 1 < G; ++c) {
      if (g.count[node(c, r)] < 0 || g.count[node(c + 1, r)] < 0 || g.count[node(c, r + 1)] < 0 ||
          g.count[node(c + 1, r + 1)] < 0)
        continue;
      const long top = static_cast<long>(node(c, r)) * 2, bottom = static_cast<long>(node(c, r + 1)) * 2;
      const long left = static_cast<long>(node(c, r)) * 2 + 1, right = static_cast<long>(node(c + 1, r)) * 2 + 1;
      const bool tl = above(c, r), tr = above(c + 1, r), bl = above(c, r + 1), br = above(c + 1, r + 1);
      std::vector<long> cut;
      if (tl != tr) cut.push_back(top);
      if (tr != br) cut.push_back(right);
      if (bl != br) cut.push_back(bottom);
      if (tl != bl) cut.push_back(left);
      auto join = [&](long a, long b) {
        links[a].push_back(b);
        links[b].push_back(a);
      };
      if (cut.size() == 2) {
        join(cut[0], cut[1]);
      } else if (cut.size() == 4) {
        // A saddle: the cell's mean decides which corners the high ground joins.
        const double mean = (g.value[node(c, r)] + g.value[node(c + 1, r)] + g.value[node(c, r + 1)] +
                             g.value[node(c + 1, r + 1)]) / 4;
        if ((mean >= level) == tl) join(top, right), join(bottom, left);
        else join(top, left), join(bottom, right);
      }
    }
  std::vector<std::vector<Point2>> lines;
  std::set<long> used;
  auto walk = [&](long start) {
    std::vector<long> chain{start};
    used.insert(start);
    for (long cur = start;;) {
      long nextEdge = -1;
      for (long e : links[cur])
        if (!used.count(e)) {
          nextEdge = e;
          break;
        }
      if (nextEdge < 0) {
        // A closed ring comes back to its start.
        for (long e : links[cur])
          if (e == start && chain.size() > 2) chain.push_back(start);
        break;
      }
      used.insert(nextEdge);
      chain.push_back(nextEdge);
      cur = nextEdge;
    }
    std::vector<Point2> line;
    for (long e : chain) line.push_back(crossing(e));
    lines.push_back(std::move(line));
  };
  // Open lines from their ends first, then the closed rings.
  for (const auto& [edge, to] : links)
    if (to.size() == 1 && !used.count(edge)) walk(edge);
  for (const auto& [edge, to] : links)
    if (!used.count(edge)) walk(edge);
  return lines;
}

Vec3 rotate(Vec3 v, const Line& axis, double angle) {
  const Vec3 a = toVector(axis);
  const double c = std::cos(angle * kDeg), s = std::sin(angle * kDeg), d = dot(a, v);
  const Vec3 x{a.y * v.z - a.z * v.y, a.z * v.x - a.x * v.z, a.x * v.y - a.y * v.x};
  Vec3 out{v.x * c + x.x * s + a.x * d * (1 - c), v.y * c + x.y * s + a.y * d * (1 - c),
           v.z * c + x.z * s + a.z * d * (1 - c)};
  // A line turned to the horizontal keeps the end it was turned to, not the one rounding
  // just above the horizontal would give.
  if (std::abs(out.z) < 1e-12) out.z = 0;
  return out;
}

Vec3 unfold(Vec3 v, double strike, double dip) {
  // About the strike line the dip turns from the horizontal by +dip: turning back is -dip.
  return rotate(v, Line{normaliseAzimuth(strike), 0}, -dip);
}

Fabric fabric(const std::array<double, 3>& s) {
  Fabric f;
  f.P = s[0] - s[1];
  f.G = 2 * (s[1] - s[2]);
  f.R = 3 * s[2];
  constexpr double tiny = 1e-12;
  if (s[2] > tiny) f.C = std::log(s[0] / s[2]);
  if (s[2] > tiny && s[1] > tiny) {
    const double below = std::log(s[1] / s[2]);
    if (below > 1e-9) f.K = std::log(s[0] / s[1]) / below;
  }
  return f;
}

bool axisDefined(const Eigen& e, int axis) {
  if (e.n == 0) return false;
  constexpr double tol = 1e-9;
  return axis == 0 ? e.value[0] - e.value[1] > tol : axis == 2 ? e.value[1] - e.value[2] > tol : true;
}

std::vector<Plane> betaSample(const std::vector<Plane>& planes, size_t most) {
  if (planes.size() <= most) return planes;
  std::vector<Plane> sample;
  sample.reserve(most);
  for (size_t i = 0; i < most; ++i) sample.push_back(planes[i * planes.size() / most]);
  return sample;
}

namespace {
// The intersections of every pair of planes with the planes each comes from.
struct Pairs {
  std::vector<Vec3> line;
  std::vector<std::pair<int, int>> of;
};
Pairs betaPairs(const std::vector<Plane>& planes) {
  std::vector<Vec3> poles;
  poles.reserve(planes.size());
  for (const Plane& p : planes) poles.push_back(toVector(poleOf(p)));
  Pairs out;
  const double minSin = std::sin(1.0 * kDeg);
  for (size_t i = 0; i < poles.size(); ++i)
    for (size_t j = i + 1; j < poles.size(); ++j) {
      const Vec3& a = poles[i];
      const Vec3& b = poles[j];
      Vec3 x{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
      const double len = std::sqrt(dot(x, x));
      if (len < minSin) continue;
      out.line.push_back(lower({x.x / len, x.y / len, x.z / len}));
      out.of.emplace_back(static_cast<int>(i), static_cast<int>(j));
    }
  return out;
}

// The upper 5 % point of F(2, m): P(F > x) = (1 + 2x / m)^(-m / 2).
double fTwo95(double m) { return m / 2 * (std::pow(0.05, -2.0 / m) - 1); }
}  // namespace

std::vector<Vec3> betaIntersections(const std::vector<Plane>& planes) { return betaPairs(planes).line; }

double betaSmallFoldFactor(int planes) { return planes > 3 ? 1 + 2.5 / (planes - 3) : 1; }

FoldAxis foldAxis(const std::vector<Plane>& planes) {
  FoldAxis f;
  f.planes = static_cast<int>(planes.size());
  f.absent = FoldAxis::Absent::FewPlanes;
  if (f.planes < kBetaLeastPlanes) return f;
  const Pairs pairs = betaPairs(planes);
  f.n = static_cast<int>(pairs.line.size());
  if (pairs.line.empty()) return f;
  const Eigen e = orientationTensor(pairs.line);
  const Vec3 u1 = e.vector[0], u2 = e.vector[1], u3 = e.vector[2];
  const double t1 = e.value[0], gap2 = t1 - e.value[1], gap3 = t1 - e.value[2];
  const double N = f.planes;
  // Intersections of planes of no preferred orientation have no preferred direction either:
  // Bingham's test of uniformity, (15 m / 2) sum (t - 1/3)^2 against chi2(5, 95 %) = 11.07
  // (Bingham 1974; Fisher, Lewis and Embleton 1987, ch. 5). Their tensor is a mean over pairs,
  // whose variance under uniformity is exactly that of N - 1 independent axes: m = N - 1.
  double spread = 0;
  for (double t : e.value) spread += (t - 1.0 / 3) * (t - 1.0 / 3);
  if (gap2 < 1e-9 || 7.5 * (N - 1) * spread < 11.0705) {
    f.absent = FoldAxis::Absent::NoCluster;
    return f;
  }
  // The axis moves towards u2 and u3 by (x.uj)(x.u1) / (t1 - tj) averaged over the pairs
  // (Prentice 1984, Biometrika 71: 147-154). The pairs share their planes, so this mean is a
  // U-statistic: its variance is that of its projection on each plane (Hoeffding 1948, Ann.
  // Math. Statist. 19: 293-325), estimated from each plane's share of the pair terms, psi_i =
  // sum over its pairs / M (Sen 1960): G = N / (N - 1) sum psi_i psi_i'. The cone of the mean
  // of N such terms is Hotelling's: a' G^-1 a <= 2 (N - 1) / (N - 2) F(2, N - 2; 95 %), widened
  // for small folds, where G is too uncertain for Hotelling's (`betaSmallFoldFactor`).
  const double M = static_cast<double>(pairs.line.size());
  std::vector<std::array<double, 2>> psi(planes.size(), {0.0, 0.0});
  for (size_t k = 0; k < pairs.line.size(); ++k) {
    const Vec3& x = pairs.line[k];
    const double a = dot(x, u1);
    const double d2 = a * dot(x, u2) / gap2 / M, d3 = a * dot(x, u3) / gap3 / M;
    for (int p : {pairs.of[k].first, pairs.of[k].second}) {
      psi[static_cast<size_t>(p)][0] += d2;
      psi[static_cast<size_t>(p)][1] += d3;
    }
  }
  double g22 = 0, g23 = 0, g33 = 0;
  for (const auto& s : psi) {
    g22 += s[0] * s[0];
    g23 += s[0] * s[1];
    g33 += s[1] * s[1];
  }
  const double scale = N / (N - 1) * 2 * (N - 1) / (N - 2) * fTwo95(N - 2) * betaSmallFoldFactor(f.planes);
  // The 2 x 2 matrix's eigenvalues and the direction of the larger.
  const double mean = (g22 + g33) / 2, half = std::sqrt(((g22 - g33) / 2) * ((g22 - g33) / 2) + g23 * g23);
  const double big = scale * (mean + half), small = scale * std::max(0.0, mean - half);
  const double widest = std::tan(kBetaWidestCone * kDeg);
  if (!(big < widest * widest)) {
    f.absent = FoldAxis::Absent::WideCone;
    return f;
  }
  const double phi = 0.5 * std::atan2(2 * g23, g22 - g33);
  const double c = std::cos(phi), s = std::sin(phi);
  f.major = {c * u2.x + s * u3.x, c * u2.y + s * u3.y, c * u2.z + s * u3.z};
  f.minor = {-s * u2.x + c * u3.x, -s * u2.y + c * u3.y, -s * u2.z + c * u3.z};
  f.axis = toLine(u1);
  // The cone's rim lies at these tangents of the half-angles from the axis.
  f.cone = std::atan(std::sqrt(big)) / kDeg;
  f.coneMin = std::atan(std::sqrt(small)) / kDeg;
  f.absent = FoldAxis::Absent::No;
  return f;
}

FoldAxis sourceFoldAxis(const std::vector<Plane>& planes) {
  FoldAxis f = foldAxis(betaSample(planes));
  if (planes.size() > kBetaMostPlanes) f.sampledFrom = static_cast<int>(planes.size());
  return f;
}

std::vector<std::vector<Point2>> foldAxisCone(const FoldAxis& f, Net net, int segments) {
  std::vector<std::vector<Point2>> runs;
  if (!f.axis || !f.cone || !f.coneMin) return runs;
  const Vec3 u = toVector(*f.axis);
  const double ta = std::tan(*f.cone * kDeg), tb = std::tan(*f.coneMin * kDeg);
  runs.emplace_back();
  bool lastUp = false;
  for (int i = 0; i <= segments; ++i) {
    const double a = 2 * std::numbers::pi * i / segments;
    const double p = ta * std::cos(a), q = tb * std::sin(a);
    const Vec3 v{u.x + p * f.major.x + q * f.minor.x, u.y + p * f.major.y + q * f.minor.y,
                 u.z + p * f.major.z + q * f.minor.z};
    const bool up = v.z < 0;
    // Where the rim crosses the primitive it goes on from the opposite point.
    if (i > 0 && up != lastUp && !runs.back().empty()) runs.emplace_back();
    lastUp = up;
    runs.back().push_back(project(v, net));
  }
  return runs;
}

std::vector<int> roseBins(const std::vector<double>& strikes, double binDegrees) {
  const int bins = std::max(1, static_cast<int>(std::lround(180.0 / binDegrees)));
  std::vector<int> out(static_cast<size_t>(bins), 0);
  for (double s : strikes) {
    if (!std::isfinite(s)) continue;
    double a = std::fmod(s, 180.0);
    if (a < 0) a += 180.0;
    const int i = std::clamp(static_cast<int>(a / 180.0 * bins), 0, bins - 1);
    ++out[static_cast<size_t>(i)];
  }
  return out;
}

std::optional<std::vector<double>> slashNumbers(const QString& text, int count) {
  const QStringList parts = text.split(QLatin1Char('/'));
  if (parts.size() != count) return std::nullopt;
  std::vector<double> out;
  for (const QString& part : parts) {
    bool ok = false;
    const double v = part.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    out.push_back(v);
  }
  return out;
}

}  // namespace vantrel::stereonet
