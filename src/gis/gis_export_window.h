#pragma once
// The window "GISデータ書き出し" / "Export to GIS": which point files, how their layers are
// cut, the clinometer records and GPS routes, GeoPackage or shapefiles, and the output.
#include "gis/survey_export.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QWidget>

#include <functional>

namespace vantrel::gis {

class GisExportWindow : public QWidget {
  Q_OBJECT
 public:
  explicit GisExportWindow(QWidget* parent = nullptr);

  // The main window's data folder at the moment of the export (the program state's else).
  std::function<QString()> dataFolderNow;

  // Captions in the current language and the datum of the settings.
  void refresh();
  void browseClick();
  void exportClick();

  QRadioButton* currentFile = nullptr;
  QRadioButton* allFiles = nullptr;
  QRadioButton* oneLayer = nullptr;
  QRadioButton* layerPerFile = nullptr;
  QCheckBox* clinometer = nullptr;
  QCheckBox* routes = nullptr;
  QRadioButton* geoPackage = nullptr;
  QRadioButton* shapefiles = nullptr;
  // A QGIS project (.qgz) beside the GeoPackage, with the registered sheets as GeoTIFFs.
  QCheckBox* project = nullptr;
  // For the field: one folder QField opens as it is (project, editable GeoPackage, sheets),
  // in the survey's own datum.
  QCheckBox* forField = nullptr;
  QLabel* datumLabel = nullptr;
  // The datum written: the survey's own, or the other one, converted.
  QComboBox* outputDatum = nullptr;
  // Why the basic settings offer no Tokyo datum.
  QLabel* datumNote = nullptr;
  QLabel* outputLabel = nullptr;
  QLineEdit* output = nullptr;
  QPushButton* browse = nullptr;
  QPushButton* exportButton = nullptr;
  QPushButton* closeButton = nullptr;
  QLabel* result = nullptr;
  // The result's box: it scrolls when the result is longer than the room below the buttons.
  QScrollArea* resultArea = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QString dataFolder() const;
  // The output box as a folder: a GeoPackage's or shapefile's name without its extension.
  void outputAsFolder();
  // The output with the extension of the chosen format.
  QString outputWithExtension() const;
  QLabel* pointsCaption_ = nullptr;
  QLabel* layersCaption_ = nullptr;
  QLabel* formatCaption_ = nullptr;
  QLabel* outputDatumCaption_ = nullptr;
};

}  // namespace vantrel::gis
