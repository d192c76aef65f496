#include "points/declination_memo.h"

#include "core/igrf.h"

#include <QFileInfo>

#include <functional>
#include <memory>

namespace vantrel {

size_t DeclinationMemo::KeyHash::operator()(const Key& k) const {
  const size_t a = std::hash<double>()(k.lat), b = std::hash<double>()(k.lon);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

DeclinationFn DeclinationMemo::forDrawing(const QString& file) {
  const QString path = file.isEmpty() ? modFunction::igrfCoefficientPath() : file;
  const QFileInfo fi(path);
  const qint64 size = fi.exists() ? fi.size() : -1;
  const QDateTime modified = fi.exists() ? fi.lastModified() : QDateTime();
  if (path != path_ || size != size_ || modified != modified_ || memo_.size() > kMaxEntries) {
    memo_.clear();
    ++generation_;
    path_ = path;
    size_ = size;
    modified_ = modified;
  }
  // The model file is looked at once per drawing, at the first position not kept.
  auto model = std::make_shared<std::optional<modFunction::DeclinationModel>>();
  return [this, model](double lat, double lon) -> std::optional<double> {
    const Key k{lat, lon};
    auto it = memo_.find(k);
    if (it != memo_.end()) return it->second;
    if (!*model) model->emplace(path_);
    const std::optional<double> d = (*model)->at(lat, lon);
    memo_.emplace(k, d);
    return d;
  };
}

}  // namespace vantrel
