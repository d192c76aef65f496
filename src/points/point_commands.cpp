#include "points/point_commands.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/strike_dip.h"
#include "core/textfile.h"
#include "platform/prompter.h"
#include "platform/twips.h"
#include "points/point_files.h"
#include "state/program_state.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <optional>

namespace vantrel {
namespace {

const QString kPositionMask = QStringLiteral("######0.#0");
// Map units (degrees x 100000 with a sheet open) within which a click finds a point.
constexpr double kSearchRadius = 50;

// Leading and trailing blanks off, as the save takes its texts.
QString trimBlanks(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && s.at(a) == QLatin1Char(' ')) ++a;
  while (b > a && s.at(b - 1) == QLatin1Char(' ')) --b;
  return s.mid(a, b - a);
}

bool japanese() { return programState().japanese(); }

}  // namespace

void PointCommands::message(const QString& ja, const QString& en) {
  prompter().message(japanese() ? ja : en, QString(), MsgButtons::Ok, MsgIcon::Warning);
}

int PointCommands::nearestPoint(const PointTable& t, double x, double y, float start) {
  int found = 0;
  float best = start;
  for (int i = 1; i <= t.count(); ++i) {
    const PointEntry& e = t.at(i);
    const double d = std::sqrt((x - e.x) * (x - e.x) + (y - e.y) * (y - e.y));
    if (d < best && d < kSearchRadius) {
      best = static_cast<float>(d);
      found = i;
    }
  }
  return found;
}

void PointCommands::fillSymbolLists() {
  if (panel_.Combo1->count() > 0 && !panel_.Combo1->itemText(0).isEmpty()) return;
  static const char* const ja[] = {"○", "●", "□", "■", "△", "▲", "▽", "▼", "◇", "◆", "範囲", "線", "文字"};
  static const char* const en[] = {"circle",         "filled circle",     "square",
                                   "filled square",  "triangle",          "filled triangle",
                                   "inverted triangle", "filled inverted triangle", "rhombic",
                                   "filled rhombic", "Area",              "Line",
                                   "Word"};
  const QString keep = panel_.Combo1->currentText();
  panel_.Combo1->clear();
  if (programState().japanese())
    for (const char* s : ja) panel_.Combo1->addItem(QString::fromUtf8(s));
  else if (programState().english())
    for (const char* s : en) panel_.Combo1->addItem(QString::fromUtf8(s));
  panel_.Combo1->setEditText(keep);
  const QString keepSize = panel_.Combo3->currentText();
  panel_.Combo3->clear();
  for (int i = 1; i <= 10; ++i) panel_.Combo3->addItem(QString::number(i));
  panel_.Combo3->setEditText(keepSize);
}

void PointCommands::setFileCaption() {
  const QString name = host_.chosenPointFile();
  panel_.Label3->setText(name);
  panel_.setFileCaption(name, programState().language_mode);
}

void PointCommands::fillTargetFiles() {
  QComboBox* c = panel_.Combo2[0];
  c->clear();
  c->setEditText(QString());
  c->addItems(host_.List1Items());
  c->setEditText(QString());
}

void PointCommands::placeMarker(double x, double y) {
  float px = 0, py = 0;
  host_.henkan_px(x, y, px, py);
  const double w = host_.shape2Width();
  host_.showShape2(7.5 * px - w / 2, 7.5 * py - w / 2);
}

void PointCommands::placePanelAtClick() {
  const QPointF pic = host_.picture1TopLeft();
  const QRect g = panel_.geometry();
  panel_.move(twipsToPx(mouse_.ClickMouseX + pic.x() + 200), twipsToPx(mouse_.ClickMouseY + pic.y() - 500));
  panel_.resize(g.size());
  keepInsideParent(&panel_);
  panel_.show();
  panel_.raise();
}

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
  const int m = largestMeasurementNumber(table_);
  setFileCaption();

  const QString folder = chisouMenFolder();
  int i = 0;
  switch (host_.numberingScheme()) {
    case NumberingScheme::ByDate: {
      const QString prefix = datePrefix(today);
      const QString number = nextNumber(prefix, largestSerial(folder, prefix, 8), 3);
      i = table_.append();
      table_.at(i).number = number;
      for (int k : {5, 6, 3, 4}) panel_.Text14[static_cast<size_t>(k)]->setText(QString());
      panel_.memo->setText(QString());
      panel_.Combo6->setEditText(QString());
      panel_.Combo7->setEditText(QString());
      panel_.Check9->setChecked(false);
      panel_.Text14[7]->setText(number);
      panel_.Text13->setText(QString());
      panel_.VScroll2->setValue(m + 1);
      panel_.Label3->setText(QString());
      break;
    }
    case NumberingScheme::BySheetCode: {
      const QString code = sheetCodeOf(mouse_.NewPointXText, mouse_.NewPointYText);
      const QString number = nextNumber(code, largestSerial(folder, code, 10), 2);
      i = table_.append();
      table_.at(i).number = number;
      panel_.Text14[7]->setText(number);
      panel_.VScroll2->setValue(m + 1);
      break;
    }
    case NumberingScheme::Manual:
      i = table_.append();
      panel_.Text14[7]->setText(QString());
      break;
  }
  table_.at(i).reserved = true;
  panel_.SelectedPoint = i;
  edited_ = {true, -1, {}};
  fillTargetFiles();
  panel_.Text14[0]->setText(mouse_.NewPointXText);
  panel_.Text14[1]->setText(mouse_.NewPointYText);
  placeMarker(val(mouse_.NewPointXText), val(mouse_.NewPointYText));
  host_.setRedrawMode(0);
  programState().activate_skip_once = 1;
  placePanelAtClick();
  mouse_.MoveMode = -1;
  panel_.showPositionPage();
}

void PointCommands::mnu_henkou_Click() {
  panel_.Command7->setEnabled(true);
  programState().activate_skip_once = 1;
  panel_.PointSaved = 0;
  fillSymbolLists();
  setFileCaption();
  panel_.SelectedPoint = nearestPoint(table_, mouse_.ClickMapX, mouse_.ClickMapY, 1E13f);
  if (panel_.SelectedPoint == 0) host_.hideShape2();
  fillTargetFiles();
  if (panel_.SelectedPoint == 0) return;

  const PointEntry& e = table_.at(panel_.SelectedPoint);
  edited_ = {false, e.fileLine, e.raw};
  placeMarker(e.x, e.y);
  panel_.Check7->setChecked(e.boundary == 1);
  panel_.Text14[0]->setText(formatMask(e.x, kPositionMask));
  panel_.Text14[1]->setText(formatMask(e.y, kPositionMask));
  panel_.Text14[2]->setText(e.z);
  panel_.Combo6->setEditText(e.stratum);
  panel_.Combo7->setEditText(e.target);
  panel_.Text14[5]->setText(e.strike);
  panel_.Text14[6]->setText(e.dip);
  panel_.Text14[7]->setText(e.number);
  const qsizetype star = e.number.indexOf(QLatin1Char('*'));
  if (star >= 0) {
    panel_.Text14[7]->setText(e.number.left(star));
    panel_.Text13->setText(e.number.mid(star + 1));
  }
  panel_.Text14[3]->setText(e.f22);
  panel_.Text14[4]->setText(e.f23);
  panel_.Check9->setChecked(std::nearbyint(val(e.f19)) == 1);
  panel_.Label3->setText(e.link);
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
  const QString memoFile = joinPath(chisouMenFolder(), QStringLiteral("txt"), memoName + QStringLiteral(".txt"));
  if (fileExists(memoFile)) {
    panel_.Command23->setVisible(true);
    panel_.memo->setVisible(true);
  }
  programState().activate_skip_once = 1;
  panel_.showPositionPage();
}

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
  const int k = nearestPoint(table_, mouse_.ClickMapX, mouse_.ClickMapY, 9999999.0f);
  if (k == 0) {
    host_.hideShape2();
    prompter().message(QStringLiteral("削除する点が特定できません。"));
    return;
  }
  panel_.SelectedPoint = k;
  const PointEntry& e = table_.at(k);
  placeMarker(e.x, e.y);
  QString name = e.number;
  const qsizetype star = e.number.indexOf(QLatin1Char('*'));
  if (star >= 0) {
    name = e.number.mid(star + 1);
    if (name.isEmpty()) name = e.number.left(star);
  }
  MsgAnswer answer = MsgAnswer::Ok;
  if (programState().japanese())
    answer = prompter().message(QStringLiteral("[") + name + QStringLiteral("]を削除してよろしいですか。"), QString(),
                                MsgButtons::OkCancel, MsgIcon::Question);
  else if (programState().english())
    answer = prompter().message(QStringLiteral("May I delete the specified point?[") + name + QLatin1Char(']'),
                                QString(), MsgButtons::OkCancel, MsgIcon::Question);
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
    QString error;
    if (!backupPointFile(folder, programState().point_file, &error))
      message(QStringLiteral("バックアップを作成できませんでした。") + error,
              QStringLiteral("The backup copy could not be made. ") + error);
    switch (deletePointLine(e, path, &error)) {
      case LineDelete::Deleted:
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
  host_.Gamen_out(path);
}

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
  r.link = p.Label3->text();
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
    if (text == &r.number && breaksFields(p.Text13->text())) name = p.Label29->text();
    message(QStringLiteral("[%1]にカンマ(,)や改行は使えません。").arg(name),
            QStringLiteral("A comma or line break cannot be used in [%1].").arg(name));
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
  if (r.vertexCount() > kVerticesPerLine) {
    message(QStringLiteral("線・範囲の頂点は%1点まで保存できます(この点は%2点)。").arg(kVerticesPerLine).arg(r.vertexCount()),
            QStringLiteral("A line or area can be saved with at most %1 vertices (this one has %2).")
                .arg(kVerticesPerLine)
                .arg(r.vertexCount()));
    return false;
  }
  return true;
}

int PointCommands::editedEntry(int hint) const {
  const int gone = table_.count() + 1;
  auto same = [this](const PointEntry& e) {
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

void PointCommands::Command9_Click() {
  programState().activate_skip_once = 1;
  panel_.PointSaved = 1;
  host_.setRedrawMode(1);
  if (programState().current_sheet.isEmpty()) {
    prompter().message(QStringLiteral("面を選択して下さい。"));
    return;
  }
  const QString langFile = programFile(QStringLiteral("Language.set"));
  if (fileExists(langFile))
    if (auto reader = ItemReader::open(langFile)) programState().language_mode = reader->next();
  const QString folder = chisouMenFolder();
  QDir().mkpath(folder);

  // Nothing is saved into an entry that is not a point of the table.
  int i = panel_.SelectedPoint;
  if (i < 1) {
    panel_.PointSaved = 0;
    message(QStringLiteral("保存する観測点が選ばれていません。地図を右クリックして観測点を選んで下さい。"),
            QStringLiteral("No point is chosen to save. Right-click the map to choose a point."));
    return;
  }
  if (!fileNameUsable()) {
    panel_.PointSaved = 0;
    return;
  }
  const QString path = joinPath(folder, programState().point_file);
  // The point as the panel's work left it in the table (its vertices, the fields the panel
  // does not show), while the table still holds it where the panel took it.
  std::optional<PointEntry> held;
  // A table read again since (another point file chosen in the settings) may no longer reach it.
  if (table_.valid(i) && editedEntry(i) == i) held = table_.at(i);
  // Another window may have written the point file since the table was read (a boring
  // log's registration, a model's record, a card import): the save starts from the file
  // as it is now, so that none of their lines is lost, and replaces the point's own line.
  // The point goes back into the table read again, so that a save refused below keeps it.
  // An entry at the end for the point; 0, said, when the table is full.
  auto appendEntry = [this] {
    const int k = table_.append();
    if (k == 0) {
      panel_.PointSaved = 0;
      message(QStringLiteral("地点登録ファイルの観測点は%1点までです。").arg(kPointCapacity),
              QStringLiteral("A point file holds at most %1 points.").arg(kPointCapacity));
    }
    return k;
  };
  const bool reread = !readFromFileAsItIs(table_, path);
  if (reread) chisoumen_read(table_, 1, {path});
  i = editedEntry(i);
  if (reread && held) {
    if (i > table_.count()) {
      i = appendEntry();
      if (i == 0) return;
      // Its line is gone: it is saved as a new point.
      held->fileLine = -1;
      held->raw.clear();
      held->reserved = true;
      edited_ = {true, -1, {}};
    } else {
      held->fileLine = table_.at(i).fileLine;
      held->raw = table_.at(i).raw;
    }
    table_.at(i) = *held;
  }
  panel_.SelectedPoint = i;
  PointEntry rec = i <= table_.count() ? table_.at(i) : PointEntry{};
  if (rec.source != 0) {
    panel_.PointSaved = 0;
    message(QStringLiteral("この観測点は他のファイルの点なので、ここでは保存できません。"),
            QStringLiteral("This point belongs to another file and cannot be saved here."));
    return;
  }
  if (!readPanel(rec)) {
    panel_.PointSaved = 0;
    return;
  }
  if (rec.keepRaw &&
      prompter().message(japanese() ? QStringLiteral("この観測点の記録には読み取れなかった部分があります。保存するとその部分は失われます。保存しますか。")
                                    : QStringLiteral("Part of this point's record could not be read and will be lost "
                                                     "when it is saved. Save it?"),
                         QString(), MsgButtons::OkCancel, MsgIcon::Question) != MsgAnswer::Ok) {
    panel_.PointSaved = 0;
    return;
  }
  rec.keepRaw = false;
  rec.reserved = false;
  if (i > table_.count()) {
    // The entry went away with a read of the file: the point is added at the end.
    i = appendEntry();
    if (i == 0) return;
    rec.source = 0;
    rec.fileLine = -1;
    panel_.SelectedPoint = i;
  }
  table_.at(i) = rec;

  // The backup holds the files as they were before this save.
  const QStringList failed = backupPointFiles(folder);
  if (!failed.isEmpty())
    message(QStringLiteral("バックアップを作成できませんでした: ") + failed.join(QStringLiteral(", ")),
            QStringLiteral("The backup copy could not be made of: ") + failed.join(QStringLiteral(", ")));
  QString error;
  if (!writePointFile(table_, path, &error)) {
    panel_.PointSaved = 0;
    message(QStringLiteral("地点登録ファイルを保存できませんでした。前のファイルはそのままです。\n") + error,
            QStringLiteral("The point file could not be saved; the previous file is unchanged.\n") + error);
    return;
  }
  host_.Gamen_out(path);
  panel_.Frame6->hide();
  panel_.Frame4->hide();
  panel_.Frame5->hide();
  host_.hideShape2();
  host_.hideShape8();
  panel_.hide();
  panel_.Command9->hide();
  panel_.Command22->hide();
}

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
  const QString folder = chisouMenFolder();
  // A surface file spelt in another case is the same surface: the record goes there.
  const QString name = QFileInfo(findCaseInsensitive(folder, target + QStringLiteral(".csv"))).fileName();
  QString error;
  if (!backupPointFile(folder, name, &error))
    message(QStringLiteral("バックアップを作成できませんでした。") + error,
            QStringLiteral("The backup copy could not be made. ") + error);
  if (!appendShortRecord(joinPath(folder, name), shortRecord(texts), &error)) {
    message(QStringLiteral("[%1]に書き込めませんでした。\n").arg(name) + error,
            QStringLiteral("[%1] could not be written.\n").arg(name) + error);
    return;
  }
  prompter().message(target + QStringLiteral("面に書き込みました。"));
}

}  // namespace vantrel
