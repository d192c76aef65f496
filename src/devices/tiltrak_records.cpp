// The clinometer window's record files, spreadsheet CSV and stereonet files.
#include "devices/record_exports.h"
#include "devices/record_folder.h"
#include "devices/record_table.h"
#include "devices/tiltrak_read2.h"

#include "core/cp932.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "platform/twips.h"
#include "points/point_panel.h"
#include "state/program_state.h"
#include "state/user_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>

namespace vantrel {

// These files go to other programs and machines, many of them on Windows: a name code page
// 932 cannot hold is refused, and an existing file whose name differs only in letter case
// is the file meant, not a second one beside it.
QString Tiltrak_Read2::exportTarget(const QString& path) const {
  // An empty result means the name was refused, after the warning; every caller here stops on it.
  // Otherwise the folder is kept as given, and only the file name is looked up among the names
  // already in it.
  const QFileInfo fi(path);
  if (const QString unfit = cp932Unfit(fi.fileName()); !unfit.isEmpty()) {
    prompter().message(cp932Refusal(fi.fileName(), unfit, programState().english()), QString(), MsgButtons::Ok,
                       MsgIcon::Warning);
    return {};
  }
  return findCaseInsensitive(fi.absolutePath(), fi.fileName());
}

// Row i of List1 carries the selection and row i of List2 the record text. The loop stops at the
// shorter list, so with 5 rows in List1 and 3 in List2, only rows 0 to 2 can be returned.
QStringList Tiltrak_Read2::selectedLines() const {
  QStringList out;
  for (int i = 0; i < List2->count() && i < List1->count(); ++i)
    if (List1->item(i)->isSelected()) out << List2->item(i)->text();
  return out;
}

void Tiltrak_Read2::Command10_Click() {
  QString first, last;
  bool any = false;
  for (int i = 0; i < List2->count() && i < List1->count(); ++i) {
    if (!any && List1->item(i)->isSelected()) {
      any = true;
      // The file number of the first selected row goes into the record file's name, together with
      // the current date and time.
      first = tiltrak::fileNumber(List1->item(i)->text());
    }
    if (any) last = tiltrak::fileNumber(List1->item(i)->text());
  }
  if (!any) {
    prompter().message(pick("保存するデータを選択して下さい。", "Please select saved data"));
    return;
  }
  const QString folder = tiltrak::recordsFolder();
  const QString path = joinPath(folder, tiltrak::recordFileName(QDateTime::currentDateTime(), first, last));
  // A record file of the same name is replaced only when the user says so.
  if (QFileInfo::exists(path) &&
      prompter().message(path + pick("は既にあります。上書きしますか。", " exists already. Overwrite it?"), QString(),
                         MsgButtons::OkCancel) != MsgAnswer::Ok)
    return;
  // The header follows the language mode. Each selected line is rewritten with Text1's current
  // text, in the list's row order.
  QStringList lines{tiltrak::headerFor(programState().language_mode)};
  for (const QString& l : selectedLines()) lines << tiltrak::savedRecordLine(l, Text1->text());
  // The records folder is made before the write, so a first save into a new data folder does not
  // fail on a missing folder.
  makeFolders(folder);
  QString error;
  if (!writeLines(path, lines, &error)) {
    prompter().message(pick("記録ファイルを保存できません: ", "The record file cannot be saved: ") + error);
    return;
  }
  // The file view is pointed at the records folder and refreshed, so the new file appears in its
  // list.
  DirImage->setPath(folder);
  FileImage->refresh();
  prompter().message(programState().english() ? QStringLiteral("Saved Filename is [") + path + QLatin1Char(']')
                                              : path + QStringLiteral("として保存しました。"));
}

void Tiltrak_Read2::Command11_Click() {
  Label13->setText(pick("保存データ表示", "Select File View"));
  // Frame5 is placed at a twips offset from TabStrip1 and raised so it is drawn over the tab's
  // contents.
  Frame5->move(TabStrip1->x() + twipsToPx(50), TabStrip1->y() + twipsToPx(400));
  Frame5->show();
  Frame5->raise();
}

void Tiltrak_Read2::FileImage_Click() { saihyouji(); }

void Tiltrak_Read2::saihyouji() {
  const QString name = FileImage->fileName();
  // With no file chosen in the file view there is nothing on disk to show, so the user is told to
  // save first.
  if (name.isEmpty()) {
    prompter().message(QStringLiteral("Tiltrakのメモリーは偏角表示ができません。一度保存をして下さい。"));
    return;
  }
  Tiltrak_out(joinPath(DirImage->path(), name));
  Label14->setText(name);
}

void Tiltrak_Read2::Command19_Click() {
  for (int i = 0; i < List1->count(); ++i) List1->item(i)->setSelected(true);
}

void Tiltrak_Read2::Command20_Click() {
  for (int i = 0; i < List1->count(); ++i) List1->item(i)->setSelected(false);
}

// Copies the chosen record file byte for byte, with no re-encoding, to a CSV name the user picks.
// The name check in exportTarget runs before the source is read, so a refused name reads nothing.
void Tiltrak_Read2::Command21_Click() {
  const QString name = FileImage->fileName();
  if (name.isEmpty()) {
    prompter().message(QStringLiteral("Plearse Select file"));
    return;
  }
  const QString chosen = prompter().saveFile(QString(), DirImage->path(), QStringLiteral("CSV (*.CSV *.csv);;(*.*) (*)"));
  if (chosen.isEmpty()) return;
  const QString target = exportTarget(chosen);
  if (target.isEmpty()) return;
  const QString sourcePath = joinPath(DirImage->path(), name);
  const FileRead source = readBoundedFile(sourcePath, kTextFileLimit);
  QString error;
  bool ok = source.ok();
  // A read fault is turned into text for the same message a failed write uses; writeBytes is
  // reached only after a good read.
  if (!ok) error = readFaultText(source, sourcePath, programState().english());
  else ok = writeBytes(target, source.bytes, &error);
  if (!ok) {
    prompter().message(pick("ファイルをコピーできません: ", "The file cannot be copied: ") + error);
    return;
  }
  FileImage->refresh();
}

void Tiltrak_Read2::deleteChosenFile() {
  QFile::remove(joinPath(DirImage->path(), FileImage->fileName()));
  DirImage->setPath(DirImage->path());
  FileImage->refresh();
}

// Two confirmations come before a delete. With no file chosen, both are still asked, and then only
// the list is refreshed.
void Tiltrak_Read2::Command1_Click() {
  const QString name = FileImage->fileName();
  if (prompter().message(name + pick("を削除しますか。", " Delete true?"), QString(), MsgButtons::OkCancel) !=
      MsgAnswer::Ok)
    return;
  if (prompter().message(name + pick("を本当に削除しますか。復活はできません。", " Delete true?　It is not possible to revive. "),
                         QString(), MsgButtons::OkCancel) != MsgAnswer::Ok)
    return;
  if (!name.isEmpty()) deleteChosenFile();
  else FileImage->refresh();
}

void Tiltrak_Read2::FileImage_MouseDown(Qt::MouseButton button) {
  // A right click deletes after a single confirmation, and only when a file is chosen.
  if (button != Qt::RightButton) return;
  const QString name = FileImage->fileName();
  if (prompter().message(name + QStringLiteral("を削除しますか。"), QString(), MsgButtons::OkCancel) != MsgAnswer::Ok)
    return;
  if (!name.isEmpty()) deleteChosenFile();
}

void Tiltrak_Read2::Command9_Click() {
  // Text1 is saved to henkaku.dat in the program folder first, so it is kept even when nothing is
  // selected and the export stops. The result of this write is not checked.
  writeLines(programFile(QStringLiteral("henkaku.dat")), {Text1->text()});
  const QStringList lines = selectedLines();
  if (lines.isEmpty()) {
    prompter().message(pick("データを選択して下さい。", "Please Select data. "));
    return;
  }
  // Check2 decides the north: when checked, true is passed to spreadsheetLine and the true north
  // question is asked.
  const bool trueNorth = Check2->isChecked();
  const QString question = trueNorth ? pick("偏角補正を行い真北表示でファイルが作成されます。", "File is made by the true north display. ")
                                     : pick("偏角補正を行わず磁北表示でファイルが作成されます。", "File is made by the magnetic north display. ");
  if (prompter().message(question, QString(), MsgButtons::OkCancel) != MsgAnswer::Ok) return;
  const QString chosen =
      prompter().saveFile(QString(), userFolder(), QStringLiteral("CSVファイル (*.CSV *.csv);;全てのファイル (*)"));
  if (chosen.isEmpty()) return;
  const QString path = exportTarget(chosen);
  if (path.isEmpty()) return;
  QStringList out{tiltrak::spreadsheetHeader(programState().english())};
  for (const QString& l : lines) out << tiltrak::spreadsheetLine(l, trueNorth, Text1->text());
  QString error;
  if (!writeLines(path, out, &error)) {
    prompter().message(pick("ファイルを作成できません: ", "The file cannot be made: ") + error);
    return;
  }
  // The count is the number of selected lines, not counting the header: 12 selected rows report
  // 12.
  const QString n = QString::number(lines.size());
  prompter().message(programState().english() ? n + QStringLiteral("data was written.")
                                              : n + QStringLiteral("個のデータが書き込まれました。"));
}

void Tiltrak_Read2::writeStereonet(bool append) {
  // The save dialog comes before the lines are filtered. A selection with nothing to plot still
  // gets its message after the dialog, even when the dialog was cancelled.
  const QString chosen =
      prompter().saveFile(QString(), userFolder(), QStringLiteral("テキストファイル (*.txt);;全てのファイル (*)"));
  QStringList out;
  for (const QString& l : selectedLines()) {
    if (tiltrak::fieldCount(l) <= 4) continue;
    // A plane or lineation never measured would be plotted as a phantom at 0/0.
    if (!tiltrak::hasAttitude(l, Option2->isChecked())) continue;
    // Option2 picks the attitude that is both checked and written. Combo1, Combo2 and the two
    // swatch colours are passed alike for every line.
    out << tiltrak::stereonetLine(l, Option2->isChecked(), Combo1->currentText(), Combo2->currentText(),
                                  Shape1->fillColor(), Shape2->fillColor());
  }
  if (out.isEmpty()) {
    prompter().message(QStringLiteral("選択されたデータがありません。"));
    return;
  }
  if (chosen.isEmpty()) return;
  const QString path = exportTarget(chosen);
  if (path.isEmpty()) return;
  QByteArray bytes;
  if (append) {
    // In append mode, the file's current bytes stay ahead of the new lines; they are read under
    // the same size limit as the other text files.
    bytes = readBoundedFile(path, kTextFileLimit).bytes;
    // A last line left without its line end would swallow the first new one.
    if (!bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r')) bytes += "\r\n";
  }
  // Every new line is encoded in code page 932 and ended with CR LF. Without append, the file
  // holds only these lines.
  for (const QString& l : out) bytes += toCp932(l) + "\r\n";
  QString error;
  if (!writeBytes(path, bytes, &error)) {
    prompter().message(QStringLiteral("ファイルを作成できません: ") + error);
    return;
  }
  const QString n = QString::number(out.size());
  prompter().message(n + (append ? QStringLiteral("個のデータが追加されました。") : QStringLiteral("個のデータが読み込まれました。")));
}

void Tiltrak_Read2::CommandStereonet_Click() {
  QStringList lines;
  for (const QString& l : selectedLines())
    if (tiltrak::hasAttitude(l, false) || tiltrak::hasAttitude(l, true)) lines << l;
  if (lines.isEmpty()) {
    prompter().message(pick("ステレオネットに表示する記録を選択して下さい。", "Select the records to plot on the stereonet."));
    return;
  }
  // plotOnStereonet is a callback that may be unset; in that case the user is told the window is
  // missing, rather than nothing happening.
  if (plotOnStereonet) plotOnStereonet(lines);
  else prompter().message(pick("ステレオネットの画面がありません。", "The stereonet window is not available."));
}

void Tiltrak_Read2::Command5_Click() { writeStereonet(false); }
void Tiltrak_Read2::Command8_Click() { writeStereonet(true); }

void Tiltrak_Read2::chooseColour(ColourSample* swatch) {
  const auto c = prompter().chooseColor(swatch->fillColor());
  // Black is the dialog's "no colour".
  if (!c || (c->red() == 0 && c->green() == 0 && c->blue() == 0)) return;
  swatch->setFillColor(*c);
}

// Shape1 and Shape2 hold the two colours that writeStereonet passes for every line.
void Tiltrak_Read2::Command6_Click() { chooseColour(Shape1); }
void Tiltrak_Read2::Command7_Click() { chooseColour(Shape2); }

}  // namespace vantrel
