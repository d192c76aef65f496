#pragma once
// The map import window "地形図正規化及び登録システム": sheet images of the digital-map
// CD are normalized into 4800 x 3840 sheets in a folder of the user's choice. The run
// converts one image per tick of the window's timer, so the window answers, shows its
// progress and can be stopped.
#include "pda/cd_import.h"
#include "pda/run_driver.h"
#include "platform/file_lists.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

namespace vantrel {

class Map_make : public QWidget {
  Q_OBJECT
 public:
  explicit Map_make(QWidget* parent = nullptr);
  ~Map_make() override;

  QGroupBox* Frame1;
  std::array<QLabel*, 5> Label1{};
  DriveList* Drive1;
  FolderList* Dir1;
  FileList* File1;
  DriveList* Drive2;
  FolderList* Dir2;
  QLineEdit* Text1;
  QPushButton* Command7;
  QProgressBar* ProgressBar1;
  QPushButton* Command5;
  QPushButton* CommandCancel;  // "中止", in place of "変換実行" while a run goes on
  QPushButton* Command8;
  FolderList* Dir3;  // the tile folder, never shown
  // Buttons under the frame, out of reach. They would have written to fixed paths or over
  // a real sheet's tiles; they are kept disabled and do nothing.
  QPushButton* Command3;
  QPushButton* Command4;
  QPushButton* Command6;
  QTimer* Timer1;  // drives a run, one image per tick

  void Form_Load();
  void Drive1_Change();
  void Dir1_Change();
  void Drive2_Change();
  void Command7_Click();
  void Command5_Click();
  void Command8_Click();
  void CommandCancel_Click();
  void Command3_Click() {}
  void Command4_Click() {}
  void Command6_Click() {}
  void Timer1_Timer();

  bool running() const { return driver_.running(); }
  // The WGS-84 choice of settei.ini, read for this window only: opening it leaves the
  // program's datum alone.
  int datumFlag() const { return datumFlag_; }
  // The last sheet made (what "IkDisp1" holds).
  const QImage& lastSheet() const { return lastSheet_; }
  // The tile folder setting as read when the window opened.
  const QString& tileFolder() const { return tileFolder_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  // Stops the timer and hands back the run, the window ready for the next one.
  std::unique_ptr<pda::CdImportRun> stopRun();
  void endRun();
  void setRunning(bool on);

  pda::RunDriver<pda::CdImportRun> driver_;
  int datumFlag_ = 0;
  QString tileFolder_;  // written back by "閉じる"
  QImage lastSheet_;
};

}  // namespace vantrel
