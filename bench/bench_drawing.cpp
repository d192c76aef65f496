// Drawing the survey-point layer: 15,000 points with their strike-and-dip marks and number
// labels, and a day of GPS fixes at 1 Hz (86,400 $GPGGA sentences) as a route log.
#include "core/igrf.h"
#include "core/textfile.h"
#include "maps/device_context.h"
#include "maps/map_view.h"
#include "points/point_drawing.h"
#include "points/point_table.h"
#include "points/route_logs.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "program_process.h"
#include "shipped_data.h"

#include <cstdio>
#include <optional>

using namespace vantrel;

namespace {

// A north-up view of degrees x 100000 near 139.5 E, 35 N, one metre per arc-second.
MapView degreeView() {
  MapView v;
  v.view_scale = 0.5;
  v.axis_mode = 2;
  v.view_ymax = 3000;
  v.frame.geo_flag = true;
  v.frame.frame_ref_lon = 13950000;
  v.frame.frame_ref_lat = 3500000;
  v.frame.m_per_sec_lon = 25;
  v.frame.m_per_sec_lat = 30;
  return v;
}

// 15,000 planes with varied strikes and dips, labels with measurement numbers.
PointTable table15000() {
  PointTable t;
  const char* strikes[] = {"N30E", "N45W", "NS", "N80E", "S20W", "EW", "N10W", "N60E"};
  const char* dips[] = {"40E", "30W", "0", "75S", "120E", "45S", "60N", "20"};
  for (int i = 0; i < 15000; ++i) {
    const int n = t.append();
    if (n == 0) break;
    PointEntry& e = t.at(n);
    e.boundary = 1;
    e.x = 13950000 + (i % 150) * 5.0;  // a 150 x 100 grid over the sheet
    e.y = 3500000 + (i / 150) * 5.0;
    e.target = i % 10 == 0 ? QStringLiteral("線構造") : QStringLiteral("地層面");
    e.strike = QString::fromLatin1(strikes[i % 8]);
    e.dip = QString::fromLatin1(dips[(i / 8) % 8]);
    e.number = QStringLiteral("080611-%1*%2").arg(i % 1000, 3, 10, QLatin1Char('0')).arg(i);
    e.symbol = QStringLiteral("○");
    e.size = 2;
    e.mark = {0, 128, 0};
    e.f19 = QStringLiteral("0");
  }
  return t;
}

// The survey's layer drawn afresh on a 1600 x 1200 picture with number labels.
struct LayerDrawing {
  PointTable table = table15000();
  QImage img{1600, 1200, QImage::Format_RGB32};
  PointLayerSettings settings;
  LayerDrawing() {
    settings.Check2 = true;
    settings.Option9 = true;
  }
  void draw(const PointLayerServices& services) {
    img.fill(Qt::white);
    DeviceContext dc(&img);
    MapView view = degreeView();
    const PointLayerResult r = chiten_out(dc, view, table, settings, services);
    dc.end();
    benchmark::DoNotOptimize(r.label15);
  }
};

// The label masks and fonts LK keeps are kept for the process: a first drawing, not
// timed, makes them, so that neither benchmark pays for them because it runs first and the
// two differ by the declinations alone.
void drawLayer(benchmark::State& state, bool programModel) {
  LayerDrawing layer;
  PointLayerServices services;
  if (!programModel) services.declination = [](double, double) { return std::optional<double>(-7.3); };
  layer.draw(services);
  for (auto _ : state) layer.draw(services);
  state.SetItemsProcessed(state.iterations() * layer.table.count());
}

// With the declination of the program folder's IGRF model at every mark.
void BM_PointLayer15000(benchmark::State& state) { drawLayer(state, true); }
// The same with a fixed declination: the drawing alone.
void BM_PointLayer15000FixedDeclination(benchmark::State& state) { drawLayer(state, false); }

// Drawings after the first while the model file is unchanged, as the main window makes
// them: the file is looked at once per drawing and each mark takes the declination kept
// with its reading. Argument 1: the program folder's model; 0: a fixed declination, the
// same drawing with no model at all, so the two differ by what the declinations cost.
// `requests` counts the declinations computed per drawing.
void BM_PointLayer15000KeptDeclinations(benchmark::State& state) {
  const bool programModel = state.range(0) == 1;
  LayerDrawing layer;
  PointReadingCache readings;
  readings.setDeclinationSource(1);
  const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/igrf10.coef");
  qint64 requests = 0;
  auto draw = [&] {
    std::optional<modFunction::DeclinationModel> model;
    if (programModel) model.emplace(path);
    PointLayerServices services;
    services.declination = [&](double lat, double lon) {
      ++requests;
      return model ? model->at(lat, lon) : std::optional<double>(-7.3);
    };
    services.readings = &readings;
    layer.draw(services);
  };
  draw();  // the first drawing computes every declination
  requests = 0;
  for (auto _ : state) draw();
  state.counters["requests"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * layer.table.count());
}

QString nmea(int second) {
  const double lat = 3500 + (second % 3600) * 0.0005, lon = 13930 + (second / 3600) * 0.01;
  const QString body = QStringLiteral("GPGGA,%1,%2,N,%3,E,1,08,0.9,45.0,M,39.0,M,,")
                           .arg(second % 86400, 6, 10, QLatin1Char('0'))
                           .arg(lat, 0, 'f', 4)
                           .arg(lon, 0, 'f', 4);
  unsigned sum = 0;
  for (QChar c : body) sum ^= c.unicode();
  return QLatin1Char('$') + body + QStringLiteral("*%1").arg(sum, 2, 16, QLatin1Char('0')).toUpper();
}

struct DayLog {
  QTemporaryDir dir;
  QString data = dir.filePath(QStringLiteral("data"));
  DayLog() {
    QDir().mkpath(data + QStringLiteral("/chisou_men"));
    const QString log = dir.filePath(QStringLiteral("day.nmea"));
    QStringList lines;
    for (int s = 0; s < 86400; ++s) lines << nmea(s);
    writeLines(log, lines);
    writeLines(data + QStringLiteral("/chisou_men/keiro_out2.dat"), {log});
  }
};

// Reading and parsing the day's log, then drawing it (a cache that keeps nothing).
void BM_RouteDayFirstDraw(benchmark::State& state) {
  DayLog day;
  QImage img(1600, 1200, QImage::Format_RGB32);
  for (auto _ : state) {
    RouteLogCache cache;
    img.fill(Qt::white);
    DeviceContext dc(&img);
    MapView view = degreeView();
    drawRouteLogs(dc, view, day.data, cache);
    dc.end();
  }
  state.SetItemsProcessed(state.iterations() * 86400);
}

// A redraw while the log is unchanged: only the drawing.
void BM_RouteDayRedraw(benchmark::State& state) {
  DayLog day;
  QImage img(1600, 1200, QImage::Format_RGB32);
  RouteLogCache cache;
  for (auto _ : state) {
    img.fill(Qt::white);
    DeviceContext dc(&img);
    MapView view = degreeView();
    drawRouteLogs(dc, view, day.data, cache);
    dc.end();
  }
  if (cache.parseCount() != 1) state.SkipWithError("the log was parsed again");
  state.SetItemsProcessed(state.iterations() * 86400);
}

// Parsing alone.
void BM_RouteDayParse(benchmark::State& state) {
  DayLog day;
  const auto lines = readLines(day.dir.filePath(QStringLiteral("day.nmea")));
  for (auto _ : state) benchmark::DoNotOptimize(parseNmeaLog(*lines));
  state.SetItemsProcessed(state.iterations() * 86400);
}

}  // namespace

BENCHMARK(BM_PointLayer15000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_PointLayer15000FixedDeclination)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_PointLayer15000KeptDeclinations)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RouteDayFirstDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RouteDayRedraw)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RouteDayParse)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

int main(int argc, char** argv) {
  vantrel::bench::requireShippedData();
  // Fonts for the labels need a GUI application; no window is shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vantrel::bench::startAsTheProgram();
  QApplication app(argc, argv);
  vantrel::bench::warmAsAtFirstIdle();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
