/*
 * Brings a field terminal's SD card into the data folder. Choosing the card folder in Dir1 lists
 * the rows of the chisou point files in List1. At the same index, hidden List2 holds each row's
 * file path, and rowLines_ and rowTexts_ hold its line number and text. The settei route logs are
 * listed in File4. The point button adds the selected rows to a point file of the Dir2 chisou_men
 * folder, copies the card's text files and saves the card path to pda_pass.dat, which Form_Load
 * reads back to reopen the same card. The surface button writes the same rows as a surface beside
 * the Dir3 folder, the route button copies the chosen logs into a gps folder, and Dir2 follows the
 * main window's data folder through link_, retaken on activation when that folder or the point
 * file changed.
 */
#include "pda/pda_import_window.h"

#include "core/cp932.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "pda/pda_import.h"
#include "platform/twips.h"
#include "state/program_state.h"
#include "strata/stratum_files.h"
#include "state/user_folder.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>

namespace vantrel {
namespace {

using namespace pda_import;

// Destination folder name; the point and surface imports accept only a path whose last component
// is this name, compared without regard to letter case.
const QString kChisouMen = QStringLiteral("chisou_men");
const QString kDone = QStringLiteral("登録が終了しました。");

// Places a widget in twips within its parent and hands it back, so creating, placing and assigning
// a member stay one expression.
template <typename T>
T* placed(T* w, double l, double t, double width, double h) {
  placeTwips(w, l, t, width, h);
  return w;
}

// Kept in the program folder rather than the data folder, so the last card folder is remembered
// whatever data folder the main window works on.
QString passFile() { return joinPath(programFolder(), QStringLiteral("pda_pass.dat")); }

// The message of a finished step with what did not go through.
QString withProblems(const QString& head, const QStringList& problems) {
  // With nothing refused the head is shown alone, without the list heading.
  if (problems.isEmpty()) return head;
  // The box shows a long list scrolling: every refused row is named, up to a bound for a card gone bad.
  constexpr int kShown = 1000;
  QStringList shown = problems.mid(0, kShown);
  // Example: 1500 problems show the first 1000 and one closing line counting the other 500.
  if (problems.size() > kShown) shown << QStringLiteral("ほか%1件").arg(problems.size() - kShown);
  return head + QStringLiteral("\n次のものは登録していません:\n") + shown.join(QLatin1Char('\n'));
}

bool endsWithChisouMen(const QString& dest) {
  // Separators become forward slashes first so a backslash path matches the same way; a bare
  // "chisou_men" with no folder before it does not match, since a separator is required.
  const QString p = toSlashes(dest);
  return p.endsWith(QLatin1Char('/') + kChisouMen, Qt::CaseInsensitive);
}

}  // namespace

// Builds the three frames in twips, keeps File1, File5 and List2 hidden as holders of the card's
// files and row paths, connects buttons and lists, then runs Form_Load so destination and card are
// filled before the window shows.
PDA_DATA::PDA_DATA(PdaMainLink link, QWidget* parent) : QWidget(parent), link_(std::move(link)) {
  setObjectName(QStringLiteral("PDA_DATA"));
  setWindowTitle(QStringLiteral("PDAデータの読み込み"));
  // Closing destroys the window, so each opening builds it anew and reads pda_pass.dat again.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(twipsToPx(12000), twipsToPx(8400));
  Label1 = placed(new QLabel(QStringLiteral("ＰＤＡのＳＤカードをＳＤカードリーダーにセットして下さい。"
                                            "登録先のフォルダは必ずchisou_menを選択して下さい。"),
                             this),
                  120, 100, 10200, 400);
  Label1->setWordWrap(true);
  Command3 = placed(new QPushButton(QStringLiteral("閉じる"), this), 10500, 100, 1300, 400);

  Frame12 = placed(new QGroupBox(QStringLiteral("読み込みファイルの選択"), this), 120, 600, 5800, 7600);
  Drive1 = placed(new DriveList(Frame12), 120, 300, 5550, 360);
  Dir1 = placed(new FolderList(Frame12), 120, 700, 5550, 1800);
  Label6 = placed(new QLabel(QStringLiteral("地点登録データ選択"), Frame12), 120, 2550, 5550, 250);
  List1 = placed(new QListWidget(Frame12), 120, 2820, 5550, 2700);
  // Several rows may be picked at once; selectedCardLines gathers them in list order.
  List1->setSelectionMode(QAbstractItemView::MultiSelection);
  // A fixed-pitch font keeps the padded columns of listRowText lined up.
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  List1->setFont(mono);
  Label7 = placed(new QLabel(QStringLiteral("経路登録データ選択"), Frame12), 120, 5570, 5550, 250);
  File4 = placed(new FileList(Frame12), 120, 5840, 5550, 1600);
  File4->setSelectionMode(QAbstractItemView::MultiSelection);
  File1 = new FileList(this);
  File1->setPattern(QStringLiteral("*.csv"));
  File1->hide();
  File5 = new FileList(this);
  File5->setPattern(QStringLiteral("*.txt"));
  File5->hide();
  // Parallel to List1: the card file of each row at the same index.
  List2 = new QListWidget(this);
  List2->hide();

  Frame1 = placed(new QGroupBox(QStringLiteral("ヴァントレルへの登録"), this), 6000, 600, 5850, 4300);
  Drive2 = placed(new DriveList(Frame1), 120, 300, 2900, 360);
  Dir2 = placed(new FolderList(Frame1), 120, 700, 2900, 2300);
  Label4 = placed(new QLabel(QStringLiteral("ファイル名参照"), Frame1), 3100, 300, 2600, 250);
  File2 = placed(new FileList(Frame1), 3100, 560, 2600, 1500);
  File2->setPattern(QStringLiteral("*.csv"));
  Label2 = placed(new QLabel(QStringLiteral("地点登録ファイル名"), Frame1), 3100, 2100, 2600, 250);
  Text1 = placed(new QLineEdit(Frame1), 3100, 2380, 2600, 330);
  Command1 = placed(new QPushButton(QStringLiteral("地点登録"), Frame1), 3100, 2780, 1250, 400);
  Command4 = placed(new QPushButton(QStringLiteral("経路登録"), Frame1), 4450, 2780, 1250, 400);
  Label8 = placed(new QLabel(QStringLiteral("現在の表示設定ファイル"), Frame1), 120, 3150, 2900, 250);
  Label9 = placed(new QLabel(Frame1), 120, 3450, 5600, 300);

  Frame2 = placed(new QGroupBox(QStringLiteral("Solidum3Dモデルへの登録"), this), 6000, 5000, 5850, 3200);
  Drive3 = placed(new DriveList(Frame2), 120, 300, 2900, 360);
  Dir3 = placed(new FolderList(Frame2), 120, 700, 2900, 2300);
  Label5 = placed(new QLabel(QStringLiteral("ファイル名参照"), Frame2), 3100, 300, 2600, 250);
  File3 = placed(new FileList(Frame2), 3100, 560, 2600, 1500);
  File3->setPattern(QStringLiteral("*.csv"));
  Label3 = placed(new QLabel(QStringLiteral("登録面名"), Frame2), 3100, 2100, 2600, 250);
  Text2 = placed(new QLineEdit(Frame2), 3100, 2380, 2600, 330);
  Command2 = placed(new QPushButton(QStringLiteral("登録"), Frame2), 3100, 2780, 1250, 350);

  connect(Command1, &QPushButton::clicked, this, &PDA_DATA::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &PDA_DATA::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &PDA_DATA::Command3_Click);
  connect(Command4, &QPushButton::clicked, this, &PDA_DATA::Command4_Click);
  connect(Drive1, &DriveList::changed, this, &PDA_DATA::Drive1_Change);
  connect(Drive2, &DriveList::changed, this, &PDA_DATA::Drive2_Change);
  connect(Drive3, &DriveList::changed, this, &PDA_DATA::Drive3_Change);
  connect(Dir1, &FolderList::changed, this, &PDA_DATA::Dir1_Change);
  connect(Dir2, &FolderList::changed, this, &PDA_DATA::Dir2_Change);
  connect(Dir3, &FolderList::changed, this, &PDA_DATA::Dir3_Change);
  connect(File2, &QListWidget::itemClicked, this, &PDA_DATA::File2_Click);
  connect(File3, &QListWidget::itemClicked, this, &PDA_DATA::File3_Click);
  Form_Load();
}

// The surface side starts at the user folder and the card side at the path saved by the last point
// import; without pda_pass.dat, or when it cannot be opened, Drive1 and Dir1 keep their defaults.
void PDA_DATA::Form_Load() {
  takeDestination();
  Drive3->setDriveText(userFolder());
  Dir3->setPath(userFolder());
  File3->setPath(Dir3->path());
  const QString pass = passFile();
  if (fileExists(pass)) {
    if (auto r = ItemReader::open(pass)) {
      // Only the first item of the file is taken as the card path.
      const QString card = r->next();
      Drive1->setDriveText(card);
      Dir1->setPath(card);
    }
  }
}

// Starts at the program folder's own chisou_men, then moves to the chisou_men of the main window's
// data folder when there is one. Each selected point file is set in File2 and Text1, so with
// several selected the last one stays in Text1. The data folder and point file seen are saved for
// event to compare.
void PDA_DATA::takeDestination() {
  const QString ownChisou = joinPath(programFolder(), kChisouMen);
  Drive2->setDriveText(programFolder());
  Dir2->setPath(ownChisou);
  const QString data = link_.dataFolder ? link_.dataFolder() : QString();
  if (!data.isEmpty()) {
    Drive2->setDriveText(data);
    Dir2->setPath(findCaseInsensitive(data, kChisouMen));
  }
  File2->setPath(Dir2->path());
  const QStringList selected = link_.selectedPointFiles ? link_.selectedPointFiles() : QStringList();
  for (const QString& name : selected) {
    File2->setFileName(name);
    // Example: "site.CSV" gives "site"; a name without .CSV in any case is used whole.
    const qsizetype at = name.indexOf(QStringLiteral(".CSV"), 0, Qt::CaseInsensitive);
    Text1->setText(at < 0 ? name : name.left(at));
  }
  Label9->setText(link_.currentPointFile ? link_.currentPointFile() : QString());
  takenData_ = data;
  takenPointFile_ = programState().point_file_path;
}

bool PDA_DATA::event(QEvent* e) {
  // Back to the window after the basic settings chose another data folder or point file:
  // the points go where the main window now works, not into the folder of its opening.
  if (e->type() == QEvent::WindowActivate) {
    const QString data = link_.dataFolder ? link_.dataFolder() : QString();
    // Only a change against takenData_ or takenPointFile_ retakes the destination, so a folder
    // picked by hand in Dir2 survives a plain switch back to this window.
    if (data != takenData_ || programState().point_file_path != takenPointFile_) takeDestination();
  }
  return QWidget::event(e);
}

// Each drive list only moves its folder list to the chosen drive.
void PDA_DATA::Drive1_Change() { Dir1->setPath(Drive1->drive()); }
void PDA_DATA::Drive2_Change() { Dir2->setPath(Drive2->drive()); }
void PDA_DATA::Drive3_Change() { Dir3->setPath(Drive3->drive()); }

// Finds chisou and settei under the card folder without regard to case and refills every card list
// from them; the four row holders are cleared and filled together so List1, List2, rowLines_ and
// rowTexts_ keep the same length and order.
void PDA_DATA::Dir1_Change() {
  const QString card = Dir1->path();
  const QString chisou = cardPath(card, QStringLiteral("chisou"));
  const QString settei = cardPath(card, QStringLiteral("settei"));
  File1->clear();
  File5->clear();
  File4->clear();
  // A failed setPath leaves no stale entries from the previous folder.
  if (!File1->setPath(chisou)) File1->clear();
  if (!File5->setPath(chisou)) File5->clear();
  // Route logs are the settei files whose names start with 2 and end in .txt.
  File4->setPattern(QStringLiteral("2*.txt"));
  // Empty logs are only left out of the list: choosing a folder never deletes a file.
  if (File4->setPath(settei)) {
    // Walked from the end so takeItem does not shift the indices still to be checked; an entry
    // whose file does not exist is dropped from the list.
    for (int i = File4->count() - 1; i >= 0; --i)
      if (!fileExists(joinPath(settei, File4->item(i)->text()))) delete File4->takeItem(i);
  } else {
    File4->clear();
  }
  List1->clear();
  List2->clear();
  rowLines_.clear();
  rowTexts_.clear();
  // With no chisou folder or no point file the rows stay empty and no warning is shown.
  if (File1->path().isEmpty() || File1->count() == 0) return;
  const CardListing listing = listCardPoints(File1->path(), File1->names());
  for (const CardRow& row : listing.rows) {
    List1->addItem(row.shown);
    List2->addItem(row.path);
    rowLines_.push_back(row.line);
    rowTexts_ << row.text;
  }
  // Readable rows are listed even when others were refused; the warning then names the refused
  // ones.
  if (!listing.problems.isEmpty())
    prompter().message(withProblems(QStringLiteral("カードの地点ファイルを一部読み込めませんでした。"), listing.problems),
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
}

void PDA_DATA::Dir2_Change() { File2->setPath(Dir2->path()); }
void PDA_DATA::Dir3_Change() { File3->setPath(Dir3->path()); }

// Takes the text before the first dot, so "a.b.csv" gives "a", which the dot check of
// destinationRefused lets through.
void PDA_DATA::File2_Click() { Text1->setText(File2->fileName().section(QLatin1Char('.'), 0, 0)); }
void PDA_DATA::File3_Click() { Text2->setText(File3->fileName().section(QLatin1Char('.'), 0, 0)); }

void PDA_DATA::Command3_Click() { close(); }

// Bounded by both counts, so a List1 longer than rowTexts_ is never indexed past its end.
QStringList PDA_DATA::selectedCardLines() const {
  QStringList out;
  for (int i = 0; i < List1->count() && i < rowTexts_.size(); ++i)
    if (List1->item(i)->isSelected()) out << rowTexts_[i];
  return out;
}

// Shows the first reason that applies and returns true: folder, empty name, extension, characters
// refused by isSurfaceName, then code page 932, so the message gives the most basic reason.
bool PDA_DATA::destinationRefused(const QString& dest, const QString& name, bool surface) {
  // A folder that is not a chisou_men folder (a drive root among them) is told, not passed over.
  if (dest.isEmpty() || !endsWithChisouMen(dest)) {
    prompter().message(QStringLiteral("[chisou_men]フォルダを指定して下さい。"));
    return true;
  }
  // A name of blanks only counts as empty; the later checks see the name untrimmed.
  if (name.trimmed().isEmpty()) {
    prompter().message(surface ? QStringLiteral("登録面名を入力して下さい。") : QStringLiteral("登録ファイル名を入力して下さい。"));
    return true;
  }
  if (name.contains(QLatin1Char('.'))) {
    prompter().message(QStringLiteral("登録ファイル名に拡張子は付けないで下さい。"));
    return true;
  }
  if (!isSurfaceName(name)) {
    prompter().message(QStringLiteral("登録ファイル名[%1]はファイル名に使えません。区切り文字、カンマ、制御文字、"
                                      "前後の空白を含まない名前を入力して下さい。")
                           .arg(name));
    return true;
  }
  // The name is kept in code page 932 files (souzyo.dat, the settings).
  if (const QString unfit = cp932Unfit(name); !unfit.isEmpty()) {
    prompter().message(cp932Refusal(name, unfit, programState().english()));
    return true;
  }
  return false;
}

// Order is name checks, card name check, overwrite question, colour table, point import; only when
// the point file was written are the text files copied and the card path saved, so a refused
// import copies nothing and leaves pda_pass.dat as it was.
void PDA_DATA::Command1_Click() {
  const QString dest = Dir2->path();
  const QString card = Dir1->path();
  const QString cardName = cardFolderName(card);
  const QString name = Text1->text();
  if (destinationRefused(dest, name, false)) return;
  // The card folder's name goes into every record (field 21) and the copies' names.
  if (const QString unfit = cp932Unfit(cardName); !unfit.isEmpty()) {
    const bool en = programState().english();
    prompter().message(cp932Refusal(cardName, unfit, en) +
                           (en ? QStringLiteral("\nRename the card's folder, then import again.")
                               : QStringLiteral("\nカードのフォルダ名を変えてから読み込んで下さい。")),
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  const QString target = findCaseInsensitive(dest, name + QStringLiteral(".csv"));
  if (fileExists(target)) {
    const MsgAnswer a =
        prompter().message(QStringLiteral("登録ファイルは既に存在します。登録を実行しますか。実行すると新規データのみ追加されます。"),
                           QString(), MsgButtons::YesNoCancel, MsgIcon::Question);
    // No and Cancel both stop; Yes goes on, and importPoints keeps the old lines.
    if (a != MsgAnswer::Yes) return;
  }
  QStringList problems;
  ColourTable colours;
  // Without a card folder the colour table stays empty; a Chiso.txt that cannot be read is
  // reported but does not stop the import.
  if (!card.isEmpty()) {
    QString problem;
    colours = readColourTable(cardPath(cardPath(card, QStringLiteral("settei")), QStringLiteral("Chiso.txt")), &problem);
    if (!problem.isEmpty()) problems << problem;
  }
  const ImportResult points = importPoints(target, selectedCardLines(), cardName, colours);
  problems << points.problems;
  if (!points.written) {
    prompter().message(withProblems(QStringLiteral("登録できませんでした。"), problems), QString(), MsgButtons::Ok,
                       MsgIcon::Warning);
    return;
  }
  if (!File5->path().isEmpty()) {
    const ImportResult texts =
        copyTextFiles(File5->path(), File5->names(), cardName, joinPath(dest, QStringLiteral("txt")));
    problems << texts.problems;
  }
  QString error;
  // Saved only after the points went in, so the next opening returns to a card that worked; a
  // failed write is listed with the other problems and the import stands.
  if (!card.isEmpty() && !writeLines(passFile(), {card}, &error))
    problems << QStringLiteral("pda_pass.dat: ") + error;
  // The main window's Gamen_out, when set, runs once the files are written.
  if (link_.Gamen_out) link_.Gamen_out();
  QString head = kDone;
  // The added count and the duplicate count come from importPoints separately; the duplicate line
  // appears only when that count is nonzero.
  head += QStringLiteral("\n%1点を追加しました。").arg(points.added);
  if (points.duplicates) head += QStringLiteral("\n登録済みまたは重複の%1点は追加していません。").arg(points.duplicates);
  prompter().message(withProblems(head, problems));
}

// Compares canonical paths, so case, links and relative parts naming one file match; a file that
// does not exist yet has no canonical path and is never in use. The first matching candidate is
// returned as written, for the message.
QString PDA_DATA::pointFileInUse(const QString& path) const {
  const QString target = QFileInfo(path).canonicalFilePath();
  if (target.isEmpty()) return {};
  QStringList inUse{programState().point_file_path};
  const QString data = link_.dataFolder ? link_.dataFolder() : QString();
  if (!data.isEmpty() && link_.selectedPointFiles)
    for (const QString& name : link_.selectedPointFiles()) inUse << joinPath(findCaseInsensitive(data, kChisouMen), name);
  for (const QString& p : inUse)
    if (!p.isEmpty() && QFileInfo(p).canonicalFilePath() == target) return p;
  return {};
}

void PDA_DATA::Command2_Click() {
  const QString dest = Dir3->path();
  const QString name = Text2->text();
  if (destinationRefused(dest, name, true)) return;
  // Surface files go beside chisou_men, in its parent: for "D:/data/chisou_men" data is "D:/data".
  const QString data = QFileInfo(dest).path();
  const QString csv = surfaceFilePath(data, name, QStringLiteral("csv"));
  // The surface file replaces its .csv whole: a point file in use there would lose its points.
  if (const QString inUse = pointFileInUse(csv); !inUse.isEmpty()) {
    prompter().message((programState().english()
                            ? QStringLiteral("The surface name [%1] would be the point file in use, %2: its points would "
                                             "be lost, so nothing was imported. Enter another surface name.")
                            : QStringLiteral("登録面名[%1]は使用中の地点登録ファイル %2 と同じファイルになります。"
                                             "登録すると地点データが失われるため、登録しません。別の登録面名を入力して下さい。"))
                           .arg(name, QDir::toNativeSeparators(inUse)),
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  // Asked only after the in-use check, so a point file in use is refused without this question.
  if (fileExists(csv)) {
    const MsgAnswer a = prompter().message(QStringLiteral("登録ファイルは既に存在します。登録を実行しますか。"), QString(),
                                           MsgButtons::YesNoCancel, MsgIcon::Question);
    if (a != MsgAnswer::Yes) return;
  }
  // The .par path is made the same way as the .csv one, from the same folder and name.
  const ImportResult r =
      importSurface(csv, surfaceFilePath(data, name, QStringLiteral("par")), name, selectedCardLines());
  if (!r.written) {
    prompter().message(withProblems(QStringLiteral("登録できませんでした。"), r.problems), QString(), MsgButtons::Ok,
                       MsgIcon::Warning);
    return;
  }
  QString head = kDone;
  // A surface keeps each duplicate once, so they are reported as written once rather than left
  // out.
  if (r.duplicates) head += QStringLiteral("\n重複の%1点は一度だけ登録しました。").arg(r.duplicates);
  prompter().message(withProblems(head, r.problems));
}

// Only an empty destination is refused here; unlike the point import the folder need not end in
// chisou_men, and the logs go into its gps subfolder.
void PDA_DATA::Command4_Click() {
  const QString dest = Dir2->path();
  if (dest.isEmpty()) {
    prompter().message(QStringLiteral("[chisou_men]フォルダを指定して下さい。"));
    return;
  }
  // Without a settei folder no names are passed, so the message reports the copies importRoutes
  // counted and what it listed.
  const ImportResult r = importRoutes(File4->path(), File4->path().isEmpty() ? QStringList() : File4->selectedNames(),
                                      cardFolderName(Dir1->path()), joinPath(dest, QStringLiteral("gps")));
  prompter().message(withProblems(QString::number(r.added) + QStringLiteral("個のファイルを登録しました。"), r.problems));
}

}  // namespace vantrel
