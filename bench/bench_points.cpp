// Reading a point file of 15,000 records with vertices into the point table, and saving
// the table back as the panel's save does (the bytes, and the atomic write).
#include "core/cp932.h"
#include "points/point_files.h"
#include "points/point_table.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vantrel;

namespace {

// 15,000 records, every tenth a line of 20 vertices and every other one a plain point.
QByteArray pointFile(int records) {
  QByteArray bytes;
  for (int i = 0; i < records; ++i) {
    PointRecord r;
    r.boundary = 1;
    r.x = 13950000 + i * 1.25;
    r.y = 3575000 + i * 0.75;
    r.z = QStringLiteral("120.5");
    r.stratum = QStringLiteral("砂岩");
    r.target = QStringLiteral("地層面");
    r.strike = QStringLiteral("N30E");
    r.dip = QStringLiteral("45W");
    r.number = QStringLiteral("261211-%1*%2").arg(i % 1000, 3, 10, QLatin1Char('0')).arg(i % 998);
    r.symbol = (i % 10 == 0) ? QStringLiteral("線") : QStringLiteral("●");
    r.size = 3;
    r.mark = {255, 0, 0};
    r.line = {0, 0, 255};
    r.f19 = QStringLiteral("0");
    if (i % 10 == 0)
      for (int v = 0; v < 20; ++v) {
        r.vx.push_back(r.x + v * 10.5);
        r.vy.push_back(r.y - v * 7.25);
      }
    bytes += toCp932(formatPointLine(r)) + "\r\n";
  }
  return bytes;
}

struct Fixture {
  Fixture() {
    path = dir.filePath(QStringLiteral("points.csv"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pointFile(15000));
  }
  QTemporaryDir dir;
  QString path;
};

}  // namespace

static void BM_ReadPointFile15000(benchmark::State& state) {
  Fixture fx;
  PointTable t;
  for (auto _ : state) {
    chisoumen_read(t, 1, {fx.path});
    benchmark::DoNotOptimize(t.count());
  }
  state.counters["points"] = t.count();
}
BENCHMARK(BM_ReadPointFile15000)->Unit(benchmark::kMillisecond);

static void BM_PointFileBytes15000(benchmark::State& state) {
  Fixture fx;
  PointTable t;
  chisoumen_read(t, 1, {fx.path});
  for (auto _ : state) {
    QByteArray b = pointFileBytes(t);
    benchmark::DoNotOptimize(b.size());
  }
}
BENCHMARK(BM_PointFileBytes15000)->Unit(benchmark::kMillisecond);

static void BM_SavePointFile15000(benchmark::State& state) {
  Fixture fx;
  PointTable t;
  chisoumen_read(t, 1, {fx.path});
  const QString out = fx.dir.filePath(QStringLiteral("saved.csv"));
  for (auto _ : state) {
    const bool ok = writePointFile(t, out);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["bytes"] = static_cast<double>(QFile(out).size());
}
BENCHMARK(BM_SavePointFile15000)->Unit(benchmark::kMillisecond);

// Goal: under 50 ms. The file read into a fresh table and the table saved atomically.
static void BM_ReadAndSavePointFile15000(benchmark::State& state) {
  Fixture fx;
  const QString out = fx.dir.filePath(QStringLiteral("saved.csv"));
  for (auto _ : state) {
    PointTable t;
    chisoumen_read(t, 1, {fx.path});
    const bool ok = writePointFile(t, out);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_ReadAndSavePointFile15000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
