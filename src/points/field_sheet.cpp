#include "points/field_sheet.h"

#include "core/basic_number.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "platform/opener.h"
#include "platform/shell_file.h"
#include "state/program_state.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>

namespace vantrel {
namespace {

SpreadsheetAutomation* g_automation = nullptr;

bool japanese() { return programState().japanese(); }

void tell(const QString& ja, const QString& en) {
  prompter().message(japanese() ? ja : en, QString(), MsgButtons::Ok, MsgIcon::Warning);
}

// The Python that python3-uno belongs to: Debian's own, else the first on the path.
QString python() {
  if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()) return QStringLiteral("/usr/bin/python3");
  return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

QString soffice() {
  for (const char* name : {"soffice", "libreoffice"}) {
    const QString exe = QStandardPaths::findExecutable(QLatin1String(name));
    if (!exe.isEmpty()) return exe;
  }
  return {};
}

}  // namespace

SpreadsheetAutomation& spreadsheetAutomation() {
  static CalcAutomation calc;
  return g_automation ? *g_automation : calc;
}

void setSpreadsheetAutomation(SpreadsheetAutomation* a) { g_automation = a; }

QString CalcAutomation::unavailable() const {
  if (soffice().isEmpty()) return QStringLiteral("soffice (libreoffice-calc)");
  if (python().isEmpty()) return QStringLiteral("python3 (python3-uno)");
  if (!fileExists(shippedFile(QStringLiteral("calc_fill.py")))) return shippedFile(QStringLiteral("calc_fill.py"));
  return {};
}

bool CalcAutomation::fill(const QString& workbook, const SheetFill& f, QString* error) {
  QStringList args = {shippedFile(QStringLiteral("calc_fill.py")), QStringLiteral("--soffice"), soffice(),
                      QStringLiteral("--workbook"), workbook};
  if (!f.sheet.isEmpty()) args << QStringLiteral("--sheet") << f.sheet;
  for (const auto& [ref, text] : f.cells) args << QStringLiteral("--cell") << ref + QLatin1Char('=') + text;
  if (!pipe.isEmpty()) args << QStringLiteral("--pipe") << pipe;
  if (!profile.isEmpty()) args << QStringLiteral("--profile") << profile;
  if (headless) args << QStringLiteral("--headless");
  const ProgramRun r = runProgram(python(), args, QFileInfo(workbook).absolutePath(), timeoutMs);
  if (r.started && r.finished && r.exitCode == 0) return true;
  if (error) {
    const bool ja = japanese();
    switch (r.finished ? r.exitCode : -1) {
      case 2: *error = ja ? QStringLiteral("LibreOffice Calc を起動できません。") : QStringLiteral("LibreOffice Calc cannot be started."); break;
      case 3: *error = ja ? QStringLiteral("ワークブックを開けません。") : QStringLiteral("The workbook cannot be opened."); break;
      case 4: *error = ja ? QStringLiteral("指定のsheet名がワークブックにありません。") : QStringLiteral("The workbook has no sheet of that name."); break;
      case 5: *error = ja ? QStringLiteral("セルの指定が正しくありません。") : QStringLiteral("A cell reference is not valid."); break;
      default: *error = ja ? QStringLiteral("表計算ソフトが応答しません。") : QStringLiteral("The spreadsheet program did not answer."); break;
    }
    if (!r.errorOutput.isEmpty()) *error += QLatin1Char('\n') + r.errorOutput;
  }
  return false;
}

QString cellReference(const QString& text) {
  const QString t = text.normalized(QString::NormalizationForm_KC).trimmed().toUpper();
  static const QRegularExpression cell(QStringLiteral("^\\$?[A-Z]{1,3}\\$?[1-9][0-9]{0,6}$"));
  return cell.match(t).hasMatch() ? t : QString();
}

QString dmsWords(const QString& word, double value) {
  const float t = static_cast<float>(value / 100000 * 3600);
  const float d = std::floor(t / 3600);
  const float m = std::floor((t - 3600 * d) / 60);
  const float s = t - 3600 * d - 60 * m;
  return word + formatMask(d, QStringLiteral("###")) + QStringLiteral("度") + formatMask(m, QStringLiteral("#0")) +
         QStringLiteral("分") + formatMask(s, QStringLiteral("##0.#0")) + QStringLiteral("秒");
}

bool FieldSheet::Command1_Click() {
  panel_.PointSaved = 0;
  const QString templ = host_.templateName();
  if (templ.isEmpty()) {
    if (programState().japanese())
      prompter().message(QStringLiteral("基本設定で入力基本枠のファイルを選択して下さい。"));
    else if (programState().english())
      prompter().message(QStringLiteral("Please Basic Setting"));
    return false;
  }
  const qsizetype dot = templ.indexOf(QLatin1Char('.'));
  const QString ext = dot >= 0 ? templ.mid(dot) : QString();
  const QString number = panel_.Text14[7]->text();
  const QString sheetName = number + ext;
  if (number.trimmed().isEmpty() || !isSafeComponent(sheetName)) {
    tell(QStringLiteral("登録番号[%1]は入力シートのファイル名に使えません。").arg(number),
         QStringLiteral("The registration number [%1] cannot name an input sheet file.").arg(number));
    return false;
  }
  const QString templatePath = joinPath(host_.templateFolder(), templ);
  const QString sheetPath = joinPath(host_.dataFolder(), sheetName);
  if (isProgramFile(templatePath)) {
    tell(QStringLiteral("プログラムや起動ファイルは入力基本枠に使えません: ") + templ,
         QStringLiteral("A program or launcher file cannot be an input sheet template: ") + templ);
    return false;
  }
  const bool workbook = ext.toUpper() == QLatin1String(".XLS");
  SheetFill fill;
  if (workbook) {
    const QString unavailable = spreadsheetAutomation().unavailable();
    if (!unavailable.isEmpty()) {
      tell(QStringLiteral("表計算ソフト(LibreOffice Calc)が見つかりません: ") + unavailable,
           QStringLiteral("The spreadsheet program (LibreOffice Calc) is missing: ") + unavailable);
      return false;
    }
    fill.sheet = host_.cellText(0);
    const double y = val(panel_.Text14[1]->text()), x = val(panel_.Text14[0]->text());
    const QString values[] = {host_.mapName(), dmsWords(QStringLiteral("北緯 "), y), dmsWords(QStringLiteral("東経 "), x),
                              number};
    for (int i = 1; i <= 4; ++i) {
      const QString text = host_.cellText(i);
      if (text.isEmpty()) continue;
      const QString ref = cellReference(text);
      if (ref.isEmpty()) {
        tell(QStringLiteral("セルの指定[%1]が正しくありません。基本設定で B4 のように入力して下さい。").arg(text),
             QStringLiteral("The cell reference [%1] is not valid. Enter it like B4 in BasicSetting.").arg(text));
        return false;
      }
      fill.cells.emplace_back(ref, values[i - 1]);
    }
  }
  if (!fileExists(sheetPath)) {
    const FileRead in = readBoundedFile(templatePath, kCopyFileLimit);
    QString error;
    if (!in.ok()) error = readFaultText(in, templatePath, false);
    if (error.isEmpty()) writeBytes(sheetPath, in.bytes, &error);
    if (!error.isEmpty()) {
      tell(QStringLiteral("入力基本枠をデータフォルダにコピーできませんでした: %1\n").arg(templatePath) + error,
           QStringLiteral("The template could not be copied into the data folder: %1\n").arg(templatePath) + error);
      return false;
    }
  }
  if (!workbook) {
    if (const auto refused = Shell_file(sheetPath, programState().english())) {
      tell(QStringLiteral("入力シートを開けません: ") + *refused, QStringLiteral("The input sheet cannot be opened: ") + *refused);
      return false;
    }
  }
  cutOut_.chikeizu_kiritori();
  if (workbook) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = spreadsheetAutomation().fill(sheetPath, fill, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
      tell(QStringLiteral("入力シートに書き込めませんでした。\n") + error, QStringLiteral("The input sheet could not be filled.\n") + error);
      return false;
    }
  }
  panel_.Label3->setPath(sheetName);
  return true;
}

}  // namespace vantrel
