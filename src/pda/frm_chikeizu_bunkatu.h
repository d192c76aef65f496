#pragma once
// The tile-pyramid window "PDA用分割地形図作成": every sheet image of a folder cut into the
// levels SS, S, M and L of the field terminal's tile pyramid. The run goes in small steps
// on the window's timer, so the window answers, shows its progress and can be stopped.
#include "pda/pyramid_run.h"
#include "pda/run_driver.h"
#include "platform/file_lists.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace vantrel {

class frm_chikeizu_bunkatu : public QWidget {
  Q_OBJECT
 public:
  explicit frm_chikeizu_bunkatu(QWidget* parent = nullptr);
  ~frm_chikeizu_bunkatu() override;

  QLabel* Label1;
  DriveList* Drive2;
  FolderList* Dir2;
  QLabel* Label2;
  DriveList* Drive1;
  FolderList* Dir3;
  QLineEdit* Text2;
  QPushButton* Command10;
  QProgressBar* ProgressBar1;
  QPushButton* Command9;
  QPushButton* Command8;
  QPushButton* CommandCancel;  // "中止", shown while a run goes on
  QLabel* IkDisp1;             // the sheet being cut
  QLabel* IkDisp2;             // the tile made last
  FileList* File2;             // the sheet images of the source folder, never shown
  QTimer* Timer1;              // drives a run, one piece of work per tick

  void Form_Load();
  void Command9_Click();
  void Command8_Click();
  void Command10_Click();
  void CommandCancel_Click();
  void Drive1_Change();
  void Drive2_Change();
  // One piece of a run: a sheet opened or a batch of tiles; ends the run when all is done.
  void Timer1_Timer();

  bool running() const { return driver_.running(); }
  const pda::PyramidRun* run() const { return driver_.run(); }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool closed_ = false;  // closed since the last opening: the next one loads again
  // Stops the timer and hands back the run, the window ready for the next one.
  std::unique_ptr<pda::PyramidRun> stopRun();
  void endRun();
  void setRunning(bool on);
  void showImage(QLabel* view, const QImage& image);
  bool writeSettings();

  pda::RunDriver<pda::PyramidRun> driver_;
  int shownSheet_ = -1;
};

}  // namespace vantrel
