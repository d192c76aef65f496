/*
 * Reads the header of a boring log from either of two forms, turning every failure into a LogRead
 * code. The XML exchange form is read tag by tag, taking the first value of each tag. The line
 * form is split into a 1-based line store by BASE_R, and BASE_hed then takes each field from a
 * fixed line number. Both forms first pass through readBounded, which caps the bytes at
 * kMaxLogBytes. readLogHeader resets the header, chooses the form and reports the datum, and
 * logReadReason turns a code into a Japanese message.
 */
#include "borings/boring_header.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/csv.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vantrel {
namespace {

// The bytes of a log file, bounded by kMaxLogBytes also when the file grows while read.
LogRead readBounded(const QString& path, QByteArray& bytes) {
  const QFileInfo fi(path);
  // A missing file and a zero-size file fall into the same case. The size taken here bounds the
  // first read.
  if (!fi.isFile() || fi.size() <= 0) return LogRead::MissingOrEmpty;
  if (fi.size() > kMaxLogBytes) return LogRead::TooLarge;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return LogRead::Unreadable;
  bytes = f.read(fi.size());
  // A file that grew since its size was taken is read on, still within the bound.
  if (char c; bytes.size() == fi.size() && f.getChar(&c)) {
    bytes += c;
    bytes += f.read(kMaxLogBytes + 1 - bytes.size());
  }
  if (bytes.size() > kMaxLogBytes) return LogRead::TooLarge;
  // The file had a size but gave no bytes; the file's error state decides whether it is empty or
  // unreadable.
  if (bytes.isEmpty()) return f.error() == QFile::NoError ? LogRead::MissingOrEmpty : LogRead::Unreadable;
  return LogRead::Read;
}

// Dates as the exchange files write them ("2005-03-15"), also with "/" or "." between the
// parts, or as 2005年3月15日.
std::optional<QDate> toDate(const QString& text) {
  // Each separator may be in either style on its own, so "2005年3-15" matches too. The pattern is
  // compiled once.
  static const QRegularExpression re(
      QStringLiteral("^\\s*(\\d{4})\\s*(?:[-/.]|年)\\s*(\\d{1,2})\\s*(?:[-/.]|月)\\s*(\\d{1,2})\\s*日?\\s*$"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  // QDate rejects days that do not exist, such as 2005-02-30, so those give nullopt.
  const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!d.isValid()) return std::nullopt;
  return d;
}

QString firstValue(const QString& text, const QString& name) {
  // A limit of 1 gives at most the first value, or an empty string when the tag is absent.
  auto v = xml_tag_value(text, name, 1);
  return v.empty() ? QString() : v.front();
}

// The text before the first blank of a line; nullopt when the line has no blank.
std::optional<QString> firstToken(const QString& line) {
  // Only a space counts as a blank here, not a tab.
  const qsizetype b = line.indexOf(QLatin1Char(' '));
  if (b < 0) return std::nullopt;
  return line.left(b);
}

// Tokens of one line alone (fresh fields); nullopt when the line has more than the 50 a
// line may give.
std::optional<FieldArray> tokens(const QString& line) {
  FieldArray f(50);
  try {
    space_split(line, f);
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
  return f;
}

}  // namespace

std::vector<QString> xml_tag_value(const QString& text, const QString& name, int limit) {
  std::vector<QString> values;
  const QString start = QLatin1Char('<') + name + QLatin1Char('>');
  const QString end = QStringLiteral("</") + name + QLatin1Char('>');
  qsizetype p = 0;
  // Each round finds the next end tag and the next start tag from p; a limit of zero or less
  // returns no values.
  while (static_cast<int>(values.size()) < limit) {
    const qsizetype e = text.indexOf(end, p);
    if (e < 0) break;
    const qsizetype s = text.indexOf(start, p);
    // No start tag after p: no later end tag can close a value either.
    if (s < 0) break;
    const qsizetype v = s + start.size();
    // In "</a><a>x</a>" the first end tag, at 0, comes before the value start at 7, so p moves to
    // 4. The next round takes "x".
    if (e >= v) {
      values.push_back(text.mid(v, e - v));
      // The search resumes at the closing '>' of the end tag just used.
      p = e + 3;
    } else {
      // A stray end tag before the next start tag: step past it, taking nothing.
      p = e + end.size();
    }
  }
  return values;
}

std::optional<int> xmlDatumCode(QStringView value) {
  // No datum code has a fraction.
  const double datum = val(value);
  // The negated range test also rejects NaN, because every comparison with NaN is false.
  if (!(datum >= std::numeric_limits<int>::min() && datum <= std::numeric_limits<int>::max()) ||
      datum != std::trunc(datum))
    return std::nullopt;
  return static_cast<int>(datum);
}

LogRead xml_boring_header_read(const QString& path, BoringLogHeader& h) {
  QByteArray bytes;
  const LogRead r = readBounded(path, bytes);
  if (r != LogRead::Read) return r;
  // Lines end at CR or CR LF and are joined without their ends; a lone LF stays.
  QString text = fromCp932(bytes);
  // CR LF has to go before the lone CR; the other order would leave the LF of each pair behind.
  text.remove(QStringLiteral("\r\n"));
  text.remove(QLatin1Char('\r'));
  const std::optional<int> datum = xmlDatumCode(firstValue(text, QStringLiteral("測地系")));
  // The datum is checked before any field is written, so on BadDatum this function leaves h as it
  // found it.
  if (!datum) return LogRead::BadDatum;

  h.borehole_name = firstValue(text, QStringLiteral("ボーリング名"));
  h.survey_name = firstValue(text, QStringLiteral("調査名"));
  h.project_name = firstValue(text, QStringLiteral("事業工事名"));
  h.site_address = firstValue(text, QStringLiteral("調査位置住所"));
  h.client = firstValue(text, QStringLiteral("発注機関名称"));
  h.survey_company = firstValue(text, QStringLiteral("調査会社_名称"));
  h.company_tel = firstValue(text, QStringLiteral("調査会社_TEL"));
  // An unreadable or impossible date leaves the year, month and day as they were.
  if (auto d = toDate(firstValue(text, QStringLiteral("調査期間_開始年月日")))) {
    h.start_year = d->year();
    h.start_month = d->month();
    h.start_day = d->day();
  }
  if (auto d = toDate(firstValue(text, QStringLiteral("調査期間_終了日")))) {
    h.end_year = d->year();
    h.end_month = d->month();
    h.end_day = d->day();
  }
  // The XML form always gets the elevation datum "TP".
  h.elevation_datum = QStringLiteral("TP");
  h.collar_elevation = firstValue(text, QStringLiteral("孔口標高"));
  h.total_length = firstValue(text, QStringLiteral("総掘進長"));
  h.groundwater_level = firstValue(text, QStringLiteral("孔内水位_孔内水位"));
  h.lat_d = firstValue(text, QStringLiteral("緯度_度"));
  h.lat_m = firstValue(text, QStringLiteral("緯度_分"));
  h.lat_s = firstValue(text, QStringLiteral("緯度_秒"));
  h.lon_d = firstValue(text, QStringLiteral("経度_度"));
  h.lon_m = firstValue(text, QStringLiteral("経度_分"));
  h.lon_s = firstValue(text, QStringLiteral("経度_秒"));
  h.drilling_angle = firstValue(text, QStringLiteral("掘進角度"));
  h.drilling_azimuth = firstValue(text, QStringLiteral("掘進方位"));
  h.datum_code = *datum;
  return LogRead::Read;
}

const QString& BorLineStore::line(int k) const {
  static const QString empty;
  // Index 0 is never a line. Any index out of range gets one shared empty string, so a caller may
  // ask for k+1 past the end.
  if (k < 1 || k > bor_line_count || k >= static_cast<int>(bor_line.size())) return empty;
  return bor_line[static_cast<size_t>(k)];
}

LogRead BASE_R(const QString& path, BorLineStore& store) {
  // The count is zeroed first, so after a failed read every line(k) gives the empty string.
  store.bor_line_count = 0;
  QByteArray bytes;
  const LogRead r = readBounded(path, bytes);
  if (r != LogRead::Read) return r;
  const QString text = fromCp932(bytes);
  // Slot 0 is a placeholder so that line k sits at bor_line[k].
  std::vector<QString> lines(1);
  qsizetype from = 0;
  const qsizetype n = text.size();
  // The pass runs to i == n so a last line without an end is kept. For "a\r\nb": the CR at 1
  // pushes "a", the LF is skipped and from becomes 3; at the end "b" is pushed, giving 2 lines.
  for (qsizetype i = 0; i <= n; ++i) {
    const bool atEnd = i == n;
    if (!atEnd && text.at(i) != QLatin1Char('\r')) continue;
    if (atEnd && from == n) break;  // a final line end adds no line
    // This is checked before each push while the size still includes the placeholder, so at most
    // kMaxBorLines lines are kept.
    if (static_cast<int>(lines.size()) > kMaxBorLines) return LogRead::TooManyLines;
    lines.push_back(text.mid(from, i - from));
    if (!atEnd && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
    from = i + 1;
  }
  store.bor_line = std::move(lines);
  store.bor_line_count = static_cast<int>(store.bor_line.size()) - 1;
  return LogRead::Read;
}

void BASE_hed(const BorLineStore& store, BoringLogHeader& h) {
  auto line = [&](int k) -> const QString& { return store.line(k); };
  // These fields are cleared because some of them are set below only when their line gives a
  // token.
  h.borehole_name.clear();
  h.elevation_datum.clear();
  h.collar_elevation.clear();
  h.total_length.clear();
  h.groundwater_level.clear();

  h.survey_name = line(2);
  h.project_name.clear();
  h.site_address = line(7);
  h.borehole_name = line(6);
  h.client = line(10);
  h.survey_company = line(12);
  h.company_tel = line(13);

  if (auto t = tokens(line(11))) {
    const FieldArray& f = *t;
    h.start_era = f[1];
    h.start_year = val(f[2]);
    h.start_month = val(f[3]);
    h.start_day = val(f[4]);
    h.end_era = f[1];
    h.end_year = val(f[5]);
    h.end_month = val(f[6]);
    h.end_day = val(f[7]);
  }
  if (auto t = tokens(line(8))) {
    h.lat_d = (*t)[1];
    h.lat_m = (*t)[2];
    h.lat_s = (*t)[3];
  }
  if (auto t = tokens(line(9))) {
    h.lon_d = (*t)[1];
    h.lon_m = (*t)[2];
    h.lon_s = (*t)[3];
  }

  // "H=12.50m", "12.50m", "12.50" and "H=12" all give the number alone.
  if (auto t = firstToken(line(15))) {
    // For a first token "H=12.50m", the "H=" is cut off and the trailing m is chopped, leaving
    // "12.50".
    QString e = *t;
    const qsizetype at = e.indexOf(QStringLiteral("H="));
    if (at >= 0) e = e.mid(at + 2);
    if (e.endsWith(QLatin1Char('m'))) e.chop(1);
    h.collar_elevation = e;
  }
  // The groundwater level is stored with a minus sign in front, so "3.2" becomes "-3.2".
  if (auto t = firstToken(line(20))) h.groundwater_level = QLatin1Char('-') + *t;

  // Total length: the first token of the first line of the last layer block.
  const QString minusOne = QStringLiteral("-1");
  // Each block's first token overwrites the last one, so the last block wins. With 22 "5.0 x", 23
  // "-1", 24 "12.5 y", 25 "-1", 26 "-1", the total length is 12.5 and the loop stops at 25.
  bool blockStart = true;
  for (int k = 22; k <= store.bor_line_count; ++k) {
    const QString& l = line(k);
    if (blockStart) {
      if (auto t = firstToken(l)) h.total_length = *t;
      blockStart = false;
    }
    if (l == minusOne) {
      blockStart = true;
      if (line(k + 1) == minusOne) break;
    }
  }

  // The datum stays 1 unless some line from 22 on contains "soku 2".
  h.datum_code = 1;
  for (int k = 22; k <= store.bor_line_count; ++k)
    if (line(k).contains(QStringLiteral("soku 2"))) {
      h.datum_code = 2;
      break;
    }
}

LogRead readLogHeader(LogFormat format, const QString& path, BoringLogHeader& h, BorLineStore& store, int* datum) {
  // The header is reset so that fields a form does not give keep their defaults.
  h = BoringLogHeader{};
  if (format == LogFormat::Xml) {
    const LogRead r = xml_boring_header_read(path, h);
    if (r == LogRead::Read && datum) *datum = h.datum_code;
    return r;
  }
  const LogRead r = BASE_R(path, store);
  if (r != LogRead::Read) return r;
  BASE_hed(store, h);
  // The line form reports its datum shifted down by one (1 gives 0, 2 gives 1), while the XML form
  // reports its datum code as read.
  if (datum) *datum = h.datum_code - 1;
  return r;
}

QString logReadReason(LogRead r) {
  switch (r) {
    case LogRead::Read: return {};
    case LogRead::MissingOrEmpty: return QStringLiteral("ファイルがないか空です");
    case LogRead::Unreadable: return QStringLiteral("ファイルを読めません");
    case LogRead::TooLarge:
      // Integer division rounds the megabyte figure down.
      return QStringLiteral("ファイルが大きすぎます(%1MBまで)").arg(kMaxLogBytes / (1024 * 1024));
    case LogRead::TooManyLines: return QStringLiteral("行数が多すぎます(%1行まで)").arg(kMaxBorLines);
    case LogRead::BadDatum: return QStringLiteral("<測地系>の値が測地系の番号ではありません");
  }
  return {};
}

}  // namespace vantrel
