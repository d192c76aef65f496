// The exported styles in QGIS: the 15,000-point survey exported with its project and as the
// field package (every point a strike and dip, with its dip and number labels), drawn by
// QGIS 3.22 through PyQGIS in the project's own system, over the whole survey and at
// 1:20,000, beside a rule style a user would make by hand (rules on map_sym, angles and
// colour from the exported fields, the same labels), a categorized style and QGIS's single
// default symbol of the same layer, all in one run (qgis_style_bench.py draws them in turns).
// Each iteration is one run of that script; the time is the field package's median drawing
// of the whole survey, the counters the other figures and the ratios to the hand-made style.
#include "core/cp932.h"
#include "gis/field_package.h"
#include "gis/survey_export.h"
#include "process_times.h"
#include "shipped_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vantrel;
using namespace vantrel::gis;

namespace {

constexpr int kPoints = 15000;

// The survey of the GIS export's benchmark, exported with its project and as the field
// package.
struct Fixture {
  QTemporaryDir dir;
  QString project, field, error;
  Fixture() {
    const QString data = dir.filePath(QStringLiteral("survey"));
    QDir().mkpath(data + QStringLiteral("/chisou_men"));
    const char* strata[] = {"砂岩層", "泥岩層", "礫岩", "花崗岩", "凝灰岩"};
    const char* dips[] = {"E", "W", "SE", "NW"};
    QByteArray points;
    for (int i = 0; i < kPoints; ++i) {
      const double x = 13900000 + (i % 150) * 137.25, y = 3500000 + (i / 150) * 91.5;
      const QString strike = QStringLiteral("N%1%2").arg(i % 90).arg(i % 2 ? 'E' : 'W');
      const QString dip = QStringLiteral("%1%2").arg(10 + i % 80).arg(QLatin1String(dips[i % 4]));
      points += toCp932(QStringLiteral("1,%1,%2,%3,%4,地層面,%5,%6,20080605-%7*%8,,走向傾斜,2,0,0,0,0,0,0,1,,2008/06/05 14:03:22,,,0,")
                            .arg(x, 0, 'f', 2)
                            .arg(y, 0, 'f', 2)
                            .arg(100 + i % 500)
                            .arg(QString::fromUtf8(strata[i % 5]), strike, dip)
                            .arg(i / 100)
                            .arg(i)) +
                "\r\n";
    }
    const QString pointFile = data + QStringLiteral("/chisou_men/survey.csv");
    QFile f(pointFile);
    if (f.open(QIODevice::WriteOnly)) f.write(points);
    f.close();
    ExportRequest req;
    req.dataFolder = data;
    req.pointFiles = {pointFile};
    req.datum = Datum::Jgd2000;
    req.project = true;
    req.output = dir.filePath(QStringLiteral("out/survey.gpkg"));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    const WriteResult w = writeSurvey(req, collectSurvey(req), false);
    if (!w.ok) error = w.error;
    project = dir.filePath(QStringLiteral("out/survey.qgz"));
    // The field package, as `export-gis --field-package` makes it.
    ExportRequest fieldReq = req;
    fieldReq.fieldIdentity = true;
    fieldReq.layout = PointLayers::OneLayer;
    const QString folder = dir.filePath(QStringLiteral("field"));
    QDir().mkpath(folder);
    const FieldPackageResult p = writeFieldPackage(fieldReq, collectSurvey(fieldReq), folder, false);
    if (!p.ok && error.isEmpty()) error = p.error;
    field = folder + QStringLiteral("/survey.qgz");
  }
};

void BM_QgisStyle15000(benchmark::State& state) {
  static Fixture f;
  if (!f.error.isEmpty()) {
    state.SkipWithError(f.error.toStdString().c_str());
    return;
  }
  QJsonObject last;
  for (auto _ : state) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VANTREL_QGIS_STYLE_SCRIPT), QStringLiteral("5"),
                                                 QStringLiteral("field=") + f.field, QStringLiteral("project=") + f.project});
    if (!p.waitForFinished(900000) || p.exitCode() != 0) {
      state.SkipWithError(("PyQGIS did not run: " + p.readAllStandardError().toStdString()).c_str());
      return;
    }
    last = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    state.SetIterationTime(last[QStringLiteral("whole")].toObject()[QStringLiteral("field_ms")].toDouble() / 1000);
  }
  for (const char* view : {"whole", "1:20000"}) {
    const QJsonObject v = last[QLatin1String(view)].toObject();
    const std::string prefix = view[0] == 'w' ? "whole_" : "20k_";
    for (const char* figure : {"field_ms", "project_ms", "hand_ms", "categorized_ms", "single_ms", "field_ratio", "project_ratio"})
      state.counters[prefix + figure] = v[QLatin1String(figure)].toDouble();
    state.counters[prefix + "labels"] = v[QStringLiteral("labels")].toObject()[QStringLiteral("field")].toDouble();
    state.counters[prefix + "hand_labels"] = v[QStringLiteral("labels")].toObject()[QStringLiteral("hand")].toDouble();
    state.counters[prefix + "points"] = v[QStringLiteral("points_in_view")].toDouble();
  }
  vantrel::bench::reportLoad(state);
}

BENCHMARK(BM_QgisStyle15000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  vantrel::bench::requireShippedData();
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
