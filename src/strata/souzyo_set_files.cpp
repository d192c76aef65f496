// frm_SouzyoSet: the stratum files. chisou_set_w saves the rows and souzyo.dat, chisou_set_r
// loads them, fileset lists the unregistered surfaces.
#include "strata/frm_SouzyoSet.h"

#include "core/basic_number.h"
#include "core/csv.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QDir>

namespace vantrel {

namespace {
// Maps 0 and 1 to unchecked and checked; any other saved value, such as the 2 that checkBoxValue
// gives for an unreadable field, shows as the partial state.
Qt::CheckState checkState(int v) { return v == 0 ? Qt::Unchecked : v == 1 ? Qt::Checked : Qt::PartiallyChecked; }
// Inverse of checkState, so a row written and read back keeps all three states, with partial saved
// as 2.
int checkValue(const QCheckBox* c) {
  return c->checkState() == Qt::Unchecked ? 0 : c->checkState() == Qt::Checked ? 1 : 2;
}
}  // namespace

void frm_SouzyoSet::tell(const QString& japanese, const QString& english) {
  prompter().message(tr2(japanese, english), QString(), MsgButtons::Ok, MsgIcon::Warning);
}

// True only when the user answers OK; any other answer gives false.
bool frm_SouzyoSet::ask(const QString& japanese, const QString& english) {
  return prompter().message(tr2(japanese, english), QString(), MsgButtons::OkCancel,
                            MsgIcon::Question) == MsgAnswer::Ok;
}

// Gathers row i into one record for the file writer. The flatness saved is Text17's, not
// Heitanritsu's. Colour detail, gradation, the scales and the displacements come from per-row
// arrays rather than widgets, so they carry whatever fillRow last stored.
SurfaceAttributes frm_SouzyoSet::rowValues(int i) const {
  SurfaceAttributes a;
  const size_t r = size_t(i);
  a.number = Text1[r]->text();
  a.name = Label2[r]->text();
  a.red = Text2[r]->text();
  a.green = Text3[r]->text();
  a.blue = Text4[r]->text();
  a.kind = Combo1[r]->currentText();
  a.wireFrame = checkValue(WireFrame[r]);
  a.weighted = checkValue(suii_sw[r]);
  a.flatness = Text17[r]->text();
  a.flatness2 = Heitanritsu2[r]->currentText();
  a.colourDetail = colour_detail_flag[r];
  a.gradation = gradation_flag[r];
  a.scaleElevation = scale_elevation[r];
  a.scaleColour = scale_colour[r];
  a.displacement = displacement_table[r];
  a.slope = checkValue(nori_sw[r]);
  return a;
}

// Inverse of rowValues, except that Text1 is left to the caller, which numbers the rows. The
// swatch goes through colourComponent, so a box reading 300 paints as 255 while the text stays.
// Flatness fills both Text17 and Heitanritsu.
void frm_SouzyoSet::fillRow(int m, const SurfaceAttributes& a) {
  const size_t r = size_t(m);
  Label2[r]->setText(a.name);
  Text2[r]->setText(a.red);
  Text3[r]->setText(a.green);
  Text4[r]->setText(a.blue);
  Shape1[r]->setFillColor(QColor(colourComponent(a.red), colourComponent(a.green), colourComponent(a.blue)));
  Combo1[r]->setEditText(a.kind);
  WireFrame[r]->setCheckState(checkState(a.wireFrame));
  suii_sw[r]->setCheckState(checkState(a.weighted));
  Text17[r]->setText(a.flatness);
  Heitanritsu[r]->setEditText(a.flatness);
  Heitanritsu2[r]->setEditText(a.flatness2);
  colour_detail_flag[r] = a.colourDetail;
  gradation_flag[r] = a.gradation;
  scale_elevation[r] = a.scaleElevation;
  scale_colour[r] = a.scaleColour;
  displacement_table[r] = a.displacement;
  nori_sw[r]->setCheckState(checkState(a.slope));
}

bool frm_SouzyoSet::rowTextsFit() {
  // The files separate fields by commas alone: a comma typed into a box would shift every
  // later field of the line, so such a text is refused before anything is written.
  for (int i = 0; i < kSurfaceRows; ++i) {
    // Empty rows are never saved, so their texts are not checked.
    if (Label2[size_t(i)]->text().isEmpty()) continue;
    const SurfaceAttributes a = rowValues(i);
    QStringList texts{a.number, a.name, a.red, a.green, a.blue, a.kind, a.flatness, a.flatness2};
    // Only indices 1..6 and 1..8 are checked, because those are the only ones the file layout
    // writes.
    for (int j = 1; j <= 6; ++j) texts << a.scaleElevation[size_t(j)];
    for (int c = 1; c <= 8; ++c) texts << a.displacement[size_t(c)];
    for (const QString& t : texts) {
      if (fitsInField(t)) continue;
      tell(QStringLiteral("[%1] の設定に「,」(カンマ) または改行が含まれています。取り除いてから保存して下さい。").arg(a.name),
           QStringLiteral("A setting of [%1] holds a comma or a line break. Remove it, then save.").arg(a.name));
      // Only the first bad text is reported, and the save stops before any file is touched.
      return false;
    }
  }
  return true;
}

// Blanks the visible widgets of every row. The per-row arrays and the Heitanritsu boxes keep their
// values until fillRow overwrites them.
void frm_SouzyoSet::clearRows() {
  for (int i = 0; i < kSurfaceRows; ++i) {
    const size_t r = size_t(i);
    Text1[r]->clear();
    Label2[r]->clear();
    Text2[r]->clear();
    Text3[r]->clear();
    Text4[r]->clear();
    Combo1[r]->setEditText(QString());
    Text17[r]->clear();
    Shape1[r]->setFillColor(Qt::white);
    WireFrame[r]->setCheckState(Qt::Unchecked);
    suii_sw[r]->setCheckState(Qt::Unchecked);
  }
}

// Guards a save against a data folder changed elsewhere after this window loaded; cleanPath makes
// "D:/m/" and "D:/m" compare equal. On a change the window reloads everything from the new folder
// and returns false, so the caller stops instead of writing the old rows into the new folder.
bool frm_SouzyoSet::sameFolderAsLoaded() {
  const QString data = programState().data_folder;
  if (QDir::cleanPath(data) == QDir::cleanPath(loadedFolder_)) return true;
  tell(QStringLiteral("基本設定でデータフォルダが変わりました。この画面は新しいフォルダのモデルを読み込み直しました"
                      "(前のモデルの保存していない変更は保存していません)。もう一度操作して下さい。"),
       QStringLiteral("The data folder was changed in the basic settings. This window has read the new folder's model "
                      "(unsaved changes of the former model were not saved). Please do it again."));
  // Recorded before the reload, so the next call sees the new folder as the loaded one.
  loadedFolder_ = data;
  Frame2->hide();
  Frame6->hide();
  Frame7->hide();
  List2->clear();
  clearRows();
  chisou_set_r();
  fileset();
  fillGridLists();
  return false;
}

// Saves in a fixed order: each row's .par file, then souzyo.dat built from those files, then a
// reload so the rows show what the files now hold. It returns false after a message on any
// failure, and without a message when no data folder is set.
bool frm_SouzyoSet::chisou_set_w() {
  const QString data = programState().data_folder;
  // 1.
  if (data.isEmpty()) return false;
  if (!sameFolderAsLoaded()) return false;
  if (!rowTextsFit()) return false;
  // 2. The rows in use form one block from row 0.
  int n = 0;
  for (int i = 0; i < kSurfaceRows; ++i)
    if (!Label2[size_t(i)]->text().isEmpty()) ++n;
  // 3.
  makeFolders(chisouMenFolder(data));
  // Writes only rows 0..n-1, so it relies on the filled rows being contiguous from the top. Any
  // .par file already written stays when a later one fails.
  for (int i = 0; i < n; ++i) {
    const QString name = Label2[size_t(i)]->text();
    QString error;
    if (!isSafeComponent(name) ||
        !writeLines(surfaceFilePath(data, name, QStringLiteral("par"), twinsOf(name)),
                    {formatSurfaceAttributeLine(rowValues(i))}, &error)) {
      tell(QStringLiteral("[%1].par を書き込めません。保存を中止しました。%2").arg(name, error),
           QStringLiteral("[%1].par could not be written; nothing more was saved. %2").arg(name, error));
      return false;
    }
  }
  // 4, 5. souzyo.dat from the bottom (the last entry) up.
  QStringList lines;
  const int entries = List2->count();
  // Walks List2 from its last entry, which gets position 1. With 3 entries, e = 2, 1, 0 give k =
  // 1, 2, 3, so List2's first entry becomes the file's last line with the highest number, the
  // order chisou_set_r reads back.
  for (int e = entries - 1; e >= 0; --e) {
    const QString name = List2->item(e)->text();
    const int k = entries - e;
    QString parLine;
    const QString par = name.isEmpty() ? QString() : surfaceFilePath(data, name, QStringLiteral("par"), twinsOf(name));
    // The stacked line is copied from the surface's .par file as just written, so souzyo.dat
    // agrees with the .par files; a listed surface without a readable .par file gets a default
    // white line.
    if (!par.isEmpty() && isSafeComponent(name) && fileExists(par)) {
      if (auto read = readLines(par); read && !read->isEmpty()) parLine = read->first();
    }
    if (parLine.isEmpty()) parLine = defaultAttributeLine(name, k);
    lines << souzyoLineOf(parLine, k);
  }
  QString error;
  // With no entries an empty souzyo.dat is still written, so a cleared list is saved as cleared.
  const bool written = lines.isEmpty() ? writeBytes(souzyoPath(data), QByteArray(), &error)
                                       : writeLines(souzyoPath(data), lines, &error);
  if (!written) {
    tell(QStringLiteral("souzyo.dat を書き込めません。") + error, QStringLiteral("souzyo.dat could not be written. ") + error);
    return false;
  }
  // 6.
  clearRows();
  // 7.
  chisou_set_r();
  return true;
}

// Loads souzyo.dat into the list and the rows. The file's last line is the top of the stack: it
// becomes List2's first entry and row 0, numbered with the highest position.
void frm_SouzyoSet::chisou_set_r() {
  const QString data = programState().data_folder;
  // 1.
  const auto read = readSouzyoLines(data, 40);
  // Only the first 40 lines of the file are read. Without a file or a data folder this returns
  // here, and the rows and list keep their earlier contents.
  if (!read) return;
  // 2.
  for (int i = 0; i < kSurfaceRows; ++i) {
    const size_t r = size_t(i);
    Text1[r]->clear();
    Label2[r]->clear();
    Text2[r]->clear();
    Text3[r]->clear();
    Text4[r]->clear();
    Combo1[r]->setEditText(QString());
    Heitanritsu[r]->setEditText(QString());
    Heitanritsu2[r]->setEditText(QString());
    Shape1[r]->setFillColor(Qt::white);
  }
  // 3.
  List2->clear();
  // 4. A name that cannot be a file name never had a .par; it is left out and told.
  QStringList lines, refused, beyond;
  for (const QString& line : *read) {
    const QString name = surfaceNameOf(line);
    // Blank names pass through so their lines stay in the stack. A name that isSafeComponent
    // rejects, or one holding a comma or line break, is dropped and named in a message after
    // loading.
    if (!name.trimmed().isEmpty() && (!isSafeComponent(name) || !fitsInField(name))) {
      refused << name;
      continue;
    }
    lines << line;
    // Out-of-range values are gathered with their surface name for a single message after loading.
    for (const QString& v : numbersBeyondRange(line)) beyond << QStringLiteral("[%1] %2").arg(name, v);
  }
  // 5.
  int total = 0, named = 0;
  // named counts every named line; total is the same count capped at kSurfaceRows and becomes the
  // number shown on row 0.
  for (const QString& line : lines) {
    if (surfaceNameOf(line).isEmpty()) continue;
    ++named;
    if (total < kSurfaceRows) ++total;
  }
  // 6. From the top of the stack down.
  int m = 0;
  // With total 3, rows 0, 1 and 2 show 3, 2 and 1. Filling stops once kSurfaceRows rows are used,
  // so lower lines reach neither the rows nor List2, and the next save drops them, as the message
  // below says.
  for (qsizetype l = lines.size() - 1; l >= 0 && m < kSurfaceRows; --l) {
    const SurfaceAttributes a = parseSurfaceAttributeLine(lines[l]);
    bool listed = false;
    // List2 keeps one entry per name. A line with an empty name skips this search and is always
    // added, and a whitespace-only name is listed but gets no row.
    for (int e = 0; e < List2->count() && !a.name.isEmpty(); ++e) listed = listed || List2->item(e)->text() == a.name;
    if (!listed) List2->addItem(a.name);
    if (a.name.trimmed().isEmpty()) continue;
    fillRow(m, a);
    Text1[size_t(m)]->setText(QString::number(total - m));
    ++m;
  }
  if (named > kSurfaceRows) {
    tell(QStringLiteral("souzyo.dat には %1 面が登録されています。この画面は上から %2 面までを扱います。"
                        "次の保存で下の %3 面は登録から外れます (.par ファイルは残ります)。")
             .arg(named)
             .arg(kSurfaceRows)
             .arg(named - kSurfaceRows),
         QStringLiteral("souzyo.dat registers %1 surfaces; this window holds the top %2. The next save leaves the "
                        "lowest %3 out of the registration (their .par files stay).")
             .arg(named)
             .arg(kSurfaceRows)
             .arg(named - kSurfaceRows));
  }
  if (!refused.isEmpty()) {
    tell(QStringLiteral("souzyo.dat の次の名前はファイル名にできないため読み込みませんでした: ") + refused.join(QStringLiteral(" / ")),
         QStringLiteral("These names in souzyo.dat cannot be file names and were not loaded: ") +
             refused.join(QStringLiteral(" / ")));
  }
  if (!beyond.isEmpty()) {
    tell(QStringLiteral("次の値は扱える数の範囲を超えているため 0 として読み込みました。保存すると 0 になります:\n") +
             messageList(beyond, false),
         QStringLiteral("These values lie beyond the range of numbers and were read as 0; a save keeps 0:\n") +
             messageList(beyond, true));
  }
  // 7.
  if (List2->count() == 0) fileset();
  // Runs after the rows are filled, since it reads their names through registeredAndRowNames.
  tellCaseTwins();
}

// Starts with the registered order, then adds each row name not yet in it, so a surface typed into
// a row but not yet saved also counts when names are matched by case.
QStringList frm_SouzyoSet::registeredAndRowNames() const {
  QStringList out = registeredOrder();
  for (int i = 0; i < kSurfaceRows; ++i) {
    const QString n = Label2[size_t(i)]->text();
    if (!n.isEmpty() && !out.contains(n)) out << n;
  }
  return out;
}

// Returns the base names of .par files in the chisou_men folder; without a data folder the list is
// empty.
QStringList frm_SouzyoSet::parsOnDisk() const {
  const QString data = programState().data_folder;
  return data.isEmpty() ? QStringList() : baseNamesWithExtension(chisouMenFolder(data), QStringLiteral("par"));
}

QStringList frm_SouzyoSet::twinsOf(const QString& name) const {
  return caseTwinsOf(name, registeredAndRowNames(), parsOnDisk());
}

// The groups, joined into one string, serve as a key, so the same set of twins is told once rather
// than on every reload. An empty set resets the key, so twins that come back are told again.
void frm_SouzyoSet::tellCaseTwins() {
  const QStringList groups = caseTwinGroups(registeredAndRowNames(), parsOnDisk());
  const QString key = groups.join(QLatin1Char('\n'));
  if (key == toldTwins_) return;
  toldTwins_ = key;
  if (groups.isEmpty()) return;
  tell(QStringLiteral("次の地層面は名前の大文字・小文字だけが異なります。別々の面としてそれぞれのファイルを使い、"
                      "統合も削除もしません。一方の名前を変えるか不要な面を削除して下さい:\n") +
           messageList(groups, false),
       QStringLiteral("These surfaces differ only in the letter case of their names. Each keeps its own files; none is "
                      "merged or deleted. Rename one or delete the one not needed:\n") +
           messageList(groups, true));
}

// Refills List1 with the .par files that belong to no surface: those not claimed by a registered
// name of another case and not equal to any row name or List2 entry. List1 is cleared first, so
// without a data folder it ends empty.
void frm_SouzyoSet::fileset() {
  List1->clear();
  const QString data = programState().data_folder;
  if (data.isEmpty()) return;
  // A .par spelt otherwise than a registered surface without a .par of its own is that
  // surface's file, not one more surface.
  for (const QString& base : unclaimedParNames(registeredAndRowNames(), parsOnDisk())) {
    bool registered = false;
    for (int i = 0; i < kSurfaceRows && !registered; ++i) registered = Label2[size_t(i)]->text() == base;
    for (int e = 0; e < List2->count() && !registered; ++e) registered = List2->item(e)->text() == base;
    if (!registered) List1->addItem(base);
  }
  tellCaseTwins();
}

}  // namespace vantrel
