#pragma once
// A field-terminal data set made from one georeferenced map image of any size: the card's
// folders and default settings, then four zoom folders, each with its SET.INI and the
// image cut into 240 x 320 tiles named RRCC.bmp (row and column from the top left).
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace vantrel::pda {

// The corners of the image as the registration's georeference gives them, in arc-seconds.
struct ImageGeoref {
  QString lonLetter;  // field 1, "E" or "W"
  QString latLetter;  // field 5, "N" or "S"
  double west = 0, north = 0;  // upper-left longitude and latitude
  double east = 0, south = 0;  // lower-right longitude and latitude
  double lonSpan() const;
  double latSpan() const;
};
// Reads line 1 of a georeference (fields 1 to 8, 10 to 12, 14 to 16; a missing field is 0);
// a line whose field 1 is no "E" or "W" is the older form of 12 numbers, east and north.
ImageGeoref parseImageGeoref(const QString& line);
// The georeference beside an image: the path up to and with its first "." and "SET",
// looked up without regard to case. "" when there is no such file with a length above zero.
QString imageGeorefPath(const QString& imagePath);

struct ZoomFolder {
  const char* folder;  // as written on the card
  const char* label;   // what the window shows while making it
  int baseW, baseH;    // source pixels per tile before the limits
};
const std::array<ZoomFolder, 4>& zoomFolders();

struct ZoomPlan {
  int nx = 1, ny = 1;     // columns and rows, each 1 to 100
  double bw = 0, bh = 0;  // block size in source pixels
  double eastScale = 0, northScale = 0;  // twips of the tiles per arc-second
};
// nullopt when a span is zero (the scales cannot be had).
std::optional<ZoomPlan> planZoom(const ZoomFolder& zoom, int width, int height, const ImageGeoref& geo);

// The single SET.INI line, without its line end.
QString imageSetIniLine(const ImageGeoref& geo, const ZoomPlan& plan, double declination);

// The block of column i and row j: corners rounded half to even, right and bottom inclusive.
QRect blockRect(const ZoomPlan& plan, int i, int j);
// "RRCC.bmp".
QString imageTileName(int row, int col);
// The tile of a block: the block cut with white outside the image, resampled to 240 x 320.
QImage makeImageTile(const QImage& source, const QRect& block);

// One run over the four zoom folders, a batch of tiles per step.
class ImageDataSetRun {
 public:
  // `image` is the loaded picture; `destination` the data set's root.
  ImageDataSetRun(QImage image, ImageGeoref geo, double declination, QString destination);

  // False when the plan cannot be made (a zero span); then nothing is written.
  bool ok() const { return ok_; }
  // Writes the SET.INI of the next folder or the next batch of tiles. False once done,
  // stopped by an error or cancelled.
  bool step();
  void cancel() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }

  int folderIndex() const { return folder_; }  // 0..3, the folder being made
  const ZoomPlan& plan(int folder) const { return plans_[folder]; }
  int tilesWritten() const { return written_; }
  int tilesTotal() const { return total_; }
  double progress() const { return total_ ? 100.0 * handled_ / total_ : 100.0; }
  const QImage& lastTile() const { return lastTile_; }
  QStringList failures() const { return failures_; }  // "folder: reason"

  int batchSize = 64;

 private:
  QImage image_;
  ImageGeoref geo_;
  double declination_;
  QString destination_;
  std::array<ZoomPlan, 4> plans_{};
  bool ok_ = true;
  bool cancelled_ = false;
  int folder_ = 0;
  bool setIniDone_ = false;
  int next_ = 0;  // tile index within the folder, column by column
  int written_ = 0, handled_ = 0, total_ = 0;
  QImage lastTile_;
  QStringList failures_;
};

// bunkatu.tmp in the program folder: the window's source and destination folders. A folder
// that code page 932 cannot name leaves the one stored before in its place.
QString bunkatuPath();
bool writeBunkatu(const QString& sourceFolder, const QString& destinationFolder, QString* error = nullptr);
// The values of bunkatu.tmp (a value ends at a comma or a line end); missing ones are "".
std::array<QString, 2> readBunkatu();

}  // namespace vantrel::pda
