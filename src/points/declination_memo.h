#pragma once
// Declinations for the point layer, kept per position while the model file stays the same,
// so that a redraw does not evaluate the model again for every mark.
#include "core/igrf.h"
#include "interaction/attitude_reading.h"

#include <QString>

#include <optional>
#include <span>
#include <unordered_map>

namespace vantrel {

class DeclinationMemo {
 public:
  // The declination function for one drawing with the model file `path` (empty: the
  // program folder's), which is looked at once here. The kept values are dropped when the
  // file's name or bytes changed since the last drawing (whatever its size and time). The
  // function refers to this memo.
  DeclinationFn forDrawing(const QString& path = QString());
  // Computes and keeps, with the model of the last forDrawing, the declinations of the
  // points not kept yet, several at a time (the same values the function gives one by one).
  void prepare(std::span<const modFunction::DeclinationModel::LatLon> points);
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
  // The model of the last drawing, kept so that its identity stays its own.
  std::optional<modFunction::DeclinationModel> model_;
  std::unordered_map<Key, std::optional<double>, KeyHash> memo_;
};

}  // namespace vantrel
