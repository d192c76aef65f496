#pragma once
// What the clinometer sends between a command and its end marker. Bounded in bytes and
// lines, so a peer that floods the port or never ends is cut off; the end marker is looked
// for only in the data that came since the last look.
#include <QByteArray>
#include <QString>

namespace vantrel::tiltrak {

// Limits of one answer: a table holds at most 1,200 lines, a record line is far below
// 256 bytes.
constexpr int kReceiveLineLimit = 1200 + 2;
constexpr qsizetype kReceiveByteLimit = 1200 * 256;

class ReceiveBuffer {
 public:
  void clear();
  // Appends a chunk; false (and nothing appended) when it would pass a limit.
  bool append(const QByteArray& chunk);
  const QByteArray& bytes() const { return bytes_; }
  bool isEmpty() const { return bytes_.isEmpty(); }
  // True once a line "END" has arrived.
  bool hasEnd() const { return endAt_ >= 0; }
  // The text before the end marker.
  QByteArray answer() const { return endAt_ >= 0 ? bytes_.left(endAt_) : bytes_; }
  int lines() const { return lines_; }

 private:
  QByteArray bytes_;
  qsizetype endAt_ = -1;
  int lines_ = 0;
  bool lastWasCr_ = false;
};

// A line that looks like a record of the device: a whole number, a comma and at least
// seven more fields.
bool looksLikeRecord(const QString& line);
// True when every line of the answer longer than 6 characters looks like a record.
bool answerLooksLikeRecords(const QByteArray& answer);

}  // namespace vantrel::tiltrak
