/*
 * Builds the export window by hand: every control is created at a fixed twip position, given its
 * member name as object name and wired to its handler. Two panels, the tile-folder chooser and the
 * progress frame, sit hidden over other controls until needed. Opening restores the card folder
 * from its note, then the tile folder from the program setting or the card's note, then that tile
 * folder's longitude and latitude corrections. A cut-out is stepped once to check it and confirmed
 * by the user. It is then handed to the run driver, which steps it on a zero-interval timer while
 * the window's controls are disabled, and endRun reports the outcome. The point transfer is done
 * in a single call.
 */
#include "pda/chikeizu_sel.h"

#include "core/cp932.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "pda/point_transfer.h"
#include "pda/tile_pyramid.h"
#include "platform/twips.h"
#include "state/program_state.h"
#include "state/user_folder.h"

#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QShowEvent>

namespace vantrel {

namespace {

// Serves as the window title and as the caption of every message box here.
const QString kTitle = QStringLiteral("1/25000地形図の選択");

// Returns the widget it places, so each control is created, positioned in twips and stored in one
// expression.
template <typename T>
T* placed(T* w, double l, double t, double width, double h) {
  placeTwips(w, l, t, width, h);
  return w;
}

QLabel* colouredLabel(const QString& text, const char* style, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QString::fromLatin1(style));
  return l;
}

// Empty when the file is missing, cannot be read or has no lines.
QString firstLine(const QString& path) {
  if (!fileExists(path)) return {};
  const std::optional<QStringList> lines = readLines(path);
  return lines && !lines->isEmpty() ? lines->front() : QString();
}

void warn(const QString& text) { prompter().message(text, kTitle, MsgButtons::Ok, MsgIcon::Warning); }

}  // namespace

chikeizu_sel::chikeizu_sel(RangePickControl* pick, QWidget* parent) : QWidget(parent), pick_(pick) {
  setObjectName(QStringLiteral("chikeizu_sel"));
  setWindowTitle(kTitle);
  // Each opening starts from the design state and restores the folders (Form_Load).
  setAttribute(Qt::WA_DeleteOnClose);
  // The size is in twips, like every position below, and converted to pixels.
  resize(twipsToPx(6060), twipsToPx(7800));

  Label4 = placed(colouredLabel(QStringLiteral("マウスで切り取り範囲を指定して下さい。"),
                                "color: red; background-color: #ffffc0;", this),
                  120, 120, 5820, 330);
  Label1 = placed(new QLabel(QStringLiteral("SDカードドライブの選択"), this), 120, 540, 2800, 255);
  Drive1 = placed(new DriveList(this), 120, 800, 2800, 330);
  Label5 = placed(new QLabel(QStringLiteral("地形図データ登録フォルダの選択(chiiki内の地区名)"), this), 120, 1200, 5820,
                  255);
  Dir1 = placed(new FolderList(this), 120, 1470, 3700, 1800);
  Command6 = placed(new QPushButton(QStringLiteral("地区フォルダ作成"), this), 3940, 1470, 2000, 375);
  Text2 = placed(new QLineEdit(this), 3940, 1920, 2000, 330);
  Label7 = placed(colouredLabel(QStringLiteral("PDA用分割地形図の読み込み先"), "color: yellow; background-color: blue;",
                                this),
                  120, 3360, 3700, 300);
  Command9 = placed(new QPushButton(QStringLiteral("変更"), this), 3940, 3340, 900, 340);
  Label6 = placed(new PathLabel(this), 120, 3720, 5820, 300);
  Label6->setStyleSheet(QStringLiteral("color: red; background-color: yellow;"));
  Label8 = placed(new QLabel(QStringLiteral("切り出し時の補正量（秒）"), this), 120, 4110, 3000, 255);
  Label9[0] = placed(new QLabel(QStringLiteral("経度方向"), this), 120, 4420, 900, 255);
  Text3 = placed(new QLineEdit(QStringLiteral("0"), this), 1080, 4380, 1000, 330);
  Label9[1] = placed(new QLabel(QStringLiteral("緯度方向"), this), 2280, 4420, 900, 255);
  Text4 = placed(new QLineEdit(QStringLiteral("0"), this), 3240, 4380, 1000, 330);
  Command10 = placed(new QPushButton(QStringLiteral("観測データを転送"), this), 120, 4860, 2850, 450);
  Command2[0] = placed(new QPushButton(QStringLiteral("地図の切り出し"), this), 3090, 4860, 2850, 450);
  Label2 = placed(new QLabel(QStringLiteral("緯度経度"), this), 120, 5430, 1300, 255);
  Label3 = placed(new QLabel(QStringLiteral("　　度　　　　分　　　　秒"), this), 1440, 5430, 4000, 255);
  const char* const rows[] = {"左上経度", "左上緯度", "右下経度", "右下緯度"};
  for (int i = 0; i < 4; ++i) {
    const auto k = static_cast<size_t>(i);
    const double top = 5730 + i * 330;
    Label11[k] = placed(new QLabel(QString::fromUtf8(rows[i]), this), 120, top, 1300, 300);
    const char* style = "color: blue; background-color: #ffffc0;";
    Do[k] = placed(colouredLabel(QString(), style, this), 1440, top, 1000, 300);
    Fun[k] = placed(colouredLabel(QString(), style, this), 2560, top, 1000, 300);
    Byo[k] = placed(colouredLabel(QString(), style, this), 3680, top, 1500, 300);
    for (QLabel* l : {Do[k], Fun[k], Byo[k]}) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  Command5 = placed(new QPushButton(QStringLiteral("領域キャンセル"), this), 120, 7140, 2000, 420);
  Command3 = placed(new QPushButton(QStringLiteral("閉じる"), this), 3940, 7140, 2000, 420);

  // Same left and top as Label5, with a filled background, so when shown it covers the card-folder
  // list and the controls below it down to the corrections.
  Frame1 = placed(new QGroupBox(QStringLiteral("PDA用分割地形図の読み込み先"), this), 120, 1200, 5820, 3400);
  Drive2 = placed(new DriveList(Frame1), 120, 300, 5580, 330);
  Dir2 = placed(new FolderList(Frame1), 120, 700, 5580, 2000);
  Command7 = placed(new QPushButton(QStringLiteral("変更"), Frame1), 120, 2820, 1500, 400);
  Command8 = placed(new QPushButton(QStringLiteral("閉じる"), Frame1), 1740, 2820, 1500, 400);
  Frame1->setAutoFillBackground(true);
  Frame1->hide();

  // Placed over the two action buttons and the first region rows; it shows only during a cut-out
  // and hides those buttons, so the cancel button takes their place.
  Frame2 = placed(new QFrame(this), 120, 4800, 5820, 1400);
  Frame2->setFrameShape(QFrame::Panel);
  Frame2->setAutoFillBackground(true);
  Label10 = placed(colouredLabel(QString(), "color: red;", Frame2), 120, 100, 5580, 300);
  Label12 = placed(new QLabel(Frame2), 120, 440, 5580, 300);
  ProgressBar1 = placed(new QProgressBar(Frame2), 120, 860, 4100, 330);
  ProgressBar1->setRange(0, 100);
  CommandCancel = placed(new QPushButton(QStringLiteral("中止"), Frame2), 4400, 820, 1300, 420);
  Frame2->hide();
  Timer1 = new QTimer(this);
  // A zero interval makes the timer fire whenever the event queue has been processed, so one
  // cut-out step runs between rounds of input and repaint.
  Timer1->setInterval(0);

  const std::pair<QObject*, const char*> names[] = {
      {Label4, "Label4"}, {Label1, "Label1"}, {Drive1, "Drive1"}, {Label5, "Label5"}, {Dir1, "Dir1"},
      {Command6, "Command6"}, {Text2, "Text2"}, {Label7, "Label7"}, {Command9, "Command9"}, {Label6, "Label6"},
      {Label8, "Label8"}, {Text3, "Text3"}, {Text4, "Text4"}, {Command10, "Command10"}, {Command2[0], "Command2"},
      {Command5, "Command5"}, {Command3, "Command3"}, {Frame1, "Frame1"}, {Drive2, "Drive2"}, {Dir2, "Dir2"},
      {Command7, "Command7"}, {Command8, "Command8"}, {Frame2, "Frame2"}, {Label10, "Label10"},
      {Label12, "Label12"}, {ProgressBar1, "ProgressBar1"}, {CommandCancel, "CommandCancel"}, {Timer1, "Timer1"}};
  // Each object gets its member's name, so findChild with that name reaches it.
  for (const auto& [w, n] : names) w->setObjectName(QString::fromLatin1(n));

  connect(Command6, &QPushButton::clicked, this, &chikeizu_sel::Command6_Click);
  connect(Command9, &QPushButton::clicked, this, &chikeizu_sel::Command9_Click);
  connect(Command7, &QPushButton::clicked, this, &chikeizu_sel::Command7_Click);
  connect(Command8, &QPushButton::clicked, this, &chikeizu_sel::Command8_Click);
  connect(Command5, &QPushButton::clicked, this, &chikeizu_sel::Command5_Click);
  connect(Command3, &QPushButton::clicked, this, &chikeizu_sel::Command3_Click);
  connect(Command10, &QPushButton::clicked, this, &chikeizu_sel::Command10_Click);
  // The button sits in a one-element array, so a lambda passes index 0.
  connect(Command2[0], &QPushButton::clicked, this, [this] { Command2_Click(0); });
  connect(CommandCancel, &QPushButton::clicked, this, &chikeizu_sel::CommandCancel_Click);
  connect(Dir1, &FolderList::changed, this, &chikeizu_sel::Dir1_Change);
  connect(Drive1, &DriveList::changed, this, &chikeizu_sel::Drive1_Change);
  connect(Drive2, &DriveList::changed, this, &chikeizu_sel::Drive2_Change);
  // DriveList is a button: a click opens its drive chooser.
  connect(Drive1, &QPushButton::clicked, Drive1, &DriveList::chooseDrive);
  connect(Drive2, &QPushButton::clicked, Drive2, &DriveList::chooseDrive);
  connect(Timer1, &QTimer::timeout, this, &chikeizu_sel::Timer1_Timer);
  // The bar stays in its frame, which shows only while a cut-out runs.
  driver_.attach({this, Timer1, ProgressBar1, false, [this](bool on) { setRunning(on); },
                  [](const pda::RegionCutOut& r) { return static_cast<int>(r.progress() * 100.0); }});

  // Both lists start at the user folder, and each drive button shows the drive of its list's path.
  Dir1->setPath(userFolder());
  Drive1->setDriveText(Dir1->path());
  Dir2->setPath(userFolder());
  Drive2->setDriveText(Dir2->path());
  // Form_Load runs here and again at the first non-spontaneous show, so folders changed between
  // construction and opening are read again.
  Form_Load();
}

chikeizu_sel::~chikeizu_sel() = default;

void chikeizu_sel::Form_Load() {
  // The window stays above the main window while the region is picked there: a tool window
  // of the main window's own, kept above that one only, so the windows opened after it (the
  // card import, the image split) come above it as usual.
  setWindowFlag(Qt::Tool, true);
  // A missing note file or an empty first line leaves Dir1 at the user folder set in the
  // constructor.
  const QString card = firstLine(pda::cardFolderNotePath());
  if (!card.isEmpty()) Dir1->setPath(card);  // a folder that is gone leaves Dir1 where it was
  takeTileFolder();
}

void chikeizu_sel::takeTileFolder() {
  const QString tiles = pda::readTileFolderSetting();
  // An empty setting keeps whatever Label6 showed before.
  if (!tiles.isEmpty()) Label6->setPath(tiles);
  // The card remembers the pyramid it was filled from; that choice wins while the folder is
  // there, so a user with several pyramids keeps each card's own.
  const QString cards = pda::PdaDataSet(Dir1->path()).readTileFolderNote();
  if (!cards.isEmpty()) Label6->setPath(cards);
  // Corrections belong to the tile folder, so they are reloaded whenever that choice may have
  // changed.
  loadCorrections();
}

void chikeizu_sel::loadCorrections() {
  // When the folder gives no corrections, Text3 and Text4 keep their current values ("0" on a
  // fresh window); the first value is longitude, the second latitude.
  if (auto c = pda::readCorrections(Label6->path())) {
    Text3->setText(c->first);
    Text4->setText(c->second);
  }
}

// Any change of card folder re-reads the tile folder that card notes, and its corrections.
void chikeizu_sel::Dir1_Change() { takeTileFolder(); }

void chikeizu_sel::Drive1_Change() {
  // setPath reports whether the folder could be entered; when it cannot, the drive text goes back
  // to the drive of the list's current path.
  if (Dir1->setPath(Drive1->drive())) return;
  Drive1->setDriveText(Dir1->path());
}

void chikeizu_sel::Drive2_Change() {
  if (Dir2->setPath(Drive2->drive())) return;
  Drive2->setDriveText(Dir2->path());
}

void chikeizu_sel::Command6_Click() {
  const QString name = Text2->text().trimmed();
  // The name is trimmed first; a name with separators or ".." is refused before any folder is
  // made.
  if (!isSafeComponent(name)) {
    warn(QStringLiteral("地区フォルダの名前を正しく入力して下さい。\n(区切り文字や \"..\" は使えません)"));
    return;
  }
  // The card's settings name the folder in code page 932.
  if (const QString unfit = cp932Unfit(name); !unfit.isEmpty()) {
    warn(cp932Refusal(name, unfit, programState().english()));
    return;
  }
  const QString folder = joinPath(Dir1->path(), name);
  makeFolders(folder);
  // Whether the folder now exists is judged by Dir1 entering it; failing that gives the warning
  // below.
  if (!Dir1->setPath(folder))
    warn(QStringLiteral("フォルダを作成できません。\n") + QDir::toNativeSeparators(folder));
}

void chikeizu_sel::Command9_Click() {
  Dir2->setPath(Label6->path());  // an empty or missing folder leaves Dir2 where it was
  Frame1->show();
  // raise keeps the chooser above the card-folder controls it overlaps.
  Frame1->raise();
}

void chikeizu_sel::Command7_Click() {
  const QString folder = Dir2->path();
  QString error;
  // The program-folder setting is written first; if that fails, nothing else changes and the
  // chooser stays open.
  if (!pda::writeTileFolderSetting(folder, &error)) {
    warn(QStringLiteral("pdasettei.ini を書き込めません。\n") + error);
    return;
  }
  // From here the folder is taken even if the card's note cannot be written; that failure only
  // warns, and the chooser still closes.
  Label6->setPath(folder);
  // The card notes the folder it was filled from.
  if (!pda::PdaDataSet(Dir1->path()).writeTileFolderNote(writer(), folder, &error))
    warn(QStringLiteral("ＳＤカードの pdasettei.ini を書き込めません。\n") + error);
  loadCorrections();
  Frame1->hide();
}

void chikeizu_sel::Command8_Click() { Frame1->hide(); }

void chikeizu_sel::Command5_Click() {
  // Without a range-pick control the global mode is set to 1 directly.
  if (pick_) pick_->restartRangePick();
  else programState().range_select_mode = 1;
}

void chikeizu_sel::Command3_Click() { close(); }

void chikeizu_sel::setRangeCorner(int index, const DmsTexts& texts) {
  // Rows outside 0 to 3 are ignored.
  if (index < 0 || index > 3) return;
  const auto i = static_cast<size_t>(index);
  Do[i]->setText(texts.degrees);
  Fun[i]->setText(texts.minutes);
  Byo[i]->setText(texts.seconds);
}

// The texts are passed exactly as shown; parsing and checking happen in the cut-out's first step.
pda::RegionTexts chikeizu_sel::regionTexts() const {
  pda::RegionTexts r;
  for (size_t i = 0; i < 4; ++i) {
    r.degrees[i] = Do[i]->text();
    r.minutes[i] = Fun[i]->text();
    r.seconds[i] = Byo[i]->text();
  }
  return r;
}

void chikeizu_sel::Command2_Click(int) {
  if (running()) return;
  // Without a tile folder no run is made; the user is told and the chooser is opened.
  if (Label6->path().trimmed().isEmpty()) {
    prompter().message(QStringLiteral("分割地形図の読み込み先を設定して下さい。"), kTitle);
    Command9_Click();
    return;
  }
  pda::CutOutRequest req;
  req.card = Dir1->path();
  req.tileFolder = Label6->path();
  req.lonCorrection = Text3->text();
  req.latCorrection = Text4->text();
  req.region = regionTexts();
  req.pointFile = programState().point_file_path;
  req.mapFolder = programState().map_folder;
  // The run owns the request; card writes go through the writer set with setCardWriter, or the
  // default one.
  auto run = std::make_unique<pda::RegionCutOut>(std::move(req), writer());
  // The region and the pyramid are checked before the question: nothing is erased for
  // a cut-out that cannot be made.
  if (!run->step()) {
    warn(run->message());
    return;
  }
  const QString question = QStringLiteral("[") + QDir::toNativeSeparators(Dir1->path()) +
                           QStringLiteral("]の地形図は消去されます。実行してよろしいですか。");
  // Declining drops the checked run, so the card is left as it was.
  if (prompter().message(question, kTitle, MsgButtons::OkCancel, MsgIcon::Question) != MsgAnswer::Ok) return;
  Label10->setText(QStringLiteral("地形図転送中しばらくお待ち下さい。"));
  Label12->clear();
  // From here the driver owns the run and steps it on Timer1.
  driver_.start(std::move(run));
}

void chikeizu_sel::Timer1_Timer() {
  const auto tick = driver_.tick();
  // NoRun means the timer fired with no run attached, so the labels are left alone.
  if (tick == pda::RunTick::NoRun) return;
  // Label12 shows the tile the run is on after this step.
  if (const pda::RegionCutOut* run = driver_.run()) Label12->setText(run->currentTile());
  if (tick == pda::RunTick::Done) endRun();
}

void chikeizu_sel::endRun() {
  // stop hands the run back; it is destroyed when endRun returns, after its message is shown.
  std::unique_ptr<pda::RegionCutOut> run = driver_.stop();
  // Label10 goes back to its idle text even when no run is returned.
  Label10->setText(QStringLiteral("地形図転送中"));
  if (!run) return;
  // Any outcome other than Finished, cancellation included, gets the warning icon.
  const bool ok = run->outcome() == pda::RegionCutOut::Outcome::Finished;
  prompter().message(run->message(), kTitle, MsgButtons::Ok, ok ? MsgIcon::Information : MsgIcon::Warning);
}

void chikeizu_sel::setRunning(bool on) {
  // The chooser frame is disabled as a whole, which covers Drive2, Dir2 and its buttons; Command3
  // stays enabled, and closing then goes through closeEvent.
  for (QWidget* w : std::initializer_list<QWidget*>{Command2[0], Command10, Command6, Command9, Command5, Text2, Text3,
                                                    Text4, Drive1, Dir1, Frame1})
    w->setEnabled(!on);
  Frame2->setVisible(on);
  // Raised so it stays above the buttons it covers.
  if (on) Frame2->raise();
}

void chikeizu_sel::CommandCancel_Click() { driver_.cancel(); }

void chikeizu_sel::Command10_Click() {
  if (running()) return;
  const pda::TransferResult r =
      pda::transferPoints(programState().point_file_path, pda::PdaDataSet(Dir1->path()), writer());
  // A written file that skipped unsafe names still gets the warning icon.
  const bool ok = r.outcome == pda::TransferResult::Outcome::Written && r.unsafeNames == 0;
  prompter().message(pda::transferMessage(r), kTitle, MsgButtons::Ok, ok ? MsgIcon::Information : MsgIcon::Warning);
}

void chikeizu_sel::closeEvent(QCloseEvent* e) {
  // Closing stops a cut-out between two tiles and says what the card holds.
  if (running()) {
    // The run is ended before the window closes, and WA_DeleteOnClose deletes the window, so
    // neither the run nor its message outlives the window.
    driver_.cancel();
    driver_.run()->step();  // the cancelled step says what the card holds
    endRun();
  }
  QWidget::closeEvent(e);
}

void chikeizu_sel::showEvent(QShowEvent* e) {
  // A window made hidden some time before it is opened restores the folders as they are
  // at the opening.
  if (!opened_ && !e->spontaneous()) {
    // Only the first show counts; later shows, such as after hiding, keep the folders the user
    // chose.
    opened_ = true;
    Form_Load();
  }
  QWidget::showEvent(e);
}

void chikeizu_sel::keyPressEvent(QKeyEvent* e) {
  // Escape cancels only while a cut-out runs; otherwise it goes to QWidget's default handling.
  if (e->key() == Qt::Key_Escape && running()) {
    CommandCancel_Click();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace vantrel
