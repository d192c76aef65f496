/*
 * A window that cuts one chosen bitmap, using its coordinate file, into the tiles of a card data
 * set with an ImageDataSetRun. Command1_Click prepares the card folders and settings, loads the
 * image, parses the first line of its coordinate file, computes the declination and hands the run
 * to driver_. The zero-interval Timer1 then calls Timer1_Timer, which labels the current zoom
 * folder, shows the last tile and calls endRun when the driver reports Done. Problems met while
 * preparing the card are kept in cardProblems_ and reported together with the run's failures at
 * the end. The last source and destination folders come back through readBunkatu, and the program
 * state's map folder takes precedence for the source.
 */
#include "pda/frm_gazou_bunkatu.h"

#include "core/cp932.h"
#include "core/folders.h"
#include "core/igrf.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "pda/sd_card.h"
#include "platform/imaging.h"
#include "platform/twips.h"
#include "state/program_state.h"
#include "state/user_folder.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>

namespace vantrel {

namespace {
const QString kTitle = QStringLiteral("PDA用地形図作成（画像分割）");
// At most this many problems are listed in the end message; the rest are replaced by "...".
constexpr int kListedMax = 15;
}  // namespace

frm_gazou_bunkatu::frm_gazou_bunkatu(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frm_gazou_bunkatu"));
  setWindowTitle(kTitle);
  // Sizes and positions are given in twips and turned into pixels.
  resize(twipsToPx(10200), twipsToPx(5500));

  Label1 = new QLabel(QStringLiteral("分割する画像ファイル選択"), this);
  Drive1 = new DriveList(this);
  Dir1 = new FolderList(this);
  File1 = new FileList(this);
  Label5 = new QLabel(QStringLiteral("PDA用地図保存先"), this);
  Drive2 = new DriveList(this);
  Dir2 = new FolderList(this);
  Text1 = new QLineEdit(this);
  Command2 = new QPushButton(QStringLiteral("地区名フォルダ作成"), this);
  Label2 = new QLabel(QStringLiteral("画像の幅"), this);
  Label3 = new QLabel(QStringLiteral("画像の高さ"), this);
  // These are defaults until a run loads an image. Both boxes are read-only and then show the
  // image's width and height.
  Text2 = new QLineEdit(QStringLiteral("2880"), this);
  Text3 = new QLineEdit(QStringLiteral("3840"), this);
  Command1 = new QPushButton(QStringLiteral("画像分割実行"), this);
  CommandCancel = new QPushButton(QStringLiteral("中止"), this);
  Command3 = new QPushButton(QStringLiteral("閉じる"), this);
  Label4 = new QLabel(this);
  ProgressBar1 = new QProgressBar(this);
  IkDisp1 = new QLabel(this);
  IkDisp2 = new QLabel(this);
  Timer1 = new QTimer(this);

  const std::pair<QWidget*, const char*> names[] = {
      {Label1, "Label1"}, {Drive1, "Drive1"}, {Dir1, "Dir1"}, {File1, "File1"}, {Label5, "Label5"},
      {Drive2, "Drive2"}, {Dir2, "Dir2"}, {Text1, "Text1"}, {Command2, "Command2"}, {Label2, "Label2"},
      {Label3, "Label3"}, {Text2, "Text2"}, {Text3, "Text3"}, {Command1, "Command1"},
      {CommandCancel, "CommandCancel"}, {Command3, "Command3"}, {Label4, "Label4"},
      {ProgressBar1, "ProgressBar1"}, {IkDisp1, "IkDisp1"}, {IkDisp2, "IkDisp2"}};
  for (const auto& [w, n] : names) w->setObjectName(QString::fromLatin1(n));

  placeTwips(Label1, 120, 120, 3600, 270);
  placeTwips(Drive1, 120, 390, 3600, 330);
  placeTwips(Dir1, 120, 780, 3600, 2100);
  placeTwips(File1, 120, 2940, 3600, 2400);
  placeTwips(Label5, 3900, 120, 3600, 270);
  placeTwips(Drive2, 3900, 390, 3600, 330);
  placeTwips(Dir2, 3900, 780, 3600, 2100);
  placeTwips(Text1, 3900, 2940, 1500, 330);
  placeTwips(Command2, 5460, 2940, 2040, 330);
  placeTwips(Label2, 3900, 3420, 1700, 270);
  placeTwips(Text2, 3900, 3690, 1700, 330);
  placeTwips(Label3, 5800, 3420, 1700, 270);
  placeTwips(Text3, 5800, 3690, 1700, 330);
  placeTwips(Label4, 3900, 4140, 3600, 270);
  placeTwips(ProgressBar1, 3900, 4440, 3600, 300);
  placeTwips(Command1, 3900, 4860, 1740, 480);
  // The cancel button sits in the same place as Command1, and setRunning shows one or the other.
  placeTwips(CommandCancel, 3900, 4860, 1740, 480);
  placeTwips(Command3, 5760, 4860, 1740, 480);
  placeTwips(IkDisp1, 7680, 120, 2400, 3200);
  placeTwips(IkDisp2, 7680, 3420, 1440, 1920);
  for (QLabel* view : {IkDisp1, IkDisp2}) {
    view->setFrameShape(QFrame::Panel);
    view->setFrameShadow(QFrame::Sunken);
    view->setAlignment(Qt::AlignCenter);
  }
  File1->setPattern(QStringLiteral("*.bmp"));
  // Only one image is cut per run, and Command1_Click takes the first selected name.
  File1->setSelectionMode(QAbstractItemView::SingleSelection);
  Text2->setReadOnly(true);
  Text3->setReadOnly(true);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setVisible(false);
  CommandCancel->setVisible(false);
  // A zero interval fires whenever the event loop is idle, so the run moves forward between user
  // events.
  Timer1->setInterval(0);

  connect(Drive1, &DriveList::changed, this, &frm_gazou_bunkatu::Drive1_Change);
  connect(Dir1, &FolderList::changed, this, &frm_gazou_bunkatu::Dir1_Change);
  connect(Drive2, &DriveList::changed, this, &frm_gazou_bunkatu::Drive2_Change);
  connect(Command2, &QPushButton::clicked, this, &frm_gazou_bunkatu::Command2_Click);
  connect(Command1, &QPushButton::clicked, this, &frm_gazou_bunkatu::Command1_Click);
  connect(CommandCancel, &QPushButton::clicked, this, &frm_gazou_bunkatu::CommandCancel_Click);
  connect(Command3, &QPushButton::clicked, this, &frm_gazou_bunkatu::Command3_Click);
  connect(Timer1, &QTimer::timeout, this, &frm_gazou_bunkatu::Timer1_Timer);
  // The bar gets progress() truncated to int, and the driver is given the wait cursor.
  driver_.attach({this, Timer1, ProgressBar1, true, [this](bool on) { setRunning(on); },
                  [](const pda::ImageDataSetRun& r) { return static_cast<int>(r.progress()); }, Qt::WaitCursor});

  // Without stored folders both lists start at the data folder: a data set is some 200 MB
  // of tiles, which do not belong in the program folder.
  Dir1->setPath(userFolder());
  Dir2->setPath(userFolder());
  Form_Load();
}

frm_gazou_bunkatu::~frm_gazou_bunkatu() = default;

void frm_gazou_bunkatu::Form_Load() {
  const auto last = pda::readBunkatu();
  // last[0] is the remembered source folder and last[1] the destination. Each is used only if its
  // list accepts it.
  if (Dir1->setPath(last[0])) Drive1->setDriveText(Dir1->path());
  if (Dir2->setPath(last[1])) Drive2->setDriveText(Dir2->path());
  const QString mapFolder = programState().map_folder;
  // A nonempty map folder in the program state overrides the remembered source.
  if (!mapFolder.isEmpty() && Dir1->setPath(mapFolder)) Drive1->setDriveText(Dir1->path());
  // The file list is set to follow Dir1 here; after this, Dir1_Change keeps it in step.
  File1->setPath(Dir1->path());
  // When no stored folder was accepted the drive list is still empty, so it takes the drive of the
  // start folder.
  if (Drive1->drive().isEmpty()) Drive1->setDriveText(Dir1->path());
  if (Drive2->drive().isEmpty()) Drive2->setDriveText(Dir2->path());
}

void frm_gazou_bunkatu::Drive1_Change() {
  // The drive text is reset to Dir1's full path only when the drive could be opened.
  if (Dir1->setPath(Drive1->drive())) Drive1->setDriveText(Dir1->path());
}

void frm_gazou_bunkatu::Dir1_Change() { File1->setPath(Dir1->path()); }

void frm_gazou_bunkatu::Drive2_Change() {
  if (Dir2->setPath(Drive2->drive())) Drive2->setDriveText(Dir2->path());
}

void frm_gazou_bunkatu::Command2_Click() {
  const QString name = Text1->text();
  // An empty name is ignored without a message.
  if (name.isEmpty()) return;
  // A name with spaces at either end is refused, not trimmed: " A" fails the second test even
  // though "A" passes the first.
  if (!isSafeComponent(name.trimmed()) || name.trimmed() != name) {
    prompter().message(QStringLiteral("地区名を正しく入力して下さい。\n(区切り文字や \"..\"、前後の空白は使えません)"),
                       kTitle, MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  // The terminal and bunkatu.tmp name the folder in code page 932.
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
  // The new folder becomes the destination; Drive2's text is not changed.
  Dir2->setPath(folder);
}

void frm_gazou_bunkatu::stop(const QString& message) {
  // The wait cursor set by Command1_Click is cleared before the warning, for each early stop.
  unsetCursor();
  prompter().message(message, kTitle, MsgButtons::Ok, MsgIcon::Warning);
}

void frm_gazou_bunkatu::Command1_Click() {
  if (running()) return;
  // With no selection only an information message is shown, before any cursor change.
  const QStringList chosen = File1->selectedNames();
  if (chosen.isEmpty()) {
    prompter().message(QStringLiteral("地形図ファイルを選択して下さい。"), kTitle, MsgButtons::Ok, MsgIcon::Information);
    return;
  }
  setCursor(Qt::WaitCursor);
  const QString destination = Dir2->path();
  pda::writeBunkatu(Dir1->path(), destination);  // only the window's memory of its folders
  const pda::PdaDataSet card(destination);
  // A card without its folders or setting files is of little use to the terminal: the run
  // goes on, and its end says what is missing.
  cardProblems_.clear();
  QString why;
  // Each failure adds a line but does not stop the preparation. why is cleared before the second
  // call so that its message holds only its own reason.
  if (!card.makeFolders(&why))
    cardProblems_ << QStringLiteral("フォルダを作成できません: ") + QDir::toNativeSeparators(why);
  why.clear();
  if (!card.writeDefaultSettings(pda::defaultCardWriter(), &why))
    cardProblems_ << QStringLiteral("設定ファイルを作成できません: ") + why;

  // Only the first selected name is cut.
  const QString imagePath = joinPath(Dir1->path(), chosen.first());
  const imaging::Loaded loaded = imaging::load(imagePath);
  if (loaded.image.isNull()) {
    stop(QStringLiteral("画像を読み込めません。\n%1\n%2").arg(QDir::toNativeSeparators(imagePath), loaded.error));
    return;
  }
  Text2->setText(QString::number(loaded.image.width()));
  Text3->setText(QString::number(loaded.image.height()));
  showImage(IkDisp1, loaded.image);

  // An empty path means the image has no coordinate file. The message names that file as the image
  // name up to its first dot plus SET, so "map01.bmp" gives "map01.SET".
  const QString georef = pda::imageGeorefPath(imagePath);
  if (georef.isEmpty()) {
    const QString name = chosen.first();
    stop(QStringLiteral("画像の座標ファイル (%1SET) がありません。\n地図画像の登録で座標を付けて下さい。")
             .arg(name.left(name.indexOf(QLatin1Char('.')) + 1)));
    return;
  }
  const auto lines = readLines(georef);
  // Only the first line is parsed. A missing or empty file is parsed as an empty line.
  const pda::ImageGeoref geo = pda::parseImageGeoref(lines && !lines->isEmpty() ? lines->first() : QString());
  // Written as !(x > 0) so that a NaN span is refused along with zero and negative ones.
  if (!(geo.lonSpan() > 0) || !(geo.latSpan() > 0)) {
    stop(QStringLiteral("座標ファイルの経度または緯度の範囲が 0 です。分割できません。\n") +
         QDir::toNativeSeparators(georef));
    return;
  }
  why.clear();
  // The declination is taken at the coordinate file's north and west values divided by 3600. A
  // failure stops the run with the reason from why.
  const auto declination = modFunction::GetDeclination(geo.north / 3600.0, geo.west / 3600.0, &why);
  if (!declination) {
    stop(QStringLiteral("偏角を計算できません。\n") + why);
    return;
  }
  driver_.start(std::make_unique<pda::ImageDataSetRun>(loaded.image, geo, *declination, destination));
}

void frm_gazou_bunkatu::Timer1_Timer() {
  // The label is set before the tick, from the zoom folder the run is at. An index at or past the
  // end of zoomFolders() leaves the label as it was.
  if (const pda::ImageDataSetRun* run = driver_.run()) {
    const int folder = run->folderIndex();
    if (folder < static_cast<int>(pda::zoomFolders().size()))
      Label4->setText(QString::fromLatin1(pda::zoomFolders()[folder].label));
  }
  const auto tick = driver_.tick();
  if (tick == pda::RunTick::NoRun) return;
  // The run is fetched again after the tick, since the tick may have changed it.
  if (const pda::ImageDataSetRun* run = driver_.run(); run && !run->lastTile().isNull())
    showImage(IkDisp2, run->lastTile());
  // endRun comes after the last tile is shown, so that tile stays in view.
  if (tick == pda::RunTick::Done) endRun();
}

std::unique_ptr<pda::ImageDataSetRun> frm_gazou_bunkatu::stopRun() { return driver_.stop(); }

void frm_gazou_bunkatu::endRun() {
  std::unique_ptr<pda::ImageDataSetRun> run = stopRun();
  if (!run) return;
  // Cancellation is checked first, so a stopped run reports only how many tiles were written.
  if (run->cancelled()) {
    prompter().message(QStringLiteral("画像分割を中止しました。\n作成済みのタイル: %1 枚").arg(run->tilesWritten()),
                       kTitle, MsgButtons::Ok, MsgIcon::Information);
    return;
  }
  // Card problems come first, then the run's failures. For example, 3 card problems and 20
  // failures list the first 15 lines and then "...".
  const QStringList problems = cardProblems_ + run->failures();
  if (!problems.isEmpty()) {
    QStringList shown = problems.mid(0, kListedMax);
    if (problems.size() > kListedMax) shown << QStringLiteral("...");
    // The message shows the tiles written out of the total.
    prompter().message(QStringLiteral("画像分割で問題がありました (作成 %1 枚 / %2 枚)。\n\n")
                               .arg(run->tilesWritten())
                               .arg(run->tilesTotal()) +
                           shown.join(QLatin1Char('\n')),
                       kTitle, MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  prompter().message(QStringLiteral("画像分割が完了しました。"), kTitle, MsgButtons::Ok, MsgIcon::Information);
}

void frm_gazou_bunkatu::setRunning(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{Command1, Command2, Text1, Drive1, Drive2, Dir1, Dir2, File1})
    w->setEnabled(!on);
  Command1->setVisible(!on);
  CommandCancel->setVisible(on);
}

void frm_gazou_bunkatu::CommandCancel_Click() { driver_.cancel(); }

// close() leads to closeEvent, which cancels any run.
void frm_gazou_bunkatu::Command3_Click() { close(); }

void frm_gazou_bunkatu::showImage(QLabel* view, const QImage& image) {
  const QSize room = view->contentsRect().size();
  // Nothing is drawn while the label has no room, such as before layout, or when the image is
  // null.
  if (room.isEmpty() || image.isNull()) return;
  view->setPixmap(QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::FastTransformation)));
}

void frm_gazou_bunkatu::closeEvent(QCloseEvent* e) {
  // Closing stops a run between two batches: every tile written is whole.
  if (running()) {
    driver_.cancel();
    // The run is taken back and dropped without a message.
    stopRun();
  }
  QWidget::closeEvent(e);
}

}  // namespace vantrel
