#pragma once
// Field splitting for every reader of the data files, and byte-counted text in code page 932.
#include <QString>

#include <vector>

namespace vantrel {

// A caller-owned field array with a fixed upper index; fields live at 1..upper().
class FieldArray {
 public:
  explicit FieldArray(int upper) : f_(static_cast<size_t>(upper < 0 ? 0 : upper) + 1) {}
  int upper() const { return static_cast<int>(f_.size()) - 1; }
  QString& operator[](int i) { return f_.at(static_cast<size_t>(i)); }
  const QString& operator[](int i) const { return f_.at(static_cast<size_t>(i)); }
  void clear() {
    for (auto& s : f_) s.clear();
  }

 private:
  std::vector<QString> f_;
};

// Cuts at every comma (no quoting, nothing trimmed) after clearing the array. A line of
// more fields than upper() keeps only upper() - 1 of them. Returns the count stored.
int csv_split(const QString& line, FieldArray& fields);
// Cuts at every single blank; the array is not cleared. Throws std::out_of_range when the
// line has more parts than the array holds (nothing is written then).
int space_split(const QString& line, FieldArray& fields);
// Length in code page 932 bytes; leaves `text` holding its byte form read back.
int ansi_len(QString& text);
// Cuts `length` bytes from 1-based byte `start`; throws std::invalid_argument for a start
// below 1 or a negative length. A cut inside a two-byte character yields '?'.
QString ansi_mid(QString& text, int start, int length);

namespace basCsvSeparate {
// The end marker: one character of code 0.
QString endMarker();
// Stateful field reader with quotes; `cont` is false on the first call for a line.
QString CsvNextField(const QString& line, bool cont);
}  // namespace basCsvSeparate

}  // namespace vantrel
