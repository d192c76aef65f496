#pragma once
// The digital-map CD import: each chosen CD image has the quadrilateral of its map frame
// (four corners from the CD's index files) mapped onto an upright 4800 x 3840 sheet and
// saved as <name>.bmp. A run converts one image per step so the window stays responsive.
#include "pda/cd_index.h"

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vantrel::pda {

// The frame corners from the eight index values, read as (column, row) pairs in column
// order: the first pair is the upper-left corner; the others are put in turn around the
// frame (upper-right, lower-right, lower-left) by their position, whatever order the CD
// lists them in. nullopt when the four points make no proper quadrilateral.
std::optional<std::array<QPointF, 4>> cdFrameCorners(const std::array<qint32, 8>& values);

// The frame of `image` mapped straight onto `size` (one resampling, no separate resize).
std::optional<QImage> warpCdSheet(const QImage& image, const std::array<qint32, 8>& values,
                                  const QSize& size = QSize(4800, 3840));

// One image converted: the sheet made (null on failure) and why it failed.
struct CdSheetResult {
  QImage sheet;
  QString error;
  bool ok() const { return error.isEmpty(); }
};
// Loads `source`, warps its frame to 4800 x 3840 and writes `destination` whole as BMP
// (an existing file is replaced only by a complete new one).
CdSheetResult bmp_make(const QString& source, const std::array<qint32, 8>& values, const QString& destination);

// One conversion run over the entries of the file list, in list order.
class CdImportRun {
 public:
  // `entries` are all the names of the file list, `selected` the chosen ones.
  CdImportRun(QString meshFolder, QStringList entries, QStringList selected, QString destinationFolder);

  // The index read when the run was made; a run whose index is not Ok converts nothing.
  const CdIndex& index() const { return index_; }
  bool indexOk() const { return index_.status == CdIndexStatus::Ok; }

  // Handles the next entry (converting it when it is selected). False once all are done
  // or the run was cancelled.
  bool step();
  void cancel() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }
  bool finished() const { return next_ >= entries_.size(); }

  // Percent of the list handled, as the progress bar shows it (entry i of n: i / n * 100).
  double progress() const;
  const QImage& lastSheet() const { return lastSheet_; }

  int selectedCount() const { return static_cast<int>(selected_.size()); }
  QStringList converted() const { return converted_; }      // destination file names
  QStringList notInIndex() const { return notInIndex_; }    // selected, but in no table
  QStringList noBaseName() const { return noBaseName_; }    // selected names without "."
  QStringList failures() const { return failures_; }        // "name: reason"

 private:
  QString mesh_, destination_;
  QStringList entries_, selected_;
  CdIndex index_;
  qsizetype next_ = 0;
  double progress_ = 0;
  bool cancelled_ = false;
  QImage lastSheet_;
  QStringList converted_, notInIndex_, noBaseName_, failures_;
};

// The message at the end of a run: "変換完了しました。" only when every selected image
// was converted; otherwise what was and was not converted. `warning` tells which.
QString cdRunMessage(const CdImportRun& run, bool* warning = nullptr);

}  // namespace vantrel::pda
