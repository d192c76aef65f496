/*
 * Builds and drives the CD import window. The constructor lays out the controls in twips, wires
 * their signals and gives the RunDriver the timer, the progress bar, setRunning and a progress
 * function, then loads the stored tile folder and the basic settings. "変換実行" builds a CdImportRun
 * from Dir1's listed and selected files and starts it. Each tick advances the run and keeps its
 * last sheet, and endRun reports the result once the tick says Done. Cancel, close and "閉じる" all
 * stop the run through the driver; "閉じる" also writes the tile folder setting back before closing.
 */
#include "pda/map_make.h"

#include "core/cp932.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "pda/tile_pyramid.h"
#include "platform/twips.h"
#include "state/basic_settings.h"
#include "state/user_folder.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>

namespace vantrel {

namespace {
const QString kTitle = QStringLiteral("地形図正規化及び登録システム");
}  // namespace

Map_make::Map_make(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Map_make"));
  setWindowTitle(kTitle);
  resize(twipsToPx(9600), twipsToPx(6400));

  // The hidden buttons come first: they lie under the frame.
  Command3 = new QPushButton(QStringLiteral("保存"), this);
  Command4 = new QPushButton(QStringLiteral("Command4"), this);
  Command6 = new QPushButton(QStringLiteral("切り取り"), this);
  Frame1 = new QGroupBox(QStringLiteral("数値地図25000の登録"), this);
  const char* labels[5] = {"登録地形図の選択", "一次メッシュの選択", "数値地図のドライブ選択", "地図登録先フォルダの選択",
                           "登録先フォルダの新規作成"};
  for (int i = 0; i < 5; ++i) {
    Label1[i] = new QLabel(QString::fromUtf8(labels[i]), Frame1);
    Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
  }
  Drive1 = new DriveList(Frame1);
  Dir1 = new FolderList(Frame1);
  File1 = new FileList(Frame1);
  Drive2 = new DriveList(Frame1);
  Dir2 = new FolderList(Frame1);
  Text1 = new QLineEdit(Frame1);
  Command7 = new QPushButton(QStringLiteral("新規作成"), Frame1);
  ProgressBar1 = new QProgressBar(Frame1);
  Command5 = new QPushButton(QStringLiteral("変換実行"), Frame1);
  CommandCancel = new QPushButton(QStringLiteral("中止"), Frame1);
  Command8 = new QPushButton(QStringLiteral("閉じる"), Frame1);
  Dir3 = new FolderList(this);
  Timer1 = new QTimer(this);

  const std::pair<QWidget*, const char*> names[] = {
      {Frame1, "Frame1"}, {Drive1, "Drive1"}, {Dir1, "Dir1"}, {File1, "File1"}, {Drive2, "Drive2"},
      {Dir2, "Dir2"}, {Text1, "Text1"}, {Command7, "Command7"}, {ProgressBar1, "ProgressBar1"},
      {Command5, "Command5"}, {CommandCancel, "CommandCancel"}, {Command8, "Command8"}, {Dir3, "Dir3"},
      {Command3, "Command3"}, {Command4, "Command4"}, {Command6, "Command6"}};
  for (const auto& [w, n] : names) w->setObjectName(QString::fromLatin1(n));

  placeTwips(Frame1, 0, 0, 9600, 6400);
  placeTwips(Label1[2], 240, 300, 4300, 270);
  placeTwips(Drive1, 240, 570, 4300, 330);
  placeTwips(Label1[1], 240, 960, 4300, 270);
  placeTwips(Dir1, 240, 1230, 4300, 1800);
  placeTwips(Label1[0], 240, 3090, 4300, 270);
  placeTwips(File1, 240, 3360, 4300, 2800);
  placeTwips(Label1[3], 4800, 300, 4560, 270);
  placeTwips(Drive2, 4800, 570, 4560, 330);
  placeTwips(Dir2, 4800, 960, 4560, 2700);
  placeTwips(Label1[4], 4800, 3720, 4560, 270);
  placeTwips(Text1, 4800, 3990, 3200, 330);
  placeTwips(Command7, 8100, 3990, 1260, 330);
  placeTwips(ProgressBar1, 4800, 4560, 4560, 300);
  placeTwips(Command5, 4800, 5340, 2200, 600);
  // CommandCancel sits exactly over Command5; setRunning shows one of the two at a time.
  placeTwips(CommandCancel, 4800, 5340, 2200, 600);
  placeTwips(Command8, 7160, 5340, 2200, 600);
  for (QPushButton* b : {Command3, Command4, Command6}) {
    placeTwips(b, 240, 5400, 1200, 400);
    b->setEnabled(false);
    b->setFocusPolicy(Qt::NoFocus);
    // lower() keeps the three dead buttons beneath Frame1, disabled and out of the focus chain.
    b->lower();
  }
  Dir3->setVisible(false);
  File1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setVisible(false);
  CommandCancel->setVisible(false);
  // An interval of 0 fires whenever the event loop has nothing pending, so a run advances while
  // the window stays responsive.
  Timer1->setInterval(0);

  connect(Drive1, &DriveList::changed, this, &Map_make::Drive1_Change);
  connect(Dir1, &FolderList::changed, this, &Map_make::Dir1_Change);
  connect(Drive2, &DriveList::changed, this, &Map_make::Drive2_Change);
  connect(Command7, &QPushButton::clicked, this, &Map_make::Command7_Click);
  connect(Command5, &QPushButton::clicked, this, &Map_make::Command5_Click);
  connect(CommandCancel, &QPushButton::clicked, this, &Map_make::CommandCancel_Click);
  connect(Command8, &QPushButton::clicked, this, &Map_make::Command8_Click);
  connect(Command3, &QPushButton::clicked, this, &Map_make::Command3_Click);
  connect(Command4, &QPushButton::clicked, this, &Map_make::Command4_Click);
  connect(Command6, &QPushButton::clicked, this, &Map_make::Command6_Click);
  connect(Timer1, &QTimer::timeout, this, &Map_make::Timer1_Timer);
  // The progress function truncates the run's percentage: 57.9 becomes 57.
  driver_.attach({this, Timer1, ProgressBar1, true, [this](bool on) { setRunning(on); },
                  [](const pda::CdImportRun& r) { return static_cast<int>(r.progress()); }});

  // The CD and destination lists start in the user's folder (the data folder), never in the
  // program folder, whose own files are no maps; the tile folder starts in the program folder.
  Dir1->setPath(userFolder());
  Dir2->setPath(userFolder());
  Dir3->setPath(programFolder());
  // Form_Load runs after the user-folder defaults, so a stored item 25 replaces Dir2's start; the
  // drive boxes are set afterwards to show the folders finally chosen.
  Form_Load();
  Drive1->setDriveText(Dir1->path());
  Drive2->setDriveText(Dir2->path());
  Drive1->setFocus();
}

Map_make::~Map_make() = default;

void Map_make::Form_Load() {
  const QString stored = pda::readTileFolderSetting();
  // With no stored setting the tile folder is pda_chizu in the program folder, made if absent, and
  // tileFolder_ takes the path the list settled on.
  if (stored.isEmpty()) {
    const QString folder = joinPath(programFolder(), QStringLiteral("pda_chizu"));
    makeFolders(folder);
    Dir3->setPath(folder);
    tileFolder_ = Dir3->path();
  } else {
    // A tile folder that is gone (a card or drive not plugged in) is still the setting:
    // "閉じる" writes it back as it was read.
    Dir3->setPath(stored);
    tileFolder_ = stored;
  }

  const std::optional<BasicSettings> settings = readBasicSettings();
  if (!settings) return;
  if (auto d = settings->datumFlag()) datumFlag_ = *d;  // the window's own, not the program's
  if (settings->has(25)) Dir2->setPath(settings->at(25));
}

void Map_make::Drive1_Change() {
  // Only when the drive's folder could be entered is the drive text brought in line with it;
  // otherwise both stay as they were.
  if (Dir1->setPath(Drive1->drive())) Drive1->setDriveText(Dir1->path());
}

void Map_make::Dir1_Change() {
  File1->setPath(Dir1->path());
  // The program folder holds the program's own files (settei.ini, TMP.TMP, bmp.bmp), never a
  // CD's sheets: none of them is offered for conversion.
  if (QFileInfo(Dir1->path()) == QFileInfo(programFolder())) File1->clear();
}

void Map_make::Drive2_Change() {
  if (Dir2->setPath(Drive2->drive())) Drive2->setDriveText(Dir2->path());
}

void Map_make::Command7_Click() {
  const QString name = Text1->text();
  // A blank name is ignored without a message; a name with blanks around it is checked and used as
  // typed.
  if (name.trimmed().isEmpty()) return;
  if (!isSafeComponent(name)) {
    prompter().message(QStringLiteral("フォルダ名を正しく入力して下さい。\n(区切り文字や \"..\" は使えません)"), kTitle,
                       MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  // Sheets are named by settei.ini and the tile settings in code page 932.
  if (const QString unfit = cp932Unfit(name); !unfit.isEmpty()) {
    prompter().message(cp932Refusal(name, unfit, false), kTitle, MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  const QString folder = joinPath(Dir2->path(), name);
  if (!makeFolders(folder)) {
    prompter().message(QStringLiteral("フォルダを作成できません。\n") + QDir::toNativeSeparators(folder), kTitle,
                       MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  // The destination list moves into the new folder, so the next run writes there.
  Dir2->setPath(folder);
}

void Map_make::Command5_Click() {
  if (running()) return;
  QStringList selected = File1->selectedNames();
  QStringList entries = File1->names();
  auto run = std::make_unique<pda::CdImportRun>(Dir1->path(), entries, selected, Dir2->path());
  // An index the run cannot use stops here: nothing is converted and no run is started.
  if (!run->indexOk()) {
    QString text = pda::cdIndexMessage(run->index(), true);
    if (text.isEmpty())  // the titles of the last index file are missing
      text = QStringLiteral("数値地図の索引ファイルに列見出し (ﾌｧｲﾙ名 / 図郭四隅座標) が見つかりません。\n何も変換していません。");
    prompter().message(text, kTitle, MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  driver_.start(std::move(run));
  // With an empty file list the run is ended at once, so its message comes without waiting for a
  // tick.
  if (entries.isEmpty()) endRun();
}

void Map_make::Timer1_Timer() {
  const auto tick = driver_.tick();
  if (tick == pda::RunTick::NoRun) return;
  // A tick that made no sheet leaves the last sheet kept in place.
  if (const pda::CdImportRun* run = driver_.run(); run && !run->lastSheet().isNull()) lastSheet_ = run->lastSheet();
  if (tick == pda::RunTick::Done) endRun();
}

std::unique_ptr<pda::CdImportRun> Map_make::stopRun() { return driver_.stop(); }

void Map_make::endRun() {
  std::unique_ptr<pda::CdImportRun> run = stopRun();
  // No run left, for example one already stopped by closeEvent, means no message.
  if (!run) return;
  bool warning = false;
  const QString text = pda::cdRunMessage(*run, &warning);
  prompter().message(text, kTitle, MsgButtons::Ok, warning ? MsgIcon::Warning : MsgIcon::Information);
}

void Map_make::setRunning(bool on) {
  // Every input of a run is disabled; Command8 stays enabled so the window can still be closed
  // during a run.
  for (QWidget* w : std::initializer_list<QWidget*>{Command5, Command7, Text1, Drive1, Drive2, Dir1, Dir2, File1})
    w->setEnabled(!on);
  Command5->setVisible(!on);
  CommandCancel->setVisible(on);
}

// Only cancels through the driver; no message is shown here.
void Map_make::CommandCancel_Click() { driver_.cancel(); }

void Map_make::Command8_Click() {
  // A run still going is cancelled and ended first, so its message appears before the setting is
  // written.
  if (running()) {
    driver_.cancel();
    endRun();
  }
  QString error;
  // A failed write keeps the window open and shows the error instead of closing.
  if (!pda::writeTileFolderSetting(tileFolder_, &error)) {
    prompter().message(QStringLiteral("pdasettei.ini を書き込めません。\n") + error, kTitle, MsgButtons::Ok,
                       MsgIcon::Warning);
    return;
  }
  // close() reaches closeEvent with no run left to stop.
  close();
}

void Map_make::closeEvent(QCloseEvent* e) {
  // Closing stops a run between two images: no sheet is left half written.
  if (running()) {
    // Unlike "閉じる", the run is dropped without a message and without writing the tile folder
    // setting.
    driver_.cancel();
    stopRun();
  }
  QWidget::closeEvent(e);
}

}  // namespace vantrel
