#include "points/declination_memo.h"

#include "core/igrf.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantrel {

size_t DeclinationMemo::KeyHash::operator()(const Key& k) const {
  const size_t a = std::hash<double>()(k.lat), b = std::hash<double>()(k.lon);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

DeclinationFn DeclinationMemo::forDrawing(const QString& file) {
  const QString path = file.isEmpty() ? modFunction::igrfCoefficientPath() : file;
  modFunction::DeclinationModel model(path);
  if (path != path_ || !model_ || !model.sameModel(*model_) || memo_.size() > kMaxEntries) {
    memo_.clear();
    ++generation_;
    path_ = path;
  }
  model_ = model;
  return [this, model](double lat, double lon) -> std::optional<double> {
    const Key k{lat, lon};
    auto it = memo_.find(k);
    if (it != memo_.end()) return it->second;
    const std::optional<double> d = model.at(lat, lon);
    memo_.emplace(k, d);
    return d;
  };
}

void DeclinationMemo::prepare(std::span<const modFunction::DeclinationModel::LatLon> points) {
  if (!model_) return;
  std::vector<modFunction::DeclinationModel::LatLon> wanted;
  wanted.reserve(points.size());
  for (const auto& p : points)
    if (!memo_.contains(Key{p.latitude, p.longitude})) wanted.push_back(p);
  std::vector<std::optional<double>> values(wanted.size());
  model_->atEach(wanted, values);
  memo_.reserve(memo_.size() + wanted.size());
  for (size_t i = 0; i < wanted.size(); ++i) memo_.emplace(Key{wanted[i].latitude, wanted[i].longitude}, values[i]);
}

}  // namespace vantrel
