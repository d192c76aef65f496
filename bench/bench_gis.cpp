// The survey to a GIS: 15,000 observation points (point file in code page 932, strike and
// dip, Japanese stratum names) exported to a GeoPackage, beside GDAL's own ogr2ogr turning
// a CSV of the same points (position, texts, strike and dip) into a GeoPackage in the same
// run. Ours reads the point file, reads every attitude and writes every typed field and the
// layer style; ogr2ogr reads a plain CSV and writes its columns. Each writes into a fresh
// folder every iteration. The program prints the ratio of the wall times at the end.
#include "core/cp932.h"
#include "gis/survey_export.h"
#include "points/point_table.h"
#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include "process_times.h"
#include "program_process.h"
#include "shipped_data.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace vantrel;
using namespace vantrel::gis;

namespace {

constexpr int kPoints = 15000;

struct Fixture {
  QTemporaryDir dir;
  QString data, pointFile, csv;
  Fixture() : Fixture(QString()) {}
  // Into `folder` (survey/ and survey_points.csv), or a temporary folder when empty.
  explicit Fixture(const QString& folder, int count = kPoints) {
    const QDir root(folder.isEmpty() ? dir.path() : folder);
    data = root.filePath(QStringLiteral("survey"));
    QDir().mkpath(data + QStringLiteral("/chisou_men"));
    pointFile = data + QStringLiteral("/chisou_men/survey.csv");
    csv = root.filePath(QStringLiteral("survey_points.csv"));
    const char* strata[] = {"砂岩層", "泥岩層", "礫岩", "花崗岩", "凝灰岩"};
    const char* dips[] = {"E", "W", "SE", "NW"};
    QByteArray points, table = "lon,lat,stratum,strike,dip,number\r\n";
    for (int i = 0; i < count; ++i) {
      const double x = 13900000 + (i % 150) * 137.25, y = 3500000 + (i / 150) * 91.5;
      const QString strike = QStringLiteral("N%1%2").arg(i % 90).arg(i % 2 ? 'E' : 'W');
      const QString dip = QStringLiteral("%1%2").arg(10 + i % 80).arg(QLatin1String(dips[i % 4]));
      const QString stratum = QString::fromUtf8(strata[i % 5]);
      const QString number = QStringLiteral("20080605-%1*%2").arg(i / 100).arg(i);
      points += toCp932(QStringLiteral("1,%1,%2,%3,%4,地層面,%5,%6,%7,,走向傾斜,2,0,0,0,0,0,0,,,2008/06/05 14:03:22,,,0,")
                            .arg(x, 0, 'f', 2)
                            .arg(y, 0, 'f', 2)
                            .arg(100 + i % 500)
                            .arg(stratum, strike, dip, number)) +
                "\r\n";
      table += QStringLiteral("%1,%2,%3,%4,%5,%6\r\n")
                   .arg(x / 100000, 0, 'f', 7)
                   .arg(y / 100000, 0, 'f', 7)
                   .arg(stratum, strike, dip, number)
                   .toUtf8();
    }
    QFile f(pointFile);
    if (f.open(QIODevice::WriteOnly)) f.write(points);
    QFile c(csv);
    if (c.open(QIODevice::WriteOnly)) c.write(table);
  }
};

const Fixture& fixture() {
  static Fixture f;
  return f;
}

const Fixture& fixture30000() {
  static Fixture f(QString(), 2 * kPoints);
  return f;
}

void BM_ExportGis15000_Vantrel(benchmark::State& state) {
  const Fixture& f = fixture();
  size_t features = 0;
  for (auto _ : state) {
    QTemporaryDir out;
    ExportRequest req;
    req.dataFolder = f.data;
    req.pointFiles = {f.pointFile};
    req.datum = Datum::Jgd2000;
    req.output = out.filePath(QStringLiteral("survey.gpkg"));
    const Survey survey = collectSurvey(req);
    const WriteResult w = writeSurvey(req, survey, false);
    if (!w.ok) {
      state.SkipWithError(w.error.toStdString().c_str());
      return;
    }
    features = survey.layers.front().features.size();
    state.PauseTiming();
    out.remove();
    state.ResumeTiming();
  }
  state.counters["points"] = static_cast<double>(features);
}

// The whole program as a process, as ogr2ogr is timed: `vantrel export-gis` of the same
// 15,000 points to a GeoPackage (start, settings, reading, writing, the styles), with a
// program folder of its own.
void BM_ExportGis15000_VantrelProcess(benchmark::State& state) {
  const Fixture& f = fixture();
  const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/vantrel");
  if (!QFile::exists(exe)) {
    state.SkipWithError("the vantrel executable is not built beside the benchmark");
    return;
  }
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VANTREL_HOME"), home.path());
  double childCpuMs = 0;
  for (auto _ : state) {
    QTemporaryDir out;
    const vantrel::bench::Stopwatch watch;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(exe, {QStringLiteral("export-gis"), QStringLiteral("--data-folder"), f.data, QStringLiteral("--points"),
                  QStringLiteral("survey"), QStringLiteral("--datum"), QStringLiteral("tokyo"), QStringLiteral("-o"),
                  out.filePath(QStringLiteral("survey.gpkg"))});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
      state.SkipWithError(("vantrel export-gis failed: " + p.readAllStandardError()).constData());
      return;
    }
    childCpuMs += watch.children().cpuMs;
    state.PauseTiming();
    out.remove();
    state.ResumeTiming();
  }
  state.counters["points"] = kPoints;
  state.counters["vantrel_cpu_ms"] = benchmark::Counter(childCpuMs, benchmark::Counter::kAvgIterations);
}

// The reading alone: the point file's lines, attitudes and typed values.
void BM_CollectSurvey15000(benchmark::State& state) {
  const Fixture& f = fixture();
  ExportRequest req;
  req.dataFolder = f.data;
  req.pointFiles = {f.pointFile};
  for (auto _ : state) benchmark::DoNotOptimize(collectSurvey(req));
}

void BM_ExportGis15000_Ogr2ogrCsv(benchmark::State& state) {
  const QString exe = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
  if (exe.isEmpty()) {
    state.SkipWithError("ogr2ogr is not installed (gdal-bin)");
    return;
  }
  const Fixture& f = fixture();
  double childCpuMs = 0;
  for (auto _ : state) {
    QTemporaryDir out;
    const vantrel::bench::Stopwatch watch;
    QProcess p;
    p.start(exe, {QStringLiteral("-f"), QStringLiteral("GPKG"), out.filePath(QStringLiteral("survey.gpkg")), f.csv,
                  QStringLiteral("-oo"), QStringLiteral("X_POSSIBLE_NAMES=lon"), QStringLiteral("-oo"),
                  QStringLiteral("Y_POSSIBLE_NAMES=lat"), QStringLiteral("-oo"), QStringLiteral("AUTODETECT_TYPE=YES"),
                  QStringLiteral("-a_srs"), QStringLiteral("EPSG:4612"), QStringLiteral("-nln"), QStringLiteral("points")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
      state.SkipWithError("ogr2ogr failed");
      return;
    }
    childCpuMs += watch.children().cpuMs;
    state.PauseTiming();
    out.remove();
    state.ResumeTiming();
  }
  state.counters["points"] = kPoints;
  state.counters["ogr2ogr_cpu_ms"] = benchmark::Counter(childCpuMs, benchmark::Counter::kAvgIterations);
}

// A command of a pair, run once as a whole process writing into the fresh folder it is given:
// its processor time (wait4) added to *cpuMs, its peak resident memory set in *peakMiB.
// False when it failed.
using PairCommand = std::function<bool(const QString& folder, double* cpuMs, double* peakMiB)>;

// Ours and theirs in turn as whole processes (ours, theirs; then theirs, ours: the first of
// each pair alternating), each into a fresh folder, ours with the program folder `home`, so
// that the machine's drift in load falls on both sides of a pair alike. Counters: medians of
// each side's processor time and peak memory and of the pairs' ratios, ours over theirs.
void processPairs(benchmark::State& state, const QString& home, const PairCommand& ours, const PairCommand& theirs) {
  const QByteArray previousHome = qgetenv("VANTREL_HOME");
  qputenv("VANTREL_HOME", QFile::encodeName(home));
  std::vector<double> oursMs, theirsMs, ratios, oursPeak, theirsPeak;
  bool oursFirst = true;
  for (auto _ : state) {
    QTemporaryDir a, b;
    double o = 0, t = 0, op = 0, tp = 0;
    const bool ok = oursFirst ? ours(a.path(), &o, &op) && theirs(b.path(), &t, &tp)
                              : theirs(b.path(), &t, &tp) && ours(a.path(), &o, &op);
    if (!ok || t <= 0) {
      state.SkipWithError("a command of the pair failed");
      break;
    }
    oursFirst = !oursFirst;
    oursMs.push_back(o);
    theirsMs.push_back(t);
    ratios.push_back(o / t);
    oursPeak.push_back(op);
    theirsPeak.push_back(tp);
  }
  if (previousHome.isNull()) qunsetenv("VANTREL_HOME");
  else qputenv("VANTREL_HOME", previousHome);
  using vantrel::bench::median;
  state.counters["vantrel_cpu_ms"] = median(oursMs);
  state.counters["ogr2ogr_cpu_ms"] = median(theirsMs);
  state.counters["cpu_ratio"] = median(ratios);
  state.counters["vantrel_peak_MiB"] = median(oursPeak);
  state.counters["ogr2ogr_peak_MiB"] = median(theirsPeak);
  vantrel::bench::reportLoad(state);
}

// ogr2ogr and the vantrel executable beside the benchmark; false (the benchmark skipped with
// the reason) when either is missing.
bool findPairPrograms(benchmark::State& state, QString* ogr, QString* exe) {
  *ogr = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
  *exe = QCoreApplication::applicationDirPath() + QStringLiteral("/vantrel");
  if (ogr->isEmpty() || !QFile::exists(*exe)) {
    state.SkipWithError("ogr2ogr (gdal-bin) or the vantrel executable beside the benchmark is missing");
    return false;
  }
  return true;
}

// The export beside ogr2ogr turning the CSV of the same points into a GeoPackage.
void BM_ExportGis15000_ProcessPairs(benchmark::State& state) {
  const Fixture& f = fixture();
  QString ogr, exe;
  if (!findPairPrograms(state, &ogr, &exe)) return;
  const auto gpkg = [](const QString& folder) { return QFile::encodeName(folder + QStringLiteral("/survey.gpkg")).toStdString(); };
  QTemporaryDir home;
  processPairs(
      state, home.path(),
      [&](const QString& folder, double* cpuMs, double* peakMiB) {
        return vantrel::bench::runChild({QFile::encodeName(exe).toStdString(), "export-gis", "--data-folder",
                                         QFile::encodeName(f.data).toStdString(), "--points", "survey", "--datum", "tokyo",
                                         "-o", gpkg(folder)},
                                        cpuMs, "/dev/null", peakMiB);
      },
      [&](const QString& folder, double* cpuMs, double* peakMiB) {
        return vantrel::bench::runChild({QFile::encodeName(ogr).toStdString(), "-f", "GPKG", gpkg(folder),
                                         QFile::encodeName(f.csv).toStdString(), "-oo", "X_POSSIBLE_NAMES=lon", "-oo",
                                         "Y_POSSIBLE_NAMES=lat", "-oo", "AUTODETECT_TYPE=YES", "-a_srs", "EPSG:4612",
                                         "-nln", "points"},
                                        cpuMs, "/dev/null", peakMiB);
      });
}

// The way back of an unchanged package: `vantrel import-gis` of the field package of the
// 15,000 points (nothing to change) beside `ogr2ogr -f CSV` reading the same GeoPackage,
// both whole processes, in pairs taken in turns. Counters as for the export's pairs.
void BM_ImportGis15000_ProcessPairs(benchmark::State& state) {
  const Fixture& f = fixture();
  QString ogr, exe;
  if (!findPairPrograms(state, &ogr, &exe)) return;
  QTemporaryDir home, phone;
  const std::string vantrel = QFile::encodeName(exe).toStdString(), data = QFile::encodeName(f.data).toStdString();
  const QString folder = phone.filePath(QStringLiteral("field"));
  const std::string gpkg = QFile::encodeName(folder + QStringLiteral("/survey.gpkg")).toStdString();
  double made = 0;
  // In the settings' datum, the one the import takes too: the package made with the program
  // folder the pairs use.
  const QByteArray previousHome = qgetenv("VANTREL_HOME");
  qputenv("VANTREL_HOME", QFile::encodeName(home.path()));
  const bool packed = vantrel::bench::runChild({vantrel, "export-gis", "--data-folder", data, "--points", "survey",
                                                "--field-package", QFile::encodeName(folder).toStdString()},
                                               &made, "/dev/null");
  if (previousHome.isNull()) qunsetenv("VANTREL_HOME");
  else qputenv("VANTREL_HOME", previousHome);
  if (!packed) {
    state.SkipWithError("vantrel export-gis --field-package failed");
    return;
  }
  processPairs(
      state, home.path(),
      [&](const QString&, double* cpuMs, double* peakMiB) {
        return vantrel::bench::runChild({vantrel, "import-gis", "--data-folder", data, "--points", "survey", gpkg}, cpuMs,
                                        "/dev/null", peakMiB);
      },
      [&](const QString& out, double* cpuMs, double* peakMiB) {
        return vantrel::bench::runChild({QFile::encodeName(ogr).toStdString(), "-f", "CSV",
                                         QFile::encodeName(out + QStringLiteral("/points.csv")).toStdString(), gpkg,
                                         "points"},
                                        cpuMs, "/dev/null", peakMiB);
      });
}

// A copy of the folder `from` at `to`, every file of it.
bool copyFolder(const QString& from, const QString& to) {
  const QDir source(from);
  if (!QDir().mkpath(to)) return false;
  for (const QFileInfo& fi : source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    const QString target = to + QLatin1Char('/') + fi.fileName();
    if (fi.isDir() ? !copyFolder(fi.absoluteFilePath(), target) : !QFile::copy(fi.absoluteFilePath(), target)) return false;
  }
  return true;
}

// The field package of `f` exported into `folder` and edited through plain GDAL, as a team
// without the project's form edits it: one point in 15 given another strike (ogrinfo's SQL)
// and one new point for every 150 appended from a GeoJSON file (ogr2ogr -append).
bool editedPackage(const Fixture& f, const QString& home, const QString& folder, int count) {
  const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo")),
                ogr = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
  const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/vantrel");
  double made = 0;
  const QByteArray previousHome = qgetenv("VANTREL_HOME");
  qputenv("VANTREL_HOME", QFile::encodeName(home));
  const bool packed = vantrel::bench::runChild({QFile::encodeName(exe).toStdString(), "export-gis", "--data-folder",
                                                QFile::encodeName(f.data).toStdString(), "--points", "survey",
                                                "--field-package", QFile::encodeName(folder).toStdString()},
                                               &made, "/dev/null");
  if (previousHome.isNull()) qunsetenv("VANTREL_HOME");
  else qputenv("VANTREL_HOME", previousHome);
  const std::string gpkg = QFile::encodeName(folder + QStringLiteral("/survey.gpkg")).toStdString();
  if (!packed || ogrinfo.isEmpty() ||
      !vantrel::bench::runChild({QFile::encodeName(ogrinfo).toStdString(), "-q", gpkg, "-sql",
                                 "UPDATE points SET strike_txt = 'N1E', dip_txt = '5E' WHERE fid % 15 = 0"},
                                &made, "/dev/null"))
    return false;
  QByteArray json = R"({"type":"FeatureCollection","features":[)";
  for (int i = 0; i < count / 150; ++i)
    json += QStringLiteral(R"(%1{"type":"Feature","properties":{"uid":"%2","target":"%3","strike_txt":"N%4E","dip_txt":"30W"},)"
                           R"("geometry":{"type":"Point","coordinates":[%5,%6]}})")
                .arg(i ? QStringLiteral(",") : QString())
                .arg(QStringLiteral("6f1c2a57-0d7e-4c4e-9b0a-%1").arg(i, 12, 10, QLatin1Char('0')))
                .arg(QString::fromUtf8("地層面"))
                .arg(i % 90)
                .arg(139.001 + (i % 100) * 0.0013, 0, 'f', 6)
                .arg(35.001 + (i / 100) * 0.0011, 0, 'f', 6)
                .toUtf8();
  json += "]}";
  const QString added = folder + QStringLiteral("/../added.geojson");
  QFile j(added);
  if (!j.open(QIODevice::WriteOnly) || j.write(json) != json.size()) return false;
  j.close();
  return vantrel::bench::runChild({QFile::encodeName(ogr).toStdString(), "-append", "-nln", "points", gpkg,
                                   QFile::encodeName(added).toStdString()},
                                  &made, "/dev/null");
}

// A sheet registered over every point of the fixtures (its image only named: the import
// looks at where the sheets are, never at their pictures), so that new points are taken.
bool registerSheetOverPoints(const QString& data) {
  QFile set(data + QStringLiteral("/area.set")), image(data + QStringLiteral("/area.bmp"));
  return set.open(QIODevice::WriteOnly) && set.write("E,139,0,0,N,37,0,0,E,139,15,0,N,35,0,0\r\n") > 0 &&
         image.open(QIODevice::WriteOnly);
}

// Whether the import's standard error (in `said`) says only that the new points take the
// point file past what the program's table holds: the survey's file holds them all already
// (it is the survey of the export's benchmark), so the import says so and ends with 3.
bool tookPastTheTable(const QString& said, int capacity) {
  QFile f(said);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (lines.isEmpty()) return false;
  for (const QString& l : lines)
    if (!l.contains(QString::number(capacity))) {
      std::fprintf(stderr, "import-gis: %s\n", l.toLocal8Bit().constData());
      return false;
    }
  return true;
}

// The way back of an edited package: `vantrel import-gis` of it into a fresh copy of the data
// folder each time (the copy not timed) beside `ogr2ogr -f CSV` reading the same package.
void importEditedPairs(benchmark::State& state, const Fixture& f, int count) {
  QString ogr, exe;
  if (!findPairPrograms(state, &ogr, &exe)) return;
  QTemporaryDir home, phone;
  const QString folder = phone.filePath(QStringLiteral("field"));
  if (!editedPackage(f, home.path(), folder, count)) {
    state.SkipWithError("the edited field package could not be made (vantrel, ogrinfo, ogr2ogr)");
    return;
  }
  const std::string gpkg = QFile::encodeName(folder + QStringLiteral("/survey.gpkg")).toStdString();
  processPairs(
      state, home.path(),
      [&](const QString& out, double* cpuMs, double* peakMiB) {
        const QString data = out + QStringLiteral("/survey");
        if (!copyFolder(f.data, data) || !registerSheetOverPoints(data)) return false;
        const QString said = out + QStringLiteral("/import.txt");
        const int status = vantrel::bench::runChildStatus({QFile::encodeName(exe).toStdString(), "import-gis", "--data-folder",
                                                           QFile::encodeName(data).toStdString(), "--points", "survey", gpkg},
                                                          cpuMs, "/dev/null", peakMiB, QFile::encodeName(said).constData());
        return status == 0 || (status == 3 && tookPastTheTable(said, kPointCapacity));
      },
      [&](const QString& out, double* cpuMs, double* peakMiB) {
        return vantrel::bench::runChild({QFile::encodeName(ogr).toStdString(), "-f", "CSV",
                                         QFile::encodeName(out + QStringLiteral("/points.csv")).toStdString(), gpkg,
                                         "points"},
                                        cpuMs, "/dev/null", peakMiB);
      });
}

void BM_ImportEditedGis15000_ProcessPairs(benchmark::State& state) { importEditedPairs(state, fixture(), kPoints); }
void BM_ImportEditedGis30000_ProcessPairs(benchmark::State& state) { importEditedPairs(state, fixture30000(), 2 * kPoints); }

BENCHMARK(BM_ExportGis15000_Vantrel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->MeasureProcessCPUTime();
BENCHMARK(BM_ExportGis15000_VantrelProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_CollectSurvey15000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->MeasureProcessCPUTime();
BENCHMARK(BM_ExportGis15000_Ogr2ogrCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ExportGis15000_ProcessPairs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_ImportGis15000_ProcessPairs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ImportEditedGis15000_ProcessPairs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ImportEditedGis30000_ProcessPairs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace

int main(int argc, char** argv) {
  vantrel::bench::requireShippedData();
  vantrel::bench::startAsTheProgram();
  QCoreApplication app(argc, argv);
  // Writes the survey and the CSV into a folder, so that both commands can be timed from
  // outside as a user runs them.
  if (argc > 2 && QByteArray(argv[1]) == "--make-survey") {
    QDir().mkpath(QFile::decodeName(argv[2]));
    const int count = argc > 3 ? std::atoi(argv[3]) : kPoints;
    if (count <= 0) return 2;
    const Fixture made(QFile::decodeName(argv[2]), count);
    return QFileInfo(made.pointFile).size() > 0 && QFileInfo(made.csv).size() > 0 ? 0 : 1;
  }
  vantrel::bench::warmAsAtFirstIdle();
  benchmark::Initialize(&argc, argv);
  vantrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.time("BM_ExportGis15000_Vantrel"), theirs = reporter.time("BM_ExportGis15000_Ogr2ogrCsv");
  if (ours > 0 && theirs > 0) std::printf("Vantrel / ogr2ogr (wall time): %.2f\n", ours / theirs);
  const double process = reporter.time("BM_ExportGis15000_VantrelProcess");
  if (process > 0 && theirs > 0)
    std::printf("vantrel export-gis / ogr2ogr, both whole processes (wall time): %.2f\n", process / theirs);
  return 0;
}
