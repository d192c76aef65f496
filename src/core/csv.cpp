/*
 * Splits text lines into fields in three ways. csv_split and space_split fill a caller's 1-based
 * FieldArray. CsvNextField hands back one field per call and keeps its place in a cursor that
 * every caller shares. ansi_len and ansi_mid count and cut in code page 932 bytes, and both
 * rewrite their argument as its byte form read back. For each line, CsvNextField must first be
 * called with cont false.
 */
#include "core/csv.h"

#include "core/cp932.h"

#include <stdexcept>

namespace vantrel {

int csv_split(const QString& line, FieldArray& fields) {
  fields.clear();
  if (line.isEmpty()) return 0;
  const int upper = fields.upper();
  int n = static_cast<int>(line.count(QLatin1Char(','))) + 1;
  // With upper 5 and six fields, n becomes 4: fields 1..4 get the first four pieces and the rest
  // is dropped.
  if (n > upper) n = upper - 1;
  int i = 1;
  qsizetype from = 0;
  while (i <= n) {
    qsizetype comma = line.indexOf(QLatin1Char(','), from);
    if (comma < 0) comma = line.size();
    fields[i++] = line.mid(from, comma - from);
    from = comma + 1;
  }
  // n is negative only when upper is 0 (n is then -1), and 0 is returned.
  return n < 0 ? 0 : n;
}

int space_split(const QString& line, FieldArray& fields) {
  if (line.isEmpty()) return 0;
  const int n = static_cast<int>(line.count(QLatin1Char(' '))) + 1;
  if (n > fields.upper()) throw std::out_of_range("space_split: more parts than the field array holds");
  qsizetype from = 0;
  for (int i = 1; i <= n; ++i) {
    qsizetype blank = line.indexOf(QLatin1Char(' '), from);
    if (blank < 0) blank = line.size();
    fields[i] = line.mid(from, blank - from);
    from = blank + 1;
  }
  return n;
}

int ansi_len(QString& text) {
  const QByteArray bytes = toCp932(text);
  // Characters the code page lacks come back as '?', so the caller's text then matches the count.
  text = fromCp932(bytes);
  return static_cast<int>(bytes.size());
}

QString ansi_mid(QString& text, int start, int length) {
  if (start < 1) throw std::invalid_argument("ansi_mid: start below 1");
  if (length < 0) throw std::invalid_argument("ansi_mid: negative length");
  const QByteArray bytes = toCp932(text);
  text = fromCp932(bytes);
  // A start past the last byte gives empty text, and a length running past the end is cut there by
  // QByteArray::mid.
  if (start > bytes.size()) return {};
  return fromCp932(bytes.mid(start - 1, length));
}

namespace basCsvSeparate {
namespace {
// One cursor for the whole run, as every caller shares it.
int g_position = 1;
int g_length = 0;
}  // namespace

QString endMarker() { return QString(QChar(0)); }

QString CsvNextField(const QString& line, bool cont) {
  if (!cont) {
    g_position = 1;
    g_length = static_cast<int>(line.size());
  }
  // The cursor was sized for the line it was reset on; never read past this one.
  const int len = g_length < line.size() ? g_length : static_cast<int>(line.size());
  auto at = [&](int pos) { return line.at(pos - 1); };
  while (g_position <= len && at(g_position) == QLatin1Char(' ')) ++g_position;
  // Take "a" (length 1): the first call finds no comma, returns "a" and sets the position to 3, so
  // the next call sees 3 > 2 and returns the end marker. After "a," the second call lands on 3,
  // which equals length + 1, and returns one empty trailing field.
  if (g_position > g_length + 1) return endMarker();
  if (g_position == g_length + 1 || g_position > len) {
    ++g_position;
    return {};
  }
  if (at(g_position) == QLatin1Char(',')) {
    ++g_position;
    return {};
  }
  if (at(g_position) == QLatin1Char('"')) {
    const int start = g_position + 1;
    const qsizetype close = line.indexOf(QLatin1Char('"'), start - 1);
    // An unclosed quote yields the rest of the line and ends it.
    if (close < 0 || close >= len) {
      g_position = g_length + 2;
      return line.mid(start - 1, len - (start - 1));
    }
    QString field = line.mid(start - 1, close - (start - 1));
    const qsizetype comma = line.indexOf(QLatin1Char(','), close + 1);
    // Any text between the closing quote and the next comma is skipped.
    g_position = (comma < 0 || comma >= len) ? g_length + 2 : static_cast<int>(comma) + 2;
    return field;
  }
  const int start = g_position;
  qsizetype comma = line.indexOf(QLatin1Char(','), start - 1);
  int endPos;  // 1-based position of the comma, or len + 1
  if (comma < 0 || comma >= len) {
    endPos = len + 1;
    g_position = g_length + 2;
  } else {
    endPos = static_cast<int>(comma) + 1;
    g_position = endPos + 1;
  }
  QString field = line.mid(start - 1, endPos - start);
  while (field.endsWith(QLatin1Char(' '))) field.chop(1);
  return field;
}
}  // namespace basCsvSeparate

}  // namespace vantrel
