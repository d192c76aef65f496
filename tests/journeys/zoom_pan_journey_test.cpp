// A zoom and a pan as a user makes them on the map: the rectangle zoom armed by its tool
// button and drawn by two clicks, then the map dragged; every drag moves the map, the first
// one after the zoom too. A pan leaves no trace of what the canvas held before.
#include "day.h"

#include <QPainter>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

class ZoomPanJourney : public Day {};

// How far the picture moved sideways: the shift of `after` that matches `before` best.
int shiftBetween(const QImage& before, const QImage& after) {
  int best = 0;
  long bestSame = -1;
  for (int dx = -200; dx <= 200; dx += 1) {
    long same = 0;
    for (int y = 100; y < before.height() - 100; y += 25)
      for (int x = 250; x < before.width() - 250; ++x)
        if (before.pixel(x, y) == after.pixel(x + dx, y)) ++same;
    if (same > bestSame) {
      bestSame = same;
      best = dx;
    }
  }
  return best;
}

TEST_F(ZoomPanJourney, EveryDragAfterARectangleZoomMovesTheMap) {
  frm_main& m = startOnSheet("coast",
                             {{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}});

  // A drag before any zoom: how far one drag moves this map.
  QImage before = canvas();
  drag(m.Picture1, QPoint(560, 400), QPoint(500, 400));
  const int oneDrag = shiftBetween(before, canvas());
  EXPECT_LT(oneDrag, -5) << "a drag moves the map";

  click(m.Command19);  // rectangle zoom
  click(m.Picture1, Qt::LeftButton, canvasPixel(13975400, 3566500));
  click(m.Picture1, Qt::LeftButton, canvasPixel(13976200, 3565800));
  const QImage zoomed = canvas();
  EXPECT_EQ(newMessages(), QStringList{});

  for (int n = 1; n <= 2; ++n) {
    before = canvas();
    drag(m.Picture1, QPoint(560, 400), QPoint(500, 400));
    EXPECT_EQ(shiftBetween(before, canvas()), oneDrag) << "drag " << n << " after the zoom";
  }
  EXPECT_NE(zoomed, canvas());
}

// A zoom in paints over the old picture without clearing it; a pan after it clears what the
// sheets leave bare, so the map shows as if the canvas had been cleared whole first.
TEST_F(ZoomPanJourney, APanLeavesNothingOfTheCanvasBefore) {
  frm_main& m = startOnSheet("coast",
                             {{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}});
  click(m.Command17);  // zoom out: the sheet leaves the canvas's edges bare
  click(m.Command16);  // zoom in: painted over the zoomed-out picture
  // And whatever else lay on the canvas (what a drawing before left there).
  QImage leftovers(m.Picture1->image().size(), QImage::Format_RGB32);
  for (int y = 0; y < leftovers.height(); ++y)
    for (int x = 0; x < leftovers.width(); ++x) leftovers.setPixel(x, y, qRgb((x * 13 + y * 7) % 251, (x ^ y) % 256, 90));
  QPainter* p = m.Picture1->hDC().painter();
  ASSERT_NE(p, nullptr);
  p->drawImage(0, 0, leftovers, 0, 0, -1, 700);  // rows below 700 keep the zoom's own leftovers
  m.Picture1->Refresh();

  drag(m.Picture1, QPoint(560, 400), QPoint(500, 430));
  const QImage panned = canvas();
  m.Picture1->Cls();
  m.redrawLight();
  const QImage clearedFirst = canvas();
  EXPECT_TRUE(panned == clearedFirst);
  int bare = 0;
  for (int x = 0; x < clearedFirst.width(); ++x) bare += clearedFirst.pixelColor(x, 2) == QColor(Qt::white);
  EXPECT_GT(bare, 0) << "the sheets leave part of the canvas bare";
  EXPECT_EQ(newMessages(), QStringList{});
}

}  // namespace
