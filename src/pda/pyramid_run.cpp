/*
 * Cuts decoded sheet images into the tile pyramid, either in one blocking call or in small pieces.
 * prepareLevels makes each level folder and writes its CD_sw.dat before any tile of that sheet is
 * written. writeTiles spreads a batch of tile jobs over threads that take indices from a shared
 * atomic counter. cutSheet does a whole sheet at once. PyramidRun::step does one piece of the same
 * work per call: the first step for a sheet opens it and plans all its tiles, later steps each
 * write one batch from a single level, and finishSheet moves on to the next file.
 */
#include "pda/pyramid_run.h"

#include "core/folders.h"
#include "core/paths.h"
#include "platform/imaging.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <thread>

namespace vantrel::pda {

namespace {

unsigned workerCount(size_t jobs) {
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  // Examples: 3 jobs on 16 cores gives 3 threads; 500 jobs on 4 cores gives 4. No more than 8 are
  // ever used, and the max guards against hardware_concurrency returning 0.
  return static_cast<unsigned>(std::min<size_t>({jobs, hw, 8}));
}

// Makes the level folders and writes CD_sw.dat into each; false and the reason on failure.
bool prepareLevels(const QString& tileFolder, const SheetName& name, const DatumShift& shift,
                   const std::vector<TileLevel>& levels, QString* error) {
  // Stops at the first level that fails; folders already made for earlier levels stay.
  for (TileLevel level : levels) {
    const QString folder = levelFolder(tileFolder, name.mesh6, level);
    if (!makeFolders(folder)) {
      *error = QStringLiteral("フォルダを作成できません: ") + QDir::toNativeSeparators(folder);
      return false;
    }
    QString why;
    if (!writeCdSw(folder, shift, &why)) {
      *error = QStringLiteral("CD_sw.dat を書き込めません: ") + QDir::toNativeSeparators(folder) + QStringLiteral(" (") +
               why + QStringLiteral(")");
      return false;
    }
  }
  return true;
}

}  // namespace

void writeTiles(const QImage& sheet, const TileJob* jobs, size_t count, std::vector<QString>& errors, QImage* last) {
  // Every entry starts empty, so an index no thread reported an error for counts as written.
  errors.assign(count, QString());
  if (count == 0) return;
  std::atomic<size_t> next{0};
  auto work = [&]() {
    // The fetch-and-increment hands each index to exactly one thread, so the writes to errors[k]
    // never overlap.
    for (size_t k = next++; k < count; k = next++) {
      const QImage tile = makeTile(sheet, jobs[k]);
      if (tile.isNull()) {
        errors[k] = QStringLiteral("切り取りに失敗しました");
        continue;
      }
      QString why;
      if (!imaging::saveBmp(tile, jobs[k].path, &why))
        errors[k] = QDir::toNativeSeparators(jobs[k].path) + QStringLiteral(": ") + why;
      else if (last && k == count - 1)
        *last = tile;
    }
  };
  const unsigned n = workerCount(count);
  std::vector<std::thread> threads;
  threads.reserve(n > 0 ? n - 1 : 0);
  // n-1 extra threads are started, because the calling thread works as the nth.
  for (unsigned t = 1; t < n; ++t) threads.emplace_back(work);
  work();
  // All threads are joined before errors is read.
  for (std::thread& t : threads) t.join();
}

SheetCutResult cutSheet(const QImage& sheet, const QString& tileFolder, const SheetName& name, const DatumShift& shift,
                        const std::vector<TileLevel>& levels) {
  SheetCutResult result;
  QString error;
  // When preparation fails, no tile of the sheet is attempted.
  if (!prepareLevels(tileFolder, name, shift, levels, &error)) {
    result.failures << error;
    return result;
  }
  for (TileLevel level : levels) {
    const std::vector<TileJob> jobs = planLevel(tileFolder, name, level);
    std::vector<QString> errors;
    writeTiles(sheet, jobs.data(), jobs.size(), errors);
    for (const QString& e : errors) {
      if (e.isEmpty()) {
        ++result.tilesWritten;
      } else if (result.failures.isEmpty() || !result.failures.last().startsWith(levelName(level))) {
        result.failures << levelName(level) + QStringLiteral(": ") + e;
      }
    }
  }
  return result;
}

PyramidRun::PyramidRun(QString sourceFolder, QStringList fileNames, QString tileFolder, int datumFlag)
    : source_(std::move(sourceFolder)), tileFolder_(std::move(tileFolder)), files_(std::move(fileNames)),
      datumFlag_(datumFlag) {}

double PyramidRun::progress() const {
  // Example: with 4 files, index_ 1, and 30 of 120 jobs done, progress is (1 + 0.25) / 4 = 0.3125.
  if (files_.isEmpty() || finished_) return 1.0;
  double within = 0;
  if (sheetOpen_ && !jobs_.empty()) within = static_cast<double>(next_) / static_cast<double>(jobs_.size());
  return (index_ + within) / files_.size();
}

bool PyramidRun::openNextSheet() {
  const QString file = files_[index_];
  // Only the text before the first '.' names the sheet, so "abc.BMP" gives "abc".
  const QString base = file.section(QLatin1Char('.'), 0, 0);
  const std::optional<SheetName> name = parseSheetName(base);
  if (!name) {
    // Not named by a mesh code: its tiles would have no place in the pyramid.
    notSheets_ << file;
    return false;
  }
  if (sheetFinished(tileFolder_, *name)) {
    skipped_ << file;
    return false;
  }
  // A case-insensitive match is tried first; if none is found, the plain path is loaded so its
  // error is the one reported.
  QString path = findCaseInsensitive(source_, base + QStringLiteral(".bmp"));
  if (path.isEmpty()) path = joinPath(source_, base + QStringLiteral(".bmp"));
  const imaging::Loaded loaded = imaging::load(path);
  if (loaded.image.isNull()) {
    failures_ << file + QStringLiteral(": 画像を読み込めません (") + loaded.error + QStringLiteral(")");
    return false;
  }
  sheet_ = loaded.image;
  const std::vector<TileLevel> levels(kAllLevels.begin(), kAllLevels.end());
  QString error;
  if (!prepareLevels(tileFolder_, *name, sheetDatumShift(name->mesh6, datumFlag_), levels, &error)) {
    failures_ << file + QStringLiteral(": ") + error;
    // The image is cleared so sheetImage() never shows a sheet that was not cut.
    sheet_ = QImage();
    return false;
  }
  jobs_.clear();
  // Jobs are appended level by level, and step() relies on this when it builds one-level batches.
  for (TileLevel level : levels) {
    std::vector<TileJob> plan = planLevel(tileFolder_, *name, level);
    jobs_.insert(jobs_.end(), plan.begin(), plan.end());
  }
  next_ = 0;
  sheetFailed_ = false;
  failedLevels_.clear();
  sheetOpen_ = true;
  return true;
}

void PyramidRun::finishSheet() {
  // Only sheets with no failed level count as cut.
  if (!sheetFailed_) ++sheetsCut_;
  sheetOpen_ = false;
  jobs_.clear();
  next_ = 0;
  ++index_;
}

bool PyramidRun::step() {
  if (finished_) return false;
  // Cancel is seen only between pieces of work; a batch already running finishes.
  if (cancelled_ || index_ >= sheetCount()) {
    finished_ = true;
    sheetOpen_ = false;
    return false;
  }
  if (!sheetOpen_) {
    // A sheet that is skipped or fails to open uses up one step and advances index_.
    if (!openNextSheet()) ++index_;
    return true;
  }
  // One batch, all of one level: a failure stops the rest of that level only.
  const TileLevel level = jobs_[next_].level;
  size_t end = next_;
  // Example: with batchSize 96 and a level of 100 jobs starting at 0, one batch covers 0..95 and
  // the next covers 96..99, before the following level begins.
  while (end < jobs_.size() && end - next_ < static_cast<size_t>(std::max(1, batchSize)) && jobs_[end].level == level)
    ++end;
  // Batches of a level that has already failed are skipped, but next_ still moves past them.
  if (std::find(failedLevels_.begin(), failedLevels_.end(), level) == failedLevels_.end()) {
    std::vector<QString> errors;
    QImage last;
    writeTiles(sheet_, jobs_.data() + next_, end - next_, errors, &last);
    // If this batch's last tile failed, the previous lastTile_ is kept.
    if (!last.isNull()) lastTile_ = last;
    for (const QString& e : errors) {
      if (e.isEmpty()) {
        ++tilesWritten_;
      } else if (std::find(failedLevels_.begin(), failedLevels_.end(), level) == failedLevels_.end()) {
        failedLevels_.push_back(level);
        sheetFailed_ = true;
        failures_ << files_[index_] + QStringLiteral(" (") + levelName(level) + QStringLiteral("): ") + e;
      }
    }
  }
  next_ = end;
  if (next_ >= jobs_.size()) finishSheet();
  return true;
}

}  // namespace vantrel::pda
