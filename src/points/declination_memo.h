#pragma once
// Declinations for the point layer, kept per position while the model file stays the same,
// so that a redraw does not evaluate the model again for every mark.
#include "interaction/attitude_reading.h"

#include <QDateTime>
#include <QString>

#include <unordered_map>

namespace vantrel {

class DeclinationMemo {
 public:
  // The declination function for one drawing with the model file `path` (empty: the
  // program folder's). The kept values are dropped when the file's name, size or time
  // changed since the last drawing. The function refers to this memo.
  DeclinationFn forDrawing(const QString& path = QString());
  size_t size() const { return memo_.size(); }
  // Changes whenever the kept values are dropped, so readings made with them can follow.
  quint64 generation() const { return generation_; }

 private:
  static constexpr size_t kMaxEntries = 200000;
  struct Key {
    double lat, lon;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  quint64 generation_ = 0;
  QString path_;
  qint64 size_ = -2;
  QDateTime modified_;
  std::unordered_map<Key, std::optional<double>, KeyHash> memo_;
};

}  // namespace vantrel
