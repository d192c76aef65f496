/*
 * Turns one georeferenced image into the terminal's four zoom folders. parseImageGeoref reads the
 * corners in arc-seconds, planZoom divides the image into a grid per folder and derives the
 * SET.INI scales, and ImageDataSetRun plans all four folders up front. On each step the run writes
 * the next folder's SET.INI or cuts, resamples and saves its next batch of tiles through blockRect
 * and makeImageTile. Its place is kept in folder_, setIniDone_ and next_, so step must be called
 * again until it returns false. bunkatu.tmp keeps the window's two folders between sessions.
 */
#include "pda/image_dataset.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"
#include "platform/imaging.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace vantrel::pda {

double ImageGeoref::lonSpan() const { return std::abs(east - west); }
double ImageGeoref::latSpan() const { return std::abs(south - north); }

// Fields are numbered from 1; a field past the end reads as empty and so as 0. seconds(k) takes
// fields k, k+1 and k+2 as degrees, minutes and seconds: "139,30,15" gives 139*3600+30*60+15 =
// 502215.
ImageGeoref parseImageGeoref(const QString& line) {
  const QStringList f = line.split(QLatin1Char(','));
  auto text = [&](int k) { return k - 1 < f.size() ? f[k - 1] : QString(); };
  auto number = [&](int k) { return val(text(k)); };
  auto seconds = [&](int k) { return number(k) * 3600.0 + number(k + 1) * 60.0 + number(k + 2); };
  ImageGeoref g;
  const QString first = text(1).toUpper();
  if (first != QLatin1String("E") && first != QLatin1String("W")) {
    // The older form, as the sheet opening reads it: 12 numbers, east and north.
    g.lonLetter = QStringLiteral("E");
    g.latLetter = QStringLiteral("N");
    g.west = seconds(1);
    g.north = seconds(4);
    g.east = seconds(7);
    g.south = seconds(10);
    return g;
  }
  // In the lettered form fields 1 and 5 hold the letters, fields 9 and 13 are not read, and each
  // corner's three numbers follow.
  g.lonLetter = text(1);
  g.latLetter = text(5);
  g.west = seconds(2);
  g.north = seconds(6);
  g.east = seconds(10);
  g.south = seconds(14);
  return g;
}

QString imageGeorefPath(const QString& imagePath) {
  // The first "." of the file's own name: a folder name with a dot does not cut the path.
  const QFileInfo info(imagePath);
  const QString name = info.fileName();
  // For "map.v2.png" the cut is "map." and the file looked for is "map.SET" in the same folder; a
  // name without a dot has no georeference.
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot < 0) return {};
  const QString path = findCaseInsensitive(info.path(), name.left(dot + 1) + QStringLiteral("SET"));
  return fileExists(path) ? path : QString();
}

const std::array<ZoomFolder, 4>& zoomFolders() {
  static const std::array<ZoomFolder, 4> folders{{
      {"chizu", "chizu", 60, 80},
      {"chizu2", "chizu2", 120, 160},
      {"chizu3", "chizu3", 240, 320},
      {"CHIZU4", "chizu4", 480, 640},
  }};
  return folders;
}

std::optional<ZoomPlan> planZoom(const ZoomFolder& zoom, int width, int height, const ImageGeoref& geo) {
  // Written as !(x > 0), so a NaN span is refused as well as a zero one.
  if (!(geo.lonSpan() > 0) || !(geo.latSpan() > 0) || width <= 0 || height <= 0) return std::nullopt;
  ZoomPlan p;
  // A 1000 x 800 image in chizu gives nx = 16 and ny = 10, blocks of 62.5 x 80 source pixels; an
  // image smaller than one block still gets one.
  p.nx = std::clamp(width / zoom.baseW, 1, 100);
  p.ny = std::clamp(height / zoom.baseH, 1, 100);
  p.bw = static_cast<double>(width) / p.nx;
  p.bh = static_cast<double>(height) / p.ny;
  // The scale is nx*240*15 divided by the span: 16 columns over 900 arc-seconds give 16*240*15/900
  // = 64.
  p.eastScale = p.nx * 240.0 * 15.0 / geo.lonSpan();
  p.northScale = p.ny * 320.0 * 15.0 / geo.latSpan();
  return p;
}

// Order: upper-left longitude and latitude, the two scales, four fixed numbers, columns, rows,
// latitude letter, longitude letter, declination.
QString imageSetIniLine(const ImageGeoref& geo, const ZoomPlan& plan, double declination) {
  QString s;
  s += printForm(geo.west) + QLatin1Char(',');
  s += printForm(geo.north) + QLatin1Char(',');
  s += printForm(plan.eastScale) + QLatin1Char(',');
  s += printForm(plan.northScale);
  s += QStringLiteral(",1000,1000,2000,2000,");
  s += printForm(static_cast<double>(plan.nx)) + QLatin1Char(',');
  s += printForm(static_cast<double>(plan.ny)) + QLatin1Char(',');
  s += geo.latLetter + QLatin1Char(',') + geo.lonLetter + QLatin1Char(',');
  s += printForm(declination);
  return s;
}

QRect blockRect(const ZoomPlan& plan, int i, int j) {
  // nearbyint rounds halves to the even neighbour.
  const double left = std::nearbyint(i * plan.bw), top = std::nearbyint(j * plan.bh);
  const double right = std::nearbyint(left + plan.bw - 1), bottom = std::nearbyint(top + plan.bh - 1);
  return QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
               QPoint(static_cast<int>(right), static_cast<int>(bottom)));
}

QString imageTileName(int row, int col) {
  // Row 3, column 12 gives "0312.bmp"; the 100-block limit keeps each index at 99 or below.
  return QStringLiteral("%1%2.bmp").arg(row, 2, 10, QLatin1Char('0')).arg(col, 2, 10, QLatin1Char('0'));
}

QImage makeImageTile(const QImage& source, const QRect& block) {
  const QImage cut = imaging::cutRect(source, block, imaging::kWhite);
  if (cut.isNull()) return {};
  return imaging::resize(cut, QSize(240, 320));
}

ImageDataSetRun::ImageDataSetRun(QImage image, ImageGeoref geo, double declination, QString destination)
    : image_(std::move(image)), geo_(std::move(geo)), declination_(declination), destination_(std::move(destination)) {
  // A folder without a plan leaves ok_ false and stops the loop, with plans_ and total_ only
  // partly filled; step then does nothing.
  for (size_t k = 0; k < zoomFolders().size(); ++k) {
    const auto p = planZoom(zoomFolders()[k], image_.width(), image_.height(), geo_);
    if (!p) {
      ok_ = false;
      return;
    }
    plans_[k] = *p;
    total_ += p->nx * p->ny;
  }
}

bool ImageDataSetRun::step() {
  if (!ok_ || cancelled_ || folder_ >= static_cast<int>(zoomFolders().size())) return false;
  const QString folder = joinPath(destination_, QString::fromLatin1(zoomFolders()[folder_].folder));
  const ZoomPlan& p = plans_[folder_];
  auto nextFolder = [&] {
    ++folder_;
    setIniDone_ = false;
    next_ = 0;
  };
  // A folder's first step only makes it and its SET.INI, so its tiles start on the next step.
  if (!setIniDone_) {
    makeFolders(folder);
    QString why;
    // One file in any case: a set.ini the card export wrote there is the one replaced.
    if (!writeLines(findCaseInsensitive(folder, QStringLiteral("SET.INI")), {imageSetIniLine(geo_, p, declination_)},
                    &why)) {
      // Without its SET.INI a folder is of no use to the terminal: the run ends here.
      failures_ << QDir::toNativeSeparators(folder) + QStringLiteral(": SET.INI ") + why;
      ok_ = false;
      return false;
    }
    setIniDone_ = true;
    return true;
  }
  const int count = p.nx * p.ny;
  // With batchSize 64 and 160 tiles, the steps take tiles 0..63, 64..127 and 128..159.
  const int end = std::min(count, next_ + batchSize);
  for (; next_ < end; ++next_) {
    const int i = next_ / p.ny, j = next_ % p.ny;  // column by column, top to bottom
    QImage tile = makeImageTile(image_, blockRect(p, i, j));
    QString why;
    if (tile.isNull() || !imaging::saveBmp(tile, joinPath(folder, imageTileName(j, i)), &why)) {
      failures_ << QDir::toNativeSeparators(folder) + QStringLiteral(": ") + imageTileName(j, i) + QLatin1Char(' ') +
                       (why.isEmpty() ? QStringLiteral("タイルを作れません") : why);
      handled_ += count - next_;  // the folder's remaining tiles count as handled
      // A failing tile gives up the rest of its folder; the run goes on with the next folder.
      nextFolder();
      return folder_ < static_cast<int>(zoomFolders().size()) && !cancelled_;
    }
    lastTile_ = std::move(tile);
    ++written_;
    ++handled_;
  }
  // After the fourth folder's last batch folder_ reaches 4 and this step returns false.
  if (next_ >= count) nextFolder();
  return folder_ < static_cast<int>(zoomFolders().size()) && !cancelled_;
}

QString bunkatuPath() { return programFile(QStringLiteral("bunkatu.tmp")); }

bool writeBunkatu(const QString& sourceFolder, const QString& destinationFolder, QString* error) {
  // The file is code page 932: a folder it cannot name would come back as "...?", so the
  // folder remembered before stays in its place.
  std::array<QString, 2> lines{sourceFolder, destinationFolder};
  const std::array<QString, 2> before = readBunkatu();
  for (size_t k = 0; k < lines.size(); ++k)
    if (!cp932Unfit(lines[k]).isEmpty()) lines[k] = before[k];
  return writeLines(bunkatuPath(), {lines[0], lines[1]}, error);
}

std::array<QString, 2> readBunkatu() {
  std::array<QString, 2> v;
  if (!fileExists(bunkatuPath())) return v;
  auto r = ItemReader::open(bunkatuPath());
  if (!r) return v;
  // Only the first two values are read; a file holding one value leaves the destination empty.
  for (QString& s : v) {
    if (r->atEnd()) break;
    s = r->next();
  }
  return v;
}

}  // namespace vantrel::pda
