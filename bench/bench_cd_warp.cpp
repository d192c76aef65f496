// One digital-map CD sheet normalized: the frame quadrilateral of a 5000 x 4000 map-like
// image (24-bit BMP) warped onto an upright 4800 x 3840 sheet and written as BMP, side by
// side with ImageMagick's `convert -distort Perspective` of the same file with the same
// four corners in the same run:
// - Vantrel file to file: load, warp (bilinear, on all cores), write the BMP whole.
// - Vantrel warp alone: the decoded picture to the sheet in memory.
// - ImageMagick: one `convert` process, file to file, with the same bilinear lookup as ours
//   (`-filter Point -interpolate Bilinear`: one interpolated sample per pixel instead of
//   its default elliptical averaging, which does more work for other pixels).
// At the end the program prints the ratio of the wall times.
#include "pda/cd_import.h"
#include "platform/imaging.h"
#include "process_times.h"
#include "program_process.h"
#include "ratio_reporter.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

using namespace vantrel;
using namespace vantrel::pda;

namespace {

// The frame inside the image: upper-left, upper-right, lower-right, lower-left.
const std::array<qint32, 8> kFrame = {96, 80, 4930, 112, 4902, 3950, 70, 3921};

QImage cdLikeImage() {
  QImage img(5000, 4000, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  for (int k = 0; k < 12; ++k)
    p.fillRect(QRect((k * 613) % 5000, (k * 419) % 4000, 960, 550), QColor(230 - k * 3, 240, 200 + k * 4));
  for (int k = 0; k < 40; ++k) {
    p.setPen(QPen(QColor(160 + (k % 5) * 10, 90 + (k % 3) * 20, 40), (k % 4 == 0) ? 2 : 1));
    QPolygon line;
    for (int x = 0; x <= 5000; x += 8) line << QPoint(x, static_cast<int>(k * 100 + 25 * std::sin(x / 97.0 + k)));
    p.drawPolyline(line);
  }
  return img;
}

struct Fixture {
  QTemporaryDir dir;
  QString source;
  QImage image;
  Fixture() {
    image = cdLikeImage();
    source = dir.filePath(QStringLiteral("503000.bmp"));
    imaging::saveBmp(image, source);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

QString imageMagick() {
  for (const char* p : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"})
    if (QFileInfo(QString::fromLatin1(p)).isExecutable()) return QString::fromLatin1(p);
  return {};
}

void BM_CdSheet_Vantrel(benchmark::State& state) {
  Fixture& f = fixture();
  const QString out = f.dir.filePath(QStringLiteral("ours.bmp"));
  for (auto _ : state) {
    const CdSheetResult r = bmp_make(f.source, kFrame, out);
    if (!r.ok()) state.SkipWithError(r.error.toStdString().c_str());
  }
}

void BM_CdSheet_VantrelWarpOnly(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto sheet = warpCdSheet(f.image, kFrame, QSize(4800, 3840));
    benchmark::DoNotOptimize(sheet);
  }
}

void BM_CdSheet_ImageMagick(benchmark::State& state) {
  const QString convert = imageMagick();
  if (convert.isEmpty()) {
    state.SkipWithError("ImageMagick is not installed (imagemagick)");
    return;
  }
  Fixture& f = fixture();
  // Pixel centres lie at +0.5 in ImageMagick's coordinates.
  const double tx[4] = {0, 4799, 4799, 0}, ty[4] = {0, 0, 3839, 3839};
  QStringList pairs;
  for (int k = 0; k < 4; ++k)
    pairs << QStringLiteral("%1,%2 %3,%4")
                 .arg(kFrame[2 * k] + 0.5)
                 .arg(kFrame[2 * k + 1] + 0.5)
                 .arg(tx[k] + 0.5)
                 .arg(ty[k] + 0.5);
  const QStringList args = {f.source, "-virtual-pixel", "white", "-filter", "Point", "-interpolate", "Bilinear",
                            "-define", "distort:viewport=4800x3840+0+0", "-distort", "Perspective", pairs.join(' '), f.dir.filePath(QStringLiteral("im.bmp"))};
  double childCpuMs = 0;
  for (auto _ : state) {
    const vantrel::bench::Stopwatch watch;
    QProcess p;
    p.start(convert, args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
      state.SkipWithError("convert failed");
      return;
    }
    childCpuMs += watch.children().cpuMs;
  }
  state.counters["convert_cpu_ms"] = benchmark::Counter(childCpuMs, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_CdSheet_Vantrel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK(BM_CdSheet_VantrelWarpOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK(BM_CdSheet_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  vantrel::bench::startAsTheProgram();
  QGuiApplication app(argc, argv);
  vantrel::bench::warmAsAtFirstIdle();
  benchmark::Initialize(&argc, argv);
  vantrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.time("BM_CdSheet_Vantrel/"), im = reporter.time("BM_CdSheet_ImageMagick/");
  if (ours > 0 && im > 0)
    std::printf("CD sheet, file to file: ImageMagick -distort Perspective / Vantrel = %.2f (above 1: Vantrel is faster)\n",
                im / ours);
  benchmark::Shutdown();
  return 0;
}
