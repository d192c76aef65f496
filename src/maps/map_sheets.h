#pragma once
// The open sheet and everything the canvas draws it from: the view, the catalogue, the
// corner texts, the neighbour slots and the image holders; with the sheet image repaint
// (Grid_out) and the opening of the sheet chosen in List2. The main window owns one
// MapSheets and implements SheetHost, through which these steps reach its controls.
#include "maps/map_canvas.h"
#include "maps/map_view.h"
#include "maps/neighbours.h"
#include "maps/sheet_catalogue.h"
#include "maps/sheet_corners.h"
#include "maps/sheet_images.h"

#include <QRegion>
#include <QString>

class QListWidget;

namespace vantrel {

// What the opening and the repaint need of the main window.
class SheetHost {
 public:
  virtual ~SheetHost() = default;
  virtual MapCanvas& canvas() = 0;          // Picture1
  virtual QListWidget& sheetFileList() = 0;  // List1
  virtual QListWidget& sheetNameList() = 0;  // List2
  // The map folder: the path of the settings' folder list Dir10.
  virtual QString mapFolder() const = 0;
  // The catalogue the basic settings choose (Option5).
  virtual CatalogueChoice catalogueChoice() const = 0;
  // Check3 ("グリッド表示"): the sheet grid is drawn.
  virtual bool sheetGridShown() const = 0;
  // The text of Text1, the size of the texts drawn on the map.
  virtual QString labelSizeText() const = 0;
  // Clears the scroll bars' armed flags and sets HScroll1 and VScroll1 to 0 without panning.
  virtual void resetScrollBars() = 0;
  // The caption of the label data_path.
  virtual void setDataPathCaption(const QString& text) = 0;
  // Redraws the sheet chooser's grid when the chooser is shown (frm_chikeizu_sentaku.chizu_out).
  virtual void redrawSheetChooser() = 0;
  // Hides the section view Picture2.
  virtual void hideSectionView() = 0;
  // The full redraw Gamen_out.
  virtual void fullRedraw() = 0;
};

struct MapSheets {
  MapView map_view;
  ZumeiTable zumei_table{ZumeiTable::RowsAtFirstLoad{}};
  SheetCorners corners;       // corner_text_ul_lat, _ul_lon, _lr_lat, _lr_lon
  NeighbourSlots neighbours;  // neighbour_code, neighbour_present
  SheetImages images;         // Picture6, Picture9..Picture16
  double label_size = 0;
  double zoom_factor = 1;
};

// Paints the open sheet's image and its neighbours, the sheet grid when shown and the
// outline of the open sheet onto the canvas, then refreshes it. Does not clear the canvas.
void Grid_out(MapSheets& sheets, SheetHost& host);
// The canvas pixels Grid_out's sheet images cover as the view stands (opaque copies, so
// whatever lies below them before is lost); empty when it paints no image.
QRegion sheetCover(MapSheets& sheets);

// Opens the sheet of the selected List2 row (List2_Click and chizu_out in one pass):
// selects the same row of List1, resets zoom, pan and scroll bars, sets current_sheet and
// data_path, loads the sheet image, resolves the corners and neighbours, sets up the sheet
// frame and redraws.
void List2_Click(MapSheets& sheets, SheetHost& host);

}  // namespace vantrel
