// The region cut-out to a card folder, side by side with `cp -r` and `sync -f` of the same
// tiles, the two in turn in each iteration:
// - Vantrel: the whole cut-out of a region of about 10,000 tiles (levels SS, S, M and L,
//   each a 240 x 320 8-bit BMP), every tile written to a temporary name and renamed, each
//   level's tiles forced to the card before its set.ini, the card's tree.
// - cp -r + sync -f: the tile pyramid holding exactly those tiles, copied to a fresh folder
//   by one `cp -r` process, then the folder's file system forced to disk by `sync -f`, as
//   the cut-out forces its tiles.
// Both write into a fresh folder on the same file system each iteration; the removal is
// not timed. The counter "ratio" is the cut-out's time / the copy's and sync's.
#include "pda/region_cutout.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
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

// One cut-out into a fresh card folder; false with the reason when it did not finish.
bool cutOut(Fixture& f, const QString& card, std::string* why) {
  CutOutRequest q;
  q.card = card;
  q.tileFolder = f.tiles;
  q.lonCorrection = q.latCorrection = QStringLiteral("0");
  q.region = f.region;
  RegionCutOut run(q);
  if (run.runAll() != RegionCutOut::Outcome::Finished) {
    *why = run.message().toStdString();
    return false;
  }
  if (run.tilesCopied() != f.count) {
    *why = "not every tile was copied";
    return false;
  }
  return true;
}

bool run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_CutOut_VsCpRSync(benchmark::State& state) {
  const QString cp = QStandardPaths::findExecutable(QStringLiteral("cp"));
  const QString sync = QStandardPaths::findExecutable(QStringLiteral("sync"));
  if (cp.isEmpty() || sync.isEmpty()) {
    state.SkipWithError("cp or sync is not installed");
    return;
  }
  Fixture& f = fixture();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    QTemporaryDir card(f.dir.filePath(QStringLiteral("card-XXXXXX")));
    QTemporaryDir copy(f.dir.filePath(QStringLiteral("cp-XXXXXX")));
    // Nothing of an earlier iteration waits to be written.
    run(sync, {QStringLiteral("-f"), f.dir.path()});
    QElapsedTimer t;
    t.start();
    std::string why;
    if (!cutOut(f, card.path(), &why)) {
      state.SkipWithError(why.c_str());
      return;
    }
    const double a = t.nsecsElapsed() / 1e9;
    t.restart();
    const QString target = copy.filePath(QStringLiteral("copy"));
    if (!run(cp, {QStringLiteral("-r"), f.tiles, target}) || !run(sync, {QStringLiteral("-f"), target})) {
      state.SkipWithError("cp -r or sync -f failed");
      return;
    }
    const double b = t.nsecsElapsed() / 1e9;
    ours += a;
    theirs += b;
    state.SetIterationTime(a);
  }
  state.counters["tiles"] = f.count;
  state.counters["MB"] = static_cast<double>(f.bytes) / 1e6;
  state.counters["cp_sync_s"] = theirs / static_cast<double>(state.iterations());
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

BENCHMARK(BM_CutOut_VsCpRSync)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // The cut-out writes its notes into the program folder: a private one for the run.
  QTemporaryDir home;
  qputenv("VANTREL_HOME", home.path().toLocal8Bit());
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
