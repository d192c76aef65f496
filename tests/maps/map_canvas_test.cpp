#include "maps/map_canvas.h"
#include "maps/primitives.h"

#include <QApplication>
#include <QMouseEvent>

#include <vector>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {
struct Cross : CanvasOverlay {
  void paintOverlay(QPainter& p) override { p.fillRect(QRect(5, 5, 3, 3), Qt::blue); }
};
}  // namespace

TEST(MapCanvas, OverlaysAreShownButNeverEnterThePicture) {
  MapCanvas canvas;
  canvas.resize(60, 40);
  canvas.ensureImageSize(canvas.size());
  canvas.Cls();
  ld(canvas.hDC(), 0, 20, 100, 20, 0, 1, 0x0000FF);
  Cross cross;
  canvas.addOverlay(&cross);
  canvas.Refresh();

  const QImage shown = canvas.grab().toImage();
  EXPECT_EQ(shown.pixelColor(6, 6), QColor(Qt::blue));
  EXPECT_EQ(shown.pixelColor(20, 10), QColor(Qt::red));

  const QImage saved = canvas.snapshot();
  EXPECT_EQ(saved.pixelColor(6, 6), QColor(Qt::white));
  EXPECT_EQ(saved.pixelColor(20, 10), QColor(Qt::red));
  canvas.removeOverlay(&cross);
  EXPECT_EQ(canvas.grab().toImage().pixelColor(6, 6), QColor(Qt::white));
}

TEST(MapCanvas, PictureGrowsWithTheWidgetAndKeepsItsDrawing) {
  MapCanvas canvas;
  canvas.resize(30, 30);
  canvas.ensureImageSize(canvas.size());
  canvas.Cls();
  ld(canvas.hDC(), 0, 10, 40, 10, 0, 1, 0x00FF00);
  canvas.resize(80, 50);
  canvas.ensureImageSize(canvas.size());
  EXPECT_GE(canvas.image().width(), 80);
  EXPECT_EQ(canvas.image().pixelColor(10, 5), QColor(Qt::green));
  EXPECT_EQ(canvas.image().pixelColor(70, 45), QColor(Qt::white));
}

TEST(MapCanvas, MousePositionsAreReportedInTwips) {
  MapCanvas canvas;
  canvas.resize(100, 100);
  struct Ev {
    int button, shift;
    double x, y;
  };
  std::vector<Ev> down, up;
  QObject::connect(&canvas, &MapCanvas::MouseDown,
                   [&](int b, int s, double x, double y) { down.push_back({b, s, x, y}); });
  QObject::connect(&canvas, &MapCanvas::MouseUp, [&](int b, int s, double x, double y) { up.push_back({b, s, x, y}); });
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 20), canvas.mapToGlobal(QPointF(10, 20)), Qt::RightButton,
                    Qt::RightButton, Qt::ShiftModifier);
  QApplication::sendEvent(&canvas, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(12, 20), canvas.mapToGlobal(QPointF(12, 20)),
                      Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&canvas, &release);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].button, 2);
  EXPECT_EQ(down[0].shift, 1);
  EXPECT_DOUBLE_EQ(down[0].x, 150);
  EXPECT_DOUBLE_EQ(down[0].y, 300);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_DOUBLE_EQ(up[0].x, 180);
}
