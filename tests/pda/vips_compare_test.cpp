// The tiles against libvips: the S level must equal `vips extract_area` of the same
// rectangles pixel for pixel; the resampled levels must stay within a stated error of
// `vips resize` of the same blocks.
#include "pda/pyramid_run.h"
#include "platform/image_io.h"
#include "support/test_env.h"
#include "tile_fixture.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel;
using namespace vantrel::pda;
using vantrel::test::TempHome;

namespace {

// Runs vips with an argument list; false (and a test failure) when it fails.
bool runVips(const QStringList& args) {
  QProcess p;
  p.start(QStandardPaths::findExecutable(QStringLiteral("vips")), args);
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << "vips " << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    return false;
  }
  return true;
}

struct Difference {
  double mean = 0;  // mean absolute difference per channel, in levels of 255
  int max = 0;
};

Difference compare(const QImage& a, const QImage& b) {
  Difference d;
  EXPECT_EQ(a.size(), b.size());
  if (a.size() != b.size()) return {1e9, 255};
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  qint64 sum = 0;
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c) {
      const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
      for (int v : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
        sum += std::abs(v);
        d.max = std::max(d.max, std::abs(v));
      }
    }
  d.mean = static_cast<double>(sum) / (3.0 * x.width() * x.height());
  return d;
}

class VipsCompare : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("vips")).isEmpty())
      GTEST_SKIP() << "vips is not installed (scripts/install-deps.sh installs libvips-tools)";
  }
};

}  // namespace

TEST_P(VipsCompare, FullSizeTilesEqualExtractAreaAndOthersStayNearResize) {
  TempHome home;
  const bool paletted = GetParam();
  const QString sheetPath = home.file(QStringLiteral("533946.bmp"));
  ASSERT_TRUE(imaging::saveBmp(test::mapLikeSheet(kSheetWidth, kSheetHeight, paletted), sheetPath));
  const imaging::Loaded sheet = imaging::load(sheetPath);
  ASSERT_FALSE(sheet.image.isNull());
  EXPECT_EQ(sheet.image.format() == QImage::Format_Indexed8, paletted);

  // vips reads BMP files through ImageMagick, slowly: it converts the file once to its own
  // format and cuts every reference from that.
  const QString vipsSheet = home.file(QStringLiteral("533946.v"));
  ASSERT_TRUE(runVips({QStringLiteral("copy"), sheetPath, vipsSheet}));

  const QString tiles = home.file(QStringLiteral("tiles"));
  const SheetName name{QStringLiteral("533946"), QString()};
  const SheetCutResult cut = cutSheet(sheet.image, tiles, name, DatumShift{}, {TileLevel::S, TileLevel::M, TileLevel::L});
  ASSERT_TRUE(cut.failures.isEmpty()) << cut.failures.join('\n').toStdString();
  ASSERT_EQ(cut.tilesWritten, 240 + 60 + 8);

  // S: the corners of the sheet and two inner tiles, cut by vips from the same file.
  struct STile {
    int rr, cc;
  } sTiles[] = {{0, 0}, {11, 19}, {11, 0}, {0, 19}, {5, 7}, {6, 12}};
  for (const STile& t : sTiles) {
    const QString out = home.file(QStringLiteral("s_%1_%2.png").arg(t.rr).arg(t.cc));
    ASSERT_TRUE(runVips({QStringLiteral("extract_area"), vipsSheet, out, QString::number(t.cc * 240),
                         QString::number((11 - t.rr) * 320), QStringLiteral("240"), QStringLiteral("320")}));
    const QImage ours = loadImage(levelFolder(tiles, name.mesh6, TileLevel::S) + '/' +
                                  tileFileName(name.mesh6, t.rr, t.cc));
    const Difference d = compare(ours, loadImage(out));
    EXPECT_EQ(d.max, 0) << "S " << t.rr << " " << t.cc;
  }
  // The paletted sheet checks the 8-bit road to the same pixels; its resampled tiles are
  // made by the same code as the true-colour ones.
  if (paletted) return;

  // M and L: vips resizes the whole sheet once; each tile is compared with its block of
  // that. SS: vips enlarges the tile's block (the SS tiles are made in memory here). Stated bound: a mean absolute difference of
  // at most 3 levels of 255 per channel (vips uses a Lanczos kernel that reaches across
  // block edges, the tiles average or repeat whole pixels within their block).
  constexpr double kMeanBound = 3.0;
  struct Level {
    TileLevel level;
    QStringList resizeArgs;  // scale, options
    int blockW, blockH;      // tile block in the resized picture
  } levels[] = {
      {TileLevel::M, {QStringLiteral("0.5")}, 240, 320},
      {TileLevel::L, {QStringLiteral("0.2"), QStringLiteral("--vscale"), QStringLiteral("0.16666666666666666")}, 240,
       320},
  };
  for (const Level& lv : levels) {
    const QString resized = home.file(QStringLiteral("r_%1.png").arg(levelName(lv.level)));
    ASSERT_TRUE(runVips(QStringList{QStringLiteral("resize"), vipsSheet, resized} + lv.resizeArgs));
    const QImage whole = loadImage(resized);
    ASSERT_FALSE(whole.isNull());
    const LevelSpec& spec = levelSpec(lv.level);
    double worst = 0;
    for (const TileJob& job : planLevel(tiles, name, lv.level)) {
      const QImage ref = whole.copy(job.cc * lv.blockW, (spec.rows - 1 - job.rr) * lv.blockH, lv.blockW, lv.blockH);
      const Difference d = compare(loadImage(job.path), ref);
      worst = std::max(worst, d.mean);
    }
    EXPECT_LE(worst, kMeanBound) << levelName(lv.level).toStdString();
    RecordProperty(levelName(lv.level).toStdString() + "_worst_mean", QString::number(worst, 'f', 2).toStdString());
  }
  struct SsTile {
    int rr, cc;
  } ssTiles[] = {{0, 0}, {23, 39}, {12, 20}};
  for (const SsTile& t : ssTiles) {
    const QString block = home.file(QStringLiteral("ss_block.png"));
    const QString out = home.file(QStringLiteral("ss_%1_%2.png").arg(t.rr).arg(t.cc));
    ASSERT_TRUE(runVips({QStringLiteral("extract_area"), vipsSheet, block, QString::number(t.cc * 120),
                         QString::number((23 - t.rr) * 160), QStringLiteral("120"), QStringLiteral("160")}));
    ASSERT_TRUE(runVips({QStringLiteral("resize"), block, out, QStringLiteral("2")}));
    TileJob job;
    job.level = TileLevel::SS;
    job.rr = t.rr;
    job.cc = t.cc;
    job.block = QRect(t.cc * 120, (23 - t.rr) * 160, 120, 160);
    const Difference d = compare(makeTile(sheet.image, job), loadImage(out));
    EXPECT_LE(d.mean, kMeanBound) << "SS " << t.rr << " " << t.cc;
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, VipsCompare, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Paletted" : "TrueColour"; });
