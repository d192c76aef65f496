#pragma once
// The two windows that choose the GPS routes the map draws: frm_keiro for the field
// terminal's route logs in <data>/chisou_men/gps (list keiro_out.dat) and frm_keiroNMEA for
// NMEA logs anywhere (list keiro_out2.dat). Each stores the selection of its file list.
#include "platform/file_lists.h"
#include "platform/path_label.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace vantrel {

// Entries of a route list file (at most 8,000; the rest is not read).
QStringList readRouteList(const QString& path);

class frm_keiro : public QWidget {
  Q_OBJECT
 public:
  // `dataFolder` is the main window's data folder at the moment the window opens.
  explicit frm_keiro(const QString& dataFolder, QWidget* parent = nullptr);
  void Form_Load();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();

  QLabel* Label1 = nullptr;
  PathLabel* Label2 = nullptr;  // the route list's folder
  FileList* File1 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command2 = nullptr;

  // The main window's data folder as it is now: a change in the basic settings while the
  // window is open is taken when the window is next activated.
  std::function<QString()> dataFolderNow;

 protected:
  bool event(QEvent* e) override;

 private:
  void listRoutes();
  QString data_;
};

class frm_keiroNMEA : public QWidget {
  Q_OBJECT
 public:
  explicit frm_keiroNMEA(const QString& dataFolder, QWidget* parent = nullptr);
  void Form_Load();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Drive1_Change();
  void Dir1_Change();
  // The full path of a listed file as the list file holds it.
  QString fullPath(const QString& name) const;

  DriveList* Drive1 = nullptr;
  FolderList* Dir1 = nullptr;
  FileList* File1 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command2 = nullptr;

  std::function<QString()> dataFolderNow;  // as frm_keiro's

 protected:
  bool event(QEvent* e) override;

 private:
  void reselect();
  QString data_;
  QString listFolder_;
};

}  // namespace vantrel
