#include "points/point_drawing.h"

#include "core/basic_number.h"
#include "core/igrf.h"
#include "interaction/link_opening.h"
#include "interaction/polylines.h"
#include "interaction/symbols.h"
#include "maps/primitives.h"
#include "points/observation.h"
#include "points/point_table.h"
#include "points/route_logs.h"
#include "state/program_state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel {

namespace {

constexpr int kBlack = 0x000000;
constexpr int kRed = 0x0000FF;
constexpr int kBlue = 0xFF0000;
constexpr int kMarkWidth = 2;

// Nearest whole number, halves to even; values beyond the int range (from outlandish
// numbers in a file) are held at its ends.
int nearest(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(roundHalfEven(v), -2147483647.0, 2147483647.0));
}

struct Pt {
  double x, y;
};

// The point at distance len in direction deg (clockwise from north) from (x, y); the
// canvas's y grows downwards.
Pt toward(double x, double y, double len, double deg) {
  const double r = deg * std::numbers::pi / 180.0;
  return {x + len * std::sin(r), y - len * std::cos(r)};
}

void line(DeviceContext& dc, Pt a, Pt b, int colour) {
  ld(dc, static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x), static_cast<float>(b.y), 0,
     kMarkWidth, colour);
}

// The lineation arrow: a shaft of 50 k towards a, barbs back to 40 k at a -/+ 10 degrees.
// Callers pass the trend as written (trendTurn), not the strike-like reading.
void lineationArrow(DeviceContext& dc, double px, double py, double k, double a) {
  const Pt p{px, py};
  const Pt tip = toward(px, py, 50 * k, a);
  line(dc, p, tip, kBlue);
  line(dc, tip, toward(px, py, 40 * k, a - 10), kBlue);
  line(dc, tip, toward(px, py, 40 * k, a + 10), kBlue);
}

bool aboveNine(QChar c) {
  const char16_t u = c.unicode();
  if (u < 128) return u > u'9';
  return u >= 0xFF61 && u <= 0xFF9F;
}

// The strike-and-dip mark: the strike line through the point, then the dip tick and its
// text, or for a dip of 0 the cross bar of a horizontal bed.
void strikeDipMark(DeviceContext& dc, double px, double py, double k, double a, double d, const QString& dip,
                   int colour, LabelMemo* memo) {
  line(dc, toward(px, py, 25 * k, a + 180), toward(px, py, 25 * k, a), colour);
  if (d != 0 && !dip.isEmpty()) {
    const Pt e = toward(px, py, 15 * k, d > 0 ? a + 90 : a - 90);
    line(dc, {px, py}, e, colour);
    const QPointF t = dipTextPosition(dip, QPointF(e.x, e.y), a);
    const int size = nearest(30 * k);
    if (memo) LK(dc, nearest(t.x()), nearest(t.y()), size, size, 0, colour, dip, *memo);
    else LK(dc, nearest(t.x()), nearest(t.y()), size, size, 0, colour, dip);
  }
  if (d == 0) line(dc, toward(px, py, 25, a - 90), toward(px, py, 25, a + 90), colour);
}

// Asks for the cache lines of `n` bytes from `p`.
void prefetchBytes(const void* p, size_t n) {
  const auto first = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(63), end = reinterpret_cast<uintptr_t>(p) + n;
  for (uintptr_t a = first; a < end; a += 64) __builtin_prefetch(reinterpret_cast<const void*>(a));
}

bool sameNumber(double a, double b) { return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b); }

// The same mark from its kept offsets: toward() adds len * sin and subtracts len * cos of
// each direction to the point, and the offsets are those very products, so every end and
// the text's place come out to the same bits. The offsets are made again when the reading
// or the mark scale changed, and after field 7 or 8 changed (normaliseField).
void keptStrikeDipMark(DeviceContext& dc, double px, double py, double k, double a, double d, const QString& dip,
                       int colour, PointReadingCache::Slot& slot) {
  PointReadingCache::Slot::Mark& m = slot.mark;
  const bool tick = d != 0 && !dip.isEmpty();
  if (!slot.markValid || !sameNumber(m.a, a) || !sameNumber(m.d, d) || !sameNumber(m.k, k)) {
    auto offset = [](double len, double deg, double& ox, double& oy) {
      const double r = deg * std::numbers::pi / 180.0;
      ox = len * std::sin(r);
      oy = len * std::cos(r);
    };
    offset(25 * k, a + 180, m.strikeX[0], m.strikeY[0]);
    offset(25 * k, a, m.strikeX[1], m.strikeY[1]);
    if (tick) {
      offset(15 * k, d > 0 ? a + 90 : a - 90, m.side[0], m.side[1]);
      const QPointF t = dipTextPosition(dip, QPointF(0, 0), a);
      m.side[2] = t.x();
      m.side[3] = t.y();
    }
    if (d == 0) {
      offset(25, a - 90, m.side[0], m.side[1]);
      offset(25, a + 90, m.side[2], m.side[3]);
    }
    slot.markValid = true;
    m.a = a;
    m.d = d;
    m.k = k;
  }
  line(dc, {px + m.strikeX[0], py - m.strikeY[0]}, {px + m.strikeX[1], py - m.strikeY[1]}, colour);
  if (tick) {
    const Pt e{px + m.side[0], py - m.side[1]};
    line(dc, {px, py}, e, colour);
    const QPointF t = QPointF(e.x, e.y) + QPointF(m.side[2], m.side[3]);
    const int size = nearest(30 * k);
    LK(dc, nearest(t.x()), nearest(t.y()), size, size, 0, colour, dip, slot.dipMemo);
  }
  if (d == 0) line(dc, {px + m.side[0], py - m.side[1]}, {px + m.side[2], py - m.side[3]}, colour);
}

bool declinationCorrected(const PointRecord& rec) { return readingIsTrue(rec); }

// Whether the text holds anything but blanks.
// Blanks are what trimming takes away: a field of only blanks holds no reading.
bool hasNonBlank(const QString& s) {
  return std::any_of(s.begin(), s.end(), [](QChar c) { return !c.isSpace(); });
}

// The same test as the link opening's, so a model drawn here also opens on a click.
bool isModelFolderLink(const QString& link) { return isFolderLink(link); }

// The vertices at indices 1..n, as the line and area drawers take them.
std::vector<double> oneBased(const std::vector<double>& v) {
  std::vector<double> r;
  r.reserve(v.size() + 1);
  r.push_back(0);
  r.insert(r.end(), v.begin(), v.end());
  return r;
}

// The program folder's IGRF model; its file is looked up once per drawing and read (or
// found unchanged) at every mark.
DeclinationFn programDeclination() {
  return [path = modFunction::igrfCoefficientPath()](double lat, double lon) {
    return modFunction::GetDeclinationFrom(path, lat, lon);
  };
}

// Whether the kept text equals the table's. Kept texts are copies of the table's, so most
// comparisons find the very same data; an equal text read anew is adopted, so that the
// next comparison finds the same data again.
bool sameText(QString& kept, const QString& current) {
  if (kept.size() != current.size()) return false;
  if (kept.isEmpty() || kept.constData() == current.constData()) return true;
  if (kept != current) return false;
  kept = current;
  return true;
}

// Whether `next` is `s` itself: the same characters at the same address, or both empty
// (null or not, which no reader of the table tells apart). Setting `s` to it would change
// nothing a reader can see.
bool sameData(const QString& s, const QString& next) {
  return s.size() == next.size() && (s.isEmpty() || s.constData() == next.constData());
}

// Whether field 7 or 8 is already trimmed, in capitals and ASCII, as most are ("N30E",
// "45W"): checked in one pass, such a text is what trimming and upper-casing would give
// (in ASCII only a blank, a tab or a line end trims and only a..z change).
bool tidyCapitals(const QString& s) {
  const qsizetype n = s.size();
  const char16_t* const c = reinterpret_cast<const char16_t*>(s.constData());
  auto blank = [](char16_t u) { return u == u' ' || (u >= u'\t' && u <= u'\r'); };
  bool tidy = n == 0 || (!blank(c[0]) && !blank(c[n - 1]));
  for (qsizetype k = 0; tidy && k < n; ++k) tidy = c[k] < 0x80 && !(c[k] >= u'a' && c[k] <= u'z');
  return tidy;
}

// Field 7 or 8 trimmed and in capitals.
QString trimmedCapitals(const QString& s) { return tidyCapitals(s) ? s : s.trimmed().toUpper(); }

// Field 7 or 8 trimmed and in capitals, reusing the last result while the text is the one
// it was made from (`raw` of the slot, or the result itself where the slot keeps no raw
// texts). Returns the text `s` is to hold, or null when it holds it already: the table is
// written only where a text changes, so that entries it shares with a kept read stay shared.
const QString* normaliseField(const QString& s, PointReadingCache::Slot& slot, QString PointReadingCache::Slot::*field,
                              QString PointReadingCache::RawTexts::*rawField) {
  QString& normalised = slot.*field;
  // Already the kept result (the usual case from the second drawing on).
  if (s.size() == normalised.size() && s.constData() == normalised.constData() && !s.isEmpty()) return nullptr;
  QString* raw = slot.raw ? &(*slot.raw.*rawField) : &normalised;
  if (sameText(*raw, s)) {
    if (s != normalised) return &normalised;
    // An equal text read anew: kept as the result, so that the next drawing finds it at once.
    normalised = s;
    return nullptr;
  }
  // Another text: the kept reading of the old one and its mark go.
  slot.plane.valid = false;
  slot.markValid = false;
  // Nothing to trim or bring to capitals: the result is `s` itself.
  if (tidyCapitals(s)) {
    if (slot.raw) *raw = s;
    normalised = s;
    return nullptr;
  }
  if (!slot.raw) {
    // Until now both raw texts were the results.
    slot.raw = std::make_unique<PointReadingCache::RawTexts>(PointReadingCache::RawTexts{slot.strike, slot.dip});
    raw = &(*slot.raw.*rawField);
  }
  *raw = s;
  normalised = s.trimmed().toUpper();
  return sameData(s, normalised) ? nullptr : &normalised;
}

}  // namespace

void PointReadingCache::setDeclinationSource(quint64 generation) {
  if (generation == generation_) return;
  slots_.clear();
  generation_ = generation;
}

PointReadingCache::Slot& PointReadingCache::slot(size_t index, size_t count) {
  if (slots_.size() != count) slots_.resize(count);
  return slots_.at(index);
}

bool isAreaSymbol(const QString& symbol) { return isAreaWord(symbol); }

bool isLineSymbol(const QString& symbol) { return isLineWord(symbol); }

bool isLineationTarget(const QString& target) { return isLineationWord(target); }

NumberLabel numberLabel(const QString& field9, bool option9) {
  // The parts are views: only the text shown becomes a string of its own (the first
  // drawing of a survey makes thousands).
  // The first '*' and the first '-' before it, in one pass over the short text (a '-'
  // after the '*' counts as none).
  const char16_t* const c = reinterpret_cast<const char16_t*>(field9.constData());
  const qsizetype n = field9.size();
  qsizetype star = -1, dash = -1;  // star: p - 1
  for (qsizetype k = 0; k < n; ++k) {
    if (c[k] == u'*') {
      star = k;
      break;
    }
    if (c[k] == u'-' && dash < 0) dash = k;
  }
  const QStringView whole(field9);
  const QStringView before = star < 0 ? QStringView() : whole.left(star);
  const QStringView after = star < 0 ? QStringView() : whole.mid(star + 1);
  if (!option9) {
    if (star <= 0) return {field9, kBlack};
    return {(dash >= 0 ? whole.mid(dash + 1, star - dash - 1) : before).toString(), kBlack};
  }
  if (star >= 0 && after.isEmpty()) return {before.toString(), kBlack};
  if (star > 0) return {after.toString(), kRed};
  return {field9, kBlack};
}

QPointF dipTextPosition(const QString& dip, QPointF e, double a) {
  if (dip.isEmpty()) return e;
  if (aboveNine(dip.back())) {
    // The first of E, W, N and S (in that order) that the text holds, found in one pass.
    bool w = false, n = false, s = false;
    for (const QChar ch : dip) {
      switch (ch.unicode()) {
        case u'E': return e + QPointF(10, -30);
        case u'W': w = true; break;
        case u'N': n = true; break;
        case u'S': s = true; break;
        default: break;
      }
    }
    if (w) return e + QPointF(-50, 0);
    if (n) return e + QPointF(0, -20);
    if (s) return e + QPointF(0, 10);
    return e;
  }
  if (a <= 0) return e + QPointF(0, -30);
  if (a < 45) return e + QPointF(10, -30);
  if (a <= 135) return e + QPointF(0, 5);
  if (a < 225) return e + QPointF(-30, -25);
  if (a <= 315) return e + QPointF(-25, -25);
  return e + QPointF(0, -30);
}

int colourValue(double r, double g, double b) {
  auto c = [](double v) {
    // A component within 0..255 (every colour a drawing meets) rounds without the limits.
    if (v >= 0 && v <= 255) return static_cast<int>(roundHalfEven(v));
    return std::isfinite(v) ? std::clamp(nearest(v), 0, 255) : 0;
  };
  return c(r) + 256 * c(g) + 65536 * c(b);
}

void Dip_Strike_Trance(PointTable& table) {
  // Only a table with a text to change is written (and so copied from a read it shares).
  for (size_t i = 0; i < std::as_const(table).entries().size(); ++i) {
    const PointEntry& read = std::as_const(table).entries()[i];
    QString strike = read.strike, dip = read.dip;
    normaliseAttitude(strike, dip);
    if (sameData(read.strike, strike) && sameData(read.dip, dip)) continue;
    PointEntry& e = table.entries()[i];
    e.strike = strike;
    e.dip = dip;
  }
}

namespace {

// One drawing of the layer: what every point's drawing reads, and what it leaves for the
// result (the last declination read reaches Label15, its caption written once).
class PointLayerPass {
 public:
  PointLayerPass(DeviceContext& dc, MapView& view, const PointLayerSettings& settings,
                 const PointLayerServices& services, PointLayerResult& result)
      : dc_(dc),
        view_(view),
        settings_(settings),
        services_(services),
        result_(result),
        declination_(services.declination ? services.declination : programDeclination()),
        language_(programState().language_mode),
        k_(val(settings.Combo8)),
        f_(settings.symbol_size_factor) {
    // The picture in canvas units, for passing over points whose symbol, marks and labels
    // all lie outside it.
    const QImage* picture = dc.target();
    unit_ = dc.displayFactor();
    culling_ = drawing_shortcuts() && picture && unit_ > 0 && dc.painter() && dc.painter()->deviceTransform().isIdentity();
    pictureW_ = culling_ ? picture->width() / unit_ : 0;
    pictureH_ = culling_ ? picture->height() / unit_ : 0;
    // The widest pens of a point's drawing, the same for every point.
    penReach_ = culling_ ? (linePenWidth(3) + circlePenWidth(std::max(2, nearest(f_ * 3))) + 40) / unit_ : 0;
  }

  // Section line A-A' and the route logs, under the points.
  void drawBeneath() {
    float ax = 0, ay = 0, bx = 0, by = 0;
    view_.henkan_px(settings_.sectionX1, settings_.sectionY1, ax, ay);
    view_.henkan_px(settings_.sectionX2, settings_.sectionY2, bx, by);
    ld(dc_, ax, ay, bx, by, 0, 3, kRed);
    if (settings_.Check8)
      drawRouteLogs(dc_, view_, settings_.data_folder, services_.routes ? *services_.routes : routeLogCache());
  }

  // The declinations the points' marks are about to read, computed together ahead of a
  // drawing without kept readings: those of the points with a strike, a dip or a lineation
  // that may lie on the picture (their number and untrimmed dip reach at least as far as
  // what is drawn).
  void prepareDeclinations(const std::vector<PointEntry>& entries) {
    std::vector<modFunction::DeclinationModel::LatLon> points;
    points.reserve(entries.size());
    for (const PointEntry& e : entries) {
      if (!hasNonBlank(e.strike) && !hasNonBlank(e.dip) && !hasNonBlank(e.f22)) continue;
      float px = 0, py = 0;
      view_.henkan_px4(e.x, e.y, px, py);
      if (offPicture(e, px, py, settings_.Check2 ? &e.number : nullptr)) continue;
      // The position as Dip_Strike_Trance_S asks for it.
      points.push_back({e.y / 100000.0, e.x / 100000.0});
    }
    services_.prepareDeclinations(points);
  }

  // The point's number label, by reference: copying its text would touch every label's
  // string at every drawing. Null when no label is drawn.
  const QString* label(const PointEntry& e, float px, float py, PointReadingCache::Slot* kept,
                       std::optional<NumberLabel>& fresh, int& colour) const {
    if (!settings_.Check2 || px == 0 || py == 0) return nullptr;
    if (!kept) {
      fresh = numberLabel(e.number, settings_.Option9);
      colour = fresh->colour;
      return &fresh->text;
    }
    if (!kept->labelValid || kept->labelOption9 != settings_.Option9 || !sameText(kept->labelNumber, e.number)) {
      const NumberLabel l = numberLabel(e.number, settings_.Option9);
      kept->labelValid = true;
      kept->labelOption9 = settings_.Option9;
      kept->labelNumber = e.number;
      // Most labels show the number as it is, sharing its characters: kept once.
      kept->labelIsNumber = !l.text.isEmpty() && sameData(l.text, e.number);
      kept->labelText = kept->labelIsNumber ? QString() : l.text;
      kept->labelColour = l.colour;
    }
    colour = kept->labelColour;
    return &kept->shownLabel();
  }

  // True when the point's symbol, marks and label all lie outside the picture.
  bool offPicture(const PointEntry& e, double px, double py, const QString* labelText) const {
    if (!culling_ || !std::isfinite(px) || !std::isfinite(py)) return false;
    const double s = std::abs(e.size * f_) + 2;
    const double textSize = std::max({std::abs(f_ * 20), std::abs(30 * k_), 1.0});
    const qsizetype chars = std::max(labelText ? labelText->size() : 0, e.dip.size());
    // Generous: the largest symbol, the longest mark with its text offsets, and text
    // glyphs up to two font sizes wide each (a full-width glyph is about one).
    const double reach = 1.5 * s * 5 + std::abs(f_ * e.size * 5) + 60 * std::abs(k_) + 25 + 100 +
                         (static_cast<double>(chars) + 2) * 2 * textSize +
                         penReach_;
    if (!std::isfinite(reach)) return false;
    return px + reach < 0 || py + reach < 0 || px - reach > pictureW_ || py - reach > pictureH_;
  }

  // A boundary point's symbol, its line or area, and its model folder link.
  void drawSymbolAndLines(const PointEntry& e, float px, float py, int markColour, bool unseen) {
    float s = static_cast<float>(e.size * f_);
    static const QString circle = QStringLiteral("○");
    const QString& name = e.symbol.isEmpty() ? circle : e.symbol;
    const bool area = isAreaSymbol(name);
    dc_.setDrawMode(kDrawCopyPen);
    int width = 3;
    if (settings_.Check5 && e.strike.isEmpty()) {
      if (s == 0) s = 2;
      if (unseen) {
      } else if (!area) kigou_out(dc_, px, py, markColour, width, s, name, f_);
      else kigou_out(dc_, px, py, kBlack, width, s, QStringLiteral("□"), f_);
    }
    if (isLineSymbol(name))
      sen_out(dc_, view_, e.vertexCount(), oneBased(e.vx), oneBased(e.vy), nearest(e.size), markColour);
    if (area) {
      if (settings_.Check6) dc_.setDrawMode(kDrawMaskPen);
      kakomi_out(dc_, view_, e.vertexCount(), oneBased(e.vx), oneBased(e.vy), markColour,
                 colourValue(e.line[0], e.line[1], e.line[2]));
      dc_.setDrawMode(kDrawCopyPen);
    }
    // (An empty link is no folder: most points have none.)
    if (!e.link.isEmpty() && isModelFolderLink(e.link)) {
      result_.models_folder = e.link;
      if (services_.Gmap_out) {
        // Another kind of drawing: the primitives check the picture again after it.
        const bool direct = dc_.directPixels();
        endDirectPixels(dc_);
        services_.Gmap_out(dc_, e.link);
        if (direct) beginDirectPixels(dc_);
      }
      dc_.setDrawMode(kDrawCopyPen);
    }
  }

  void drawLabel(const PointEntry& e, float px, float py, const QString& text, int colour,
                 PointReadingCache::Slot* kept) {
    const int size = nearest(f_ * 20);
    if (kept) LK(dc_, nearest(px + 10 + f_ * e.size * 5), nearest(py - 10), size, size, 0, colour, text, kept->numberMemo);
    else LK(dc_, nearest(px + 10 + f_ * e.size * 5), nearest(py - 10), size, size, 0, colour, text);
  }

  // The strike-and-dip mark or lineation arrow of the plane, and the arrow of a lineation.
  void drawAttitudeMarks(size_t index, const PointEntry& e, float px, float py, int markColour, bool attitude,
                         bool lineation, PointReadingCache::Slot* kept) {
    if (attitude) {
      double a = 0, d = 0;
      readPlane(e, a, d, kept);
      if (isLineationTarget(e.target)) {
        lineationArrow(dc_, px, py, k_, a + trendTurn(e.strike));
        if (services_.drawn) services_.drawn({index, true, a + trendTurn(e.strike), d});
      } else {
        if (kept) keptStrikeDipMark(dc_, px, py, k_, a, d, e.dip, markColour, *kept);
        else strikeDipMark(dc_, px, py, k_, a, d, e.dip, markColour, nullptr);
        if (services_.drawn) services_.drawn({index, false, a, d});
      }
    }
    if (lineation) {
      // Blanks around fields 22 and 23 are no part of the reading, as for fields 7 and 8
      // (a trimmed text shares the field's characters when there is nothing to trim).
      const QString trend = e.f22.trimmed(), plunge = e.f23.trimmed();
      double a = 0, d = 0;
      readLineation(e, trend, plunge, a, d, kept);
      lineationArrow(dc_, px, py, k_, a + trendTurn(trend));
      if (services_.drawn) services_.drawn({index, true, a + trendTurn(trend), d});
    }
  }

  // The reading of fields 7 and 8, as the slot keeps them (normalised in this drawing).
  void readPlane(const PointEntry& e, double& a, double& d, PointReadingCache::Slot* kept) {
    readAttitude(e, e.strike, e.dip, a, d, kept ? &kept->plane : nullptr, nullptr);
  }

  // The reading of a lineation's trend and plunge.
  void readLineation(const PointEntry& e, const QString& trend, const QString& plunge, double& a, double& d,
                     PointReadingCache::Slot* kept) {
    PointReadingCache::Attitude* const reading = kept ? &kept->lineationReading() : nullptr;
    readAttitude(e, trend, plunge, a, d, reading ? &reading->reading : nullptr, reading);
  }

  // `texts`: where the texts of a kept reading are kept; null where the kept reading is
  // made invalid when they change.
  void readAttitude(const PointRecord& rec, const QString& strike, const QString& dip, double& a, double& d,
                    PointReadingCache::Reading* kept, PointReadingCache::Attitude* texts) {
    marked_ = true;
    if (kept && kept->valid && (!texts || (sameText(texts->strike, strike) && sameText(texts->dip, dip))) &&
        sameText(kept->f19, rec.f19) && sameNumber(kept->x, rec.x) && sameNumber(kept->y, rec.y)) {
      a = kept->azimuth;
      d = kept->dipValue;
      lastDeclination_ = kept->declination();
      if (!lastDeclination_ && !declinationCorrected(rec)) result_.declinationMissing = true;
      return;
    }
    // Most points of a survey share their strike and dip texts, down to the storage: the
    // texts are read once for a run of such points, only the declination at each. A
    // reading starts from 0, so a text without a readable value never takes the value of
    // another point.
    if (!textsRead_ || !sameData(readStrike_, strike) || !sameData(readDip_, dip)) {
      texts_ = readAttitudeTexts(strike, dip);
      readStrike_ = strike;
      readDip_ = dip;
      textsRead_ = true;
    }
    lastDeclination_ = Dip_Strike_Trance_S(rec.y, rec.x, texts_, a, d, declinationCorrected(rec), declination_);
    if (!lastDeclination_ && !declinationCorrected(rec)) result_.declinationMissing = true;
    if (kept) *kept = {rec.f19, rec.x, rec.y, a, d, lastDeclination_.value_or(0), true, lastDeclination_.has_value()};
    if (texts) {
      texts->strike = strike;
      texts->dip = dip;
    }
  }

  // A point passed over still counts as marked; only its reading is left for the end.
  void markUnread() { marked_ = true; }

  void writeCaption() {
    if (marked_)
      result_.label15 = lastDeclination_ ? declinationCaption(*lastDeclination_, language_) : noDeclinationCaption(language_);
  }

 private:
  DeviceContext& dc_;
  MapView& view_;
  const PointLayerSettings& settings_;
  const PointLayerServices& services_;
  PointLayerResult& result_;
  const DeclinationFn declination_;
  const QString language_;
  const double k_;
  const double f_;
  double unit_ = 0;
  bool culling_ = false;
  double pictureW_ = 0, pictureH_ = 0, penReach_ = 0;
  bool marked_ = false;
  std::optional<double> lastDeclination_;
  // The strike and dip texts read last, and their reading.
  bool textsRead_ = false;
  QString readStrike_, readDip_;
  AttitudeTexts texts_;
};

}  // namespace

PointLayerResult chiten_out(DeviceContext& dc, MapView& view, PointTable& table, const PointLayerSettings& settings,
                            const PointLayerServices& services) {
  PointLayerResult result;
  PointLayerPass pass(dc, view, settings, services, result);
  pass.drawBeneath();

  // Only the reading of the last point passed over matters (for Label15): it is made once
  // after the loop.
  PointReadingCache* const readings = services.readings;
  // The entries are read through the const side and written only where a text changes
  // (the first write copies entries shared with a kept read; `firstEntry` then follows).
  const size_t entryCount = std::as_const(table).entries().size();
  const PointEntry* firstEntry = std::as_const(table).entries().data();
  auto writable = [&table, &firstEntry](size_t index) -> PointEntry& {
    PointEntry* data = table.entries().data();
    firstEntry = data;
    return data[index];
  };
  constexpr size_t kNone = ~size_t(0);
  size_t unreadIndex = kNone;
  bool unreadIsLineation = false;
  if (services.prepareDeclinations && (!readings || readings->size() != entryCount))
    pass.prepareDeclinations(std::as_const(table).entries());

  // How far ahead a point's records are asked for, and how much of a table entry and of its
  // slot a point's drawing reads (the entry up to field 22, the lineation).
  constexpr size_t kAhead = 6;
  const size_t entryBytes =
      entryCount ? static_cast<size_t>(reinterpret_cast<const char*>(&firstEntry->f22 + 1) -
                                       reinterpret_cast<const char*>(firstEntry))
                 : 0;
  const size_t slotBytes = PointReadingCache::readAtEveryPoint();
  // Every point's slot, made once for the table's size (nothing in the loop resizes them).
  PointReadingCache::Slot* const keptSlots = readings && entryCount ? &readings->slot(0, entryCount) : nullptr;

  // The marks and labels are primitives' drawings only: the picture is checked once.
  struct DirectRun {
    DeviceContext& dc;
    explicit DirectRun(DeviceContext& d) : dc(d) { beginDirectPixels(dc); }
    ~DirectRun() { endDirectPixels(dc); }
    DirectRun(const DirectRun&) = delete;
    DirectRun& operator=(const DirectRun&) = delete;
  } direct(dc);
  for (size_t index = 0; index < entryCount; ++index) {
    const PointEntry* entry = firstEntry + index;
    float px = 0, py = 0;
    view.henkan_px4(entry->x, entry->y, px, py);
    PointReadingCache::Slot* kept = keptSlots ? keptSlots + index : nullptr;
    if (index + kAhead < entryCount) {
      // The table entry and the kept readings of a point a few on, asked for early: a pan
      // reads them for every point of the table, and they lie in memory no cache holds.
      prefetchBytes(firstEntry + index + kAhead, entryBytes);
      if (keptSlots) prefetchBytes(keptSlots + index + kAhead, slotBytes);
    }
    if (kept && index + 4 < entryCount) {
      // The label a few points on lies elsewhere in memory: ask for it early.
      const unsigned char* ahead = keptSlots[index + 4].numberMemo.mask;
      if (ahead) {
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 64);
      }
    }
    auto set = [&](QString PointEntry::*field, const QString& text) {
      PointEntry& w = writable(index);
      w.*field = text;
      entry = &w;
    };
    if (kept) {
      using Slot = PointReadingCache::Slot;
      using RawTexts = PointReadingCache::RawTexts;
      if (const QString* strike = normaliseField(entry->strike, *kept, &Slot::strike, &RawTexts::strike))
        set(&PointEntry::strike, *strike);
      if (const QString* dip = normaliseField(entry->dip, *kept, &Slot::dip, &RawTexts::dip))
        set(&PointEntry::dip, *dip);
    } else {
      const QString strike = trimmedCapitals(entry->strike), dip = trimmedCapitals(entry->dip);
      if (!sameData(entry->strike, strike)) set(&PointEntry::strike, strike);
      if (!sameData(entry->dip, dip)) set(&PointEntry::dip, dip);
    }
    const PointEntry& e = *entry;
    const int markColour = colourValue(e.mark[0], e.mark[1], e.mark[2]);
    std::optional<NumberLabel> freshLabel;
    int labelColour = 0;
    const QString* labelText = pass.label(e, px, py, kept, freshLabel, labelColour);
    const bool unseen = pass.offPicture(e, px, py, labelText);

    if (e.boundary == 1) pass.drawSymbolAndLines(e, px, py, markColour, unseen);
    if (labelText && !unseen) pass.drawLabel(e, px, py, *labelText, labelColour, kept);

    const bool attitude = !(e.strike.isEmpty() && e.dip.isEmpty());
    const bool lineation = hasNonBlank(e.f22);
    if (unseen) {
      if (attitude || lineation) {
        unreadIndex = index;
        unreadIsLineation = lineation;
        pass.markUnread();
      }
      continue;
    }
    if (attitude || lineation) unreadIndex = kNone;
    pass.drawAttitudeMarks(index, e, px, py, markColour, attitude, lineation, kept);
  }
  if (unreadIndex != kNone) {
    const PointEntry& unread = firstEntry[unreadIndex];
    double a = 0, d = 0;
    PointReadingCache::Slot* kept = readings ? &readings->slot(unreadIndex, entryCount) : nullptr;
    if (unreadIsLineation)
      pass.readLineation(unread, unread.f22.trimmed(), unread.f23.trimmed(), a, d, kept);
    else pass.readPlane(unread, a, d, kept);
  }
  pass.writeCaption();
  return result;
}

}  // namespace vantrel
