#pragma once
// The point's field input sheet (Command1 "入力シート登録"): a copy of the template of the
// basic settings named after the registration number in the data folder, opened as a
// document or, for a workbook, in LibreOffice Calc through its UNO interface with the map
// name, latitude, longitude and number written into the cells of the settings.
#include "points/map_cut_out.h"
#include "points/point_panel.h"

#include <QString>

#include <array>

namespace vantrel {

// What the automation is asked to do: the worksheet to select ("" for none) and the texts
// for the cells (references already checked).
struct SheetFill {
  QString sheet;
  std::vector<std::pair<QString, QString>> cells;  // reference, text
};

class SpreadsheetAutomation {
 public:
  virtual ~SpreadsheetAutomation() = default;
  // "" when the spreadsheet program can be used, else why not.
  virtual QString unavailable() const = 0;
  // Opens the workbook visibly, selects the sheet, writes the cells; nothing is saved.
  // False with `error` when the program is missing or refused.
  virtual bool fill(const QString& workbook, const SheetFill& f, QString* error) = 0;
};

// LibreOffice Calc through data/calc_fill.py (Python UNO), started with an argument list.
class CalcAutomation : public SpreadsheetAutomation {
 public:
  QString unavailable() const override;
  bool fill(const QString& workbook, const SheetFill& f, QString* error) override;
  // For a run without a window: Calc headless, on its own pipe and profile.
  bool headless = false;
  QString pipe, profile;
  int timeoutMs = 120000;
};

// The automation the field sheet uses; tests install their own (not owned, nullptr: Calc).
SpreadsheetAutomation& spreadsheetAutomation();
void setSpreadsheetAutomation(SpreadsheetAutomation* a);

// A cell reference such as B4 (full-width letters and digits accepted): the reference in
// plain capitals, or "" when it is not a single cell.
QString cellReference(const QString& text);
// "北緯 35度30分0.00秒": word, degrees "###", 度, minutes "#0", 分, seconds "##0.#0", 秒.
QString dmsWords(const QString& word, double value);

class FieldSheetHost {
 public:
  virtual ~FieldSheetHost() = default;
  virtual QString templateFolder() const = 0;  // Dir3
  virtual QString templateName() const = 0;    // File4
  virtual QString dataFolder() const = 0;      // Dir4
  virtual QString cellText(int i) const = 0;   // Text3(0..4)
  virtual QString mapName() const = 0;         // data_path's caption
};

class FieldSheet {
 public:
  FieldSheet(PointPanel& panel, MapCutOut& cutOut, FieldSheetHost& host) : panel_(panel), cutOut_(cutOut), host_(host) {}
  // False (after a message) when the sheet was not made; the point's link is then unchanged.
  bool Command1_Click();

 private:
  PointPanel& panel_;
  MapCutOut& cutOut_;
  FieldSheetHost& host_;
};

}  // namespace vantrel
