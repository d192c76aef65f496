#include "gis/survey_export.h"

#include "gis/field_package.h"
#include "gis/point_columns.h"
#include "gis/qgis_project.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/csv.h"
#include "core/paths.h"
#include "core/strike_dip.h"
#include "core/textfile.h"
#include "devices/attitude_notation.h"
#include "devices/record_list.h"
#include "devices/registration.h"
#include "interaction/attitude_reading.h"
#include "core/igrf.h"
#include "points/observation.h"
#include "points/point_lines.h"
#include "points/point_drawing.h"
#include "points/point_record.h"
#include "points/point_table.h"
#include "points/route_logs.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::gis {

namespace {

double normalised(double a) {
  double r = std::fmod(a, 360.0);
  if (r < 0) r += 360.0;
  // 359.99999999999994 and -0 read as 0.
  if (r >= 360.0 - 1e-9 || std::abs(r) < 1e-12) r = 0;
  return r;
}

Value textOrNull(const QString& s) { return s.isEmpty() ? Value{} : Value{s}; }
Value numberOrNull(const std::optional<double>& v) { return v ? Value{*v} : Value{}; }

// A number as typed ("123.4", " 56 "); no value for a blank or other text.
std::optional<double> typedNumber(const QString& s) {
  bool ok = false;
  const double v = s.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

enum class PositionCheck { Ok, None, NotGeographic };
PositionCheck checkPosition(double lon, double lat) {
  if (!std::isfinite(lon) || !std::isfinite(lat) || (lon == 0 && lat == 0)) return PositionCheck::None;
  if (std::abs(lon) > 180 || std::abs(lat) > 90) return PositionCheck::NotGeographic;
  return PositionCheck::Ok;
}

const std::vector<FieldDef> kObservationFields = {
    {"file", FieldType::String, 254},     {"line", FieldType::Integer},         {"reg_no", FieldType::String, 80},
    {"meas_no", FieldType::String, 80},   {"boundary", FieldType::Integer},     {"elevation", FieldType::Real},
    {"stratum", FieldType::String, 254},  {"target", FieldType::String, 254},   {"strike_txt", FieldType::String, 20},
    {"dip_txt", FieldType::String, 20},   {"strike", FieldType::Real},          {"dip", FieldType::Real},
    {"dip_dir", FieldType::Real},         {"trend_txt", FieldType::String, 20}, {"plunge_txt", FieldType::String, 20},
    {"lin_trend", FieldType::Real},       {"lin_plunge", FieldType::Real},      {"north", FieldType::String, 10},
    {"symbol", FieldType::String, 80},    {"size", FieldType::Real},            {"mark_color", FieldType::String, 7},
    {"line_color", FieldType::String, 7}, {"link", FieldType::String, 254},     {"memo", FieldType::String, 254},
    {"clino_val", FieldType::String, 80}, {"date_time", FieldType::DateTime, 25}, {"vertices", FieldType::Integer},
    // The observation as the map shows it: its kind, a plane's form, the attitude turned to
    // true north by the declination the map applies, and why an attitude was not read.
    {"kind", FieldType::String, 12},      {"form", FieldType::String, 12},      {"strike_t", FieldType::Real},
    {"dip_dir_t", FieldType::Real},       {"trend_t", FieldType::Real},         {"declin", FieldType::Real},
    {"unread", FieldType::String, 254},
    // What the map draws at the point, read as the map reads it: its symbol, its number
    // label, the azimuths (from true north) of the strike line, the dip tick and the
    // lineation's arrow, the dip as it writes it; and the device's local date and time with
    // its offset, as date_time holds it in UTC.
    {"map_sym", FieldType::String, 16},   {"map_label", FieldType::String, 80}, {"map_strike", FieldType::Real},
    {"map_tick", FieldType::Real},        {"map_trend", FieldType::Real},       {"map_dip", FieldType::String, 20},
    // The direction of true north on the project's grid at the point (degrees clockwise from
    // the grid's north), which the style adds to the azimuths where the map is in that grid.
    {"grid_turn", FieldType::Real},
    // The texts the drawing was read from (drawnFromTexts), so that QGIS tells a drawing left
    // stale by a change past the form by comparing texts, not by hashing them.
    {"map_src", FieldType::String, 254},
    {"local_time", FieldType::String, 25},
    // What the field may add (a photo) and what says which line a feature was: the line's
    // fingerprint as exported and that of the values the field may edit.
    {"photo", FieldType::String, 254},    {"line_fp", FieldType::String, 16},   {"edit_fp", FieldType::String, 64},
    // The feature's identity, made at the export or by the form where the field adds one.
    {"uid", FieldType::String, 38},
};

size_t observationAt(const char* name) {
  for (size_t i = 0; i < kObservationFields.size(); ++i)
    if (qstrcmp(kObservationFields[i].name, name) == 0) return i;
  throw std::logic_error(name);
}

// Where each value the export derives (not a point-line field of pointColumns) stands in the
// observations' row.
const struct DerivedAt {
  size_t file = observationAt("file"), line = observationAt("line"), strike = observationAt("strike"),
         dip = observationAt("dip"), dipDir = observationAt("dip_dir"), linTrend = observationAt("lin_trend"),
         linPlunge = observationAt("lin_plunge"), memo = observationAt("memo"), vertices = observationAt("vertices"),
         kind = observationAt("kind"), form = observationAt("form"), strikeT = observationAt("strike_t"),
         dipDirT = observationAt("dip_dir_t"), trendT = observationAt("trend_t"), declin = observationAt("declin"),
         unread = observationAt("unread"), mapSym = observationAt("map_sym"), mapLabel = observationAt("map_label"),
         mapStrike = observationAt("map_strike"), mapTick = observationAt("map_tick"), mapTrend = observationAt("map_trend"),
         mapDip = observationAt("map_dip"), gridTurn = observationAt("grid_turn"), mapSrc = observationAt("map_src"), localTime = observationAt("local_time"), lineFp = observationAt("line_fp"),
         editFp = observationAt("edit_fp"), uid = observationAt("uid");
} kAt;

const std::vector<FieldDef> kClinometerFields = {
    {"file", FieldType::String, 254},      {"line", FieldType::Integer},          {"id", FieldType::Integer},
    {"mode", FieldType::String, 10},       {"strike_txt", FieldType::String, 20}, {"dip_txt", FieldType::String, 20},
    {"roll", FieldType::Real},             {"trend_txt", FieldType::String, 20},  {"plunge_txt", FieldType::String, 20},
    {"date_time", FieldType::DateTime, 25},  {"mark", FieldType::String, 80},       {"decl_flag", FieldType::String, 10},
    {"dev_decl", FieldType::Real},         {"t_strk_txt", FieldType::String, 20}, {"t_dip_txt", FieldType::String, 20},
    {"t_trnd_txt", FieldType::String, 20}, {"t_plng_txt", FieldType::String, 20}, {"declin", FieldType::Real},
    {"strike", FieldType::Real},           {"dip", FieldType::Real},              {"dip_dir", FieldType::Real},
    {"lin_trend", FieldType::Real},        {"lin_plunge", FieldType::Real},       {"north", FieldType::String, 10},
    {"local_time", FieldType::String, 25},
};

const std::vector<FieldDef> kRouteFields = {
    {"file", FieldType::String, 254},
    {"kind", FieldType::String, 10},
    {"part", FieldType::Integer},
    {"points", FieldType::Integer},
};

struct ObservationLayers {
  Layer points, lines, areas;
};

// A record read and placed, its observation still to be read: records go a batch at a
// time, so that the batch's declinations are computed together (several at a time).
struct Placed {
  ParsedPoint p;
  qsizetype lineNo = 0;
  size_t li = 0;  // index in the file's lines
  Geometry g = Geometry::Point;
  Feature ft;
};
constexpr size_t kBatch = 256;

// `model`: the declination model behind `context`, whose values the batch takes; null when
// the context's own function is to be asked record by record. `identity`: each row carries
// the fingerprints the way back finds it by.
void addObservations(const QString& path, ObservationLayers& out, Survey& survey, const ObservationContext& context,
                     const modFunction::DeclinationModel* model, bool identity) {
  SharedTexts shared;
  // The lines as the map and every other output read them.
  const PointFileText text = readPointFileText(path);
  if (!text.ok()) {
    survey.unreadableFiles << path;
    return;
  }
  const QString file = QFileInfo(path).fileName();
  const std::vector<QByteArray>& lines = text.lines;
  // Most lines are points: their features are placed once, not moved as the layer grows.
  out.points.features.reserve(out.points.features.size() + lines.size());
  const PointRecord* previous = nullptr;
  ParsedPoint last;
  std::vector<Placed> batch;
  batch.reserve(kBatch);  // never moved while `previous` points into it
  std::vector<modFunction::DeclinationModel::LatLon> where;
  std::vector<std::optional<double>> declinations;
  size_t current = 0;
  std::vector<Value> row;
  row.reserve(kObservationFields.size());
  std::vector<std::pair<const PointColumn*, size_t>> columns;
  for (const PointColumn& c : pointColumns()) columns.push_back({&c, observationAt(c.column)});
  std::vector<size_t> drawnFrom;
  for (const char* c : kDrawnFromTexts) drawnFrom.push_back(observationAt(c));
  ObservationContext batchContext = context;
  if (model) {
    // The value computed for the batch when asked for the record's own position (always,
    // as readObservation asks for it); anything else is computed as asked.
    batchContext.declination = [&](double lat, double lon) -> std::optional<double> {
      if (current < where.size() && lat == where[current].latitude && lon == where[current].longitude)
        return declinations[current];
      return model->at(lat, lon);
    };
  }

  // The declination the map adds to a record's attitudes: none for a true-north reading,
  // the observation's where it read one, else (an attitude it cannot read, which the map
  // still draws as far as it reads it) the one at the record's position.
  auto mapDeclination = [&](const Observation& o, const PointRecord& r) -> std::optional<double> {
    if (o.trueReading) return 0.0;
    if (o.declinationAtPoint) return o.declinationAtPoint;
    const bool drawn = !r.strike.trimmed().isEmpty() || !r.dip.trimmed().isEmpty() || !r.f22.trimmed().isEmpty();
    if (!drawn || !batchContext.declination) return std::nullopt;
    return batchContext.declination(r.y / 100000.0, r.x / 100000.0);
  };

  auto finishBatch = [&] {
    if (batch.empty()) return;
    if (model) {
      where.clear();
      for (const Placed& b : batch) where.push_back({b.p.rec.y / 100000.0, b.p.rec.x / 100000.0});
      declinations.assign(where.size(), std::nullopt);
      model->atEach(where, declinations);
    }
    for (current = 0; current < batch.size(); ++current) {
      Placed& b = batch[current];
      const PointRecord& r = b.p.rec;
      const qsizetype lineNo = b.lineNo;
      Feature& ft = b.ft;
      const Observation o = readObservation(r, batchContext);
      for (const QString& why : o.problems + o.leftEmpty) survey.unread.push_back({file, lineNo, why});
      // Drawn as read, like the map draws it, and said why.
      if ((o.hasPlane() || o.hasLineation()) && !o.declination) survey.unturned.push_back({file, lineNo, unturnedReason(r)});
      // Built in a row kept from record to record, then packed into the feature's block.
      // The point line's fields by the table the import reads them back by; the rest derived.
      row.assign(kObservationFields.size(), Value{});
      for (const auto& [c, at] : columns) row[at] = c->write(r, shared);
      auto put = [&](size_t at, Value v) { row[at] = std::move(v); };
      put(kAt.file, Value{file});
      put(kAt.line, Value{static_cast<long long>(lineNo)});
      put(kAt.strike, numberOrNull(o.strike));
      put(kAt.dip, numberOrNull(o.dip));
      put(kAt.dipDir, numberOrNull(o.dipDirection));
      put(kAt.linTrend, numberOrNull(o.trend));
      put(kAt.linPlunge, numberOrNull(o.plunge));
      put(kAt.memo, textOrNull(o.memo.text));
      put(kAt.vertices, Value{static_cast<long long>(r.vertexCount())});
      put(kAt.kind, Value{kindName(o.kind)});
      put(kAt.form, textOrNull(formText(o)));
      put(kAt.strikeT, numberOrNull(o.strikeTrue));
      put(kAt.dipDirT, numberOrNull(o.dipDirectionTrue));
      put(kAt.trendT, numberOrNull(o.trendTrue));
      put(kAt.declin, numberOrNull(o.hasPlane() || o.hasLineation() ? o.declination : std::nullopt));
      put(kAt.unread, o.kind == ObservationKind::Unreadable ? textOrNull(o.problems.join(QStringLiteral("; ")).left(254)) : Value{});
      const MapDrawing drawn = mapDrawingOf(r, mapDeclination(o, r));
      put(kAt.mapSym, Value{drawn.sym});
      put(kAt.mapLabel, textOrNull(mapLabelOf(r)));
      put(kAt.mapStrike, numberOrNull(drawn.strike));
      put(kAt.mapTick, numberOrNull(drawn.tick));
      put(kAt.mapTrend, numberOrNull(drawn.trend));
      put(kAt.mapDip, textOrNull(drawn.dip));
      if (b.g == Geometry::Point) {
        // A number for every point, set once the survey's grid is known (setGridTurns).
        put(kAt.gridTurn, Value{0.0});
        QStringList texts;
        for (const size_t at : drawnFrom) {
          const auto* text = std::get_if<QString>(&row[at]);
          texts << (text ? *text : QString());
        }
        put(kAt.mapSrc, Value{texts.join(QChar(kDrawnFromSeparator))});
      }
      put(kAt.localTime, textOrNull(shared.date(r.f21).second));
      if (identity) {
        put(kAt.lineFp, Value{lineFingerprint(lines[b.li])});
        put(kAt.editFp, Value{editFingerprint({r.stratum, r.target, r.strike.trimmed(), r.dip.trimmed(), o.memo.text, {}, {ft.x.begin(), ft.x.end()}, {ft.y.begin(), ft.y.end()}})});
        put(kAt.uid, Value{QUuid::createUuid().toString(QUuid::WithoutBraces)});
      }
      ft.values.assign(row);
      Layer& target = b.g == Geometry::Point ? out.points : b.g == Geometry::Line ? out.lines : out.areas;
      target.features.push_back(std::move(ft));
    }
    // The next record is read against the last one kept.
    last = std::move(batch.back().p);
    previous = &last.rec;
    batch.clear();
    where.clear();
  };

  for (size_t li = 0; li < lines.size(); ++li) {
    const qsizetype lineNo = static_cast<qsizetype>(li) + 1;
    if (!text.decodable(li)) {
      survey.skipped.push_back({file, lineNo, SkipReason::UnreadableText});
      continue;
    }
    const QString line = text.text(li);
    // Lines the point table skips are no points.
    if (line.contains(kSkipMark) || line.trimmed().isEmpty()) continue;
    ParsedPoint p = parsePointLine(line, previous);
    const PointRecord& r = p.rec;
    const double lon = r.x / 100000.0, lat = r.y / 100000.0;

    Feature ft;
    Geometry g = Geometry::Point;
    const bool area = isAreaWord(r.symbol);
    // The line symbols of either language are lines even when a record lost its vertices:
    // then they cannot be placed.
    const bool lineSymbol = isLineWord(r.symbol);
    if (area || lineSymbol || r.vertexCount() >= 2) {
      g = area ? Geometry::Area : Geometry::Line;
      if (r.vertexCount() < (area ? 3 : 2)) {
        survey.skipped.push_back({file, lineNo, SkipReason::TooFewVertices});
        continue;
      }
      bool good = true;
      for (int k = 0; k < r.vertexCount() && good; ++k) {
        const double vx = r.vx[static_cast<size_t>(k)] / 100000.0, vy = r.vy[static_cast<size_t>(k)] / 100000.0;
        good = checkPosition(vx, vy) == PositionCheck::Ok;
        ft.x.push_back(vx);
        ft.y.push_back(vy);
      }
      if (!good) {
        survey.skipped.push_back({file, lineNo, SkipReason::BadVertex});
        continue;
      }
    } else {
      const PositionCheck c = checkPosition(lon, lat);
      if (c != PositionCheck::Ok) {
        survey.skipped.push_back(
            {file, lineNo, c == PositionCheck::None ? SkipReason::NoPosition : SkipReason::NotGeographic});
        continue;
      }
      ft.x = {lon};
      ft.y = {lat};
    }
    batch.push_back({std::move(p), lineNo, li, g, std::move(ft)});
    previous = &batch.back().p.rec;
    if (batch.size() == kBatch) finishBatch();
  }
  finishBatch();
}

void addClinometer(const QString& dataFolder, Layer& layer, Survey& survey) {
  const QString folder = findCaseInsensitive(dataFolder, QStringLiteral("Tiltrak"));
  if (!QFileInfo(folder).isDir()) return;
  QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const QString& n) { return !n.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive); }),
              names.end());
  static const QRegularExpression angleText(QStringLiteral("^\\d+(\\.\\d*)?$"));
  FieldArray f(30);
  for (const QString& name : names) {
    QFile file(joinPath(folder, name));
    if (!file.open(QIODevice::ReadOnly)) {
      survey.unreadableFiles << file.fileName();
      continue;
    }
    const std::vector<QByteArray> lines = splitRawLines(file.readAll());
    for (size_t li = 0; li < lines.size(); ++li) {
      const qsizetype lineNo = static_cast<qsizetype>(li) + 1;
      bool ok = true;
      const QString line = fromCp932(lines[li], &ok);
      if (!ok) {
        survey.skipped.push_back({name, lineNo, SkipReason::UnreadableText});
        continue;
      }
      if (line.trimmed().isEmpty() || tiltrak::isRecordHeader(line) || line.trimmed() == QLatin1String("END")) continue;
      if (csv_split(line, f) <= 4) {
        survey.skipped.push_back({name, lineNo, SkipReason::NoPosition});
        continue;
      }
      // Latitude ddmm.mmmm and its letter, then longitude dddmm.mmmm and its letter.
      const QString latText = f[18].trimmed(), lonText = f[20].trimmed();
      if (!angleText.match(latText).hasMatch() || !angleText.match(lonText).hasMatch()) {
        survey.skipped.push_back({name, lineNo, SkipReason::NoPosition});
        continue;
      }
      double lat = tiltrak::positionAngle(latText, 2) / 100000.0, lon = tiltrak::positionAngle(lonText, 3) / 100000.0;
      if (f[19].trimmed() == QLatin1String("S")) lat = -lat;
      if (f[21].trimmed() == QLatin1String("W")) lon = -lon;
      const PositionCheck c = checkPosition(lon, lat);
      if (c != PositionCheck::Ok) {
        survey.skipped.push_back({name, lineNo, c == PositionCheck::None ? SkipReason::NoPosition : SkipReason::NotGeographic});
        continue;
      }
      // True north where the record has it, else the device's magnetic attitude.
      const bool trueNorth = !f[12].trimmed().isEmpty();
      const bool lineationRow = f[2].trimmed() == QLatin1String("L");
      const Attitude a = lineationRow ? Attitude{} : planeAttitude(trueNorth ? f[12] : f[3], trueNorth ? f[13] : f[4]);
      const Lineation l = lineationRow ? lineationOf(trueNorth ? f[15] : f[6], trueNorth ? f[16] : f[7]) : Lineation{};
      // An attitude written but not read is named, as the points' are.
      const QString planeText = (trueNorth ? f[12] : f[3]).trimmed(), trendText = (trueNorth ? f[15] : f[6]).trimmed();
      if (!lineationRow && !planeText.isEmpty() && planeText != QLatin1String("-0-") && !a.strike)
        survey.unread.push_back({name, lineNo, tr2("走向傾斜「%1 %2」が読めません", "strike and dip \"%1 %2\" cannot be read")
                                                   .arg(planeText, (trueNorth ? f[13] : f[4]).trimmed())});
      const QString plungeText = (trueNorth ? f[16] : f[7]).trimmed();
      if (lineationRow && !trendText.isEmpty() && trendText != QLatin1String("-0-") && !l.trend)
        survey.unread.push_back({name, lineNo, tr2("線構造「%1 %2」が読めません", "lineation \"%1 %2\" cannot be read")
                                                   .arg(trendText, plungeText)});
      if (lineationRow && l.trend && !plungeText.isEmpty() && !l.plunge)
        survey.unread.push_back(
            {name, lineNo,
             tr2("プランジ「%1」が 0 から 90 の外なので空にしました", "plunge \"%1\" lies outside 0 to 90 and is left empty")
                 .arg(plungeText)});
      const QString iso = utcDateTime(f[8]), local = isoDateTime(f[8]);
      Feature ft;
      ft.x = {lon};
      ft.y = {lat};
      const auto id = typedNumber(f[1]);
      ft.values = {
          Value{name},
          Value{static_cast<long long>(lineNo)},
          id && std::abs(*id) < 1e15 ? Value{static_cast<long long>(std::llround(*id))} : Value{},
          textOrNull(f[2].trimmed()),
          textOrNull(f[3].trimmed()),
          textOrNull(f[4].trimmed()),
          numberOrNull(typedNumber(f[5])),
          textOrNull(f[6].trimmed()),
          textOrNull(f[7].trimmed()),
          textOrNull(iso.isEmpty() ? f[8].trimmed() : iso),
          textOrNull(f[9].trimmed()),
          textOrNull(f[10].trimmed()),
          numberOrNull(typedNumber(f[11])),
          textOrNull(f[12].trimmed()),
          textOrNull(f[13].trimmed()),
          textOrNull(f[15].trimmed()),
          textOrNull(f[16].trimmed()),
          numberOrNull(typedNumber(f[17])),
          numberOrNull(a.strike),
          numberOrNull(a.dip),
          numberOrNull(a.dipDirection),
          numberOrNull(l.trend),
          numberOrNull(l.plunge),
          Value{trueNorth ? QStringLiteral("true") : QStringLiteral("magnetic")},
          textOrNull(local),
      };
      layer.features.push_back(std::move(ft));
    }
  }
}

// A route log as lines: a new part at every flag 0; points without a position are left
// out (the skipped list names those of the route files, whose lines are points).
void addRoute(const QString& path, const RouteTrack& track, bool mobrix, Layer& layer, Survey& survey) {
  const QString file = QFileInfo(path).fileName();
  int part = 0;
  Feature current;
  auto flush = [&] {
    if (current.x.size() >= 2) {
      const auto n = static_cast<long long>(current.x.size());
      current.values = {Value{file}, Value{mobrix ? QStringLiteral("Mobrix") : QStringLiteral("NMEA")},
                        Value{static_cast<long long>(++part)}, Value{n}};
      layer.features.push_back(std::move(current));
    }
    current = Feature{};
  };
  for (size_t i = 0; i < track.size(); ++i) {
    const RoutePoint& p = track[i];
    if (p.flag == 0) flush();
    const double lon = p.x / 100000.0, lat = p.y / 100000.0;
    const PositionCheck c = checkPosition(lon, lat);
    if (c != PositionCheck::Ok) {
      if (mobrix)
        survey.skipped.push_back({file, static_cast<qsizetype>(i) + 1,
                                  c == PositionCheck::None ? SkipReason::NoPosition : SkipReason::NotGeographic});
      continue;
    }
    current.x.push_back(lon);
    current.y.push_back(lat);
  }
  flush();
}

}  // namespace

namespace {
// Appends a text's UTF-8 (the bytes of QString::toUtf8) to `out`, with no allocation of its own.
void appendUtf8(const QString& s, std::string& out) {
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(s.size()) * 3);
  char* to = out.data() + start;
  const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
  const char16_t* const end = p + s.size();
  for (; p < end; ++p) {
    const char32_t c = *p;
    if (c < 0x80) {
      *to++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *to++ = static_cast<char>(0xC0 | (c >> 6));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0xD800 || c > 0xDFFF) {
      *to++ = static_cast<char>(0xE0 | (c >> 12));
      *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0xDC00 && p + 1 < end && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      const char32_t u = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
      *to++ = static_cast<char>(0xF0 | (u >> 18));
      *to++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      *to++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      *to++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // A lone surrogate: Qt's own conversion says what it becomes.
      const QByteArray qt = s.toUtf8();
      out.resize(start);
      out.append(qt.constData(), static_cast<size_t>(qt.size()));
      return;
    }
  }
  out.resize(static_cast<size_t>(to - out.data()));
}
}  // namespace

// Lays out `count` values: item(i, data) appends value i's bytes to `data` and gives its kind.
// The bytes gather in a buffer kept from row to row; the block is then made at its exact size.
template <typename Item>
void Row::build(size_t count, Item&& item) {
  thread_local std::string data;
  thread_local std::string kinds;
  thread_local std::vector<quint32> offsets;
  data.clear();
  kinds.clear();
  offsets.clear();
  for (size_t i = 0; i < count; ++i) {
    offsets.push_back(static_cast<quint32>(data.size()));
    kinds.push_back(static_cast<char>(item(i, data)));
  }
  offsets.push_back(static_cast<quint32>(data.size()));
  const bool wide = data.size() > 0xFFFF;
  const size_t width = wide ? 4 : 2, at = count + (count + 1) * width;
  auto block = std::make_unique_for_overwrite<char[]>(at + data.size());
  std::memcpy(block.get(), kinds.data(), count);
  for (size_t i = 0; i <= count; ++i) {
    char* to = block.get() + count + i * width;
    if (wide) {
      std::memcpy(to, &offsets[i], 4);
    } else {
      const auto narrow = static_cast<quint16>(offsets[i]);
      std::memcpy(to, &narrow, 2);
    }
  }
  std::memcpy(block.get() + at, data.data(), data.size());
  block_ = std::move(block);
  count_ = static_cast<quint32>(count);
  wide_ = wide;
}

namespace {
Row::Kind appendValue(const Value& v, std::string& data) {
  if (const auto* a = std::get_if<long long>(&v)) {
    data.append(reinterpret_cast<const char*>(a), 8);
    return Row::Kind::Integer;
  }
  if (const auto* r = std::get_if<double>(&v)) {
    data.append(reinterpret_cast<const char*>(r), 8);
    return Row::Kind::Real;
  }
  if (const auto* s = std::get_if<QString>(&v)) {
    appendUtf8(*s, data);
    data.push_back('\0');
    return Row::Kind::Text;
  }
  return Row::Kind::Null;
}
}  // namespace

Row& Row::operator=(const Row& o) {
  if (this == &o) return *this;
  const size_t n = o.bytes();
  std::unique_ptr<char[]> block;
  if (n > 0) {
    block = std::make_unique_for_overwrite<char[]>(n);
    std::memcpy(block.get(), o.block_.get(), n);
  }
  block_ = std::move(block);
  count_ = o.count_;
  wide_ = o.wide_;
  return *this;
}

void Row::assign(const std::vector<Value>& values) {
  build(values.size(), [&](size_t i, std::string& data) { return appendValue(values[i], data); });
}

void Row::set(size_t i, const Value& v) {
  const Kind was = kind(i);
  const bool number = std::holds_alternative<long long>(v) || std::holds_alternative<double>(v);
  if (number && (was == Kind::Integer || was == Kind::Real)) {
    // Eight bytes over eight: in place.
    char* at = block_.get() + dataAt() + offset(i);
    if (const auto* a = std::get_if<long long>(&v)) {
      std::memcpy(at, a, 8);
      block_[i] = static_cast<char>(Kind::Integer);
    } else {
      std::memcpy(at, &std::get<double>(v), 8);
      block_[i] = static_cast<char>(Kind::Real);
    }
    return;
  }
  if (std::holds_alternative<std::monostate>(v) && was == Kind::Null) return;
  set({{i, v}});
}

void Row::set(std::initializer_list<std::pair<size_t, Value>> changes) {
  const Row old = std::move(*this);
  // The last change of a value counts, as a row of single sets would have it.
  thread_local std::vector<const Value*> changed;
  changed.assign(old.size(), nullptr);
  for (const auto& c : changes)
    if (c.first < changed.size()) changed[c.first] = &c.second;
  build(old.size(), [&](size_t i, std::string& data) {
    if (changed[i]) return appendValue(*changed[i], data);
    const size_t from = old.dataAt() + old.offset(i);
    data.append(old.block_.get() + from, old.offset(i + 1) - old.offset(i));
    return old.kind(i);
  });
}

const Value Row::operator[](size_t i) const {
  switch (kind(i)) {
    case Kind::Integer: return integer(i);
    case Kind::Real: return real(i);
    case Kind::Text: return QString::fromUtf8(utf8(i), static_cast<qsizetype>(utf8Size(i)));
    case Kind::Null: break;
  }
  return Value{};
}

const Value Row::at(size_t i) const {
  if (i >= count_) throw std::out_of_range("Row::at");
  return (*this)[i];
}

std::vector<Value> Row::values() const {
  std::vector<Value> out;
  out.reserve(count_);
  for (size_t i = 0; i < count_; ++i) out.push_back((*this)[i]);
  return out;
}

Axis& Axis::operator=(const Axis& o) {
  if (this == &o) return *this;
  release();
  if (o.size_ > 1) {
    many_ = new double[o.size_];
    capacity_ = o.size_;
  }
  std::copy(o.begin(), o.end(), data());
  size_ = o.size_;
  return *this;
}

Axis& Axis::operator=(Axis&& o) noexcept {
  if (this == &o) return *this;
  release();
  if (o.capacity_ > 1) many_ = o.many_;
  else one_ = o.one_;
  size_ = std::exchange(o.size_, 0);
  capacity_ = std::exchange(o.capacity_, 1);
  return *this;
}

void Axis::push_back(double v) {
  if (size_ == capacity_) {
    const quint32 grown = capacity_ * 2;
    auto* more = new double[grown];
    std::copy(begin(), end(), more);
    const quint32 n = size_;
    release();
    many_ = more;
    capacity_ = grown;
    size_ = n;
  }
  data()[size_++] = v;
}

bool Axis::operator==(const Axis& o) const { return std::equal(begin(), end(), o.begin(), o.end()); }

int epsgOf(Datum d) { return d == Datum::Jgd2000 ? 4612 : 4301; }
Datum datumOfFlag(int flag) { return flag == 1 ? Datum::Jgd2000 : Datum::Tokyo; }

Attitude planeAttitude(const QString& strikeText, const QString& dipText) {
  const QString strike = strikeText.trimmed().toUpper();
  QString dip = dipText.trimmed().toUpper();
  if (strike.isEmpty() || !strikeReadable(strike)) return {};
  // The dip: an angle with no letter, one side letter, or a quadrant ("45SE").
  static const QRegularExpression dipForm(QStringLiteral("^\\d+(\\.\\d*)?([NSEW]|[NS][EW])?$"));
  if (!dip.isEmpty() && !dipForm.match(dip).hasMatch()) return {};
  double azimuth = 0, dipValue = 0;
  readAttitude(strike, dip, azimuth, dipValue);
  if (!std::isfinite(azimuth) || !std::isfinite(dipValue) || std::abs(dipValue) > 90) return {};
  Attitude a;
  if (dip.isEmpty()) {
    // No dip: the strike line alone, its azimuth as written.
    a.strike = normalised(azimuth);
    return a;
  }
  // A positive dip lies to the right of the strike as read.
  const double dipDirection = normalised(azimuth + (dipValue >= 0 ? 90.0 : -90.0));
  a.dipDirection = dipDirection;
  a.dip = std::abs(dipValue);
  a.strike = normalised(dipDirection - 90.0);
  return a;
}

Lineation lineationOf(const QString& trendText, const QString& plungeText) {
  QString t = trendText.trimmed(), p = plungeText.trimmed();
  if (t.isEmpty() || t == QLatin1String("-0-")) return {};
  if (!strikeReadable(t)) return {};
  double azimuth = 0, plunge = 0;
  tiltrak::sen_kakudo_henkan(t, p, azimuth, plunge);
  Lineation l;
  l.trend = normalised(azimuth);
  // A plunge lies in 0..90; another number is no plunge (the caller names it).
  if (!p.isEmpty() && std::isfinite(plunge) && plunge >= 0 && plunge <= 90) l.plunge = plunge;
  return l;
}

QString isoDateTime(const QString& deviceText) {
  const auto dt = tiltrak::recordDateTime(deviceText);
  if (!dt) return {};
  // The field devices keep Japan Standard Time; the wall-clock value is written as it is.
  return dt->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("+09:00");
}

QString utcDateTime(const QString& deviceText) {
  const auto dt = tiltrak::recordDateTime(deviceText);
  if (!dt) return {};
  // A GeoPackage's dates are UTC ("Z"); the wall clock's offset is fixed, never the machine's.
  const QDateTime wall(dt->date(), dt->time(), QTimeZone(9 * 3600));
  return wall.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QString unturnedReason(const PointRecord& r) {
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || (r.x == 0 && r.y == 0))
    return tr2("位置がないので偏角を求められず、真北に直せません (読んだ向きのまま描きます)",
               "it has no position to compute the declination at, so it cannot be turned to true north (drawn as read)");
  return tr2("偏角を求められず (IGRF の係数ファイルが読めません)、真北に直せません (読んだ向きのまま描きます)",
             "the declination cannot be computed (the IGRF coefficient file cannot be read), so it cannot be turned to "
             "true north (drawn as read)");
}

QString mapLabelOf(const PointRecord& r) { return numberLabel(r.number, false).text; }

QString markGlyphOf(const QString& symbol) {
  if (isTextWord(symbol)) return QStringLiteral("text");
  // The map's symbols by either of their names, as the glyph.
  static const std::pair<const char16_t*, const char16_t*> names[] = {
      {u"circle", u"○"}, {u"triangle", u"△"}, {u"square", u"□"}, {u"rhombic", u"◇"},
      {u"inverted triangle", u"▽"}, {u"filled circle", u"●"}, {u"filled triangle", u"▲"},
      {u"filled square", u"■"}, {u"filled rhombic", u"◆"}, {u"filled inverted triangle", u"▼"}};
  const QString name = symbol.isEmpty() ? QStringLiteral("○") : symbol;
  for (const auto& [english, glyph] : names)
    if (name == QStringView(english)) return QString::fromUtf16(glyph);
  static const QStringList glyphs = {QStringLiteral("○"), QStringLiteral("◎"), QStringLiteral("×"), QStringLiteral("△"),
                                     QStringLiteral("□"), QStringLiteral("◇"), QStringLiteral("▽"), QStringLiteral("●"),
                                     QStringLiteral("▲"), QStringLiteral("■"), QStringLiteral("◆"), QStringLiteral("▼"),
                                     QStringLiteral("＋"), QStringLiteral("Y")};
  return glyphs.contains(name) ? name : QString();
}

MapDrawing mapDrawingOf(const PointRecord& r, std::optional<double> declination) {
  // As chiten_out reads a point: fields 7 and 8 trimmed and in capitals, an attitude where
  // either holds anything, field 22 a lineation where it holds anything.
  const QString strike = r.strike.trimmed().toUpper(), dip = r.dip.trimmed().toUpper();
  const QString trend = r.f22.trimmed();
  // A reading the map cannot turn is drawn as read.
  const double turn = declination.value_or(0.0);
  MapDrawing m;
  if (!strike.isEmpty() || !dip.isEmpty()) {
    double a = 0, d = 0;
    QString dipRead = dip;
    readAttitude(strike, dipRead, a, d);
    if (isLineationWord(r.target)) {
      m.sym = QStringLiteral("lineation");
      m.trend = normalised(a + trendTurn(strike) + turn);
    } else {
      m.strike = normalised(a + turn);
      const bool tick = d != 0 && !dip.isEmpty();
      m.sym = tick ? QStringLiteral("strike_dip") : QStringLiteral("cross");
      if (tick) {
        m.tick = normalised(a + (d > 0 ? 90 : -90) + turn);
        m.dip = dip;
      }
    }
  }
  if (!trend.isEmpty() && !m.trend) {
    double a = 0, d = 0;
    QString plunge = r.f23.trimmed();
    readAttitude(trend, plunge, a, d);
    m.trend = normalised(a + trendTurn(trend) + turn);
    m.sym = m.sym.isEmpty() ? QStringLiteral("lineation") : m.sym + QStringLiteral("+lin");
  }
  if (!m.sym.isEmpty()) return m;
  // No attitude: a text point's label alone, a boundary point's mark (the map draws none for
  // another point).
  const QString glyph = isTextWord(r.symbol) || r.boundary == 1 ? markGlyphOf(r.symbol) : QString();
  m.sym = glyph.isEmpty() ? QStringLiteral("dot") : glyph;
  return m;
}

bool surveyInEnglish(const Survey& survey) { return survey.frame.english; }

QString formText(const Observation& o) {
  // A strike written without a dip: the map draws it as a horizontal bed.
  if (o.hasPlane() && o.form == PlaneForm::None && !o.dip && o.dipText.isEmpty()) return QStringLiteral("strike_only");
  return formName(o.form);
}

const std::vector<FieldDef>& fieldsOf(LayerKind kind) {
  switch (kind) {
    case LayerKind::Observations: return kObservationFields;
    case LayerKind::Clinometer: return kClinometerFields;
    case LayerKind::Routes: break;
  }
  return kRouteFields;
}

int fieldIndex(LayerKind kind, const char* name) {
  const auto& fields = fieldsOf(kind);
  for (size_t i = 0; i < fields.size(); ++i)
    if (qstrcmp(fields[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

QString skippedText(const Skipped& s) {
  QString why;
  switch (s.why) {
    case SkipReason::UnreadableText: why = undecodableReason(); break;
    case SkipReason::NoPosition: why = tr2("位置がありません", "no position"); break;
    case SkipReason::NotGeographic: why = tr2("位置が経緯度ではありません", "the position is not a longitude and latitude"); break;
    case SkipReason::TooFewVertices: why = tr2("頂点が足りません", "too few vertices"); break;
    case SkipReason::BadVertex: why = tr2("頂点の位置が経緯度ではありません", "a vertex is not a longitude and latitude"); break;
  }
  return placedProblem(s.file, s.line, why);
}

QStringList pointFilesOf(const QString& dataFolder) {
  const QString chisou = findCaseInsensitive(dataFolder, QStringLiteral("chisou_men"));
  QStringList out;
  for (const QString& n : QDir(chisou).entryList(QDir::Files, QDir::Name))
    if (n.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) out << joinPath(chisou, n);
  return out;
}

QString unreadText(const Unread& u) { return placedProblem(u.file, u.line, u.reason); }

namespace {
void setStyleFrame(Survey& survey, const std::function<std::optional<double>(double, double)>& declination);
void setGridTurns(Survey& survey);
}  // namespace

Survey collectSurvey(const ExportRequest& req) {
  Survey survey;
  survey.datum = req.surveyDatum.value_or(req.datum);
  const MemoIndex memos(memoFolders(req.mapFolder, req.dataFolder));
  ObservationContext context;
  context.memos = &memos;
  std::shared_ptr<modFunction::DeclinationModel> model;
  if (req.declination) {
    context.declination = req.declination;
  } else {
    // One model for the run: the file is looked at once.
    model = std::make_shared<modFunction::DeclinationModel>(modFunction::igrfCoefficientPath());
    context.declination = [model](double lat, double lon) { return model->at(lat, lon); };
  }
  const modFunction::DeclinationModel* batchModel = req.declination ? nullptr : model.get();
  auto named = [](Layer l, const QString& name, Geometry g) {
    l.name = name;
    l.geometry = g;
    l.kind = LayerKind::Observations;
    l.styled = g == Geometry::Point;
    return l;
  };
  auto keep = [&](ObservationLayers& o, const QString& prefix) {
    // The points' layer is always there (the style belongs to it); lines and areas when
    // there are any, or always for the field, where new ones are drawn into them.
    survey.layers.push_back(named(std::move(o.points), prefix + QStringLiteral("points"), Geometry::Point));
    if (!o.lines.features.empty() || req.fieldIdentity)
      survey.layers.push_back(named(std::move(o.lines), prefix + QStringLiteral("lines"), Geometry::Line));
    if (!o.areas.features.empty() || req.fieldIdentity)
      survey.layers.push_back(named(std::move(o.areas), prefix + QStringLiteral("areas"), Geometry::Area));
  };
  if (req.layout == PointLayers::OneLayer) {
    ObservationLayers o;
    for (const QString& p : req.pointFiles) addObservations(p, o, survey, context, batchModel, req.fieldIdentity);
    if (!req.pointFiles.isEmpty()) keep(o, QString());
  } else {
    for (const QString& p : req.pointFiles) {
      ObservationLayers o;
      addObservations(p, o, survey, context, batchModel, req.fieldIdentity);
      keep(o, QFileInfo(p).completeBaseName() + QLatin1Char('_'));
    }
  }
  if (req.clinometer) {
    Layer c;
    c.name = QStringLiteral("clinometer");
    c.kind = LayerKind::Clinometer;
    c.geometry = Geometry::Point;
    addClinometer(req.dataFolder, c, survey);
    if (!c.features.empty()) survey.layers.push_back(std::move(c));
  }
  if (req.routes) {
    Layer r;
    r.name = QStringLiteral("routes");
    r.kind = LayerKind::Routes;
    r.geometry = Geometry::Line;
    for (const QString& p : mobrixRouteFiles(req.dataFolder))
      addRoute(p, parseMobrixRoute(readLines(p).value_or(QStringList())), true, r, survey);
    for (const QString& p : nmeaLogFiles(req.dataFolder))
      addRoute(p, parseNmeaLog(readLines(p).value_or(QStringList())), false, r, survey);
    if (!r.features.empty()) survey.layers.push_back(std::move(r));
  }
  setStyleFrame(survey, context.declination);
  setGridTurns(survey);
  return survey;
}

namespace {

// The survey's middle, the declination about it and its language, for its styles.
void setStyleFrame(Survey& survey, const std::function<std::optional<double>(double, double)>& declination) {
  ProjectExtent extent;
  QStringList kinds;
  for (const Layer& l : survey.layers) {
    const int target = l.kind == LayerKind::Observations ? fieldIndex(l.kind, "target") : -1;
    for (const Feature& f : l.features) {
      for (size_t k = 0; k < f.x.size(); ++k) extent.add(f.x[k], f.y[k]);
      if (target >= 0 && f.values.size() > static_cast<size_t>(target) && f.values.kind(static_cast<size_t>(target)) == Row::Kind::Text)
        kinds << QString::fromUtf8(f.values.utf8(static_cast<size_t>(target)));
    }
  }
  StyleFrame& frame = survey.frame;
  frame.layerEpsg = epsgOf(survey.datum);
  frame.english = kindsInEnglish(kinds).value_or(programState().english());
  if (extent.empty) return;
  survey.middle = {(extent.xmin + extent.xmax) / 2, (extent.ymin + extent.ymax) / 2};
  frame.lon = (*survey.middle)[0];
  frame.lat = (*survey.middle)[1];
  // A plane through the declinations a tenth of a degree either way of the middle: over a
  // survey the model's field bends by far less than a hundredth of a degree.
  constexpr double step = 0.1;
  const auto at = [&](double lon, double lat) { return declination ? declination(lat, lon) : std::nullopt; };
  const auto middle = at(frame.lon, frame.lat), east = at(frame.lon + step, frame.lat), west = at(frame.lon - step, frame.lat),
             north = at(frame.lon, frame.lat + step), south = at(frame.lon, frame.lat - step);
  if (middle && east && west && north && south)
    frame.declination = std::array<double, 3>{*middle, (*east - *west) / (2 * step), (*north - *south) / (2 * step)};
}

// Each point's `grid_turn`: the direction of true north in the survey's UTM zone, the grid
// its project draws in (a conformal grid: every ground direction turns by the same angle), so
// that QGIS adds a field where it would otherwise transform two positions per angle per point.
void setGridTurns(Survey& survey) {
  if (!survey.middle) return;
  const ProjectedZone zone = projectedZoneOf(epsgOf(survey.datum), (*survey.middle)[0], (*survey.middle)[1]);
  const size_t at = observationAt("grid_turn");
  for (Layer& l : survey.layers) {
    if (l.kind != LayerKind::Observations || l.geometry != Geometry::Point) continue;
    for (Feature& f : l.features) {
      if (f.x.empty() || f.values.size() <= at) continue;
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      // 0.001 degree of latitude (110 m) north: the series is smooth far below that.
      zonePosition(zone, f.x[0], f.y[0], x0, y0);
      zonePosition(zone, f.x[0], f.y[0] + 0.001, x1, y1);
      f.values.set(at, Value{std::atan2(x1 - x0, y1 - y0) * 180 / std::numbers::pi});
    }
  }
}

}  // namespace

}  // namespace vantrel::gis
