/*
 * Runs the map's point commands: opening the point panel for a new point (with a reserved number)
 * or for the nearest existing point, deleting the nearest point, saving the panel back into the
 * point file, and appending a short record to another surface's file. edited_ is the snapshot of
 * what the panel opened: new or not, source, number, file line, raw bytes, and for a new point the
 * reserved number with its prefix and serial settings. A save runs saveAllowed, then pointOfPanel,
 * then changeFile inside changePointFile's callback, then reportSave. Each step uses that snapshot
 * to find the point in the file as it is now. holdNumber ties a reserved number to this object; it
 * is called with an empty number when an existing point opens, after a save and in the destructor.
 */
#include "points/point_commands.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/strike_dip.h"
#include "core/textfile.h"
#include "platform/prompter.h"
#include "platform/twips.h"
#include "points/point_file_keeper.h"
#include "points/point_files.h"
#include "points/kind_words.h"
#include "state/program_language.h"
#include "state/program_state.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <optional>

namespace vantrel {
namespace {

// One mask for X and Y, used both by the panel and by skipMarkField, so the skip-mark check sees
// the same text the panel shows.
const QString kPositionMask = QStringLiteral("######0.#0");

// Leading and trailing blanks off, as the save takes its texts.
QString trimBlanks(const QString& s) {
  // Only the space character is stripped; tabs and other blanks stay. For example, "  N30E " gives
  // "N30E", and an all-space or empty text gives an empty string.
  qsizetype a = 0, b = s.size();
  while (a < b && s.at(a) == QLatin1Char(' ')) ++a;
  while (b > a && s.at(b - 1) == QLatin1Char(' ')) --b;
  return s.mid(a, b - a);
}

// Read at each call, so every message follows the language set at that moment.
bool japanese() { return programState().japanese(); }

// The items another writer changed since the panel opened the point, each with its value
// there and the panel's, one a line: what a Yes would write over.
QString changedElsewhere(const QByteArray& opened, const QByteArray& now, const QByteArray& panel) {
  // The names follow the order of the first nine comma fields of a point line; any later index is
  // named "item N", with N counted from 1.
  static const char* const ja[] = {"境界", "X", "Y", "標高", "地層", "測定対象", "走向", "傾斜", "番号"};
  static const char* const en[] = {"boundary", "X", "Y", "height", "stratum", "target", "strike", "dip", "number"};
  // Fields are compared as trimmed raw bytes between the opened line and the file's line now; the
  // panel's value is only shown. value() gives an empty field past a line's end, so a field
  // present in only one line counts as changed. For example, opened "0,1,2" and now "0,1,3" differ
  // only at index 2, which gives one line for "Y".
  const QList<QByteArray> o = opened.split(','), n = now.split(','), p = panel.split(',');
  QStringList lines;
  for (qsizetype i = 0; i < std::max(o.size(), n.size()); ++i) {
    const QByteArray was = o.value(i).trimmed(), there = n.value(i).trimmed();
    if (was == there) continue;
    const QString name = i < static_cast<qsizetype>(std::size(ja))
                             ? QString::fromUtf8(japanese() ? ja[i] : en[i])
                             : (japanese() ? QStringLiteral("項目%1") : QStringLiteral("item %1")).arg(i + 1);
    lines << (japanese() ? QStringLiteral("%1: 他での変更「%2」、パネル「%3」") : QStringLiteral("%1: other \"%2\", panel \"%3\""))
                 .arg(name, fromCp932(there), fromCp932(p.value(i).trimmed()));
    // At most 12 lines, so the question dialog stays a bounded size however many fields differ.
    if (lines.size() == 12) break;
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

void PointCommands::message(const QString& ja, const QString& en) {
  prompter().message(japanese() ? ja : en, QString(), MsgButtons::Ok, MsgIcon::Warning);
}

// Scans table entries 1 to count and returns the index of the one closest to (x, y) that is nearer
// than both start and radius, or 0 when none is. Ties keep the earlier entry. The running best is
// kept as a float. For example, with radius 5 and entries at distances 3 and 4, the one at 3 is
// returned.
int PointCommands::nearestPoint(const PointTable& t, double x, double y, float start, double radius) {
  int found = 0;
  float best = start;
  for (int i = 1; i <= t.count(); ++i) {
    const PointEntry& e = t.at(i);
    const double d = std::sqrt((x - e.x) * (x - e.x) + (y - e.y) * (y - e.y));
    if (d < best && d < radius) {
      best = static_cast<float>(d);
      found = i;
    }
  }
  return found;
}

void PointCommands::fillSymbolLists() {
  // The lists are filled once: an existing first item with text means they are done. The typed
  // texts are saved before clear() and put back after, so refilling does not lose what the panel
  // shows.
  if (panel_.Combo1->count() > 0 && !panel_.Combo1->itemText(0).isEmpty()) return;
  const QString keep = panel_.Combo1->currentText();
  panel_.Combo1->clear();
  panel_.Combo1->addItems(symbolList(programState().japanese()));
  panel_.Combo1->setEditText(keep);
  const QString keepSize = panel_.Combo3->currentText();
  panel_.Combo3->clear();
  // Sizes 1 to 10 are offered; any other size can still be typed.
  for (int i = 1; i <= 10; ++i) panel_.Combo3->addItem(QString::number(i));
  panel_.Combo3->setEditText(keepSize);
}

void PointCommands::setFileCaption() {
  const QString name = host_.chosenPointFile();
  panel_.Label3->setPath(name);
  panel_.setFileCaption(name, programState().language_mode);
}

void PointCommands::fillTargetFiles() {
  // The edit text is blanked again after addItems, so the target list starts with no choice shown.
  QComboBox* c = panel_.Combo2[0];
  c->clear();
  c->setEditText(QString());
  c->addItems(host_.List1Items());
  c->setEditText(QString());
}

void PointCommands::placeMarker(double x, double y) {
  // The host converts map coordinates to picture units; the marker is scaled by 7.5 and shifted by
  // half its width so it is centred on the point.
  float px = 0, py = 0;
  host_.henkan_px(x, y, px, py);
  const double w = host_.shape2Width();
  host_.showShape2(7.5 * px - w / 2, 7.5 * py - w / 2);
}

void PointCommands::placePanelAtClick() {
  const QPointF pic = host_.picture1TopLeft();
  const QRect g = panel_.geometry();
  // The click position and the picture's corner are in twips: the panel goes 200 twips right of
  // and 500 twips above the click, then keepInsideParent pulls it back inside its parent.
  panel_.move(twipsToPx(mouse_.ClickMouseX + pic.x() + 200), twipsToPx(mouse_.ClickMouseY + pic.y() - 500));
  panel_.resize(g.size());
  keepInsideParent(&panel_);
  panel_.show();
  panel_.raise();
}

PointCommands::~PointCommands() { holdNumber(this, {}); }

// Refuses when the table is full. Otherwise it appends an entry marked reserved and opens the
// panel on it at the clicked position. The number comes from the host's numbering scheme, and the
// prefix and serial settings used are kept in edited_ so that renumberIfTaken can pick the next
// free number at save time.
void PointCommands::mnu_sinki_Click(const QDate& today) {
  if (table_.count() >= kPointCapacity) {
    message(QStringLiteral("地点登録ファイルの観測点は%1点までです。これ以上登録できません。").arg(kPointCapacity),
            QStringLiteral("A point file holds at most %1 points; no new point can be added.").arg(kPointCapacity));
    return;
  }
  panel_.Command7->setEnabled(false);
  programState().activate_skip_once = 1;
  panel_.SpinSkipOnce = 1;
  panel_.PointSaved = 0;
  fillSymbolLists();
  // Taken before the new entry is appended; the measurement scroll is set one past it for a
  // numbered scheme.
  const int m = largestMeasurementNumber(table_);
  setFileCaption();
  // Whatever the numbering, nothing of the point opened last (its height, symbol, colours,
  // attitude, link) is taken over unless the user asked for its height.
  panel_.startNewPoint();

  const QString folder = chisouMenFolder();
  int i = 0;
  // Field order is: new, source, number, file line, raw bytes, reserved number, prefix, serial
  // start, serial digits. File line -1 means no line of the file.
  Edited reserved{true, 0, {}, -1, {}, {}, {}, 0, 0};
  switch (host_.numberingScheme()) {
    case NumberingScheme::ByDate: {
      // By date: the prefix comes from today's date, and the serial is searched from position 8
      // and written with 3 digits.
      const QString prefix = datePrefix(today);
      const QString number = nextNumber(prefix, largestSerial(folder, prefix, 8), 3);
      reserved = {true, 0, {}, -1, {}, number, prefix, 8, 3};
      i = table_.append();
      table_.at(i).number = number;
      panel_.Text14[7]->setText(number);
      panel_.VScroll2->setValue(m + 1);
      break;
    }
    case NumberingScheme::BySheetCode: {
      // By sheet code: the code comes from the clicked X and Y texts, and the serial is searched
      // from position 10 and written with 2 digits.
      const QString code = sheetCodeOf(mouse_.NewPointXText, mouse_.NewPointYText);
      const QString number = nextNumber(code, largestSerial(folder, code, 10), 2);
      reserved = {true, 0, {}, -1, {}, number, code, 10, 2};
      i = table_.append();
      table_.at(i).number = number;
      panel_.Text14[7]->setText(number);
      panel_.VScroll2->setValue(m + 1);
      break;
    }
    // Manual numbering leaves the reserved number empty, so renumberIfTaken never changes what the
    // user types.
    case NumberingScheme::Manual:
      i = table_.append();
      panel_.Text14[7]->setText(QString());
      break;
  }
  // The reserved mark lets editedEntry recognise this entry as the new point's, and keeps it out
  // of every match for an existing point.
  table_.at(i).reserved = true;
  panel_.SelectedPoint = i;
  edited_ = reserved;
  // No import of field work gives the number while the panel holds it, in this process or
  // another of the same data folder.
  if (const QString why = holdNumber(this, reserved.reservedNumber, folder); !why.isEmpty())
    message(QStringLiteral("新しい点の番号を他のプログラムに対して確保できませんでした (同時にGISから取り込むと同じ番号が付くことがあります): ") + why,
            QStringLiteral("The new point's number could not be held against other processes (an import from GIS run meanwhile "
                           "may give the same number): ") +
                why);
  fillTargetFiles();
  panel_.Text14[0]->setText(mouse_.NewPointXText);
  panel_.Text14[1]->setText(mouse_.NewPointYText);
  placeMarker(val(mouse_.NewPointXText), val(mouse_.NewPointYText));
  host_.setRedrawMode(0);
  programState().activate_skip_once = 1;
  placePanelAtClick();
  mouse_.MoveMode = -1;
  panel_.showPositionPage();
  panel_.markOpened();
}

// Opens the panel on the nearest point within the pick radius. With none, it hides the marker and
// stops after refreshing the target list. edited_ records the entry's source, number, line and raw
// bytes, so later saves compare against the line as it was read.
void PointCommands::mnu_henkou_Click() {
  panel_.Command7->setEnabled(true);
  programState().activate_skip_once = 1;
  panel_.PointSaved = 0;
  fillSymbolLists();
  setFileCaption();
  panel_.SelectedPoint = nearestPoint(table_, mouse_.ClickMapX, mouse_.ClickMapY, 1E13f, host_.pickRadius());
  if (panel_.SelectedPoint == 0) host_.hideShape2();
  fillTargetFiles();
  if (panel_.SelectedPoint == 0) return;

  const PointEntry& e = table_.at(panel_.SelectedPoint);
  edited_ = {false, e.source, e.number, e.fileLine, e.raw, {}, {}, 0, 0};
  holdNumber(this, {});
  placeMarker(e.x, e.y);
  panel_.Text14[2]->setEnabled(true);
  panel_.Check7->setChecked(e.boundary == 1);
  panel_.Text14[0]->setText(formatMask(e.x, kPositionMask));
  panel_.Text14[1]->setText(formatMask(e.y, kPositionMask));
  panel_.Text14[2]->setText(e.z);
  panel_.Combo6->setEditText(e.stratum);
  panel_.Combo7->setEditText(e.target);
  panel_.Text14[5]->setText(e.strike);
  panel_.Text14[6]->setText(e.dip);
  panel_.Text14[7]->setText(e.number);
  // The stored number is "registration*measurement"; the part before '*' goes to the number box
  // and the rest to Text13.
  const qsizetype star = e.number.indexOf(QLatin1Char('*'));
  if (star >= 0) {
    panel_.Text14[7]->setText(e.number.left(star));
    panel_.Text13->setText(e.number.mid(star + 1));
  }
  panel_.Text14[3]->setText(e.f22);
  panel_.Text14[4]->setText(e.f23);
  // The text is rounded after conversion, so "1" or "1.0" checks the box and anything else clears
  // it.
  panel_.Check9->setChecked(std::nearbyint(val(e.f19)) == 1);
  panel_.Label3->setPath(e.link);
  panel_.Combo1->setEditText(e.symbol);
  panel_.Combo3->setEditText(numberText(e.size));
  panel_.setMarkColour(e.mark[0], e.mark[1], e.mark[2]);
  panel_.setLineColour(e.line[0], e.line[1], e.line[2]);
  // Memos are named after the registration number.
  const QString memoName = e.registrationNumber();
  panel_.memo->setText(memoName);
  mouse_.LineInputOn = 0;
  placePanelAtClick();
  mouse_.MoveMode = 1;
  // Path of the memo: the data folder, then "txt", then the registration number with ".txt".
  const QString memoFile = joinPath(chisouMenFolder(), QStringLiteral("txt"), memoName + QStringLiteral(".txt"));
  // The memo button is this point's: shown only when it has a memo.
  panel_.Command23->setVisible(fileExists(memoFile));
  panel_.memo->setVisible(fileExists(memoFile));
  programState().activate_skip_once = 1;
  panel_.showPositionPage();
  panel_.markOpened();
}

// Needs a chosen point file whose name passes isSafeComponent; otherwise it warns and returns
// false.
bool PointCommands::fileNameUsable() {
  const QString name = programState().point_file;
  if (name.isEmpty()) {
    message(QStringLiteral("地点登録ファイルが選択されていません。基本設定で選択して下さい。"),
            QStringLiteral("No point file is chosen. Please choose one in BasicSetting."));
    return false;
  }
  if (!isSafeComponent(name)) {
    message(QStringLiteral("地点登録ファイル名[%1]は使えません。").arg(name),
            QStringLiteral("The point file name [%1] cannot be used.").arg(name));
    return false;
  }
  return true;
}

void PointCommands::mnu_del_Click() {
  panel_.SelectedPoint = 0;
  // Picks the nearest point within the pick radius; 0 means none, and the marker is hidden.
  const int k = nearestPoint(table_, mouse_.ClickMapX, mouse_.ClickMapY, 9999999.0f, host_.pickRadius());
  if (k == 0) {
    host_.hideShape2();
    prompter().message(QStringLiteral("削除する点が特定できません。"));
    return;
  }
  panel_.SelectedPoint = k;
  const PointEntry& e = table_.at(k);
  placeMarker(e.x, e.y);
  QString name = e.number;
  // The prompt names the measurement part after '*', or the registration part when that is empty.
  // For example, "A12*3" shows "3" and "A12*" shows "A12"; a number with no '*' is shown whole.
  const qsizetype star = e.number.indexOf(QLatin1Char('*'));
  if (star >= 0) {
    name = e.number.mid(star + 1);
    if (name.isEmpty()) name = e.number.left(star);
  }
  MsgAnswer answer = MsgAnswer::Ok;
  if (programState().japanese())
    answer = prompter().message(QStringLiteral("[") + name + QStringLiteral("]を削除してよろしいですか。"), QString(),
                                MsgButtons::OkCancel, MsgIcon::Question);
  else
    answer = prompter().message(QStringLiteral("May I delete the specified point?[") + name + QLatin1Char(']'),
                                QString(), MsgButtons::OkCancel, MsgIcon::Question);
  // The marker is hidden whatever the answer.
  host_.hideShape2();
  if (answer != MsgAnswer::Ok) {
    panel_.SelectedPoint = 0;
    return;
  }
  if (!fileNameUsable()) {
    panel_.SelectedPoint = 0;
    return;
  }
  const QString folder = chisouMenFolder();
  const QString path = joinPath(folder, programState().point_file);
  if (e.source != 0) {
    // Entries of the further files of a read are shown only: nothing of them is deleted.
    message(QStringLiteral("この観測点は他のファイルの点なので、ここでは削除できません。"),
            QStringLiteral("This point belongs to another file and cannot be deleted here."));
  } else if (e.fileLine >= 0) {
    // The point is looked for in the file as it is now, by its number when another window
    // changed its line since the map was drawn.
    QString error;
    switch (deletePointLine(e, path, &error)) {
      // Deleted with a non-empty error means the line is gone but the backup copy failed.
      case LineDelete::Deleted:
        if (!error.isEmpty())
          message(QStringLiteral("バックアップを作成できませんでした。") + error,
                  QStringLiteral("The backup copy could not be made. ") + error);
        break;
      case LineDelete::NotInFile:
        message(QStringLiteral("[%1]は地点登録ファイルに見つかりません。削除しませんでした。").arg(name),
                QStringLiteral("[%1] was not found in the point file; nothing was deleted.").arg(name));
        break;
      case LineDelete::WriteFailed:
        message(QStringLiteral("地点登録ファイルを書き込めませんでした。ファイルは変更されていません。") + error,
                QStringLiteral("The point file could not be written; it is unchanged. ") + error);
        break;
    }
  }
  panel_.SelectedPoint = 0;
  host_.hideShape2();
  panel_.Frame6->hide();
  // Redrawn from the file in every case that reaches here, so the map shows the file as it is.
  host_.Gamen_out(path);
}

// Copies the panel into r, then checks it. The checks run in this order: field-breaking
// characters, non-finite numbers, code page, attitude, vertex count. The first failure shows a
// message and returns false with r partly filled. The number is always written with a '*' between
// its two parts, even when the measurement part is empty.
bool PointCommands::readPanel(PointRecord& r) {
  PointPanel& p = panel_;
  r.boundary = p.Check7->isChecked() ? 1 : 0;
  r.x = val(p.Text14[0]->text());
  r.y = val(p.Text14[1]->text());
  r.z = p.Text14[2]->text();
  r.stratum = p.Combo6->currentText();
  r.target = p.Combo7->currentText();
  r.strike = trimBlanks(p.Text14[5]->text());
  r.dip = trimBlanks(p.Text14[6]->text());
  r.number = trimBlanks(p.Text14[7]->text()) + QLatin1Char('*') + trimBlanks(p.Text13->text());
  r.link = p.Label3->path();
  r.symbol = p.Combo1->currentText();
  r.size = val(p.Combo3->currentText());
  for (int k = 0; k < 3; ++k) {
    r.mark[static_cast<size_t>(k)] = p.PanelMarkColour[static_cast<size_t>(k)];
    r.line[static_cast<size_t>(k)] = p.PanelLineColour[static_cast<size_t>(k)];
  }
  r.f19 = p.Check9->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
  r.f22 = trimBlanks(p.Text14[3]->text());
  r.f23 = trimBlanks(p.Text14[4]->text());

  // A comma or a line break would move every later field of the line.
  const std::pair<const QString*, QString> checks[] = {
      {&r.z, p.Label19[2]->text()},      {&r.stratum, p.Label19[4]->text()}, {&r.target, p.Label19[3]->text()},
      {&r.strike, p.Label19[6]->text()}, {&r.dip, p.Label19[7]->text()},     {&r.number, p.Label60->text()},
      {&r.link, p.Label2->text()},       {&r.symbol, p.Label5->text()},      {&r.f22, p.Label19[8]->text()},
      {&r.f23, p.Label19[5]->text()}};
  for (const auto& [text, caption] : checks) {
    if (!breaksFields(*text)) continue;
    QString name = caption;
    // The number joins two boxes: when the measurement box holds the bad character, its own
    // caption is named. For example, Text13 "1,2" names Label29, not Label60.
    if (text == &r.number && breaksFields(p.Text13->text())) name = p.Label29->text();
    message(QStringLiteral("[%1]にカンマ(,)や改行は使えません。").arg(name),
            QStringLiteral("A comma or line break cannot be used in [%1].").arg(name));
    return false;
  }
  // A number beyond a double would be written as "Inf" (or "NaN"), a line no reader takes
  // back: refused here, naming the field, with nothing written.
  const struct {
    QWidget* box;
    QString text;
    const QLabel* caption;
  } numbers[] = {{p.Text14[0], p.Text14[0]->text(), p.Label19[0]},
                 {p.Text14[1], p.Text14[1]->text(), p.Label19[1]},
                 {p.Text14[2], p.Text14[2]->text(), p.Label19[2]},
                 {p.Combo3, p.Combo3->currentText(), p.Label8}};
  for (const auto& n : numbers) {
    if (std::isfinite(val(n.text))) continue;
    message(QStringLiteral("[%1]の「%2」は大きすぎて数として保存できません。").arg(n.caption->text(), n.text),
            QStringLiteral("[%1] \"%2\" is too large to be saved as a number.").arg(n.caption->text(), n.text));
    n.box->setFocus();
    return false;
  }
  // The point file is code page 932: another character would be saved as "?".
  for (const auto& [text, caption] : checks) {
    const QString unfit = cp932Unfit(*text);
    if (unfit.isEmpty()) continue;
    const QString name = caption + QStringLiteral(": ") + *text;
    message(cp932Refusal(name, unfit, false), cp932Refusal(name, unfit, true));
    return false;
  }
  // A strike or dip the notation cannot read would be saved and drawn as no attitude.
  const struct {
    const QString& text;
    bool readable;
    QLineEdit* box;
    QLabel* caption;
    const char* example;
  } attitude[] = {{r.strike, strikeReadable(r.strike), p.Text14[5], p.Label19[6], "N30E, S30W, NS, 030"},
                  {r.dip, dipReadable(r.dip), p.Text14[6], p.Label19[7], "45E, 45SE, 20N, 30"}};
  for (const auto& a : attitude) {
    if (a.readable) continue;
    message(QStringLiteral("[%1]の「%2」は読み取れません。%3 のように入力して下さい。")
                .arg(a.caption->text(), a.text, QLatin1String(a.example)),
            QStringLiteral("[%1] \"%2\" cannot be read. Please enter it as %3.")
                .arg(a.caption->text(), a.text, QLatin1String(a.example)));
    a.box->setFocus();
    a.box->selectAll();
    return false;
  }
  // A record with more vertices than one line can hold is refused rather than cut short.
  if (r.vertexCount() > kVerticesPerLine) {
    message(QStringLiteral("線・範囲の頂点は%1点まで保存できます(この点は%2点)。").arg(kVerticesPerLine).arg(r.vertexCount()),
            QStringLiteral("A line or area can be saved with at most %1 vertices (this one has %2).")
                .arg(kVerticesPerLine)
                .arg(r.vertexCount()));
    return false;
  }
  return true;
}

// Returns the table index of the point the panel opened, or count + 1, which is not a valid index,
// when it is gone. A new point counts only while hint still holds a reserved entry. An existing
// point is matched first by line and bytes at hint, then by line and bytes anywhere, then by the
// first entry of the main file with the same bytes.
int PointCommands::editedEntry(int hint) const {
  const int gone = table_.count() + 1;
  auto same = [this](const PointEntry& e) {
    // Only entries of the main file (source 0) that are not reserved can be the opened point.
    return e.source == 0 && !e.reserved && e.fileLine == edited_.fileLine && e.raw == edited_.raw;
  };
  if (edited_.isNew) return table_.valid(hint) && table_.at(hint).reserved ? hint : gone;
  if (edited_.fileLine < 0) return gone;
  if (table_.valid(hint) && same(table_.at(hint))) return hint;
  // The same line elsewhere, else the first line with the same bytes.
  int sameBytes = 0;
  for (int k = 1; k <= table_.count(); ++k) {
    const PointEntry& e = table_.at(k);
    if (same(e)) return k;
    if (!sameBytes && e.source == 0 && !e.reserved && e.raw == edited_.raw) sameBytes = k;
  }
  return sameBytes ? sameBytes : gone;
}

// Returns the caption of the first field whose text, as it will be saved, holds kSkipMark, or an
// empty string when none does. The fields are checked in panel order, X and Y in their masked
// form, and the two parts of the number separately.
QString PointCommands::skipMarkField(const PointRecord& r) const {
  const PointPanel& p = panel_;
  const QString registration = r.number.section(QLatin1Char('*'), 0, 0);
  const QString measurement = r.number.section(QLatin1Char('*'), 1);
  const std::pair<QString, QString> texts[] = {
      {formatMask(r.x, kPositionMask), p.Label19[0]->text()},
      {formatMask(r.y, kPositionMask), p.Label19[1]->text()},
      {r.z, p.Label19[2]->text()},
      {r.stratum, p.Label19[4]->text()},
      {r.target, p.Label19[3]->text()},
      {r.strike, p.Label19[6]->text()},
      {r.dip, p.Label19[7]->text()},
      {registration, p.Label60->text()},
      {measurement, p.Label29->text()},
      {r.link, p.Label2->text()},
      {r.symbol, p.Label5->text()},
      {numberText(r.size), p.Label8->text()},
      {r.f22, p.Label19[8]->text()},
      {r.f23, p.Label19[5]->text()}};
  for (const auto& [text, caption] : texts)
    if (text.contains(kSkipMark)) return caption;
  // The fields the panel does not show (the clinometer's values, the vertices).
  PointRecord x0 = r;
  x0.x = 0;
  if (formatPointLine(x0).contains(kSkipMark))
    return japanese() ? QStringLiteral("頂点・計測値") : QStringLiteral("vertices or measured values");
  return {};
}

// What a save did, for its report.
struct PointCommands::SaveOutcome {
  // Saved is the default. Removed means the line was erased. NotThere means a removal found no
  // line. KeptOther means the user kept the other writer's change. Cancelled means nothing was
  // saved.
  enum class Kind { Saved, Removed, NotThere, KeptOther, Cancelled } kind = Kind::Saved;
  KeeperResult written;
  // Counted by dropSkipMarked in the same save.
  int dropped = 0;          // lines holding "-9999" the save left out
  QString renumbered;       // the new point's number when the one given was taken meanwhile
  // Counted after the dropped lines are left out; -1 when no line was saved.
  qsizetype savedAt = -1;   // the saved line in the file written
  QByteArray savedLine;
};

// A refusal or cancel at any step sets PointSaved to 0 and leaves the panel open. The prompts name
// the registration part, or the whole number when that part is empty; for example, "*5" is named
// "*5".
void PointCommands::savePoint() {
  if (!saveAllowed()) return;
  const QString folder = chisouMenFolder();
  std::optional<PanelPoint> point = pointOfPanel();
  if (!point) {
    panel_.PointSaved = 0;
    return;
  }
  const QString path = joinPath(folder, programState().point_file);
  const QString number = point->rec.number;
  const QString name = number.section(QLatin1Char('*'), 0, 0).isEmpty() ? number : number.section(QLatin1Char('*'), 0, 0);
  const SaveOutcome outcome = changeFile(path, folder, name, *point);
  if (!reportSave(outcome, name, folder)) {
    panel_.PointSaved = 0;
    return;
  }
  // The point saved is that line of the file now: a later save from the panel finds it there.
  if (outcome.written.written && !outcome.savedLine.isEmpty()) {
    edited_ = {false, 0, point->rec.number, outcome.savedAt, outcome.savedLine, {}, {}, 0, 0};
    holdNumber(this, {});
  }
  host_.Gamen_out(path);
  closePointPanel(panel_, host_);
}

// PointSaved is set to 1 at the start and reset to 0 by the refusals that follow. The language
// folder and the data folders are prepared before the point checks run.
bool PointCommands::saveAllowed() {
  programState().activate_skip_once = 1;
  panel_.PointSaved = 1;
  host_.setRedrawMode(1);
  if (programState().current_sheet.isEmpty()) {
    prompter().message(QStringLiteral("面を選択して下さい。"));
    return false;
  }
  takeFolderLanguage();
  makeFolders(chisouMenFolder());

  // Nothing is saved into an entry that is not a point of the table.
  if (panel_.SelectedPoint < 1) {
    panel_.PointSaved = 0;
    message(QStringLiteral("保存する観測点が選ばれていません。地図を右クリックして観測点を選んで下さい。"),
            QStringLiteral("No point is chosen to save. Right-click the map to choose a point."));
    return false;
  }
  if (!fileNameUsable()) {
    panel_.PointSaved = 0;
    return false;
  }
  // Points of the further files read with the main one are shown only; saving them here is
  // refused.
  if (edited_.source != 0) {
    panel_.PointSaved = 0;
    message(QStringLiteral("この観測点は他のファイルの点なので、ここでは保存できません。"),
            QStringLiteral("This point belongs to another file and cannot be saved here."));
    return false;
  }
  return true;
}

std::optional<PointCommands::PanelPoint> PointCommands::pointOfPanel() {
  // The point as the panel opened it: its line as it was then (an existing point) or the
  // entry the new-point command reserved. The panel's fields are filled in over it; the
  // vertices come from the entry, where the line input puts them, while the table still
  // holds it. Nothing another window patched into the table since is taken.
  const int i = panel_.SelectedPoint;
  PanelPoint point;
  PointEntry& rec = point.rec;
  // An existing point starts from its bytes as opened, not from the table entry. If any part
  // failed to parse, partlyRead asks the user before saving.
  if (!edited_.isNew) {
    const ParsedPoint parsed = parsePointLine(fromCp932(edited_.raw));
    static_cast<PointRecord&>(rec) = parsed.rec;
    point.partlyRead = parsed.loss != LineLoss::None;
  }
  // The table entry is used only when editedEntry confirms it is still the opened point. A new
  // point takes the whole reserved entry. An existing point takes only its vertices, and only when
  // its line parsed fully.
  if (table_.valid(i) && editedEntry(i) == i) {
    const PointEntry& held = table_.at(i);
    if (edited_.isNew) static_cast<PointRecord&>(rec) = held;
    else if (!point.partlyRead) {
      rec.vx = held.vx;
      rec.vy = held.vy;
    }
  }
  if (!readPanel(rec)) return std::nullopt;
  // X -9999 removes the point; "-9999" anywhere else would make the line no point at all.
  point.removing = rec.x == -9999;
  if (!point.removing) {
    if (const QString field = skipMarkField(rec); !field.isEmpty()) {
      message(QStringLiteral("[%1]に「-9999」は使えません。「-9999」を含む行は地点として読まれず、失われます。"
                             "点を削除するにはXに-9999を入力して保存して下さい。")
                  .arg(field),
              QStringLiteral("[%1] cannot hold \"-9999\": a line holding it is not read as a point and would be lost. "
                             "To remove a point, save it with X = -9999.")
                  .arg(field));
      return std::nullopt;
    }
  }
  if (!point.removing && point.partlyRead &&
      prompter().message(japanese() ? QStringLiteral("この観測点の記録には読み取れなかった部分があります。保存するとその部分は失われます。保存しますか。")
                                    : QStringLiteral("Part of this point's record could not be read and will be lost "
                                                     "when it is saved. Save it?"),
                         QString(), MsgButtons::OkCancel, MsgIcon::Question) != MsgAnswer::Ok)
    return std::nullopt;
  return point;
}

PointCommands::SaveOutcome PointCommands::changeFile(const QString& path, const QString& folder, const QString& name,
                                                     PanelPoint& point) {
  SaveOutcome out;
  // The callback works on the file's lines as read now and returns true only after it changed
  // them; the result of the write is kept in out.written.
  out.written = changePointFile(path, [&](PointFileLines& f) {
    if (edited_.isNew) {
      // A new point saved with X -9999 was never in the file: nothing is written, and the point is
      // reported as removed.
      if (point.removing) {
        out.kind = SaveOutcome::Kind::NotThere;
        return false;
      }
      renumberIfTaken(point.rec, folder, out);
      appendPoint(f, point.rec, out);
      return true;
    }
    // The point is looked for by its number, its line and its bytes as opened; Gone means none of
    // them led to it.
    const PointFileLines::Match m = f.find({edited_.number, edited_.fileLine, edited_.raw});
    if (m.how == PointFileLines::Found::Gone) {
      if (point.removing) {
        out.kind = SaveOutcome::Kind::NotThere;
        return false;
      }
      // A point deleted elsewhere is added again only if the user says Yes; otherwise the save is
      // cancelled.
      if (!addedAgain(name)) {
        out.kind = SaveOutcome::Kind::Cancelled;
        return false;
      }
      appendPoint(f, point.rec, out);
      return true;
    }
    return changeLine(f, m, name, point, out);
  });
  return out;
}

// Renumbers only when the registration number still equals the reserved one and some file on disk
// already holds it. The next number then comes from the same prefix, serial position and digit
// count the new-point command used. The measurement part after '*' is kept, and the number box
// shows the new number.
void PointCommands::renumberIfTaken(PointEntry& rec, const QString& folder, SaveOutcome& out) {
  // The number given when the panel opened may have been taken since (a point saved
  // from elsewhere): the next free one, from every file as it is on disk now.
  const QString registration = rec.number.section(QLatin1Char('*'), 0, 0);
  // Only the number itself: an import that gave the next ones (it passes over a number the
  // panel holds) takes nothing of the panel's.
  const bool taken = !edited_.reservedNumber.isEmpty() && registration == edited_.reservedNumber &&
                     numberInFiles(folder, registration);
  // A number the user typed over, or an empty reserved number, is kept even if a file already
  // holds it.
  if (!taken) return;
  out.renumbered = nextNumber(edited_.prefix, largestSerial(folder, edited_.prefix, edited_.serialFrom), edited_.serialDigits);
  rec.number = out.renumbered + QLatin1Char('*') + rec.number.section(QLatin1Char('*'), 1);
  panel_.Text14[7]->setText(out.renumbered);
}

// The skip-marked lines are dropped before the append, so savedAt, which is the last index, is the
// line's place in the file as it is written.
void PointCommands::appendPoint(PointFileLines& f, const PointEntry& rec, SaveOutcome& out) {
  // A new point, or one removed meanwhile and added again: at the end of the file.
  QByteArray line;
  appendPointLine(line, rec);
  out.dropped = f.dropSkipMarked();
  f.append(line);
  out.savedAt = static_cast<qsizetype>(f.lines.size()) - 1;
  out.savedLine = line;
}

bool PointCommands::addedAgain(const QString& name) {
  return prompter().message(
             japanese() ? QStringLiteral("[%1]は、このパネルで開いた後に他のウィンドウかプログラムで地点登録ファイルから"
                                         "削除されています。パネルの内容で追加し直しますか。")
                              .arg(name)
                        : QStringLiteral("[%1] was removed from the point file by another window or program after this "
                                         "panel opened it. Add it again with the panel's values?")
                              .arg(name),
             QString(), MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes;
}

bool PointCommands::changeLine(PointFileLines& f, const PointFileLines::Match& m, const QString& name,
                               const PanelPoint& point, SaveOutcome& out) {
  // Removing erases the line. Found::Changed asks Yes to overwrite, No to keep the other change,
  // or Cancel. Any other match is overwritten without a question.
  const auto at = static_cast<size_t>(m.line);
  if (point.removing) {
    f.lines.erase(f.lines.begin() + m.line);
    out.kind = SaveOutcome::Kind::Removed;
  } else {
    if (m.how == PointFileLines::Found::Changed) {
      QByteArray panelLine;
      appendPointLine(panelLine, point.rec);
      const QString fields = changedElsewhere(edited_.raw, f.lines[at], panelLine);
      const MsgAnswer a = prompter().message(
          japanese() ? QStringLiteral("[%1]は、このパネルで開いた後に他のウィンドウかプログラムで変更されています。\n%2\n"
                                      "はい: パネルの内容で上書きする\nいいえ: 他での変更を残す（パネルの変更は保存しません）\n"
                                      "キャンセル: 保存しない")
                           .arg(name, fields)
                     : QStringLiteral("[%1] was changed by another window or program after this panel opened it.\n%2\n"
                                      "Yes: write the panel's values over it\nNo: keep the other change (the panel's "
                                      "changes are not saved)\nCancel: do not save")
                           .arg(name, fields),
          QString(), MsgButtons::YesNoCancel, MsgIcon::Question);
      // No and Cancel both leave the file as read, and the callback returns false; only the
      // reported kind differs.
      if (a == MsgAnswer::No) {
        out.kind = SaveOutcome::Kind::KeptOther;
        return false;
      }
      if (a != MsgAnswer::Yes) {
        out.kind = SaveOutcome::Kind::Cancelled;
        return false;
      }
    }
    QByteArray line;
    appendPointLine(line, point.rec);
    f.lines[at] = line;
    out.savedLine = line;
  }
  // Lines that are no points go; the saved line's place counts the ones before it.
  if (!out.savedLine.isEmpty()) {
    out.savedAt = 0;
    for (size_t k = 0; k < at; ++k)
      if (!PointFileLines::skipMarked(f.lines[k])) ++out.savedAt;
  }
  out.dropped = f.dropSkipMarked();
  return true;
}

// Returns false when the write failed or the user cancelled, and the panel then stays open.
// KeptOther returns true, so the panel closes with nothing written. Backups are made only after a
// real write, and their failures are listed together with any error from the keeper.
bool PointCommands::reportSave(const SaveOutcome& outcome, const QString& name, const QString& folder) {
  const KeeperResult& written = outcome.written;
  if (written.failed) {
    message(QStringLiteral("地点登録ファイルを保存できませんでした。前のファイルはそのままです。\n") + written.error,
            QStringLiteral("The point file could not be saved; the previous file is unchanged.\n") + written.error);
    return false;
  }
  if (outcome.kind == SaveOutcome::Kind::Cancelled) return false;
  if (written.written) {
    // The copies in csv hold every point file as it is after the save.
    QStringList failed = backupPointFiles(folder);
    if (!written.error.isEmpty()) failed << written.error;
    if (!failed.isEmpty())
      message(QStringLiteral("バックアップを作成できませんでした: ") + failed.join(QStringLiteral(", ")),
              QStringLiteral("The backup copy could not be made of: ") + failed.join(QStringLiteral(", ")));
  }
  if (!outcome.renumbered.isEmpty())
    message(QStringLiteral("登録番号[%1]は既に使われていたため、[%2]で保存しました。").arg(edited_.reservedNumber, outcome.renumbered),
            QStringLiteral("The registration number [%1] was taken meanwhile; the point was saved as [%2].")
                .arg(edited_.reservedNumber, outcome.renumbered));
  // NotThere is reported as a removal too: either way, the point is no longer in the file.
  if (outcome.kind == SaveOutcome::Kind::Removed || outcome.kind == SaveOutcome::Kind::NotThere)
    prompter().message(japanese() ? QStringLiteral("Xが-9999のため、[%1]を地点登録ファイルから削除しました。").arg(name)
                                  : QStringLiteral("X is -9999: [%1] was removed from the point file.").arg(name),
                       QString(), MsgButtons::Ok, MsgIcon::Information);
  if (outcome.dropped > 0)
    message(QStringLiteral("地点登録ファイルの「-9999」を含む%1行は地点ではないため、保存で除きました。").arg(outcome.dropped),
            QStringLiteral("%1 line(s) of the point file holding \"-9999\" are no points and were left out by the save.")
                .arg(outcome.dropped));
  return true;
}

// Hides the panel's frames, both markers and two of its buttons along with the panel, so the next
// opening starts with none of them shown.
void closePointPanel(PointPanel& panel, PanelMarkers& markers) {
  panel.Frame6->hide();
  panel.Frame4->hide();
  panel.Frame5->hide();
  markers.hideShape2();
  markers.hideShape8();
  panel.hide();
  panel.Command9->hide();
  panel.Command22->hide();
}

// Appends a short record of the panel's position, height, stratum, target, attitude and number to
// the chosen surface's csv file. The target must differ from the current list item, be non-empty,
// form a usable file name and fit the code page. Any field with a comma, a line break or "-9999"
// stops the write before anything is written.
void PointCommands::Command40_Click() {
  const QString target = panel_.Combo2[0]->currentText();
  if (target == host_.List1Text()) {
    prompter().message(QStringLiteral("他の地層名を選択して下さい。"));
    return;
  }
  if (target.isEmpty()) {
    prompter().message(QStringLiteral("地層名を選択して下さい。"));
    return;
  }
  if (!isSafeComponent(target + QStringLiteral(".csv"))) {
    message(QStringLiteral("[%1]はファイル名に使えません。").arg(target),
            QStringLiteral("[%1] cannot be used as a file name.").arg(target));
    return;
  }
  // The file is chosen by this name later (settings, stratum lists): the code page must hold it.
  if (const QString unfit = cp932Unfit(target); !unfit.isEmpty()) {
    message(cp932Refusal(target, unfit, false), cp932Refusal(target, unfit, true));
    return;
  }
  const PointPanel& p = panel_;
  const QStringList texts = {p.Text14[0]->text(), p.Text14[1]->text(), p.Text14[2]->text(),
                             p.Combo6->currentText(), p.Combo7->currentText(), p.Text14[5]->text(),
                             p.Text14[6]->text(), p.Text14[7]->text()};
  for (const QString& t : texts)
    if (breaksFields(t)) {
      message(QStringLiteral("カンマ(,)や改行を含む項目は書き込めません: %1").arg(t),
              QStringLiteral("A field holding a comma or line break cannot be written: %1").arg(t));
      return;
    }
  // A record holding "-9999" would be no point in the target.
  for (const QString& t : texts)
    if (t.contains(kSkipMark)) {
      message(QStringLiteral("「-9999」を含む項目は書き込めません: %1").arg(t),
              QStringLiteral("A field holding \"-9999\" cannot be written: %1").arg(t));
      return;
    }
  const QString folder = chisouMenFolder();
  // A surface file spelt in another case is the same surface: the record goes there.
  const QString name = QFileInfo(findCaseInsensitive(folder, target + QStringLiteral(".csv"))).fileName();
  QString error;
  int dropped = 0;
  // A false result means nothing was appended. A true result with an error means only the backup
  // failed, and dropped counts the marked lines left out.
  if (!appendShortRecord(joinPath(folder, name), shortRecord(texts), &error, &dropped)) {
    message(QStringLiteral("[%1]に書き込めませんでした。\n").arg(name) + error,
            QStringLiteral("[%1] could not be written.\n").arg(name) + error);
    return;
  }
  if (!error.isEmpty())
    message(QStringLiteral("バックアップを作成できませんでした。") + error,
            QStringLiteral("The backup copy could not be made. ") + error);
  if (dropped > 0)
    message(QStringLiteral("[%1]の「-9999」を含む%2行は地点ではないため、除きました。").arg(name).arg(dropped),
            QStringLiteral("%2 line(s) of [%1] holding \"-9999\" are no points and were left out.").arg(name).arg(dropped));
  prompter().message(target + QStringLiteral("面に書き込みました。"));
}

}  // namespace vantrel
