/*
 * Exercises the imaging functions through their visible results: cutting by rectangle, polygon and
 * warped quad, resizing, reduction to 256 colours, BMP saving and loading. The pictures are built
 * so that a wrong answer shows: `pattern` gives neighbouring pixels different colours and
 * `paletted` gives an 8-bit picture with a small known colour table. Fill colours are compared on
 * their RGB part only, with alpha masked off.
 */
#include "platform/image_io.h"
#include "platform/imaging.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::TempHome;

namespace {

// Every pixel different: a cut or a resample that picks a wrong pixel shows.
QImage pattern(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 5) & 0xFF, (x + 3 * y) & 0xFF));
  return img;
}

// Entry i of the colour table is (i, 100, 255 - i), and pixel (x, y) uses entry (x + y) mod
// `colours`; none of the entries is white for the counts used here.
QImage paletted(int w, int h, int colours) {
  QImage img(w, h, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int i = 0; i < colours; ++i) table << qRgb(i, 100, 255 - i);
  img.setColorTable(table);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, static_cast<uint>((x + y) % colours));
  return img;
}

// Hidden files are listed too, so a temporary file left behind with a leading dot is still caught.
QStringList leftovers(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

TEST(Imaging, CutRectCopiesInsideAndFillsOutside) {
  const QImage src = pattern(20, 10);
  // Expected outside counts for the 20 by 10 source: (-2, 0, 4, 2) has two columns left of it over
  // two rows, giving 4. (18, 8, 4, 4) has 2 by 2 of its 16 pixels inside, so 12 are outside. (30,
  // 30, 3, 3) lies wholly outside, giving 9.
  struct Case {
    QRect rect;
    int outsidePixels;
  } cases[] = {{QRect(2, 3, 5, 4), 0}, {QRect(-2, 0, 4, 2), 4}, {QRect(18, 8, 4, 4), 12}, {QRect(30, 30, 3, 3), 9}};
  for (const Case& c : cases) {
    const QImage cut = imaging::cutRect(src, c.rect);
    ASSERT_EQ(cut.size(), c.rect.size());
    int outside = 0;
    for (int y = 0; y < cut.height(); ++y)
      for (int x = 0; x < cut.width(); ++x) {
        const QPoint p = c.rect.topLeft() + QPoint(x, y);
        if (src.rect().contains(p)) {
          EXPECT_EQ(cut.pixel(x, y), src.pixel(p)) << p.x() << "," << p.y();
        } else {
          ++outside;
          EXPECT_EQ(cut.pixel(x, y) & 0xFFFFFFu, 0xFFFFFFu);
        }
      }
    EXPECT_EQ(outside, c.outsidePixels);
  }
  // An empty rectangle gives a null picture, not a picture of size zero.
  EXPECT_TRUE(imaging::cutRect(src, QRect()).isNull());
}

TEST(Imaging, CutRectKeepsAPaletteAndAddsWhiteWhereThereIsRoom) {
  const QImage src = paletted(8, 8, 5);
  const QImage inside = imaging::cutRect(src, QRect(1, 1, 4, 4));
  EXPECT_EQ(inside.format(), QImage::Format_Indexed8);
  EXPECT_EQ(inside.pixelIndex(0, 0), src.pixelIndex(1, 1));

  const QImage edge = imaging::cutRect(src, QRect(6, 6, 4, 4));
  ASSERT_EQ(edge.format(), QImage::Format_Indexed8);
  // The source has 5 colours and white is appended as a sixth to fill the part outside the source.
  EXPECT_EQ(edge.colorCount(), 6);
  EXPECT_EQ(edge.pixel(0, 0), src.pixel(6, 6));
  EXPECT_EQ(edge.pixel(3, 3) & 0xFFFFFFu, 0xFFFFFFu);

  // A full palette without white: the cut becomes 24-bit rather than lose a colour.
  const QImage full = imaging::cutRect(paletted(8, 8, 256), QRect(6, 6, 4, 4));
  EXPECT_EQ(full.format(), QImage::Format_RGB32);
  EXPECT_EQ(full.pixel(3, 3) & 0xFFFFFFu, 0xFFFFFFu);
}

TEST(Imaging, PolygonCutOfARectangleIsTheRectangleAndOfATriangleFillsTheRest) {
  const QImage src = pattern(30, 30);
  // Corners as the tile cut gives them: top-left, bottom-left, bottom-right, top-right.
  const QPolygon rect({QPoint(4, 5), QPoint(4, 14), QPoint(13, 14), QPoint(13, 5)});
  // Polygon corners are inclusive pixels, so 4 to 13 across and 5 to 14 down give a 10 by 10 cut.
  const std::optional<QImage> a = imaging::cutPolygon(src, rect);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, imaging::cutRect(src, QRect(4, 5, 10, 10)));

  const QPolygon tri({QPoint(0, 0), QPoint(9, 0), QPoint(0, 9)});
  const std::optional<QImage> t = imaging::cutPolygon(src, tri, qRgb(1, 2, 3));
  ASSERT_TRUE(t);
  ASSERT_EQ(t->size(), QSize(10, 10));
  EXPECT_EQ(t->pixel(0, 0), src.pixel(0, 0));
  // Pixels are inside the triangle where x + y is at most 9, so (4, 5) on the edge is kept, while
  // (6, 6) and (9, 9) are beyond it and take the fill colour.
  EXPECT_EQ(t->pixel(4, 5), src.pixel(4, 5));  // on the long edge
  EXPECT_EQ(t->pixel(9, 9), qRgb(1, 2, 3));
  EXPECT_EQ(t->pixel(6, 6), qRgb(1, 2, 3));

  // Two points enclose no area, so no picture is returned.
  EXPECT_FALSE(imaging::cutPolygon(src, QPolygon({QPoint(0, 0), QPoint(3, 3)})));
}

TEST(Imaging, ResizeAveragesBlocksRepeatsPixelsAndHitsOtherSizesExactly) {
  QImage src(4, 2, QImage::Format_RGB32);
  src.setPixel(0, 0, qRgb(0, 0, 0));
  src.setPixel(1, 0, qRgb(100, 10, 255));
  src.setPixel(0, 1, qRgb(200, 20, 255));
  src.setPixel(1, 1, qRgb(101, 31, 255));
  for (int x = 2; x < 4; ++x)
    for (int y = 0; y < 2; ++y) src.setPixel(x, y, qRgb(9, 9, 9));
  const QImage half = imaging::resize(src, QSize(2, 1));
  ASSERT_EQ(half.size(), QSize(2, 1));
  // (0+100+200+101)/4 = 100.25, (0+10+20+31)/4 = 15.25, 255*3/4 = 191.25: rounded.
  EXPECT_EQ(half.pixel(0, 0), qRgb(100, 15, 191));
  EXPECT_EQ(half.pixel(1, 0), qRgb(9, 9, 9));

  const QImage pal = paletted(3, 2, 4);
  // Doubling a paletted picture repeats each index in a 2 by 2 block and keeps the 8-bit format.
  const QImage twice = imaging::resize(pal, QSize(6, 4));
  ASSERT_EQ(twice.format(), QImage::Format_Indexed8);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(twice.pixelIndex(x, y), pal.pixelIndex(x / 2, y / 2));

  const QImage odd = imaging::resize(pattern(50, 40), QSize(37, 23));
  EXPECT_EQ(odd.size(), QSize(37, 23));
  // A zero width gives a null picture.
  EXPECT_TRUE(imaging::resize(pattern(5, 5), QSize(0, 3)).isNull());
}

TEST(Imaging, WarpOfAnUprightQuadIsTheCutAndAShearIsUndone) {
  const QImage src = pattern(40, 30);
  const std::array<QPointF, 4> upright = {QPointF(5, 4), QPointF(24, 4), QPointF(24, 19), QPointF(5, 19)};
  // Corners are inclusive and go top-left, top-right, bottom-right, bottom-left: 5 to 24 is 20
  // wide and 4 to 19 is 16 high.
  EXPECT_EQ(imaging::quadSize(upright), QSize(20, 16));
  const std::optional<QImage> same = imaging::warpQuad(src, upright, QSize(20, 16));
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, imaging::cutRect(src, QRect(5, 4, 20, 16)));

  // A picture sheared by one pixel a row: the warp of the sheared frame gives back the rows.
  QImage sheared(60, 20, QImage::Format_RGB32);
  sheared.fill(Qt::white);
  const QImage rows = pattern(30, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) sheared.setPixel(x + y, y, rows.pixel(x, y));
  // Row y was shifted right by y pixels, so the bottom corners sit 19 pixels to the right of the
  // top ones.
  const std::array<QPointF, 4> frame = {QPointF(0, 0), QPointF(29, 0), QPointF(48, 19), QPointF(19, 19)};
  const std::optional<QImage> back = imaging::warpQuad(sheared, frame, QSize(30, 20));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, rows);

  // Three of the points lie on one line and the fourth repeats the first, so the quad has no area
  // and no picture is returned.
  const std::array<QPointF, 4> flat = {QPointF(0, 0), QPointF(10, 0), QPointF(20, 0), QPointF(0, 0)};
  EXPECT_FALSE(imaging::warpQuad(src, flat, QSize(10, 10)));
}

TEST(Imaging, ReductionTo256ColoursKeepsFewColoursExactly) {
  QImage few = pattern(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) few.setPixel(x, y, qRgb(x * 16, y * 16, 7));  // 256 colours
  // 16 reds times 16 greens is exactly 256 colours, so the reduction can keep every one of them
  // unchanged.
  const QImage exact = imaging::reduceTo256(few);
  ASSERT_EQ(exact.format(), QImage::Format_Indexed8);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(exact.pixel(x, y), few.pixel(x, y));

  const QImage many = imaging::reduceTo256(pattern(64, 64));
  EXPECT_EQ(many.format(), QImage::Format_Indexed8);
  EXPECT_LE(many.colorCount(), 256);
  EXPECT_EQ(many.size(), QSize(64, 64));
}

TEST(Imaging, SavedBmpReadsBackAndAFailedSaveLeavesNothing) {
  TempHome home;
  for (const QImage& img : {pattern(13, 7), paletted(13, 7, 9)}) {
    const QString path = home.file(QStringLiteral("t.bmp"));
    QString error;
    ASSERT_TRUE(imaging::saveBmp(img, path, &error)) << error.toStdString();
    const QImage back = loadImage(path);
    ASSERT_EQ(back.size(), img.size());
    // A paletted picture is saved with 8 bits or fewer per pixel and a 32-bit one with more, so
    // the format is kept across the round trip.
    EXPECT_EQ(back.depth() <= 8, img.format() == QImage::Format_Indexed8);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) ASSERT_EQ(back.pixel(x, y), img.pixel(x, y));
    // Qt's own reader agrees with the bytes.
    QImage qt;
    ASSERT_TRUE(qt.load(path, "BMP"));
    EXPECT_EQ(qt.convertToFormat(QImage::Format_RGB32), img.convertToFormat(QImage::Format_RGB32));
  }

  // The target is a folder: the write fails and no temporary file remains beside it.
  const QString blocked = home.file(QStringLiteral("blocked.bmp"));
  ASSERT_TRUE(QDir().mkpath(blocked));
  // The folder's file list is taken before the failing save so that any file the save leaves
  // beside the target shows as a difference.
  const QStringList before = leftovers(home.path());
  QString error;
  EXPECT_FALSE(imaging::saveBmp(pattern(4, 4), blocked, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(leftovers(home.path()), before);
}

TEST(Imaging, LoadGivesAWorkingFormatOrTheReason) {
  TempHome home;
  const QString bmp = home.file(QStringLiteral("a.bmp"));
  ASSERT_TRUE(imaging::saveBmp(paletted(6, 6, 3), bmp));
  // A paletted BMP loads as Format_Indexed8, while the transparent ARGB PNG below loads as RGB32
  // with its pixels made white.
  EXPECT_EQ(imaging::load(bmp).image.format(), QImage::Format_Indexed8);
  const QString png = home.file(QStringLiteral("a.png"));
  QImage argb(5, 5, QImage::Format_ARGB32);
  argb.fill(Qt::transparent);
  ASSERT_TRUE(argb.save(png));
  const imaging::Loaded fromPng = imaging::load(png);
  ASSERT_EQ(fromPng.image.format(), QImage::Format_RGB32);
  EXPECT_EQ(fromPng.image.pixel(2, 2), qRgb(255, 255, 255));

  const QString junk = home.file(QStringLiteral("junk.bmp"));
  // The file starts with the bytes of a BMP header but is not a picture: loading gives a null
  // image and an error text, while a missing file gives a null image too.
  test::writeFileBytes(junk, QByteArray("BMnot really a picture"));
  const imaging::Loaded bad = imaging::load(junk);
  EXPECT_TRUE(bad.image.isNull());
  EXPECT_FALSE(bad.error.isEmpty());
  EXPECT_TRUE(imaging::load(home.file(QStringLiteral("missing.bmp"))).image.isNull());
}
