#include "maps/map_sheets.h"

#include "core/basic_number.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "maps/georeference_file.h"
#include "maps/messages.h"
#include "platform/prompter.h"
#include "maps/primitives.h"
#include "maps/sheet_frame.h"
#include "state/program_state.h"

#include <QListWidget>
#include <QSignalBlocker>

#include <array>
#include <cmath>

namespace vantrel {

namespace {

int nearestInt(double v) { return static_cast<int>(std::nearbyint(v)); }

// A rectangle given in twips as the pixels it covers (edges rounded, so that rectangles
// that share an edge in twips share it in pixels).
QRect twipsRect(float x, float y, float w, float h) {
  const int l = nearestInt(x / 15.0), t = nearestInt(y / 15.0);
  const int r = nearestInt((static_cast<double>(x) + w) / 15.0), b = nearestInt((static_cast<double>(y) + h) / 15.0);
  return QRect(l, t, r - l, b - t);
}

void gridLines(DeviceContext& dc, float cx1, float cy1, float cx2, float cy2, int n, float offX, float offY) {
  const float dx = (cx2 - cx1) / static_cast<float>(n);
  const float dy = (cy1 - cy2) / static_cast<float>(n);
  for (int i = 0; i <= n; ++i) {
    const float x = cx1 + static_cast<float>(i) * dx + offX;
    ld(dc, x, cy1 + offY, x, cy2 + offY, 0, (i == 0 || i == n) ? 2 : 1, 0);
  }
  for (int i = 0; i <= n; ++i) {
    const float y = cy2 + static_cast<float>(i) * dy + offY;
    ld(dc, cx1 + offX, y, cx2 + offX, y, 0, (i == 0 || i == n) ? 2 : 1, 0);
  }
}

QString imageProblem(SheetImages::Load result, const QString& path, const QString& detail) {
  switch (result) {
    case SheetImages::Load::Missing:
      return inLanguage(QStringLiteral("地形図の画像 %1 がありません。").arg(path),
                        QStringLiteral("The map image %1 was not found.").arg(path));
    case SheetImages::Load::TooLarge:
      return inLanguage(QStringLiteral("地形図の画像 %1 は大きすぎます（%2 ピクセル）。").arg(path, detail),
                        QStringLiteral("The map image %1 is too large (%2 pixels).").arg(path, detail));
    case SheetImages::Load::Unreadable:
      return inLanguage(QStringLiteral("地形図の画像 %1 を読み込めません。").arg(path),
                        QStringLiteral("The map image %1 cannot be read.").arg(path));
    case SheetImages::Load::Loaded:
      break;
  }
  return {};
}

// Forgets everything a previous opening left of the block: codes, flags and images.
void clearNeighbours(MapSheets& s) {
  s.neighbours.clear();
  for (int k = 1; k <= NeighbourSlots::kSlots; ++k) s.images.clear(k);
}

// Where Grid_out paints each sheet image (pixels; empty where none is painted), and the
// open sheet's frame in canvas units for the grid and outline.
struct SheetLayout {
  bool shown = false;  // the frame has a width and a height
  float cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
  std::array<QRect, SheetImages::kSlots> targets;
};

SheetLayout layoutOf(MapSheets& sheets) {
  MapView& v = sheets.map_view;
  SheetLayout l;
  v.henkan_px(v.view_x0, v.view_y0, l.cx1, l.cy1);
  v.henkan_px(v.view_x0 + v.view_width, v.view_y0 + v.view_height, l.cx2, l.cy2);

  float X = l.cx1 * 15 / 2, Y = l.cy1 * 15 / 2;
  const float W = l.cx2 * 15 / 2 - X;
  float H = l.cy2 * 15 / 2 - Y;
  if (H < 0) {
    H = -H;
    Y = Y - H;
  }
  if (!(W > 0) || !(H > 0)) return l;
  l.shown = true;
  // Neighbours are painted only around an open sheet with a picture.
  if (!sheets.images.hasImage(0)) return l;
  l.targets[0] = twipsRect(X, Y, W, H);
  for (int k = 1; k <= NeighbourSlots::kSlots; ++k) {
    if (sheets.neighbours.neighbour_present[static_cast<size_t>(k)] != 1 || !sheets.images.hasImage(k)) continue;
    const float col = static_cast<float>(NeighbourSlots::col(k)), row = static_cast<float>(NeighbourSlots::row(k));
    l.targets[static_cast<size_t>(k)] = twipsRect(X + col * W, Y + row * H, W, H);
  }
  return l;
}

}  // namespace

QRegion sheetCover(MapSheets& sheets) {
  const SheetLayout l = layoutOf(sheets);
  QRegion cover;
  if (!l.shown) return cover;
  for (const QRect& r : l.targets)
    if (!r.isEmpty()) cover += r;
  return cover;
}

void Grid_out(MapSheets& sheets, SheetHost& host) {
  MapView& v = sheets.map_view;
  MapCanvas& canvas = host.canvas();
  DeviceContext& dc = canvas.hDC();
  v.display_factor = 0.5;
  dc.setDisplayFactor(v.display_factor);

  const SheetLayout l = layoutOf(sheets);
  if (!l.shown) return;
  const float cx1 = l.cx1, cy1 = l.cy1, cx2 = l.cx2, cy2 = l.cy2;

  if (sheets.images.hasImage(0)) {
    if (QPainter* p = dc.painter()) {
      for (int k = 0; k < SheetImages::kSlots; ++k)
        if (!l.targets[static_cast<size_t>(k)].isEmpty()) sheets.images.paint(*p, k, l.targets[static_cast<size_t>(k)]);
    }
    // A sheet file another program cut shorter while it was open: its lost rows paint as
    // zero bytes; the user is told once, and the next opening reads the file as it is.
    const QStringList cut = sheets.images.takeCutFiles();
    if (!cut.isEmpty())
      prompter().message(
          inLanguage(QStringLiteral("地形図の画像 %1 が開いている間にディスク上で短くなりました。失われた部分は表示できません。"
                                    "地形図を開き直して下さい。")
                         .arg(cut.join(QStringLiteral(", "))),
                     QStringLiteral("The map image %1 was shortened on disk while it was open; its missing part "
                                    "cannot be shown. Open the sheet again.")
                         .arg(cut.join(QStringLiteral(", ")))),
          QString(), MsgButtons::Ok, MsgIcon::Warning);
  }

  if (host.sheetGridShown()) {
    int n = 10;
    QListWidget& list1 = host.sheetFileList();
    if (list1.count() > 0 && list1.item(0)->text().indexOf(QLatin1Char('.')) >= 8) n = 5;
    if (host.catalogueChoice().scale50000) n = 20;
    const float WC = cx2 - cx1, HC = std::abs(cy1 - cy2);
    gridLines(dc, cx1, cy1, cx2, cy2, n, 0, 0);
    for (int k = 1; k <= NeighbourSlots::kSlots; ++k) {
      if (sheets.neighbours.neighbour_present[static_cast<size_t>(k)] != 1) continue;
      gridLines(dc, cx1, cy1, cx2, cy2, n, static_cast<float>(NeighbourSlots::col(k)) * WC,
                static_cast<float>(NeighbourSlots::row(k)) * HC);
    }
  }

  ld(dc, cx1, cy1, cx2, cy1, 0, 1, 0);
  ld(dc, cx2, cy1, cx2, cy2, 0, 1, 0);
  ld(dc, cx2, cy2, cx1, cy2, 0, 1, 0);
  ld(dc, cx1, cy1, cx1, cy2, 0, 1, 0);
  canvas.Refresh();
}

void List2_Click(MapSheets& sheets, SheetHost& host) {
  ProgramState& st = programState();
  MapView& v = sheets.map_view;
  MapCanvas& canvas = host.canvas();
  QListWidget& list1 = host.sheetFileList();
  QListWidget& list2 = host.sheetNameList();
  const CatalogueChoice choice = host.catalogueChoice();

  // View reset: zoom, label size, scale, scroll bars and pan.
  sheets.zoom_factor = 1;
  sheets.label_size = val(host.labelSizeText());
  v.view_scale = v.initial_scale;
  canvas.setBusy(true);
  canvas.hDC().setDrawMode(kDrawCopyPen);
  // The chosen row (List2's text): the current row when it is selected.
  const QListWidgetItem* chosen = list2.currentItem();
  const QString name = chosen && chosen->isSelected() ? chosen->text() : QString();
  {
    const QSignalBlocker block(&list1);
    list1.setCurrentRow(name.isEmpty() ? -1 : list2.currentRow());
  }
  host.resetScrollBars();
  v.pan_x = 0;
  v.pan_y = 0;
  host.setDataPathCaption(name);
  st.current_sheet = name;
  if (choice.scale25000) host.redrawSheetChooser();

  const QString file = list1.currentItem() ? list1.currentItem()->text() : QString();
  if (file.isEmpty()) {
    if (st.japanese())
      prompter().message(QStringLiteral("登録直後はリストから選択して下さい。"));
    canvas.setBusy(false);
    return;
  }
  host.hideSectionView();

  QStringList problems;
  const QString folder = host.mapFolder();
  const QString imagePath = isSafeComponent(file) ? findCaseInsensitive(folder, file) : QString();

  const int r = sheets.zumei_table.find(file);
  const QString base = file.section(QLatin1Char('.'), 0, 0);
  const ZumeiRow* row = r > 0 ? &sheets.zumei_table.rows[static_cast<size_t>(r)] : nullptr;

  QStringList cornerProblems;
  bool resolved = true;
  bool cornersMissing = false;
  QString cornerSource;  // the file the corners come from, named when they give no frame
  int neighbourSlots = 0;
  if (row) {
    if (!row->corners_ok) {
      resolved = false;
    } else if (base.size() == 6 && choice.scale25000) {
      sheets.corners = cornersFromCatalogue25000(*row);
      cornerSource = programFile(QStringLiteral("ZUMEI.CSV"));
      neighbourSlots = 3;
    } else if (base.size() == 6 && choice.scale50000) {
      sheets.corners = cornersFromCatalogue50000(*row);
      cornerSource = joinPath(programFolder(), QStringLiteral("map50000"), QStringLiteral("50000.CSV"));
    } else if (base.size() == 8 && choice.scale25000) {
      sheets.corners = cornersOfQuarterSheet(base);
      neighbourSlots = 8;
    } else {
      resolved = false;
    }
  } else {
    FieldArray f(50);
    const QString setPath = georeferencePath(folder, name);
    const int count = readGeoreferenceFields(setPath, f);
    const int needed = georeferenceFieldsNeeded(f);
    cornerSource = setPath.isEmpty() ? joinPath(folder, name + QStringLiteral(".set")) : setPath;
    if (count == 0) {
      // Neither a catalogue row nor a georeference file: say which file would place it.
      cornersMissing = true;
      cornerProblems << inLanguage(
          QStringLiteral("地形図 %1 は図名カタログになく、位置情報ファイル %2 もない（または空の）ため、位置が決まりません。"
                         "「任意地形図追加」で四隅の座標を登録して下さい。")
              .arg(file, cornerSource),
          QStringLiteral("The map sheet %1 is not in the sheet catalogue and its georeference file %2 is missing or "
                         "empty, so it has no position. Register its corners with \"Arbitrariness MAP Addition\".")
              .arg(file, cornerSource));
      sheets.corners = SheetCorners{};
    } else if (count < needed) {
      cornerProblems << inLanguage(
          QStringLiteral("位置情報ファイル %1 の項目が足りません（%2 項目、%3 項目必要です）。").arg(setPath).arg(count).arg(needed),
          QStringLiteral("The georeference file %1 has %2 fields; %3 are needed.").arg(setPath).arg(count).arg(needed));
      resolved = false;
    } else {
      sheets.corners = cornersFromGeoreference(f);
    }
  }
  if (!resolved) {
    sheets.corners = SheetCorners{};
    cornerProblems << inLanguage(QStringLiteral("地形図 %1 の四隅の座標を決められません。").arg(file),
                                 QStringLiteral("The corners of the map sheet %1 cannot be determined.").arg(file));
  }

  // The block's files. Pictures of the earlier block that this one does not show are freed
  // before anything is decoded, so opening a sheet holds no more pictures than it shows.
  decltype(neighbourCodes(sheets.corners, false)) codes;
  if (neighbourSlots > 0) codes = neighbourCodes(sheets.corners, neighbourSlots == 8);
  QStringList blockPaths{imagePath};
  for (int k = 1; k <= neighbourSlots; ++k)
    blockPaths << findCaseInsensitive(folder, codes[static_cast<size_t>(k)] + QStringLiteral(".bmp"));
  sheets.images.keepOnly(blockPaths);

  // The sheet image. A missing or unreadable one leaves the canvas without a sheet rather
  // than showing the previous sheet's picture at the new sheet's place.
  QString detail;
  const SheetImages::Load loaded = sheets.images.load(0, imagePath, &detail);
  if (loaded != SheetImages::Load::Loaded) {
    sheets.images.clear(0);
    problems << imageProblem(loaded, joinPath(folder, file), detail);
  }
  problems << cornerProblems;

  // Every opening starts from an empty block, so no image of an earlier sheet reappears.
  clearNeighbours(sheets);
  if (neighbourSlots > 0) {
    for (int k = 1; k <= neighbourSlots; ++k) {
      const QString code = codes[static_cast<size_t>(k)];
      sheets.neighbours.neighbour_code[static_cast<size_t>(k)] = code;
      const QString& path = blockPaths[k];
      QString why;
      const SheetImages::Load got = sheets.images.load(k, path, &why);
      sheets.neighbours.neighbour_present[static_cast<size_t>(k)] = got == SheetImages::Load::Loaded ? 1 : 0;
      // A neighbour that does not exist is normal at the edge of the maps; a broken one is not.
      if (got == SheetImages::Load::Unreadable || got == SheetImages::Load::TooLarge)
        problems << imageProblem(got, path, why);
    }
  }

  sheets.images.releaseRetired();
  zahyo_r3(v, sheets.corners);
  if (resolved && !cornersMissing && (!(std::abs(v.view_width) > 0) || !(std::abs(v.view_height) > 0)))
    problems << inLanguage(
        QStringLiteral("地形図 %1 の四隅の座標の幅か高さが 0 です。%2 を確かめて下さい。").arg(file, cornerSource),
        QStringLiteral("The corners of the map sheet %1 give no width or height; check %2.").arg(file, cornerSource));
  if (!problems.isEmpty()) prompter().message(problems.join(QLatin1Char('\n')), QString(), MsgButtons::Ok, MsgIcon::Warning);
  host.fullRedraw();
  canvas.Refresh();
  canvas.setBusy(false);
}

}  // namespace vantrel
