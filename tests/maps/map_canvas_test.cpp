/*
 * Tests MapCanvas, a widget that keeps a picture separate from what it shows. Overlays are painted
 * on screen but left out of `snapshot`. The picture grows with the widget and keeps its drawing,
 * and mouse presses and releases are reported through signals in twips. A randomized test compares
 * a new canvas, whose growth waits for its first drawing, against one that was read at once. It
 * shows that both render the same pixels at every step and end with the same picture as a model
 * that grows immediately.
 */
#include "maps/map_canvas.h"
#include "maps/primitives.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {
// Paints a 3 x 3 blue square at 5,5, so pixel 6,6 is its centre.
struct Cross : CanvasOverlay {
  void paintOverlay(QPainter& p) override { p.fillRect(QRect(5, 5, 3, 3), Qt::blue); }
};
}  // namespace

TEST(MapCanvas, OverlaysAreShownButNeverEnterThePicture) {
  MapCanvas canvas;
  canvas.resize(60, 40);
  canvas.ensureImageSize(canvas.size());
  canvas.Cls();
  // 0x0000FF is red in the 0x00BBGGRR order, and canvas units are halved into pixels, so this line
  // lies on pixel row 10.
  ld(canvas.hDC(), 0, 20, 100, 20, 0, 1, 0x0000FF);
  Cross cross;
  canvas.addOverlay(&cross);
  canvas.Refresh();

  // `grab` renders the widget with its overlays, while `snapshot` below gives the picture alone.
  const QImage shown = canvas.grab().toImage();
  EXPECT_EQ(shown.pixelColor(6, 6), QColor(Qt::blue));
  EXPECT_EQ(shown.pixelColor(20, 10), QColor(Qt::red));

  const QImage saved = canvas.snapshot();
  EXPECT_EQ(saved.pixelColor(6, 6), QColor(Qt::white));
  EXPECT_EQ(saved.pixelColor(20, 10), QColor(Qt::red));
  canvas.removeOverlay(&cross);
  // Once the overlay is removed, the shown pixel is the picture's white again.
  EXPECT_EQ(canvas.grab().toImage().pixelColor(6, 6), QColor(Qt::white));
}

TEST(MapCanvas, PictureGrowsWithTheWidgetAndKeepsItsDrawing) {
  MapCanvas canvas;
  canvas.resize(30, 30);
  canvas.ensureImageSize(canvas.size());
  canvas.Cls();
  // A line at y 10 units lands on pixel row 5; after the widget grows, that drawing stays and the
  // new area at 70,45 is white.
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
  // Pixel 10,20 with the right button and Shift held is expected to arrive as button 2, shift 1,
  // and 150,300: 15 twips per pixel. The release at x 12 gives 180.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 20), canvas.mapToGlobal(QPointF(10, 20)), Qt::RightButton,
                    Qt::RightButton, Qt::ShiftModifier);
  // `sendEvent` delivers the event synchronously, so the signal handlers have filled the vectors
  // before the checks.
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

namespace {
// The picture as it grew at every ensureImageSize before growth waited for a first
// drawing: at once, in the back colour of that moment, the old picture at the top left.
void growAtOnce(QImage& picture, QSize size, QColor back) {
  // `expandedTo` takes the larger of each dimension, so the model never shrinks. For example, a 40
  // x 30 picture asked for 20 x 50 becomes 40 x 50.
  const QSize want = picture.size().expandedTo(size);
  if (want == picture.size()) return;
  QImage grown(want, QImage::Format_RGB32);
  grown.fill(back);
  QPainter p(&grown);
  // Source mode copies the old pixels over the fill as they are, instead of blending them with it.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(0, 0, picture);
  p.end();
  picture = grown;
}

// "" when both pictures are the same; else where they first differ.
std::string difference(const QImage& a, const QImage& b) {
  // Size and format are compared first, so the pixel loop only runs over images of the same
  // dimensions.
  if (a.size() != b.size() || a.format() != b.format())
    return "size or format " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " against " +
           std::to_string(b.width()) + "x" + std::to_string(b.height());
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.pixel(x, y)) +
               " against " + std::to_string(b.pixel(x, y));
  return {};
}

QImage shown(MapCanvas& canvas) {
  // Both canvases are rendered over the same fixed ground colour, so their outputs can be compared
  // pixel for pixel.
  QImage out(canvas.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(QColor(18, 52, 86));
  canvas.render(&out);
  return out;
}
}  // namespace

TEST(MapCanvas, AGrowthWaitingForTheFirstDrawingShowsAndKeepsTheSamePixels) {
  // A fixed seed makes every round and its failures repeatable.
  std::mt19937 rng(24);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // One colour in four gets an alpha of 0 to 254, so some background colours are translucent.
  auto colour = [&] { return QColor(pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 3) == 0 ? pick(0, 254) : 255); };
  for (int round = 0; round < 80; ++round) {
    // `waiting` is a new canvas; `atOnce` has been read, so from then on it grows at once.
    MapCanvas waiting, atOnce;
    (void)atOnce.image();
    // The expected picture starts 1 x 1 and white and is grown only through `growAtOnce`.
    QImage model(1, 1, QImage::Format_RGB32);
    model.fill(Qt::white);
    // A hidden canvas has its resize event when it is next rendered.
    const QSize first(pick(1, 40), pick(1, 30));
    waiting.resize(first);
    atOnce.resize(first);
    // Mirrors the pending resize event that is delivered when `shown` renders the canvas, growing
    // the model to the widget's size in the current back colour.
    auto resizeEvents = [&] { growAtOnce(model, waiting.size(), waiting.BackColor()); };
    const int steps = pick(1, 8);
    for (int step = 0; step < steps; ++step) {
      // Ops 0-2 change the back colour; 3-4 resize the widget and grow to it; 5-6 grow the picture
      // to a size of their own; 7-8 paint a rectangle; 9 clears.
      const int op = pick(0, 9);
      if (op < 3) {
        const QColor c = colour();
        waiting.setBackColor(c);
        atOnce.setBackColor(c);
      } else if (op < 7) {
        const QSize s(pick(1, 120), pick(1, 90));
        const bool widget = op < 5;
        for (MapCanvas* m : {&waiting, &atOnce}) {
          if (widget) m->resize(s);
          m->ensureImageSize(widget ? m->size() : s);
        }
        growAtOnce(model, widget ? waiting.size() : s, waiting.BackColor());
      } else if (op < 9) {
        const QRect r(pick(0, 60), pick(0, 60), pick(1, 50), pick(1, 50));
        const QColor c(pick(0, 255), pick(0, 255), pick(0, 255));
        for (MapCanvas* m : {&waiting, &atOnce}) {
          m->hDC().painter()->fillRect(r, c);
          m->Refresh();
        }
        QPainter(&model).fillRect(r, c);
      } else {
        waiting.Cls();
        atOnce.Cls();
        // Clearing is modelled as growing to the widget first and then filling the whole model
        // with the back colour.
        growAtOnce(model, waiting.size(), waiting.BackColor());
        model.fill(waiting.BackColor());
      }
      resizeEvents();
      // After every step, the waiting canvas must look exactly like the one that grew at once.
      ASSERT_EQ(difference(shown(waiting), shown(atOnce)), "") << "round " << round << " step " << step << " op " << op;
    }
    // At the end of each round, both pictures must equal the model pixel for pixel.
    ASSERT_EQ(difference(waiting.image(), model), "") << "round " << round;
    ASSERT_EQ(difference(atOnce.image(), model), "") << "round " << round;
    ASSERT_EQ(difference(shown(waiting), shown(atOnce)), "") << "round " << round;
  }
}
