// The region cut-out to a card folder, side by side with `cp -r` and `sync -f` of the same
// tiles, one pair per iteration, the first of the pair alternating (ours first, then the
// copy first, ...):
// - Vantrel: the whole cut-out of a region of about 10,000 tiles (levels SS, S, M and L,
//   each a 240 x 320 8-bit BMP), every tile written to a temporary name and renamed, each
//   level's tiles forced to the card before its set.ini, the card's tree.
// - cp -r + sync -f: the tile pyramid holding exactly those tiles, copied to a fresh folder
//   by one `cp -r` process, then the folder's file system forced to disk by `sync -f`, as
//   the cut-out forces its tiles.
// Both write into a fresh folder on the same file system; before each side `sync -f`
// flushes what the other left (untimed), so neither pays for the other's writes. The
// removal is not timed. Both sides are whole processes timed alike: ours is this program
// started again for one cut-out (set up as the program's main(), its application object
// made, the cut-out run), its wall time around it and its processor time from wait4, as
// cp's and sync's. Counters are medians over the pairs, the ratios taken per pair (ours /
// the copy's: below 1, ours is faster). BM_CutOut alone times the cut-out inside this
// process, without the start.
#include "pda/region_cutout.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "process_times.h"
#include "program_process.h"
#include "shipped_data.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>


extern char** environ;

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

// One cut-out of the tile folder into a fresh card folder: the tiles copied, or -1 with the
// reason when it did not finish.
int cutOut(const QString& tiles, const QString& card, std::string* why) {
  CutOutRequest q;
  q.card = card;
  q.tileFolder = tiles;
  q.lonCorrection = q.latCorrection = QStringLiteral("0");
  q.region = benchRegion();
  RegionCutOut run(q);
  if (run.runAll() != RegionCutOut::Outcome::Finished) {
    *why = run.message().toStdString();
    return -1;
  }
  return run.tilesCopied();
}

bool cutOut(Fixture& f, const QString& card, std::string* why) {
  const int copied = cutOut(f.tiles, card, why);
  if (copied >= 0 && copied != f.count) *why = "not every tile was copied";
  return copied == f.count;
}

using bench::Spent;

std::string local8(const QString& path) { return QFile::encodeName(path).toStdString(); }

// What an earlier side left to write reaches the disk before the next side starts.
bool flush(const QString& folder) { return bench::runChild({"sync", "-f", local8(folder)}, nullptr); }

std::string g_self;  // this program, started again for our side of the pairs

// Ours as a child, timed as cp and sync are. The child writes the number of tiles copied.
Spent timeOurs(Fixture& f, const QString& card, std::string* why) {
  QTemporaryDir out;
  const QString said = out.filePath(QStringLiteral("copied"));
  const bench::Stopwatch watch;
  double cpu = 0;
  const bool ran = bench::runChild({g_self, "--cut-out", local8(f.tiles), local8(card)}, &cpu, local8(said).c_str());
  const Spent spent{watch.wallMs(), cpu};
  QFile answer(said);
  const int copied = answer.open(QIODevice::ReadOnly) ? answer.readAll().trimmed().toInt() : -1;
  if (!ran || copied != f.count) {
    *why = ran ? "not every tile was copied" : "the cut-out process failed";
    return {-1, -1};
  }
  return spent;
}

Spent timeCopy(Fixture& f, const QString& target) {
  const bench::Stopwatch watch;
  double cpu = 0;
  if (!bench::runChild({"cp", "-r", local8(f.tiles), local8(target)}, &cpu) ||
      !bench::runChild({"sync", "-f", local8(target)}, &cpu))
    return {-1, -1};
  return {watch.wallMs(), cpu};
}

void BM_CutOut_VsCpRSync(benchmark::State& state) {
  if (QStandardPaths::findExecutable(QStringLiteral("cp")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("sync")).isEmpty()) {
    state.SkipWithError("cp or sync is not installed");
    return;
  }
  Fixture& f = fixture();
  bench::Pairs pairs("cp_sync");
  for (auto _ : state) {
    QTemporaryDir card(f.dir.filePath(QStringLiteral("card-XXXXXX")));
    QTemporaryDir copy(f.dir.filePath(QStringLiteral("cp-XXXXXX")));
    const QString target = copy.filePath(QStringLiteral("copy"));
    std::string why;
    Spent ours, cp;
    const bool oursFirst = pairs.oursFirst();
    for (int side = 0; side < 2; ++side) {
      if (!flush(f.dir.path())) {
        state.SkipWithError("sync -f failed");
        return;
      }
      if ((side == 0) == oursFirst) ours = timeOurs(f, card.path(), &why);
      else cp = timeCopy(f, target);
    }
    if (ours.wallMs < 0) {
      state.SkipWithError(why.c_str());
      return;
    }
    if (cp.wallMs < 0) {
      state.SkipWithError("cp -r or sync -f failed");
      return;
    }
    pairs.add(ours, cp);
    state.SetIterationTime(ours.wallMs / 1e3);
  }
  state.counters["tiles"] = f.count;
  state.counters["MB"] = static_cast<double>(f.bytes) / 1e6;
  pairs.report(state);
  bench::reportLoad(state);
}

// Six pairs: each side first three times.
BENCHMARK(BM_CutOut_VsCpRSync)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// The cut-out alone inside this process (wall, and every thread's processor time).
void BM_CutOut(benchmark::State& state) {
  Fixture& f = fixture();
  std::optional<QTemporaryDir> card;
  for (auto _ : state) {
    state.PauseTiming();
    card.reset();  // the last card's removal is not timed
    card.emplace(f.dir.filePath(QStringLiteral("card-XXXXXX")));
    const bool flushed = flush(f.dir.path());
    state.ResumeTiming();
    std::string why;
    if (!flushed || !cutOut(f, card->path(), &why)) {
      state.SkipWithError(flushed ? why.c_str() : "sync -f failed");
      return;
    }
  }
}
BENCHMARK(BM_CutOut)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  vantrel::bench::requireShippedData();
  // The cut-out writes its notes into the program folder: a private one for the run.
  QTemporaryDir home;
  qputenv("VANTREL_HOME", home.path().toLocal8Bit());
  vantrel::bench::startAsTheProgram();
  QGuiApplication app(argc, argv);
  if (argc > 3 && QByteArray(argv[1]) == "--cut-out") {
    std::string why;
    const int copied = cutOut(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]), &why);
    if (copied < 0) std::fprintf(stderr, "%s\n", why.c_str());
    std::printf("%d\n", copied);
    return copied < 0 ? 1 : 0;
  }
  vantrel::bench::warmAsAtFirstIdle();
  std::error_code gone;
  g_self = std::filesystem::read_symlink("/proc/self/exe", gone).string();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
