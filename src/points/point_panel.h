#pragma once
// The point panel (the main window's Frame22): one survey point entered or changed on its
// three pages, Position (Frame6), File (Frame4) and View (Frame5), with Save and Close.
// It also holds the panel state the point commands share (SelectedPoint, PointSaved, the
// panel colours, SpinSkipOnce) and the point-link panel Frame16 beside it.
#include "platform/path_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>

#include "platform/file_lists.h"

#include <array>

namespace vantrel {

// A colour sample (Shape1, Shape4): a small filled box.
class ColourSample : public QFrame {
  Q_OBJECT
 public:
  explicit ColourSample(QWidget* parent = nullptr);
  void setFillColor(const QColor& c);
  QColor fillColor() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QColor color_ = Qt::white;
};

// The point-link panel: a file or a web address to link to the point.
class PointLinkPanel : public QGroupBox {
  Q_OBJECT
 public:
  explicit PointLinkPanel(QWidget* parent = nullptr);

  QGroupBox* Frame19 = nullptr;  // "登録ファイル選択"
  DriveList* Drive8 = nullptr;  // a folder chooser stands in for the drive list
  FolderList* Dir8 = nullptr;
  FileList* File10 = nullptr;
  QGroupBox* Frame20 = nullptr;  // "リンクＵＲＬ入力"
  QLineEdit* Text12 = nullptr;
  QLabel* Label28 = nullptr;
  QPushButton* Command42 = nullptr;  // "登録"
  QPushButton* Command43 = nullptr;  // "中止"
};

class PointPanel : public QGroupBox {
  Q_OBJECT
 public:
  explicit PointPanel(QWidget* parent = nullptr);

  // ---- panel state shared by the point commands
  int SelectedPoint = 0;  // the table entry the panel edits, 0 when none
  int PointSaved = 0;     // 0: the panel holds changes not saved yet
  std::array<double, 3> PanelMarkColour{};  // red, green, blue
  std::array<double, 3> PanelLineColour{};
  double LastGpsLon = 0, LastGpsLat = 0;  // LastGpsPosition
  int SpinSkipOnce = 0;  // 1: the next change of VScroll2 leaves Text13 alone

  // What the panel's controls hold that Save writes, in one list: a panel whose list equals
  // the one taken when a command opened it (and where no line was entered) is untouched.
  QStringList values() const;
  void markOpened();
  bool changedSinceOpened() const;
  bool verticesEntered = false;  // a line or area was entered since the panel opened

  // A new point starts from the defaults: every field empty, black colours, the boundary box
  // ticked. Only the height of the last point stays, and only while Check1 (repeated input at
  // the same elevation) is ticked.
  void startNewPoint();

  // Sets a panel colour and its sample.
  void setMarkColour(double r, double g, double b);
  void setLineColour(double r, double g, double b);

  // ---- the spin pair of the measurement number and the tab strip
  void Text13_Change();
  void VScroll2_Change();
  void TabStrip1_Click();
  // Selects the first tab without running TabStrip1_Click (the commands place the pages).
  void selectFirstTab();
  // Pages and buttons placed at the tab strip as the commands open the panel.
  void showPositionPage();

  // ---- captions
  void applyJapaneseSet();
  void applyEnglishSet();
  // The caption of the whole panel for a point file name.
  void setFileCaption(const QString& fileName, const QString& language);

  // ---- controls
  QTabBar* TabStrip1 = nullptr;  // "Position", "File", "View"
  QPushButton* Command9 = nullptr;   // "保存"
  QPushButton* Command22 = nullptr;  // "閉じる"

  QFrame* Frame6 = nullptr;  // Position page
  std::array<QLineEdit*, 8> Text14{};
  std::array<QLabel*, 9> Label19{};
  QLabel* Label50 = nullptr;
  QLabel* Label51 = nullptr;
  QLabel* Label60 = nullptr;
  QLineEdit* Text13 = nullptr;
  QScrollBar* VScroll2 = nullptr;
  QLabel* Label29 = nullptr;
  QComboBox* Combo6 = nullptr;
  QComboBox* Combo7 = nullptr;
  QCheckBox* Check7 = nullptr;
  QCheckBox* Check9 = nullptr;
  QCheckBox* Check1 = nullptr;
  QPushButton* Command36 = nullptr;
  QPushButton* Command7 = nullptr;
  QPushButton* Command40 = nullptr;
  std::array<QComboBox*, 1> Combo2{};  // target file of Command40
  QLabel* Label24 = nullptr;
  QLabel* Label20 = nullptr;  // the open sheet

  QFrame* Frame5 = nullptr;  // View page
  QPushButton* Command6 = nullptr;
  QPushButton* Command31 = nullptr;
  QComboBox* Combo1 = nullptr;
  QComboBox* Combo3 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label8 = nullptr;
  QPushButton* Command4 = nullptr;
  ColourSample* Shape1 = nullptr;
  QLabel* Label6 = nullptr;
  QPushButton* Command8 = nullptr;
  ColourSample* Shape4 = nullptr;

  QFrame* Frame4 = nullptr;  // File page
  QPushButton* Command23 = nullptr;
  QLabel* memo = nullptr;
  QPushButton* Command15 = nullptr;
  QPushButton* Command41 = nullptr;
  QLabel* Label2 = nullptr;
  PathLabel* Label3 = nullptr;  // the point's link
  QLabel* Label36 = nullptr;
  QLineEdit* Text17 = nullptr;
  QPushButton* Command46 = nullptr;
  QPushButton* Command12 = nullptr;
  QPushButton* Command1 = nullptr;

 private:
  QStringList openedValues_;
  void buildPositionPage();
  void buildViewPage();
  void buildFilePage();
};

}  // namespace vantrel
