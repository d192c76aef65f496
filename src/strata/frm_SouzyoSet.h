#pragma once
// The stratum settings window: the surfaces of the model of the current data folder in
// stacking order (List2, rows 0..36 top first), the unregistered ones (List1), their kinds,
// colours, flags, flatness values and displacement details, and the copy of another
// model's settings. Every change of the registration is saved at once.
#include "strata/stratum_files.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>

#include <array>
#include <optional>

class QAction;
class QMenu;
class QScrollArea;

namespace vantrel {

class DriveList;
class FolderList;

// A colour swatch (Shape1): a filled box.
class SurfaceSwatch : public QWidget {
  Q_OBJECT
 public:
  explicit SurfaceSwatch(QWidget* parent = nullptr);
  void setFillColor(const QColor& c);
  QColor fillColor() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QColor color_ = Qt::white;
};

class frm_SouzyoSet : public QMainWindow {
  Q_OBJECT
 public:
  explicit frm_SouzyoSet(QWidget* parent = nullptr);

  // ---- lists and their buttons
  std::array<QLabel*, 2> Label3{};
  QListWidget* List1 = nullptr;  // unregistered surfaces
  QListWidget* List2 = nullptr;  // registered surfaces, top first; reordered by dragging
  QPushButton* Command1 = nullptr;   // "->"
  QPushButton* Command28 = nullptr;  // "<-"
  QPushButton* Command15 = nullptr;  // "<<<"
  QPushButton* Command17 = nullptr;  // "⇒"
  QPushButton* Command27 = nullptr;  // new surface
  QPushButton* Command14 = nullptr;  // attributes of an unregistered surface
  QPushButton* Command3 = nullptr;   // delete a surface's files
  QPushButton* Command29 = nullptr;  // save
  QPushButton* Command2 = nullptr;   // widen
  QPushButton* Command16 = nullptr;  // narrow

  // ---- column headings
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  std::array<QLabel*, 2> Label15{};
  QLabel* Label6 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Label28 = nullptr;
  QLabel* Label29 = nullptr;
  std::array<QLabel*, 3> Label7{};

  // ---- row area and the 37 surface rows
  QWidget* Picture1 = nullptr;  // viewport
  QWidget* Picture2 = nullptr;  // the rows, moved by VScroll1
  QScrollBar* VScroll1 = nullptr;
  std::array<QLabel*, kSurfaceRows> Label1{};
  std::array<QLineEdit*, kSurfaceRows> Text1{};
  std::array<QLabel*, kSurfaceRows> Label2{};
  std::array<QComboBox*, kSurfaceRows> Combo1{};
  std::array<QCheckBox*, kSurfaceRows> WireFrame{};
  std::array<QPushButton*, kSurfaceRows> Command11{};
  std::array<QLineEdit*, kSurfaceRows> Text2{}, Text3{}, Text4{};
  std::array<SurfaceSwatch*, kSurfaceRows> Shape1{};
  std::array<QPushButton*, kSurfaceRows> Command8{};
  std::array<QCheckBox*, kSurfaceRows> suii_sw{};
  std::array<QLineEdit*, kSurfaceRows> Text17{};
  std::array<QComboBox*, kSurfaceRows> Heitanritsu{};   // 平坦率 (hidden copy of the flatness)
  std::array<QComboBox*, kSurfaceRows> Heitanritsu2{};  // 平坦率2
  std::array<QCheckBox*, kSurfaceRows> nori_sw{};

  // ---- per-row tables, rows 0..40
  std::array<std::optional<double>, kSurfaceTableRows> colour_detail_flag{};
  std::array<std::optional<double>, kSurfaceTableRows> gradation_flag{};
  std::array<std::array<QString, 7>, kSurfaceTableRows> scale_elevation{};
  std::array<std::array<std::optional<double>, 7>, kSurfaceTableRows> scale_colour{};
  std::array<std::array<QString, 9>, kSurfaceTableRows> displacement_table{};

  // ---- fault panel
  QGroupBox* Frame2 = nullptr;
  QPushButton* Command9 = nullptr;   // "決定"
  QPushButton* Command10 = nullptr;  // "中止"
  std::array<QLineEdit*, 9> Text6{};  // 0..5 fault, 6..8 deformation
  QLineEdit* Text9 = nullptr;
  QLineEdit* Text18 = nullptr;
  // ---- deformation panel
  QGroupBox* Frame6 = nullptr;
  QPushButton* Command23 = nullptr;
  QPushButton* Command24 = nullptr;
  QComboBox* Combo3 = nullptr;
  // ---- active-fault panel, one row per surface row
  QGroupBox* Frame7 = nullptr;
  QPushButton* Command25 = nullptr;
  QPushButton* Command26 = nullptr;
  std::array<QLabel*, kSurfaceRows> Label23{};
  std::array<QLineEdit*, kSurfaceRows> Text10{}, Text11{}, Text12{}, Text13{}, Text14{}, Text16{};
  std::array<QComboBox*, kSurfaceRows> Combo4{}, Combo5{};
  // ---- attribute panel
  QGroupBox* Frame3 = nullptr;
  QLabel* Label9 = nullptr;
  QLineEdit* Text15 = nullptr;
  QLabel* Label17 = nullptr;
  QComboBox* Combo2 = nullptr;
  QPushButton* Command12 = nullptr;  // "登録"
  QPushButton* Command13 = nullptr;  // "中止"
  // ---- copy panel
  QGroupBox* Frame5 = nullptr;
  DriveList* Drive1 = nullptr;
  FolderList* Dir1 = nullptr;
  QPushButton* Command21 = nullptr;  // "COPY実行"
  QPushButton* Command22 = nullptr;  // "中止"

  // ---- menu
  QMenu* menu_file = nullptr;
  QAction* menu_copy = nullptr;
  QAction* menu_w = nullptr;
  QAction* menu_close = nullptr;

  // The row whose displacement panel was opened last.
  std::optional<int> detail_row;

  // ---- stratum files
  // Saves the rows into their .par files and souzyo.dat from List2, then reloads. False
  // (with a message) when nothing was written: no data folder, a text that cannot stand in
  // the files, or a file that could not be written.
  bool chisou_set_w();
  void chisou_set_r();
  void fileset();
  void Language_set();

  // ---- commands
  void Command1_Click();
  void Command17_Click();
  void Command28_Click();
  void Command15_Click();
  void Command3_Click();
  void Command27_Click();
  void Command14_Click();
  void Command12_Click();
  void Command11_Click(int index);
  void Command9_Click();
  void Command23_Click();
  void Command25_Click();
  void Command8_Click(int index);
  void Command29_Click();
  void Command2_Click();
  void Command16_Click();
  void menu_w_Click();
  void menu_close_Click();
  void menu_copy_Click();
  void Drive1_Change();
  void Command21_Click();
  void VScroll1_Change(int value);

  // The row values as the save writes them, and a row filled from a line.
  SurfaceAttributes rowValues(int i) const;
  void fillRow(int m, const SurfaceAttributes& a);
  // Moves List2 entry `from` to place `to` and saves once (the drop of a drag).
  void moveRegistered(int from, int to);
  // The row of a panel, kept from the click that opened it.
  std::optional<int> frame2Row, frame6Row, frame7Row;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  // Moves the row area's scroll bar so that `control`, a control of a row, is in view.
  void showRowOf(QWidget* control);
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void buildLists();
  void buildRows();
  void buildPanels();
  void buildMenu();
  void open();
  void fillGridLists();
  void clearRowsForLoad();
  QStringList registeredOrder() const;  // List2 entries, empty ones dropped
  void setRegistered(const QStringList& order);
  bool registrationFull();
  bool canRegister(const QString& name);
  // True when code page 932 holds `name`; else the user is told which characters it lacks.
  bool fitsCodePage(const QString& name);
  // True, after telling the user, when `names` holds `name` in another letter case.
  bool sameNameInOtherCase(const QString& name, const QStringList& names);
  QString selectedText(QListWidget* list) const;
  // Message in the program's language.
  void tell(const QString& japanese, const QString& english);
  bool ask(const QString& japanese, const QString& english);
  bool rowTextsFit();
  // True when the data folder is still the one the window read its model from. Otherwise
  // (the basic settings chose another) the user is told, the window reads the new folder's
  // model, and false is returned: nothing of the old model is written into the new one.
  bool sameFolderAsLoaded();
  void clearRows();
  // The registered names (the list and the rows) and the .par base names on disk.
  QStringList registeredAndRowNames() const;
  QStringList parsOnDisk() const;
  // The surfaces whose names differ from `name` only in letter case; each keeps its files.
  QStringList twinsOf(const QString& name) const;
  // Names every group of such twins once (again only when the groups change).
  void tellCaseTwins();

  QWidget* client_ = nullptr;
  QScrollArea* frame7Area_ = nullptr;
  int dragFrom_ = -1;
  QString loadedFolder_;  // the data folder the rows and lists were read from
  QString toldTwins_;     // the twin groups last named to the user
  QColor lastColour_ = QColor(0, 0, 0);
};

}  // namespace vantrel
