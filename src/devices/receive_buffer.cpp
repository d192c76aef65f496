/*
 * Gathers the device's answer chunk by chunk. append checks the byte and line limits before it
 * takes a chunk, then looks for a line reading END, after which answer() stops there.
 * looksLikeRecord and answerLooksLikeRecords test whether the text is a table of records.
 */
#include "devices/receive_buffer.h"

#include "core/cp932.h"
#include "core/textfile.h"

namespace vantrel::tiltrak {
namespace {
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
}  // namespace

void ReceiveBuffer::clear() {
  bytes_.clear();
  endAt_ = -1;
  lines_ = 0;
  lastWasCr_ = false;
}

bool ReceiveBuffer::append(const QByteArray& chunk) {
  if (chunk.isEmpty()) return true;
  int newLines = 0;
  bool cr = lastWasCr_;
  for (char c : chunk) {
    // A CR ends a line, and an LF does so only when no CR came just before it, so CR LF counts
    // once; lastWasCr_ carries this across chunks.
    if (c == '\r' || (c == '\n' && !cr)) ++newLines;
    cr = c == '\r';
  }
  if (bytes_.size() + chunk.size() > kReceiveByteLimit || lines_ + newLines > kReceiveLineLimit) return false;
  // The search starts three bytes back, so an END split over two chunks, "EN" then "D", is still
  // found.
  const qsizetype from = std::max<qsizetype>(0, bytes_.size() - 3);
  bytes_.append(chunk);
  lines_ += newLines;
  lastWasCr_ = cr;
  if (endAt_ >= 0) return true;
  // "END" on a line of its own; only the new data and the few bytes before it are searched.
  for (qsizetype i = bytes_.indexOf("END", from); i >= 0; i = bytes_.indexOf("END", i + 1)) {
    const bool startOk = i == 0 || isLineEnd(bytes_.at(i - 1));
    const bool endOk = i + 3 == bytes_.size() || isLineEnd(bytes_.at(i + 3));
    if (startOk && endOk) {
      endAt_ = i;
      break;
    }
  }
  return true;
}

bool looksLikeRecord(const QString& line) {
  const QStringList f = line.split(QLatin1Char(','));
  if (f.size() < 8) return false;
  const QString id = f.at(0).trimmed();
  if (id.isEmpty()) return false;
  // isDigit also accepts non-ASCII digits, which the second test turns away.
  for (QChar c : id)
    if (!c.isDigit() || c.unicode() > 0x7F) return false;
  return true;
}

bool answerLooksLikeRecords(const QByteArray& answer) {
  // Lines of six characters or fewer, such as END or blank lines, are not tested, and an empty
  // answer counts as records.
  for (const QString& line : splitLines(fromCp932(answer)))
    if (line.size() > 6 && !looksLikeRecord(line)) return false;
  return true;
}

}  // namespace vantrel::tiltrak
