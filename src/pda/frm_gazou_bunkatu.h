#pragma once
// The window "PDA用地形図作成（画像分割）": a field-terminal data set made from one
// georeferenced map image. The tiles are made a batch per tick of the window's timer, so
// the window answers, shows its progress and can be stopped.
#include "pda/image_dataset.h"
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

class frm_gazou_bunkatu : public QWidget {
  Q_OBJECT
 public:
  explicit frm_gazou_bunkatu(QWidget* parent = nullptr);
  ~frm_gazou_bunkatu() override;

  QLabel* Label1;
  DriveList* Drive1;
  FolderList* Dir1;
  FileList* File1;
  QLabel* Label5;
  DriveList* Drive2;
  FolderList* Dir2;
  QLineEdit* Text1;
  QPushButton* Command2;
  QLabel* Label2;  // over Text2
  QLabel* Label3;  // over Text3
  QLineEdit* Text2;
  QLineEdit* Text3;
  QPushButton* Command1;
  QPushButton* CommandCancel;  // "中止", in place of "画像分割実行" while a run goes on
  QPushButton* Command3;
  QLabel* Label4;
  QProgressBar* ProgressBar1;
  QLabel* IkDisp1;  // the source image
  QLabel* IkDisp2;  // the tile made last
  QTimer* Timer1;   // drives a run, a batch of tiles per tick

  void Form_Load();
  void Drive1_Change();
  void Dir1_Change();
  void Drive2_Change();
  void Command2_Click();
  void Command1_Click();
  void Command3_Click();
  void CommandCancel_Click();
  void Timer1_Timer();

  bool running() const { return driver_.running(); }
  const pda::ImageDataSetRun* run() const { return driver_.run(); }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  // Stops the timer and hands back the run, the window ready for the next one.
  std::unique_ptr<pda::ImageDataSetRun> stopRun();
  void endRun();
  void setRunning(bool on);
  void stop(const QString& message);
  void showImage(QLabel* view, const QImage& image);

  pda::RunDriver<pda::ImageDataSetRun> driver_;
  QStringList cardProblems_;  // card folders or setting files the run could not make
};

}  // namespace vantrel
