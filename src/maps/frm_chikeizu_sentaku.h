#pragma once
// frm_chikeizu_sentaku, the sheet chooser: a small window above every other that shows the
// sheet images of the map folder as a grid of cells laid out by their mesh codes (or by
// the upper-left corner of their <map>.set), the open sheet's cell yellow. Buttons pan and
// zoom, the view can be kept in chizuset.dat, and a click on a cell opens that sheet in
// the main window. Picture units are twips.
#include "maps/sheet_window_host.h"

#include <QImage>
#include <QPushButton>
#include <QWidget>

#include <vector>

namespace vantrel {

struct ChooserCell {
  double west_longitude = 0;      // left edge, arc-seconds
  double reference_latitude = 0;  // drawn at the top edge, arc-seconds
  QString display_name;
  bool placed = false;  // false: the name gives no position and no georeference file does
};

// The drawing surface Picture1: a picture in twips, pressed at a twip position.
class ChooserPicture : public QWidget {
  Q_OBJECT
 public:
  explicit ChooserPicture(QWidget* parent = nullptr);
  QImage& image() { return image_; }
  // Clears the picture to white at the widget's size.
  void Cls();

 signals:
  void pressed(double xTwips, double yTwips);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  QImage image_;
};

class frm_chikeizu_sentaku : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCapacity = 3000;

  frm_chikeizu_sentaku(SheetWindowHost* host, QWidget* parent = nullptr);

  // Redraws the whole grid from chooser_cells and the view.
  Q_INVOKABLE void chizu_out();
  // Builds the grid from the map folder and restores the view (each activation, the reset).
  void Form_Activate();
  // The cells built again from the map folder (a sheet renamed elsewhere), the view kept.
  void refreshCells();
  void Picture1_MouseDown(double x, double y);
  void Command2_Click();   // zoom in
  void Command3_Click();   // zoom out
  void Command9_Click();   // initial view
  void Command4_Click();   // one column east
  void Command5_Click();   // one column west
  void Command6_Click();   // one row south
  void Command7_Click();   // one row north
  void Command1_Click();   // save the view
  void Command10_Click();  // reset
  void Command8_Click();   // close
  void Form_Resize();

  // The cell rectangle of entry i in picture units (x1, y1, x2, y2).
  QRectF cellRect(int i) const;

  std::vector<ChooserCell> chooser_cells = std::vector<ChooserCell>(kCapacity + 1);  // 1..3000
  qint16 chooser_count = 0;
  double origin_longitude = 0, origin_latitude = 0, scale = 1.4;
  double initial_longitude = 0, initial_latitude = 0;

  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command4 = nullptr;
  QPushButton* Command5 = nullptr;
  QPushButton* Command6 = nullptr;
  QPushButton* Command7 = nullptr;
  QPushButton* Command8 = nullptr;
  QPushButton* Command9 = nullptr;
  QPushButton* Command10 = nullptr;
  ChooserPicture* Picture1 = nullptr;

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  // chooser_cells, chooser_count and the initial origin from the map folder.
  void buildCells();
  SheetWindowHost* host_;
  bool told_full_ = false;
};

}  // namespace vantrel
