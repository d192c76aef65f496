#include "maps/primitives.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vantrel;

namespace {

constexpr int kRed = 0x0000FF;    // 0x00BBGGRR
constexpr int kGreen = 0x00FF00;
constexpr int kBlue = 0xFF0000;

struct Canvas {
  QImage image{120, 80, QImage::Format_RGB32};
  DeviceContext dc{&image};
  Canvas() { image.fill(Qt::white); }
  QRgb at(int x, int y) {
    dc.end();
    return image.pixel(x, y) & 0xFFFFFF;
  }
  bool white(int x, int y) { return at(x, y) == 0xFFFFFF; }
  // Coloured pixels in column x.
  int columnCount(int x) {
    dc.end();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) n += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
  }
  // Bounding box of every non-white pixel.
  QRect inked() {
    dc.end();
    QRect r;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) r |= QRect(x, y, 1, 1);
    return r;
  }
};

QRgb rgb(int gdi) { return gdiColor(gdi).rgb() & 0xFFFFFF; }

}  // namespace

TEST(Primitives, PenWidthsFollowTheFactorTable) {
  const int lines[] = {1, 2, 4, 5, 6, 7, 8, 10, 11, 12};
  const int circles[] = {1, 1, 2, 2, 3, 4, 4, 5, 5, 6};
  for (int w = 1; w <= 10; ++w) {
    EXPECT_EQ(linePenWidth(w), lines[w - 1]) << w;
    EXPECT_EQ(circlePenWidth(w), circles[w - 1]) << w;
  }
}

// A size read from a point file can be any int: the pen is held to the reachable square
// instead of overflowing when the factor is applied, and the line still covers the picture.
TEST(Primitives, PenWidthsOfTheLargestIntAreHeld) {
  const int top = std::numeric_limits<int>::max();
  EXPECT_EQ(linePenWidth(top), 1 << 22);
  EXPECT_EQ(circlePenWidth(top), 1 << 22);
  EXPECT_EQ(linePenWidth(top / 2), 1 << 22);
  Canvas c;
  int width = top;
  ld(c.dc, 20, 80, 200, 80, 0, width, kRed);
  EXPECT_EQ(c.at(50, 10), rgb(kRed));
}

TEST(Primitives, LineThicknessInPixelsIsThePenWidth) {
  // A horizontal line through the middle of the image, width w: its column is the pen wide.
  for (int w : {1, 2, 3, 5}) {
    Canvas c;
    int width = w;
    ld(c.dc, 20, 80, 200, 80, 0, width, kRed);
    EXPECT_EQ(c.columnCount(50), linePenWidth(w)) << "width " << w;
    EXPECT_EQ(c.at(50, 40), rgb(kRed));
  }
}

TEST(Primitives, LineEndsAreHalvedAndRoundedToEven) {
  struct Case {
    float x1, y1, x2, y2;
    QPoint a, b;
  } cases[] = {
      {20, 20, 100, 20, {10, 10}, {50, 10}},
      {21, 41, 23, 41, {10, 20}, {12, 20}},  // 10.5 -> 10, 11.5 -> 12, 20.5 -> 20
      {40, 10, 40, 50, {20, 5}, {20, 25}},
  };
  for (const auto& t : cases) {
    Canvas c;
    ld(c.dc, t.x1, t.y1, t.x2, t.y2, 0, 1, kBlue);
    const QRect ink = c.inked();
    EXPECT_EQ(ink, QRect(t.a, t.b)) << t.x1 << "," << t.y1 << " " << t.x2 << "," << t.y2;
    EXPECT_EQ(c.at(t.a.x(), t.a.y()), rgb(kBlue));
  }
}

TEST(Primitives, WidthBelowOneDrawsOnePixelAndIsWrittenBack) {
  for (int w0 : {0, -3}) {
    Canvas c;
    int width = w0;
    ld(c.dc, 20, 80, 200, 80, 0, width, kRed);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(c.columnCount(50), 1);

    int cw = w0, style = 2;
    lc(c.dc, 60, 60, 20, cw, style, kRed, 0);
    EXPECT_EQ(cw, 1);
    EXPECT_EQ(style, 0) << "lc leaves solid in the caller's style";

    int pw = w0;
    const std::vector<float> xs{0, 10, 30, 10}, ys{0, 10, 10, 30};
    LPAT(c.dc, 3, xs, ys, 0, pw, kGreen);
    EXPECT_EQ(pw, 1);
  }
}

TEST(Primitives, LineWidthFactorZeroIsTakenAsOne) {
  line_width_factor() = 0;
  Canvas c;
  int w = 3;
  ld(c.dc, 20, 80, 200, 80, 0, w, kRed);
  EXPECT_EQ(line_width_factor(), 1);
  EXPECT_EQ(c.columnCount(50), 4);
}

TEST(Primitives, CircleBoxesAndFill) {
  struct Case {
    float x, y, r;
    int fill;
    QRect box;        // expected ink
    bool centreInked;
  } cases[] = {
      // centre (50, 30) pixels, radius 5 pixels: the box 45..54 (right and bottom edges outside)
      {100, 60, 10, 1, QRect(QPoint(45, 25), QPoint(54, 34)), true},
      {100, 60, 10, 0, QRect(QPoint(45, 25), QPoint(54, 34)), false},
      // radius below 0.2 becomes 0.2: a 2-pixel box around the rounded centre
      {80, 80, 0.01f, 1, QRect(QPoint(39, 39), QPoint(40, 40)), true},
      {80, 80, 0, 0, QRect(QPoint(39, 39), QPoint(40, 40)), true},
  };
  for (const auto& t : cases) {
    Canvas c;
    lc(c.dc, t.x, t.y, t.r, 1, 0, kGreen, t.fill);
    const QRect ink = c.inked();
    EXPECT_FALSE(ink.isEmpty()) << "never drawn as nothing";
    EXPECT_EQ(ink, t.box) << t.x << "," << t.y << " r " << t.r;
    const QPoint centre = t.box.center();
    EXPECT_EQ(!c.white(centre.x(), centre.y()), t.centreInked);
  }
}

TEST(Primitives, CirclePenOfWidthThreeIsTwoPixels) {
  Canvas c;
  int w = 3, s = 0;
  lc(c.dc, 120, 80, 40, w, s, kRed, 0);  // centre (60, 40) pixels, radius 20
  // Along the centre row the ring is the pen wide on the left side.
  int run = 0;
  for (int x = 30; x < 60; ++x) run += !c.white(x, 40);
  EXPECT_EQ(run, 2);
}

TEST(Primitives, PolygonFillsAndBoundsItsVertices) {
  {
    Canvas c;
    const std::vector<float> xs{0, 20, 100, 20}, ys{0, 20, 20, 100};
    LPAT(c.dc, 3, xs, ys, 0, 1, kBlue);
    EXPECT_EQ(c.at(15, 15), rgb(kBlue));
    EXPECT_EQ(c.inked(), QRect(QPoint(10, 10), QPoint(50, 50)));
  }
  {
    Canvas c;
    const std::vector<float> xs{0, 20, 100, 20}, ys{0, 20, 20, 100};
    LPAT(c.dc, 0, xs, ys, 0, 1, kBlue);
    EXPECT_TRUE(c.inked().isEmpty()) << "no vertices draw nothing";
  }
  {
    // 3000 vertices on a circle still fill it; more than the arrays hold are not read.
    Canvas c;
    std::vector<float> xs(3001), ys(3001);
    for (int i = 1; i <= 3000; ++i) {
      const double a = i * 2 * M_PI / 3000;
      xs[static_cast<size_t>(i)] = static_cast<float>(120 + 60 * std::cos(a));
      ys[static_cast<size_t>(i)] = static_cast<float>(80 + 60 * std::sin(a));
    }
    LPAT(c.dc, 3000, xs, ys, 0, 1, kGreen);
    EXPECT_EQ(c.at(60, 40), rgb(kGreen));
    EXPECT_EQ(c.inked(), QRect(QPoint(30, 10), QPoint(90, 70)));
    Canvas d;
    LPAT(d.dc, 5000, xs, ys, 0, 1, kGreen);
    EXPECT_EQ(d.inked(), c.inked());
  }
}

TEST(Primitives, TextUsesTheDefaultFaceAndDrawsDoubleByteTextWhole) {
  Canvas c;
  QString face;
  LK(c.dc, 10, 10, 20, 24, 0, kRed, QStringLiteral("地"), face);
  EXPECT_EQ(face, QStringLiteral("ＭＳ ゴシック"));
  const QRect one = c.inked();
  ASSERT_FALSE(one.isEmpty());
  EXPECT_GE(one.left(), 5);
  EXPECT_GE(one.top(), 5);
  Canvas d;
  LK(d.dc, 10, 10, 20, 24, 0, kRed, QStringLiteral("地質図幅"), face);
  const QRect four = d.inked();
  EXPECT_GT(four.width(), 3 * one.width()) << "every character of the text is drawn";
  // Every inked pixel is the text colour: no anti-aliasing.
  d.dc.end();
  for (int y = 0; y < d.image.height(); ++y)
    for (int x = 0; x < d.image.width(); ++x) {
      const QRgb p = d.image.pixel(x, y) & 0xFFFFFF;
      ASSERT_TRUE(p == 0xFFFFFF || p == rgb(kRed)) << x << "," << y;
    }
}

TEST(Primitives, TextAtNinetyDegreesRunsUpwards) {
  Canvas c;
  LK(c.dc, 60, 150, 20, 24, 90, kBlue, QStringLiteral("ABCD"), QStringLiteral("DejaVu Sans"));
  const QRect ink = c.inked();
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GT(ink.height(), ink.width());
  EXPECT_LE(ink.bottom(), 76) << "the text starts at its reference point and goes up";
  EXPECT_LT(ink.top(), 60);
}

TEST(Primitives, ContextKeepsItsPenBrushAndFont) {
  Canvas c;
  QPen pen(Qt::magenta, 3);
  c.dc.setPen(pen);
  c.dc.setBrush(QBrush(Qt::cyan));
  QFont font(QStringLiteral("DejaVu Sans"), 9);
  c.dc.setFont(font);
  QPainter* p = c.dc.painter();
  ASSERT_NE(p, nullptr);
  auto same = [&] {
    EXPECT_EQ(p->pen(), pen);
    EXPECT_EQ(p->brush(), QBrush(Qt::cyan));
    EXPECT_EQ(p->font(), font);
    EXPECT_EQ(p->compositionMode(), QPainter::CompositionMode_SourceOver);
  };
  ld(c.dc, 0, 0, 50, 50, 0, 2, kRed);
  same();
  lc(c.dc, 50, 50, 10, 2, 0, kRed, 1);
  same();
  LK(c.dc, 0, 0, 10, 10, 45, kRed, QStringLiteral("x"));
  same();
  const std::vector<float> xs{0, 1, 20, 1}, ys{0, 1, 1, 20};
  c.dc.setDrawMode(kDrawMaskPen);
  LPAT(c.dc, 3, xs, ys, 0, 1, kRed);
  same();
}

TEST(Primitives, MaskPenAndsWithWhatLiesBelow) {
  Canvas c;
  const std::vector<float> xs{0, 0, 100, 100, 0}, ys{0, 0, 0, 100, 100};
  LPAT(c.dc, 4, xs, ys, 0, 1, 0x00FFFF);  // yellow square
  c.dc.setDrawMode(kDrawMaskPen);
  LPAT(c.dc, 4, xs, ys, 0, 1, 0xFF00FF);  // magenta masked over it
  EXPECT_EQ(c.at(20, 20), rgb(0x0000FF)) << "yellow AND magenta is red";
  EXPECT_TRUE(c.white(80, 60));
  c.dc.setDrawMode(kDrawCopyPen);
  ld(c.dc, 0, 20, 100, 20, 0, 1, kGreen);
  EXPECT_EQ(c.at(20, 10), rgb(kGreen));
}

// Labels drawn from their kept images give exactly the pixels of drawing the text: many
// texts, sizes, colours and places (some half off the canvas), over a speckled picture,
// with and without the opaque background, a second time from the kept images.
TEST(Primitives, KeptTextImagesDrawTheSamePixelsAsTheText) {
  const QStringList texts = {"P1", "080611-001", "45W", "12", "N30E", "日本語の文字", "ｱｲｳ", "混在 text 7",
                             "𠮷", "", " ", "Wy_gj|"};
  QImage ground(160, 120, QImage::Format_RGB32);
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) & 0xFFFF);
  };
  for (int y = 0; y < ground.height(); ++y)
    for (int x = 0; x < ground.width(); ++x) ground.setPixel(x, y, qRgb(next() % 256, next() % 256, next() % 256));
  struct Call {
    int x, y, w, h, colour;
    bool opaque;
    QString text;
  };
  std::vector<Call> calls;
  for (int i = 0; i < 300; ++i)
    calls.push_back({next() % 400 - 40, next() % 300 - 40, next() % 40, next() % 50 + 1,
                     (next() % 256) | ((next() % 256) << 8) | ((next() % 256) << 16), next() % 7 == 0,
                     texts[next() % texts.size()]});
  // With memos, the second pass finds each call's own label remembered and the third
  // hands every call the memo of another (another text, size or colour).
  auto draw = [&](bool images, bool memos) {
    drawing_shortcuts() = images;
    QImage img = ground.copy();
    DeviceContext dc(&img);
    std::vector<LabelMemo> memo(calls.size());
    for (int pass = 0; pass < 3; ++pass)
      for (size_t i = 0; i < calls.size(); ++i) {
        const Call& c = calls[i];
        dc.setOpaqueText(c.opaque);
        dc.setBackColor(QColor(10, 20, 30));
        if (memos) LK(dc, c.x, c.y, c.w, c.h, 0, c.colour, c.text, memo[pass < 2 ? i : (i + 1) % calls.size()]);
        else LK(dc, c.x, c.y, c.w, c.h, 0, c.colour, c.text);
      }
    dc.end();
    drawing_shortcuts() = true;
    return img;
  };
  const QImage direct = draw(false, false);
  EXPECT_NE(direct, ground);
  EXPECT_EQ(direct, draw(true, false));
  EXPECT_EQ(direct, draw(true, true));
}

// A table of new labels (each text first drawn in its font and size here), each drawn with
// the shortcuts and directly by the painter on a canvas of its own: the pixels are the same.
// Texts: the survey's registration numbers, every pair of digits, kerning pairs and
// ligatures, spaces and '-', every printable ASCII character, control characters, Japanese
// and a combining mark, an empty and a long text; in several faces, sizes, widths, colours
// and (for the painter's own path) angles.
TEST(Primitives, NewLabelsDrawTheSamePixelsAsTheText) {
  QString digitPairs;
  for (int a = 0; a < 10; ++a)
    for (int b = 0; b < 10; ++b) digitPairs += QString::number(a) + QString::number(b);
  QString printable;
  for (char16_t u = 0x20; u < 0x7F; ++u) printable += QChar(u);
  const QStringList texts = {QStringLiteral("26121300001"), QStringLiteral("26121315000"), QStringLiteral("7"),
                             QStringLiteral("40"), digitPairs.left(60), digitPairs.mid(60, 70), digitPairs.mid(130),
                             QStringLiteral("AV"), QStringLiteral("To"), QStringLiteral("fi"), QStringLiteral("ffi"),
                             QStringLiteral("WAVE Type LT P. Yo"), QStringLiteral("080611-001"), QStringLiteral(" 1 "),
                             QStringLiteral("  "), QStringLiteral("-"), printable, QStringLiteral("a\tb"),
                             QStringLiteral("a\nb"), QStringLiteral("地質図幅 12"), QStringLiteral("Cafe\u0301"),
                             QString(), QStringLiteral("N30E-45W ").repeated(40)};
  const QStringList faces = {QString(), QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans Mono"),
                             QStringLiteral("Noto Sans CJK JP")};
  struct Size {
    int w, h;
  };
  const std::vector<Size> sizes = {{20, 20}, {0, 17}, {9, 31}, {40, 48}, {6, 90}};
  for (int angle : {0, 90}) {
    for (const QString& face : faces)
      for (const Size& size : sizes)
        for (int t = 0; t < texts.size(); ++t) {
          if (angle != 0 && t % 5 != 0) continue;
          const int colour = (t * 0x3A1F27 + size.h * 0x1111) & 0xFFFFFF;
          auto draw = [&](bool shortcuts) {
            drawing_shortcuts() = shortcuts;
            QImage img(640, 120, QImage::Format_RGB32);
            img.fill(Qt::white);
            DeviceContext dc(&img);
            LK(dc, 30, angle == 0 ? 40 : 220, size.w, size.h, angle, colour, texts[t], face);
            dc.end();
            drawing_shortcuts() = true;
            return img;
          };
          const QImage direct = draw(false);
          EXPECT_EQ(direct, draw(true)) << "text " << t << " face '" << face.toStdString() << "' size " << size.w
                                        << " x " << size.h << " angle " << angle;
        }
  }
}

// New labels first asked for wholly off the picture and then moved onto it a pixel at a
// time across each edge (a new canvas each time, as the redraws of a pan), with and without
// a memo: at every place the pixels are the painter's own.
TEST(Primitives, LabelsComingIntoSightDrawTheSamePixelsAsTheText) {
  const QStringList texts = {QStringLiteral("26121399999"), QStringLiteral("N30E-45W"), QStringLiteral("7")};
  struct Size {
    int w, h;
  };
  const std::vector<Size> sizes = {{20, 20}, {9, 31}};
  // From far off, then across the left, top, right or bottom edge of a 120 x 80 picture (in
  // canvas units, two to a pixel at the context's display factor).
  struct Pan {
    QPoint from, step;
    int steps;
  };
  const std::vector<Pan> pans = {{{-220, 40}, {1, 0}, 240}, {{40, -140}, {0, 1}, 170},
                                 {{300, 40}, {-1, 0}, 110},  {{40, 220}, {0, -1}, 100}};
  int colour = 0x1F2E3D;
  for (const bool withMemo : {true, false})
    for (const Size& size : sizes)
      for (int t = 0; t < texts.size(); ++t)
        for (size_t pan = 0; pan < pans.size(); ++pan) {
          // A colour of this case alone, so that the label is new to the kept labels.
          colour += 0x10101;
          auto draw = [&](bool shortcuts) {
            drawing_shortcuts() = shortcuts;
            LabelMemo memo;
            std::vector<QImage> shots;
            for (int i = -1; i <= pans[pan].steps; ++i) {
              const QPoint at = i < 0 ? pans[pan].from * 9 : pans[pan].from + pans[pan].step * i;
              QImage img(120, 80, QImage::Format_RGB32);
              img.fill(Qt::white);
              DeviceContext dc(&img);
              if (withMemo) LK(dc, at.x(), at.y(), size.w, size.h, 0, colour, texts[t], memo);
              else LK(dc, at.x(), at.y(), size.w, size.h, 0, colour, texts[t]);
              dc.end();
              shots.push_back(img);
            }
            drawing_shortcuts() = true;
            return shots;
          };
          const std::vector<QImage> direct = draw(false), kept = draw(true);
          // The ink writer without the processor's widest vectors, over the same kept labels.
          wide_ink_rows() = false;
          const std::vector<QImage> plainRows = draw(true);
          wide_ink_rows() = true;
          QImage white(120, 80, QImage::Format_RGB32);
          white.fill(Qt::white);
          EXPECT_EQ(direct[0], white) << "far off, the label is off the picture";
          EXPECT_EQ(direct[1], white) << "and at the pan's start";
          EXPECT_NE(direct.back(), white) << "the last is on it";
          for (size_t i = 0; i < direct.size(); ++i) {
            EXPECT_EQ(direct[i], kept[i]) << "text " << t << " size " << size.w << " x " << size.h << " memo "
                                          << withMemo << " pan " << pan << " step " << i;
            EXPECT_EQ(direct[i], plainRows[i]) << "plain rows: text " << t << " size " << size.w << " x " << size.h
                                               << " memo " << withMemo << " pan " << pan << " step " << i;
          }
        }
}

// Texts of one font and colour drawn in turn, as a survey's number and dip labels come:
// texts of one length taking turns, one text again and again between new ones, each first
// off the picture and later on it. At every call the pixels are the painter's own.
TEST(Primitives, LabelsDrawnInTurnDrawTheSamePixelsAsTheText) {
  const std::vector<QStringList> runs = {
      {"45W", "30E", "45W", "30E", "45W", "30E"},
      {"101", "45W", "102", "45W", "103", "45W", "104", "45W"},
      {"45W", "45W", "30E", "30E", "45W", "45W"},
      {"12", "21", "12", "12", "21", "21", "12"},
      {"7", "26121300001", "7", "26121300002", "7", "26121300001", "7"},
  };
  int colour = 0x2B3C4D;
  for (const bool withMemo : {true, false})
    for (size_t run = 0; run < runs.size(); ++run) {
      // A colour of this run alone, so that its labels are new to the kept labels.
      colour += 0x10203;
      auto draw = [&](bool shortcuts) {
        drawing_shortcuts() = shortcuts;
        std::vector<QImage> shots;
        for (int pass = 0; pass < 2; ++pass)
          for (int i = 0; i < runs[run].size(); ++i) {
            // The first pass far off the picture, the second on it, each text at a place of its own.
            const QPoint at = pass == 0 ? QPoint(-900 - 40 * i, 40) : QPoint(10 + 9 * i, 30 + 11 * i);
            QImage img(120, 80, QImage::Format_RGB32);
            img.fill(Qt::white);
            DeviceContext dc(&img);
            LabelMemo memo;
            if (withMemo) LK(dc, at.x(), at.y(), 20, 20, 0, colour, runs[run][i], memo);
            else LK(dc, at.x(), at.y(), 20, 20, 0, colour, runs[run][i]);
            dc.end();
            shots.push_back(img);
          }
        drawing_shortcuts() = true;
        return shots;
      };
      const std::vector<QImage> direct = draw(false), kept = draw(true);
      QImage white(120, 80, QImage::Format_RGB32);
      white.fill(Qt::white);
      for (size_t i = 0; i < direct.size(); ++i) {
        const bool on = i >= static_cast<size_t>(runs[run].size());
        EXPECT_EQ(direct[i] != white, on) << "run " << run << " call " << i;
        EXPECT_EQ(direct[i], kept[i]) << "memo " << withMemo << " run " << run << " call " << i;
      }
    }
}

// Lines and circles of every style, width and draw mode, many of them near or beyond the
// picture's edges, give the same pixels with the shortcuts as without.
TEST(Primitives, ShortcutsDrawTheSamePixelsForLinesAndCircles) {
  unsigned seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) & 0xFFFF);
  };
  QImage ground(100, 80, QImage::Format_RGB32);
  for (int y = 0; y < ground.height(); ++y)
    for (int x = 0; x < ground.width(); ++x) ground.setPixel(x, y, qRgb(next() % 256, next() % 256, next() % 256));
  const int modes[] = {kDrawCopyPen, kDrawMaskPen, kDrawNotXorPen, kDrawXorPen, kDrawNot};
  auto draw = [&](bool shortcuts) {
    drawing_shortcuts() = shortcuts;
    QImage img = ground.copy();
    DeviceContext dc(&img);
    unsigned s = seed;
    auto rnd = [&s] {
      s = s * 1103515245u + 12345u;
      return static_cast<int>((s >> 8) & 0xFFFF);
    };
    for (int i = 0; i < 600; ++i) {
      dc.setDrawMode(modes[rnd() % 5]);
      const int colour = (rnd() % 256) | ((rnd() % 256) << 8) | ((rnd() % 256) << 16);
      const float x1 = rnd() % 320 - 60, y1 = rnd() % 280 - 60;
      const float x2 = x1 + rnd() % 80 - 40, y2 = y1 + rnd() % 80 - 40;
      if (i % 3 == 0) lc(dc, x1, y1, static_cast<float>(rnd() % 40) / 2, rnd() % 6, 0, colour, rnd() % 2);
      else ld(dc, x1, y1, x2, y2, rnd() % 6, rnd() % 5, colour);
    }
    dc.end();
    drawing_shortcuts() = true;
    return img;
  };
  const QImage direct = draw(false);
  EXPECT_NE(direct, ground);
  EXPECT_EQ(direct, draw(true));
}

// Wide lines and circles drawn again and again at whole-pixel offsets (as the marks of many
// points are) give the same pixels from the kept strokes as drawn by the painter, in every
// draw mode, on both 32-bit formats, inside the picture and across its edges.
TEST(Primitives, KeptStrokesDrawTheSamePixelsAsThePainter) {
  const int modes[] = {kDrawCopyPen, kDrawMaskPen, kDrawNotXorPen, kDrawXorPen, kDrawNot};
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    unsigned seed = 4242;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int>((seed >> 8) & 0xFFFF);
    };
    QImage ground(160, 120, format);
    for (int y = 0; y < ground.height(); ++y)
      for (int x = 0; x < ground.width(); ++x) ground.setPixel(x, y, qRgb(next() % 256, next() % 256, next() % 256));
    // A few shapes, each repeated at many places, so that most drawings come from the cache.
    struct Shape {
      int kind, width, style, fill;
      float dx, dy, r;
    };
    std::vector<Shape> shapes;
    for (int i = 0; i < 40; ++i)
      shapes.push_back({next() % 3, next() % 4 + 1, next() % 5, next() % 2, static_cast<float>(next() % 90 - 45),
                        static_cast<float>(next() % 90 - 45), static_cast<float>(next() % 50) / 2});
    shapes.push_back({0, 2, 0, 0, 0, 0, 0});  // a dot
    shapes.push_back({0, 3, 0, 0, 60, 0, 0});
    shapes.push_back({0, 4, 0, 0, 0, -60, 0});
    // Rounds of a few hundred drawings, so that later ones do not hide the earlier ones.
    auto draw = [&](bool shortcuts, unsigned round) {
      drawing_shortcuts() = shortcuts;
      QImage img = ground.copy();
      DeviceContext dc(&img);
      unsigned s = seed + round;
      auto rnd = [&s] {
        s = s * 1103515245u + 12345u;
        return static_cast<int>((s >> 8) & 0xFFFF);
      };
      for (int i = 0; i < 250; ++i) {
        dc.setDrawMode(i % 4 == 0 ? modes[rnd() % 5] : modes[rnd() % 2]);
        const int colour = (rnd() % 256) | ((rnd() % 256) << 8) | ((rnd() % 256) << 16);
        const Shape& sh = shapes[static_cast<size_t>(rnd()) % shapes.size()];
        // Half units and whole units, so that the start point's rounding varies too.
        const float x = static_cast<float>(rnd() % 420 - 50) / (rnd() % 2 + 1);
        const float y = static_cast<float>(rnd() % 340 - 50) / (rnd() % 2 + 1);
        if (sh.kind == 2) lc(dc, x, y, sh.r, sh.width, 0, colour, sh.fill);
        else if (sh.kind == 1) lc(dc, x, y, sh.r, sh.width + 2, 0, colour, sh.fill);
        else ld(dc, x, y, x + sh.dx, y + sh.dy, sh.style, sh.width, colour);
      }
      dc.end();
      drawing_shortcuts() = true;
      return img;
    };
    for (unsigned round = 0; round < 16; ++round) {
      const QImage direct = draw(false, round);
      const QImage kept = draw(true, round);
      EXPECT_NE(direct, ground);
      ASSERT_EQ(direct.format(), kept.format());
      int differing = 0;
      for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x) differing += direct.pixel(x, y) != kept.pixel(x, y);
      EXPECT_EQ(differing, 0) << "format " << format << " round " << round;
    }
  }
}

// Wide lines crossing each edge of the picture, one pixel at a time from wholly outside to
// wholly inside, in both kept draw modes: the kept spans cut at the edge set the pixels
// the painter sets.
TEST(Primitives, KeptStrokesCutAtThePicturesEdgesAsThePainterCutsThem) {
  QImage ground(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < ground.height(); ++y)
    for (int x = 0; x < ground.width(); ++x) ground.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
  struct Case {
    int width;  // ld's width: pens of 2 to 5 pixels
    int mode;
  };
  const Case cases[] = {{2, kDrawCopyPen}, {3, kDrawCopyPen}, {4, kDrawMaskPen}, {5, kDrawCopyPen}};
  for (const Case& c : cases)
    for (int deg = 0; deg < 360; deg += 25)
      for (float len : {9.0f, 50.0f}) {
        const float dx = len * std::sin(deg * 3.14159265f / 180), dy = -len * std::cos(deg * 3.14159265f / 180);
        auto draw = [&](bool shortcuts) {
          drawing_shortcuts() = shortcuts;
          QImage img = ground.copy();
          DeviceContext dc(&img);
          dc.setDrawMode(c.mode);
          // Along the left and right edges, then the top and bottom (canvas units: two a pixel).
          for (int t = -40; t <= 40; t += 3) {
            ld(dc, t, 40 + t, t + dx, 40 + t + dy, 0, c.width, 0x2040F0);
            ld(dc, 128 + t, 50 - t, 128 + t + dx, 50 - t + dy, 0, c.width, 0x20F040);
            ld(dc, 60 + t, t, 60 + t + dx, t + dy, 0, c.width, 0xF04020);
            ld(dc, 20 - t, 96 + t, 20 - t + dx, 96 + t + dy, 0, c.width, 0x808080);
          }
          dc.end();
          drawing_shortcuts() = true;
          return img;
        };
        const QImage painter = draw(false);
        EXPECT_NE(painter, ground);
        EXPECT_EQ(painter, draw(true)) << "width " << c.width << " angle " << deg << " length " << len;
      }
}

// The kept strokes' table is emptied when it is full. Marks drawn just before and just
// after that, among thousands of other shapes, still draw what the painter draws (the
// shapes remembered as recently used must not outlive the table's emptying).
TEST(Primitives, KeptStrokesSurviveTheirTableBeingEmptied) {
  QImage ground(200, 160, QImage::Format_RGB32);
  for (int y = 0; y < ground.height(); ++y)
    for (int x = 0; x < ground.width(); ++x) ground.setPixel(x, y, qRgb(x, y, (x + y) % 256));
  auto draw = [&](bool shortcuts) {
    drawing_shortcuts() = shortcuts;
    QImage img = ground.copy();
    DeviceContext dc(&img);
    // A point's marks: a circle and two lines, the same shapes again and again.
    auto marks = [&dc](float x, float y) {
      lc(dc, x, y, 6, 3, 0, kRed, 0);
      ld(dc, x - 20, y + 12, x + 20, y - 12, 0, 2, kBlue);
      ld(dc, x, y, x + 8, y + 10, 0, 2, kGreen);
    };
    // More distinct lines than the table holds, each followed by the one before, with the
    // marks between them.
    for (int i = 0; i < 4400; ++i) {
      // (Two canvas units a pixel: every line a shape of its own.)
      const float dx = static_cast<float>(2 * (i % 66 - 33)), dy = static_cast<float>(2 * (i / 66 - 33));
      ld(dc, 200, 160, 200 + dx, 160 + dy, 0, 2 + i % 2, 0x406080);
      // The line before again, elsewhere: found among the recent shapes.
      const float bx = static_cast<float>(2 * ((i + 65) % 66 - 33)), by = static_cast<float>(2 * ((i - 1) / 66 - 33));
      if (i > 0) ld(dc, 180, 150, 180 + bx, 150 + by, 0, 2 + (i + 1) % 2, 0x80C040);
      if (i % 97 == 0) marks(60 + static_cast<float>(i % 5) * 50, 60 + static_cast<float>(i % 7) * 30);
      if (i % 101 == 0) marks(4, 310);  // across the picture's left and bottom edges
    }
    dc.end();
    drawing_shortcuts() = true;
    return img;
  };
  const QImage painter = draw(false);
  EXPECT_NE(painter, ground);
  EXPECT_EQ(painter, draw(true));
}

// Positions read from files can be anything ("3d111", infinity, not a number). A line is
// clipped to what the picture can show, so its visible part is drawn as for ordinary
// ends; a circle or polygon far beyond any picture, or at no number, draws nothing.
TEST(Primitives, PositionsBeyondTheIntRangeAreClippedNotConverted) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float huge = 3e38f;
  struct LineCase {
    const char* what;
    float x1, y1, x2, y2;
    float nx1, ny1, nx2, ny2;  // ordinary ends of the same visible line
  } lines[] = {
      {"horizontal across", -huge, 40, huge, 40, -100, 40, 400, 40},
      {"vertical across", 60, huge, 60, -huge, 60, 300, 60, -100},
      {"from far away to inside", -1e12f, 20, 100, 20, -100, 20, 100, 20},
      {"diagonal from far away", -1e9f, -1e9f, 100, 100, -50, -50, 100, 100},
  };
  for (const auto& c : lines) {
    Canvas far, near;
    ld(far.dc, c.x1, c.y1, c.x2, c.y2, 0, 1, kRed);
    ld(near.dc, c.nx1, c.ny1, c.nx2, c.ny2, 0, 1, kRed);
    far.dc.end();
    near.dc.end();
    EXPECT_FALSE(near.inked().isEmpty()) << c.what;
    EXPECT_EQ(far.image, near.image) << c.what;
  }
  for (float v : {inf, -inf, nan}) {
    Canvas cv;
    ld(cv.dc, v, 10, 50, 10, 0, 3, kRed);
    ld(cv.dc, 10, 10, 50, v, 0, 1, kRed);
    lc(cv.dc, v, 10, 5, 1, 0, kRed, 1);
    lc(cv.dc, 10, v, 5, 1, 0, kRed, 1);
    lc(cv.dc, huge, -huge, 5, 1, 0, kRed, 1);
    const std::vector<float> xs = {0, 10, v, 30}, ys = {0, 10, 10, 30};
    LPAT(cv.dc, 3, xs, ys, 0, 1, kRed);
    EXPECT_TRUE(cv.inked().isEmpty()) << v;
  }
  // A polygon with vertices far away keeps its visible part.
  Canvas far, near;
  const std::vector<float> fx = {0, 20, 1e20f, 1e20f, 20}, gx = {0, 20, 1000, 1000, 20};
  const std::vector<float> ys = {0, 20, 20, 60, 60};
  LPAT(far.dc, 4, fx, ys, 0, 1, kBlue);
  LPAT(near.dc, 4, gx, ys, 0, 1, kBlue);
  far.dc.end();
  near.dc.end();
  EXPECT_FALSE(near.inked().isEmpty());
  EXPECT_EQ(far.image, near.image);
}

// Positions are rounded without the library call; every value rounds as std::nearbyint
// rounds it (halves to even, the sign of zero kept, no number and the infinities left).
TEST(Primitives, RoundingWithoutTheLibraryCallMatchesNearbyint) {
  const double two52 = 4503599627370496.0;
  const std::vector<double> values = {0.0,  -0.0, 0.5,  1.5,  2.5,  -0.5, -1.5, -2.5, 0.49999999999999994,
                                      -0.49999999999999994, 1e-300, -1e-300, 123.5, 124.5, -123.5, 2047.25,
                                      -2047.75, 2147483646.5, -2147483647.5, two52 - 0.5, two52 - 1.5,
                                      -(two52 - 0.5), two52, two52 + 1, 1e300, -1e300,
                                      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::denorm_min(), 4194304.5, -4194303.5};
  for (double v : values) {
    const double expected = std::nearbyint(v);
    const double got = roundHalfEven(v);
    EXPECT_EQ(got, expected) << v;
    EXPECT_EQ(std::signbit(got), std::signbit(expected)) << v;
  }
  EXPECT_TRUE(std::isnan(roundHalfEven(std::numeric_limits<double>::quiet_NaN())));
  // A sweep over quarter and odd fractions across the canvas's range.
  for (double v = -5000; v <= 5000; v += 0.125) EXPECT_EQ(roundHalfEven(v), std::nearbyint(v)) << v;
  for (double v = -3000.1; v <= 3000; v += 0.7) EXPECT_EQ(roundHalfEven(v), std::nearbyint(v)) << v;
}
