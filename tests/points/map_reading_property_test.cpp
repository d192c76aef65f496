// The map's own reading of attitudes (its table reader, its reading of a run of equal texts
// and its readings kept between drawings) is held to readObservation, which every other
// output reads through, over random point lines: the notations the point panel takes,
// random texts and bytes, extreme numbers, both norths (field 19), lineation targets and
// the lineation of fields 22 and 23, and positions without a declination.
#include "support/bare_map.h"
#include "core/cp932.h"
#include "maps/device_context.h"
#include "maps/map_view.h"
#include "points/observation.h"
#include "points/point_drawing.h"
#include "points/point_table.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <vector>

using namespace vantrel;

namespace {

const char* const kStrikes[] = {
    "N30E", "N30°E", "n60w", "S30W", "s30e", "S30E", "EW", "NS", "WE", "SN", "120", "120.5", "0", "360", "-30",
    "N0E", "N90E", "N90W", "S90E", "N180E", "N30", "N", "S", "E", "W", "NE", "N30EE", "N3OE", "abc", "1e308",
    "1e400", "-1e308", "99999999999999999999", "N1e308E", " N30E ", "\tN30E", "Ｎ３０Ｅ", "", "N30.25E", "N.5E",
    "S.5W", "N-30E", "NaN", "inf", "N30W", "S45E", "SW", "N 30 E", "\"N30E\"", "N30E\"", "北30東"};
const char* const kDips[] = {"45",  "45SE", "45°SE", "45E",   "45W",  "45N",    "45S",  "45NE", "45SW", "0",
                             "90",  "90E",  "95SE",  "180",   "181",  "-45",    "45.5E", "1e308", "1e400", "abc",
                             "SE",  "E",    "",      " 30W ", "３０Ｅ", "20",     "45ES", "45EW", "45 E", "0E"};
const char* const kTargets[] = {"線構造", "Lineation", "層理面", "Boundary", "", "lineation", "線構造 "};
const char* const kNorths[] = {"0", "1", "", "1.0", " 1", "1abc", "2", "-1", "01"};
const char* const kTrends[] = {"", "", "", "N40E", "S10E", "-0-", "0", "abc", "128", "S30W", "n20w", " N40E"};
// Characters of random texts: the code page's letters, digits and marks, blanks, quotes.
const char16_t kRandomChars[] = u"NSEWnsew0123456789.-+ \t°\"eE北東Ｎ３０";

// A random text of up to 8 characters.
QString anyText(std::mt19937& rng) {
  std::uniform_int_distribution<int> length(0, 8), pick(0, static_cast<int>(std::size(kRandomChars)) - 2);
  QString s;
  for (int n = length(rng); n > 0; --n) s += QChar(kRandomChars[pick(rng)]);
  return s;
}

template <size_t N>
QString pickFrom(std::mt19937& rng, const char* const (&pool)[N]) {
  return QString::fromUtf8(pool[std::uniform_int_distribution<size_t>(0, N - 1)(rng)]);
}

// One point line: mostly from the pools, sometimes random texts, sometimes random bytes.
QByteArray anyPointLine(std::mt19937& rng) {
  std::uniform_int_distribution<int> percent(0, 99), place(20, 180);
  if (percent(rng) < 3) {
    // Random bytes after a position (most of them no code page 932).
    QByteArray b = "1," + QByteArray::number(place(rng)) + "," + QByteArray::number(place(rng)) + ",,,";
    for (int n = std::uniform_int_distribution<int>(0, 40)(rng); n > 0; --n)
      b += static_cast<char>(std::uniform_int_distribution<int>(1, 255)(rng));
    b.replace('\r', ' ');
    b.replace('\n', ' ');
    return b;
  }
  auto text = [&](auto& pool) { return percent(rng) < 15 ? anyText(rng) : pickFrom(rng, pool); };
  const QString fields[] = {
      QStringLiteral("1"), QString::number(place(rng)), QString::number(place(rng)), QString(), QStringLiteral("S"),
      text(kTargets), text(kStrikes), text(kDips), QStringLiteral("P*1"), QString(), QStringLiteral("○"),
      QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
      QStringLiteral("0"), QStringLiteral("0"), text(kNorths), QString(), QString(), text(kTrends), text(kDips),
      QStringLiteral("0")};
  QString line;
  for (const QString& f : fields) line += f + QLatin1Char(',');
  return toCp932(line);
}

// A declination that differs from place to place, and none at some places.
std::optional<double> declinationAt(double lat, double lon) {
  const long long y = std::llround(lat * 100000), x = std::llround(lon * 100000);
  if (y % 7 == 0) return std::nullopt;
  return static_cast<double>(x % 41) - 20.25;
}

// Angles as equal: the same azimuth, or both no number.
bool sameAzimuth(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return !std::isfinite(a) && !std::isfinite(b);
  const double d = std::fmod(std::abs(a - b), 360.0);
  return std::min(d, 360 - d) < 1e-6;
}
bool sameNumber(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b;
}

struct Drawing {
  std::map<size_t, std::vector<DrawnAttitude>> marks;  // by table entry
};

Drawing drawLayer(PointTable& table, PointReadingCache* readings) {
  test::BareMap map(200);
  auto& [img, dc, view, settings] = map;
  PointLayerServices services;
  services.declination = declinationAt;
  services.readings = readings;
  Drawing out;
  services.drawn = [&](const DrawnAttitude& d) { out.marks[d.index].push_back(d); };
  chiten_out(dc, view, table, settings, services);
  dc.end();
  return out;
}

// What the map drew for one point, held to its observation. "" when they agree.
std::string disagreement(const Observation& o, const PointRecord& rec, const std::vector<DrawnAttitude>& marks) {
  // The map turns a magnetic reading by the declination where one can be computed.
  const double turn = readingIsTrue(rec) || !o.declinationAtPoint ? 0 : *o.declinationAtPoint;
  const std::optional<double> planeMark = [&]() -> std::optional<double> {
    for (const DrawnAttitude& m : marks)
      if (!m.arrow) return m.azimuth;
    return std::nullopt;
  }();
  if (o.dipDirection) {
    bool found = false;
    for (const DrawnAttitude& m : marks)
      if (!m.arrow && sameNumber(m.dip, o.signedDip) && sameAzimuth(m.azimuth + (m.dip >= 0 ? 90 : -90), *o.dipDirection + turn))
        found = true;
    if (!found) return "the plane's dip direction or signed dip";
  } else if (o.strike) {
    if (!planeMark || !sameAzimuth(*planeMark, *o.strike + turn)) return "the strike without a dip";
  } else if (planeMark && o.problems.isEmpty()) {
    return "a strike-and-dip mark where the observation reads no plane and names nothing";
  }
  std::vector<double> arrows;
  for (const DrawnAttitude& m : marks)
    if (m.arrow) arrows.push_back(m.azimuth);
  if (o.trend) {
    bool found = false;
    for (double a : arrows) found = found || sameAzimuth(a, *o.trend + turn);
    if (!found) return "the lineation's trend";
  } else if (!arrows.empty() && o.problems.isEmpty()) {
    // The map draws an arrow for any trend text of fields 22 and 23, the clinometer's
    // "no lineation" ("-0-") included; the observation reads that as none.
    if (rec.f22.trimmed() != QLatin1String("-0-")) return "an arrow where the observation reads no lineation";
  }
  return {};
}

TEST(MapReadingProperty, TheMapDrawsWhatReadObservationReads) {
  test::TempHome home;
  programState().language_mode = QStringLiteral("English");
  std::mt19937 rng(20261214);
  constexpr int kLines = 4000;
  QByteArray bytes;
  std::vector<QByteArray> lines;
  for (int i = 0; i < kLines; ++i) {
    lines.push_back(anyPointLine(rng));
    bytes += lines.back() + "\r\n";
  }
  const QString path = home.file(QStringLiteral("points.csv"));
  test::writeFileBytes(path, bytes);
  PointTable table;
  chisoumen_read(table, 1, {path});
  ASSERT_GT(table.count(), kLines / 2);

  ObservationContext context;
  context.declination = declinationAt;
  PointReadingCache cache;
  cache.setDeclinationSource(1);
  // Drawn afresh; then with readings kept, made by a first drawing and taken by the next
  // (of the table that drawing normalised, as the main window's table is).
  PointTable kept = table;
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass == 0 ? "fresh" : pass == 1 ? "readings being kept" : "kept readings");
    PointTable fresh = table;
    const Drawing d = pass == 0 ? drawLayer(fresh, nullptr) : drawLayer(kept, &cache);
    int disagreements = 0;
    for (int i = 1; i <= table.count(); ++i) {
      const PointEntry& e = table.at(i);
      const QByteArray& raw = lines.at(static_cast<size_t>(e.fileLine));
      // The other outputs read the line's text with the parser of the point file.
      const PointRecord rec = parsePointLine(fromCp932(raw)).rec;
      ASSERT_TRUE(sameNumber(rec.x, e.x) && sameNumber(rec.y, e.y) && rec.strike == e.strike && rec.dip == e.dip &&
                  rec.target == e.target && rec.f19 == e.f19 && rec.f22 == e.f22 && rec.f23 == e.f23)
          << "the map's table reads line " << e.fileLine + 1 << " otherwise: " << raw.toStdString();
      const Observation o = readObservation(rec, context);
      const auto at = d.marks.find(static_cast<size_t>(i - 1));
      const std::string why = disagreement(o, rec, at == d.marks.end() ? std::vector<DrawnAttitude>{} : at->second);
      if (!why.empty() && ++disagreements <= 10)
        ADD_FAILURE() << why << " at line " << e.fileLine + 1 << ": " << fromCp932(raw).toStdString();
    }
    if (disagreements > 10) ADD_FAILURE() << disagreements << " points disagree in all";
  }
}

}  // namespace
