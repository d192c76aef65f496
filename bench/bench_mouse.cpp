// A pointer move over a sheet with 15,000 points on a real main window: the readout in the
// status bar, the hover search over every point and the zoom rectangle following the
// pointer, with and without the repaint of what changed; beside it the light redraw that a
// move must never need.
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
#include <QMouseEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "program_process.h"
#include "shipped_data.h"

#include <memory>

using namespace vantrel;

namespace {


struct World {
  QTemporaryDir dir;
  ScriptedPrompter prompter;
  std::unique_ptr<frm_main> m;

  World() {
    qputenv("VANTREL_HOME", dir.path().toLocal8Bit());
    setPrompter(&prompter);
    const QString maps = dir.filePath(QStringLiteral("maps"));
    QDir().mkpath(maps + QStringLiteral("/chisou_men"));
    writeLines(dir.filePath(QStringLiteral("Language.set")), {QStringLiteral("Japanese")});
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
    const QStringList points = bench::latticePointLines([](int i) { return QStringLiteral("P%1").arg(i + 1); });
    writeLines(maps + QStringLiteral("/chisou_men/points.csv"), points);

    m = bench::surveyWindow(maps);
    m->resize(1400, 1100);
    m->show();
    m->Picture1->resize(1280, 960);
    m->setList2Text(QStringLiteral("533946"));
    QCoreApplication::processEvents();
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

void moveTo(frm_main& m, QPointF at) {
  QMouseEvent e(QEvent::MouseMove, at, m.Picture1->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(m.Picture1, &e);
}

// A zoom rectangle armed with its first corner at (100, 100).
void armRectangle(frm_main& m) {
  m.map_mouse.DragRectMode = 2;
  m.kakudai.left = m.kakudai.top = 1500;
  m.kakudai.width = m.kakudai.height = 0;
  m.kakudai.visible = true;
}

}  // namespace

// Arg 0: the move alone (handler, readout, band geometry); 1: with the repaint it asks for.
static void BM_PointerMove(benchmark::State& state) {
  frm_main& m = *world().m;
  armRectangle(m);
  const bool repaint = state.range(0) == 1;
  QCoreApplication::processEvents();
  // Every redraw draws the point layer: counting its calls shows that a move needs none.
  const auto pointLayer = m.redrawHooks.chiten_out;
  int redraws = 0;
  m.redrawHooks.chiten_out = [&](DeviceContext& dc) {
    ++redraws;
    pointLayer(dc);
  };
  int k = 0;
  for (auto _ : state) {
    // Back and forth over the lattice, between points and on them.
    moveTo(m, QPointF(300 + (k % 50) * 7.3, 250 + (k % 37) * 5.1));
    ++k;
    if (repaint) QCoreApplication::processEvents();
  }
  m.redrawHooks.chiten_out = pointLayer;
  state.counters["points"] = pointTable().count();
  state.counters["map_redraws"] = redraws;
  m.map_mouse.DragRectMode = 0;
  m.kakudai.visible = false;
}
BENCHMARK(BM_PointerMove)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// The light redraw (画面再表示) of the same sheet and points, for comparison.
static void BM_LightRedraw(benchmark::State& state) {
  frm_main& m = *world().m;
  for (auto _ : state) {
    m.redrawLight();
    m.Picture1->hDC().end();
    QCoreApplication::processEvents();
  }
  state.counters["points"] = pointTable().count();
}
BENCHMARK(BM_LightRedraw)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

int main(int argc, char** argv) {
  vantrel::bench::requireShippedData();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vantrel::bench::startAsTheProgram();
  QApplication app(argc, argv);
  vantrel::bench::warmAsAtFirstIdle();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  g_world.reset();
  return 0;
}
