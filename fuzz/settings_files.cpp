// The small settings files of the program folder and of a tile pyramid, each through what
// reads it; the input is cut at "%%" into: chizuset.dat (the sheet chooser's view, over a
// map folder of one sheet), dset2.tmp (the sheet-adding window's folders),
// ViewerPrograms.set, make3D.set, pdasettei.ini and CD_sw.dat (the datum shift a cut-out
// adds to set.ini). pdasettei.ini written back gives the same folder.
#include "fuzz_target.h"

#include "core/basic_number.h"
#include "core/textfile.h"
#include "interaction/link_opening.h"
#include "maps/frm_chikeizu_sentaku.h"
#include "maps/frm_gazou_get.h"
#include "maps/sheet_catalogue.h"
#include "maps/sheet_window_host.h"
#include "model3d/region_export.h"
#include "pda/sd_card.h"
#include "pda/tile_pyramid.h"
#include "state/program_state.h"

#include <QImage>

using namespace vantrel;

namespace {

struct Host : SheetWindowHost {
  QString folder;
  ZumeiTable table;
  QString mapFolder() const override { return folder; }
  QString chosenSheetName() const override { return {}; }
  void chooseSheetByName(const QString&) override {}
  const ZumeiTable& sheetCatalogue() const override { return table; }
};

}  // namespace

VANTREL_FUZZ_TARGET(settings_files) {
  fuzz::setUp();
  const QByteArray bytes = fuzz::bytesOf(data, size);
  const QList<QByteArray> parts = fuzz::splitInput(bytes);
  static Host* host = [] {
    auto* h = new Host;
    h->folder = fuzz::home() + QStringLiteral("/maps");
    QImage sheet(8, 6, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    sheet.save(fuzz::writeInput(QStringLiteral("maps/533946.bmp"), "x"), "BMP");
    fuzz::writeInput(QStringLiteral("maps/533946.set"), "139 45 0 35 40 0 139 52 30 35 35 0\r\n");
    return h;
  }();
  programState().map_folder = host->folder;

  fuzz::writeInput(QStringLiteral("chizuset.dat"), parts.value(0));
  static auto* chooser = new frm_chikeizu_sentaku(host);
  chooser->resize(300, 200);
  chooser->Form_Activate();

  fuzz::writeInput(QStringLiteral("dset2.tmp"), parts.value(1));
  static auto* adder = new frmGazouGet;
  adder->Form_Load();

  fuzz::writeInput(QStringLiteral("ViewerPrograms.set"), parts.value(2));
  readViewerPrograms();

  fuzz::writeInput(QStringLiteral("make3D.set"), parts.value(3));
  modellerProgramPath();

  fuzz::writeInput(QStringLiteral("pdasettei.ini"), parts.value(4));
  const QString tiles = pda::readTileFolderSetting();
  pda::defaultTileFolder();
  // Written back as the tile window keeps it, the same folder is read (the window keeps an
  // absolute folder; a stored text that is none, such as "C::", is no folder to keep).
  if (tiles.startsWith(QLatin1Char('/')) && pda::writeTileFolderSetting(tiles))
    fuzz::requireSame("settings_files", QStringLiteral("pdasettei.ini"), tiles, pda::readTileFolderSetting());

  // CD_sw.dat as the region cut-out reads it, added to the corner of set.ini.
  const QString cdSw = fuzz::writeInput(QStringLiteral("pda_chizu/L/533946/CD_sw.dat"), parts.value(5));
  if (fileExists(cdSw))
    if (auto r = ItemReader::open(cdSw)) {
      const double lon = val(r->next());
      const double lat = val(r->next());
      for (const pda::CardLevel& level : pda::cardLevels())
        pda::setIniLine(level, pda::gridWest(502380, level) + lon, pda::gridNorth(128400, level) + lat, 3, 2, -7.5);
    }
  return 0;
}
