/*
 * Builds and drives the boring-log registration window. The constructor lays out every control in
 * twips and wires up the buttons. Each activation that does not come back from one of the window's
 * own dialogs reads the main window's datum and the basic settings, resets the symbol defaults,
 * then restores the last saved choices from bpass.tmp. Listing (Command6) saves those choices,
 * scans the folder into log_cache only when the cache is empty, and fills List1 with the logs that
 * pass the filters, keeping listedNames_ in step. Registering (Command2, Command5) hands the
 * selected names, the datum and the chosen symbol to registerBoringLogs and reports the run.
 */
#include "borings/boring_window.h"

#include "borings/boring_registration.h"
#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/csv.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "platform/twips.h"
#include "state/basic_settings.h"
#include "state/program_state.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

#include <algorithm>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>

namespace vantrel {
namespace {

// These are the symbol choices of Combo1; the first is also the default that Form_Activate sets
// and that RegistrationStyle starts with.
const QStringList kSymbols = {QStringLiteral("○"), QStringLiteral("●"), QStringLiteral("□"), QStringLiteral("■"),
                              QStringLiteral("△"), QStringLiteral("▲"), QStringLiteral("▽"), QStringLiteral("▼"),
                              QStringLiteral("◇"), QStringLiteral("◆"), QStringLiteral("範囲"), QStringLiteral("線"),
                              QStringLiteral("文字")};

// Shows a message with no title through the shared prompter; it returns the answer so that callers
// can test OkCancel questions.
MsgAnswer say(const QString& text, MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::Information) {
  return prompter().message(text, QString(), buttons, icon);
}

// Creates a label owned by parent and placed in twips; it returns the pointer for callers that
// restyle the label.
QLabel* label(QWidget* parent, const QString& text, double l, double t, double w, double h) {
  auto* lb = new QLabel(text, parent);
  placeTwips(lb, l, t, w, h);
  return lb;
}

// Reads back a boolean line of bpass.tmp: True or #TRUE#, in any case, with outer whitespace
// ignored; every other text, empty included, is false.
bool isTrue(const QString& s) {
  const QString t = s.trimmed();
  return t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
         t.compare(QLatin1String("#TRUE#"), Qt::CaseInsensitive) == 0;
}

// Clamps a stored colour to 0..255 and truncates it: 300 gives 255, -5 gives 0, and 12.7 gives 12.
int colourValue(const QString& s) { return static_cast<int>(std::clamp(val(s), 0.0, 255.0)); }

// The lines of the run's report: what was written and every log left out, with its reason.
QString runSummary(const RegistrationRun& run) {
  QString s = QStringLiteral("\n登録した柱状図: %1件").arg(run.written);
  if (run.skipped.empty()) return s;
  s += QStringLiteral("\n登録しなかった柱状図: %1件").arg(run.skipped.size());
  // At most 20 reasons are listed: 25 skipped logs give 20 lines plus a last line counting the
  // other 5.
  constexpr size_t kShown = 20;
  for (size_t i = 0; i < run.skipped.size() && i < kShown; ++i)
    s += QStringLiteral("\n  %1: %2").arg(run.skipped[i].file_name, run.skipped[i].reason);
  if (run.skipped.size() > kShown) s += QStringLiteral("\n  ほか%1件").arg(run.skipped.size() - kShown);
  return s;
}

}  // namespace

BoringR::BoringR(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("BoringR"));
  // close() from Command3 destroys the window; the choices outlive it only in bpass.tmp.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("ＸＭＬ・基礎地盤形式柱状図登録"));
  resize(twipsToPx(12000), twipsToPx(9600));

  // Format and folder.
  label(this, QStringLiteral("登録形式選択"), 120, 120, 3000, 300);
  Option1 = new QRadioButton(QStringLiteral("ＸＭＬ"), this);
  placeTwips(Option1, 240, 420, 1500, 300);
  Option2 = new QRadioButton(QStringLiteral("柱状ZENT"), this);
  placeTwips(Option2, 1900, 420, 1800, 300);
  // XML stays the format until a choice or bpass.tmp says otherwise.
  Option1->setChecked(true);
  label(this, QStringLiteral("登録柱状図フォルダ選択"), 120, 840, 4000, 300);
  Drive1 = new DriveList(this);
  placeTwips(Drive1, 120, 1140, 4600, 360);
  Dir1 = new FolderList(this);
  placeTwips(Dir1, 120, 1540, 4600, 2300);
  File1 = new FileList(this);
  File1->setPattern(QStringLiteral("*.bor"));
  File1->setSelectionMode(QAbstractItemView::MultiSelection);
  // File1 is never shown: Command6 uses it only to enumerate the logs of Dir1 by pattern.
  File1->hide();
  Command6 = new QPushButton(QStringLiteral("登録柱状図リスト作成"), this);
  placeTwips(Command6, 120, 3940, 4600, 450);

  // Filters.
  Check1 = new QCheckBox(QStringLiteral("検索条件"), this);
  placeTwips(Check1, 120, 4520, 2000, 300);
  auto* frame = new QGroupBox(QStringLiteral("検索条件"), this);
  placeTwips(frame, 120, 4860, 4600, 2500);
  Check2 = new QCheckBox(QStringLiteral("ボーリング孔名"), frame);
  placeTwips(Check2, 120, 330, 1900, 300);
  Text2 = new QLineEdit(frame);
  placeTwips(Text2, 2100, 300, 2300, 360);
  Check3 = new QCheckBox(QStringLiteral("孔口標高（ｍ）"), frame);
  placeTwips(Check3, 120, 780, 1900, 300);
  Text3 = new QLineEdit(frame);
  placeTwips(Text3, 2100, 750, 700, 360);
  label(frame, QStringLiteral("以上"), 2830, 780, 450, 300);
  // Text4 and Text6 hold the upper bounds of the elevation and length filters, preset to 999 and
  // 3999.
  Text4 = new QLineEdit(QStringLiteral("999"), frame);
  placeTwips(Text4, 3280, 750, 700, 360);
  label(frame, QStringLiteral("以下"), 4010, 780, 450, 300);
  Check4 = new QCheckBox(QStringLiteral("掘進長（ｍ）"), frame);
  placeTwips(Check4, 120, 1230, 1900, 300);
  Text5 = new QLineEdit(frame);
  placeTwips(Text5, 2100, 1200, 700, 360);
  label(frame, QStringLiteral("以上"), 2830, 1230, 450, 300);
  Text6 = new QLineEdit(QStringLiteral("3999"), frame);
  placeTwips(Text6, 3280, 1200, 700, 360);
  label(frame, QStringLiteral("以下"), 4010, 1230, 450, 300);
  Check5 = new QCheckBox(QStringLiteral("住所"), frame);
  placeTwips(Check5, 120, 1680, 1900, 300);
  Text7 = new QLineEdit(frame);
  placeTwips(Text7, 2100, 1650, 2300, 360);

  // The list.
  label(this, QStringLiteral("登録柱状図ファイル選択"), 4920, 120, 3000, 300);
  Label12 = new QLabel(this);
  Label12->setStyleSheet(QStringLiteral("color: #ff0000; background: #ffff00;"));
  Label12->setAlignment(Qt::AlignCenter);
  placeTwips(Label12, 8400, 120, 3450, 330);
  // A fixed-width font keeps the columns of the list lines under the header; where the first
  // family is missing, the others are tried in order.
  QFont fixed(QStringLiteral("ＭＳ ゴシック"), 9);
  fixed.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
  fixed.setStyleHint(QFont::TypeWriter);
  auto* header = label(this, QStringLiteral("ボーリングファイル名 　　標高　　　深度　　住所"), 4920, 480, 6900, 300);
  header->setFont(fixed);
  List1 = new QListWidget(this);
  List1->setFont(fixed);
  List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  List1->setUniformItemSizes(true);
  placeTwips(List1, 4920, 780, 6930, 4900);
  label(this, QStringLiteral("柱状図総数"), 4920, 5760, 1100, 300);
  Label9 = new QLabel(this);
  placeTwips(Label9, 6030, 5760, 1000, 300);
  label(this, QStringLiteral("選択数"), 7200, 5760, 800, 300);
  Label11 = new QLabel(this);
  placeTwips(Label11, 8000, 5760, 1000, 300);
  Label13 = new QLabel(this);
  Label13->setStyleSheet(QStringLiteral("color: #ffff00; background: #006400;"));
  Label13->setAlignment(Qt::AlignCenter);
  placeTwips(Label13, 6900, 2900, 3000, 450);
  // Label13 shows the progress of a new registration and stays hidden at all other times.
  Label13->hide();

  // Point file.
  auto* fileFrame = new QGroupBox(QStringLiteral("柱状図登録ファイル選択設定"), this);
  placeTwips(fileFrame, 4920, 6120, 3400, 3300);
  Label3 = new PathLabel(fileFrame);
  Label3->setObjectName(QStringLiteral("Label3"));
  placeTwips(Label3, 120, 300, 3160, 450);
  File2 = new FileList(fileFrame);
  File2->setPattern(QStringLiteral("*.csv"));
  placeTwips(File2, 120, 780, 3160, 1500);
  Text1 = new QLineEdit(fileFrame);
  placeTwips(Text1, 120, 2340, 3160, 360);
  Command1 = new QPushButton(QStringLiteral("新規ファイル作成"), fileFrame);
  placeTwips(Command1, 120, 2760, 3160, 400);

  // Symbol.
  auto* symFrame = new QGroupBox(QStringLiteral("表示記号設定"), this);
  placeTwips(symFrame, 8430, 6120, 3420, 1750);
  label(symFrame, QStringLiteral("表示記号"), 120, 330, 1100, 300);
  Combo1 = new QComboBox(symFrame);
  placeTwips(Combo1, 1250, 300, 1000, 360);
  label(symFrame, QStringLiteral("記号大きさ"), 120, 780, 1100, 300);
  Combo3 = new QComboBox(symFrame);
  placeTwips(Combo3, 1250, 750, 1000, 360);
  label(symFrame, QStringLiteral("表示色"), 120, 1230, 1100, 300);
  Shape1 = new QFrame(symFrame);
  Shape1->setFrameShape(QFrame::Box);
  Shape1->setAutoFillBackground(true);
  placeTwips(Shape1, 1250, 1200, 600, 360);
  Command4 = new QPushButton(QStringLiteral("色選択"), symFrame);
  placeTwips(Command4, 2000, 1200, 1300, 400);
  Combo1->addItems(kSymbols);
  // Offers sizes 1 to 10, with 2 preselected to match RegistrationStyle::size.
  for (int i = 1; i <= 10; ++i) Combo3->addItem(QString::number(i));
  Combo3->setCurrentText(QStringLiteral("2"));

  Command2 = new QPushButton(QStringLiteral("新規登録"), this);
  placeTwips(Command2, 8430, 7980, 1650, 500);
  Command5 = new QPushButton(QStringLiteral("追加登録"), this);
  placeTwips(Command5, 10200, 7980, 1650, 500);
  Command3 = new QPushButton(QStringLiteral("閉じる"), this);
  placeTwips(Command3, 10200, 8700, 1650, 500);

  connect(Command1, &QPushButton::clicked, this, &BoringR::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &BoringR::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &BoringR::Command3_Click);
  connect(Command4, &QPushButton::clicked, this, &BoringR::Command4_Click);
  connect(Command5, &QPushButton::clicked, this, &BoringR::Command5_Click);
  connect(Command6, &QPushButton::clicked, this, &BoringR::Command6_Click);
  connect(Dir1, &FolderList::changed, this, &BoringR::Dir1_Change);
  connect(Drive1, &DriveList::changed, this, &BoringR::Drive1_Change);
  // List1_Click does nothing; the selection count follows itemSelectionChanged instead.
  connect(List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });
  connect(List1, &QListWidget::itemSelectionChanged, this,
          [this] { Label11->setText(QString::number(List1->selectedItems().size())); });
  // Paints the swatch in the initial blue before any activation.
  showMarkColour();
}

bool BoringR::event(QEvent* e) {
  if (e->type() == QEvent::WindowDeactivate) {
    // Coming back from one of our own message boxes or dialogs is no activation.
    QWidget* modal = QApplication::activeModalWidget();
    // Only a QDialog other than this window sets the flag; losing focus to another window clears
    // it, so the next activation runs Form_Activate.
    returningFromDialog_ = modal && modal != this && qobject_cast<QDialog*>(modal);
  } else if (e->type() == QEvent::WindowActivate) {
    const bool skip = returningFromDialog_;
    returningFromDialog_ = false;
    // Base handling runs first. Form_Activate is then skipped after a dialog, because it resets
    // symbol and colour and rereads bpass.tmp, which would undo a colour just picked in Command4.
    const bool r = QWidget::event(e);
    if (!skip) Form_Activate();
    return r;
  }
  return QWidget::event(e);
}

void BoringR::Form_Activate() {
  // 1. The map's datum as the main window's options show it.
  if (mainOption7 && mainOption7()) Label12->setText(QStringLiteral("地形図測地系＝世界測地系"));
  // This is checked after Option7, so if both report true the old-datum text wins; if neither
  // does, Label12 keeps its text.
  if (mainOption6 && mainOption6()) Label12->setText(QStringLiteral("地形図測地系＝旧測地系"));
  // 2. The basic settings.
  readBasicSettings();
  // 3, 4. Symbol, size and colour defaults (the lists are filled once, at creation).
  Combo1->setCurrentText(QStringLiteral("○"));
  Combo3->setCurrentText(QStringLiteral("2"));
  // Defaults are set first, so lines missing from bpass.tmp leave them in place and lines present
  // override them.
  mark_red = 0;
  mark_green = 0;
  mark_blue = 255;
  // 5, 6.
  restoreState();
  showMarkColour();
}

void BoringR::readBasicSettings() {
  // Without settings, data_folder and the point-file list keep whatever they held.
  const std::optional<BasicSettings> s = vantrel::readBasicSettings();
  if (!s) return;
  data_folder = s->dataFolder();
  if (auto d = s->datumFlag()) programState().datum_flag = *d;
  // The point-file folder is taken only when s->has(17); the chisou_men folder is found whatever
  // the case of its name.
  if (!s->has(17)) return;
  const QString folder = findCaseInsensitive(data_folder, QStringLiteral("chisou_men"));
  Label3->setPath(folder);
  // If File2 cannot take the folder, it is refreshed as it stands.
  if (!File2->setPath(folder)) File2->refresh();
}

void BoringR::restoreState() {
  const QString path = programFile(QStringLiteral("bpass.tmp"));
  if (!fileExists(path)) return;
  const auto read = readLines(path);
  if (!read) return;
  const QStringList& l = *read;
  // Lines are numbered from 1: has(n) means the file has at least n lines, and line(n) is empty
  // past the end.
  auto has = [&](int n) { return l.size() >= n; };
  auto line = [&](int n) { return has(n) ? l[n - 1] : QString(); };
  // A stored drive letter means nothing here; it is kept as text.
  if (has(1)) Drive1->setDriveText(line(1));
  if (has(2)) Dir1->setPath(line(2));
  if (has(3)) Combo1->setCurrentText(line(3));
  if (has(4)) Combo3->setCurrentText(line(4));
  if (has(5)) mark_red = colourValue(line(5));
  if (has(6)) mark_green = colourValue(line(6));
  if (has(7)) mark_blue = colourValue(line(7));
  if (!has(8)) return;
  // A false line leaves the option as it is; only a true one checks it, and the radio buttons of
  // one parent uncheck each other.
  if (isTrue(line(8))) Option1->setChecked(true);
  if (!has(9)) return;
  if (isTrue(line(9))) Option2->setChecked(true);
  QCheckBox* checks[] = {Check1, Check2, Check3, Check4, Check5};
  QLineEdit* texts[] = {Text2, Text3, Text4, Text5, Text6, Text7};
  for (int i = 0; i < 5; ++i) {
    if (!has(10 + i)) return;
    // Checks are stored as the numbers 1 or 0, and any non-zero value checks the box.
    checks[i]->setChecked(val(line(10 + i)) != 0);
  }
  for (int i = 0; i < 6; ++i) {
    if (!has(15 + i)) return;
    texts[i]->setText(line(15 + i));
  }
}

bool BoringR::saveState() {
  QStringList l;
  // Writes twenty lines in the order restoreState reads them: drive, folder, symbol, size, red,
  // green, blue, the two format options, Check1 to Check5, then Text2 to Text7.
  l << Drive1->drive() << Dir1->path() << Combo1->currentText() << Combo3->currentText();
  l << printForm(static_cast<double>(mark_red)) << printForm(static_cast<double>(mark_green))
    << printForm(static_cast<double>(mark_blue));
  l << printForm(Option1->isChecked()) << printForm(Option2->isChecked());
  for (QCheckBox* c : {Check1, Check2, Check3, Check4, Check5}) l << printForm(c->isChecked() ? 1.0 : 0.0);
  for (QLineEdit* t : {Text2, Text3, Text4, Text5, Text6, Text7}) l << t->text();
  return writeLines(programFile(QStringLiteral("bpass.tmp")), l);
}

void BoringR::showMarkColour() {
  QPalette p = Shape1->palette();
  p.setColor(QPalette::Window, QColor(mark_red, mark_green, mark_blue));
  Shape1->setPalette(p);
  Shape1->update();
}

void BoringR::Dir1_Change() { log_cache.clear(); }

void BoringR::Drive1_Change() { Dir1->setPath(Drive1->drive()); }

void BoringR::Command3_Click() { close(); }

void BoringR::Command4_Click() {
  const auto chosen = prompter().chooseColor(QColor(mark_red, mark_green, mark_blue));
  // A cancelled dialog leaves the colour as it was.
  if (!chosen) return;
  // Packs the colour with red in the low byte, so its six hex digits read BBGGRR. For example, red
  // 255, green 128 and blue 0 give 0080FF, and characters 1-2, 3-4 and 5-6 then yield blue 0,
  // green 128 and red 255.
  const int value = chosen->red() | (chosen->green() << 8) | (chosen->blue() << 16);
  QString hex = QStringLiteral("%1").arg(value, 6, 16, QLatin1Char('0')).toUpper();
  mark_blue = static_cast<int>(val(QStringLiteral("&H") + ansi_mid(hex, 1, 2)));
  mark_green = static_cast<int>(val(QStringLiteral("&H") + ansi_mid(hex, 3, 2)));
  mark_red = static_cast<int>(val(QStringLiteral("&H") + ansi_mid(hex, 5, 2)));
  showMarkColour();
}

void BoringR::Command1_Click() {
  const QString name = Text1->text();
  // An empty name is ignored without a message.
  if (name.isEmpty()) return;
  if (name.contains(QLatin1Char('.'))) {
    say(QStringLiteral("ファイル名に拡張子は付けないで下さい。"));
    return;
  }
  // The extension is added before the check, since the file will carry it.
  if (!isSafeComponent(name + QStringLiteral(".csv"))) {
    say(QStringLiteral("ファイル名に使えない文字があります(\\ / : や制御文字)。"), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  // The basic settings refuse such a point file, and its lines could not name it either.
  if (const QString unfit = cp932Unfit(name); !unfit.isEmpty()) {
    say(cp932Refusal(name, unfit, false), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  if (data_folder.isEmpty()) {
    say(QStringLiteral("データフォルダが分かりません。基本設定を行なって下さい。"), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  const QString folder = findCaseInsensitive(data_folder, QStringLiteral("chisou_men"));
  const QString path = joinPath(folder, name + QStringLiteral(".csv"));
  // An existing file is overwritten only after OK; it is then written empty, which clears its
  // points.
  if (fileExists(path) &&
      say(QStringLiteral("データのある同名のファイルが既に存在します。初期化しますか。"), MsgButtons::OkCancel,
          MsgIcon::Question) != MsgAnswer::Ok)
    return;
  QString error;
  if (!writeBytes(path, QByteArray(), &error)) {
    say(QStringLiteral("ファイルを作成できませんでした。\n") + path + QStringLiteral("\n") + error, MsgButtons::Ok,
        MsgIcon::Critical);
    return;
  }
  // Label3 and File2 then point at the new file's folder, so the file can be chosen at once.
  Label3->setPath(folder + QLatin1Char('/'));
  File2->refresh();
}

// Takes a snapshot of the filter controls; the bound texts go to passesFilters unparsed.
LogFilters BoringR::filters() const {
  LogFilters f;
  f.on = Check1->isChecked();
  f.byName = Check2->isChecked();
  f.byElevation = Check3->isChecked();
  f.byLength = Check4->isChecked();
  f.byAddress = Check5->isChecked();
  f.name = Text2->text();
  f.elevationFrom = Text3->text();
  f.elevationTo = Text4->text();
  f.lengthFrom = Text5->text();
  f.lengthTo = Text6->text();
  f.address = Text7->text();
  return f;
}

void BoringR::Command6_Click() {
  // Choices are saved before listing; a failed save only warns, and the listing goes on.
  if (!saveState())
    say(QStringLiteral("bpass.tmp を保存できませんでした。"), MsgButtons::Ok, MsgIcon::Warning);
  List1->clear();
  QStringList notes;
  // The cache holds the logs of one format: another format chosen lists its own logs.
  const LogFormat chosen = Option2->isChecked() && !Option1->isChecked() ? LogFormat::Bor : LogFormat::Xml;
  if (chosen != cacheFormat_) log_cache.clear();
  // The folder is scanned only when the cache is empty. A format change here or a folder change in
  // Dir1_Change empties it; otherwise a new listing only refilters the cached logs. A folder
  // without logs leaves the cache empty, so it is rescanned each time.
  if (log_count() == 0) {
    if (!File1->setPath(Dir1->path())) File1->clear();
    if (Option1->isChecked()) File1->setPattern(QStringLiteral("*.XML"));
    if (Option2->isChecked()) File1->setPattern(QStringLiteral("*.BOR"));
    const QStringList names = File1->names();
    // Label9 counts the files found, not the lines that pass the filters.
    Label9->setText(QString::number(names.size()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    List1->clear();
    cacheFormat_ = chosen;
    LogScan scan = scanLogs(chosen, Dir1->path(), names);
    log_cache = std::move(scan.entries);
    QApplication::restoreOverrideCursor();
    // log_cache holds at most kMaxCachedLogs entries; the note gives the number found and the
    // number listed.
    if (scan.files_found > kMaxCachedLogs)
      notes << QStringLiteral("柱状図が%1件あります。最初の%2件だけを一覧にします。")
                   .arg(scan.files_found)
                   .arg(kMaxCachedLogs);
    // Files whose names are not UTF-8 are left out of the scan, so they are counted, and up to 20
    // of them are named, in a note.
    const QStringList unnamed = namesNotInUtf8(Dir1->path(), chosen == LogFormat::Bor ? QStringLiteral(".BOR")
                                                                                       : QStringLiteral(".XML"));
    if (!unnamed.isEmpty())
      notes << QStringLiteral("ファイル名がUTF-8でない柱状図が%1件あり、読めないため一覧にしていません"
                              "(シフトJISの名前のままコピーされたファイルです)。ファイル名を付け直して下さい。\n  ")
                   .arg(unnamed.size()) +
                   unnamed.mid(0, 20).join(QStringLiteral("\n  "));
    if (!scan.unread.empty()) {
      QString s = QStringLiteral("読めなかった柱状図が%1件あります(値は空で一覧にします)。").arg(scan.unread.size());
      for (size_t i = 0; i < scan.unread.size() && i < 20; ++i)
        s += QStringLiteral("\n  %1: %2").arg(scan.unread[i].file_name, scan.unread[i].reason);
      if (scan.unread.size() > 20) s += QStringLiteral("\n  ほか%1件").arg(scan.unread.size() - 20);
      notes << s;
    }
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const LogFilters f = filters();
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(log_cache.size()));
  // listedNames_ is rebuilt in the same loop as the lines, so entry i holds the whole file name of
  // List1 line i.
  listedNames_.clear();
  for (const LogCacheEntry& e : log_cache) {
    if (!passesFilters(e, f)) continue;
    lines << listLine(e);
    listedNames_ << e.file_name;
  }
  List1->addItems(lines);
  QApplication::restoreOverrideCursor();
  // Notes wait until the list is filled and the cursor restored, and each one gets its own
  // message.
  for (const QString& n : notes) say(n, MsgButtons::Ok, MsgIcon::Warning);
}

QStringList BoringR::selectedLogNames() const {
  QStringList names;
  // When List1 no longer matches listedNames_ in count, this falls back to the first 22 characters
  // of the line, so a longer name is then cut.
  for (int i = 0; i < List1->count(); ++i)
    if (List1->item(i)->isSelected())
      names << (List1->count() == listedNames_.size() ? listedNames_[i] : listLineFileName(List1->item(i)->text()));
  return names;
}

void BoringR::Command2_Click() { registerLogs(false); }
void BoringR::Command5_Click() { registerLogs(true); }

void BoringR::registerLogs(bool append) {
  const QString file = File2->fileName();
  if (file.isEmpty()) {
    say(append ? QStringLiteral("柱状図を追加するファイルを選択して下さい。")
               : QStringLiteral("柱状図を登録するファイルを選択して下さい。"));
    return;
  }
  const QString question = append ? QStringLiteral("既存のファイルにボーリング柱状図を追加します。実行しますか。")
                                  : QStringLiteral("登録ファイルを新規に作成します。既存のデータは消去されます。実行しますか。");
  // Cancel ends the run before anything is saved or written.
  if (say(question, MsgButtons::OkCancel, MsgIcon::Question) != MsgAnswer::Ok) return;
  if (!saveState())
    say(QStringLiteral("bpass.tmp を保存できませんでした。"), MsgButtons::Ok, MsgIcon::Warning);
  const QString target = joinPath(File2->path(), file);
  // Uses the datum codes of registerBoringLogs: 1 when the main window shows WGS-84, otherwise 0;
  // Option6 is not read here.
  const int mapDatum = (mainOption7 && mainOption7()) ? 1 : 0;
  if (!append) Label13->show();
  // Progress is shown only for a new registration, as the count over the selection count in
  // Label11. repaint paints at once because the event loop does not run until registerBoringLogs
  // returns.
  auto progress = [this, append](int count) {
    if (append) return;
    Label13->setText(QString::number(count) + QLatin1Char('/') + Label11->text());
    Label13->repaint();
  };
  const RegistrationRun run =
      registerBoringLogs(selectedLogNames(), Dir1->path(), target, append, mapDatum,
                         RegistrationStyle{Combo1->currentText(), Combo3->currentText(), {mark_red, mark_green, mark_blue}},
                         progress);
  Label13->hide();
  // A datum stop and a write failure both leave the point file unchanged and end without the
  // summary.
  if (run.datumStopped) {
    say(QStringLiteral("柱状図の測地系が異なりますので登録を中止します。基本設定で測地系を変更して下さい。") +
            QStringLiteral("\n(%1)\n登録ファイルは変更していません。").arg(run.datumLog),
        MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  if (run.failed) {
    say(QStringLiteral("登録ファイルに書き込めませんでした。登録ファイルは変更していません。\n") + target +
            QStringLiteral("\n") + run.error,
        MsgButtons::Ok, MsgIcon::Critical);
    return;
  }
  // The map reads point files only in a full redraw: without one the new points stay unseen.
  if (run.written > 0 && Gamen_out) Gamen_out();
  // Any skipped log turns the report into a warning.
  say(QStringLiteral("ボーリング柱状図を登録しました。") + runSummary(run), MsgButtons::Ok,
      run.skipped.empty() ? MsgIcon::Information : MsgIcon::Warning);
}

}  // namespace vantrel
