#pragma once
// frmGazouGet, the sheet registration window: the user picks a BMP image in a source
// folder, types its four corners, may add a name suffix, picks the registration folder and
// registers: the window writes <sheet>.set there and copies the image beside it as
// <sheet>.BMP. dset2.tmp in the program folder keeps the last folders.
#include "maps/corner_rows.h"
#include "platform/file_lists.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <array>

namespace vantrel {

class frmGazouGet : public QWidget {
  Q_OBJECT
 public:
  explicit frmGazouGet(QWidget* parent = nullptr);

  void Form_Load();
  void Drive1_Change();
  void Drive2_Change();
  void Dir1_Change();
  void File1_Click();
  void Command7_Click();  // make a new folder
  void Command2_Click();  // register
  void Command3_Click();  // close

  CornerRows rows;
  std::array<QComboBox*, 4>& KIGO = rows.KIGO;
  std::array<QLineEdit*, 4>& DO_IN = rows.DO_IN;
  std::array<QLineEdit*, 4>& FUN_IN = rows.FUN_IN;
  std::array<QLineEdit*, 4>& BYO_IN = rows.BYO_IN;
  std::array<QLabel*, 4> Label1{};    // 0 heading of the rows, 3 above Drive2
  std::array<QLabel*, 10> Label11{};  // 6..9 at the rows
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label12 = nullptr;
  QGroupBox* Frame1 = nullptr;
  DriveList* Drive1 = nullptr;
  FolderList* Dir1 = nullptr;
  FileList* File1 = nullptr;
  QLineEdit* Text1 = nullptr;  // name suffix
  DriveList* Drive2 = nullptr;
  FolderList* Dir2 = nullptr;
  QLineEdit* Text2 = nullptr;  // name of a new folder
  QPushButton* Command7 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  // A language switch of the program while the window is open: the captions follow.
  void changeEvent(QEvent* e) override;

 private:
  void setCaptions();
  void writeFolders();
};

}  // namespace vantrel
