/*
 * Runs the window that brings a GeoPackage edited in the GIS back into the point files. Preview
 * and Import both build a request from the window's fields, then plan it on a thread-pool worker
 * that holds its own cancel flag. Results come back to the GUI thread through queued calls guarded
 * by a QPointer, so a destroyed window is skipped. Import reuses the previewed plan only while
 * stampOf still matches; otherwise it plans again. applyPlan asks its questions on the GUI thread
 * and applies on a worker, and finished replans stale results, offers to set aside unsettled
 * changes, or reports.
 */
#include "gis/gis_import_window.h"

#include "core/paths.h"
#include "core/prompter.h"
#include "gis/gis_import.h"
#include "gis/import_parts.h"
#include "points/point_file_keeper.h"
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

// Every dialog of the window goes through prompter() with the same caption, as a question unless
// another icon is given.
MsgAnswer ask(const QString& text, MsgButtons buttons, MsgIcon icon = MsgIcon::Question) {
  return prompter().message(text, title(), buttons, icon);
}

// Lines in order: the caller's note, the result's notes, one line per change, unwritten files,
// then the count outside the sheets; the head line tells a dry run from a done import.
QString reportOf(const ImportResult& r, bool dryRun, const QString& note = {}) {
  QStringList lines;
  if (!note.isEmpty()) lines << note;
  lines << r.notes;
  for (const ImportChange& c : r.changes) lines << changeText(c, dryRun);
  for (const QString& e : r.keeperErrors) lines << tr2("書き込めません: ", "not written: ") + e;
  // A count of zero adds no line; a closing line "Nothing to change." or "The point file was not
  // changed." is added only when nothing changed and there are no notes.
  if (r.outsideSheets > 0)
    lines << tr2("登録した図面の外に出る新しい点・線・範囲: %1", "new points, lines or areas outside every registered sheet: %1").arg(r.outsideSheets);
  // A question answered by keeping the program's value changes nothing, and says so.
  if (!r.changedAnything() && r.notes.isEmpty())
    lines << (r.changes.empty() ? tr2("変更はありません。", "Nothing to change.")
                                : tr2("観測点ファイルは変わっていません。", "The point file was not changed."));
  const QString head = dryRun ? tr2("取り込むと次のようになります (まだ何も変えていません):", "An import would do this (nothing is changed yet):")
                              : tr2("取り込みました:", "Imported:");
  return head + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

// The decisions asked on the plan: the points deleted in the GIS, and each point's fields
// changed on both sides with both values.
ImportDecisions askOn(const ImportPlan& plan) {
  ImportDecisions d;
  QStringList missing;
  // removable() gives indices into plan.changes; each becomes "file number (detail)", e.g. file
  // "a.csv", number "12", empty detail gives "a.csv 12".
  for (const size_t i : plan.removable())
    missing << plan.changes[i].file + QLatin1Char(' ') + plan.changes[i].number +
                   (plan.changes[i].detail.isEmpty() ? QString() : QStringLiteral(" (") + plan.changes[i].detail + QLatin1Char(')'));
  // With no removable points nothing is asked and deleteMissing stays as ImportDecisions sets it.
  if (!missing.isEmpty())
    d.deleteMissing = ask(tr2("次の点はGISで削除されています。観測点ファイルからも削除しますか?\n",
                              "These points were deleted in the GIS. Remove them from the point file too?\n") +
                              messageList(missing, !programState().japanese()),
                          MsgButtons::YesNo) == MsgAnswer::Yes;
  // One dialog per conflicting change; the answer is stored under that change's index in
  // plan.changes.
  for (const size_t i : plan.conflicts()) {
    const ImportChange& c = plan.changes[i];
    const MsgAnswer a =
        ask(tr2("点 %1 (%2) の次の項目はプログラムとGISの両方で変更されています:\n%3\n"
                "はい: GISの方を取る  いいえ: プログラムの方を残す  キャンセル: 今回は飛ばす (次の取り込みでまた尋ねます)",
                "These fields of the point %1 (%2) were changed in the program and in the GIS:\n%3\n"
                "Yes: take the GIS's   No: keep the program's   Cancel: skip them this time (asked again at the next import)")
                .arg(c.number, c.file, conflictText(c)),
            MsgButtons::YesNoCancel);
    // Yes takes the GIS's values and No keeps the program's; Cancel, or any other answer, leaves
    // the fields to be asked again.
    d.choices[i] = a == MsgAnswer::Yes ? ConflictChoice::TakeGis : a == MsgAnswer::No ? ConflictChoice::KeepProgram : ConflictChoice::Leave;
  }
  return d;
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
  // Cancel starts disabled; setBusy enables it only while a worker runs.
  cancelButton->setEnabled(false);
  progress = new QProgressBar(this);
  progress->setObjectName(QStringLiteral("progress"));
  progress->setRange(0, 100);
  progress->setValue(0);
  report = new QPlainTextEdit(this);
  report->setObjectName(QStringLiteral("report"));
  report->setReadOnly(true);

  // Rows: package label, path with Browse, point-file label, point-file box, the action buttons,
  // the bar with Cancel, the report; column 0 takes the spare width.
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

// Captions and the point-file list are read again each time the window is shown, so they follow
// the current state.
void GisImportWindow::showEvent(QShowEvent* e) {
  refresh();
  QWidget::showEvent(e);
}

// The main window's callback, when set, wins over the stored program state.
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
  // The selection survives the reload; with none yet, the first entry of the program's
  // comma-separated point_file is tried, e.g. "b.csv, c.csv" gives "b.csv". The match ignores
  // case, and if nothing matches the box keeps its first item.
  const QString keep = pointFile->currentText();
  pointFile->clear();
  for (const QString& p : pointFilesOf(dataFolder())) pointFile->addItem(QFileInfo(p).fileName());
  QString chosen = keep;
  if (chosen.isEmpty()) chosen = programState().point_file.section(QLatin1Char(','), 0, 0).trimmed();
  const int at = pointFile->findText(chosen, Qt::MatchFixedString);
  if (at >= 0) pointFile->setCurrentIndex(at);
}

void GisImportWindow::browseClick() {
  // Browsing starts in the user folder when the field is empty, else in the folder of the path
  // typed.
  const QString start = gpkg->text().trimmed().isEmpty() ? userFolder() : QFileInfo(gpkg->text()).absolutePath();
  const QString chosen = prompter().openFile(tr2("取り込む GeoPackage", "The GeoPackage to import"), start,
                                             QStringLiteral("GeoPackage (*.gpkg)"));
  if (!chosen.isEmpty()) gpkg->setText(chosen);
}

// Checks the data folder, then offers Browse when no package is named; an empty field after that
// stops quietly. On success newPoints is the chosen file inside the data folder's chisou_men
// folder, both found ignoring case.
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
  // Every request starts as a dry run; plan forces this again.
  req.dryRun = true;
  return req;
}

// The package and its "-wal" file by path, time and size, with -1 for a missing log; a log
// appearing or growing after the preview makes Import plan again.
GisImportWindow::Stamp GisImportWindow::stampOf(const ImportRequest& req) {
  const QFileInfo g(req.gpkg), w(req.gpkg + QStringLiteral("-wal"));
  return {g.absoluteFilePath(), QFileInfo(req.newPointsFile).absoluteFilePath(), req.dataFolder, g.lastModified(),
          w.lastModified(), g.size(), w.exists() ? w.size() : -1};
}

// planning_ is true during both planning and applying; the bar is zeroed only when work ends.
void GisImportWindow::setBusy(bool busy) {
  planning_ = busy;
  previewButton->setEnabled(!busy);
  importButton->setEnabled(!busy);
  browse->setEnabled(!busy);
  cancelButton->setEnabled(busy);
  if (!busy) progress->setValue(0);
}

void GisImportWindow::plan(ImportRequest req, std::function<void(const ImportPlan&)> then) {
  setBusy(true);
  report->setPlainText(tr2("変更を調べています...", "Planning..."));
  // Each plan gets a fresh flag, so Cancel stops only the newest run while an older worker keeps
  // its own.
  ++plansMade_;
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  QPointer<GisImportWindow> self(this);
  auto cancel = cancel_;
  req.dryRun = true;
  req.progress = [self, cancel](qsizetype done, qsizetype total) {
    // Runs on the worker: the percent is posted to the GUI thread, e.g. 3 of 8 gives 37, and
    // returning false once Cancel is pressed stops the planning.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    QMetaObject::invokeMethod(
        self, [self, percent] { if (self) self->progress->setValue(percent); }, Qt::QueuedConnection);
    return !cancel->load();
  };
  // The plan reads the package and the point files only; the worker asks nothing.
  QThreadPool::globalInstance()->start([self, req, then = std::move(then)] {
    const ImportPlan p = planImport(req);
    QMetaObject::invokeMethod(
        self,
        [self, p, then] {
          // The window was destroyed while the worker ran; the plan is dropped.
          if (!self) return;
          self->setBusy(false);
          // A plan made says so on the bar; a cancelled or failed one leaves it empty.
          if (p.ok) self->progress->setValue(100);
          then(p);
        },
        Qt::QueuedConnection);
  });
}

void GisImportWindow::cancelClick() {
  if (cancel_) cancel_->store(true);
}

// A plan that could not be made: said; a package of another survey asked about, and planned
// again through `again` when the user takes it. True when the plan failed.
bool GisImportWindow::failed(const ImportPlan& p, const std::function<void(ImportRequest)>& again) {
  // Returns false only for a plan made. A package of another survey is asked about once: the retry
  // sets otherSurvey, so the same problem is not asked again.
  if (p.ok) return false;
  if (!p.otherSurvey.isEmpty() && !p.req.otherSurvey) {
    report->setPlainText(p.otherSurvey);
    if (ask(p.otherSurvey + tr2("\n取り込みますか?", "\nImport it?"), MsgButtons::YesNo) == MsgAnswer::Yes) {
      ImportRequest req = p.req;
      req.otherSurvey = true;
      again(req);
    }
    // True even when the user accepts, since the retry runs as a separate plan through `again`.
    return true;
  }
  report->setPlainText(p.error);
  // A cancelled plan is only written in the report, without a dialog.
  if (!p.cancelled) ask(p.error, MsgButtons::Ok, MsgIcon::Critical);
  return true;
}

void GisImportWindow::previewClick() {
  std::optional<ImportRequest> req = request();
  if (!req) return;
  // The old plan is dropped first, so a failed preview leaves nothing for Import to reuse.
  planned_.reset();
  // Stamped before planning, so any change to the package during planning makes Import plan again.
  const Stamp stamp = stampOf(*req);
  plan(*req, [this, stamp](const ImportPlan& p) {
    if (failed(p, [this](ImportRequest again) {
          const Stamp s = stampOf(again);
          plan(again, [this, s](const ImportPlan& q) {
            // The retry already has otherSurvey set, so it gets a no-op `again`.
            if (failed(q, [](ImportRequest) {})) return;
            planned_ = Planned{q, s};
            report->setPlainText(reportOf(resultOf(q), true));
          });
        }))
      return;
    planned_ = Planned{p, stamp};
    report->setPlainText(reportOf(resultOf(p), true));
  });
}

void GisImportWindow::importClick() {
  std::optional<ImportRequest> req = request();
  if (!req) return;
  // The plan previewed, while the package is as it was when it was made.
  if (planned_ && planned_->stamp == stampOf(*req)) {
    const ImportPlan p = planned_->plan;
    planned_.reset();
    applyPlan(p);
    return;
  }
  planned_.reset();
  plan(*req, [this](const ImportPlan& p) {
    if (failed(p, [this](ImportRequest again) {
          plan(again, [this](const ImportPlan& q) {
            if (!failed(q, [](ImportRequest) {})) applyPlan(q);
          });
        }))
      return;
    applyPlan(p);
  });
}

void GisImportWindow::applyPlan(const ImportPlan& p, const QString& note) {
  // Questions are asked on the GUI thread before the window turns busy; the worker only applies
  // the decisions.
  const ImportDecisions d = askOn(p);
  setBusy(true);
  report->setPlainText(tr2("取り込んでいます...", "Importing..."));
  progress->setValue(0);  // the preview's bar is not the import's
  // A fresh flag for the apply, apart from the one the plan used.
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  QPointer<GisImportWindow> self(this);
  auto cancel = cancel_;
  auto told = [self, cancel](qsizetype done, qsizetype total) {
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    QMetaObject::invokeMethod(
        self, [self, percent] { if (self) self->progress->setValue(percent); }, Qt::QueuedConnection);
    return !cancel->load();
  };
  QThreadPool::globalInstance()->start([self, p, d, told, note] {
    const ImportResult r = applyImport(p, d, told);
    QMetaObject::invokeMethod(
        self,
        [self, p, r, note] {
          if (!self) return;
          self->setBusy(false);
          self->finished(p, r, note);
        },
        Qt::QueuedConnection);
  });
}

void GisImportWindow::finished(const ImportPlan& p, const ImportResult& r, const QString& note) {
  // The apply found the point files changed since planning: the same request is planned again, the
  // explanation and settledNotes go with it as the report's note, and askOn asks again.
  if (r.stale) {
    // The point files changed since the plan: planned again and asked again.
    QStringList words{tr2("確認の後に点ファイルかメモ・写真が変わったので、計画を作り直しました。",
                          "The point files, memos or photos changed after the plan was made, so it was made again.")};
    const QString word = (words << settledNotes(p, r)).join(QLatin1Char('\n'));
    plan(p.req, [this, word](const ImportPlan& q) {
      if (!failed(q, [](ImportRequest) {})) applyPlan(q, word);
    });
    return;
  }
  // With the user's consent the point files under chisou_men and the import roots are set aside,
  // then the import is planned again; if setting aside fails, its message is shown and nothing
  // more runs.
  if (!r.ok && r.unsettled) {
    // An earlier change that can be neither finished nor undone: its files named, set aside on the user's word.
    report->setPlainText(r.error);
    if (ask(r.error + tr2("\n\nこの変更を脇に置いて取り込みを続けますか?", "\n\nSet that change aside and go on with the import?"),
            MsgButtons::YesNo, MsgIcon::Warning) != MsgAnswer::Yes)
      return;
    bool aside = false;
    const QString said = setAsidePointFiles(findCaseInsensitive(p.req.dataFolder, QStringLiteral("chisou_men")),
                                            importRoots(p.req.dataFolder, p.req.mapFolder), &aside);
    if (!aside) {
      report->setPlainText(said);
      ask(said, MsgButtons::Ok, MsgIcon::Critical);
      return;
    }
    plan(p.req, [this, said](const ImportPlan& q) {
      if (!failed(q, [](ImportRequest) {})) applyPlan(q, said);
    });
    return;
  }
  // Any other failure is reported; a cancelled one gets no dialog.
  if (!r.ok) {
    report->setPlainText(r.error);
    if (!r.cancelled) ask(r.error, MsgButtons::Ok, MsgIcon::Critical);
    return;
  }
  progress->setValue(100);
  const QString text = reportOf(r, false, note);
  report->setPlainText(text);
  // The map is redrawn only when something changed and a redraw callback is set; the dialog warns
  // when files went unwritten or notes exist.
  if (r.changedAnything() && redraw) redraw();
  ask(text, MsgButtons::Ok, r.keeperErrors.isEmpty() && r.notes.isEmpty() ? MsgIcon::Information : MsgIcon::Warning);
}

}  // namespace vantrel::gis
