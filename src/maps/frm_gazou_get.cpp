/*
 * Builds the window that registers a BMP map image as a sheet. The user picks the image through
 * Drive1, Dir1 and File1, may type a name suffix, fills the four corner rows held in rows, and
 * chooses the registration folder with Drive2 and Dir2. Command2_Click checks the name and
 * corners, then writes <sheet>.set in that folder first and copies the image beside it. If the
 * copy fails, the .set file goes back to its earlier state. The four drive and folder values are
 * written to dset2.tmp on each attempt and read back in Form_Load. Captions start in English and
 * switch by programState().japanese() at load and on every language change.
 */
#include "maps/frm_gazou_get.h"

#include "core/cp932.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"
#include "maps/messages.h"
#include "maps/sheet_files.h"
#include "platform/prompter.h"
#include "platform/twips.h"
#include "state/program_state.h"
#include "state/user_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>

namespace vantrel {

namespace {

// Caption labels of these windows are one line high.
QLabel* label(QWidget* parent, const QString& name, const QString& caption, double l, double t, double w) {
  // Every caption label is 255 twips high; only position and width vary.
  return twipsLabel(parent, name, caption, l, t, w, 255);
}

// The last-folders file sits in the program folder, beside the program's other settings.
QString dset2Path() { return programFile(QStringLiteral("dset2.tmp")); }

// Used to keep a georeference file's earlier bytes so they can be written back if the image copy
// fails.
QByteArray rawBytes(const QString& path) { return readBoundedFile(path, kTextFileLimit).bytes; }

}  // namespace

frmGazouGet::frmGazouGet(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmGazouGet"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("MAP APPEND"));
  placeTwips(this, 1200, 1200, 9360, 6360);

  Label1[0] = label(this, QStringLiteral("Label1(0)"), QStringLiteral("MAP SET"), 120, 120, 3000);
  Label3 = label(this, QStringLiteral("Label3"), QStringLiteral("UPPER LEFT  SIDE"), 120, 420, 3000);
  Label4 = label(this, QStringLiteral("Label4"), QStringLiteral("LOWER RIGHT  SIDE"), 120, 1500, 3000);
  // Row tops in twips for upper-left longitude, upper-left latitude, lower-right longitude and
  // lower-right latitude; each label sits 30 twips lower.
  const std::array<double, 4> tops{720, 1080, 1800, 2160};
  Label11[9] = label(this, QStringLiteral("Label11(9)"), QStringLiteral("Longitude"), 120, tops[0] + 30, 900);
  Label11[8] = label(this, QStringLiteral("Label11(8)"), QStringLiteral("Latitude"), 120, tops[1] + 30, 900);
  Label11[7] = label(this, QStringLiteral("Label11(7)"), QStringLiteral("Longitude"), 120, tops[2] + 30, 900);
  Label11[6] = label(this, QStringLiteral("Label11(6)"), QStringLiteral("Latitude"), 120, tops[3] + 30, 900);
  // rows.build receives the same tops array as these labels.
  rows.build(this, 1080, tops);

  Frame1 = new QGroupBox(QStringLiteral("Map File Select"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  placeTwips(Frame1, 120, 2580, 4320, 3600);
  Drive1 = new DriveList(Frame1);
  Drive1->setObjectName(QStringLiteral("Drive1"));
  placeTwips(Drive1, 120, 300, 4080, 330);
  Dir1 = new FolderList(Frame1);
  Dir1->setObjectName(QStringLiteral("Dir1"));
  placeTwips(Dir1, 120, 660, 4080, 1140);
  Label12 = label(Frame1, QStringLiteral("Label12"), QStringLiteral("Select image file"), 120, 1860, 4080);
  File1 = new FileList(Frame1);
  File1->setObjectName(QStringLiteral("File1"));
  // Single selection, so File1_Click and Command2_Click each see one file name.
  File1->setSelectionMode(QAbstractItemView::SingleSelection);
  placeTwips(File1, 120, 2130, 4080, 900);
  Label2 = label(Frame1, QStringLiteral("Label2"), QStringLiteral("Add word"), 120, 3150, 1500);
  Text1 = new QLineEdit(Frame1);
  Text1->setObjectName(QStringLiteral("Text1"));
  placeTwips(Text1, 1680, 3105, 2520, 315);

  Label1[3] = label(this, QStringLiteral("Label1(3)"), QStringLiteral("Map Registered folder"), 4680, 120, 4440);
  Drive2 = new DriveList(this);
  Drive2->setObjectName(QStringLiteral("Drive2"));
  placeTwips(Drive2, 4680, 420, 4440, 330);
  Dir2 = new FolderList(this);
  Dir2->setObjectName(QStringLiteral("Dir2"));
  placeTwips(Dir2, 4680, 780, 4440, 3300);
  Text2 = new QLineEdit(this);
  Text2->setObjectName(QStringLiteral("Text2"));
  placeTwips(Text2, 4680, 4200, 2640, 375);
  Command7 = new QPushButton(QStringLiteral("Make New Folder"), this);
  Command7->setObjectName(QStringLiteral("Command7"));
  placeTwips(Command7, 7440, 4200, 1680, 375);
  Command2 = new QPushButton(QStringLiteral("Execution"), this);
  Command2->setObjectName(QStringLiteral("Command2"));
  placeTwips(Command2, 4680, 5580, 2160, 495);
  Command3 = new QPushButton(QStringLiteral("Close"), this);
  Command3->setObjectName(QStringLiteral("Command3"));
  placeTwips(Command3, 6960, 5580, 2160, 495);

  // Tab order: the number boxes row by row, the lists, the buttons, then the letters.
  QList<QWidget*> order;
  for (QLineEdit* b : rows.numberBoxes()) order << b;
  order << Drive1 << Dir1 << File1 << Text1 << Drive2 << Dir2 << Text2 << Command2 << Command3 << Command7;
  for (QComboBox* k : KIGO) order << k;
  // Each widget is chained to the next in the list, giving one pass from the first number box to
  // the last letter box.
  for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
  // Only the number boxes are filtered, so Enter steps through them in eventFilter while other
  // widgets keep their usual keys.
  for (QLineEdit* b : rows.numberBoxes()) b->installEventFilter(this);

  connect(Drive1, &DriveList::changed, this, &frmGazouGet::Drive1_Change);
  connect(Drive2, &DriveList::changed, this, &frmGazouGet::Drive2_Change);
  connect(Dir1, &FolderList::changed, this, &frmGazouGet::Dir1_Change);
  connect(File1, &QListWidget::itemSelectionChanged, this, [this] {
    // A selection that becomes empty, as when the list is refilled, does not look up corners.
    if (!File1->selectedNames().isEmpty()) File1_Click();
  });
  connect(Command7, &QPushButton::clicked, this, &frmGazouGet::Command7_Click);
  connect(Command2, &QPushButton::clicked, this, &frmGazouGet::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &frmGazouGet::Command3_Click);

  // The lists start at the data folder, never the folder the program was started from; so
  // do the folder dialogs of the drive buttons while no folder is chosen there.
  Dir1->setPath(userFolder());
  Dir2->setPath(userFolder());
  Drive1->setStartFolder(userFolder());
  Drive2->setStartFolder(userFolder());
  // File1 is pointed at Dir1's folder with the *.bmp filter before Form_Load applies the saved
  // folders.
  Dir1_Change();
  Form_Load();
  // Typing starts at the first degree box of the upper-left longitude row.
  DO_IN[0]->setFocus();
}

void frmGazouGet::Form_Load() {
  // The last folders; a value that cannot be applied leaves its list where it was.
  const QString path = dset2Path();
  // A missing or unreadable file leaves both lists at the data folder. A shorter file applies only
  // the lines it has, in writeFolders' order: drive 1, folder 1, drive 2, folder 2.
  if (fileExists(path)) {
    if (const auto lines = readLines(path)) {
      const QStringList l = *lines;
      if (l.size() > 0) Drive1->setDrive(l[0]);
      if (l.size() > 1) Dir1->setPath(l[1]);
      if (l.size() > 2) Drive2->setDrive(l[2]);
      if (l.size() > 3) Dir2->setPath(l[3]);
    }
  }
  // The letter choices go in before setCaptions, which changes only text.
  rows.addLetterItems();
  setCaptions();
}

void frmGazouGet::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // The base class handles the event first; only a language change rewrites the captions.
  if (e->type() == QEvent::LanguageChange) setCaptions();
}

void frmGazouGet::setCaptions() {
  const bool ja = programState().japanese();
  // The text a drive list shows while no folder is chosen follows the language as well.
  for (DriveList* d : {Drive1, Drive2})
    d->setEmptyCaption(ja ? QStringLiteral("フォルダ選択...") : QStringLiteral("Choose a folder..."));
  // English is the window's design; Japanese replaces it.
  auto pick = [ja](const char* j, const char* e) { return ja ? QString::fromUtf8(j) : QString::fromLatin1(e); };
  setWindowTitle(pick("任意地形図追加", "MAP APPEND"));
  Label1[0]->setText(pick("追加地形図座標設定", "MAP SET"));
  Label3->setText(pick("左上座標", "UPPER LEFT  SIDE"));
  Label4->setText(pick("右下座標", "LOWER RIGHT  SIDE"));
  for (int i : {9, 7}) Label11[static_cast<size_t>(i)]->setText(pick("経度", "Longitude"));
  for (int i : {8, 6}) Label11[static_cast<size_t>(i)]->setText(pick("緯度", "Latitude"));
  Frame1->setTitle(pick("地形図ファイル選択", "Map File Select"));
  Label12->setText(pick("地形図ファイル選択", "Select image file"));
  Label2->setText(pick("名称追加文字", "Add word"));
  Label1[3]->setText(pick("地形図登録フォルダ", "Map Registered folder"));
  Command7->setText(pick("フォルダ作成", "Make New Folder"));
  Command2->setText(pick("登録実行", "Execution"));
  Command3->setText(pick("閉じる", "Close"));
}

// Picking a drive moves the matching folder list there; Dir2 has no file list to refresh.
void frmGazouGet::Drive1_Change() { Dir1->setPath(Drive1->drive()); }
void frmGazouGet::Drive2_Change() { Dir2->setPath(Drive2->drive()); }

void frmGazouGet::Dir1_Change() {
  // Only BMP files are listed, matching the .BMP name the registration copies to.
  File1->setPath(Dir1->path());
  File1->setPattern(QStringLiteral("*.bmp"));
}

void frmGazouGet::File1_Click() {
  const QString name = File1->fileName();
  if (name.isEmpty()) return;
  // The sheet name is the file name up to its first dot plus the trimmed suffix: "5339.bmp" with "
  // x " becomes "5339x". Command2_Click builds the name the same way.
  const QString sheet = name.section(QLatin1Char('.'), 0, 0) + Text1->text().trimmed();
  // An image already registered here under this name fills the rows; otherwise they stay.
  if (const auto geo = readSheetGeoreference(georeferencePath(Dir1->path(), sheet))) rows.show(*geo);
}

bool frmGazouGet::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    // Enter moves to the next number box and wraps from the last back to the first; returning true
    // keeps the key from reaching the box.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      const auto boxes = rows.numberBoxes();
      for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i] != watched) continue;
        boxes[(i + 1) % boxes.size()]->setFocus(Qt::OtherFocusReason);
        return true;
      }
    }
  }
  // Other keys and other watched objects go through the base class unchanged.
  return QWidget::eventFilter(watched, e);
}

void frmGazouGet::Command7_Click() {
  const QString typed = Text2->text();
  // A blank name is ignored without a message.
  if (typed.trimmed().isEmpty()) return;
  // The typed name is one folder under the registration folder, never a path of its own.
  if (!isSafeComponent(typed)) {
    showMessage(QStringLiteral("「%1」はフォルダ名に使えません。").arg(typed),
                QStringLiteral("\"%1\" cannot be used as a folder name.").arg(typed));
    return;
  }
  const QString folder = joinPath(Dir2->path(), typed);
  // makeFolders' result is not checked; success is judged only by whether Dir2 can enter the
  // folder.
  makeFolders(folder);  // a folder that exists already is simply entered
  if (!Dir2->setPath(folder))
    showMessage(QStringLiteral("フォルダ %1 を作成できません。").arg(folder),
                QStringLiteral("The folder %1 cannot be made.").arg(folder));
}

void frmGazouGet::writeFolders() {
  // The last folders are a convenience: a failure to keep them stops nothing.
  writeLines(dset2Path(), {Drive1->drive(), Dir1->path(), Drive2->drive(), Dir2->path()});
}

void frmGazouGet::Command2_Click() {
  const QString name = File1->fileName();
  // Nothing is written until a file is selected.
  if (name.isEmpty()) {
    showMessage(QStringLiteral("登録する地形図ファイルを選択して下さい。"), QStringLiteral("Select the map image file to register."));
    return;
  }
  // The folders are kept before any check, so a refused registration still remembers them.
  writeFolders();
  const QString suffix = Text1->text().trimmed();
  const QString sheet = name.section(QLatin1Char('.'), 0, 0) + suffix;
  // Both the bare name and the name with .set must be a single folder entry.
  if (!isSafeComponent(sheet) || !isSafeComponent(sheet + QStringLiteral(".set"))) {
    showMessage(QStringLiteral("「%1」は地形図の名前に使えません。").arg(sheet),
                QStringLiteral("\"%1\" cannot be used as the name of a map sheet.").arg(sheet));
    return;
  }
  // A true return ends the registration here, with no further message from this method.
  if (refuseDottedSheetName(sheet)) return;
  // The sheet's name is kept in code page 932 files (the chooser's list among them).
  if (const QString unfit = cp932Unfit(sheet); !unfit.isEmpty()) {
    showMessage(cp932Refusal(sheet, unfit, false), cp932Refusal(sheet, unfit, true));
    return;
  }
  const SheetGeoreference geo = rows.georeference();
  // An empty text means the corners are usable; the same text is shown for both languages.
  if (const QString problem = cornerProblem(geo); !problem.isEmpty()) {
    showMessage(problem, problem);
    return;
  }
  const QString source = joinPath(Dir1->path(), name);
  // The source must exist as a regular file before anything in the registration folder is touched.
  if (!QFileInfo(source).isFile()) {
    showMessage(QStringLiteral("地形図ファイル %1 がありません。").arg(source),
                QStringLiteral("The map image file %1 was not found.").arg(source));
    return;
  }
  const QString folder = Dir2->path();
  // An image or georeference file of this name in any letter case is the one replaced.
  QString target = findCaseInsensitive(folder, sheet + QStringLiteral(".BMP"));
  if (!QFileInfo::exists(target)) target = joinPath(folder, sheet + QStringLiteral(".BMP"));
  const QString setPath = georeferencePath(folder, sheet);
  const bool hadSet = QFileInfo::exists(setPath);
  // The earlier bytes are held so a failed copy can restore the georeference file exactly.
  const QByteArray oldSet = hadSet ? rawBytes(setPath) : QByteArray();

  QString error;
  // The .set file is written first; if that fails, nothing in the registration folder has changed.
  if (!writeSheetGeoreference(setPath, geo, &error)) {
    showMessage(QStringLiteral("位置情報ファイル %1 を書き込めません（%2）。何も登録していません。").arg(setPath, error),
                QStringLiteral("The georeference file %1 cannot be written (%2). Nothing was registered.").arg(setPath, error));
    return;
  }
  // Two spellings of one file (the same folder, a link) are not copied onto themselves.
  if (!samePlace(source, target) && !copyFileReplacing(source, target, &error)) {
    // The georeference file goes back to what it was, so image and file still agree.
    if (hadSet) writeBytes(setPath, oldSet);
    else QFile::remove(setPath);
    showMessage(QStringLiteral("画像を %1 にコピーできません（%2）。何も登録していません。").arg(target, error),
                QStringLiteral("The image cannot be copied to %1 (%2). Nothing was registered.").arg(target, error));
    return;
  }
  // Reached only after both the georeference file and the image are in place.
  prompter().message(QStringLiteral("It completed it."));
}

void frmGazouGet::Command3_Click() { close(); }

}  // namespace vantrel
