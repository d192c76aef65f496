#pragma once
// The field terminal's tile pyramid on the PC: one folder per sheet and level under the
// tile folder, 240 x 320 BMP tiles named by their tile code (mesh6, row from the south,
// column from the west). This is the one tiling core: the levels and their geometry, the
// block each tile shows, the quarter-sheet ranges, the tile plan of a sheet image and the
// cutting of one tile. Windows build on it; it knows nothing of windows.
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace vantrel::pda {

enum class TileLevel { SS, S, M, L };
// The order in which a sheet's levels are made; L comes last, so its tiles mark a
// finished sheet.
constexpr std::array<TileLevel, 4> kAllLevels = {TileLevel::SS, TileLevel::S, TileLevel::M, TileLevel::L};

constexpr int kTileWidth = 240;
constexpr int kTileHeight = 320;
constexpr int kSheetWidth = 4800;   // a whole sheet's image
constexpr int kSheetHeight = 3840;

struct LevelSpec {
  const char* suffix;  // level folder = mesh6 + suffix
  int blockW, blockH;  // pixels of the sheet image per tile
  int cols, rows;      // tiles across and down a whole sheet
};
const LevelSpec& levelSpec(TileLevel level);
QString levelName(TileLevel level);  // "SS", "S", "M", "L"

// Columns (west to east) and image rows (north to south, from the top of the whole sheet)
// of the tiles one sheet image gives, both inclusive.
struct BlockRange {
  int firstCol = 0, lastCol = 0;
  int firstRow = 0, lastRow = 0;
};

// What a sheet image's base name says: a whole sheet (six digits) or a quarter (six digits
// and "00", "05", "50" or "55"). nullopt for any other name: such an image is no sheet.
struct SheetName {
  QString mesh6;
  QString quarter;  // "" for a whole sheet
};
std::optional<SheetName> parseSheetName(const QString& baseName);
bool isQuarterCode(const QString& code);

// The tiles of a level for a whole sheet or one quarter.
BlockRange blockRange(TileLevel level, const QString& quarter);

// Level folder of a sheet and the path of one tile (row RR from the south, column CC).
QString levelFolder(const QString& tileFolder, const QString& mesh6, TileLevel level);
QString tileFileName(const QString& mesh6, int rr, int cc);

// One tile of a plan: its name, row, column and the block of the loaded image it shows.
struct TileJob {
  TileLevel level = TileLevel::S;
  int rr = 0, cc = 0;
  QRect block;   // in the loaded image (a quarter image from its own top-left corner)
  QString path;  // full path of the tile file
};
// The tiles of one level of a sheet image, column by column from the west and within a
// column from the north, as the terminal's tile names expect.
std::vector<TileJob> planLevel(const QString& tileFolder, const SheetName& sheet, TileLevel level);

// The tile of a job: the block copied pixel for pixel (white outside the image), brought
// to 240 x 320 (S copied, SS each pixel doubled, M and L block averages). A paletted
// sheet keeps its palette at S and SS; M and L tiles are 24-bit.
QImage makeTile(const QImage& sheet, const TileJob& job);

// A sheet is finished when every L tile of its range is there with a length above zero:
// L is made last, and every tile is written whole.
bool sheetFinished(const QString& tileFolder, const SheetName& sheet);

// pdasettei.ini in the program folder: the tile folder, one line. `stored` is "" when the
// file is missing or empty.
QString pdaSettingsPath();
QString readTileFolderSetting();
// Refuses (false, the refusal in `error`) a folder that code page 932 cannot hold.
bool writeTileFolderSetting(const QString& tileFolder, QString* error = nullptr);
// The tile folder the windows start with: the stored one, or the program folder's pda_chizu.
QString defaultTileFolder();

}  // namespace vantrel::pda
