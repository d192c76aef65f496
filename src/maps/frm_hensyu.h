#pragma once
// frm_hensyu, the sheet corner editing window: shows the corners of the sheet chosen in the
// main window's list when the window opened, lets the user correct them and the sheet's
// name, and on Set renames the image and its <map>.set when the name changed and writes
// the georeference file anew, in the map folder.
#include "maps/corner_rows.h"
#include "maps/sheet_window_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <array>

namespace vantrel {

class frm_hensyu : public QWidget {
  Q_OBJECT
 public:
  frm_hensyu(SheetWindowHost* host, QWidget* parent = nullptr);

  void Form_Load();
  void Command2_Click();  // Set
  void Command3_Click();  // close

  // The sheet the window works on: List2's text when it opened (after a rename, the new name).
  QString sheetName() const { return sheet_name_; }

  CornerRows rows;
  std::array<QComboBox*, 4>& KIGO = rows.KIGO;
  std::array<QLineEdit*, 4>& DO_IN = rows.DO_IN;
  std::array<QLineEdit*, 4>& FUN_IN = rows.FUN_IN;
  std::array<QLineEdit*, 4>& BYO_IN = rows.BYO_IN;
  std::array<QLabel*, 1> Label1{};   // heading of the rows
  std::array<QLabel*, 4> Label11{};  // at the rows
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLineEdit* Text1 = nullptr;  // the sheet's name
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;

 protected:
  // A language switch of the program while the window is open: the captions follow.
  void changeEvent(QEvent* e) override;

 private:
  void setCaptions();
  bool rename(const QString& folder, const QString& oldName, const QString& newName, const SheetGeoreference& geo);
  SheetWindowHost* host_;
  QString sheet_name_;
};

}  // namespace vantrel
