#include "gis/gis_import_window.h"

#include "core/paths.h"
#include "core/prompter.h"
#include "gis/gis_import.h"
#include "state/bilingual.h"
#include "state/program_state.h"
#include "state/user_folder.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QThreadPool>

namespace vantrel::gis {

namespace {

QString title() { return tr2("GISから取り込み", "Import from GIS"); }

MsgAnswer ask(const QString& text, MsgButtons buttons, MsgIcon icon = MsgIcon::Question) {
  return prompter().message(text, title(), buttons, icon);
}

QString reportOf(const ImportResult& r, bool dryRun) {
  QStringList lines;
  for (const ImportChange& c : r.changes) lines << changeText(c);
  for (const QString& e : r.keeperErrors) lines << tr2("書き込めません: ", "not written: ") + e;
  if (r.outsideSheets > 0)
    lines << tr2("登録した図面の外に出る新しい点・線・範囲: %1", "new points, lines or areas outside every registered sheet: %1").arg(r.outsideSheets);
  if (!r.changedAnything()) lines << tr2("変更はありません。", "Nothing to change.");
  const QString head = dryRun ? tr2("取り込むと次のようになります (まだ何も変えていません):", "An import would do this (nothing is changed yet):")
                              : tr2("取り込みました:", "Imported:");
  return head + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

}  // namespace

GisImportWindow::GisImportWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("GisImport"));
  auto* grid = new QGridLayout(this);
  gpkgLabel = new QLabel(this);
  gpkg = new QLineEdit(this);
  gpkg->setObjectName(QStringLiteral("gpkg"));
  browse = new QPushButton(this);
  browse->setObjectName(QStringLiteral("browse"));
  pointFileLabel = new QLabel(this);
  pointFile = new QComboBox(this);
  pointFile->setObjectName(QStringLiteral("pointFile"));
  previewButton = new QPushButton(this);
  previewButton->setObjectName(QStringLiteral("previewButton"));
  importButton = new QPushButton(this);
  importButton->setObjectName(QStringLiteral("importButton"));
  closeButton = new QPushButton(this);
  closeButton->setObjectName(QStringLiteral("closeButton"));
  cancelButton = new QPushButton(this);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  cancelButton->setEnabled(false);
  progress = new QProgressBar(this);
  progress->setObjectName(QStringLiteral("progress"));
  progress->setRange(0, 100);
  progress->setValue(0);
  report = new QPlainTextEdit(this);
  report->setObjectName(QStringLiteral("report"));
  report->setReadOnly(true);

  int row = 0;
  grid->addWidget(gpkgLabel, row++, 0, 1, 3);
  grid->addWidget(gpkg, row, 0, 1, 2);
  grid->addWidget(browse, row++, 2);
  grid->addWidget(pointFileLabel, row++, 0, 1, 3);
  grid->addWidget(pointFile, row++, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(previewButton);
  buttons->addWidget(importButton);
  buttons->addWidget(closeButton);
  grid->addLayout(buttons, row++, 0, 1, 3);
  auto* working = new QHBoxLayout;
  working->addWidget(progress, 1);
  working->addWidget(cancelButton);
  grid->addLayout(working, row++, 0, 1, 3);
  grid->addWidget(report, row++, 0, 1, 3);
  grid->setColumnStretch(0, 1);
  connect(browse, &QPushButton::clicked, this, [this] { browseClick(); });
  connect(previewButton, &QPushButton::clicked, this, [this] { previewClick(); });
  connect(importButton, &QPushButton::clicked, this, [this] { importClick(); });
  connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { cancelClick(); });
  refresh();
  resize(560, 420);
}

void GisImportWindow::showEvent(QShowEvent* e) {
  refresh();
  QWidget::showEvent(e);
}

QString GisImportWindow::dataFolder() const { return dataFolderNow ? dataFolderNow() : programState().data_folder; }

void GisImportWindow::refresh() {
  setWindowTitle(title());
  gpkgLabel->setText(tr2("QField や QGIS で編集した GeoPackage (野外用に書き出したもの)",
                         "The GeoPackage edited in QField or QGIS (as written for the field)"));
  browse->setText(tr2("参照...", "Browse..."));
  pointFileLabel->setText(tr2("新しい点を入れる観測点ファイル", "The point file new points go into"));
  previewButton->setText(tr2("変更を確認", "Preview"));
  importButton->setText(tr2("取り込み", "Import"));
  closeButton->setText(tr2("閉じる", "Close"));
  cancelButton->setText(tr2("中止", "Cancel"));
  const QString keep = pointFile->currentText();
  pointFile->clear();
  for (const QString& p : pointFilesOf(dataFolder())) pointFile->addItem(QFileInfo(p).fileName());
  QString chosen = keep;
  if (chosen.isEmpty()) chosen = programState().point_file.section(QLatin1Char(','), 0, 0).trimmed();
  const int at = pointFile->findText(chosen, Qt::MatchFixedString);
  if (at >= 0) pointFile->setCurrentIndex(at);
}

void GisImportWindow::browseClick() {
  const QString start = gpkg->text().trimmed().isEmpty() ? userFolder() : QFileInfo(gpkg->text()).absolutePath();
  const QString chosen = prompter().openFile(tr2("取り込む GeoPackage", "The GeoPackage to import"), start,
                                             QStringLiteral("GeoPackage (*.gpkg)"));
  if (!chosen.isEmpty()) gpkg->setText(chosen);
}

bool GisImportWindow::ready(QString* newPoints) {
  const QString data = dataFolder();
  if (data.isEmpty() || !QFileInfo(data).isDir()) {
    ask(tr2("データフォルダがありません。基本設定でデータフォルダを選んで下さい。",
            "There is no data folder. Choose one in the basic settings."),
        MsgButtons::Ok, MsgIcon::Warning);
    return false;
  }
  if (gpkg->text().trimmed().isEmpty()) browseClick();
  if (gpkg->text().trimmed().isEmpty()) return false;
  if (pointFile->currentText().isEmpty()) {
    ask(tr2("観測点ファイルがありません。", "There is no point file."), MsgButtons::Ok, MsgIcon::Warning);
    return false;
  }
  *newPoints = findCaseInsensitive(findCaseInsensitive(data, QStringLiteral("chisou_men")), pointFile->currentText());
  return true;
}

std::optional<ImportRequest> GisImportWindow::request() {
  QString newPoints;
  if (!ready(&newPoints)) return std::nullopt;
  ImportRequest req;
  req.dataFolder = dataFolder();
  req.gpkg = gpkg->text().trimmed();
  req.newPointsFile = newPoints;
  req.mapFolder = programState().map_folder;
  req.datum = datumOfFlag(programState().datum_flag);
  req.dryRun = true;
  return req;
}

GisImportWindow::Stamp GisImportWindow::stampOf(const ImportRequest& req) {
  const QFileInfo g(req.gpkg), p(req.newPointsFile);
  return {QFileInfo(req.gpkg).absoluteFilePath(), p.absoluteFilePath(), g.lastModified(), p.lastModified(), g.size(), p.size()};
}

void GisImportWindow::setBusy(bool busy) {
  planning_ = busy;
  previewButton->setEnabled(!busy);
  importButton->setEnabled(!busy);
  browse->setEnabled(!busy);
  cancelButton->setEnabled(busy);
  if (!busy) progress->setValue(0);
}

void GisImportWindow::plan(ImportRequest req, std::function<void(const ImportResult&)> then) {
  setBusy(true);
  report->setPlainText(tr2("変更を調べています...", "Planning..."));
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  QPointer<GisImportWindow> self(this);
  auto cancel = cancel_;
  req.dryRun = true;
  req.progress = [self, cancel](qsizetype done, qsizetype total) {
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    QMetaObject::invokeMethod(
        self, [self, percent] { if (self) self->progress->setValue(percent); }, Qt::QueuedConnection);
    return !cancel->load();
  };
  // The plan reads the package and the point files only; the worker asks nothing.
  QThreadPool::globalInstance()->start([self, req, then = std::move(then)] {
    const ImportResult r = importGeoPackage(req, {});
    QMetaObject::invokeMethod(
        self,
        [self, r, then] {
          if (!self) return;
          self->setBusy(false);
          // A plan made says so on the bar; a cancelled or failed one leaves it empty.
          if (r.ok) self->progress->setValue(100);
          then(r);
        },
        Qt::QueuedConnection);
  });
}

void GisImportWindow::cancelClick() {
  if (cancel_) cancel_->store(true);
}

void GisImportWindow::previewClick() {
  std::optional<ImportRequest> req = request();
  if (!req) return;
  planned_.reset();
  const Stamp stamp = stampOf(*req);
  plan(*req, [this, req = *req, stamp](const ImportResult& r) {
    if (!r.ok) {
      report->setPlainText(r.error);
      if (!r.cancelled) ask(r.error, MsgButtons::Ok, MsgIcon::Critical);
      return;
    }
    planned_ = Planned{req, r, stamp};
    report->setPlainText(reportOf(r, true));
  });
}

void GisImportWindow::importClick() {
  std::optional<ImportRequest> req = request();
  if (!req) return;
  // The plan previewed, while the files are as they were when it was made.
  if (planned_ && planned_->stamp == stampOf(*req) && planned_->req.dataFolder == req->dataFolder) {
    const Planned p = *planned_;
    planned_.reset();
    importWith(p.req, p.preview);
    return;
  }
  planned_.reset();
  plan(*req, [this, req = *req](const ImportResult& r) {
    if (!r.ok) {
      report->setPlainText(r.error);
      if (!r.cancelled) ask(r.error, MsgButtons::Ok, MsgIcon::Critical);
      return;
    }
    importWith(req, r);
  });
}

void GisImportWindow::importWith(ImportRequest req, const ImportResult& preview) {
  QStringList missing;
  for (const ImportChange& c : preview.changes)
    if (c.kind == ChangeKind::Missing && c.detail.isEmpty()) missing << c.file + QLatin1Char(' ') + c.number;
  if (!missing.isEmpty())
    req.deleteMissing = ask(tr2("次の点はGISで削除されています。観測点ファイルからも削除しますか?\n",
                                "These points were deleted in the GIS. Remove them from the point file too?\n") +
                                messageList(missing, !programState().japanese()),
                            MsgButtons::YesNo) == MsgAnswer::Yes;
  req.dryRun = false;
  req.progress = {};
  const ImportResult r = importGeoPackage(req, [](const ImportChange& c) {
    const MsgAnswer a =
        ask(tr2("点 %1 (%2) の次の項目はプログラムとGISの両方で変更されています:\n%3\n"
                "はい: GISの方を取る  いいえ: プログラムの方を残す  キャンセル: 今回は飛ばす (次の取り込みでまた尋ねます)",
                "These fields of the point %1 (%2) were changed in the program and in the GIS:\n%3\n"
                "Yes: take the GIS's   No: keep the program's   Cancel: skip them this time (asked again at the next import)")
                .arg(c.number, c.file, conflictText(c)),
            MsgButtons::YesNoCancel);
    if (a == MsgAnswer::Yes) return ConflictChoice::TakeGis;
    if (a == MsgAnswer::No) return ConflictChoice::KeepProgram;
    return ConflictChoice::Leave;
  });
  if (!r.ok) {
    report->setPlainText(r.error);
    ask(r.error, MsgButtons::Ok, MsgIcon::Critical);
    return;
  }
  const QString text = reportOf(r, false);
  report->setPlainText(text);
  if (r.changedAnything() && redraw) redraw();
  ask(text, MsgButtons::Ok, r.keeperErrors.isEmpty() ? MsgIcon::Information : MsgIcon::Warning);
}

}  // namespace vantrel::gis
