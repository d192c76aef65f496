/*
 * A window that cuts every *.BMP sheet image of a source folder (Dir2) into tiles in a destination
 * folder (Dir3) with a PyramidRun. Command9_Click saves the destination setting, refreshes the
 * hidden File2 list and hands the run to driver_. The driver's zero-interval Timer1 then calls
 * Timer1_Timer for one piece at a time; Timer1_Timer shows the current sheet and the last tile,
 * and calls endRun once the driver reports Done. endRun takes the run back from the driver and
 * reports a cancel, the failures or success. Form_Load fills the folders and the datum flag from
 * stored settings, both at construction and when the window is shown again after a close.
 */
#include "pda/frm_chikeizu_bunkatu.h"

#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "platform/twips.h"
#include "state/basic_settings.h"
#include "state/program_state.h"

#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QPixmap>
#include <QShowEvent>

namespace vantrel {

namespace {

const QString kTitle = QStringLiteral("PDA用分割地形図作成");

}  // namespace

frm_chikeizu_bunkatu::frm_chikeizu_bunkatu(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frm_chikeizu_bunkatu"));
  setWindowTitle(kTitle);
  // Sizes and positions are given in twips and turned into pixels.
  resize(twipsToPx(9000), twipsToPx(5300));

  Label1 = new QLabel(QStringLiteral("分割元地図登録先フォルダの選択"), this);
  Drive2 = new DriveList(this);
  Dir2 = new FolderList(this);
  Label2 = new QLabel(QStringLiteral("PDA用分割地形図の保存先"), this);
  Drive1 = new DriveList(this);
  Dir3 = new FolderList(this);
  Text2 = new QLineEdit(this);
  Command10 = new QPushButton(QStringLiteral("フォルダ作成"), this);
  ProgressBar1 = new QProgressBar(this);
  Command9 = new QPushButton(QStringLiteral("作成実行"), this);
  Command8 = new QPushButton(QStringLiteral("閉じる"), this);
  CommandCancel = new QPushButton(QStringLiteral("中止"), this);
  IkDisp1 = new QLabel(this);
  IkDisp2 = new QLabel(this);
  File2 = new FileList(this);
  Timer1 = new QTimer(this);

  const std::pair<QWidget*, const char*> names[] = {
      {Label1, "Label1"}, {Drive2, "Drive2"}, {Dir2, "Dir2"}, {Label2, "Label2"}, {Drive1, "Drive1"},
      {Dir3, "Dir3"}, {Text2, "Text2"}, {Command10, "Command10"}, {ProgressBar1, "ProgressBar1"},
      {Command9, "Command9"}, {Command8, "Command8"}, {CommandCancel, "CommandCancel"}, {IkDisp1, "IkDisp1"},
      {IkDisp2, "IkDisp2"}, {File2, "File2"}};
  for (const auto& [w, n] : names) w->setObjectName(QString::fromLatin1(n));

  placeTwips(Label1, 120, 120, 4200, 300);
  placeTwips(Drive2, 120, 420, 4200, 330);
  placeTwips(Dir2, 120, 800, 4200, 2300);
  placeTwips(Label2, 4560, 120, 4200, 300);
  placeTwips(Drive1, 4560, 420, 4200, 330);
  placeTwips(Dir3, 4560, 800, 4200, 2300);
  placeTwips(Text2, 4560, 3250, 2700, 330);
  placeTwips(Command10, 7380, 3250, 1380, 330);
  placeTwips(ProgressBar1, 4560, 3700, 4200, 300);
  placeTwips(Command9, 4560, 4200, 2040, 450);
  // The cancel button sits in the same place as Command9, and setRunning shows one or the other.
  placeTwips(CommandCancel, 4560, 4200, 2040, 450);
  placeTwips(Command8, 6720, 4200, 2040, 450);
  placeTwips(IkDisp1, 120, 3250, 2400, 1920);
  placeTwips(IkDisp2, 2700, 3250, 1200, 1600);

  for (QLabel* view : {IkDisp1, IkDisp2}) {
    view->setFrameShape(QFrame::Panel);
    view->setFrameShadow(QFrame::Sunken);
    view->setAlignment(Qt::AlignCenter);
  }
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setVisible(false);
  CommandCancel->setVisible(false);
  File2->setVisible(false);
  File2->setPattern(QStringLiteral("*.BMP"));
  // A zero interval fires whenever the event loop is idle, so a run moves forward between user
  // events.
  Timer1->setInterval(0);

  connect(Command9, &QPushButton::clicked, this, &frm_chikeizu_bunkatu::Command9_Click);
  connect(Command8, &QPushButton::clicked, this, &frm_chikeizu_bunkatu::Command8_Click);
  connect(Command10, &QPushButton::clicked, this, &frm_chikeizu_bunkatu::Command10_Click);
  connect(CommandCancel, &QPushButton::clicked, this, &frm_chikeizu_bunkatu::CommandCancel_Click);
  connect(Drive1, &DriveList::changed, this, &frm_chikeizu_bunkatu::Drive1_Change);
  connect(Drive2, &DriveList::changed, this, &frm_chikeizu_bunkatu::Drive2_Change);
  connect(Drive1, &QPushButton::clicked, Drive1, &DriveList::chooseDrive);
  connect(Drive2, &QPushButton::clicked, Drive2, &DriveList::chooseDrive);
  connect(Timer1, &QTimer::timeout, this, &frm_chikeizu_bunkatu::Timer1_Timer);
  // Progress reaches the bar as a rounded percentage: 0.456 gives 45.6 + 0.5 = 46.1, truncated to
  // 46.
  driver_.attach({this, Timer1, ProgressBar1, true, [this](bool on) { setRunning(on); },
                  [](const pda::PyramidRun& r) { return static_cast<int>(r.progress() * 100.0 + 0.5); }});

  // Both folder lists start in the program folder.
  Dir2->setPath(programFolder());
  // These are start values only. Form_Load then replaces Dir3 with the stored or default tile
  // folder, and Dir2 with the map folder of the basic settings when Dir2 accepts it.
  Dir3->setPath(programFolder());
  Form_Load();
}

frm_chikeizu_bunkatu::~frm_chikeizu_bunkatu() = default;

void frm_chikeizu_bunkatu::Form_Load() {
  // With no stored tile folder, pda_chizu under the program folder is created and used.
  const QString stored = pda::readTileFolderSetting();
  if (stored.isEmpty()) {
    const QString folder = joinPath(programFolder(), QStringLiteral("pda_chizu"));
    makeFolders(folder);
    Dir3->setPath(folder);
  } else {
    Dir3->setPath(stored);
  }
  // The drive lists are set after the folders so that they show the folders' drives.
  Drive1->setDriveText(Dir3->path());
  Drive2->setDriveText(Dir2->path());

  const std::optional<BasicSettings> s = readBasicSettings();
  // Without basic settings, both the datum flag in the program state and Dir2 stay as they were.
  if (!s) return;
  if (auto d = s->datumFlag()) programState().datum_flag = *d;
  if (s->has(25)) {
    const QString mapFolder = s->at(25);
    // Item 25 is used only when Dir2 accepts it; otherwise Dir2 keeps its path.
    if (Dir2->setPath(mapFolder)) Drive2->setDriveText(Dir2->path());
  }
}

bool frm_chikeizu_bunkatu::writeSettings() {
  QString error;
  // Saving the tile folder gates both Command9_Click and Command8_Click. On failure the user is
  // warned, no run starts and the window does not close.
  if (pda::writeTileFolderSetting(Dir3->path(), &error)) return true;
  prompter().message(QStringLiteral("pdasettei.ini を書き込めません。\n") + error, kTitle, MsgButtons::Ok,
                     MsgIcon::Warning);
  return false;
}

void frm_chikeizu_bunkatu::Command9_Click() {
  // A click while a run goes on is ignored.
  if (running()) return;
  if (!writeSettings()) return;
  // The list is refreshed here so that the run gets the sheets the source folder holds at this
  // moment.
  File2->setPath(Dir2->path());
  File2->setPattern(QStringLiteral("*.BMP"));
  File2->refresh();
  // -1 matches no sheet index, so the first sheet of the new run is drawn.
  shownSheet_ = -1;
  driver_.start(std::make_unique<pda::PyramidRun>(Dir2->path(), File2->names(), Dir3->path(), programState().datum_flag));
}

void frm_chikeizu_bunkatu::Timer1_Timer() {
  const auto tick = driver_.tick();
  // NoRun means the timer fired with no run attached, so nothing is shown.
  if (tick == pda::RunTick::NoRun) return;
  if (const pda::PyramidRun* run = driver_.run()) {
    // A sheet is drawn once, when its index changes, not on every tick.
    if (run->sheetIndex() != shownSheet_ && !run->sheetImage().isNull()) {
      shownSheet_ = run->sheetIndex();
      showImage(IkDisp1, run->sheetImage());
    }
    if (!run->lastTile().isNull()) showImage(IkDisp2, run->lastTile());
  }
  // Done is handled after the last tile is drawn, so the final image stays in view.
  if (tick == pda::RunTick::Done) endRun();
}

std::unique_ptr<pda::PyramidRun> frm_chikeizu_bunkatu::stopRun() { return driver_.stop(); }

void frm_chikeizu_bunkatu::endRun() {
  std::unique_ptr<pda::PyramidRun> run = stopRun();
  if (!run) return;
  // Cancellation is checked first, so a stopped run reports only how many tiles were written,
  // whatever failed before.
  if (run->cancelled()) {
    prompter().message(QStringLiteral("分割地図作成を中止しました。\n作成済みのタイル: %1 枚").arg(run->tilesWritten()),
                       kTitle, MsgButtons::Ok, MsgIcon::Information);
    return;
  }
  // Failed sheets and images whose names are not mesh codes are listed together in one warning.
  if (!run->failures().isEmpty() || !run->notSheets().isEmpty()) {
    QString text = QStringLiteral("分割地図作成で問題がありました (作成 %1 図葉)。").arg(run->sheetsCut());
    if (!run->failures().isEmpty()) text += QStringLiteral("\n\n作成できなかった図葉:\n") + messageList(run->failures(), false);
    if (!run->notSheets().isEmpty())
      text += QStringLiteral("\n\nメッシュコード名でない画像 (分割しませんでした):\n") + messageList(run->notSheets(), false);
    prompter().message(text, kTitle, MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  prompter().message(QStringLiteral("分割地図作成完了しました。"), kTitle, MsgButtons::Ok, MsgIcon::Information);
}

void frm_chikeizu_bunkatu::setRunning(bool on) {
  // Command8 is left enabled, so the window can still be closed during a run.
  for (QWidget* w : std::initializer_list<QWidget*>{Command9, Command10, Text2, Drive1, Drive2, Dir2, Dir3})
    w->setEnabled(!on);
  Command9->setVisible(!on);
  CommandCancel->setVisible(on);
}

void frm_chikeizu_bunkatu::CommandCancel_Click() { driver_.cancel(); }

void frm_chikeizu_bunkatu::Command8_Click() {
  // A running job is cancelled and reported through endRun before the settings are written and the
  // window closes.
  if (running()) {
    driver_.cancel();
    endRun();
  }
  if (!writeSettings()) return;
  close();
}

void frm_chikeizu_bunkatu::Command10_Click() {
  const QString name = Text2->text().trimmed();
  // The trimmed name must be a single path component; separators and ".." are refused.
  if (!isSafeComponent(name)) {
    prompter().message(QStringLiteral("フォルダ名を正しく入力して下さい。\n(区切り文字や \"..\" は使えません)"), kTitle,
                       MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  const QString folder = joinPath(Dir3->path(), name);
  if (!makeFolders(folder)) {
    prompter().message(QStringLiteral("フォルダを作成できません。\n") + QDir::toNativeSeparators(folder), kTitle,
                       MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  // The new folder becomes the destination, and the drive list follows it.
  Dir3->setPath(folder);
  Drive1->setDriveText(Dir3->path());
}

// Changing drive moves the folder list to that drive's root.
void frm_chikeizu_bunkatu::Drive1_Change() { Dir3->setPath(Drive1->drive()); }

void frm_chikeizu_bunkatu::Drive2_Change() { Dir2->setPath(Drive2->drive()); }

void frm_chikeizu_bunkatu::showImage(QLabel* view, const QImage& image) {
  const QSize room = view->contentsRect().size();
  // Nothing is drawn while the label has no room, such as before layout, or when the image is
  // null.
  if (room.isEmpty() || image.isNull()) return;
  view->setPixmap(QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::FastTransformation)));
}

void frm_chikeizu_bunkatu::closeEvent(QCloseEvent* e) {
  // Closing stops a run between two pieces of work: no tile is left half written.
  if (running()) {
    driver_.cancel();
    // The run is taken back and dropped without a message.
    stopRun();
  }
  closed_ = true;
  QWidget::closeEvent(e);
}

void frm_chikeizu_bunkatu::showEvent(QShowEvent* e) {
  // Opened again after a close: the folders and datum as the basic settings hold them now.
  if (closed_ && !e->spontaneous()) {
    closed_ = false;
    Form_Load();
  }
  QWidget::showEvent(e);
}

void frm_chikeizu_bunkatu::keyPressEvent(QKeyEvent* e) {
  // Escape cancels a run; otherwise the key goes on to QWidget.
  if (e->key() == Qt::Key_Escape && running()) {
    CommandCancel_Click();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace vantrel
