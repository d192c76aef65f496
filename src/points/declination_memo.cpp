#include "points/declination_memo.h"

#include "core/igrf.h"

#include <bit>
#include <cmath>
#include <vector>

namespace vantrel {

namespace {

uint64_t mix(uint64_t a, uint64_t b) {
  uint64_t h = a * 0x9e3779b97f4a7c15ULL ^ (b + 0x7f4a7c159e3779b9ULL + (a << 6) + (a >> 2));
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 32);
}

}  // namespace

bool DeclinationMemo::keyOf(double lat, double lon, uint64_t& a, uint64_t& b) {
  if (std::isnan(lat) || std::isnan(lon)) return false;
  a = std::bit_cast<uint64_t>(lat == 0 ? 0.0 : lat);
  b = std::bit_cast<uint64_t>(lon == 0 ? 0.0 : lon);
  return true;
}

DeclinationMemo::Slot* DeclinationMemo::find(uint64_t a, uint64_t b) {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = mix(a, b) & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.state == 0) return nullptr;
    if (s.lat == a && s.lon == b) return &s;
  }
}

void DeclinationMemo::grow(size_t wanted) {
  size_t capacity = slots_.empty() ? 64 : slots_.size();
  while (capacity < 2 * wanted) capacity *= 2;
  if (capacity == slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity, Slot{});
  const size_t mask = capacity - 1;
  for (const Slot& s : old) {
    if (s.state == 0) continue;
    size_t i = mix(s.lat, s.lon) & mask;
    while (slots_[i].state != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
  // The slots moved: the drawing's order points at them anew (a position asked that was not
  // prepared is kept during the drawing, and may make the table grow).
  for (Asked& q : asked_)
    if (q.slot) q.slot = find(q.lat, q.lon);
}

const DeclinationMemo::Slot* DeclinationMemo::keep(uint64_t a, uint64_t b, const std::optional<double>& d) {
  grow(count_ + 1);
  // One walk along the probe sequence: a position already kept stops it, as a free slot does.
  const size_t mask = slots_.size() - 1;
  size_t i = mix(a, b) & mask;
  for (; slots_[i].state != 0; i = (i + 1) & mask)
    if (slots_[i].lat == a && slots_[i].lon == b) return &slots_[i];
  slots_[i] = Slot{a, b, d.value_or(0), static_cast<uint8_t>(d ? 1 : 2)};
  ++count_;
  return &slots_[i];
}

void DeclinationMemo::clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  count_ = 0;
}

DeclinationFn DeclinationMemo::forDrawing(const QString& file) {
  const QString path = file.isEmpty() ? modFunction::igrfCoefficientPath() : file;
  modFunction::DeclinationModel model(path);
  if (path != path_ || !model_ || !model.sameModel(*model_) || count_ > kMaxEntries) {
    clear();
    ++generation_;
    path_ = path;
  }
  model_ = model;
  asked_.clear();
  next_ = 0;
  return [this, model](double lat, double lon) -> std::optional<double> {
    uint64_t a = 0, b = 0;
    if (!keyOf(lat, lon, a, b)) return model.at(lat, lon);
    const Slot* s = nextAsked(a, b);
    if (!s) s = find(a, b);
    if (s) return s->state == 1 ? std::optional<double>(s->value) : std::nullopt;
    const std::optional<double> d = model.at(lat, lon);
    keep(a, b, d);
    return d;
  };
}

void DeclinationMemo::prepare(std::span<const modFunction::DeclinationModel::LatLon> points) {
  asked_.clear();
  next_ = 0;
  if (!model_) return;
  // Each position in the order given, with its slot where it is kept already (null: made below).
  std::vector<modFunction::DeclinationModel::LatLon> wanted;
  wanted.reserve(points.size());
  asked_.reserve(points.size());
  for (const auto& p : points) {
    uint64_t a = 0, b = 0;
    if (!keyOf(p.latitude, p.longitude, a, b)) continue;
    const Slot* s = find(a, b);
    if (!s) wanted.push_back(p);
    asked_.push_back({a, b, s});
  }
  std::vector<std::optional<double>> values(wanted.size());
  model_->atEach(wanted, values);
  // Grown once for all, so the slots kept below stay where they are.
  grow(count_ + wanted.size());
  size_t made = 0;
  for (Asked& q : asked_)
    if (!q.slot) q.slot = keep(q.lat, q.lon, values[made++]);
}

const DeclinationMemo::Slot* DeclinationMemo::nextAsked(uint64_t a, uint64_t b) {
  // A position asked twice (a plane and a lineation) or not asked (a reading without a
  // declination) moves the drawing off the order by one: the one after is looked at too.
  for (size_t k = next_; k < asked_.size() && k < next_ + 2; ++k)
    if (asked_[k].lat == a && asked_[k].lon == b) {
      next_ = k + 1;
      return asked_[k].slot;
    }
  return nullptr;
}

}  // namespace vantrel
