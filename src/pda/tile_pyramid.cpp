/*
 * Holds the tiling rules of the terminal's pyramid. Four fixed level specs each split the 4800 x
 * 3840 sheet image into equal blocks, and sheet base names are parsed into a mesh code and an
 * optional quarter. blockRange limits a level's columns and rows to a quarter, and planLevel turns
 * that range into one job per tile with its path and source block. makeTile cuts and resizes one
 * such block. The remaining functions read and write pdasettei.ini in the program folder.
 */
#include "pda/tile_pyramid.h"

#include "core/cp932.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"
#include "platform/imaging.h"
#include "state/program_state.h"

#include <QDir>
#include <QFileInfo>

namespace vantrel::pda {

namespace {

// In every level, blockW*cols = 4800 and blockH*rows = 3840 (SS 120*40, 160*24; L 1200*4, 1920*2),
// so the blocks cover the sheet exactly. S has an empty suffix, so its folder is the bare mesh
// code.
constexpr LevelSpec kSS{"SS", 120, 160, 40, 24};
constexpr LevelSpec kS{"", 240, 320, 20, 12};
constexpr LevelSpec kM{"M", 480, 640, 10, 6};
constexpr LevelSpec kL{"L", 1200, 1920, 4, 2};

// Pads to two digits with zeros, e.g. 3 becomes "03".
QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

const LevelSpec& levelSpec(TileLevel level) {
  switch (level) {
    case TileLevel::SS: return kSS;
    case TileLevel::S: return kS;
    case TileLevel::M: return kM;
    case TileLevel::L: return kL;
  }
  // Reached only for a value outside the four enumerators.
  return kS;
}

QString levelName(TileLevel level) {
  // S has an empty folder suffix, so its name is spelled out.
  return level == TileLevel::S ? QStringLiteral("S") : QString::fromLatin1(levelSpec(level).suffix);
}

bool isQuarterCode(const QString& code) {
  return code == QLatin1String("00") || code == QLatin1String("05") || code == QLatin1String("50") ||
         code == QLatin1String("55");
}

std::optional<SheetName> parseSheetName(const QString& baseName) {
  if (baseName.size() != 6 && baseName.size() != 8) return std::nullopt;
  for (int i = 0; i < 6; ++i)
    if (baseName[i] < QLatin1Char('0') || baseName[i] > QLatin1Char('9')) return std::nullopt;
  // The second-level digits of a mesh run 0 to 7.
  if (baseName[4] > QLatin1Char('7') || baseName[5] > QLatin1Char('7')) return std::nullopt;
  SheetName s;
  s.mesh6 = baseName.left(6);
  if (baseName.size() == 8) {
    s.quarter = baseName.mid(6, 2);
    if (!isQuarterCode(s.quarter)) return std::nullopt;
  }
  return s;
}

// For S with "05" (20 x 12 tiles, hc 10, hr 6), the range is rows 6..11, the southern half, and
// columns 10..19, the eastern half. Any quarter digit other than '0' counts as '5', and
// parseSheetName admits only those two.
BlockRange blockRange(TileLevel level, const QString& quarter) {
  const LevelSpec& L = levelSpec(level);
  BlockRange r{0, L.cols - 1, 0, L.rows - 1};
  if (quarter.isEmpty()) return r;
  const int hc = L.cols / 2, hr = L.rows / 2;
  // First digit: 0 the southern half (lower image rows), 5 the northern; second: 0 west, 5 east.
  if (quarter[0] == QLatin1Char('0')) r.firstRow = hr;
  else r.lastRow = hr - 1;
  if (quarter[1] == QLatin1Char('0')) r.lastCol = hc - 1;
  else r.firstCol = hc;
  return r;
}

QString levelFolder(const QString& tileFolder, const QString& mesh6, TileLevel level) {
  return joinPath(tileFolder, mesh6 + QString::fromLatin1(levelSpec(level).suffix));
}

QString tileFileName(const QString& mesh6, int rr, int cc) {
  return mesh6 + twoDigits(rr) + twoDigits(cc) + QStringLiteral(".bmp");
}

std::vector<TileJob> planLevel(const QString& tileFolder, const SheetName& sheet, TileLevel level) {
  const LevelSpec& L = levelSpec(level);
  const BlockRange r = blockRange(level, sheet.quarter);
  const QString folder = levelFolder(tileFolder, sheet.mesh6, level);
  std::vector<TileJob> jobs;
  jobs.reserve(static_cast<size_t>((r.lastCol - r.firstCol + 1) * (r.lastRow - r.firstRow + 1)));
  for (int i = r.firstCol; i <= r.lastCol; ++i) {
    for (int j = r.firstRow; j <= r.lastRow; ++j) {
      TileJob job;
      job.level = level;
      // Image rows count from the north but tile names count from the south: for S, j 0 gives rr
      // 11.
      job.rr = L.rows - 1 - j;
      job.cc = i;
      // Subtracting the first column and row puts a quarter image's blocks at its own origin, e.g.
      // S "05" at column 10, row 6 has block (0,0).
      job.block = QRect((i - r.firstCol) * L.blockW, (j - r.firstRow) * L.blockH, L.blockW, L.blockH);
      job.path = joinPath(folder, tileFileName(sheet.mesh6, job.rr, job.cc));
      jobs.push_back(std::move(job));
    }
  }
  return jobs;
}

QImage makeTile(const QImage& sheet, const TileJob& job) {
  const QImage block = imaging::cutRect(sheet, job.block, imaging::kWhite);
  // A failed cut returns a null image instead of resizing nothing.
  if (block.isNull()) return {};
  return imaging::resize(block, QSize(kTileWidth, kTileHeight));
}

bool sheetFinished(const QString& tileFolder, const SheetName& sheet) {
  for (const TileJob& job : planLevel(tileFolder, sheet, TileLevel::L))
    if (!fileExists(job.path)) return false;
  return true;
}

QString pdaSettingsPath() { return joinPath(programFolder(), QStringLiteral("pdasettei.ini")); }

QString readTileFolderSetting() {
  if (!fileExists(pdaSettingsPath())) return {};
  const std::optional<QStringList> lines = readLines(pdaSettingsPath());
  // A missing file, an unreadable one or an empty first line all give "", so defaultTileFolder
  // falls back to pda_chizu.
  if (!lines || lines->isEmpty() || lines->first().isEmpty()) return {};
  // A drive path stored by the other system is looked for where a copied folder would be.
  return localPath(lines->first(), programFolder());
}

bool writeTileFolderSetting(const QString& tileFolder, QString* error) {
  // The file is code page 932: a path it cannot hold would be read back as another folder.
  if (const QString unfit = cp932Unfit(tileFolder); !unfit.isEmpty()) {
    if (error) *error = cp932Refusal(tileFolder, unfit, programState().english());
    return false;
  }
  return writeLines(pdaSettingsPath(), {tileFolder}, error);
}

QString defaultTileFolder() {
  const QString stored = readTileFolderSetting();
  if (!stored.isEmpty()) return stored;
  return joinPath(programFolder(), QStringLiteral("pda_chizu"));
}

}  // namespace vantrel::pda
