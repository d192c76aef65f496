// The region cut-out to a card folder, side by side with `cp -r` of the same tiles in the
// same run:
// - Vantrel: the whole cut-out of a region of about 10,000 tiles (levels SS, S, M and L,
//   each a 240 x 320 8-bit BMP), every tile written to a temporary name and renamed, a
//   set.ini per level, the card's tree.
// - cp -r: the tile pyramid holding exactly those tiles, copied to a fresh folder by one
//   `cp -r` process.
// Both write into a fresh folder on the same file system each iteration; the removal is
// not timed. At the end the program prints the ratio of the wall times.
#include "pda/region_cutout.h"
#include "ratio_reporter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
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

QString dmsPart(double sec, int part) {
  const double d = std::floor(sec / 3600), m = std::floor((sec - d * 3600) / 60);
  if (part == 0) return QString::number(d);
  if (part == 1) return QString::number(m);
  return QString::number(sec - d * 3600 - m * 60, 'g', 10);
}

// 960" x 1050" from near the north-west corner of sheet 533946, over several sheets:
// about 86 x 86 SS tiles, 44 x 44 S, 22 x 23 M and 10 x 9 L.
RegionTexts benchRegion() {
  const double v[4] = {503100 + 1, 128400 + 299, 503100 + 961, 128400 + 299 - 1050};
  RegionTexts r;
  for (size_t i = 0; i < 4; ++i) {
    r.degrees[i] = dmsPart(v[i], 0);
    r.minutes[i] = dmsPart(v[i], 1);
    r.seconds[i] = dmsPart(v[i], 2);
  }
  return r;
}

QByteArray tileBmp() {
  QImage img(240, 320, QImage::Format_Indexed8);
  img.setColorCount(256);
  for (int i = 0; i < 256; ++i) img.setColor(i, qRgb(i, 255 - i, (i * 7) % 256));
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 240; ++x) img.setPixel(x, y, static_cast<uint>((x * 3 + y * 5) % 256));
  QByteArray b;
  QBuffer buf(&b);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "BMP");
  return b;
}

struct Fixture {
  QTemporaryDir dir;
  QString tiles = dir.filePath(QStringLiteral("pda_chizu"));
  RegionTexts region = benchRegion();
  int count = 0;
  qint64 bytes = 0;
  Fixture() {
    const QByteArray tile = tileBmp();
    for (int level = 0; level < 4; ++level) {
      const CardTilePlan p = *planCardTiles(level, region);
      for (const QString& code : p.codes) {
        const QString folder = pyramidSheetFolder(tiles, level, code);
        QDir().mkpath(folder);
        QFile f(QDir(folder).filePath(code + QStringLiteral(".bmp")));
        if (f.open(QIODevice::WriteOnly)) f.write(tile);
        ++count;
        bytes += tile.size();
      }
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_CutOut_Vantrel(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir out(f.dir.filePath(QStringLiteral("card-XXXXXX")));
    state.ResumeTiming();
    CutOutRequest q;
    q.card = out.path();
    q.tileFolder = f.tiles;
    q.lonCorrection = q.latCorrection = QStringLiteral("0");
    q.region = f.region;
    RegionCutOut run(q);
    if (run.runAll() != RegionCutOut::Outcome::Finished) {
      state.SkipWithError(run.message().toStdString().c_str());
      break;
    }
    if (run.tilesCopied() != f.count) state.SkipWithError("not every tile was copied");
    state.PauseTiming();
    out.remove();
    state.ResumeTiming();
  }
  state.counters["tiles"] = f.count;
  state.counters["MB"] = static_cast<double>(f.bytes) / 1e6;
}

void BM_CutOut_CpR(benchmark::State& state) {
  const QString cp = QStandardPaths::findExecutable(QStringLiteral("cp"));
  if (cp.isEmpty()) {
    state.SkipWithError("cp is not installed");
    return;
  }
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir out(f.dir.filePath(QStringLiteral("cp-XXXXXX")));
    state.ResumeTiming();
    QProcess p;
    p.start(cp, {QStringLiteral("-r"), f.tiles, out.filePath(QStringLiteral("copy"))});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("cp -r failed");
    state.PauseTiming();
    out.remove();
    state.ResumeTiming();
  }
  state.counters["tiles"] = f.count;
  state.counters["MB"] = static_cast<double>(f.bytes) / 1e6;
}

BENCHMARK(BM_CutOut_Vantrel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CutOut_CpR)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // The cut-out writes its notes into the program folder: a private one for the run.
  QTemporaryDir home;
  qputenv("VANTREL_HOME", home.path().toLocal8Bit());
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  vantrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.time("BM_CutOut_Vantrel/"), cp = reporter.time("BM_CutOut_CpR/");
  if (ours > 0 && cp > 0)
    std::printf("region cut-out: Vantrel / cp -r = %.2f (below 1: Vantrel is faster)\n", ours / cp);
  benchmark::Shutdown();
  return 0;
}
