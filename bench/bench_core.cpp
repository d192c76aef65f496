// Reading and splitting a point-style file of 15,000 lines in code page 932.
#include "core/csv.h"
#include "core/textfile.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vantrel;

namespace {
QString pointLine(int i) {
  // A point record with a few vertices, Japanese stratum and kind.
  QString l = QStringLiteral("False, %1 , %2 , 120.5 ,砂岩,層理面,N30E,45W,061212-%3,,●, 3 ,FF0000,000000,True,")
                  .arg(13950000 + i)
                  .arg(3575000 + i)
                  .arg(i % 1000, 3, 10, QLatin1Char('0'));
  l += QStringLiteral(" 0 , 0 , 0 , 0 , 4 ,");
  for (int v = 0; v < 4; ++v) l += QStringLiteral(" %1 , %2 ,").arg(13950000 + i + v).arg(3575000 + i + v);
  return l;
}
}  // namespace

static void BM_ReadAndSplitPointFile(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("points.csv"));
  QStringList lines;
  for (int i = 0; i < 15000; ++i) lines << pointLine(i);
  writeLines(path, lines);
  FieldArray fields(200);
  for (auto _ : state) {
    auto read = readLines(path);
    int total = 0;
    for (const QString& l : *read) total += csv_split(l, fields);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * 15000);
}
BENCHMARK(BM_ReadAndSplitPointFile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
