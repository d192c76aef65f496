#pragma once
// The window "GISから取り込み" / "Import from GIS": a GeoPackage of the field package, edited
// in QField or QGIS, back into the point files. It first plans, on a worker thread with a
// progress bar and Cancel, and shows what would change; the import takes the plan previewed
// (planning first when there is none for these files), asks whether points deleted in the
// GIS are removed, and about the fields of each point changed on both sides, naming both
// values (take the GIS's, keep the program's, or skip them).
#include "gis/gis_import.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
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
  void cancelClick();
  // A plan is being made on the worker thread (or an import waits for one).
  bool planning() const { return planning_; }

  QLabel* gpkgLabel = nullptr;
  QLineEdit* gpkg = nullptr;
  QPushButton* browse = nullptr;
  QLabel* pointFileLabel = nullptr;
  QComboBox* pointFile = nullptr;  // where new points go
  QPushButton* previewButton = nullptr;
  QPushButton* importButton = nullptr;
  QPushButton* closeButton = nullptr;
  QPushButton* cancelButton = nullptr;
  QProgressBar* progress = nullptr;
  QPlainTextEdit* report = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QString dataFolder() const;
  bool ready(QString* newPoints);
  // The request the window's fields make; none (and the problem said) when not ready.
  std::optional<ImportRequest> request();
  // What the files were when planned: a plan holds while they are as they were.
  struct Stamp {
    QString gpkg, points;
    QDateTime gpkgTime, pointsTime;
    qint64 gpkgSize = -1, pointsSize = -1;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp stampOf(const ImportRequest& req);
  // Plans `req` on a worker thread; `then` runs on this thread with the plan.
  void plan(ImportRequest req, std::function<void(const ImportResult&)> then);
  void importWith(ImportRequest req, const ImportResult& preview);
  void setBusy(bool busy);

  struct Planned {
    ImportRequest req;
    ImportResult preview;
    Stamp stamp;
  };
  std::optional<Planned> planned_;
  bool planning_ = false;
  std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace vantrel::gis
