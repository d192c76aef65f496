#pragma once
// BoringR: the boring-log registration window. Lists the boring logs of a folder
// (exchange XML or .BOR), filters them, and registers the chosen ones as survey points in
// a point file of the data folder. Its captions and messages are Japanese only.
#include "borings/boring_header.h"
#include "borings/boring_listing.h"
#include "platform/file_lists.h"
#include "platform/path_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <functional>
#include <vector>

namespace vantrel {

class BoringR : public QWidget {
  Q_OBJECT
 public:
  explicit BoringR(QWidget* parent = nullptr);

  // The main window's datum options (Option6 Tokyo datum, Option7 WGS-84), read at each
  // activation and at the start of a registration. Unset: not chosen.
  std::function<bool()> mainOption6, mainOption7;
  // The main window's full redraw, after records were written: the map shows the new points.
  std::function<void()> Gamen_out;

  // Handlers.
  void Form_Activate();
  void Command1_Click();  // new point file
  void Command2_Click();  // new registration
  void Command3_Click();  // close
  void Command4_Click();  // colour choice
  void Command5_Click();  // appending registration
  void Command6_Click();  // listing
  void Dir1_Change();
  void Drive1_Change();
  void List1_Click() {}

  // Controls.
  QRadioButton* Option1;  // ＸＭＬ
  QRadioButton* Option2;  // 柱状ZENT (.BOR)
  DriveList* Drive1;
  FolderList* Dir1;
  FileList* File1;  // hidden: enumerates the logs
  QPushButton* Command6;
  QListWidget* List1;
  QLabel* Label9;   // logs found
  QLabel* Label11;  // selected lines
  QCheckBox* Check1;
  QCheckBox* Check2;
  QCheckBox* Check3;
  QCheckBox* Check4;
  QCheckBox* Check5;
  QLineEdit* Text2;
  QLineEdit* Text3;
  QLineEdit* Text4;
  QLineEdit* Text5;
  QLineEdit* Text6;
  QLineEdit* Text7;
  PathLabel* Label3;  // the point-file folder
  FileList* File2;
  QLineEdit* Text1;
  QPushButton* Command1;
  QComboBox* Combo1;  // symbol
  QComboBox* Combo3;  // size
  QPushButton* Command4;
  QFrame* Shape1;
  QPushButton* Command2;
  QPushButton* Command5;
  QPushButton* Command3;
  QLabel* Label12;  // the map's datum
  QLabel* Label13;  // progress of a new registration

  // Members.
  QString data_folder;
  int mark_red = 0, mark_green = 0, mark_blue = 255;
  int log_count() const { return static_cast<int>(log_cache.size()); }
  std::vector<LogCacheEntry> log_cache;
  BorLineStore store;

  // Writes bpass.tmp (the 20 lines); false when it cannot be written.
  bool saveState();
  // The log file names of the selected lines of List1, in list order.
  QStringList selectedLogNames() const;

 protected:
  bool event(QEvent* e) override;

 private:
  void showMarkColour();
  void restoreState();
  void readBasicSettings();
  void registerLogs(bool append);
  LogFilters filters() const;
  bool returningFromDialog_ = false;
  LogFormat cacheFormat_ = LogFormat::Xml;  // the format the cached logs were read in
  // The whole file name of each line of List1: a line shows only its first 22 characters.
  QStringList listedNames_;
};

}  // namespace vantrel
