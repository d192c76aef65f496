#pragma once
// The region cut-out to the field terminal's card: the tiles of the levels SS, S, M and L
// that cover a picked region, copied from the tile pyramid and numbered from the
// north-west, a set.ini per zoom folder, the rest of the card's tree and the field guide
// of the points inside the region. The work goes in small steps, so that a window can
// show its progress, stay responsive and stop it.
#include "pda/field_guide_copy.h"
#include "pda/sd_card.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::pda {

class TileWorkers;

// The region as the export window's labels hold it: degrees, minutes and seconds of
// 0 the upper-left longitude, 1 the upper-left latitude, 2 the lower-right longitude and
// 3 the lower-right latitude.
struct RegionTexts {
  std::array<QString, 4> degrees, minutes, seconds;
  // Arc-seconds of one row, each text read by its leading number in single precision.
  float seconds_of(int index) const;
  bool empty() const;
};

// The card tiles of one level: `cols` x `rows` tiles, row-major from the north-west, and
// the pyramid tile code each one copies.
struct CardTilePlan {
  int level = 0;  // index into cardLevels()
  int cols = 0, rows = 0;
  std::vector<QString> codes;  // cols * rows tile codes
  double gridWest = 0, gridNorth = 0;  // edges of the north-west tile, arc-seconds
  QString code(int row, int col) const { return codes[static_cast<size_t>(row * cols + col)]; }
  static QString cardName(int row, int col);  // "RRCC.bmp"
};

// The tiles of a level for the region; nullopt when the corners lie outside the mesh
// codes or the lower-right corner is not south-east of the upper-left one. The rows run
// from the upper-left tile's row to one row below the lower-right tile's row; columns and
// rows stop at 100.
std::optional<CardTilePlan> planCardTiles(int level, const RegionTexts& region);

// The pyramid tile of a card tile, and the sheet folder it lies in.
QString pyramidSheetFolder(const QString& tileFolder, int level, const QString& code);

struct CutOutRequest {
  QString card;                          // the card folder
  QString tileFolder;                    // the tile pyramid
  QString lonCorrection, latCorrection;  // arc-seconds, as typed
  RegionTexts region;
  QString pointFile;  // the current point file; may be empty
  QString mapFolder;  // parent of the media records' image folder
};

class RegionCutOut {
 public:
  enum class Outcome {
    Running,
    Finished,   // every level and the field guide are on the card
    BadRegion,  // no region picked, or one outside the mesh codes: nothing written
    NoTiles,    // the pyramid has no SS tile of the region: nothing written
    Failed,     // a file could not be read or written: the cut-out stopped there
    Cancelled,
  };

  explicit RegionCutOut(CutOutRequest request, CardWriter& writer = defaultCardWriter());
  ~RegionCutOut();
  RegionCutOut(const RegionCutOut&) = delete;
  RegionCutOut& operator=(const RegionCutOut&) = delete;

  // One piece of work (the checks, the card's tree, a batch of tiles, a set.ini or the
  // field guide). False once the cut-out has ended.
  bool step();
  // Runs every step; for callers that need no progress.
  Outcome runAll();
  // Stops at the next step. A level left unfinished keeps neither old nor partial tiles.
  // May be called from any thread (a writer's own, say).
  void cancel() { cancelRequested_ = true; }

  Outcome outcome() const { return outcome_; }
  double progress() const;
  // The pyramid tile being copied ("<code>.bmp"), for the progress panel.
  const QString& currentTile() const { return currentTile_; }
  int tilesCopied() const { return copied_; }       // pyramid tiles copied, every level
  int tilesWritten() const { return written_; }     // card tiles, filler tiles included
  const GuideCopyResult& guides() const { return guides_; }
  // The message for the user at the end (Japanese only, as the window).
  QString message() const;

 private:
  enum class Phase { Check, Tree, LevelStart, Tiles, LevelEnd, Guides, Done };
  bool fail(const QString& error);
  void dropUnfinishedLevel();
  bool checkStep();
  bool treeStep();
  bool levelStartStep();
  bool tilesStep();
  bool levelEndStep();
  bool guidesStep();
  QString zoomFolder(int level) const;
  void endWorkers();

  CutOutRequest req_;
  CardWriter& writer_;
  PdaDataSet card_;
  Phase phase_ = Phase::Check;
  Outcome outcome_ = Outcome::Running;
  std::atomic<bool> cancelRequested_{false};
  QString error_;

  std::vector<CardTilePlan> plans_;
  int level_ = 0;    // level being cut
  int next_ = 0;     // next tile of the level
  int levelsDone_ = 0;
  bool levelTouched_ = false;  // the current level's old tiles are gone
  double lonCorr_ = 0, latCorr_ = 0;
  double cdSwLon_ = 0, cdSwLat_ = 0;
  int droppedLevel_ = -1;  // the level whose tiles a stop removed
  // CD_sw.dat of each sheet folder walked: nullopt when the folder has none.
  std::map<QString, std::optional<std::pair<double, double>>> cdSwRead_;
  std::unique_ptr<TileWorkers> workers_;  // from the first level's tiles to the last's
  bool levelStarted_ = false;             // the workers have the current level's tiles
  QByteArray filler_;
  bool fillerLoaded_ = false;
  QString currentTile_;
  int copied_ = 0, written_ = 0, total_ = 0;
  GuideCopyResult guides_;
  std::unique_ptr<GuideCopier> copier_;
  QStringList records_;  // media records of the points inside the region
  QStringList guidesLeftOut_;  // why the field guide got no data at all
  int nextRecord_ = 0;
};

// The filler tile copied where the pyramid has no tile: XXXXXX.bmp of the program folder,
// else a blank 240 x 320 tile.
QByteArray fillerTileBytes(bool* fromFile = nullptr);

// The card folder and region the last cut-out wrote on the PC (PDA_chizu.tmp, _CUT.tmp)
// and the corrections beside the tile pyramid (hosei.dat).
QString cardFolderNotePath();
QString regionNotePath();
QString correctionsPath(const QString& tileFolder);
// The two corrections of <tile folder>/hosei.dat; nullopt when it is missing or empty.
std::optional<std::pair<QString, QString>> readCorrections(const QString& tileFolder);

}  // namespace vantrel::pda
