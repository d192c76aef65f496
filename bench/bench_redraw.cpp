// The full redraw of a sheet with 15,000 points, 1,000 fault planes and a 100 x 100 node
// grid, on a real main window: repeated on unchanged files (the point, plane, grid and cell
// files are only compared on disk with what was last read or written; the planes and
// points are drawn, the sheet repainted), and after an edit of the point file (one point's
// number changed, so the file is read again and its labels made again); and the light
// redraw after a pan.
#include "core/prompter.h"
#include "core/textfile.h"
#include "platform/image_io.h"
#include "points/point_record.h"
#include "points/point_table.h"
#include "shell/frm_main.h"
#include "state/program_state.h"
#include "survey_data.h"
#include "survey_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "program_process.h"
#include "shipped_data.h"

#include <functional>
#include <memory>

using namespace vantrel;

namespace {


struct World {
  QTemporaryDir dir;
  ScriptedPrompter prompter;
  std::unique_ptr<frm_main> m;
  QByteArray pointBytes[2];  // the point file and the same with one point's number changed
  int pointState = 0;

  World() {
    qputenv("VANTREL_HOME", dir.path().toLocal8Bit());
    setPrompter(&prompter);
    const QString maps = dir.filePath(QStringLiteral("maps"));
    QDir().mkpath(maps + QStringLiteral("/chisou_men"));
    writeLines(dir.filePath(QStringLiteral("Language.set")), {QStringLiteral("English")});
    QStringList row(16);
    row[0] = row[1] = QStringLiteral("533946");
    row[9] = QStringLiteral("354000.0");
    row[10] = QStringLiteral("1395230.0");
    row[14] = QStringLiteral("354500.0");
    row[15] = QStringLiteral("1394500.0");
    writeLines(dir.filePath(QStringLiteral("ZUMEI.CSV")), {row.join(QLatin1Char(','))});
    QImage img(2400, 1920, QImage::Format_RGB32);
    img.fill(QColor(220, 230, 200));
    saveImage(img, maps + QStringLiteral("/533946.bmp"), QStringLiteral("BMP"));

    // Points in degrees x 100000 across the sheet, row by row.
    const QStringList points = bench::latticePointLines([](int i) { return QStringLiteral("P%1").arg(i + 1); });
    writeLines(maps + QStringLiteral("/chisou_men/points.csv"), points);
    const QStringList planes = bench::latticePlaneLines();
    writeLines(maps + QStringLiteral("/chisou_men/533946.flt"), planes);

    QFile f(pointFile());
    f.open(QIODevice::ReadOnly);
    pointBytes[0] = pointBytes[1] = f.readAll();
    pointBytes[1].replace(pointBytes[1].indexOf(",P1,"), 4, ",Q1,");
    m = bench::surveyWindow(maps);
    m->Picture1->resize(1280, 960);
    m->setList2Text(QStringLiteral("533946"));
  }
  QString pointFile() const { return dir.filePath(QStringLiteral("maps/chisou_men/points.csv")); }
  // The edit: the point file written again with the other number.
  void editPointFile() {
    pointState = 1 - pointState;
    QFile f(pointFile());
    f.open(QIODevice::WriteOnly);
    f.write(pointBytes[pointState]);
  }
  ~World() {
    m.reset();
    setPrompter(nullptr);
  }
};

std::unique_ptr<World> g_world;

World& world() {
  if (!g_world) g_world = std::make_unique<World>();
  return *g_world;
}

}  // namespace

// The point layer as a benchmark argument: 0 not drawn, 1 symbols and strike-and-dip
// marks, 2 with number labels as well.
void pointLayer(frm_main& m, int64_t level, std::function<void(DeviceContext&)>& saved) {
  if (!saved) saved = m.redrawHooks.chiten_out;
  m.redrawHooks.chiten_out = level == 0 ? nullptr : saved;
  m.Check5->setChecked(level >= 1);
  m.Check2->setChecked(level >= 2);
}
std::function<void(DeviceContext&)> g_chiten_out;

static void BM_FullRedraw(benchmark::State& state) {
  frm_main& m = *world().m;
  pointLayer(m, state.range(0), g_chiten_out);
  m.redraw_mode = 0;
  for (auto _ : state) {
    m.Gamen_out();
    m.Picture1->hDC().end();
  }
  state.counters["points"] = pointTable().count();
  state.counters["planes"] = m.fault_planes.count();
}
BENCHMARK(BM_FullRedraw)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The full redraw after the point file was edited (the edit itself not timed).
static void BM_FullRedrawAfterEdit(benchmark::State& state) {
  frm_main& m = *world().m;
  pointLayer(m, state.range(0), g_chiten_out);
  m.redraw_mode = 0;
  m.Gamen_out();
  for (auto _ : state) {
    state.PauseTiming();
    world().editPointFile();
    state.ResumeTiming();
    m.Gamen_out();
    m.Picture1->hDC().end();
  }
}
BENCHMARK(BM_FullRedrawAfterEdit)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// One arrow step of the horizontal scroll bar, back and forth: the light redraw repaints
// the planes, the sheet and the points from memory.
static void BM_LightRedrawAfterPan(benchmark::State& state) {
  frm_main& m = *world().m;
  pointLayer(m, state.range(0), g_chiten_out);
  m.redraw_mode = 0;
  m.Gamen_out();
  int step = 100;
  for (auto _ : state) {
    m.HScroll1_GotFocus();
    m.HScroll1->setValue(m.HScroll1->value() + step);
    step = -step;
    m.Picture1->hDC().end();
  }
  state.counters["planes"] = m.fault_planes.count();
}
BENCHMARK(BM_LightRedrawAfterPan)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

int main(int argc, char** argv) {
  vantrel::bench::requireShippedData();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vantrel::bench::startAsTheProgram();
  QApplication app(argc, argv);
  vantrel::bench::warmAsAtFirstIdle();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  g_world.reset();  // the window goes before the application
  return 0;
}
