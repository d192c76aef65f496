#pragma once
// The window "GISから取り込み" / "Import from GIS": a GeoPackage of the field package, edited
// in QField or QGIS, back into the point files. It first plans, on a worker thread with a
// progress bar and Cancel, and shows what would change; the import takes the plan previewed
// (planning first when there is none for this package), asks on that plan whether points
// deleted in the GIS are removed, and about the fields of each point changed on both sides,
// naming both values (take the GIS's, keep the program's, or skip them), then applies it on
// a worker thread with the bar and Cancel. A plan whose files changed meanwhile is made
// again, with a word, and asked about again.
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
  // A plan is being made or applied on the worker thread.
  bool planning() const { return planning_; }
  // How many plans the window has made (each reads the package once).
  int plansMade() const { return plansMade_; }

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
  // What the package was when planned: a plan holds while it is as it was (the point files
  // are compared by the apply itself).
  struct Stamp {
    QString gpkg, points, data;
    QDateTime gpkgTime, walTime;
    qint64 gpkgSize = -1, walSize = -1;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp stampOf(const ImportRequest& req);
  // Plans `req` on a worker thread; `then` runs on this thread with the plan. A package of
  // another survey is asked about first.
  void plan(ImportRequest req, std::function<void(const ImportPlan&)> then);
  // Asks on `plan`, then applies it on a worker thread.
  void applyPlan(const ImportPlan& plan, const QString& note = {});
  void finished(const ImportPlan& plan, const ImportResult& r, const QString& note);
  bool failed(const ImportPlan& p, const std::function<void(ImportRequest)>& again);
  void setBusy(bool busy);

  struct Planned {
    ImportPlan plan;
    Stamp stamp;
  };
  std::optional<Planned> planned_;
  bool planning_ = false;
  int plansMade_ = 0;
  std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace vantrel::gis
