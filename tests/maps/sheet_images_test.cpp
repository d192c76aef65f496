#include "maps/sheet_images.h"
#include "support/test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

using namespace vantrel;

namespace {

QImage many(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 41 + y) & 0xFF, (y * 13) & 0xFF, (x ^ y) & 0xFF));
  return img;
}

QImage indexed(int w, int h, int colours) {
  QImage img(w, h, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int i = 0; i < colours; ++i) table << qRgb((i * 9) & 0xFF, 255 - i, (i * 61) & 0xFF);
  img.setColorTable(table);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, uint((x * 7 + y * 3) % colours));
  return img;
}

QImage mono(int w, int h) {
  QImage img(w, h, QImage::Format_Mono);
  img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, uint((x * y) % 5 == 0));
  return img;
}

// The same two-colour picture with its colour table the other way round.
QImage lightFirst(QImage img) {
  img.setColorTable({qRgb(250, 240, 200), qRgb(20, 30, 90)});
  return img;
}

QImage painted(SheetImages& images, const QRect& target) {
  QImage canvas(120, 90, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  images.paint(p, 0, target);
  return canvas;
}

// A BMP file written by hand: `bits` 1 or 8 (the picture's colour table), 24 or 32 per pixel,
// rows stored bottom-up or top-down, `gap` bytes between the headers and the pixels (an
// odd gap puts the rows at an unaligned offset).
QByteArray bmpBytes(const QImage& picture, int bits, bool topDown, int gap) {
  const int w = picture.width(), h = picture.height();
  const int colours = bits <= 8 ? picture.colorCount() : 0;
  const int stride = (w * bits + 31) / 32 * 4;
  const int pixelsAt = 14 + 40 + 4 * colours + gap;
  QByteArray b(pixelsAt + stride * h, '\0');
  auto put = [&b](int at, quint32 v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, quint32(b.size()), 4);
  put(10, quint32(pixelsAt), 4);
  put(14, 40, 4);
  put(18, quint32(w), 4);
  put(22, quint32(topDown ? -h : h), 4);
  put(26, 1, 2);
  put(28, quint32(bits), 2);
  put(46, quint32(colours), 4);
  for (int i = 0; i < colours; ++i) put(54 + 4 * i, picture.color(i) & 0xFFFFFF, 4);
  for (int y = 0; y < h; ++y) {
    uchar* d = reinterpret_cast<uchar*>(b.data()) + pixelsAt + stride * (topDown ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      if (bits == 1) {
        if (picture.pixelIndex(x, y)) d[x >> 3] = uchar(d[x >> 3] | (0x80 >> (x & 7)));
      } else if (bits == 8) {
        d[x] = uchar(picture.pixelIndex(x, y));
      } else {
        const QRgb c = picture.pixel(x, y);
        uchar* q = d + x * (bits / 8);
        q[0] = uchar(qBlue(c)), q[1] = uchar(qGreen(c)), q[2] = uchar(qRed(c));
      }
    }
  }
  return b;
}

// A sheet picture of a table of cases, written as a BMP file of `bits`.
struct SheetPicture {
  const char* name;
  QImage picture;
  int bits;
};

}  // namespace

// The sheet files as a survey holds them, every row order, width (row padding) and offset:
// a load holds, and paints at every size and at a deep zoom (part by part), what Qt's own
// reader gives.
TEST(SheetImages, SheetFilesOfEveryLayoutPaintWhatQtsReaderGives) {
  test::TempHome home;
  const SheetPicture pictures[] = {
      {"24-bit padded", many(45, 37), 24}, {"24-bit", many(48, 30), 24},  {"8-bit padded", indexed(43, 31, 230), 8},
      {"8-bit", indexed(40, 33, 256), 8},   {"32-bit", many(39, 29), 32},
      {"1-bit dark first", mono(47, 33), 1}, {"1-bit light first", lightFirst(mono(64, 20)), 1},
  };
  const QRect targets[] = {QRect(-7, 3, 150, 100), QRect(10, 5, 30, 20), QRect(0, 0, 120, 90),
                           QRect(-2000, -1500, 3001, 2003)};
  for (const auto& c : pictures)
    for (const bool topDown : {false, true})
      for (const int gap : {0, 3}) {
        const std::string what = std::string(c.name) + (topDown ? " top-down" : " bottom-up") + " gap " + std::to_string(gap);
        const QString path = home.file(QStringLiteral("sheet.bmp"));
        test::writeFileBytes(path, bmpBytes(c.picture, c.bits, topDown, gap));
        SheetImages loaded, viaQt;
        QString detail;
        ASSERT_EQ(loaded.load(0, path, &detail), SheetImages::Load::Loaded) << what << detail.toStdString();
        const QImage qt = QImageReader(path).read();
        ASSERT_FALSE(qt.isNull()) << what;
        ASSERT_TRUE(qt.convertToFormat(QImage::Format_RGB32) == c.picture.convertToFormat(QImage::Format_RGB32)) << what;
        viaQt.setImage(0, qt);
        EXPECT_EQ(loaded.imageSize(0), c.picture.size()) << what;
        EXPECT_TRUE(loaded.image(0) == viaQt.image(0)) << what;
        for (const QRect& target : targets) {
          EXPECT_TRUE(painted(loaded, target) == painted(viaQt, target)) << what << " at " << target.width();
          // Painted again at the same size (from the kept copy).
          EXPECT_TRUE(painted(loaded, target) == painted(viaQt, target)) << what << " again at " << target.width();
        }
        loaded.clearAll();
        loaded.releaseRetired();
      }
}

// The sheets are decoded by the direct BMP reader; what they hold and paint is what Qt's
// reader gave them before.
TEST(SheetImages, EachBmpDepthHoldsAndPaintsWhatQtsReaderGives) {
  test::TempHome home;
  const struct {
    std::string name;
    QImage picture;
  } cases[] = {
      {"24-bit", many(45, 37)},
      {"8-bit", indexed(43, 31, 230)},
      {"4-bit", indexed(41, 30, 13)},
      {"1-bit", mono(47, 33)},
  };
  for (const auto& c : cases) {
    const QString path = home.file(QString::fromStdString(c.name) + QStringLiteral(".bmp"));
    ASSERT_TRUE(c.picture.save(path, "BMP")) << c.name;
    SheetImages direct, viaQt;
    QString detail;
    ASSERT_EQ(direct.load(0, path, &detail), SheetImages::Load::Loaded) << c.name << detail.toStdString();
    viaQt.setImage(0, QImageReader(path).read());
    // Held at the file's depth: 24 bits as RGB888, 4 and 8 bits as indexed, 1 bit as Mono.
    EXPECT_EQ(direct.image(0).format(), viaQt.image(0).format()) << c.name;
    EXPECT_EQ(direct.image(0).depth(), c.name == "24-bit" ? 24 : c.name == "1-bit" ? 1 : 8) << c.name;
    EXPECT_TRUE(direct.image(0) == viaQt.image(0)) << c.name;
    EXPECT_TRUE(direct.image(0).convertToFormat(QImage::Format_RGB32) == c.picture.convertToFormat(QImage::Format_RGB32))
        << c.name;
    for (const QRect& target : {QRect(-7, 3, 150, 100), QRect(10, 5, 30, 20)})
      EXPECT_TRUE(painted(direct, target) == painted(viaQt, target)) << c.name;
  }
}

// The sheets are held at their file's depth; the scaled pixels are those of the pictures as
// they were held before (24 bits widened to 32, 1 bit widened to 8), for random sizes,
// scales and parts, and for every format a picture may arrive in.
TEST(SheetImages, ScalingAtTheFilesDepthGivesThePixelsOfTheWidenedPicture) {
  std::mt19937 rng(24);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 400; ++round) {
    const int w = pick(1, 70), h = pick(1, 50);
    QImage wide(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) wide.setPixel(x, y, qRgb(pick(0, 255), pick(0, 255), pick(0, 255)));
    QImage bits = mono(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bits.setPixel(x, y, uint(pick(0, 1)));
    if (round % 3 == 0) bits.setColorTable({qRgb(pick(0, 255), 0, 9), qRgb(3, pick(0, 255), 200)});
    const QImage bitsLsb = bits.convertToFormat(QImage::Format_MonoLSB);
    QImage argb = wide.convertToFormat(QImage::Format_ARGB32);
    const struct {
      const char* what;
      QImage held;  // as a load holds it now
      QImage before;  // as it was held before
    } cases[] = {
        {"24-bit", wide.convertToFormat(QImage::Format_RGB888), wide},
        {"1-bit", bits, bits.convertToFormat(QImage::Format_Indexed8)},
        {"1-bit LSB", bitsLsb, bitsLsb.convertToFormat(QImage::Format_Indexed8)},
        {"8-bit", indexed(w, h, pick(1, 256)), QImage()},
    };
    const QSize full(pick(1, 220), pick(1, 160));
    const QRect part(pick(0, full.width() - 1), pick(0, full.height() - 1), 0, 0);
    const QRect inside(part.topLeft(), QSize(pick(1, full.width() - part.x()), pick(1, full.height() - part.y())));
    for (const auto& c : cases) {
      const QImage before = c.before.isNull() ? c.held : c.before;
      ASSERT_TRUE(scaleNearestPart(c.held, full, inside) == scaleNearestPart(before, full, inside))
          << c.what << " round " << round;
      // Through the holder: the kept copy at the painted size and a part of it.
      SheetImages now, then;
      now.setImage(0, c.held);
      then.setImage(0, before);
      EXPECT_EQ(now.image(0).format(), c.held.format()) << c.what;
      const QRect target(pick(-30, 60), pick(-30, 60), full.width(), full.height());
      ASSERT_TRUE(painted(now, target) == painted(then, target)) << c.what << " round " << round;
      // And what the 32-bit scaled pixels of the widened picture give drawn directly.
      QImage direct(120, 90, QImage::Format_RGB32);
      direct.fill(Qt::white);
      const QRect visible = target & direct.rect();
      if (!visible.isEmpty()) {
        QPainter p(&direct);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(visible.topLeft(), scaleNearestPart(before, full, visible.translated(-target.topLeft())));
      }
      ASSERT_TRUE(painted(now, target) == direct) << c.what << " round " << round;
    }
    // A 32-bit picture with alpha is held as 24-bit and paints as its opaque colours.
    SheetImages fromArgb;
    fromArgb.setImage(0, argb);
    EXPECT_EQ(fromArgb.image(0).format(), QImage::Format_RGB888);
    ASSERT_TRUE(scaleNearestPart(fromArgb.image(0), full, inside) == scaleNearestPart(wide, full, inside));
  }
}

// A pan that rounds the painted size one pixel either way and back, then a zoom: each
// painting gives the pixels of a holder that never painted before, whichever kept copy it
// takes.
TEST(SheetImages, PaintingAtSizesTakenInTurnGivesTheSameAsAFirstPainting) {
  const QImage picture = many(61, 47);
  SheetImages kept;
  kept.setImage(0, picture);
  const QRect targets[] = {QRect(3, 2, 100, 80),  QRect(-4, 2, 101, 80), QRect(3, 2, 100, 80),
                           QRect(-4, 2, 101, 80), QRect(0, 0, 101, 81),  QRect(3, 2, 100, 80),
                           QRect(5, 1, 37, 29),   QRect(3, 2, 100, 80),  QRect(5, 1, 37, 29)};
  for (const QRect& target : targets) {
    SheetImages fresh;
    fresh.setImage(0, picture);
    EXPECT_TRUE(painted(kept, target) == painted(fresh, target))
        << target.x() << "," << target.y() << " " << target.width() << "x" << target.height();
  }
}

// Every painted pixel is the source pixel nearest to its centre, for sheet files of 1, 8 and
// 24 bits in both row orders and for the same pictures held in memory: odd sizes, rows with
// and without padding, enlarged (rows repeated), reduced, and reaching past the canvas edges.
TEST(SheetImages, EachPaintedPixelIsTheNearestSourcePixel) {
  test::TempHome home;
  const SheetPicture pictures[] = {
      {"24-bit 1x1", many(1, 1), 24},       {"24-bit unpadded", many(4, 3), 24}, {"24-bit 7x5", many(7, 5), 24},
      {"24-bit 33x17", many(33, 17), 24},   {"8-bit 1x1", indexed(1, 1, 3), 8},  {"8-bit 5x9", indexed(5, 9, 256), 8},
      {"8-bit 33x17", indexed(33, 17, 40), 8}, {"1-bit 9x4", mono(9, 4), 1},     {"1-bit 33x17", lightFirst(mono(33, 17)), 1},
      // Rows long enough that a strong reduction takes them 32 KiB or more apart: copied
      // out of the file, from the first to the last column painted.
      {"24-bit 2731x97", many(2731, 97), 24}, {"8-bit 2049x97", indexed(2049, 97, 256), 8},
      {"1-bit 20001x97", mono(20001, 97), 1},
  };
  const QRect targets[] = {QRect(0, 0, 120, 90),  QRect(3, 2, 13, 7),     QRect(-5, -3, 101, 97),
                           QRect(100, 70, 31, 29), QRect(-40, 11, 53, 5), QRect(1, 1, 2, 1)};
  for (const auto& c : pictures)
    for (const bool topDown : {false, true}) {
      const std::string what = std::string(c.name) + (topDown ? " top-down" : " bottom-up");
      const QString path = home.file(QStringLiteral("nearest.bmp"));
      test::writeFileBytes(path, bmpBytes(c.picture, c.bits, topDown, 1));
      SheetImages mapped, held;
      ASSERT_EQ(mapped.load(0, path), SheetImages::Load::Loaded) << what;
      held.setImage(0, c.picture);
      const int w = c.picture.width(), h = c.picture.height();
      for (const QRect& target : targets)
        for (SheetImages* images : {&mapped, &held}) {
          const QImage canvas = painted(*images, target);
          for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
              QRgb want = qRgb(255, 255, 255);
              if (target.contains(x, y)) {
                const int dx = x - target.x(), dy = y - target.y();
                const int sx = std::min(w - 1, (2 * dx + 1) * w / (2 * target.width()));
                const int sy = std::min(h - 1, (2 * dy + 1) * h / (2 * target.height()));
                want = c.picture.pixel(sx, sy) | 0xFF000000u;
              }
              ASSERT_EQ(canvas.pixel(x, y), want)
                  << what << (images == &mapped ? " mapped" : " held") << " at " << target.x() << "," << target.y()
                  << " " << target.width() << "x" << target.height() << " pixel " << x << "," << y;
            }
        }
    }
}

// A sheet file cut shorter while its rows far apart are copied out of it (not read through
// its mapping): the rows still in the file paint as they are, the lost ones as zero bytes,
// and the file is told as cut once.
TEST(SheetImages, ACutFileReadRowByRowPaintsItsLostRowsBlackAndIsTold) {
  test::TempHome home;
  const QImage picture = many(2731, 97);
  const QString path = home.file(QStringLiteral("cut.bmp"));
  test::writeFileBytes(path, bmpBytes(picture, 24, true, 1));
  SheetImages images;
  ASSERT_EQ(images.load(0, path), SheetImages::Load::Loaded);
  const qint64 row = (2731 * 3 + 3) / 4 * 4;
  // Top-down rows: the first 40 stay. A target of 9 rows reads rows about 88 KiB apart.
  ASSERT_TRUE(QFile::resize(path, 55 + row * 40));  // headers 54 bytes and a gap of 1
  const QRect target(0, 0, 100, 9);
  const QImage canvas = painted(images, target);
  for (int dy = 0; dy < 9; ++dy) {
    const int sy = (2 * dy + 1) * 97 / 18;
    for (int dx = 0; dx < 100; dx += 7) {
      const int sx = (2 * dx + 1) * 2731 / 200;
      const QRgb want = sy < 40 ? picture.pixel(sx, sy) | 0xFF000000u : qRgb(0, 0, 0);
      ASSERT_EQ(canvas.pixel(dx, dy), want) << "row " << sy << " column " << sx;
    }
  }
  EXPECT_EQ(images.takeCutFiles(), QStringList{QFileInfo(path).canonicalFilePath()});
  EXPECT_TRUE(images.takeCutFiles().isEmpty()) << "told once";
}
