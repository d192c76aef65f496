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
#include "points/point_files.h"
#include "points/point_record.h"
#include "state/program_state.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vantrel::stereonet {

namespace {

QString said(const char* japanese, const char* english) {
  return programState().english() ? QString::fromUtf8(english) : QString::fromUtf8(japanese);
}

bool blank(const QString& t) { return t.trimmed().isEmpty(); }

const QString kLineationTarget = QStringLiteral("線構造");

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

void failedToRead(Source& s, const QString& path) {
  s.failed = true;
  s.error = said("ファイルを読めません: ", "The file cannot be read: ") + shownPath(path);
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
      s.lineations.push_back({normaliseAzimuth(p.first), std::abs(p.second)});
      s.lineationStyle.push_back(st);
    } else {
      s.planes.push_back(planeFromStrike(p.first, p.second));
      s.planeStyle.push_back(st);
    }
  }
  return s;
}

void addRecordLines(Source& s, const QStringList& lines, bool trueNorth) {
  const int strikeCol = trueNorth ? 12 : 3, dipCol = trueNorth ? 13 : 4;
  const int trendCol = trueNorth ? 15 : 6, plungeCol = trueNorth ? 16 : 7;
  for (const QString& l : lines) {
    if (blank(l)) continue;
    FieldArray f(100);
    if (csv_split(l, f) <= 4) continue;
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
    if (bad) ++s.unreadable;
    if (any) ++(trueNorth ? s.trueNorth : s.magneticNorth);
  }
}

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
  if (!lines->isEmpty() && !lines->front().trimmed().isEmpty() && !lines->front().trimmed().front().isDigit())
    lines->removeFirst();
  addRecordLines(s, *lines, trueNorth);
  return s;
}

namespace {

template <typename Fn>
bool forEachPoint(const QString& path, Source* s, Fn fn) {
  std::vector<QByteArray> raw;
  QString error;
  // A point file that is not there is not an empty survey; nor is a folder or a device.
  if (const FileRead check = readFileHead(path, 0); !check.ok()) {
    if (s) refusedToRead(*s, check, path);
    return false;
  }
  if (!readPointFileLines(path, raw, &error)) {
    if (s) failedToRead(*s, path);
    return false;
  }
  const PointRecord* previous = nullptr;
  ParsedPoint last;
  for (const QByteArray& b : raw) {
    if (b.contains("-9999")) continue;
    const QString line = fromCp932(b);
    if (blank(line)) continue;
    ParsedPoint p = parsePointLine(line, previous);
    fn(p.rec);
    last = std::move(p);
    previous = &last.rec;
  }
  return true;
}

}  // namespace

Source readPointFile(const QString& path, const PointFilter& filter) {
  Source s;
  s.kind = SourceKind::Points;
  s.path = path;
  s.name = QFileInfo(shownPath(path)).fileName();
  forEachPoint(path, &s, [&](const PointRecord& r) {
    if (filter.useRange &&
        (r.x < filter.lonMin || r.x > filter.lonMax || r.y < filter.latMin || r.y > filter.latMax))
      return;
    if (!filter.strata.empty() && !filter.strata.count(r.stratum)) return;
    if (!filter.targets.empty() && !filter.targets.count(r.target)) return;
    const bool corrected = std::lround(val(r.f19)) == 1;
    bool any = false, bad = false;
    const bool lineationPoint = r.target == kLineationTarget;
    if (!blank(r.strike) || !blank(r.dip)) {
      if (!strikeTextReadable(r.strike) || !dipTextReadable(r.dip)) {
        bad = true;
      } else if (lineationPoint) {
        if (filter.lineations) {
          QString tr = r.strike.trimmed(), pl = r.dip.trimmed();
          double a = 0, p = 0;
          tiltrak::sen_kakudo_henkan(tr, pl, a, p);
          if (p <= 90) {
            s.lineations.push_back({normaliseAzimuth(a), p});
            s.lineationStyle.push_back(0);
            any = true;
          } else {
            bad = true;
          }
        }
      } else if (filter.planes) {
        // The reading of the map's strike and dip marks, of fields 7 and 8 trimmed as the
        // map reads them: the dip's sign says its side.
        QString dip = r.dip.trimmed();
        double a = 0, d = 0;
        readAttitude(r.strike.trimmed(), dip, a, d);
        s.planes.push_back(planeFromStrike(a, d));
        s.planeStyle.push_back(0);
        any = true;
      }
    }
    if (!blank(r.f22) && filter.lineations) {
      addLineation(s, r.f22, r.f23, any, bad);
    }
    if (bad) ++s.unreadable;
    if (any) ++(corrected ? s.trueNorth : s.magneticNorth);
  });
  return s;
}

void pointFileChoices(const QString& path, QStringList& strata, QStringList& targets) {
  std::set<QString> st, tg;
  forEachPoint(path, nullptr, [&](const PointRecord& r) {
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
