// frm_SouzyoSet: registering and unregistering, the attribute panel, the displacement
// panels, the colours, saving and closing, and the copy from another model.
#include "strata/frm_SouzyoSet.h"

#include "core/cp932.h"
#include "core/csv.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "platform/file_lists.h"
#include "state/program_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel {

namespace {
// Turns a UTF-8 literal into a QString; every Japanese message in this file is built through it.
QString u(const char* s) { return QString::fromUtf8(s); }
const QString kChooseToAdd = u("追加登録する地層面ファイルを選択して下さい。");
const QString kAlready = u("選択した地層面ファイルは既に登録されています。");
}  // namespace

// A current item that is no longer selected counts as no choice: the result is then empty, and
// every caller treats empty as "nothing chosen".
QString frm_SouzyoSet::selectedText(QListWidget* list) const {
  QListWidgetItem* it = list->currentItem();
  return it && it->isSelected() ? it->text() : QString();
}

// Blank entries are skipped, so the counts, the insert positions and the saved order never include
// an empty name.
QStringList frm_SouzyoSet::registeredOrder() const {
  QStringList out;
  for (int e = 0; e < List2->count(); ++e)
    if (!List2->item(e)->text().isEmpty()) out << List2->item(e)->text();
  return out;
}

// Every entry is replaced and the cleared items take the selection with them, so callers set the
// current row again after the reload.
void frm_SouzyoSet::setRegistered(const QStringList& order) {
  List2->clear();
  List2->addItems(order);
}

bool frm_SouzyoSet::registrationFull() {
  // One row per surface: a surface beyond the last row would be lost at the next save.
  if (registeredOrder().size() < kSurfaceRows) return false;
  tell(QStringLiteral("登録できる面は %1 面までです。他の面の登録を削除してから追加して下さい。").arg(kSurfaceRows),
       QStringLiteral("At most %1 surfaces can be registered. Unregister another surface first.").arg(kSurfaceRows));
  return true;
}

bool frm_SouzyoSet::sameNameInOtherCase(const QString& name, const QStringList& names) {
  // Names that differ only in letter case share one .par (the files are found in any case),
  // so a second one would overwrite the first one's attributes.
  for (const QString& other : names) {
    // An identical name and a name that differs in more than letter case both pass. "Sand" against
    // "SAND" is refused, but "Sand" against "Sand" is not; exact duplicates are caught by the
    // callers.
    if (other == name || other.compare(name, Qt::CaseInsensitive) != 0) continue;
    tell(QStringLiteral("[%1] は [%2] と大文字・小文字だけが違います。同じファイルになるため使えません。").arg(name, other),
         QStringLiteral("[%1] differs from [%2] only in letter case; both would share one file, so it cannot be used.")
             .arg(name, other));
    return true;
  }
  return false;
}

bool frm_SouzyoSet::fitsCodePage(const QString& name) {
  // souzyo.dat and the .par lines are code page 932: another character would come back as
  // "?" and the name would no longer be the file's.
  const QString unfit = cp932Unfit(name);
  // An empty result means every character of the name has a code page 932 form.
  if (unfit.isEmpty()) return true;
  tell(cp932Refusal(name, unfit, false), cp932Refusal(name, unfit, true));
  return false;
}

bool frm_SouzyoSet::canRegister(const QString& name) {
  // The checks run in a fixed order: path component and field first, with the generic message,
  // then the code page, then a case twin among the registered names. Each later check tells the
  // user its own reason.
  if (isSafeComponent(name) && fitsInField(name))
    return fitsCodePage(name) && !sameNameInOtherCase(name, registeredOrder());
  tell(QStringLiteral("[%1] は面の名前に使えません (「,」や「/」「\\」などを含む名前は登録できません)。").arg(name),
       QStringLiteral("[%1] cannot be a surface name (names with \",\", \"/\", \"\\\" and the like cannot be registered).")
           .arg(name));
  return false;
}

// Registers the surface selected in List1 just above the selected List2 entry, or above the first
// entry when none is selected. It then saves and reloads, and selects the new entry.
void frm_SouzyoSet::Command1_Click() {
  // 1.
  if (programState().data_folder.isEmpty()) return;
  // 2.
  const QString n = selectedText(List1);
  if (n.isEmpty()) {
    tell(kChooseToAdd, QStringLiteral("Please Select Addition Stratum"));
    return;
  }
  // 3.
  for (QLabel* l : Label2) {
    if (l->text() == n) {
      tell(kAlready, QStringLiteral("Select Stratum has already registered. "));
      return;
    }
  }
  // The name is judged before fullness, so an unusable name gets its own message even when the
  // list is full.
  if (!canRegister(n) || registrationFull()) return;
  // 4, 5.
  int p = List2->currentRow();
  // With no selected entry the new surface goes above entry 0, the top of the stack.
  if (p < 0 || !List2->item(p)->isSelected()) p = 0;
  if (List2->count() > 0) {
    List2->setCurrentRow(p);
    const QString above = List2->item(p)->text();
    if (!ask(u("[") + above + u("]の上に[") + n + u("]を追加します。よろしいですか。"),
             QStringLiteral("[") + above + QStringLiteral("] is over the [") + n + QStringLiteral("]. Do it OK?")))
      return;
  }
  // 6. N goes directly before entry p; empty entries are dropped.
  QStringList order;
  int placed = 0;
  // Example: List2 holds A, B, C and p is 1, so order becomes A, N, B, C and placed is 1. placed
  // counts positions in order, which skips blank entries.
  for (int e = 0; e < List2->count(); ++e) {
    if (e == p) {
      placed = static_cast<int>(order.size());
      order << n;
    }
    if (!List2->item(e)->text().isEmpty()) order << List2->item(e)->text();
  }
  // With an empty List2 the loop never runs, so N becomes the only entry and no question is asked.
  if (List2->count() == 0) order << n;
  // 7.
  setRegistered(order);
  // When the save fails nothing more happens; chisou_set_w has already told the user why.
  if (!chisou_set_w()) return;
  fileset();
  // 8.
  for (int e = 0; e < List2->count(); ++e)
    if (List2->item(e)->text() == n) placed = e;
  if (placed < List2->count()) List2->setCurrentRow(placed);
  List1->setCurrentRow(-1);
}

// Appends the List1 selection below every registered surface. An empty List2 returns silently, so
// the first surface must be added with Command1.
void frm_SouzyoSet::Command17_Click() {
  // 1.
  if (programState().data_folder.isEmpty() || List2->count() == 0) return;
  // 2.
  const QString n = selectedText(List1);
  if (n.isEmpty()) {
    tell(kChooseToAdd, kChooseToAdd);
    return;
  }
  // 3.
  for (QLabel* l : Label2) {
    if (l->text() == n) {
      tell(kAlready, kAlready);
      return;
    }
  }
  if (!canRegister(n) || registrationFull()) return;
  // 4.
  const QString q = u("最下層に[") + n + u("]を追加します。よろしいですか。");
  if (!ask(q, q)) return;
  // 5.
  setRegistered(registeredOrder() << n);
  if (!chisou_set_w()) return;
  fileset();
  // 6.
  if (List2->count() > 0) List2->setCurrentRow(0);
  List1->setCurrentRow(-1);
}

// Unregisters only the selected List2 entry; the surface's files are not touched here.
void frm_SouzyoSet::Command28_Click() {
  const int sel = List2->currentRow();
  if (sel < 0 || !List2->item(sel)->isSelected()) {
    const QString m = u("登録削除する地層面ファイルを選択して下さい。");
    tell(m, m);
    return;
  }
  // The selection is checked before the data folder, so the "select" message appears even when no
  // folder is set.
  if (programState().data_folder.isEmpty()) return;
  QStringList order;
  for (int e = 0; e < List2->count(); ++e)
    if (e != sel) order << List2->item(e)->text();
  setRegistered(order);
  if (!chisou_set_w()) return;
  fileset();
  List2->setCurrentRow(-1);
  List1->setCurrentRow(-1);
}

void frm_SouzyoSet::Command15_Click() {
  if (programState().data_folder.isEmpty()) return;
  // Asked also with an entry selected: one press must not undo the whole registration.
  const QString q = u("登録をすべて削除します。実行してよろしいですか。");
  if (!ask(q, QStringLiteral("Every surface will be unregistered. Proceed?"))) return;
  // Saving the empty list writes a registration with no surfaces.
  List2->clear();
  if (!chisou_set_w()) return;
  fileset();
  List2->setCurrentRow(-1);
  List1->setCurrentRow(-1);
}

// Deletes every file of the surface selected in List1, after checking the folder and the name,
// checking that the folder is still the loaded one, and asking the user.
void frm_SouzyoSet::Command3_Click() {
  const QString n = selectedText(List1);
  if (n.isEmpty()) {
    tell(u("削除する地層面ファイルを選択して下さい。"), QStringLiteral("Please Select Delete Stratum"));
    return;
  }
  const QString data = programState().data_folder;
  if (data.isEmpty() || !isSafeComponent(n) || !sameFolderAsLoaded()) return;
  if (!ask(u("[") + n + u("]をすべて削除します。本当に削除を実行しますか。"), QStringLiteral("Delete it really?"))) return;
  // The extension is matched in any case, as grids are written ".GXY" and listed as ".gxy";
  // the name in another case only when it is no other surface's (a twin "SAND" of "Sand"
  // keeps its files). A file that cannot be deleted is passed over.
  const QString folder = chisouMenFolder(data);
  // The twins are passed to each file search, so a file that belongs to a surface spelt in another
  // case is not matched.
  const QStringList twins = twinsOf(n);
  for (const QString& f : surfaceFiles(folder, n, QStringLiteral("csv"), twins)) QFile::remove(f);
  for (const QString& f : surfaceFiles(folder, n, QStringLiteral("par"), twins)) QFile::remove(f);
  for (const QString& f : surfaceFiles(joinPath(folder, QStringLiteral("grid")), n, QStringLiteral("gxy"), twins))
    QFile::remove(f);
  // The lists are rebuilt so the deleted surface no longer appears in List1.
  fileset();
  fillGridLists();
  List1->setCurrentRow(-1);
}

// An enabled, empty Text15 tells Command12 that a new name is being made, which turns on its
// case-twin check.
void frm_SouzyoSet::Command27_Click() {
  Text15->setText(QString());
  Text15->setEnabled(true);
  Frame3->show();
  Frame3->raise();
}

// Text15 is disabled because it holds a name that already has files, and Command12 then skips the
// case-twin check.
void frm_SouzyoSet::Command14_Click() {
  const QString n = selectedText(List1);
  if (n.isEmpty()) {
    const QString m = u("属性を設定する未登録面を選択して下さい。");
    tell(m, m);
    return;
  }
  Text15->setText(n);
  Text15->setEnabled(false);
  Frame3->show();
  Frame3->raise();
}

void frm_SouzyoSet::Command12_Click() {
  // 1.
  const QString name = Text15->text().trimmed();
  if (name.isEmpty()) return;
  const QString data = programState().data_folder;
  if (data.isEmpty()) {
    tell(u("データフォルダが設定されていません。基本設定で設定して下さい。"),
         QStringLiteral("No data folder is set. Set one in the basic settings."));
    return;
  }
  // When the data folder changed, the window reloads the new model and nothing is written.
  if (!sameFolderAsLoaded()) return;
  // The name becomes the file name and field 3: one path component, and no "," or "."
  // (the lists cut names at their first ".").
  if (!isSurfaceName(name)) {
    tell(u("面の名前に「,」「.」「/」「\\」「:」や制御文字は使えません。"),
         QStringLiteral("A surface name cannot hold \",\", \".\", \"/\", \"\\\", \":\" or control characters."));
    return;
  }
  if (!fitsCodePage(name)) return;
  // A new name may not take over the .par of a surface spelt in another case.
  if (Text15->isEnabled() &&
      sameNameInOtherCase(name, baseNamesWithExtension(chisouMenFolder(data), QStringLiteral("par")) + registeredOrder()))
    return;
  const QString kind = Combo2->currentText();
  if (!fitsInField(kind)) {
    tell(u("属性に「,」(カンマ) は使えません。"), QStringLiteral("A kind cannot hold a comma."));
    return;
  }
  // 2, 3, 4.
  makeFolders(chisouMenFolder(data));
  const QString path = surfaceFilePath(data, name, QStringLiteral("par"), twinsOf(name));
  // Fields 4 to 6 of an existing file's first line are carried into the new line. Every other
  // field is reset to the values below, and a missing or empty file leaves those three at
  // FieldArray's initial values.
  FieldArray f(50);
  if (fileExists(path)) {
    if (auto read = readLines(path); read && !read->isEmpty()) csv_split(read->first(), f);
  }
  // 5.
  const QString line = QStringList{QStringLiteral("1"), QStringLiteral("1"), name, f[4], f[5], f[6], kind,
                                   QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1.5")}
                           .join(QLatin1Char(','));
  QString error;
  if (!writeLines(path, {line}, &error)) {
    tell(QStringLiteral("[%1].par を書き込めません。").arg(name) + error,
         QStringLiteral("[%1].par could not be written. ").arg(name) + error);
    return;
  }
  // 6.
  fileset();
  Frame3->hide();
}

// The row's kind picks the panel: Frame7, Frame2 or Frame6. detail_row is set first, so it is set
// even when no kind matches.
void frm_SouzyoSet::Command11_Click(int index) {
  if (index < 0 || index >= kSurfaceRows) return;
  // 1.
  detail_row = index;
  const QString kind = Combo1[size_t(index)]->currentText();
  const size_t r = size_t(index);
  if (kind == u("活断層")) {
    // A row with no List2 entry has no surface whose .dac could be read, so the active-fault panel
    // stays closed.
    if (index >= List2->count()) return;
    const QString data = programState().data_folder;
    const QString surface = List2->item(index)->text();
    // 2.1, 2.2
    for (int k = 0; k < kSurfaceRows; ++k) {
      Label23[size_t(k)]->setText(k < List2->count() ? List2->item(k)->text() : QString());
      for (QLineEdit* t : {Text10[size_t(k)], Text11[size_t(k)], Text12[size_t(k)], Text13[size_t(k)],
                           Text14[size_t(k)], Text16[size_t(k)]})
        t->clear();
      Combo4[size_t(k)]->setEditText(QString());
      Combo5[size_t(k)]->setEditText(QString());
    }
    // 2.3, 2.4. The last line of a surface wins; every line is read.
    if (!data.isEmpty() && isSafeComponent(surface)) {
      const QString path = surfaceFilePath(data, surface, QStringLiteral("dac"), twinsOf(surface));
      if (fileExists(path)) {
        for (const QString& line : readLines(path).value_or(QStringList())) {
          const DisplacementLine d = parseDisplacementLine(line);
          for (int k = 0; k < kSurfaceRows; ++k) {
            const size_t kk = size_t(k);
            // Lines are matched to the rows by name. A blank name never fills an unused row, and a
            // later line for the same name overwrites an earlier one.
            if (Label23[kk]->text().isEmpty() || Label23[kk]->text() != d.name) continue;
            Text10[kk]->setText(d.cells[0]);
            Text11[kk]->setText(d.cells[1]);
            Text12[kk]->setText(d.cells[2]);
            Combo4[kk]->setEditText(d.cells[3]);
            Text13[kk]->setText(d.cells[4]);
            Text14[kk]->setText(d.cells[5]);
            Text16[kk]->setText(d.cells[6]);
            Combo5[kk]->setEditText(d.cells[7]);
          }
        }
      }
    }
    frame7Row = index;
    Frame7->show();
    Frame7->raise();
  }
  // 3.
  if (kind == u("断層")) {
    // Columns 1 to 6 of the row's displacement table fill Text6[0..5], column 7 fills Text9 and
    // column 8 fills Text18; column 0 is not shown.
    for (int c = 0; c < 6; ++c) Text6[size_t(c)]->setText(displacement_table[r][size_t(c + 1)]);
    Text9->setText(displacement_table[r][7]);
    Text18->setText(displacement_table[r][8]);
    frame2Row = index;
    Frame2->show();
    Frame2->raise();
  }
  // 4.
  if (kind == u("変形")) {
    // Only the surfaces below this one in List2 are offered. For example, with A, B, C, D and row
    // B, the choices are C and D.
    Combo3->clear();
    const QString self = index < List2->count() ? List2->item(index)->text() : QString();
    bool after = false;
    for (int e = 0; e < List2->count(); ++e) {
      if (after) Combo3->addItem(List2->item(e)->text());
      if (!after && List2->item(e)->text() == self) after = true;
    }
    // The deformation panel uses columns 1 to 3 and 8, the same columns that the fault panel
    // fills.
    for (int c = 0; c < 3; ++c) Text6[size_t(6 + c)]->setText(displacement_table[r][size_t(c + 1)]);
    Combo3->setEditText(displacement_table[r][8]);
    frame6Row = index;
    Frame6->show();
    Frame6->raise();
  }
}

namespace {
// An empty list passes.
bool allFit(const QStringList& texts) {
  for (const QString& t : texts)
    if (!fitsInField(t)) return false;
  return true;
}
}  // namespace

// The confirm buttons store into the row whose panel is open, even when another row's
// button was pressed meanwhile.
void frm_SouzyoSet::Command9_Click() {
  // Without an opened fault panel there is no row to store into.
  if (!frame2Row) return;
  QStringList texts{Text9->text(), Text18->text()};
  for (int c = 0; c < 6; ++c) texts << Text6[size_t(c)]->text();
  // Every text is checked before any is stored, so a refusal leaves the row as it was.
  if (!allFit(texts)) {
    tell(u("移動量に「,」(カンマ) は使えません。"), QStringLiteral("A displacement cannot hold a comma."));
    return;
  }
  auto& row = displacement_table[size_t(*frame2Row)];
  for (int c = 0; c < 6; ++c) row[size_t(c + 1)] = Text6[size_t(c)]->text();
  row[7] = Text9->text();
  row[8] = Text18->text();
  Frame2->hide();
}

void frm_SouzyoSet::Command23_Click() {
  if (!frame6Row) return;
  const QStringList texts{Text6[6]->text(), Text6[7]->text(), Text6[8]->text(), Combo3->currentText()};
  if (!allFit(texts)) {
    tell(u("移動量と変形開始面に「,」(カンマ) は使えません。"),
         QStringLiteral("A displacement or start surface cannot hold a comma."));
    return;
  }
  auto& row = displacement_table[size_t(*frame6Row)];
  for (int c = 0; c < 3; ++c) row[size_t(c + 1)] = Text6[size_t(6 + c)]->text();
  // Columns 4 to 6 hold fault values only, so they are cleared here, while column 7 keeps what it
  // held.
  row[4].clear();
  row[5].clear();
  row[6].clear();
  row[8] = Combo3->currentText();
  Frame6->hide();
}

// Writes the active-fault panel into the .dac of the surface in the panel's row; a failed folder
// check may reload the window instead.
void frm_SouzyoSet::Command25_Click() {
  if (!frame7Row || !sameFolderAsLoaded()) return;
  const QString data = programState().data_folder;
  const QString surface = *frame7Row < List2->count() ? List2->item(*frame7Row)->text() : QString();
  if (data.isEmpty() || !isSafeComponent(surface)) {
    tell(u("活断層の面が登録されていないため保存できません。"),
         QStringLiteral("The active-fault surface is not registered; nothing was saved."));
    return;
  }
  // 3. From the last row up.
  QStringList lines;
  // Rows are written bottom first, so the file lists the surfaces in the reverse of the panel's
  // order; rows without a label are left out.
  for (int i = kSurfaceRows - 1; i >= 0; --i) {
    const size_t k = size_t(i);
    if (Label23[k]->text().isEmpty()) continue;
    DisplacementLine d;
    d.name = Label23[k]->text();
    d.cells = {Text10[k]->text(), Text11[k]->text(), Text12[k]->text(), Combo4[k]->currentText(),
               Text13[k]->text(), Text14[k]->text(), Text16[k]->text(), Combo5[k]->currentText()};
    // One comma in any row stops the whole save before the file is touched.
    if (!allFit(QStringList(d.cells.begin(), d.cells.end()))) {
      tell(QStringLiteral("[%1] の移動量に「,」(カンマ) は使えません。").arg(d.name),
           QStringLiteral("The displacements of [%1] cannot hold a comma.").arg(d.name));
      return;
    }
    lines << formatDisplacementLine(d);
  }
  makeFolders(chisouMenFolder(data));
  QString error;
  const QString path = surfaceFilePath(data, surface, QStringLiteral("dac"), twinsOf(surface));
  // With no labelled row an empty file is still written, so an earlier .dac does not keep its old
  // lines.
  const bool ok = lines.isEmpty() ? writeBytes(path, QByteArray(), &error) : writeLines(path, lines, &error);
  if (!ok) {
    tell(QStringLiteral("[%1].dac を書き込めません。").arg(surface) + error,
         QStringLiteral("[%1].dac could not be written. ").arg(surface) + error);
    return;
  }
  Frame7->hide();
}

void frm_SouzyoSet::Command8_Click(int index) {
  if (index < 0 || index >= kSurfaceRows) return;
  // A cancelled dialog changes nothing; any confirmed colour is taken, black too.
  const std::optional<QColor> c = prompter().chooseColor(lastColour_);
  // An invalid colour is treated like a cancelled dialog.
  if (!c || !c->isValid()) return;
  lastColour_ = *c;
  const size_t r = size_t(index);
  Text2[r]->setText(QString::number(c->red()));
  Text3[r]->setText(QString::number(c->green()));
  Text4[r]->setText(QString::number(c->blue()));
  // The swatch is rebuilt from the three components, so it is always opaque whatever alpha the
  // dialog returned.
  Shape1[r]->setFillColor(QColor(c->red(), c->green(), c->blue()));
}

void frm_SouzyoSet::Command29_Click() {
  if (programState().data_folder.isEmpty()) return;
  // The result is not used: chisou_set_w tells the user about a failure itself.
  chisou_set_w();
}

void frm_SouzyoSet::menu_w_Click() {
  if (programState().data_folder.isEmpty()) return;
  // The window closes only when the save succeeded, so a refused save keeps the unsaved rows on
  // screen.
  if (chisou_set_w()) close();
}

void frm_SouzyoSet::menu_close_Click() { close(); }

// With a data folder set, the chooser starts there; otherwise it keeps its previous place.
void frm_SouzyoSet::menu_copy_Click() {
  const QString data = programState().data_folder;
  if (!data.isEmpty()) {
    Drive1->setDriveText(data);
    Dir1->setPath(data);
  }
  Frame5->show();
  Frame5->raise();
}

void frm_SouzyoSet::Drive1_Change() { Dir1->setPath(Drive1->drive()); }

// Copies souzyo.dat and chisou_no.Dat from another model's chisou_men into the current one,
// keeping .bak copies, then rereads the settings.
void frm_SouzyoSet::Command21_Click() {
  if (!sameFolderAsLoaded()) return;
  const QString data = programState().data_folder;
  const QString source = Dir1->path();
  if (data.isEmpty() || source.isEmpty()) {
    tell(u("コピー先またはコピー元のフォルダがありません。"), QStringLiteral("There is no folder to copy from or to."));
    return;
  }
  const QString from = chisouMenFolder(source);
  const QString to = chisouMenFolder(data);
  // canonicalFilePath is empty for a missing folder, so the exists test keeps two missing folders
  // from being refused as the same one.
  if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath() && QFileInfo(from).exists()) {
    tell(u("コピー元が現在のモデルと同じフォルダです。別のモデルのデータフォルダを選んで下さい。"),
         QStringLiteral("That is the current model's folder. Choose the data folder of another model."));
    return;
  }
  const QStringList names{QStringLiteral("chisou_no.Dat"), QStringLiteral("souzyo.dat")};
  QStringList sources, targets;
  for (const QString& n : names) {
    const QString s = findCaseInsensitive(from, n);
    // A name found in neither case is left out, so only existing source files are copied.
    if (!QFileInfo(s).isFile()) continue;
    sources << s;
    // The target is matched in any letter case, so an existing file spelt otherwise is overwritten
    // rather than joined by a second file.
    targets << findCaseInsensitive(to, n);
  }
  if (sources.isEmpty()) {
    tell(u("選んだフォルダの chisou_men に souzyo.dat も chisou_no.Dat もありません。何もコピーしませんでした。"),
         QStringLiteral("The chosen folder's chisou_men holds neither souzyo.dat nor chisou_no.Dat; nothing was copied."));
    return;
  }
  // Overwriting the current settings is asked first; the old files are kept as .bak.
  bool overwrites = false;
  // The question is asked only when at least one target file already exists.
  for (const QString& t : targets) overwrites = overwrites || QFileInfo(t).isFile();
  if (overwrites &&
      !ask(u("現在のモデルの地層面設定を上書きします。元のファイルは .bak として残します。よろしいですか。"),
           QStringLiteral("The current model's stratum settings will be overwritten; the old files are kept as .bak. "
                          "Proceed?")))
    return;
  makeFolders(to);
  QStringList failed;
  for (qsizetype k = 0; k < sources.size(); ++k) {
    // A source that cannot be read within kTextFileLimit is listed as failed, and its target stays
    // untouched.
    const FileRead src = readBoundedFile(sources[k], kTextFileLimit);
    if (!src.ok()) {
      failed << sources[k];
      continue;
    }
    const QByteArray& bytes = src.bytes;
    QString error;
    if (QFileInfo(targets[k]).isFile()) {
      const FileRead old = readBoundedFile(targets[k], kTextFileLimit);
      // The old file is backed up first; if that fails, this file is skipped and its target is
      // kept.
      if (!old.ok() || !writeBytes(targets[k] + QStringLiteral(".bak"), old.bytes, &error)) {
        failed << targets[k] + QStringLiteral(".bak ") + error;
        continue;  // no copy over a file whose backup failed
      }
    }
    if (!writeBytes(targets[k], bytes, &error)) failed << targets[k] + QLatin1Char(' ') + error;
  }
  if (!failed.isEmpty()) {
    tell(u("次のファイルをコピーできませんでした: ") + failed.join(QStringLiteral(" / ")),
         QStringLiteral("These files could not be copied: ") + failed.join(QStringLiteral(" / ")));
  }
  // The settings are reread even after a partial failure, so the window shows what is now on disk.
  chisou_set_r();
  fileset();
  Frame5->hide();
}

}  // namespace vantrel
