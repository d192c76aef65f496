/*
 * Tests the BMP decoder (decodeBmp, checkBmpFile) and the image loaders built on it against Qt's
 * own BMP reader. Files are either written by Qt or assembled byte by byte from a Spec by build().
 * Each file is decoded from a buffer of its exact length and again through a real file. Decodable
 * files must report BmpCheck::Plain and match Qt in format, size, colour table, resolution and
 * every pixel. Broken and oversized files must give a null image with a reason. Run-length encoded
 * files are reported as Other and left to Qt's reader, which the loaders fall back to.
 */
#include "platform/bmp_read.h"
#include "platform/image_io.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <cstring>
#include <vector>

using namespace vantrel;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// Writes v little-endian at offset `at`, overwriting bytes that must already exist in b.
void put16(QByteArray& b, int at, quint16 v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
// Writes v little-endian at offset `at`, one byte at a time from the lowest; the four bytes must
// already exist.
void put32(QByteArray& b, int at, quint32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The parts of a BMP file built by hand.
struct Spec {
  // The size field at offset 14 decides the header kind: 40 is the plain header, 108 and 124 the
  // larger ones, and 64 the OS/2 case.
  int infoSize = 40;
  qint32 width = 0;
  qint32 height = 0;  // negative: top-down
  // Bits per pixel; the cases use 1, 4, 8, 16, 24 and 32.
  int bits = 8;
  // The cases use 0 for plain rows, 1 for run-length encoding and 3 for bit fields.
  quint32 compression = 0;
  // Written after the headers and any masks, four bytes per entry in blue, green, red, zero order.
  std::vector<QRgb> palette;
  qint64 coloursUsed = -1;        // -1: the palette's length
  std::vector<quint32> masks;     // red, green, blue (and alpha): after a 40-byte header, or in a larger one
  qint64 gap = 0;                 // bytes between the colour table and the pixels
  qint64 offset = -1;             // -1: where the pixels start
  QByteArray pixels;              // the rows as stored; empty: generated
};

// Deterministic bytes; palette indices stay below `colours` when there is a palette.
QByteArray rowBytes(const Spec& s) {
  // A negative height only means top-down, so the row count is its absolute value.
  const int rows = s.height < 0 ? -s.height : s.height;
  // Each row is padded to a multiple of four bytes. For example, 5 pixels at 24 bits is 120 bits,
  // and (120 + 31) / 32 * 4 gives 16 bytes.
  const qint64 stride = ((qint64(s.width) * s.bits + 31) / 32) * 4;
  QByteArray b(int(stride * rows), '\0');
  // A linear congruential sequence seeded from width and bits, so the same Spec always yields the
  // same bytes.
  quint32 seed = 12345u + quint32(s.width) * 31u + quint32(s.bits);
  for (int i = 0; i < b.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    uchar v = uchar(seed >> 16);
    const int colours = s.palette.empty() ? 0 : int(s.palette.size());
    if (s.bits == 8 && colours) v = uchar(v % colours);
    // Both 4-bit indices in a byte are reduced separately. One-bit rows need no reduction because
    // every 1-bit case has two colours.
    if (s.bits == 4 && colours) v = uchar(((v >> 4) % colours) << 4 | ((v & 15) % colours));
    b[i] = char(v);
  }
  return b;
}

// Layout: the 14-byte file header, then infoSize bytes of info header, then the masks if the
// header is shorter than 108, then the palette, the gap and the pixels. For the 16-colour 8-bit
// case the pixels start at 14 + 40 + 64 = 118.
QByteArray build(const Spec& s) {
  const QByteArray pixels = s.pixels.isEmpty() ? rowBytes(s) : s.pixels;
  const bool masksAfter = s.infoSize < 108 && !s.masks.empty();
  const int pos = 14 + s.infoSize + (masksAfter ? int(s.masks.size()) * 4 : 0);
  const int pixelsAt = pos + int(s.palette.size()) * 4 + int(s.gap);
  // Zero-filled up to the pixels, so header bytes that are not set, mask slots that are not given,
  // and the gap all read as zero.
  QByteArray b(pixelsAt, '\0');
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, quint32(pixelsAt + pixels.size()));
  // An explicit offset replaces the real one without moving the rows, so the header can point
  // somewhere else.
  put32(b, 10, s.offset >= 0 ? quint32(s.offset) : quint32(pixelsAt));
  put32(b, 14, quint32(s.infoSize));
  put32(b, 18, quint32(s.width));
  put32(b, 22, quint32(s.height));
  put16(b, 26, 1);
  put16(b, 28, quint16(s.bits));
  put32(b, 30, s.compression);
  put32(b, 34, quint32(pixels.size()));
  // The same resolution in both directions, which expectSamePicture compares with Qt's.
  put32(b, 38, 2835);
  put32(b, 42, 2835);
  put32(b, 46, quint32(s.coloursUsed >= 0 ? s.coloursUsed : qint64(s.palette.size())));
  int at = masksAfter ? 14 + s.infoSize : 54;
  // For headers of 108 or more, the masks sit inside the header from offset 54. The expression (at
  // += 4) - 4 writes at `at` and then advances it.
  if (s.infoSize >= 108 || masksAfter)
    for (quint32 m : s.masks) put32(b, (at += 4) - 4, m);
  at = pos;
  for (QRgb c : s.palette) {
    b[at++] = char(qBlue(c));
    b[at++] = char(qGreen(c));
    b[at++] = char(qRed(c));
    b[at++] = 0;
  }
  return b + pixels;
}

// Not grey: every entry gets its own red, green and blue values so that a wrong index shows.
// max(1, n - 1) avoids dividing by zero when n is 1.
std::vector<QRgb> greys(int n) {
  std::vector<QRgb> p;
  for (int i = 0; i < n; ++i) p.push_back(qRgb(i * 255 / std::max(1, n - 1), (i * 37) & 0xFF, 255 - i));
  return p;
}

// The save result is not checked; a failed save shows up later as a null Qt decode.
QByteArray saveWithQt(const QImage& img) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "BMP");
  return bytes;
}

QImage qtDecode(const QByteArray& bytes) {
  // QBuffer needs a non-const pointer, but the buffer is opened read-only, so the bytes are not
  // changed.
  QBuffer buf(const_cast<QByteArray*>(&bytes));
  buf.open(QIODevice::ReadOnly);
  QImageReader r(&buf, "BMP");
  return r.read();
}

// A picture with many colours.
QImage rgbPicture(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 53 + y) & 0xFF, (y * 29 + 7) & 0xFF, (x * y * 11) & 0xFF));
  return img;
}

QImage indexedPicture(int w, int h, int colours) {
  QImage img(w, h, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int i = 0; i < colours; ++i) table << qRgb(i, (i * 7) & 0xFF, 255 - i);
  img.setColorTable(table);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, uint((x * 3 + y * 5) % colours));
  return img;
}

QImage monoPicture(int w, int h) {
  QImage img(w, h, QImage::Format_Mono);
  img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, uint(((x + y) % 3) == 0));
  return img;
}

// Decodes from a buffer of exactly the file's length, so that a read past it is caught.
QImage decodeExact(const QByteArray& bytes, BmpCheck* check, QString* error = nullptr,
                   const ImageLimits& limits = {}) {
  // Copying into a vector makes the allocation exactly the file's length instead of using the
  // QByteArray's own storage.
  std::vector<uchar> exact(bytes.begin(), bytes.end());
  return decodeBmp(exact.data(), qint64(exact.size()), limits, check, error);
}

// operator== compares the stored data. The loop then counts the pixels that differ, so a mismatch
// is reported with a number.
void expectSamePicture(const QImage& ours, const QImage& qt, const std::string& name) {
  ASSERT_FALSE(ours.isNull()) << name;
  EXPECT_EQ(ours.format(), qt.format()) << name;
  ASSERT_EQ(ours.size(), qt.size()) << name;
  EXPECT_EQ(ours.colorTable(), qt.colorTable()) << name;
  // Only the horizontal resolution is compared.
  EXPECT_EQ(ours.dotsPerMeterX(), qt.dotsPerMeterX()) << name;
  EXPECT_TRUE(ours == qt) << name << ": the stored pixels differ";
  int differing = 0;
  for (int y = 0; y < qt.height(); ++y)
    for (int x = 0; x < qt.width(); ++x) differing += ours.pixel(x, y) != qt.pixel(x, y);
  EXPECT_EQ(differing, 0) << name;
}

struct Case {
  std::string name;
  QByteArray bytes;
};

std::vector<Case> decodableCases() {
  std::vector<Case> cases;
  // Written by Qt: 24-bit from RGB32, 8-bit from a large palette, 4-bit from a small one, 1-bit.
  for (int w : {1, 2, 3, 5, 17})
    for (int h : {1, 3}) {
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      cases.push_back({"qt 24-bit " + size, saveWithQt(rgbPicture(w, h))});
      cases.push_back({"qt 8-bit " + size, saveWithQt(indexedPicture(w, h, 200))});
      cases.push_back({"qt 4-bit " + size, saveWithQt(indexedPicture(w, h, 11))});
      cases.push_back({"qt 1-bit " + size, saveWithQt(monoPicture(w, h))});
    }

  // Large enough for the picture's own memory block.
  cases.push_back({"qt 24-bit 1030x1020", saveWithQt(rgbPicture(1030, 1020))});

  // Bit-field masks for 32-bit rows; the alpha set adds the top byte.
  const std::vector<quint32> plainMasks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
  const std::vector<quint32> alphaMasks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
  auto add = [&](const std::string& name, Spec s) { cases.push_back({name, build(s)}); };
  Spec s;
  // Every group resets the Spec so that nothing carries over from the previous group.
  s = {};
  s.width = 13, s.height = 3, s.bits = 1, s.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
  add("1-bit dark colour first", s);
  // The same pixels with the palette reversed, so index 0 is the light colour.
  s.palette = {qRgb(250, 250, 250), qRgb(10, 0, 0)};
  add("1-bit light colour first", s);
  s.height = -4;
  add("1-bit top-down", s);
  s = {};
  // A colours-used field of 0 means the full 2^bits entries in BMP, here 16.
  s.width = 7, s.height = 3, s.bits = 4, s.palette = greys(16), s.coloursUsed = 0;
  add("4-bit full palette", s);
  // A five-entry palette with its real length in the header; rowBytes keeps every index below 5.
  s.width = 9, s.height = -5, s.palette = greys(5), s.coloursUsed = -1;
  add("4-bit top-down, five colours", s);
  s = {};
  s.width = 6, s.height = -4, s.bits = 8, s.palette = greys(256), s.coloursUsed = 0;
  add("8-bit top-down", s);
  // Ten zero bytes lie between the palette and the rows, and the offset points past them.
  s.width = 5, s.height = 3, s.palette = greys(40), s.coloursUsed = -1, s.gap = 10;
  add("8-bit with a gap before the pixels", s);
  // The offset points into the headers while the rows stay where they were; the decoder has to end
  // up with what Qt reads.
  s.gap = 0, s.offset = 20;
  add("8-bit offset inside the headers", s);
  // A 108-byte header with no masks given, so the mask slots stay zero.
  s.offset = -1, s.infoSize = 108;
  add("8-bit version 4 header", s);
  s.infoSize = 124;
  add("8-bit version 5 header", s);
  s.infoSize = 64;
  add("8-bit OS/2 header", s);
  s = {};
  s.width = 5, s.height = -3, s.bits = 24;
  add("24-bit top-down", s);
  s.height = 4;
  add("24-bit bottom-up", s);
  s.infoSize = 108, s.masks = alphaMasks;
  add("24-bit version 4 header with an alpha mask", s);
  s = {};
  s.width = 3, s.height = 2, s.bits = 32;
  add("32-bit bottom-up", s);
  s.height = -3;
  add("32-bit top-down", s);
  // Compression 3 with a 40-byte header places the three masks right after it: 12 bytes before the
  // rows.
  s.compression = 3, s.masks = plainMasks;
  add("32-bit bit fields", s);
  s.infoSize = 108, s.masks = alphaMasks, s.height = 4;
  add("32-bit bit fields with alpha", s);
  // Back to compression 0 while the 124-byte header still carries the masks.
  s.infoSize = 124, s.compression = 0;
  add("32-bit version 5 header with alpha", s);
  s.masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
  add("32-bit version 5 header without alpha", s);
  s = {};
  s.width = 4, s.height = 2, s.bits = 24;
  // Both size fields are far beyond the real 78 bytes, yet the case must decode like Qt, so
  // neither field may be used to bound reads.
  QByteArray lying = build(s);
  put32(lying, 2, 0xFFFFFFFFu);   // file size
  put32(lying, 34, 0x7FFFFFFFu);  // image size
  cases.push_back({"24-bit with lying file and image sizes", lying});
  return cases;
}

}  // namespace

// Qt must read every case. Our decoder must then call it Plain and match Qt, and so must
// loadImage, loadImageAs with "BMP" and imageFileSize on the same bytes written to a file.
TEST(BmpRead, DecodesLikeQtPixelForPixel) {
  TempHome home;
  for (const Case& c : decodableCases()) {
    const QImage qt = qtDecode(c.bytes);
    ASSERT_FALSE(qt.isNull()) << c.name;
    BmpCheck check = BmpCheck::Other;
    QString error;
    const QImage ours = decodeExact(c.bytes, &check, &error);
    ASSERT_EQ(check, BmpCheck::Plain) << c.name << " " << error.toStdString();
    expectSamePicture(ours, qt, c.name);

    // The same through a file.
    const QString path = home.file("case.bmp");
    writeFileBytes(path, c.bytes);
    expectSamePicture(loadImage(path), qt, c.name + " (file)");
    expectSamePicture(loadImageAs(path, "BMP"), qt, c.name + " (as BMP)");
    EXPECT_EQ(imageFileSize(path), qt.size()) << c.name;
  }
}

// A decoded 1100 x 1000 image must behave like any QImage. A write does not reach a copy, the copy
// stays valid after the original is released, and format conversion keeps the pixels.
TEST(BmpRead, LargePicturesBehaveAsOrdinaryImages) {
  TempHome home;
  const QImage original = rgbPicture(1100, 1000);
  const QString path = home.file("large.bmp");
  ASSERT_TRUE(original.save(path, "BMP"));
  QImage img = loadImage(path);
  ASSERT_EQ(img.format(), QImage::Format_RGB32);
  const QImage copy = img;
  img.setPixel(0, 0, qRgb(1, 2, 3));
  img.setPixel(1099, 999, qRgb(4, 5, 6));
  EXPECT_EQ(img.pixel(0, 0), qRgb(1, 2, 3));
  EXPECT_EQ(copy.pixel(0, 0), original.pixel(0, 0)) << "a change does not reach a copy";
  img = QImage();
  EXPECT_TRUE(copy == original) << "a copy outlives the picture it came from";
  const QImage converted = copy.convertToFormat(QImage::Format_RGB888);
  EXPECT_EQ(converted.pixel(1099, 999), original.pixel(1099, 999));
}

TEST(BmpRead, LyingOrTruncatedFilesGiveANullImageAndAReason) {
  TempHome home;
  Spec base;
  base.width = 5, base.height = 4, base.bits = 8, base.palette = greys(16);
  const QByteArray good = build(base);
  // The offset of the first pixel row in `good`: the file header, the 40-byte header and 16
  // palette entries. With 8-byte rows the whole file is 150 bytes.
  const int pixelsAt = 14 + 40 + 16 * 4;

  struct Bad {
    std::string name;
    QByteArray bytes;
    BmpCheck check;
  };
  std::vector<Bad> cases;
  // The cuts land in the file header, in the info header, exactly at its end, inside the palette,
  // at the rows, partway into the first row, and one byte short of the end.
  for (int cut : {2, 10, 17, 30, 53, 54, 60, pixelsAt, pixelsAt + 3, int(good.size()) - 1})
    cases.push_back({"cut at " + std::to_string(cut), good.left(cut), BmpCheck::Broken});
  auto with32 = [&](int at, quint32 v) {
    QByteArray b = good;
    put32(b, at, v);
    return b;
  };
  cases.push_back({"offset past the end", with32(10, quint32(good.size()) + 100), BmpCheck::Broken});
  cases.push_back({"offset at the end", with32(10, quint32(good.size())), BmpCheck::Broken});
  // Eight bytes before the end leaves one 8-byte row where four are needed.
  cases.push_back({"rows run past the end", with32(10, quint32(good.size()) - 8), BmpCheck::Broken});
  // Read as a signed 32-bit value, this offset is negative.
  cases.push_back({"offset as a negative number", with32(10, 0x80000000u), BmpCheck::Broken});
  cases.push_back({"width zero", with32(18, 0), BmpCheck::Broken});
  cases.push_back({"width negative", with32(18, quint32(-5)), BmpCheck::Broken});
  cases.push_back({"height zero", with32(22, 0), BmpCheck::Broken});
  // INT_MIN has no positive counterpart in an int, so it cannot be turned into a row count.
  cases.push_back({"height of the smallest int", with32(22, quint32(INT_MIN)), BmpCheck::Broken});
  // 1000 entries is more than 8 bits can index.
  cases.push_back({"colour table of 1000 entries", with32(46, 1000), BmpCheck::Broken});
  QByteArray allowed = with32(18, 8000);
  put32(allowed, 22, 8000);
  // By these expectations the default limits allow 8000 x 8000, so the refusal comes from the
  // short file and is Broken. A side of 40000, or 10000 x 10000, is refused earlier as TooLarge.
  cases.push_back({"8000 x 8000 in a few bytes", allowed, BmpCheck::Broken});
  cases.push_back({"width past the side limit", with32(18, 40000), BmpCheck::TooLarge});
  // A negative height is a top-down file, and its magnitude is what the side limit sees.
  cases.push_back({"height past the side limit", with32(22, quint32(-40000)), BmpCheck::TooLarge});
  QByteArray huge = with32(18, 10000);
  put32(huge, 22, 10000);
  cases.push_back({"10000 x 10000", huge, BmpCheck::TooLarge});
  QByteArray widest = with32(18, 0x7FFFFFFF);
  put32(widest, 22, 0x7FFFFFFF);
  cases.push_back({"largest int sides", widest, BmpCheck::TooLarge});
  cases.push_back({"one byte", good.left(1), BmpCheck::Other});

  for (const Bad& c : cases) {
    BmpCheck check = BmpCheck::Plain;
    QString error;
    EXPECT_TRUE(decodeExact(c.bytes, &check, &error).isNull()) << c.name;
    EXPECT_EQ(check, c.check) << c.name;
    // Other only means the decoder stepped aside, so no reason is required. The file loaders below
    // must still give one.
    if (c.check != BmpCheck::Other) {
      EXPECT_FALSE(error.isEmpty()) << c.name;
    }

    const QString path = home.file("bad.bmp");
    writeFileBytes(path, c.bytes);
    QString fileError;
    EXPECT_TRUE(loadImage(path, &fileError).isNull()) << c.name;
    EXPECT_FALSE(fileError.isEmpty()) << c.name;
    EXPECT_TRUE(loadImageAs(path, "BMP").isNull()) << c.name;
    // ImageLimits{} is the default bound here.
    EXPECT_NE(loadImageWithin(path, ImageLimits{}).result, ImageLoad::Loaded) << c.name;
  }
}

TEST(BmpRead, SizeLimitsComeBeforeTheFileLength) {
  TempHome home;
  ImageLimits small;
  // 100 per side and 5000 in total. An 80 x 80 file passes the side test but has 6400 pixels.
  small.maxSide = 100;
  small.maxPixels = 5000;
  struct Case {
    std::string name;
    QByteArray bytes;
    ImageLoad result;
    QSize claimed;
  };
  Spec s;
  s.bits = 24;
  s.width = 50, s.height = 50;
  const QByteArray fits = build(s);
  s.width = 200, s.height = 10;
  const QByteArray wide = build(s);
  s.height = -10;
  const QByteArray wideTopDown = build(s);
  s.width = 80, s.height = 80;
  const QByteArray many = build(s);
  // The header claims 9000 x 9000 but the file holds only 50 x 50 pixels. TooLarge rather than
  // Broken shows that the limits are checked before the file length.
  QByteArray claims = fits;
  put32(claims, 18, 9000);
  put32(claims, 22, 9000);
  // A run-length encoded picture goes through Qt's reader, held to the same bounds.
  Spec rle;
  rle.width = 200, rle.height = 1, rle.bits = 8, rle.compression = 1, rle.palette = greys(2);
  rle.pixels = QByteArray::fromHex("c8010001");
  Spec s16TopDown;
  // 10 x 200 is 2000 pixels, within the total, but 200 exceeds the side limit.
  s16TopDown.bits = 16, s16TopDown.width = 10, s16TopDown.height = -200;
  Spec s16Fits = s16TopDown;
  s16Fits.width = 50, s16Fits.height = -50;
  const std::vector<Case> cases = {
      {"fits", fits, ImageLoad::Loaded, {}},
      {"too wide", wide, ImageLoad::TooLarge, {200, 10}},
      {"too wide, top-down", wideTopDown, ImageLoad::TooLarge, {200, 10}},
      {"too many pixels", many, ImageLoad::TooLarge, {80, 80}},
      {"header claims 9000 x 9000", claims, ImageLoad::TooLarge, {9000, 9000}},
      {"run-length encoded, too wide", build(rle), ImageLoad::TooLarge, {200, 1}},
      // 16-bit pictures go to Qt's reader too, which gives a top-down file a negative height.
      {"16 bits, top-down, too high", build(s16TopDown), ImageLoad::TooLarge, {10, 200}},
      {"16 bits, top-down, fits", build(s16Fits), ImageLoad::Loaded, {}},
  };
  for (const Case& c : cases) {
    const QString path = home.file("limit.bmp");
    writeFileBytes(path, c.bytes);
    const LoadedImage got = loadImageWithin(path, small);
    EXPECT_EQ(got.result, c.result) << c.name << " " << got.error.toStdString();
    if (c.result == ImageLoad::TooLarge) {
      // `claimed` is the size from the header, always with a positive height, even for a top-down
      // file.
      EXPECT_EQ(got.claimed, c.claimed) << c.name;
      EXPECT_TRUE(got.image.isNull()) << c.name;
    } else {
      // Every case expected to load is 50 x 50.
      EXPECT_EQ(got.image.size(), QSize(50, 50)) << c.name;
    }
  }
}

TEST(BmpRead, RunLengthEncodedFilesStillLoadThroughQt) {
  TempHome home;
  Spec rle;
  rle.width = 6, rle.height = 2, rle.bits = 8, rle.compression = 1, rle.palette = greys(4);
  // Row 0 (bottom): four of colour 1, two of colour 2; row 1: six of colour 3.
  rle.pixels = QByteArray::fromHex("04010202000006030001");
  const QByteArray bytes = build(rle);
  BmpCheck check = BmpCheck::Plain;
  // decodeExact refuses the file and hands it back as Other. loadImage must then reach Qt's
  // reader.
  EXPECT_TRUE(decodeExact(bytes, &check).isNull());
  EXPECT_EQ(check, BmpCheck::Other) << "left to Qt";

  const QString path = home.file("rle.bmp");
  writeFileBytes(path, bytes);
  const QImage img = loadImage(path);
  ASSERT_FALSE(img.isNull());
  EXPECT_TRUE(img == qtDecode(bytes));
  // Image y 1 is the bottom row, which is the file's row 0; image y 0 is the file's row 1.
  EXPECT_EQ(img.pixel(0, 1), rle.palette[1]);
  EXPECT_EQ(img.pixel(5, 1), rle.palette[2]);
  EXPECT_EQ(img.pixel(3, 0), rle.palette[3]);
  const LoadedImage within = loadImageWithin(path, ImageLimits{});
  ASSERT_EQ(within.result, ImageLoad::Loaded);
  EXPECT_TRUE(within.image == img);
}

// imageFileSize takes its size from the header: a top-down file reports its row count, and a
// truncated or missing file gives an invalid size.
TEST(BmpRead, FileSizeOfTopDownAndBrokenFiles) {
  TempHome home;
  Spec s;
  s.width = 7, s.height = -3, s.bits = 24;
  writeFileBytes(home.file("topdown.bmp"), build(s));
  EXPECT_EQ(imageFileSize(home.file("topdown.bmp")), QSize(7, 3)) << "rows, not a negative height";
  writeFileBytes(home.file("short.bmp"), build(s).left(70));
  EXPECT_FALSE(imageFileSize(home.file("short.bmp")).isValid());
  EXPECT_FALSE(imageFileSize(home.file("none.bmp")).isValid());
  // Headers that claim the largest size: the end they give is saturated, not wrapped.
  for (int bits : {32, 24}) {
    Spec huge;
    huge.width = huge.height = 2147483647;
    huge.bits = bits;
    // Pixels are given explicitly so that rowBytes never tries to allocate stride times 2147483647
    // rows.
    huge.pixels = QByteArray(16, '\0');
    writeFileBytes(home.file("huge.bmp"), build(huge));
    EXPECT_FALSE(imageFileSize(home.file("huge.bmp")).isValid()) << bits;
    BmpLayout layout;
    // Both limits are at the largest values of their types, so only the layout check can refuse
    // the file. The row data would need far more than 16 bytes, and the computed end saturates at
    // the largest qint64 instead of wrapping.
    EXPECT_EQ(checkBmpFile(home.file("huge.bmp"), ImageLimits{INT_MAX, std::numeric_limits<qint64>::max()}, &layout),
              BmpCheck::Broken)
        << bits;
    EXPECT_EQ(layout.end(), std::numeric_limits<qint64>::max()) << bits;
  }
}
