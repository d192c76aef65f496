#pragma once
// A run that cuts the sheet images of a folder into the tile pyramid, done in small steps
// so that the window calling it stays responsive, shows progress and can stop it. Each
// sheet is decoded once; its tiles are cut straight from that picture, several at a time
// on worker threads, and each tile file is written whole (temporary file and rename).
#include "pda/sheet_datum.h"
#include "pda/tile_pyramid.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

namespace vantrel::pda {

// Cuts one decoded sheet image into the tiles of the given levels. Blocking, but uses
// every core; the pyramid benchmark and the tests call it directly. Returns false and the
// reason on the first failure (the level concerned stops there).
struct SheetCutResult {
  int tilesWritten = 0;
  QStringList failures;  // "level: reason"
};
SheetCutResult cutSheet(const QImage& sheet, const QString& tileFolder, const SheetName& name,
                        const DatumShift& shift, const std::vector<TileLevel>& levels = {kAllLevels.begin(),
                                                                                          kAllLevels.end()});

class PyramidRun {
 public:
  // `fileNames` are the sheet image files of `sourceFolder`, in the order to cut them.
  // `datumFlag` 1: the sheets are on JGD2000 already, CD_sw.dat holds zeros.
  PyramidRun(QString sourceFolder, QStringList fileNames, QString tileFolder, int datumFlag);

  // Does the next piece of work (opening a sheet, or one batch of tiles). False once the
  // run is over (done, or stopped by cancel()).
  bool step();
  // Stops before the next piece of work; tiles already written stay, none is left half written.
  void cancel() { cancelled_ = true; }
  bool finished() const { return finished_; }
  bool cancelled() const { return cancelled_; }

  // 0..1 over the whole run, moving with the tiles of the current sheet.
  double progress() const;
  int sheetCount() const { return static_cast<int>(files_.size()); }
  int sheetIndex() const { return index_; }  // 0-based, the sheet being worked on
  QString currentFile() const { return index_ < sheetCount() ? files_[index_] : QString(); }
  const QImage& sheetImage() const { return sheet_; }
  const QImage& lastTile() const { return lastTile_; }

  int sheetsCut() const { return sheetsCut_; }
  QStringList skipped() const { return skipped_; }
  QStringList notSheets() const { return notSheets_; }   // names that are no mesh code
  QStringList failures() const { return failures_; }     // "file: reason"
  int tilesWritten() const { return tilesWritten_; }

  // Tiles per batch of step().
  int batchSize = 96;

 private:
  bool openNextSheet();
  void finishSheet();

  QString source_, tileFolder_;
  QStringList files_;
  int datumFlag_;
  int index_ = 0;
  bool sheetOpen_ = false;
  bool finished_ = false;
  bool cancelled_ = false;
  QImage sheet_, lastTile_;
  std::vector<TileJob> jobs_;
  size_t next_ = 0;
  bool sheetFailed_ = false;
  std::vector<TileLevel> failedLevels_;
  int sheetsCut_ = 0, tilesWritten_ = 0;
  QStringList skipped_, notSheets_, failures_;
};

// Makes a batch of tiles on worker threads; `errors[k]` is empty for a tile written. The
// last tile made is returned through `last` when given.
void writeTiles(const QImage& sheet, const TileJob* jobs, size_t count, std::vector<QString>& errors,
                QImage* last = nullptr);

}  // namespace vantrel::pda
