// The one place where the task windows of the menus and buttons are registered. Each
// area that builds a window adds one line here:
//   registry.add(QStringLiteral("Map_make"), [](QWidget* main) { return new Map_make(main); });
// Names in use: Map_make, frmGazouGet, frm_hensyu, frm_chikeizu_bunkatu, chikeizu_sel,
// frm_gazou_bunkatu, PDA_DATA, Tiltrak_Read2, frm_SouzyoSet, frm_keiroNMEA, frm_keiro,
// frm_chikeizu_sentaku, GisExport, GisImport, frm_Stereonet.
#include "borings/boring_window.h"
#include "devices/route_choice.h"
#include "devices/tiltrak_read2.h"
#include "gis/gis_export_window.h"
#include "gis/gis_import_window.h"
#include "maps/frm_chikeizu_sentaku.h"
#include "maps/frm_gazou_get.h"
#include "maps/frm_hensyu.h"
#include "pda/chikeizu_sel.h"
#include "pda/frm_chikeizu_bunkatu.h"
#include "pda/frm_gazou_bunkatu.h"
#include "pda/map_make.h"
#include "pda/pda_import_window.h"
#include "points/photo_window.h"
#include "points/shape_export.h"
#include "shell/frm_main.h"
#include "shell/window_registry.h"
#include "state/program_state.h"
#include "strata/frm_SouzyoSet.h"
#include "stereonet/frm_stereonet.h"

#include <QPointer>

namespace vantrel {

namespace {
// The main window as the sheet windows see it (nullptr for another parent).
SheetWindowHost* sheetHost(QWidget* main) { return dynamic_cast<SheetWindowHost*>(main); }
}  // namespace

void registerTaskWindows(WindowRegistry& registry) {
  registry.add(QStringLiteral("frm_Shape"), [](QWidget* main) { return new frm_Shape(main); });
  registry.add(QStringLiteral("frm_sel_picture"), [](QWidget* main) { return new frm_sel_picture(main); });
  registry.add(QStringLiteral("Tiltrak_Read2"), [](QWidget* main) -> QWidget* {
    auto* w = new Tiltrak_Read2;
    if (QPointer<frm_main> m = qobject_cast<frm_main*>(main)) {
      w->review = [m] {
        if (m) m->review();
      };
      w->openSheetArea = [m]() -> std::optional<QRectF> {
        if (!m || programState().current_sheet.isEmpty() || !m->map_view.frame.geo_flag) return std::nullopt;
        const SheetFrame& f = m->map_view.frame;
        return QRectF(QPointF(f.frame_lon_w, f.frame_lat_s), QPointF(f.frame_lon_e, f.frame_lat_n)).normalized();
      };
    }
    // The selected records go to the stereonet window, which opens above the clinometer
    // window: that one stays on top, so the stereonet window does too while it is open.
    if (QPointer<frm_main> m = qobject_cast<frm_main*>(main)) w->plotOnStereonet = [m, w](const QStringList& lines) {
        if (!m) return;
        auto* s = qobject_cast<frm_Stereonet*>(m->windows().show(QStringLiteral("frm_Stereonet")));
        if (!s) return;
        s->addRecordLines(lines, QStringLiteral("Tiltrak"));
        if (!s->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
          s->setWindowFlag(Qt::WindowStaysOnTopHint, true);
          // Back to an ordinary window when the clinometer window goes.
          QObject::connect(w, &QObject::destroyed, s, [s] {
            s->setWindowFlag(Qt::WindowStaysOnTopHint, false);
            s->show();
          });
        }
        s->show();
        s->raise();
        s->activateWindow();
      };
    return w;
  });
  // The route windows keep the data folder the main window shows when they open.
  const auto dataFolder = [](QWidget* main) {
    if (auto* m = qobject_cast<frm_main*>(main); m && m->Dir4) return m->dataFolder();
    return programState().data_folder;
  };
  // A change of the basic settings while they are open is taken at their next activation.
  registry.add(QStringLiteral("frm_keiro"), [dataFolder](QWidget* main) -> QWidget* {
    auto* w = new frm_keiro(dataFolder(main));
    w->dataFolderNow = [m = QPointer<QWidget>(main), dataFolder] { return m ? dataFolder(m) : QString(); };
    return w;
  });
  registry.add(QStringLiteral("frm_keiroNMEA"), [dataFolder](QWidget* main) -> QWidget* {
    auto* w = new frm_keiroNMEA(dataFolder(main));
    w->dataFolderNow = [m = QPointer<QWidget>(main), dataFolder] { return m ? dataFolder(m) : QString(); };
    return w;
  });
  // The import window reads the main window's lists when it opens and redraws the map.
  registry.add(QStringLiteral("PDA_DATA"), [dataFolder](QWidget* main) -> QWidget* {
    QPointer<frm_main> m = qobject_cast<frm_main*>(main);
    PdaMainLink link;
    link.dataFolder = [m, main, dataFolder] { return m ? dataFolder(main) : programState().data_folder; };
    link.pointFileNames = [m] { return m && m->File11 ? m->File11->names() : QStringList(); };
    link.selectedPointFiles = [m] { return m && m->File11 ? m->File11->selectedNames() : QStringList(); };
    link.currentPointFile = [m] { return m && m->File11 ? m->File11->fileName() : QString(); };
    link.Gamen_out = [m] {
      if (m) m->Gamen_out();
    };
    return new PDA_DATA(std::move(link));
  });
  registry.add(QStringLiteral("GisExport"), [dataFolder](QWidget* main) -> QWidget* {
    auto* w = new gis::GisExportWindow(main);
    w->dataFolderNow = [m = QPointer<QWidget>(main), dataFolder] { return m ? dataFolder(m) : programState().data_folder; };
    return w;
  });
  registry.add(QStringLiteral("GisImport"), [dataFolder](QWidget* main) -> QWidget* {
    auto* w = new gis::GisImportWindow(main);
    w->dataFolderNow = [m = QPointer<QWidget>(main), dataFolder] { return m ? dataFolder(m) : programState().data_folder; };
    // The map shows the point files as they now are.
    w->redraw = [m = QPointer<frm_main>(qobject_cast<frm_main*>(main))] {
      if (m) m->Gamen_out();
    };
    return w;
  });
  registry.add(QStringLiteral("frm_SouzyoSet"), [](QWidget* main) { return new frm_SouzyoSet(main); });
  registry.add(QStringLiteral("frmGazouGet"), [](QWidget* main) { return new frmGazouGet(main); });
  registry.add(QStringLiteral("frm_hensyu"), [](QWidget* main) { return new frm_hensyu(sheetHost(main), main); });
  registry.add(QStringLiteral("frm_chikeizu_sentaku"),
               [](QWidget* main) { return new frm_chikeizu_sentaku(sheetHost(main), main); });
  registry.add(QStringLiteral("BoringR"), [](QWidget* main) {
    auto* w = new BoringR(main);
    // The window reads the main window's datum options when it activates and registers.
    if (auto* m = qobject_cast<frm_main*>(main)) {
      QPointer<frm_main> mp(m);
      w->mainOption6 = [mp] { return mp && mp->Option6 && mp->Option6->isChecked(); };
      w->mainOption7 = [mp] { return mp && mp->Option7 && mp->Option7->isChecked(); };
      w->Gamen_out = [mp] {
        if (mp) mp->Gamen_out();
      };
    }
    return w;
  });
  registry.add(QStringLiteral("frm_chikeizu_bunkatu"), [](QWidget*) { return new frm_chikeizu_bunkatu(); });
  // The export window re-arms the main window's range pick ("領域キャンセル").
  registry.add(QStringLiteral("chikeizu_sel"),
               [](QWidget* main) { return new chikeizu_sel(dynamic_cast<RangePickControl*>(main), main); });
  registry.add(QStringLiteral("Map_make"), [](QWidget*) { return new Map_make(); });
  registry.add(QStringLiteral("frm_gazou_bunkatu"), [](QWidget*) { return new frm_gazou_bunkatu(); });
  // Our own stereonet window; the points inside the map's range pick.
  registry.add(QStringLiteral("frm_Stereonet"), [](QWidget* main) {
    auto* w = new frm_Stereonet(main);
    w->rangePick = dynamic_cast<RangePickControl*>(main);
    return w;
  });
}

}  // namespace vantrel
