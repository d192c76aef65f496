// The tile pyramid of one 4800 x 3840 sheet (24-bit BMP, map-like content), side by side
// with libvips making a tile pyramid from the same file in the same run:
// - Vantrel: decode the file once, cut and write all 1268 tiles of SS, S, M and L.
// - vips dzsave: the whole pyramid of 240-pixel tiles written as BMP (`vips dzsave`, one
//   process, all its threads), from the same BMP file. The two write different volumes
//   (our 1268 tiles of 240 x 320 against dzsave's deep-zoom levels), so they are also
//   compared per megabyte written: BM_Pyramid_PerMegabyte runs the two in turn and its
//   counter "ratio" is our time per megabyte / dzsave's.
// - vips extract_area + resize: the eight L tiles, one `vips` process per operation, as a
//   script driving the command-line tools would make them.
// Both write into a fresh folder each iteration; the removal is not timed. At the end the
// program prints the ratios of the wall times.
#include "pda/pyramid_run.h"
#include "platform/imaging.h"
#include "process_times.h"
#include "program_process.h"
#include "ratio_reporter.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

using namespace vantrel;
using namespace vantrel::pda;

namespace {

// Paints a white sheet with twelve tinted 960 x 550 rectangles, placed by stepping 613 and 419
// pixels and wrapping at the sheet's edges, then forty wavy polylines spaced evenly down the
// sheet, each sampled every 8 pixels with a sine of amplitude 25. The content is fixed, so every
// run encodes the same file.
QImage mapLikeSheet() {
  QImage img(kSheetWidth, kSheetHeight, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  for (int k = 0; k < 12; ++k)
    p.fillRect(QRect((k * 613) % kSheetWidth, (k * 419) % kSheetHeight, 960, 550), QColor(230 - k * 3, 240, 200 + k * 4));
  for (int k = 0; k < 40; ++k) {
    p.setPen(QPen(QColor(160 + (k % 5) * 10, 90 + (k % 3) * 20, 40), (k % 4 == 0) ? 2 : 1));
    QPolygon line;
    for (int x = 0; x <= kSheetWidth; x += 8)
      line << QPoint(x, static_cast<int>(k * kSheetHeight / 40.0 + 25 * std::sin(x / 97.0 + k)));
    p.drawPolyline(line);
  }
  return img;
}

// The sheet is written once as a BMP into a temporary folder. Through the static in fixture() it
// is shared by every benchmark and built on the first call, so that call's encoding is outside any
// timed loop.
struct Fixture {
  QTemporaryDir dir;
  QString sheet;
  Fixture() {
    sheet = dir.filePath(QStringLiteral("533946.bmp"));
    imaging::saveBmp(mapLikeSheet(), sheet);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The processor time of every vips run so far.
double vipsCpuMs = 0;

// Runs the vips found on PATH and waits up to ten minutes. Success needs a normal exit with code
// 0. The children's processor time is added to vipsCpuMs whether or not the run succeeded.
bool runVips(const QStringList& args) {
  const vantrel::bench::Stopwatch watch;
  QProcess p;
  p.start(QStandardPaths::findExecutable(QStringLiteral("vips")), args);
  const bool ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  vipsCpuMs += watch.children().cpuMs;
  return ok;
}

void reportVipsCpu(benchmark::State& state, double before) {
  // kAvgIterations divides the total by the iteration count, so the counter is processor
  // milliseconds per iteration.
  state.counters["vips_cpu_ms"] = benchmark::Counter(vipsCpuMs - before, benchmark::Counter::kAvgIterations);
}

// Decoding is inside the timed region on every iteration, so the file read is charged to our side
// just as vips pays for its own read.
void BM_Pyramid_Vantrel(benchmark::State& state) {
  const Fixture& f = fixture();
  const SheetName name{QStringLiteral("533946"), QString()};
  int tiles = 0;
  for (auto _ : state) {
    QTemporaryDir out;
    const imaging::Loaded sheet = imaging::load(f.sheet);
    if (sheet.image.isNull()) state.SkipWithError("not decoded");
    const SheetCutResult r = cutSheet(sheet.image, out.path(), name, DatumShift{});
    if (!r.failures.isEmpty()) state.SkipWithError("a tile failed");
    tiles = r.tilesWritten;
    state.PauseTiming();
    out.remove();
    state.ResumeTiming();
  }
  state.counters["tiles"] = tiles;
  // Assumes every tile is 240 x 320 pixels: 1268 tiles give 1268 x 76,800 = 97.38 megapixels.
  state.counters["Mpixels_out"] = tiles * 240.0 * 320.0 / 1e6;
}

void BM_Pyramid_VipsDzsave(benchmark::State& state) {
  if (QStandardPaths::findExecutable(QStringLiteral("vips")).isEmpty()) {
    state.SkipWithError("vips is not installed (libvips-tools)");
    return;
  }
  const Fixture& f = fixture();
  const double cpu0 = vipsCpuMs;
  qint64 tiles = 0, pixels = 0;
  // dzsave writes p.dzi and a p_files folder with one subfolder per zoom level; only the tile
  // files in those subfolders are counted.
  for (auto _ : state) {
    QTemporaryDir out;
    if (!runVips({QStringLiteral("dzsave"), f.sheet, out.filePath(QStringLiteral("p")), QStringLiteral("--tile-size"),
                  QStringLiteral("240"), QStringLiteral("--overlap"), QStringLiteral("0"), QStringLiteral("--suffix"),
                  QStringLiteral(".bmp")}))
      state.SkipWithError("vips dzsave failed");
    state.PauseTiming();
    // Reset on each iteration, so the counters describe the last pyramid rather than a sum.
    tiles = pixels = 0;
    QDir levels(out.filePath(QStringLiteral("p_files")));
    for (const QString& level : levels.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      for (const QFileInfo& t : QDir(levels.filePath(level)).entryInfoList(QDir::Files)) {
        ++tiles;
        // Subtracts the 54-byte header. A 240 x 240 tile has 720-byte rows, which need no padding,
        // so it is 172,854 bytes and gives (172,854 - 54) / 3 = 57,600 pixels exactly.
        pixels += (t.size() - 54) / 3;  // 24-bit BMP: roughly three bytes a pixel
      }
    out.remove();
    state.ResumeTiming();
  }
  state.counters["tiles"] = static_cast<double>(tiles);
  state.counters["Mpixels_out"] = pixels / 1e6;
  reportVipsCpu(state, cpu0);
}

void BM_Pyramid_VipsCommandsLTiles(benchmark::State& state) {
  if (QStandardPaths::findExecutable(QStringLiteral("vips")).isEmpty()) {
    state.SkipWithError("vips is not installed (libvips-tools)");
    return;
  }
  const Fixture& f = fixture();
  const double cpu0 = vipsCpuMs;
  for (auto _ : state) {
    QTemporaryDir out;
    // Cuts the sheet into a 4 x 2 grid of 1200 x 1920 blocks. With rr = 0 the top edge is 1920, so
    // row 0 is the lower half.
    for (int cc = 0; cc < 4; ++cc)
      for (int rr = 0; rr < 2; ++rr) {
        const QString block = out.filePath(QStringLiteral("b.v"));
        // The name is the sheet number, then the row and the column, each in two digits: rr = 1,
        // cc = 3 gives 5339460103.bmp.
        const QString tile = out.filePath(QStringLiteral("533946%1%2.bmp").arg(rr, 2, 10, QLatin1Char('0')).arg(cc, 2, 10, QLatin1Char('0')));
        // Every tile takes two separate vips processes, 16 per iteration. The intermediate block
        // b.v is overwritten each time. The scales 0.2 and 1/6 turn 1200 x 1920 into 240 x 320.
        if (!runVips({QStringLiteral("extract_area"), f.sheet, block, QString::number(cc * 1200),
                      QString::number((1 - rr) * 1920), QStringLiteral("1200"), QStringLiteral("1920")}) ||
            !runVips({QStringLiteral("resize"), block, tile, QStringLiteral("0.2"), QStringLiteral("--vscale"),
                      QStringLiteral("0.16666666666666666")}))
          state.SkipWithError("vips failed");
      }
    state.PauseTiming();
    out.remove();
    state.ResumeTiming();
  }
  state.counters["tiles"] = 8;
  reportVipsCpu(state, cpu0);
}

void BM_Pyramid_VantrelLTiles(benchmark::State& state) {
  const Fixture& f = fixture();
  const SheetName name{QStringLiteral("533946"), QString()};
  for (auto _ : state) {
    QTemporaryDir out;
    const imaging::Loaded sheet = imaging::load(f.sheet);
    // Limits the cut to level L, the same eight tiles that the command-line benchmark makes.
    const SheetCutResult r = cutSheet(sheet.image, out.path(), name, DatumShift{}, {TileLevel::L});
    if (r.tilesWritten != 8) state.SkipWithError("L tiles failed");
    state.PauseTiming();
    out.remove();
    state.ResumeTiming();
  }
  state.counters["tiles"] = 8;
}

qint64 bytesUnder(const QString& folder) {
  qint64 n = 0;
  // Walks the folder and all of its subfolders, so dzsave's level folders are included.
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) n += it.nextFileInfo().size();
  return n;
}

void BM_Pyramid_PerMegabyte(benchmark::State& state) {
  if (QStandardPaths::findExecutable(QStringLiteral("vips")).isEmpty()) {
    state.SkipWithError("vips is not installed (libvips-tools)");
    return;
  }
  const Fixture& f = fixture();
  const SheetName name{QStringLiteral("533946"), QString()};
  double oursS = 0, theirsS = 0, oursMB = 0, theirsMB = 0, oursCpuMs = 0;
  const double cpu0 = vipsCpuMs;
  // Each iteration runs our cut and then dzsave into separate folders, timing each with its own
  // wall clock. The byte counts are taken after both timings, so neither side pays for them.
  for (auto _ : state) {
    QTemporaryDir a, b;
    QElapsedTimer t;
    t.start();
    const double ownCpu0 = vantrel::bench::processCpuMs();
    const imaging::Loaded sheet = imaging::load(f.sheet);
    const SheetCutResult r = cutSheet(sheet.image, a.path(), name, DatumShift{});
    const double ours = t.nsecsElapsed() / 1e9;
    oursCpuMs += vantrel::bench::processCpuMs() - ownCpu0;
    // Returns before the sums are updated, so a failed iteration adds nothing to the counters.
    if (!r.failures.isEmpty()) {
      state.SkipWithError("a tile failed");
      return;
    }
    t.restart();
    if (!runVips({QStringLiteral("dzsave"), f.sheet, b.filePath(QStringLiteral("p")), QStringLiteral("--tile-size"),
                  QStringLiteral("240"), QStringLiteral("--overlap"), QStringLiteral("0"), QStringLiteral("--suffix"),
                  QStringLiteral(".bmp")})) {
      state.SkipWithError("vips dzsave failed");
      return;
    }
    const double theirs = t.nsecsElapsed() / 1e9;
    oursS += ours;
    theirsS += theirs;
    oursMB += static_cast<double>(bytesUnder(a.path())) / 1e6;
    theirsMB += static_cast<double>(bytesUnder(b.path())) / 1e6;
    // The manual time is ours alone; dzsave's wall time appears only in s_dzsave and in the ratio.
    state.SetIterationTime(ours);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["MB_ours"] = oursMB / n;
  state.counters["MB_dzsave"] = theirsMB / n;
  state.counters["s_dzsave"] = theirsS / n;
  // Seconds per megabyte for ours over dzsave's. For example, ours at 2 s for 120 MB and theirs at
  // 3 s for 90 MB gives 0.0167 / 0.0333 = 0.5. A value below 1 means ours costs less per megabyte,
  // and 0 means there was nothing to divide.
  state.counters["ratio"] = theirsS > 0 && oursMB > 0 ? (oursS / oursMB) / (theirsS / theirsMB) : 0;
  state.counters["ours_cpu_ms"] = oursCpuMs / n;
  reportVipsCpu(state, cpu0);
}

// Iteration counts are fixed so each side does the same amount of work. The per-operation vips run
// gets only two iterations because each one starts 16 processes.
BENCHMARK(BM_Pyramid_PerMegabyte)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Pyramid_Vantrel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK(BM_Pyramid_VipsDzsave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Pyramid_VantrelLTiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK(BM_Pyramid_VipsCommandsLTiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  vantrel::bench::startAsTheProgram();
  QGuiApplication app(argc, argv);
  vantrel::bench::warmAsAtFirstIdle();
  benchmark::Initialize(&argc, argv);
  // The reporter records each run's wall time so the ratios can be printed after all the
  // benchmarks finish. Names are looked up with their trailing "/".
  vantrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.time("BM_Pyramid_Vantrel/"), dz = reporter.time("BM_Pyramid_VipsDzsave/");
  const double oursL = reporter.time("BM_Pyramid_VantrelLTiles/"), cmdL = reporter.time("BM_Pyramid_VipsCommandsLTiles/");
  // A ratio is printed only when both times are positive, so a benchmark that was skipped or
  // filtered out prints no line.
  if (ours > 0 && dz > 0)
    std::printf("whole pyramid: vips dzsave / Vantrel = %.2f (above 1: Vantrel is faster)\n", dz / ours);
  if (oursL > 0 && cmdL > 0)
    std::printf("L tiles: vips extract_area+resize / Vantrel = %.2f\n", cmdL / oursL);
  benchmark::Shutdown();
  return 0;
}
