#pragma once
// Shapefile export of the point the panel edits: the line of tmp.tmp (Command7_Click), the
// converter shape_make that writes .shp and .shx through shapelib and copies def.dbf, and
// the window frm_Shape that picks the folder and base name.
#include "platform/file_lists.h"
#include "points/point_table.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

namespace vantrel {

// A coordinate as the export writes it: rounded to `decimals`, at least one integer digit
// and one decimal, no trailing zeros beyond that ("139.5", "35.0", "-0.25").
QString shapeNumber(double v, int decimals = 11);

// The tmp.tmp line of a table entry: "S" with every vertex for the area word (signs of the
// open sheet applied), else "P" with the entry's position (signs applied too).
QString shapeTmpLine(const PointEntry& e, const QString& areaWord, int lonSign, int latSign);

// Writes <base>.shp, <base>.shx and <base>.dbf (a copy of `defDbf`) for one split line
// (item 0 "P", "L" or "S"). Files of the same name are replaced only when all three could
// be written. False with `error` on any failure, leaving the old files as they were.
bool shape_point_w(const QString& base, const QStringList& items, const QString& defDbf, QString* error);
bool shape_line_w(const QString& base, const QStringList& items, const QString& defDbf, QString* error);
bool shape_polygon_w(const QString& base, const QStringList& items, const QString& defDbf, QString* error);

// Converts every line of `source`; the last shape remains. False with `error` when the
// source holds no shape or a shape could not be written.
bool shape_file_make(const QString& source, const QString& base, const QString& defDbf, QString* error);

// frm_Shape: the base name, the output folder, a new folder and the export.
class frm_Shape : public QWidget {
  Q_OBJECT
 public:
  explicit frm_Shape(QWidget* parent = nullptr);

  void Form_Load();
  void Command1_Click();  // new folder
  void Command2_Click();  // export
  void Command3_Click();  // close
  void Drive1_Change();
  void Dir1_Change() {}

  QLabel* Label1 = nullptr;  // "Shapeファイル名"
  QLineEdit* Text1 = nullptr;
  QLabel* Label2 = nullptr;  // "Shapeファイル名保存先フォルダ"
  DriveList* Drive1 = nullptr;
  FolderList* Dir1 = nullptr;
  QLineEdit* Text2 = nullptr;
  QPushButton* Command1 = nullptr;  // "フォルダ作成"
  QPushButton* Command2 = nullptr;  // "Shapeファイル作成"
  QPushButton* Command3 = nullptr;  // "閉じる"
};

// Command7_Click of the main window: writes tmp.tmp for entry `k` and hands the base name
// over; false with a message when the entry cannot be exported.
bool writeShapeTmp(const PointTable& table, int k, const QString& areaWord, int lonSign, int latSign);

}  // namespace vantrel
