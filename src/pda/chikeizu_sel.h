#pragma once
// chikeizu_sel (1/25000地形図の選択): the export to the field terminal's card. The user
// picks the region on the main map (its corners land in the labels Do, Fun, Byo), chooses
// the card folder and the tile pyramid, and starts the region cut-out or the point
// transfer. The cut-out runs in steps on the window's timer, so the window answers,
// shows its progress and can be stopped.
#include "interaction/range_pick.h"
#include "pda/region_cutout.h"
#include "pda/run_driver.h"
#include "platform/file_lists.h"
#include "platform/path_label.h"

#include <QFrame>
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

class chikeizu_sel : public QWidget, public RangePickSink {
  Q_OBJECT
 public:
  // `pick` is the main window's range pick (nullptr: the mode is set directly).
  explicit chikeizu_sel(RangePickControl* pick = nullptr, QWidget* parent = nullptr);
  ~chikeizu_sel() override;

  // RangePickSink: the corner rows 0 upper-left longitude, 1 upper-left latitude,
  // 2 lower-right longitude, 3 lower-right latitude.
  void setRangeCorner(int index, const DmsTexts& texts) override;

  void Form_Load();
  void Dir1_Change();
  void Drive1_Change();
  void Drive2_Change();
  void Command6_Click();   // 地区フォルダ作成
  void Command9_Click();   // 変更: opens the tile-folder chooser
  void Command7_Click();   // 変更 in the chooser: keeps the folder
  void Command8_Click();   // 閉じる in the chooser
  void Command5_Click();   // 領域キャンセル
  void Command3_Click();   // 閉じる
  void Command2_Click(int index);  // 地図の切り出し
  void Command10_Click();  // 観測データを転送
  void CommandCancel_Click();
  // One step of a running cut-out; ends the run when it is done.
  void Timer1_Timer();

  bool running() const { return driver_.running(); }
  pda::RegionTexts regionTexts() const;
  // Card writes go through `w` (tests stand a full card in); nullptr restores the default.
  void setCardWriter(pda::CardWriter* w) { writer_ = w; }

  QLabel* Label4;
  QLabel* Label1;
  DriveList* Drive1;
  QLabel* Label5;
  FolderList* Dir1;
  QPushButton* Command6;
  QLineEdit* Text2;
  QLabel* Label7;
  QPushButton* Command9;
  PathLabel* Label6;  // the tile folder
  QLabel* Label8;
  std::array<QLabel*, 2> Label9{};
  QLineEdit* Text3;
  QLineEdit* Text4;
  QPushButton* Command10;
  std::array<QPushButton*, 1> Command2{};
  QLabel* Label2;
  QLabel* Label3;
  std::array<QLabel*, 4> Label11{};
  // The region table: 度, 分, 秒.
  std::array<QLabel*, 4> Do{}, Fun{}, Byo{};
  QPushButton* Command5;
  QPushButton* Command3;

  QGroupBox* Frame1;  // the tile-folder chooser
  DriveList* Drive2;
  FolderList* Dir2;
  QPushButton* Command7;
  QPushButton* Command8;

  QFrame* Frame2;  // progress of a cut-out
  QLabel* Label10;
  QLabel* Label12;
  QProgressBar* ProgressBar1;
  QPushButton* CommandCancel;  // 中止
  QTimer* Timer1;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void loadCorrections();
  // The tile folder of the program folder's setting, or the card's own when it names one here.
  void takeTileFolder();
  void setRunning(bool on);
  void endRun();
  pda::CardWriter& writer() const { return writer_ ? *writer_ : pda::defaultCardWriter(); }

  RangePickControl* pick_;
  pda::CardWriter* writer_ = nullptr;
  pda::RunDriver<pda::RegionCutOut> driver_;
  bool opened_ = false;
};

}  // namespace vantrel
