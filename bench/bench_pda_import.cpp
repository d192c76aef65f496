// The point import of one card point file of 138,459 points (about 4 MB) into an empty
// point file: the duplicate search over every key so far must stay linear.
#include "pda/pda_import.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "program_process.h"

using namespace vantrel;
using namespace vantrel::pda_import;

namespace {

constexpr int kCardPoints = 138459;

// Card lines as the field terminal writes them; every hundredth repeats the one before.
QStringList cardLines() {
  QStringList lines;
  lines.reserve(kCardPoints);
  for (int i = 0; i < kCardPoints; ++i) {
    const int k = i % 100 == 99 ? i - 1 : i;
    QStringList f(17);
    f[0] = QStringLiteral("1");
    f[1] = QString::number(0.36 + k * 0.0001, 'f', 4);
    f[2] = QString::number(1.8 + (k % 977) * 0.0001, 'f', 4);
    f[3] = QStringLiteral("120");
    f[6] = QStringLiteral("N30E");
    f[7] = QStringLiteral("45W");
    f[8] = QStringLiteral("P%1").arg(k);
    f[10] = QStringLiteral("s");
    f[11] = QStringLiteral("x");
    f[13] = QStringLiteral("0");
    f[14] = QStringLiteral("801-001");
    f[16] = QStringLiteral("0");
    lines << f.join(QLatin1Char(','));
  }
  return lines;
}

void BM_CardPointImport(benchmark::State& state) {
  const QStringList lines = cardLines();
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    const QString dest = dir.filePath(QStringLiteral("pts.csv"));
    state.ResumeTiming();
    const ImportResult r = importPoints(dest, lines, QStringLiteral("PDA1"), {});
    benchmark::DoNotOptimize(r.added);
    if (!r.written || r.duplicates != kCardPoints / 100) state.SkipWithError("import went wrong");
  }
  state.counters["points"] = kCardPoints;
}

BENCHMARK(BM_CardPointImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  vantrel::bench::startAsTheProgram();
  QCoreApplication app(argc, argv);
  vantrel::bench::warmAsAtFirstIdle();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
