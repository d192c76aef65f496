#pragma once
// PDA_DATA (PDAデータの読み込み): the field data import window. The card folder on the left,
// its point list and route logs; on the right the destination chisou_men folders of the
// point file, the route logs and the stratum surface.
#include "platform/file_lists.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QGroupBox>
#include <QWidget>

#include <functional>
#include <vector>

namespace vantrel {

// What the window needs of the main window.
struct PdaMainLink {
  std::function<QString()> dataFolder;           // Dir4's path
  std::function<QStringList()> pointFileNames;   // File11's names in list order
  std::function<QStringList()> selectedPointFiles;
  std::function<QString()> currentPointFile;     // File11's file name
  std::function<void()> Gamen_out;               // the full map redraw
};

class PDA_DATA : public QWidget {
  Q_OBJECT
 public:
  explicit PDA_DATA(PdaMainLink link, QWidget* parent = nullptr);

  void Form_Load();
  // The destination of the points (the data folder's chisou_men and the point file in use)
  // as the main window has them now; done again when the window is activated after the
  // basic settings changed them.
  void takeDestination();
  void Drive1_Change();
  void Drive2_Change();
  void Drive3_Change();
  void Dir1_Change();
  void Dir2_Change();
  void Dir3_Change();
  void File2_Click();
  void File3_Click();
  void Command1_Click();  // 地点登録
  void Command2_Click();  // 登録 (stratum surface)
  void Command3_Click();  // 閉じる
  void Command4_Click();  // 経路登録

  // The card line each row of List1 shows (List2 holds its file at the same index).
  const std::vector<int>& rowLines() const { return rowLines_; }

  QLabel* Label1 = nullptr;
  QPushButton* Command3 = nullptr;
  QGroupBox* Frame12 = nullptr;
  DriveList* Drive1 = nullptr;
  FolderList* Dir1 = nullptr;
  QLabel* Label6 = nullptr;
  QListWidget* List1 = nullptr;
  QLabel* Label7 = nullptr;
  FileList* File4 = nullptr;
  FileList* File1 = nullptr;  // hidden
  FileList* File5 = nullptr;  // hidden
  QListWidget* List2 = nullptr;  // hidden
  QGroupBox* Frame1 = nullptr;
  DriveList* Drive2 = nullptr;
  FolderList* Dir2 = nullptr;
  QLabel* Label4 = nullptr;
  FileList* File2 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Text1 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command4 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label9 = nullptr;
  QGroupBox* Frame2 = nullptr;
  DriveList* Drive3 = nullptr;
  FolderList* Dir3 = nullptr;
  QLabel* Label5 = nullptr;
  FileList* File3 = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* Text2 = nullptr;
  QPushButton* Command2 = nullptr;

 protected:
  bool event(QEvent* e) override;

 private:
  // The card lines of the selected rows, in list order.
  QStringList selectedCardLines() const;
  // Checks of the destination folder and name; the message when refused.
  bool destinationRefused(const QString& dest, const QString& name, bool surface);
  // The main window's point file in use that `path` names (any spelling); "" when none.
  QString pointFileInUse(const QString& path) const;

  PdaMainLink link_;
  // The data folder and point file the destination was last taken from.
  QString takenData_, takenPointFile_;
  std::vector<int> rowLines_;
  QStringList rowTexts_;
};

}  // namespace vantrel
