/*
 * Builds one table that links each point-line field to an observation-layer column. Each entry
 * pairs a writer, which turns a record's field into the column's value, with a reader, which
 * parses the column's text back into that field. The writers share a SharedTexts cache, so a
 * survey's repeated dates and colours are formatted only once. The numeric, colour and north
 * readers leave the field as it was when the text does not parse. Colours travel as "#RRGGBB" text
 * through colourText and readColour, and columnIndex finds each entry among the layer's fields by
 * its column name.
 */
#include "gis/point_columns.h"

#include "core/basic_number.h"
#include "points/observation.h"
#include "points/point_record.h"

#include <algorithm>
#include <cmath>

namespace vantrel::gis {

namespace {

// An empty text becomes the default Value rather than an empty text value, so a blank field goes
// out as no value.
Value textOrNull(const QString& s) { return s.isEmpty() ? Value{} : Value{s}; }

// A number as typed ("123.4", " 56 "); no value for a blank or other text.
std::optional<double> typedNumber(const QString& s) {
  bool ok = false;
  // Trimming lets " 56 " parse as 56; a text that does not convert is refused.
  const double v = s.trimmed().toDouble(&ok);
  // A text that converts to infinity or NaN is refused too, so only finite numbers ever reach a
  // record.
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The kinds of value a column carries, each one way and back.
Value writeBoundary(const PointRecord& r, SharedTexts&) {
  // A non-finite boundary is written as 0. A finite one is clamped to ±1e9 and then rounded half
  // away from zero: 2.5 gives 3, and 3e12 gives 1000000000.
  return Value{static_cast<long long>(std::isfinite(r.boundary) ? std::llround(std::clamp(r.boundary, -1e9, 1e9)) : 0)};
}
void readBoundary(const QString& t, PointRecord& r) {
  // Only the writer's range comes back: "12.6" sets 13, while "2e9" or "abc" leave the boundary
  // unchanged.
  if (const auto v = typedNumber(t); v && std::abs(*v) <= 1e9) r.boundary = std::round(*v);
}
Value writeElevation(const PointRecord& r, SharedTexts&) {
  // The elevation is kept as text in the record, and it goes out as a number only when that text
  // reads as one.
  const auto v = typedNumber(r.z);
  return v ? Value{*v} : Value{};
}
void readElevation(const QString& t, PointRecord& r) {
  // The parsed number is stored back as text through numberText; a non-number leaves z unchanged.
  if (const auto v = typedNumber(t)) r.z = numberText(*v);
}
Value writeSize(const PointRecord& r, SharedTexts&) { return Value{r.size}; }
void readSize(const QString& t, PointRecord& r) {
  // The panel's sizes: above 0, at most 100 (0 reads as the size 2).
  if (const auto v = typedNumber(t); v && *v > 0 && *v <= 100) r.size = *v;
}
// Goes through the shared cache, so records with the same colour share one formatted text.
Value writeMark(const PointRecord& r, SharedTexts& s) { return Value{s.colour(r.mark)}; }
// readColour writes nothing when the text is not a colour, so the record keeps its mark colour.
void readMark(const QString& t, PointRecord& r) { readColour(t, r.mark); }
Value writeLine(const PointRecord& r, SharedTexts& s) { return Value{s.colour(r.line)}; }
void readLine(const QString& t, PointRecord& r) { readColour(t, r.line); }
// Field 19 marks an attitude the device turned to true north.
Value writeNorth(const PointRecord& r, SharedTexts&) {
  return Value{readingIsTrue(r) ? QStringLiteral("true") : QStringLiteral("magnetic")};
}
void readNorth(const QString& t, PointRecord& r) {
  // Case and surrounding spaces are ignored: " TRUE " sets f19 to "1", and any other word leaves
  // f19 unchanged.
  const QString n = t.trimmed().toLower();
  if (n == QLatin1String("true")) r.f19 = QStringLiteral("1");
  else if (n == QLatin1String("magnetic")) r.f19 = QStringLiteral("0");
}

// A text field of the record, written as the export shows it and read back the same way.
template <QString PointRecord::*F, bool Trimmed>
Value writeText(const PointRecord& r, SharedTexts&) {
  // Trimmed decides whether the outer spaces are dropped on the way out; a text that ends up empty
  // goes out as the default Value.
  return textOrNull(Trimmed ? (r.*F).trimmed() : r.*F);
}
template <QString PointRecord::*F, bool Trimmed>
void readText(const QString& t, PointRecord& r) {
  // Always assigns the text, so an empty column clears the field.
  r.*F = Trimmed ? t.trimmed() : t;
}

Value writeRegistration(const PointRecord& r, SharedTexts&) { return textOrNull(r.registrationNumber()); }
Value writeLabel(const PointRecord& r, SharedTexts&) { return textOrNull(r.label); }
// Writes the first text of the pair: the UTC form, or the trimmed device text when that text is no
// date.
Value writeDate(const PointRecord& r, SharedTexts& s) { return textOrNull(s.date(r.f21).first); }

}  // namespace

const std::pair<QString, QString>& SharedTexts::date(const QString& deviceText) {
  // Cached by the exact device text. A later insert may rehash the table, so a caller copies what
  // it needs from the returned pair before the next call.
  auto it = dates_.find(deviceText);
  if (it == dates_.end()) {
    const QString local = isoDateTime(deviceText), utc = utcDateTime(deviceText);
    // The UTC text falls back to the trimmed device text when utcDateTime gives nothing.
    it = dates_.insert(deviceText, {utc.isEmpty() ? deviceText.trimmed() : utc, local});
  }
  return *it;
}

QString SharedTexts::colour(const std::array<double, 3>& rgb) {
  // Each channel is clamped to 0–255, with a non-finite value read as 0, and then truncated to an
  // integer.
  auto c = [](double v) { return static_cast<quint32>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 255.0)); };
  // Packs the channels into 24 bits: {255, 128.7, 0} gives 0xFF8000, the same key as {255, 128,
  // 0}. Both colours therefore share the cached "#FF8000".
  const quint32 key = c(rgb[0]) << 16 | c(rgb[1]) << 8 | c(rgb[2]);
  auto it = colours_.find(key);
  if (it == colours_.end()) it = colours_.insert(key, colourText(rgb));
  return *it;
}

QString colourText(const std::array<double, 3>& rgb) {
  auto c = [](double v) { return static_cast<int>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 255.0)); };
  // Each channel becomes two hex digits with a leading zero where needed (5 gives "05"), and the
  // result is uppercased: {255, 128.7, 0} gives "#FF8000".
  return QStringLiteral("#%1%2%3")
      .arg(c(rgb[0]), 2, 16, QLatin1Char('0'))
      .arg(c(rgb[1]), 2, 16, QLatin1Char('0'))
      .arg(c(rgb[2]), 2, 16, QLatin1Char('0'))
      .toUpper();
}

bool readColour(const QString& text, std::array<double, 3>& into) {
  QString t = text.trimmed();
  // A colour with its opacity ("#AARRGGBB"): the map has none.
  if (t.size() == 9 && t.startsWith(QLatin1Char('#'))) t.remove(1, 2);
  if (t.size() != 7 || !t.startsWith(QLatin1Char('#'))) return false;
  bool ok = false;
  // A non-hex text such as "#GG0000" fails here and leaves `into` as it was.
  const uint rgb = t.mid(1).toUInt(&ok, 16);
  if (!ok) return false;
  into = {static_cast<double>((rgb >> 16) & 0xFF), static_cast<double>((rgb >> 8) & 0xFF), static_cast<double>(rgb & 0xFF)};
  return true;
}

const std::vector<PointColumn>& pointColumns() {
  using B = ColumnBack;
  // Built once, on the first call. reg_no and meas_no both carry field 9, and like the Device
  // columns they have no reader. A longest of 0 marks a column that holds a number.
  static const std::vector<PointColumn> columns = {
      {"boundary", 1, B::Taken, writeBoundary, readBoundary, 0},
      {"elevation", 4, B::Taken, writeElevation, readElevation, 0},
      {"stratum", 5, B::Taken, writeText<&PointRecord::stratum, false>, readText<&PointRecord::stratum, false>, 254},
      {"target", 6, B::Taken, writeText<&PointRecord::target, false>, readText<&PointRecord::target, false>, 254},
      {"strike_txt", 7, B::Taken, writeText<&PointRecord::strike, true>, readText<&PointRecord::strike, true>, 20},
      {"dip_txt", 8, B::Taken, writeText<&PointRecord::dip, true>, readText<&PointRecord::dip, true>, 20},
      // The registration number is given by the program; the text after "*" is a text point's
      // text, which the import takes by its own rule (never a measurement number).
      {"reg_no", 9, B::Program, writeRegistration, nullptr, 0},
      {"meas_no", 9, B::Program, writeLabel, nullptr, 0},
      {"link", 10, B::Taken, writeText<&PointRecord::link, false>, readText<&PointRecord::link, true>, 254},
      {"symbol", 11, B::Taken, writeText<&PointRecord::symbol, false>, readText<&PointRecord::symbol, true>, 80},
      {"size", 12, B::Taken, writeSize, readSize, 0},
      {"mark_color", 13, B::Taken, writeMark, readMark, 0},
      {"line_color", 16, B::Taken, writeLine, readLine, 0},
      {"north", 19, B::Taken, writeNorth, readNorth, 0},
      {"clino_val", 20, B::Device, writeText<&PointRecord::f20, true>, nullptr, 0},
      {"date_time", 21, B::Device, writeDate, nullptr, 0},
      {"trend_txt", 22, B::Taken, writeText<&PointRecord::f22, true>, readText<&PointRecord::f22, true>, 20},
      {"plunge_txt", 23, B::Taken, writeText<&PointRecord::f23, true>, readText<&PointRecord::f23, true>, 20},
  };
  return columns;
}

// Finds the column by its name among the observation layer's fields, through fieldIndex.
int columnIndex(const PointColumn& c) { return fieldIndex(LayerKind::Observations, c.column); }

}  // namespace vantrel::gis
