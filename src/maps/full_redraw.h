#pragma once
// Gamen_out, the full redraw of the map canvas: it reloads the reference layers and the
// point file, handles the open sheet's fault planes, repaints the sheets and writes the
// current surface grid, and draws the points, always in the same order. The steps belong
// to other areas; the main window supplies them through FullRedrawSteps.
#include <QList>
#include <QString>
#include <QStringList>

namespace vantrel {

class FullRedrawSteps {
 public:
  virtual ~FullRedrawSteps() = default;
  // Clears Picture1 (the drawing calls below draw on its context).
  virtual void clearCanvas() = 0;
  // chisoumen_read4: the files into the reference-layer table, each with its kind code.
  virtual void readReferenceLayers(const QStringList& files, const QList<int>& kinds) = 0;
  // chisoumen_read: rebuilds the point table from the files; the first is the point file,
  // the records of the others are shown but never saved into it.
  virtual void readPointFiles(const QStringList& files) = 0;
  // heimen_r: reads the open sheet's fault planes; returns their count.
  virtual int readFaultPlanes() = 0;
  // The count the last reading left.
  virtual int faultPlaneCount() const = 0;
  // heimen_out
  virtual void drawFaultPlanes() = 0;
  // Clips the current surface grid to the planes' triangles and writes the cell file.
  virtual void clipGridToFaultPlanes() = 0;
  // The text of List1's selected row (the open sheet's image file name).
  virtual QString selectedImageName() const = 0;
  virtual void setGridName(const QString& name) = 0;
  // Grid_out
  virtual void paintSheets() = 0;
  // Grid_W
  virtual void writeGrid() = 0;
  // chiten_out
  virtual void drawPoints() = 0;
};

// The reference layers of a data folder, in reading order, and their kind codes.
QStringList referenceLayerFiles(const QString& dataFolder);
QList<int> referenceLayerKinds();
// <data_folder>/chisou_men/<point_file>
QString pointFilePath(const QString& dataFolder, const QString& pointFile);

// The full redraw. redraw_mode 0 reads and handles the fault planes; 1 skips that step
// and keeps the plane count of the last reading. The text argument is not used.
void Gamen_out(FullRedrawSteps& steps, qint16 redraw_mode, QString& unused);

}  // namespace vantrel
