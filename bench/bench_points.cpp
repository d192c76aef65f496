// Reading a point file of 15,000 records with vertices into the point table, and saving
// the table back as the panel's save does (the bytes, and the atomic write); and the first
// calls of the read and save in a new process that has built the main window, as the
// program's first save is.
#include "core/cp932.h"
#include "points/point_files.h"
#include "points/point_table.h"
#include "platform/process_memory.h"
#include "shell/frm_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "program_process.h"
#include "shipped_data.h"

#include <cstdio>
#include <ctime>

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
BENCHMARK(BM_ReadPointFile15000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

static void BM_PointFileBytes15000(benchmark::State& state) {
  Fixture fx;
  PointTable t;
  chisoumen_read(t, 1, {fx.path});
  for (auto _ : state) {
    QByteArray b = pointFileBytes(t);
    benchmark::DoNotOptimize(b.size());
  }
}
BENCHMARK(BM_PointFileBytes15000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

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
BENCHMARK(BM_SavePointFile15000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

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
BENCHMARK(BM_ReadAndSavePointFile15000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

namespace {
QString g_self;  // this program, started again for the first calls
}

// Goal: under 50 ms from the first call. A new process starts as the program does, builds
// the main window, then reads the file into a fresh table and saves it, three times; the
// counters are each call's milliseconds (wall, and the calling thread's processor time:
// the save's sync waits for the disk), the benchmark's time the first call's wall time.
static void BM_FirstReadAndSaveNewProcess(benchmark::State& state) {
  Fixture fx;
  double sums[3] = {}, cpus[3] = {};  // wall and processor milliseconds of each call
  for (auto _ : state) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTREL_HOME"), fx.dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(g_self, {QStringLiteral("--first-save"), fx.path});
    p.waitForFinished(120000);
    const QList<QByteArray> ms = p.readAllStandardOutput().trimmed().split(' ');
    if (ms.size() != 3) {
      state.SkipWithError("the measuring process failed");
      return;
    }
    for (int i = 0; i < 3; ++i) {
      sums[i] += ms[i].split('/').value(0).toDouble();
      cpus[i] += ms[i].split('/').value(1).toDouble();
    }
    state.SetIterationTime(ms[0].split('/').value(0).toDouble() / 1000);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_ms"] = sums[0] / n;
  state.counters["second_ms"] = sums[1] / n;
  state.counters["third_ms"] = sums[2] / n;
  state.counters["first_cpu_ms"] = cpus[0] / n;
  state.counters["second_cpu_ms"] = cpus[1] / n;
  state.counters["third_cpu_ms"] = cpus[2] / n;
}
BENCHMARK(BM_FirstReadAndSaveNewProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  vantrel::bench::requireShippedData();
  // Writes the measured point file, so that the child role can be run and profiled by hand.
  if (argc > 2 && QByteArray(argv[1]) == "--make-file") {
    QFile f(QString::fromLocal8Bit(argv[2]));
    return f.open(QIODevice::WriteOnly) && f.write(pointFile(15000)) > 0 ? 0 : 1;
  }
  if (argc > 2 && QByteArray(argv[1]) == "--first-save") {
    // As the program's main() starts; VANTREL_BENCH_PLAIN_MALLOC leaves the allocator's
    // defaults, for the comparison.
    if (qEnvironmentVariableIsEmpty("VANTREL_BENCH_PLAIN_MALLOC")) keepFreedMemory();
    QApplication app(argc, argv);
    frm_main m;
    // What the program does at its first idle moment, before the user can ask for anything.
    if (qEnvironmentVariableIsEmpty("VANTREL_BENCH_PLAIN_MALLOC")) warmHeap();
    const QString in = QString::fromLocal8Bit(argv[2]);
    const QString out = in + QStringLiteral(".saved");
    for (int i = 0; i < 3; ++i) {
      QElapsedTimer t;
      timespec c0{}, c1{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
      t.start();
      {
        PointTable table;
        chisoumen_read(table, 1, {in});
        if (!writePointFile(table, out)) return 1;
      }
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
      const double cpu = static_cast<double>(c1.tv_sec - c0.tv_sec) * 1e3 + static_cast<double>(c1.tv_nsec - c0.tv_nsec) / 1e6;
      std::printf(i < 2 ? "%.3f/%.3f " : "%.3f/%.3f\n", t.nsecsElapsed() / 1e6, cpu);
      std::fflush(stdout);
    }
    return 0;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vantrel::bench::startAsTheProgram();
  QApplication app(argc, argv);
  vantrel::bench::warmAsAtFirstIdle();
  g_self = QCoreApplication::applicationFilePath();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
