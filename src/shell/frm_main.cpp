#include "shell/frm_main.h"
#include "shell/open_sheet.h"

#include "core/cp932.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "core/tky2jgd.h"
#include "platform/process_memory.h"
#include "platform/caption_fit.h"
#include "platform/prompter.h"
#include "platform/screen_fit.h"
#include "platform/twips.h"
#include "state/program_state.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMenuBar>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <utility>

namespace vantrel {

frm_main::frm_main(QWidget* parent) : QMainWindow(parent), windows_(this) {
  setObjectName(QStringLiteral("frm_main"));
  // The first picture read loads every image format plugin, some ten milliseconds, and the
  // first text written in code page 932 loads the system's converter; let that happen on
  // another thread once the user has the first view rather than at the user's first sheet
  // or first save (the start itself reads no picture and writes no such text). The
  // converters come first, as a first read or save needs them, and the heap's warming last:
  // the libraries' mappings then never wait for its hold on the process's memory map. The
  // pool's thread keeps the normal priority, so no step of the warming holding the map
  // waits for a processor.
  whenFirstQuiet([] {
    QThreadPool::globalInstance()->start([warming = heapWarming()] {
      openCp932Converters();
      QImageReader::supportedImageFormats();
      if (warming) warming();
    });
  });
  whenFirstQuiet([this] { fitPanelCaptionsNow(); });
  firstQuiet_ = new QTimer(this);
  firstQuiet_->setSingleShot(true);
  firstQuiet_->setInterval(kFirstQuietMs);
  connect(firstQuiet_, &QTimer::timeout, this, &frm_main::firstQuietCame);
  central = new QWidget(this);
  central->setObjectName(QStringLiteral("central"));
  setCentralWidget(central);
  StatusBar1 = new QStatusBar(this);
  setStatusBar(StatusBar1);

  buildMainArea();
  buildMapArea();
  buildToolbar();
  buildPointPanel();
  buildSettingsPanel();
  buildKihonWaku();
  buildSolidum3D();
  buildMenus();
  buildRedraw();
  wirePoints();
  wireMapInteraction();
  wireModel3d();
  registerTaskWindows(windows_);
  watchOwnWindows();
  setJapaneseButtons([] { return programState().japanese(); });

  // 1024 x 768 pixels at the start; the layout follows any size.
  resize(1024, 768);
  Form_Load();
  // Kept until a sheet opens or the folders change: a start that cannot open it forgets nothing.
  unopenedSheet_ = rememberedSheet();
  setToolIcons();
}

frm_main::~frm_main() {
  // The grid read posts to this window when it ends: let it end first.
  modTky2jgd::awaitParFile();
  // Focus leaves the controls while their handlers still have a whole window to act on.
  if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) f->clearFocus();
}

bool frm_main::japanese() const { return programState().japanese(); }

void frm_main::buildMainArea() {
  Label1[0] = new QLabel(QStringLiteral("地図名"), central);
  placeTwips(Label1[0], 120, 975, 840, 225);
  Label1[1] = new QLabel(QStringLiteral("データフォルダ"), central);
  placeTwips(Label1[1], 120, 60, 1440, 255);
  Label11 = new PathLabel(central);
  Label11->setObjectName(QStringLiteral("Label11"));
  placeTwips(Label11, 1620, 60, 10000, 255);
  Label4 = new QLabel(QStringLiteral("地形図選択"), central);
  placeTwips(Label4, 120, 750, 1500, 225);
}

void frm_main::Form_Load() {
  const QString home = programFolder();
  ProgramState& st = programState();
  // 1. The program's subfolders; one that exists or cannot be made is passed over.
  for (const char* sub : {"map", "map50000", "mps", "data", "pda_chizu"}) makeFolders(joinPath(home, QLatin1String(sub)));
  // 2. The data folder starts as the folder the data-folder list shows.
  st.data_folder = Dir4->path();
  // 3.
  makeFolders(joinPath(home, QStringLiteral("dummy")));
  // 4. dempath.dat names the program folder; a failure is reported and the start goes on.
  // It is rewritten only when it names another folder: a save waits for the disk.
  QString error;
  if (!writeLinesIfChanged(programFile(QStringLiteral("dempath.dat")), {QDir::toNativeSeparators(home)}, &error)) {
    prompter().message((japanese() ? QStringLiteral("dempath.dat を書き込めません: ")
                                   : QStringLiteral("dempath.dat could not be written: ")) +
                           error,
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
  }
  // 5.
  st.language_mode = QStringLiteral("English");
  Language_set();
  // 6.
  map_view.display_factor = 0.5;
  // 7. The first sixty enclosure lines draw in red.
  for (int i = 0; i <= 59; ++i) kakomi[static_cast<size_t>(i)].borderColor = QColor(255, 0, 0);
  // 8, 9.
  loadDatumTables();
}

void frm_main::loadDatumTables() {
  modTky2jgd::fill_ellipsoid_table();
  // The grid is read off the UI thread at the first quiet moment after the window's first
  // painting (whenFirstQuiet), so that neither the first window nor the first view waits
  // for it or shares the machine with it; every conversion waits for it, or reads it at once
  // when asked for before that. A grid that is present but cannot be taken is reported
  // once, when read.
  modTky2jgd::tky2jgd_par_path = modTky2jgd::default_tky2jgd_par_path();
  datumGridReported_ = false;
  modTky2jgd::PrepareParFileRead(modTky2jgd::tky2jgd_par_path, [this] {
    QMetaObject::invokeMethod(this, [this] { reportDatumGrid(); }, Qt::QueuedConnection);
  });
}

void frm_main::reportDatumGrid() {
  if (datumGridReported_) return;
  const std::optional<modTky2jgd::ParLoadResult> r = modTky2jgd::awaitParFile();
  if (!r) return;
  datumGridReported_ = true;
  const QString path = modTky2jgd::tky2jgd_par_path;
  const QString name = QFileInfo(path).fileName();
  const bool ja = japanese();
  QString why;
  switch (r->report.status) {
    case modTky2jgd::ParLoadStatus::Loaded:
      return;
    case modTky2jgd::ParLoadStatus::NotOpened:
      // A missing or empty file is the ordinary case without the grid: nothing to say.
      if (!fileExists(path)) return;
      why = ja ? QStringLiteral("ファイルを読めません。") : QStringLiteral("the file cannot be read.");
      break;
    case modTky2jgd::ParLoadStatus::BadLine:
      why = ja ? QStringLiteral("%1行目が3つの数値ではありません。").arg(r->report.line)
               : QStringLiteral("line %1 does not hold three numbers.").arg(r->report.line);
      break;
    case modTky2jgd::ParLoadStatus::TooManyRows:
      why = ja ? QStringLiteral("格子点が%1を超えています（%2行目）。").arg(modTky2jgd::par_capacity).arg(r->report.line)
               : QStringLiteral("it holds more than %1 nodes (line %2).").arg(modTky2jgd::par_capacity).arg(r->report.line);
      break;
  }
  const QString text =
      ja ? QStringLiteral("測地系変換の格子ファイル %1 を読み込めませんでした: %2\n"
                          "旧日本測地系からの変換は3パラメータ法で行います（精度が下がります）。")
               .arg(name, why)
         : QStringLiteral("The datum grid %1 could not be loaded: %2\n"
                          "Tokyo datum positions are converted by the three-parameter shift, which is less accurate.")
               .arg(name, why);
  prompter().message(text, QString(), MsgButtons::Ok, MsgIcon::Warning);
}

void frm_main::Form_Resize() {
  const QRect fg = frameGeometry();
  layoutForSize(pxToTwips(fg.width()), pxToTwips(fg.height()));
}

void frm_main::layoutForSize(int W, int H) {
  // Every size that would come out negative is left as it was (a minimised window).
  auto setHeight = [](QWidget* w, int h) {
    if (w && h >= 0) w->resize(w->width(), twipsToPx(h));
  };
  auto setWidth = [](QWidget* w, int wd) {
    if (w && wd >= 0) w->resize(twipsToPx(wd), w->height());
  };
  // 1. The status bar spans the window by itself.
  // 2, 3.
  setHeight(List1, (H - 2800) / 2);
  setHeight(List2, H - pxToTwips(List2->y()) - 1200);
  // 4.
  setWidth(Picture1, W - 3200);
  setHeight(Picture1, H - 2300);
  // 5, 6.
  const int pl = pxToTwips(Picture1->x()), pt = pxToTwips(Picture1->y());
  const int pw = pxToTwips(Picture1->width()), ph = pxToTwips(Picture1->height());
  placeTwips(VScroll1, pl + pw, pt, pxToTwips(VScroll1->width()), ph);
  placeTwips(HScroll1, pl, pt + ph, pw, pxToTwips(HScroll1->height()));
}

void frm_main::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  Form_Resize();
}

void frm_main::showEvent(QShowEvent* e) {
  // Its layout follows any size: on a small screen it opens as large as the screen allows.
  if (!e->spontaneous()) fitToScreen(this, true);
  QMainWindow::showEvent(e);
  Form_Resize();
}

void frm_main::paintEvent(QPaintEvent* e) {
  QMainWindow::paintEvent(e);
  // The window's first painting is under way: the work that waits for it runs when the event
  // loop first has nothing left to do, so that it shares the machine with nothing of the
  // start (the rest of the painting, the start's own events); then the wait for the first
  // quiet moment begins.
  if (!firstPaintingBegun_) {
    firstPaintingBegun_ = true;
    if (auto* events = QAbstractEventDispatcher::instance()) {
      auto once = std::make_shared<QMetaObject::Connection>();
      *once = connect(events, &QAbstractEventDispatcher::aboutToBlock, this, [this, once] {
        QObject::disconnect(*once);
        runAfterFirstPainting();
      });
    } else {
      QTimer::singleShot(0, this, [this] { runAfterFirstPainting(); });
    }
  }
}

void frm_main::afterFirstPainting(std::function<void()> work) {
  if (firstPaintingDone_) work();
  else afterFirstPainting_.push_back(std::move(work));
}

void frm_main::fitPanelCaption(QWidget* control) {
  if (panelCaptionsFitAtOnce_) fitCaption(control);
  else fitCaptionWhenShown(control);
}

void frm_main::fitPanelCaptionsNow() {
  panelCaptionsFitAtOnce_ = true;
  fitDeferredCaptions();
}

namespace {

// The user's input to any window of the program: each restarts the wait for the first quiet
// moment.
class InputWatch : public QObject {
 public:
  InputWatch(QObject* owner, QTimer& quiet) : QObject(owner), quiet_(quiet) {}
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Wheel:
        quiet_.start();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QTimer& quiet_;
};

}  // namespace

void frm_main::runAfterFirstPainting() {
  firstPaintingDone_ = true;
  for (auto& work : std::exchange(afterFirstPainting_, {})) work();
  if (firstQuietDone_) return;
  // The wait for the first quiet moment, put off by each input until it comes.
  inputWatch_ = new InputWatch(this, *firstQuiet_);
  qApp->installEventFilter(inputWatch_);
  firstQuiet_->start();
}

void frm_main::whenFirstQuiet(std::function<void()> work) {
  if (firstQuietDone_) work();
  else whenFirstQuiet_.push_back(std::move(work));
}

void frm_main::firstQuietCame() {
  if (firstQuietDone_) return;
  firstQuietDone_ = true;
  firstQuiet_->stop();
  delete std::exchange(inputWatch_, nullptr);
  // The grid first: a conversion the user asks for next waits for it.
  modTky2jgd::StartParFileRead();
  for (auto& work : std::exchange(whenFirstQuiet_, {})) work();
}

bool frm_main::mayEnd() {
  const bool ja = programState().japanese();
  // The point panel's own Close asks this; every way of ending the program asks it too,
  // and the program stays while the point could not be saved.
  if (Frame22 && Frame22->isVisible() && panelCommands && !panelCommands->offerUnsavedPoint()) return false;
  // Every modeller still running is named, the one waited for and those left to finish an
  // earlier model: each goes on and leaves its result in its own model folder.
  QStringList folders = model_wait.runningModelFolders();
  folders.removeDuplicates();
  if (model_wait.running() || !folders.isEmpty()) {
    QStringList shown;
    for (const QString& f : folders) shown << QDir::toNativeSeparators(modelResultFile(f));
    QString text = model_wait.running() ? (ja ? QStringLiteral("3Dモデル作成プログラムの結果を待つのをやめて終了します。")
                                              : QStringLiteral("The program ends without waiting for the 3D modeller. "))
                                        : QString();
    text += ja ? QStringLiteral("3Dモデル作成プログラムは止めていません。終われば結果は次のファイルに残ります:")
               : QStringLiteral("The 3D modellers were not stopped: when they end, their results are in these files:");
    if (!shown.isEmpty()) text += QLatin1Char('\n') + shown.join(QLatin1Char('\n'));
    prompter().message(text);
  }
  return true;
}

void frm_main::menu_end_Click() {
  if (!mayEnd()) return;
  ending_ = true;
  QApplication::quit();
}

void frm_main::closeEvent(QCloseEvent* e) {
  if (!ending_ && !mayEnd()) {
    e->ignore();
    return;
  }
  ending_ = true;
  e->accept();
  // A sheet the start could not open (its image, its folder or the settings gone) stays
  // remembered unless another one was opened since.
  rememberSheet(programState().current_sheet.isEmpty() ? unopenedSheet_ : programState().current_sheet);
  // Form_Unload: closing the main window ends the program, task windows with it.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w->parent() == this) w->close();
  QApplication::quit();
}

namespace {

// Sees any other window of the program become active: the user left the other
// application for one of ours, so the main window's next activation is a return from
// the program's own window again.
class OwnWindowWatch : public QObject {
 public:
  OwnWindowWatch(QWidget* main, bool& leftProgram) : QObject(main), main_(main), leftProgram_(leftProgram) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::WindowActivate && watched != main_) {
      if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow()) leftProgram_ = false;
    }
    return false;
  }

 private:
  QWidget* main_;
  bool& leftProgram_;
};

}  // namespace

void frm_main::watchOwnWindows() { qApp->installEventFilter(new OwnWindowWatch(this, leftProgram_)); }

bool frm_main::event(QEvent* e) {
  if (e->type() == QEvent::WindowDeactivate) {
    // Coming back from one of our own message boxes or dialogs is no activation, as a
    // message box never was a window of the program.
    QWidget* modal = QApplication::activeModalWidget();
    returningFromDialog_ = modal && modal != this && qobject_cast<QDialog*>(modal);
    // No window of the program is active any more: the user went to another application
    // (to read a document opened from a point, say). Coming back from there is no return
    // from one of the program's windows.
    leftProgram_ = QApplication::activeWindow() == nullptr;
  } else if (e->type() == QEvent::WindowActivate) {
    const bool skip = returningFromDialog_ || leftProgram_;
    returningFromDialog_ = false;
    leftProgram_ = false;
    const bool r = QMainWindow::event(e);
    if (!skip) Form_Activate();
    emit activationHandled();
    return r;
  }
  return QMainWindow::event(e);
}

}  // namespace vantrel
