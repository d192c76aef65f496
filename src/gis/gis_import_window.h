#pragma once
// The window "GISから取り込み" / "Import from GIS": a GeoPackage of the field package, edited
// in QField or QGIS, back into the point files. It first shows what would change; the
// import asks whether points deleted in the GIS are removed, and about each point changed
// on both sides (take the GIS's, keep the program's, or skip it).
#include "gis/gis_import.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantrel::gis {

class GisImportWindow : public QWidget {
  Q_OBJECT
 public:
  explicit GisImportWindow(QWidget* parent = nullptr);

  // The main window's data folder at the moment of the import (the program state's else).
  std::function<QString()> dataFolderNow;
  // Redraws the map after the point files changed.
  std::function<void()> redraw;

  // Captions in the current language; the point files of the data folder.
  void refresh();
  void browseClick();
  void previewClick();
  void importClick();

  QLabel* gpkgLabel = nullptr;
  QLineEdit* gpkg = nullptr;
  QPushButton* browse = nullptr;
  QLabel* pointFileLabel = nullptr;
  QComboBox* pointFile = nullptr;  // where new points go
  QPushButton* previewButton = nullptr;
  QPushButton* importButton = nullptr;
  QPushButton* closeButton = nullptr;
  QPlainTextEdit* report = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QString dataFolder() const;
  bool ready(QString* newPoints);
  // The request the window's fields make, run as a dry run into `preview`; none (and the
  // problem said) when the fields are not ready or the dry run fails.
  std::optional<ImportRequest> dryRun(ImportResult* preview);
};

}  // namespace vantrel::gis
