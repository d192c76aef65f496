#include "stereonet/stereonet_sources.h"

#include "core/argument_path.h"
#include "core/cp932.h"
#include "core/basic_number.h"
#include "core/csv.h"
#include "core/strike_dip.h"
#include "core/textfile.h"
#include "devices/attitude_notation.h"
#include "devices/record_exports.h"
#include "interaction/attitude_reading.h"
#include "core/igrf.h"
#include "points/observation.h"
#include "points/point_files.h"
#include "points/point_lines.h"
#include "points/point_record.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vantrel::stereonet {

namespace {

QString said(const char* japanese, const char* english) {
  return tr2(japanese, english);
}

bool blank(const QString& t) { return t.trimmed().isEmpty(); }

bool parseColour(QString t, QColor& out) {
  static const QRegularExpression rgb(QStringLiteral("^RGB\\[\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\]"));
  const auto m = rgb.match(t.trimmed());
  if (!m.hasMatch()) return false;
  const int r = m.captured(1).toInt(), g = m.captured(2).toInt(), b = m.captured(3).toInt();
  if (r > 255 || g > 255 || b > 255) return false;
  out = QColor(r, g, b);
  return true;
}

int styleIndex(Source& s, const Style& st) {
  for (size_t i = 0; i < s.styles.size(); ++i) {
    const Style& o = s.styles[i];
    if (o.mark == st.mark && o.size == st.size && o.fill == st.fill && o.frame == st.frame) return static_cast<int>(i);
  }
  s.styles.push_back(st);
  return static_cast<int>(s.styles.size()) - 1;
}

// `why`: the reader's own reason (a file over the bound of its kind, a read that failed), when it gave one.
void failedToRead(Source& s, const QString& path, const QString& why = QString()) {
  s.failed = true;
  s.error = !why.isEmpty() ? why : said("ファイルを読めません: ", "The file cannot be read: ") + shownPath(path);
}

// A file refused before it was read (a folder, a FIFO, a device, one too large for its kind).
void refusedToRead(Source& s, const FileRead& read, const QString& path) {
  s.failed = true;
  s.error = readFaultText(read, shownPath(path), programState().english());
}

}  // namespace

bool strikeTextReadable(const QString& text) { return !blank(text) && strikeReadable(text); }

bool dipTextReadable(const QString& text) {
  // Up to two side letters: "45SE" is 45 towards the east for a strike near north-south.
  static const QRegularExpression dip(QStringLiteral("^([0-9]+(\\.[0-9]*)?|\\.[0-9]+) *[NSEW]{0,2}$"));
  const QString t = text.trimmed().toUpper();
  const auto m = dip.match(t);
  return m.hasMatch() && m.captured(1).toDouble() <= 180;
}

namespace {
// A lineation as the clinometer writes its trend and plunge; `bad` when it cannot be read.
void addLineation(Source& s, const QString& trend, const QString& plunge, bool& any, bool& bad) {
  if (!strikeTextReadable(trend) || !dipTextReadable(plunge) || !(val(plunge) <= 90)) {
    bad = true;
    return;
  }
  // Blanks around the texts are no part of them (the notation's own trimming takes spaces
  // only, a tab or an ideographic space would read as 0).
  QString tr = trend.trimmed(), pl = plunge.trimmed();
  double a = 0, p = 0;
  tiltrak::sen_kakudo_henkan(tr, pl, a, p);
  s.lineations.push_back({normaliseAzimuth(a), p});
  s.lineationStyle.push_back(0);
  any = true;
}
}  // namespace

bool parsePlotLine(const QString& line, PlotLine& out) {
  const QStringList f = line.split(QLatin1Char('\t'));
  if (f.size() < 2) return false;
  bool ok1 = false, ok2 = false;
  out.first = f[0].trimmed().toDouble(&ok1);
  out.second = f[1].trimmed().toDouble(&ok2);
  if (!ok1 || !ok2 || !std::isfinite(out.first) || !std::isfinite(out.second)) return false;
  if (out.first < -360 || out.first > 360 || out.second < -90 || out.second > 90) return false;
  out.label = f.size() > 3 ? f[3] : QString();
  out.style = Style{};
  if (f.size() > 4) {
    QString m = f[4].trimmed();
    if (m.startsWith(QLatin1Char('{'))) m.remove(0, 1);
    if (!m.isEmpty()) out.style.mark = m;
  }
  if (f.size() > 5) {
    bool ok = false;
    const double size = f[5].trimmed().toDouble(&ok);
    if (ok && size > 0 && size <= 200) out.style.size = size;
  }
  QColor c;
  if (f.size() > 10 && parseColour(f[10], c)) out.style.fill = c;
  if (f.size() > 11 && parseColour(f[11], c)) out.style.frame = c;
  return true;
}

Source readPlotFile(const QString& path, bool asLineations) {
  Source s;
  s.kind = SourceKind::PlotFile;
  s.northOfFile = true;
  s.path = path;
  s.name = QFileInfo(shownPath(path)).fileName();
  FileRead read;
  const auto lines = readLines(path, kPlotFileLimit, &read);
  if (!lines) {
    refusedToRead(s, read, path);
    return s;
  }
  for (qsizetype i = 0; i < lines->size(); ++i) {
    const QString& l = lines->at(i);
    if (blank(l)) continue;
    PlotLine p;
    if (!parsePlotLine(l, p)) {
      s.problems << QStringLiteral("%1: %2 %3: %4")
                        .arg(s.name, said("行", "line"), QString::number(i + 1), l.left(60));
      continue;
    }
    const int st = styleIndex(s, p.style);
    if (asLineations) {
      // A negative plunge points up: the same line plunges as much the opposite way.
      const bool up = p.second < 0;
      s.lineations.push_back({normaliseAzimuth(up ? p.first + 180.0 : p.first), std::abs(p.second)});
      s.lineationStyle.push_back(st);
    } else {
      s.planes.push_back(planeFromStrike(p.first, p.second));
      s.planeStyle.push_back(st);
    }
  }
  return s;
}

namespace {
// Record lines, the first of them line `firstLine` of its file (0: the clinometer window's
// selection, counted from 1 there).
void addRecordLinesFrom(Source& s, const QStringList& lines, bool trueNorth, qsizetype firstLine) {
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& l = lines[i];
    if (blank(l)) continue;
    FieldArray f(100);
    if (csv_split(l, f) <= 4) continue;
    // A record without true-north columns (no declination was known) is plotted as
    // measured, and counted so.
    const bool useTrue = trueNorth && (!blank(f[12]) || !blank(f[15]));
    const int strikeCol = useTrue ? 12 : 3, dipCol = useTrue ? 13 : 4;
    const int trendCol = useTrue ? 15 : 6, plungeCol = useTrue ? 16 : 7;
    bool any = false, bad = false;
    const QString strike = f[strikeCol], dip = f[dipCol];
    if (!blank(strike) && strike.trimmed() != QLatin1String("-0-")) {
      if (strikeTextReadable(strike) && dipTextReadable(dip)) {
        QString st = strike, dp = dip;
        double a = 0, d = 0;
        tiltrak::kakudo_henkan(st, dp, a, d);
        s.planes.push_back(planeFromStrike(a, d));
        s.planeStyle.push_back(0);
        any = true;
      } else {
        bad = true;
      }
    }
    const QString trend = f[trendCol], plunge = f[plungeCol];
    const QString tt = trend.trimmed();
    if (!tt.isEmpty() && tt != QLatin1String("-0-") && tt != QLatin1String("0")) {
      addLineation(s, trend, plunge, any, bad);
    }
    if (bad) {
      ++s.unreadable;
      const QString name = s.name.isEmpty() ? said("選択", "selection") : s.name;
      const QString what = said("姿勢「%1 %2 %3 %4」が読めません", "attitude \"%1 %2 %3 %4\" cannot be read")
                               .arg(strike.trimmed(), dip.trimmed(), tt, plunge.trimmed())
                               .simplified();
      s.unreadableAt << placedProblem(name, firstLine + i, what);
    }
    if (any) ++(useTrue ? s.trueNorth : s.magneticNorth);
  }
}
}  // namespace

void addRecordLines(Source& s, const QStringList& lines, bool trueNorth) { addRecordLinesFrom(s, lines, trueNorth, 1); }

Source readRecordFile(const QString& path, bool trueNorth) {
  Source s;
  s.kind = SourceKind::Records;
  s.path = path;
  s.name = QFileInfo(shownPath(path)).fileName();
  FileRead read;
  auto lines = readLines(path, kRecordFileLimit, &read);
  if (!lines) {
    refusedToRead(s, read, path);
    return s;
  }
  // The header names its columns; a record begins with its number.
  qsizetype first = 1;
  if (!lines->isEmpty() && !lines->front().trimmed().isEmpty() && !lines->front().trimmed().front().isDigit()) {
    lines->removeFirst();
    first = 2;
  }
  addRecordLinesFrom(s, *lines, trueNorth, first);
  return s;
}

namespace {

// Every point of the file with its 1-based line number.
template <typename Fn>
bool forEachPoint(const QString& path, Source* s, Fn fn) {
  // A point file that is not there is not an empty survey; nor is a folder or a device.
  if (const FileRead check = readFileHead(path, 0); !check.ok()) {
    if (s) refusedToRead(*s, check, path);
    return false;
  }
  const PointFileText file = readPointFileText(path);
  if (!file.ok()) {
    if (s) failedToRead(*s, path, file.faultText());
    return false;
  }
  const std::vector<QByteArray>& raw = file.lines;
  const PointRecord* previous = nullptr;
  ParsedPoint last;
  for (size_t i = 0; i < raw.size(); ++i) {
    const QByteArray& b = raw[i];
    // A line that is not text is no point: named, as every output names it.
    if (!file.decodable(i)) {
      if (s) s->problems << undecodableLineText(s->name, static_cast<qsizetype>(i) + 1);
      continue;
    }
    if (b.contains("-9999")) continue;
    const QString line = fromCp932(b);
    if (blank(line)) continue;
    ParsedPoint p = parsePointLine(line, previous);
    fn(p.rec, static_cast<qsizetype>(i) + 1);
    last = std::move(p);
    previous = &last.rec;
  }
  return true;
}

}  // namespace

Source readPointFile(const QString& path, const PointFilter& filter, North north, const DeclinationFn& declination) {
  Source s;
  s.kind = SourceKind::Points;
  s.path = path;
  s.name = QFileInfo(shownPath(path)).fileName();
  ObservationContext context;
  if (north == North::True) {
    if (declination) {
      context.declination = declination;
    } else {
      auto model = std::make_shared<modFunction::DeclinationModel>(modFunction::igrfCoefficientPath());
      context.declination = [model](double lat, double lon) { return model->at(lat, lon); };
    }
  }
  forEachPoint(path, &s, [&](const PointRecord& r, qsizetype lineNo) {
    if (filter.useRange &&
        (r.x < filter.lonMin || r.x > filter.lonMax || r.y < filter.latMin || r.y > filter.latMax))
      return;
    if (!filter.strata.empty() && !filter.strata.count(r.stratum)) return;
    if (!filter.targets.empty() && !filter.targets.count(r.target)) return;
    const Observation o = readObservation(r, context);
    QStringList problems = o.problems;
    // In true north a magnetic reading takes the declination the map applies; where none
    // can be computed it is plotted as measured, and counted so.
    const bool turned = north == North::True && o.declination.has_value();
    const bool inTrueNorth = o.trueReading || turned;
    auto inNorth = [&](const std::optional<double>& measured, const std::optional<double>& trueNorth) {
      return turned ? trueNorth : measured;
    };
    bool any = false;
    if (o.hasPlane() && filter.planes) {
      if (o.form == PlaneForm::None) {
        problems << said("傾斜がないので描けません", "no dip: not plotted");
      } else {
        s.planes.push_back(planeFromStrike(*inNorth(o.strike, o.strikeTrue), std::abs(o.signedDip)));
        s.planeStyle.push_back(0);
        any = true;
      }
    }
    if (o.hasLineation() && filter.lineations) {
      if (!o.plunge) {
        // A plunge beyond 90, or none.
        if (!o.leftEmpty.isEmpty()) problems << o.leftEmpty;
        else problems << said("プランジがないので描けません", "no plunge: not plotted");
      } else {
        s.lineations.push_back({*inNorth(o.trend, o.trendTrue), *o.plunge});
        s.lineationStyle.push_back(0);
        any = true;
      }
    }
    for (const QString& why : problems) s.unreadableAt << placedProblem(s.name, lineNo, why);
    if (!problems.isEmpty()) ++s.unreadable;
    if (any) ++(inTrueNorth ? s.trueNorth : s.magneticNorth);
  });
  return s;
}

void pointFileChoices(const QString& path, QStringList& strata, QStringList& targets) {
  std::set<QString> st, tg;
  forEachPoint(path, nullptr, [&](const PointRecord& r, qsizetype) {
    if (!blank(r.stratum)) st.insert(r.stratum);
    if (!blank(r.target)) tg.insert(r.target);
  });
  strata = QStringList(st.begin(), st.end());
  targets = QStringList(tg.begin(), tg.end());
}

std::vector<Vec3> poleVectors(const Source& s) {
  std::vector<Vec3> v;
  v.reserve(s.planes.size());
  for (const Plane& p : s.planes) v.push_back(toVector(poleOf(p)));
  return v;
}

std::vector<Vec3> lineationVectors(const Source& s) {
  std::vector<Vec3> v;
  v.reserve(s.lineations.size());
  for (const Line& l : s.lineations) v.push_back(toVector(l));
  return v;
}

}  // namespace vantrel::stereonet
