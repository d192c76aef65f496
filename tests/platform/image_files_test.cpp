/*
 * Checks the picture writers and the file opener by their results: the exact bytes of BMP files,
 * palette limits, error codes and prompts, format conversions, file replacement and link captions.
 * The BMP tests build each expected file by hand from the standard header layout, so a change to
 * any header field, palette entry or row padding fails them. Each test runs in its own TempHome,
 * whose prompter records every message box shown, so a test can check what would have been asked
 * of the user without showing anything.
 */
#include "platform/bmp_save.h"
#include "platform/image_io.h"
#include "platform/imgctl_util.h"
#include "platform/opener.h"
#include "platform/shell_file.h"
#include "support/test_env.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <cstring>

using namespace vantrel;
using vantrel::test::TempHome;

namespace {
// Reads the little-endian 32-bit value that starts at byte `at`, the order BMP header fields are
// stored in; each byte goes through uchar so that bytes above 127 are not sign-extended.
quint32 le32(const QByteArray& b, int at) {
  return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16 |
         quint32(uchar(b[at + 3])) << 24;
}

// Gives pixel n the colour number n mod `colours`, with red as its low byte, green as its high
// byte and blue fixed at 7. Every number below 65536 therefore gets its own colour, and the
// palette size the writer sees is exactly `colours` once the picture has at least that many
// pixels.
QImage coloured(int w, int h, int colours) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int n = (y * w + x) % colours;
      img.setPixel(x, y, qRgb(n & 0xFF, (n >> 8) & 0xFF, 7));
    }
  return img;
}
}  // namespace

// A 3 by 2 picture in two colours must come out as this exact 8-bit paletted file, header fields
// included.
TEST(BmpSave, ThreeByTwoTwoColoursByteForByte) {
  TempHome home;
  QImage img(3, 2, QImage::Format_RGB32);
  img.fill(qRgb(10, 20, 30));    // top-left colour: entry 0
  img.setPixel(2, 0, qRgb(200, 100, 50));  // entry 1
  img.setPixel(0, 1, qRgb(200, 100, 50));
  const QString path = home.file("cut.bmp");
  ASSERT_EQ(BMPSave::picture_save_bmp(img, path, false), BMPSave::kWritten);
  const QByteArray b = test::fileBytes(path);
  // 14-byte file header plus 40-byte info header is 54, plus 256 palette entries of 4 bytes is
  // 1078, plus two rows of 3 bytes each padded to 4 is 1086.
  ASSERT_EQ(b.size(), 1086);

  QByteArray expected(1086, '\0');
  auto set16 = [&](int at, int v) { expected[at] = char(v & 0xFF); expected[at + 1] = char(v >> 8); };
  auto set32 = [&](int at, quint32 v) { for (int i = 0; i < 4; ++i) expected[at + i] = char((v >> (8 * i)) & 0xFF); };
  // Fields at offsets 2 (file size), 10 (pixel data offset, 1078), 14 (info header size), 18 and
  // 22 (width and height), 26 (planes) and 28 (bits per pixel); every other byte stays zero, the
  // unused palette entries included.
  set16(0, 19778);
  set32(2, 1086);
  set32(10, 1078);
  set32(14, 40);
  set32(18, 3);
  set32(22, 2);
  set16(26, 1);
  set16(28, 8);
  // Palette: blue, green, red, 0.
  expected[54] = char(30); expected[55] = char(20); expected[56] = char(10);
  // Each palette entry is four bytes; the fourth byte of each entry, at 57 and 61, stays zero.
  expected[58] = char(50); expected[59] = char(100); expected[60] = char(200);
  // Bottom row first, each padded to 4 bytes: bottom row is (1, 0, 0), top row (0, 0, 1).
  const char rows[8] = {1, 0, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 8; ++i) expected[1078 + i] = rows[i];
  EXPECT_EQ(b, expected);
}

// The paletted writer takes up to 256 colours, or up to 236 when asked to keep the reserve; one
// colour more gives kTooManyColours and leaves no file behind.
TEST(BmpSave, PaletteLimitsWithAndWithoutTheReserve) {
  struct Case {
    int colours;
    bool reserve;
    int result;
  };
  const Case cases[] = {{256, false, BMPSave::kWritten}, {257, false, BMPSave::kTooManyColours},
                        {236, true, BMPSave::kWritten},  {237, true, BMPSave::kTooManyColours}};
  for (const Case& c : cases) {
    TempHome home;
    const QString path = home.file("p.bmp");
    const QImage img = coloured(17, 16, c.colours);  // 272 pixels, every colour appears
    EXPECT_EQ(BMPSave::picture_save_bmp(img, path, c.reserve), c.result) << c.colours;
    EXPECT_EQ(QFileInfo::exists(path), c.result == BMPSave::kWritten) << c.colours;
    if (c.result != BMPSave::kWritten) continue;
    const QByteArray b = test::fileBytes(path);
    ASSERT_EQ(b.size(), 1078 + 20 * 16);  // R8 of 17 is 20
    EXPECT_EQ(le32(b, 2), quint32(b.size()));
    // With the reserve the first 10 palette entries stay zero and the picture's colours start at
    // index 10, so the first colour's index is 10 instead of 0.
    const int first = c.reserve ? 10 : 0;
    EXPECT_EQ(b.mid(54, first * 4), QByteArray(first * 4, '\0'));
    // The top-left pixel (colour 0: 0, 0, 7) sits in the last stored row, first entry in use.
    EXPECT_EQ(uchar(b[1078 + 15 * 20]), first);
    EXPECT_EQ(uchar(b[54 + first * 4]), 7);  // its blue
    // Padding bytes are zero.
    for (int row = 0; row < 16; ++row)
      for (int x = 17; x < 20; ++x) EXPECT_EQ(b[1078 + row * 20 + x], '\0');
  }
}

// A null picture and one that is already paletted are refused with their own codes, before any
// file is made and without any message box.
TEST(BmpSave, PicturesItCannotWrite) {
  TempHome home;
  EXPECT_EQ(BMPSave::picture_save_bmp(QImage(), home.file("a.bmp"), false), BMPSave::kNoBitmap);
  QImage indexed(4, 4, QImage::Format_Indexed8);
  indexed.setColorCount(2);
  indexed.fill(0);
  EXPECT_EQ(BMPSave::picture_save_bmp(indexed, home.file("a.bmp"), false), BMPSave::kPaletted);
  EXPECT_FALSE(QFileInfo::exists(home.file("a.bmp")));
  EXPECT_TRUE(home.prompter.asked.empty());
}

// Saving into a folder that does not exist returns the error number 76 and shows a message box
// whose text carries that number. The second call passes true as the fourth argument, and its
// message is the English one.
TEST(BmpSave, FailedWriteTellsTheErrorNumber) {
  TempHome home;
  const QImage img = coloured(4, 4, 3);
  EXPECT_EQ(BMPSave::picture_save_bmp(img, home.file("missing/a.bmp"), false), 76);
  EXPECT_EQ(BMPSave::picture_save_bmp(img, home.file("missing/b.bmp"), false, true), 76);
  ASSERT_EQ(home.prompter.asked.size(), 2u);
  EXPECT_EQ(home.prompter.asked[0].title, "エラー発生！");
  EXPECT_EQ(home.prompter.asked[0].text, "エラー番号 76 パスが見つかりません。");
  EXPECT_EQ(home.prompter.asked[1].text, "Error number 76 Path not found");
}

// The left 24 columns are yellow and the rest are blue-green, so one pixel sampled from each half
// shows whether the conversion kept the picture's layout.
TEST(ImgctlUtil, ConversionsReadTheSourceAsItsFormat) {
  TempHome home;
  QImage img(48, 32, QImage::Format_RGB32);
  img.fill(qRgb(0, 128, 255));
  for (int x = 0; x < 24; ++x)
    for (int y = 0; y < 32; ++y) img.setPixel(x, y, qRgb(255, 255, 0));
  ASSERT_TRUE(saveImage(img, home.file("map.bmp"), "BMP"));

  ASSERT_TRUE(imgctl_util::bmp_to_jpg(home.file("map.jpg"), home.file("map.bmp"), 75, -1));
  const QImage jpg = loadImageAs(home.file("map.jpg"), "JPG");
  ASSERT_EQ(jpg.size(), img.size());
  // JPEG is lossy, so its colours are only checked to within 12 levels; the PNG below is lossless
  // and must equal the source exactly.
  EXPECT_NEAR(jpg.pixelColor(5, 16).red(), 255, 12);
  EXPECT_NEAR(jpg.pixelColor(40, 16).blue(), 255, 12);

  ASSERT_TRUE(imgctl_util::bmp_to_png(home.file("map.png"), home.file("map.bmp"), -1));
  EXPECT_EQ(loadImageAs(home.file("map.png"), "PNG").convertToFormat(QImage::Format_RGB32), img);

  ASSERT_TRUE(imgctl_util::jpg_to_bmp(home.file("photo.bmp"), home.file("map.jpg")));
  EXPECT_EQ(loadImageAs(home.file("photo.bmp"), "BMP").size(), img.size());
}

// Four ways a conversion can fail: a missing source, PNG bytes under a .bmp name (the source is
// read as the format its function names), a BMP given to jpg_to_bmp, and a target folder that does
// not exist. Each must return false and leave no target file.
TEST(ImgctlUtil, FailuresReturnFalseAndWriteNothing) {
  TempHome home;
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(saveImage(img, home.file("real.png"), "PNG"));
  QFile::copy(home.file("real.png"), home.file("fake.bmp"));  // a PNG under a BMP name
  ASSERT_TRUE(saveImage(img, home.file("real.bmp"), "BMP"));
  struct Case {
    bool ok;
    QString target;
  };
  const Case cases[] = {
      {imgctl_util::bmp_to_jpg(home.file("a.jpg"), home.file("missing.bmp"), 75, -1), home.file("a.jpg")},
      {imgctl_util::bmp_to_png(home.file("b.png"), home.file("fake.bmp"), -1), home.file("b.png")},
      {imgctl_util::jpg_to_bmp(home.file("c.bmp"), home.file("real.bmp")), home.file("c.bmp")},
      {imgctl_util::bmp_to_png(home.file("no/dir/d.png"), home.file("real.bmp"), -1), home.file("no/dir/d.png")},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.ok) << c.target.toStdString();
    EXPECT_FALSE(QFileInfo::exists(c.target)) << c.target.toStdString();
  }
}

// Both image writers replace the file: a second name (hard link) of the old file keeps the
// old bytes, whoever runs the test.
TEST(ImageSave, ReplacesTheFileInsteadOfWritingIntoIt) {
  // A second hard link shares the old file's contents, so it keeps "old bytes" only if the writer
  // makes a new file and puts it in the old one's place instead of overwriting the old file where
  // it is.
  TempHome home;
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(Qt::blue);
  struct Case {
    const char* name;
    std::function<bool(const QString&)> save;
  };
  const Case cases[] = {
      {"map.png", [&](const QString& p) { return saveImage(img, p, "PNG"); }},
      {"map.bmp", [&](const QString& p) { return BMPSave::picture_save_bmp(img, p, false) == BMPSave::kWritten; }},
  };
  for (const Case& c : cases) {
    const QString p = home.file(c.name), link = p + ".lnk";
    test::writeFileBytes(p, "old bytes");
    // Some file systems cannot make hard links; the test is then skipped rather than failed.
    if (::link(QFile::encodeName(p).constData(), QFile::encodeName(link).constData()) != 0)
      GTEST_SKIP() << "the temporary folder takes no hard links: " << std::strerror(errno);
    ASSERT_TRUE(c.save(p)) << c.name;
    EXPECT_EQ(loadImage(p).convertToFormat(QImage::Format_RGB32), img) << c.name;
    EXPECT_EQ(test::fileBytes(link), QByteArray("old bytes")) << c.name << ": the old file was written into";
  }
}

// Shell_file returns nothing when the target was handed to the opener, and otherwise the caption
// to show under the link. The hook stands in for the system opener and records each address it is
// given.
TEST(ShellFile, CaptionsForTheLinkLabel) {
  TempHome home;
  bool openResult = true;
  std::vector<QUrl> opened;
  // The hook holds `opened` and `openResult` by reference, so it is cleared at the end of the test
  // before those locals go away.
  setDocumentOpenHook([&](const QUrl& u) {
    opened.push_back(u);
    return openResult;
  });
  test::writeFileBytes(home.file("memo.txt"), "memo");
  test::writeFileBytes(home.file("viewer.desktop"), "[Desktop Entry]\nExec=sh\n");
  test::writeFileBytes(home.file("tool.sh"), "#!/bin/sh\n");
  struct Case {
    QString path;
    bool english;
    std::optional<QString> caption;
  };
  const std::vector<Case> cases = {
      {"https://example.org/log.pdf", false, std::nullopt},
      {home.file("memo.txt"), true, std::nullopt},
      {home.file("nothing.txt"), true, QStringLiteral("ファイルが見つかりません。")},
      {home.file("viewer.desktop"), true, QStringLiteral("Programs and launcher files are not started from a link.")},
      {home.file("tool.sh"), false, QStringLiteral("プログラムや起動ファイルはリンクから開けません。")},
      {"file:///etc/passwd", true, QStringLiteral("Only files and http or https addresses can be opened.")},
  };
  for (const Case& c : cases) EXPECT_EQ(Shell_file(c.path, c.english), c.caption) << c.path.toStdString();
  EXPECT_EQ(opened.size(), 2u);
  openResult = false;  // no program for the document
  test::writeFileBytes(home.file("log.pdf"), "%PDF-1.4");
  EXPECT_EQ(Shell_file(home.file("log.pdf"), false), QStringLiteral("関連付けが指定されていません。"));
  // A memo is never left there: it falls back to an editor (platform/text_opener_test.cpp).
  setDocumentOpenHook(nullptr);
}
