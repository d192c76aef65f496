#include "maps/sheet_images.h"
#include "support/test_env.h"

#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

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

QImage painted(SheetImages& images, const QRect& target) {
  QImage canvas(120, 90, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  images.paint(p, 0, target);
  return canvas;
}

}  // namespace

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
    EXPECT_EQ(direct.image(0).format(), viaQt.image(0).format()) << c.name;
    EXPECT_TRUE(direct.image(0) == viaQt.image(0)) << c.name;
    for (const QRect& target : {QRect(-7, 3, 150, 100), QRect(10, 5, 30, 20)})
      EXPECT_TRUE(painted(direct, target) == painted(viaQt, target)) << c.name;
  }
}
