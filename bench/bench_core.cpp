// Reading and splitting a point-style file of 15,000 lines in code page 932; loading a
// full-size datum grid and converting points through it; repeated declination requests;
// settling a journal of many entries.
#include "core/basic_number.h"
#include "core/csv.h"
#include "core/file_journal.h"
#include "core/igrf.h"
#include "core/textfile.h"
#include "core/tky2jgd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include "program_process.h"
#include "shipped_data.h"

#include <optional>
#include <vector>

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
BENCHMARK(BM_ReadAndSplitPointFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

namespace {

// A grid file of `firstSquares` whole first grid squares (6,400 standard squares each) in
// ascending code order, as the published file is; 63 squares give 403,200 rows.
QString gridFile(QTemporaryDir& dir, int firstSquares) {
  const QString path = dir.filePath(QStringLiteral("TKY2JGD_%1.par").arg(firstSquares));
  QByteArray b = "JGD2000-TokyoDatum benchmark grid\r\nMeshCode dB(sec) dL(sec)\r\n";
  b.reserve(firstSquares * 6400 * 28 + 100);
  int done = 0;
  for (int p = 40; p <= 69 && done < firstSquares; ++p)
    for (int u = 30; u <= 45 && done < firstSquares; ++u, ++done)
      for (int rc = 0; rc < 64; ++rc)
        for (int st = 0; st < 100; ++st) {
          const int code = (p * 100 + u) * 10000 + (rc / 8 * 10 + rc % 8) * 100 + st;
          b += QByteArray::number(code) + "  " + QByteArray::number(10 + (st % 7) * 0.125, 'f', 5) + "  " +
               QByteArray::number(-10 - (rc % 5) * 0.25, 'f', 5) + "\r\n";
        }
  writeBytes(path, b);
  return path;
}

}  // namespace

static void BM_LoadFullSizeDatumGrid(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = gridFile(dir, 63);
  for (auto _ : state) {
    modTky2jgd::LoadParFile(path);
    benchmark::DoNotOptimize(modTky2jgd::par_count);
  }
  state.counters["rows"] = modTky2jgd::par_count;
  modTky2jgd::clear_par_grid();
}
BENCHMARK(BM_LoadFullSizeDatumGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// 100,000 conversions through a grid of 1 or 63 first squares: the cost per point should
// not grow with the grid.
static void BM_Convert100kPointsThroughTheGrid(benchmark::State& state) {
  QTemporaryDir dir;
  modTky2jgd::fill_ellipsoid_table();
  modTky2jgd::LoadParFile(gridFile(dir, static_cast<int>(state.range(0))));
  // Points inside first square 4030 (26 40' .. 27 20' N, 130 .. 131 E), present in both grids.
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < 100000; ++i) {
    const double lat = 26.0 + 40.0 / 60 + (i % 997) * (39.0 / 60 / 997);
    const double lon = 130.0 + (i % 991) * (0.999 / 991);
    double packedLat, packedLon;
    change1::Deg2DmsNum(lat, packedLat);
    change1::Deg2DmsNum(lon, packedLon);
    pts.emplace_back(packedLat, packedLon);
  }
  for (auto _ : state) {
    double sum = 0;
    for (const auto& [la, lo] : pts) {
      bool ok = false;
      double lat = la, lon = lo, outLat = 0, outLon = 0;
      modTky2jgd::Tky2JgdPoint(ok, lon, lat, outLon, outLat);
      sum += outLat + outLon;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["rows"] = modTky2jgd::par_count;
  state.SetItemsProcessed(state.iterations() * 100000);
  modTky2jgd::clear_par_grid();
}
BENCHMARK(BM_Convert100kPointsThroughTheGrid)->Arg(1)->Arg(63)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// One declination request against 15,000 for the same unchanged coefficient file.
static void BM_Declination(benchmark::State& state) {
  const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/igrf10.coef");
  const int calls = static_cast<int>(state.range(0));
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < calls; ++i)
      sum += modFunction::GetDeclinationFrom(path, 30 + (i % 16), 128 + (i % 18)).value_or(0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_Declination)->Arg(1)->Arg(15000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Number text of 10,000 measurement-like values: the print form, the plain text and the
// grid file's height mask (what the point file save and the grid file spend on numbers).
static void BM_NumberText10000(benchmark::State& state) {
  const QString mask = QStringLiteral("########0.###0");
  std::vector<double> values;
  for (int i = 0; i < 10000; ++i) values.push_back((i * 7919 % 100000) / 7.0 - 3000.0);
  for (auto _ : state) {
    qsizetype n = 0;
    for (double v : values) n += printForm(v).size() + numberText(v).size() + formatMask(v, mask).size();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 30000);
}
BENCHMARK(BM_NumberText10000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// 15,000 declinations of one drawing: the model file looked at once, then each position
// computed from the model (compare with BM_Declination/1, one whole request).
static void BM_Declinations15000OneDrawing(benchmark::State& state) {
  const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/igrf10.coef");
  for (auto _ : state) {
    const modFunction::DeclinationModel model(path);
    double sum = 0;
    for (int i = 0; i < 15000; ++i) sum += model.at(30 + (i % 16), 128 + (i % 18)).value_or(0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 15000);
}
BENCHMARK(BM_Declinations15000OneDrawing)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The same 15,000 positions computed from a model already in hand: the synthesis alone.
// Beside BM_Declinations15000OneDrawing it shows what the drawing's one look at the model
// file costs.
static void BM_DeclinationSyntheses15000ModelInHand(benchmark::State& state) {
  const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/igrf10.coef");
  const modFunction::DeclinationModel model(path);
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < 15000; ++i) sum += model.at(30 + (i % 16), 128 + (i % 18)).value_or(0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 15000);
}
BENCHMARK(BM_DeclinationSyntheses15000ModelInHand)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The same 15,000 positions computed in groups (DeclinationModel::atEach: four at a time with
// AVX2, else two, as a first drawing of the map prepares its marks' declinations): the same
// values for less work.
static void BM_DeclinationSyntheses15000Grouped(benchmark::State& state) {
  const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/igrf10.coef");
  const modFunction::DeclinationModel model(path);
  std::vector<modFunction::DeclinationModel::LatLon> points;
  for (int i = 0; i < 15000; ++i) points.push_back({30.0 + (i % 16), 128.0 + (i % 18)});
  std::vector<std::optional<double>> out(points.size());
  for (auto _ : state) {
    model.atEach(points, out);
    double sum = 0;
    for (const auto& d : out) sum += d.value_or(0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 15000);
}
BENCHMARK(BM_DeclinationSyntheses15000Grouped)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// For comparison, requests that each read and build the model: two files taken in turn.
static void BM_DeclinationEachRequestParses(benchmark::State& state) {
  QTemporaryDir dir;
  QFile shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/igrf10.coef"));
  shipped.open(QIODevice::ReadOnly);
  const QByteArray bytes = shipped.readAll();
  const QString a = dir.filePath(QStringLiteral("a.coef")), b = dir.filePath(QStringLiteral("b.coef"));
  writeBytes(a, bytes);
  writeBytes(b, QByteArray(bytes).replace("2026.0", "2027.0"));
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(modFunction::GetDeclinationFrom(++i % 2 ? a : b, 35, 139));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeclinationEachRequestParses)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// Settling a journal that a stop left before its mark: its N hidden files removed from one
// folder. One listing of the folder for the whole journal, so the time grows with N (a
// listing per entry made it grow with N squared).
static void BM_SettleJournalOfManyEntries(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("data")), journal = dir.filePath(QStringLiteral("journal"));
  const QByteArray token = "0123456789abcdef";
  QByteArray lines = "vantrel journal 2\ntoken " + token + "\nroot " + QUrl::toPercentEncoding(data) + "\n";
  QDir().mkpath(data + QStringLiteral("/image"));
  const QString real = QFileInfo(data).canonicalFilePath();
  for (int i = 0; i < n; ++i)
    lines += "file 0 image%2F" + QByteArray::number(i) + ".txt " +
             QUrl::toPercentEncoding(real + QStringLiteral("/image/%1.txt").arg(i)) + '\n';
  for (auto _ : state) {
    state.PauseTiming();
    QDir().mkdir(journal);
    QFile::setPermissions(journal, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeBytes(journal + QStringLiteral("/journal"), lines);
    for (int i = 0; i < n; ++i) {
      QFile f(data + QStringLiteral("/image/.%1.txt.").arg(i) + QString::fromLatin1(token));
      if (f.open(QIODevice::WriteOnly)) f.write("x");
    }
    state.ResumeTiming();
    const JournalSettling s = settleFiles(journal, {data});
    if (s.what != JournalState::RolledBack) state.SkipWithError("the journal was not rolled back");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SettleJournalOfManyEntries)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

int main(int argc, char** argv) {
  vantrel::bench::requireShippedData();
  vantrel::bench::startAsTheProgram();
  QCoreApplication app(argc, argv);
  vantrel::bench::warmAsAtFirstIdle();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
