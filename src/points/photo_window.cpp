/*
 * Runs the window where a point gets its photos, their sounds and its memo. Form_Load sets the
 * controls back to their design state and reloads the point's record from the image folder into
 * the first thumbnail slots. Command2_Click fills slots from the photos picked in List1. The turn
 * and sound buttons act on selectedSlot. Command5_Click reads and turns every chosen photo before
 * it stores any, then writes the BMP files, the record and the memo. imageSlots, chosenCount and
 * selectedSlot are the state all handlers share, and setPoint has to run before Form_Load because
 * the file names come from media_point_name.
 */
#include "points/photo_window.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/csv.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "platform/image_io.h"
#include "platform/imgctl_util.h"
#include "platform/shell_file.h"
#include "platform/twips.h"
#include "state/program_state.h"
#include "state/user_folder.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPixmap>
#include <QTransform>

#include <cmath>

namespace vantrel {
namespace {

// Thumbnail size and grid origins in twips; slot i sits in column i % 3 and row i / 3, so slot 5
// is at left 12000, top 2400.
constexpr double kThumbWidth = 1575, kThumbHeight = 1215;
const double kThumbLeft[3] = {8160, 10080, 12000};
const double kThumbTop[3] = {480, 2400, 4200};

// Creates a child control, names it so it can be found by object name, and places it in twips.
template <typename W>
W* make(QWidget* parent, const char* name, double l, double t, double w, double h) {
  auto* x = new W(parent);
  x->setObjectName(QLatin1String(name));
  placeTwips(x, l, t, w, h);
  return x;
}

QPushButton* button(QWidget* parent, const char* name, double l, double t, double w, double h) {
  return make<QPushButton>(parent, name, l, t, w, h);
}

// Read from the program state on each call, so every caption and message follows the language in
// force when it is made.
bool english() { return programState().english(); }
// The designed Japanese text, or our own English one with the English captions.
QString said(const char* ja, const char* en) { return QString::fromUtf8(english() ? en : ja); }

// Degrees, minutes and seconds of a value in degrees x 100000, degrees rounded down.
void dms(double v, double& d, double& m, double& s) {
  // Trace for v = 13512345: t = 486444.42 s, d = 135, the rest 444.42 s gives m = 7 and s = 24.42.
  // A negative value rounds down: -150000 gives d = -2, m = 30, s = 0.
  const double t = v / 100000 * 3600;
  d = std::floor(t / 3600);
  m = std::floor((t - 3600 * d) / 60);
  s = t - 3600 * d - 60 * m;
}

void tell(const QString& text) { prompter().message(text, QString(), MsgButtons::Ok, MsgIcon::Warning); }

// The file name with its last extension replaced, e.g. C:/x/a.b.jpg gives C:/x/a.b.wav; an empty
// path gives an empty result, which callers take as "no photo in this slot".
QString withWav(const QString& path) {
  const QFileInfo fi(path);
  if (path.isEmpty()) return {};
  return joinPath(fi.path(), fi.completeBaseName() + QStringLiteral(".wav"));
}

}  // namespace

QString mediaRecordLine1(const QString& name, const QString& x, const QString& y) {
  double dx, mx, sx, dy, my, sy;
  // X and Y arrive as text in degrees x 100000; val reads them as numbers before the split.
  dms(val(x), dx, mx, sx);
  dms(val(y), dy, my, sy);
  const QString mask = QStringLiteral("#####0.####0");
  // Fields: name, then degrees, minutes and seconds of X, then the same three for Y; only the
  // seconds go through the mask.
  return QStringList{name, printForm(dx), printForm(mx), formatMask(sx, mask), printForm(dy), printForm(my), formatMask(sy, mask)}
      .join(QLatin1Char(','));
}

QString mediaRecordLine2(const std::vector<std::pair<int, QString>>& photos) {
  QStringList items;
  // Each photo adds two fields, its turn and then its stored name; Form_Load reads them back in
  // the same pairs.
  for (const auto& [rotation, name] : photos) items << printForm(static_cast<double>(rotation)) << name;
  return items.join(QLatin1Char(','));
}

QImage turned(const QImage& img, int setting) {
  // A zero setting hands back the image untouched, with no transform.
  if (setting == 0) return img;
  // Qt turns clockwise for a positive angle: the "90" button (setting -90) turns clockwise.
  return img.transformed(QTransform().rotate(-setting));
}

QString frm_sel_picture::imageFolder() { return joinPath(programState().map_folder, QStringLiteral("image")); }

frm_sel_picture::frm_sel_picture(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frm_sel_picture"));
  resize(twipsToPx(13950), twipsToPx(7770));

  // Frame1 and Frame2 share one place; Frame2 covers Frame1 only while Command9 has shown and
  // raised it.
  Frame1 = make<QGroupBox>(this, "Frame1", 120, 360, 7695, 6735);
  Drive1 = make<DriveList>(Frame1, "Drive1", 240, 480, 3615, 300);
  Drive1->setText(QStringLiteral("..."));
  Dir1 = make<FolderList>(Frame1, "Dir1", 240, 960, 3615, 5550);
  List1 = make<QListWidget>(Frame1, "List1", 3960, 480, 3615, 5280);
  List1->setSelectionMode(QAbstractItemView::MultiSelection);
  // Never shown; it only lists the *.jpg names of Dir1's folder for Dir1_Change and
  // Command2_Click.
  File1 = make<FileList>(Frame1, "File1", 0, 0, 10, 10);
  File1->setPattern(QStringLiteral("*.jpg"));
  File1->hide();
  Command2 = button(Frame1, "Command2", 5640, 6000, 1815, 495);

  Frame2 = make<QGroupBox>(this, "Frame2", 120, 360, 7695, 6735);
  Drive2 = make<DriveList>(Frame2, "Drive2", 240, 480, 3615, 300);
  Drive2->setText(QStringLiteral("..."));
  Dir2 = make<FolderList>(Frame2, "Dir2", 240, 960, 3615, 5550);
  File2 = make<FileList>(Frame2, "File2", 4080, 480, 3375, 5310);
  File2->setPattern(QStringLiteral("*.wav"));
  Command11 = button(Frame2, "Command11", 3960, 6000, 1215, 495);
  Command12 = button(Frame2, "Command12", 5280, 6000, 1215, 495);
  Command13 = button(Frame2, "Command13", 6720, 6000, 855, 495);

  for (int i = 0; i < 9; ++i) {
    const double l = kThumbLeft[i % 3], t = kThumbTop[i / 3];
    const QByteArray n1 = "Image1_" + QByteArray::number(i), n2 = "Label1_" + QByteArray::number(i),
                     n3 = "Image3_" + QByteArray::number(i);
    // The filter sends presses on each thumbnail to eventFilter, which selects the slot.
    Image1[static_cast<size_t>(i)] = make<QLabel>(this, n1.constData(), l, t, kThumbWidth, kThumbHeight);
    Image1[static_cast<size_t>(i)]->setScaledContents(true);
    Image1[static_cast<size_t>(i)]->installEventFilter(this);
    // Label1 and Image3 sit 240 twips above their thumbnail; Image3, made after Label1, is stacked
    // over the left end of the name label.
    Label1[static_cast<size_t>(i)] = make<QLabel>(this, n2.constData(), l, t - 240, kThumbWidth, 255);
    Label1[static_cast<size_t>(i)]->setStyleSheet(QStringLiteral("color: red; background: #ffffc0;"));
    Image3[static_cast<size_t>(i)] = make<QLabel>(this, n3.constData(), l, t - 240, 255, 255);
    Image3[static_cast<size_t>(i)]->setText(QStringLiteral("♪"));
    Image3[static_cast<size_t>(i)]->setStyleSheet(QStringLiteral("color: white; background: #2060c0;"));
    Image3[static_cast<size_t>(i)]->setAlignment(Qt::AlignCenter);
  }
  // Made after the thumbnails so it stacks above them; mouse presses pass through it to the
  // thumbnail underneath.
  Shape1 = make<QFrame>(this, "Shape1", 0, 0, 10, 10);
  Shape1->setStyleSheet(QStringLiteral("border: 2px solid red; background: transparent;"));
  Shape1->setAttribute(Qt::WA_TransparentForMouseEvents);

  Command3 = button(this, "Command3", 8160, 5520, 1575, 375);
  Command4 = button(this, "Command4", 10080, 5520, 1575, 375);
  Command6 = button(this, "Command6", 12000, 5520, 1575, 375);
  Command9 = button(this, "Command9", 8160, 6000, 1695, 375);
  Command10 = button(this, "Command10", 10080, 6000, 1695, 375);
  Label2 = make<QLabel>(this, "Label2", 8160, 6480, 1335, 375);
  Text1 = make<QLineEdit>(this, "Text1", 9600, 6480, 3975, 375);
  Command7 = button(this, "Command7", 8160, 6960, 1695, 615);
  Command5 = button(this, "Command5", 10080, 6960, 1575, 615);
  Command8 = button(this, "Command8", 12120, 6960, 1455, 615);
  setCaptions();

  connect(Dir1, &FolderList::changed, this, [this] { Dir1_Change(); });
  connect(Drive1, &DriveList::changed, this, [this] { Drive1_Change(); });
  connect(Dir2, &FolderList::changed, this, [this] { Dir2_Change(); });
  connect(Drive2, &DriveList::changed, this, [this] { Drive2_Change(); });
  const std::pair<QPushButton*, void (frm_sel_picture::*)()> buttons[] = {
      {Command2, &frm_sel_picture::Command2_Click},   {Command3, &frm_sel_picture::Command3_Click},
      {Command4, &frm_sel_picture::Command4_Click},   {Command6, &frm_sel_picture::Command6_Click},
      {Command9, &frm_sel_picture::Command9_Click},   {Command11, &frm_sel_picture::Command11_Click},
      {Command12, &frm_sel_picture::Command12_Click}, {Command13, &frm_sel_picture::Command13_Click},
      {Command10, &frm_sel_picture::Command10_Click}, {Command7, &frm_sel_picture::Command7_Click},
      {Command8, &frm_sel_picture::Command8_Click}};
  // The handler is captured by value, so each connection keeps its own member pointer after the
  // array is gone.
  for (const auto& [b, handler] : buttons) connect(b, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
  // Connected apart from the table because Command5_Click returns bool and does not fit the
  // table's void member pointer.
  connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
}

void frm_sel_picture::setCaptions() {
  // The designed captions are Japanese; with the English captions the window is English too,
  // in texts of our own.
  setWindowTitle(said("画像とテキストの登録", "Photos and memo of a point"));
  Frame1->setTitle(said("登録画像ファイルの選択", "Photos to register"));
  Command2->setText(said("選択画像表示", "Show chosen"));
  Frame2->setTitle(said("音声ファイルの選択", "Sound file"));
  Command11->setText(said("音声登録", "Attach"));
  Command12->setText(said("登録取消", "Remove"));
  Command13->setText(said("閉じる", "Close"));
  Command3->setText(said("９０度回転", "Turn 90°"));
  Command4->setText(said("ー９０度回転", "Turn -90°"));
  Command6->setText(said("拡大", "Enlarge"));
  Command9->setText(said("音声登録", "Add sound"));
  Command10->setText(said("音声再生", "Play sound"));
  Label2->setText(said("地点名称", "Point name"));
  Command7->setText(said("メモ入力", "Memo"));
  Command5->setText(said("登録実行", "Register"));
  Command8->setText(said("閉じる", "Close"));
}

void frm_sel_picture::changeEvent(QEvent* e) {
  // Captions are rebuilt on a language change; the base handler still runs for every event.
  if (e->type() == QEvent::LanguageChange) setCaptions();
  QWidget::changeEvent(e);
}

void frm_sel_picture::setPoint(const QString& name, const QString& x, const QString& y) {
  media_point_name = name;
  media_point_x = x;
  media_point_y = y;
  // The imageSlots belong to one point: another point starts without the photos of the last.
  if (name != pointOfSlots_) {
    imageSlots = {};
    chosenCount = 0;
    pointOfSlots_ = name;
  }
}

void frm_sel_picture::placeImage(int slot, double w, double h) {
  QLabel* img = Image1[static_cast<size_t>(slot)];
  // Only the size changes; the corner of a slot stays fixed, so a turned thumbnail grows from the
  // same top left.
  placeTwips(img, kThumbLeft[slot % 3], kThumbTop[slot / 3], w, h);
}

void frm_sel_picture::placeShape1() {
  // The red frame copies the selected thumbnail's geometry, so it has to be placed again after
  // every resize of that thumbnail.
  Shape1->setGeometry(Image1[static_cast<size_t>(selectedSlot)]->geometry());
}

void frm_sel_picture::showPicture(int slot, const QString& path) {
  const QImage img = loadImage(path);
  // An unreadable file leaves the earlier picture in place.
  if (!img.isNull()) Image1[static_cast<size_t>(slot)]->setPixmap(QPixmap::fromImage(img));
}

void frm_sel_picture::Form_Load() {
  // The design state of the controls.
  for (int i = 0; i < 9; ++i) {
    Image1[static_cast<size_t>(i)]->clear();
    Image1[static_cast<size_t>(i)]->hide();
    placeImage(i, kThumbWidth, kThumbHeight);
    Label1[static_cast<size_t>(i)]->hide();
    Image3[static_cast<size_t>(i)]->hide();
  }
  Shape1->hide();
  Frame2->hide();
  Frame1->show();
  Command9->setEnabled(false);
  Command10->setEnabled(false);
  List1->clear();
  // A folder is defaulted only when it is still unset, so the folders chosen earlier survive a new
  // showing.
  if (Dir1->path().isEmpty()) Dir1->setPath(userFolder());
  if (Dir2->path().isEmpty()) Dir2->setPath(userFolder());

  Text1->setText(media_point_name);
  selectedSlot = 0;
  // With no usable record name, or no record, the method ends here: Command9 and Command10 stay
  // disabled and psettei.dat is neither read nor written.
  if (!isSafeComponent(media_point_name + QStringLiteral(".dat"))) return;
  const QString record = joinPath(imageFolder(), media_point_name + QStringLiteral(".dat"));
  if (!fileExists(record)) return;
  const QStringList lines = readLines(record).value_or(QStringList()).mid(0, 10);
  QStringList outside, badTurns;
  if (lines.size() >= 2) {
    FieldArray f(300);
    // Fields are indexed from 1. For " 0 ,a_1.bmp,-90 ,a_2.bmp", n is 4: k = 1 gives turn 0 with
    // a_1.bmp, and k = 3 gives -90 with a_2.bmp, whose slot gets the swapped portrait size.
    const int n = csv_split(lines[1], f);
    int j = 0;
    for (int k = 1; k <= n && j < 9; k += 2) {
      if (f[k].isEmpty()) continue;
      // A turn is in degrees within one full turn; another value shows the
      // photo unturned and is told.
      const double turn = val(f[k]);
      const bool turnOk = std::abs(turn) <= 360;
      if (!turnOk) badTurns << f[k].trimmed();
      // The turn is cut to a whole number, e.g. 45.7 becomes 45; any setting other than zero swaps
      // the thumbnail's width and height.
      const int setting = turnOk ? static_cast<int>(turn) : 0;
      const QString name = k + 1 <= f.upper() ? f[k + 1] : QString();
      // A name from the record is one file of the image folder, never a path.
      if (!isSafeComponent(name)) {
        if (!name.isEmpty()) outside << name;
        continue;
      }
      const QString path = joinPath(imageFolder(), name);
      // A listed file that is missing takes no slot, so the photos after it move up.
      if (!fileExists(path)) continue;
      if (setting != 0) placeImage(j, kThumbHeight, kThumbWidth);
      // Only source is filled here. The stored BMP is shown as it is, since it was already turned
      // when stored, and chosenCount is not changed.
      imageSlots[static_cast<size_t>(j)].source = path;
      showPicture(j, path);
      Image1[static_cast<size_t>(j)]->show();
      // The sound marker shows when a WAV of the same base name lies beside the stored photo.
      if (fileExists(withWav(path))) Image3[static_cast<size_t>(j)]->show();
      ++j;
    }
  }
  Command9->setEnabled(true);
  Command10->setEnabled(true);
  const QString ps = programFile(QStringLiteral("psettei.dat"));
  if (fileExists(ps)) {
    const QStringList p = readLines(ps).value_or(QStringList());
    const QString v1 = p.value(0).section(QLatin1Char(','), 0, 0).trimmed();
    const QString v2 = p.value(1).section(QLatin1Char(','), 0, 0).trimmed();
    if (Dir1->setPath(v1)) Drive1->setDriveText(v1);
    if (Dir2->setPath(v2)) Drive2->setDriveText(v2);
  }
  // Written straight back, so a folder that could not be set is replaced in the file by the path
  // the list holds now.
  writePsettei();
  if (!outside.isEmpty())
    tell(said("画像の記録にフォルダ外を指す名前があるため、読み込みませんでした: ",
              "Names in the photo record that point outside its folder were not read: ") +
         outside.join(QStringLiteral(", ")));
  if (!badTurns.isEmpty())
    tell(!english()
             ? QStringLiteral("%1 の2行目の回転の設定 %2 は-360から360の数ではありません。写真は回転せずに表示します。")
                   .arg(record, badTurns.join(QStringLiteral(", ")))
             : QStringLiteral("Line 2 of %1: the turn setting %2 is not a number from -360 to 360. The photo is "
                              "shown unturned.")
                   .arg(record, badTurns.join(QStringLiteral(", "))));
}

void frm_sel_picture::writePsettei() {
  QString error;
  if (!writeLines(programFile(QStringLiteral("psettei.dat")), {Dir1->path(), Dir2->path()}, &error))
    tell(said("psettei.dat を書き込めません: ", "psettei.dat could not be written: ") + error);
}

void frm_sel_picture::Drive1_Change() { Dir1->setPath(Drive1->drive()); }
void frm_sel_picture::Drive2_Change() { Dir2->setPath(Drive2->drive()); }
void frm_sel_picture::Dir2_Change() { File2->setPath(Dir2->path()); }

void frm_sel_picture::Dir1_Change() {
  File1->setPath(Dir1->path());
  List1->clear();
  // List1's rows follow File1->names() in the same order; Command2_Click depends on row i naming
  // file i.
  for (const QString& name : File1->names()) {
    const QDateTime t = QFileInfo(joinPath(Dir1->path(), name)).lastModified();
    List1->addItem(name + QLatin1Char(' ') + t.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
  }
}

void frm_sel_picture::Command2_Click() {
  for (int i = 0; i < 9; ++i) {
    Image1[static_cast<size_t>(i)]->hide();
    Label1[static_cast<size_t>(i)]->hide();
  }
  const QStringList names = File1->names();
  int j = 0;
  QStringList unreadable;
  for (int i = 0; i < List1->count(); ++i) {
    if (!List1->item(i)->isSelected()) continue;
    ++j;
    // At most nine photos are taken; further selected rows are ignored.
    if (j > 9) break;
    const int s = j - 1;
    // The file name comes from File1 at the same row, because the List1 text carries the date as
    // well.
    const QString name = names.value(i);
    const QString path = joinPath(Dir1->path(), name);
    Label1[static_cast<size_t>(s)]->setText(name);
    const QImage img = loadImage(path);
    // An unreadable photo still takes its slot with source and stored name, so Command5_Click
    // refuses registration until it is replaced.
    if (img.isNull()) unreadable << name;
    else Image1[static_cast<size_t>(s)]->setPixmap(QPixmap::fromImage(img));
    imageSlots[static_cast<size_t>(s)].source = path;
    chosenCount = j;
    // The stored name is the point name typed in Text1 with the photo's order, e.g. Text1 "A12"
    // and the third pick give A12_3.bmp.
    imageSlots[static_cast<size_t>(s)].stored = Text1->text() + QLatin1Char('_') + QString::number(j) + QStringLiteral(".bmp");
    Label1[static_cast<size_t>(s)]->show();
    Image1[static_cast<size_t>(s)]->show();
  }
  if (!unreadable.isEmpty())
    tell(said("読み込めない写真があります: ", "These photos cannot be read: ") + unreadable.join(QStringLiteral(", ")));
}

bool frm_sel_picture::eventFilter(QObject* watched, QEvent* e) {
  // The press is not consumed; the base filter still gets it.
  if (e->type() == QEvent::MouseButtonPress)
    for (int i = 0; i < 9; ++i)
      if (watched == Image1[static_cast<size_t>(i)]) Image1_MouseDown(i);
  return QWidget::eventFilter(watched, e);
}

void frm_sel_picture::Image1_MouseDown(int index) {
  selectedSlot = index;
  placeShape1();
  Shape1->show();
  Shape1->raise();
}

bool frm_sel_picture::gazou_kaiten2(const QString& path, int setting) {
  const QString tmp0 = programFile(QStringLiteral("tmp0.bmp")), tmp = programFile(QStringLiteral("tmp.bmp"));
  // No picture of an earlier turn may stand in for this one.
  QFile::remove(tmp);
  QFile::remove(tmp0);
  // The JPEG is converted to tmp0.bmp, and that BMP is what is read and turned.
  if (!imgctl_util::jpg_to_bmp(tmp0, path)) return false;
  const QImage img = loadImage(tmp0);
  if (img.isNull()) return false;
  return saveImage(turned(img, setting), tmp, QStringLiteral("BMP"));
}

void frm_sel_picture::gazou_kaiten(const QString& path, int slot, int setting) {
  ImageSlot& s = imageSlots[static_cast<size_t>(slot)];
  QLabel* img = Image1[static_cast<size_t>(slot)];
  // A second press of either turn button undoes the turn: the slot goes back to its unturned size
  // and its source picture.
  if (s.rotation != 0) {
    s.rotation = 0;
    placeImage(slot, kThumbWidth, kThumbHeight);
    showPicture(slot, path);
    placeShape1();
    return;
  }
  s.rotation = setting;
  if (!gazou_kaiten2(path, setting)) {
    tell(said("写真を回転できません(JPEGファイルとして読めません): ", "The photo cannot be turned (it cannot be read as a JPEG file): ") +
         path);
    return;
  }
  // The new size swaps the thumbnail's sides with a scale: a 1575 by 1215 twip thumbnail becomes
  // about 1276 wide and 1418 high.
  const double w = pxToTwips(img->width()), h = pxToTwips(img->height());
  placeImage(slot, h * 1.05, w * 0.9);
  // The thumbnail shows the turned copy from tmp.bmp; the source photo is left as it is.
  showPicture(slot, programFile(QStringLiteral("tmp.bmp")));
  placeShape1();
}

void frm_sel_picture::Command3_Click() {
  gazou_kaiten(imageSlots[static_cast<size_t>(selectedSlot)].source, selectedSlot, -90);
}
void frm_sel_picture::Command4_Click() {
  gazou_kaiten(imageSlots[static_cast<size_t>(selectedSlot)].source, selectedSlot, 90);
}

void frm_sel_picture::open(const QString& path) {
  // Shell_file gives refusal text only when the opener refuses; the path is added to the message.
  if (const auto refused = Shell_file(path, english())) tell(*refused + QStringLiteral("\n") + path);
}

void frm_sel_picture::Command6_Click() { open(imageSlots[static_cast<size_t>(selectedSlot)].source); }

QString frm_sel_picture::soundPath(int slot) const {
  const ImageSlot& s = imageSlots[static_cast<size_t>(slot)];
  // A photo just chosen is stored in the image folder at registration: its sound goes there
  // too, beside the stored photo, never over a file of the photo's own folder.
  const QString folder = imageFolder();
  // The stored name is used only when it is a single file name and the source lies outside the
  // image folder. For example, D:/photos/p.jpg stored as A12_1.bmp has its sound at <image
  // folder>/A12_1.wav.
  if (!s.source.isEmpty() && !s.stored.isEmpty() && isSafeComponent(s.stored) &&
      QFileInfo(s.source).absolutePath() != QFileInfo(joinPath(folder, s.stored)).absolutePath())
    return withWav(joinPath(folder, s.stored));
  // A slot reloaded from the record already has its source in the image folder, so the WAV sits
  // beside it; an empty slot gives an empty path.
  return withWav(s.source);
}

void frm_sel_picture::Command9_Click() {
  Frame2->show();
  Frame2->raise();
  Command9->setEnabled(false);
}

void frm_sel_picture::Command13_Click() {
  Frame2->hide();
  Command9->setEnabled(true);
}

void frm_sel_picture::Command11_Click() {
  const QString name = File2->fileName();
  const QString target = soundPath(selectedSlot);
  // Both a chosen sound file and a photo in the slot are needed before anything is copied.
  if (name.isEmpty() || target.isEmpty()) {
    tell(name.isEmpty() ? said("音声ファイルを選択して下さい。", "Please choose a sound file.")
                        : said("写真のない枠には音声を登録できません。", "A sound can be attached to a photo only."));
    return;
  }
  const QString sourcePath = joinPath(Dir2->path(), name);
  // The sound is read whole, up to kCopyFileLimit, and copied byte for byte to the target.
  const FileRead in = readBoundedFile(sourcePath, kCopyFileLimit);
  QString error;
  makeFolders(QFileInfo(target).absolutePath());
  if (!in.ok()) error = readFaultText(in, sourcePath, false);
  else if (!writeBytes(target, in.bytes, &error) && error.isEmpty()) error = target;
  if (!error.isEmpty()) {
    tell(said("音声ファイルを登録できませんでした: ", "The sound file could not be attached: ") + error);
    return;
  }
  // The sound marker is shown only after the copy succeeded.
  Image3[static_cast<size_t>(selectedSlot)]->show();
}

void frm_sel_picture::Command12_Click() {
  // The marker is hidden before the removal, whether a sound file existed or not.
  Image3[static_cast<size_t>(selectedSlot)]->hide();
  const QString path = soundPath(selectedSlot);
  if (!path.isEmpty()) QFile::remove(path);
}

void frm_sel_picture::Command10_Click() {
  const QString path = soundPath(selectedSlot);
  // Nothing happens when the slot has no sound file.
  if (fileExists(path)) open(path);
}

void frm_sel_picture::Command7_Click() {
  if (!isSafeComponent(media_point_name + QStringLiteral(".txt"))) {
    tell(said("地点名[%1]はファイル名に使えません。", "The point name [%1] cannot be a file name.").arg(media_point_name));
    return;
  }
  makeFolders(imageFolder());
  const QString memo = joinPath(imageFolder(), media_point_name + QStringLiteral(".txt"));
  // A missing memo is first made as an empty file so the opener has a document to open.
  if (!QFileInfo::exists(memo)) {
    QString error;
    if (!writeBytes(memo, QByteArray(), &error)) {
      tell(said("メモを作成できません: ", "The memo could not be made: ") + error);
      return;
    }
  }
  open(memo);
}

bool frm_sel_picture::Command5_Click() {
  // The folders are saved first, so they are remembered even when registration stops below.
  writePsettei();
  const QString name = Text1->text();
  if (name.trimmed().isEmpty()) {
    prompter().message(said("地点名称を必ず入力して下さい。", "Please enter the point name."));
    return false;
  }
  if (!isSafeComponent(media_point_name + QStringLiteral(".dat"))) {
    tell(said("地点名[%1]はファイル名に使えません。", "The point name [%1] cannot be a file name.").arg(media_point_name));
    return false;
  }
  // The media record is code page 932: a name it cannot hold would come back as another
  // name, and the photos stored under it would never be found again.
  QStringList names{name, media_point_name};
  for (int s = 0; s < chosenCount; ++s) names << imageSlots[static_cast<size_t>(s)].stored;
  for (const QString& n : names) {
    if (const QString unfit = cp932Unfit(n); !unfit.isEmpty()) {
      tell(cp932Refusal(n, unfit, english()));
      return false;
    }
  }
  const QString folder = imageFolder();
  // A slot shown again from the image folder is its stored photo, already turned: it is
  // listed as it is, neither turned nor written again.
  auto storedAlready = [&folder](const ImageSlot& slot) {
    return QFileInfo(slot.source).absoluteFilePath() == QFileInfo(joinPath(folder, slot.stored)).absoluteFilePath();
  };
  // Every photo is read and turned first; a photo that cannot be read stores nothing.
  std::vector<QImage> pictures;
  QStringList bad;
  for (int s = 0; s < chosenCount; ++s) {
    const ImageSlot& slot = imageSlots[static_cast<size_t>(s)];
    if (!isSafeComponent(slot.stored)) {
      bad << slot.stored;
      continue;
    }
    if (storedAlready(slot)) {
      // An empty image holds the place of a slot that needs no writing.
      pictures.emplace_back();
      continue;
    }
    const QImage img = loadImage(slot.source);
    if (img.isNull()) bad << slot.source;
    pictures.push_back(turned(img, slot.rotation));
  }
  if (!bad.isEmpty()) {
    tell(said("写真を読めないため、登録しませんでした: ", "Nothing was registered, as these photos cannot be read: ") +
         bad.join(QStringLiteral(", ")));
    return false;
  }
  makeFolders(folder);
  std::vector<std::pair<int, QString>> entries;
  for (int s = 0; s < chosenCount; ++s) {
    const ImageSlot& slot = imageSlots[static_cast<size_t>(s)];
    QString error;
    // Photos are written in slot order; a failure stops there, and the photos already written stay
    // in the folder while the record is left unchanged.
    if (!storedAlready(slot) && !saveImage(pictures[static_cast<size_t>(s)], joinPath(folder, slot.stored), QStringLiteral("BMP"), -1, &error)) {
      tell(said("写真を保存できませんでした: ", "The photo could not be saved: ") + slot.stored + QStringLiteral("\n") + error);
      return false;
    }
    // The rotation listed is the slot's setting, so Form_Load knows which thumbnails to lay out as
    // portraits.
    entries.emplace_back(slot.rotation, slot.stored);
  }
  QStringList lines{mediaRecordLine1(name, media_point_x, media_point_y)};
  const QString record = joinPath(folder, media_point_name + QStringLiteral(".dat"));
  if (!entries.empty()) {
    lines << mediaRecordLine2(entries);
  } else if (fileExists(record)) {
    // No photos chosen this time: the photos registered before stay listed.
    const QString kept = readLines(record).value_or(QStringList()).value(1);
    if (!kept.isEmpty()) lines << kept;
  }
  QString error;
  if (!writeLines(record, lines, &error)) {
    tell(said("画像の記録を書き込めませんでした: ", "The photo record could not be written: ") + error);
    return false;
  }
  const QString memo = joinPath(folder, media_point_name + QStringLiteral(".txt"));
  // A new memo starts with the point name as its only line; an existing memo is left as it is.
  if (!fileExists(memo) && !writeLines(memo, {media_point_name}, &error)) {
    tell(said("メモを書き込めませんでした: ", "The memo could not be written: ") + error);
    return false;
  }
  prompter().message(said("登録が完了しました。", "Registered."));
  return true;
}

// Closing keeps imageSlots, so showing the same point again keeps the chosen photos.
void frm_sel_picture::Command8_Click() { close(); }

}  // namespace vantrel
