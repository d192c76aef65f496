#pragma once
// Declinations for the point layer, kept per position while the model file stays the same,
// so that a redraw does not evaluate the model again for every mark.
#include "core/igrf.h"
#include "interaction/attitude_reading.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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
  size_t size() const { return count_; }
  // Changes whenever the kept values are dropped, so readings made with them can follow.
  quint64 generation() const { return generation_; }

 private:
  static constexpr size_t kMaxEntries = 200000;
  // One position and its value, in a flat table looked up by the position's bits (a zero of
  // either sign is one position; a position that is not a number is never kept): a drawing
  // looks up every mark, and a table of nodes costs a cache miss or two for each.
  struct Slot {
    uint64_t lat = 0, lon = 0;
    double value = 0;
    uint8_t state = 0;  // 0 free, 1 a declination, 2 none
  };
  static bool keyOf(double lat, double lon, uint64_t& a, uint64_t& b);
  Slot* find(uint64_t a, uint64_t b);
  // The slot that keeps the position: made with `d` when new.
  const Slot* keep(uint64_t a, uint64_t b, const std::optional<double>& d);
  void grow(size_t wanted);
  void clear();

  // The positions of the last prepare() in the order given, each with where its value lies:
  // a drawing asks for them in that order, and finds each here at `next_` without hashing
  // its position (a look-up in a table of 15,000 positions is a cache miss each).
  struct Asked {
    uint64_t lat = 0, lon = 0;
    const Slot* slot = nullptr;
  };
  const Slot* nextAsked(uint64_t a, uint64_t b);
  std::vector<Asked> asked_;
  size_t next_ = 0;

  quint64 generation_ = 0;
  QString path_;
  // The model of the last drawing, kept so that its identity stays its own.
  std::optional<modFunction::DeclinationModel> model_;
  std::vector<Slot> slots_;  // a power of two long, at most half full
  size_t count_ = 0;
};

}  // namespace vantrel
