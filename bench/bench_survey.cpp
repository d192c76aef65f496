// A big survey on a real main window: a quarter sheet with its eight neighbours (nine
// 24-bit images of 4800 x 3840), 15,000 points with marks and number labels (15,000
// distinct label texts: each point's registration number), 1,000 fault planes, a 100 x 100
// node grid and a 1280 x 960 canvas. It measures the light redraw after a pan and the full
// redraw, each repeated and as the first after the sheet was opened again and the point
// file changed (the label masks and fonts kept by LK stay: those drawings are not a first
// drawing of the labels); the first full redraw and the first drawing of the 15,000 labels
// in a new process, each beside plain QPainter::drawText of the same labels in a new
// process; the pan on the shown window with its painting; the peak memory of a process
// that opens the nine sheets (also as 8-bit and 1-bit images); and the start-up to the
// first window with a full-size TKY2JGD.par against an empty Qt main window started the
// same way in the same run.
#include "core/prompter.h"
#include "core/textfile.h"
#include "maps/device_context.h"
#include "maps/primitives.h"
#include "platform/image_io.h"
#include "platform/process_memory.h"
#include "platform/program_style.h"
#include "points/point_files.h"
#include "points/point_record.h"
#include "points/point_table.h"
#include "process_times.h"
#include "program_process.h"
#include "shell/frm_main.h"
#include "state/program_state.h"
#include "private_display.h"
#include "survey_data.h"
#include "survey_window.h"
#include "shipped_data.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vantrel;

namespace {

constexpr int kImageW = 4800, kImageH = 3840;
const char* const kQuarters[] = {"53394600", "53393650", "53394605", "53393655", "53394700",
                                 "53393750", "53393600", "53393605", "53393700"};

QString g_self;  // this program, started again for the start-up and memory measurements

// One sheet image of `bits` per pixel (24, 8 or 1): a plain colour with a dark dot every
// 48 rows.
QImage sheetImage(int n, int bits) {
  if (bits == 24) {
    QImage img(kImageW, kImageH, QImage::Format_RGB888);
    img.fill(QColor::fromHsv((n * 40) % 360, 120, 230));
    for (int y = 0; y < kImageH; y += 48) img.scanLine(y)[3 * (y % kImageW)] = 0;  // some structure
    return img;
  }
  QImage img(kImageW, kImageH, bits == 8 ? QImage::Format_Indexed8 : QImage::Format_Mono);
  QList<QRgb> table;
  for (int i = 0; i < (bits == 8 ? 256 : 2); ++i) table << QColor::fromHsv((i * 40) % 360, 120, 230 - i % 2 * 200).rgb();
  img.setColorTable(table);
  img.fill(bits == 8 ? static_cast<uint>(n * 2) : 0u);
  for (int y = 0; y < kImageH; y += 48) img.setPixel(y % kImageW, y, 1);
  return img;
}

// The program folder: catalogue, nine sheet images, point file, fault planes, settings.
void makeSurvey(const QString& home, int bits = 24) {
  const QString maps = home + QStringLiteral("/maps");
  QDir().mkpath(maps + QStringLiteral("/chisou_men"));
  writeLines(home + QStringLiteral("/Language.set"), {QStringLiteral("English")});
  QStringList row(16);
  row[0] = row[1] = QStringLiteral("533946");
  row[9] = QStringLiteral("354000.0");
  row[10] = QStringLiteral("1395230.0");
  row[14] = QStringLiteral("354500.0");
  row[15] = QStringLiteral("1394500.0");
  writeLines(home + QStringLiteral("/ZUMEI.CSV"), {row.join(QLatin1Char(','))});
  int n = 0;
  for (const char* c : kQuarters)
    saveImage(sheetImage(n++, bits), maps + QLatin1Char('/') + QLatin1String(c) + QStringLiteral(".bmp"),
              QStringLiteral("BMP"));
  // Registration numbers without "-9999" (a line holding it is skipped); labels repeat.
  const QStringList points = bench::latticePointLines([](int i) {
    return QStringLiteral("261213%1*%2").arg(i + 1, 5, 10, QLatin1Char('0')).arg(i % 40 + 1);
  });
  writeLines(maps + QStringLiteral("/chisou_men/points.csv"), points);
  const QStringList planes = bench::latticePlaneLines();
  writeLines(maps + QStringLiteral("/chisou_men/53394600.flt"), planes);
}

// The main window with the survey open, the quarter 53394600 shown with its neighbours.
struct World {
  QTemporaryDir dir;
  QString home;
  ScriptedPrompter prompter;
  std::unique_ptr<frm_main> m;
  std::function<void(DeviceContext&)> chiten_out;
  QByteArray pointBytes[2];
  int pointState = 0;

  // A new survey, or the one already in `existing`; `open`: the quarter 53394600 opened.
  explicit World(const QString& existing = {}, bool open = true) : home(existing.isEmpty() ? dir.path() : existing) {
    qputenv("VANTREL_HOME", home.toLocal8Bit());
    setPrompter(&prompter);
    if (existing.isEmpty()) makeSurvey(home);
    const QString maps = home + QStringLiteral("/maps");
    m = bench::surveyWindow(maps);
    m->Picture1->resize(1280, 960);
    const auto found = m->List1->findItems(QStringLiteral("53394600.bmp"), Qt::MatchExactly);
    if (found.isEmpty()) std::abort();
    sheetName = m->List2->item(m->List1->row(found.first()))->text();
    if (open) m->setList2Text(sheetName);
    chiten_out = m->redrawHooks.chiten_out;
  }
  QString sheetName;  // the quarter's row in the sheet list
  ~World() {
    m.reset();
    setPrompter(nullptr);
  }
  // 0: no points; 1: symbols and strike-and-dip marks; 2: with number labels as well.
  void pointLayer(int64_t level) {
    m->redrawHooks.chiten_out = level == 0 ? nullptr : chiten_out;
    m->Check5->setChecked(level >= 1);
    m->Check2->setChecked(level >= 2);
  }
  QString pointFile() const { return home + QStringLiteral("/maps/chisou_men/points.csv"); }
  // What the drawings before left in the window: the sheets' scaled copies, and the
  // readings kept per point (one number changed). The label masks and fonts LK keeps for
  // the process stay: a first drawing of the labels needs a new process.
  void forgetDrawings() {
    m->Picture1->resize(1281, 960);
    m->Picture1->resize(1280, 960);
    m->setList2Text(m->List2->currentItem()->text());
    // Both versions of the point file are read the first time they are needed: a process
    // timed as the program's first view does not read its point file twice.
    if (pointBytes[0].isEmpty()) {
      QFile f(pointFile());
      f.open(QIODevice::ReadOnly);
      pointBytes[0] = f.readAll();
      pointBytes[1] = pointBytes[0];
      pointBytes[1].replace(pointBytes[1].indexOf("*1,"), 3, "*9,");
    }
    pointState = 1 - pointState;  // one number label changed
    QFile f(pointFile());
    f.open(QIODevice::WriteOnly);
    f.write(pointBytes[pointState]);
  }
};

std::unique_ptr<World> g_world;
World& world() {
  if (!g_world) g_world = std::make_unique<World>();
  return *g_world;
}

// The process's processor time in milliseconds (every thread): a pan's own work, beside
// its wall time, which on a loaded machine includes the waits for a processor.
double processCpuMillis() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// One arrow step of the horizontal scroll bar, right or left.
void panStep(frm_main& m, int step) {
  m.HScroll1_GotFocus();
  m.HScroll1->setValue(m.HScroll1->value() + step);
  m.Picture1->hDC().end();
}

}  // namespace

// Goal: under 16 ms with labels. Every drawing after the first of its view.
static void BM_SurveyPanRedraw(benchmark::State& state) {
  World& w = world();
  w.pointLayer(state.range(0));
  w.m->redraw_mode = 0;
  w.m->Gamen_out();
  int step = 100;
  panStep(*w.m, step);  // both views drawn once
  const double cpu0 = processCpuMillis();
  for (auto _ : state) {
    step = -step;
    panStep(*w.m, step);
  }
  state.counters["process_cpu_ms_per_pan"] = (processCpuMillis() - cpu0) / static_cast<double>(state.iterations());
  state.counters["points"] = pointTable().count();
  state.counters["planes"] = w.m->fault_planes.count();
}
BENCHMARK(BM_SurveyPanRedraw)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The same pan on the shown window: each step also paints the canvas to the screen.
static void BM_SurveyPanRedrawShown(benchmark::State& state) {
  World& w = world();
  w.pointLayer(state.range(0));
  w.m->show();
  QApplication::processEvents();
  w.m->redraw_mode = 0;
  w.m->Gamen_out();
  int step = 100;
  panStep(*w.m, step);
  w.m->Picture1->repaint();
  const double cpu0 = processCpuMillis();
  for (auto _ : state) {
    step = -step;
    panStep(*w.m, step);
    w.m->Picture1->repaint();
  }
  state.counters["process_cpu_ms_per_pan"] = (processCpuMillis() - cpu0) / static_cast<double>(state.iterations());
  w.m->hide();
}
BENCHMARK(BM_SurveyPanRedrawShown)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The first pan after the sheet was opened again and the survey drawn once (same process).
static void BM_SurveyFirstPanRedraw(benchmark::State& state) {
  World& w = world();
  w.pointLayer(state.range(0));
  w.m->redraw_mode = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.forgetDrawings();
    w.m->Gamen_out();
    w.m->Picture1->hDC().end();
    state.ResumeTiming();
    panStep(*w.m, 100);
  }
}
BENCHMARK(BM_SurveyFirstPanRedraw)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();

// Goal: under 100 ms. The full redraw (Gamen_out) of an unchanged survey, again and again.
static void BM_SurveyFullRedraw(benchmark::State& state) {
  World& w = world();
  w.pointLayer(state.range(0));
  w.m->redraw_mode = 0;
  w.m->Gamen_out();
  for (auto _ : state) {
    w.m->Gamen_out();
    w.m->Picture1->hDC().end();
  }
  state.counters["points"] = pointTable().count();
}
BENCHMARK(BM_SurveyFullRedraw)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The full redraw after the sheet was opened again and the point file changed (same
// process: LK's label masks kept).
static void BM_SurveyFirstFullRedraw(benchmark::State& state) {
  World& w = world();
  w.pointLayer(state.range(0));
  w.m->redraw_mode = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.forgetDrawings();
    state.ResumeTiming();
    w.m->Gamen_out();
    w.m->Picture1->hDC().end();
  }
}
BENCHMARK(BM_SurveyFirstFullRedraw)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();

namespace {

// The survey's number labels: each point's registration number, drawn by LK at the
// survey's label size (20 at the canvas's display factor of 0.5) on a lattice over a
// 1280 x 960 canvas, as the point layer places them.
constexpr int kLabelSize = 20;
QString labelText(int i) { return QStringLiteral("261213%1").arg(i + 1, 5, 10, QLatin1Char('0')); }
// In LK's units, twice the canvas's pixels.
QPoint labelPlace(int i) {
  return {20 + (i % bench::kColumns) * 2520 / bench::kColumns, 20 + (i / bench::kColumns) * 1880 / bench::kRows};
}

// The process's processor time in milliseconds, over all its threads: on a loaded machine
// the wall time of a drawing includes the waits for a processor.
double cpuMillis() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct ChildTimes {
  double wall = -1, cpu = -1;
};

// Starts this program again as `role`, with the program folder `home`, on `platform`.
void startChild(QProcess& p, const QString& role, const QString& home,
                const QString& platform = QStringLiteral("offscreen")) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VANTREL_HOME"), home);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  p.setProcessEnvironment(env);
  p.start(g_self, {role});
}

// What this program run again as `role` printed, once it ended.
QByteArray childOutput(const QString& role, const QString& home) {
  QProcess p;
  startChild(p, role, home);
  p.waitForFinished(300000);
  return p.readAllStandardOutput().trimmed();
}

// Runs this program again as `role` with the program folder `home` and returns the
// milliseconds it prints (what it timed inside itself: wall time, then processor time);
// -1 when it printed none.
ChildTimes childMillis(const QString& role, const QString& home) {
  const QList<QByteArray> f = childOutput(role, home).split(' ');
  bool ok1 = false, ok2 = false;
  ChildTimes t;
  if (f.size() == 2) t = {f[0].toDouble(&ok1), f[1].toDouble(&ok2)};
  return ok1 && ok2 ? t : ChildTimes{};
}

// Runs this program again as `role` and times the whole process as `cat` is timed: wall
// time from its start to its end, processor time of the reaped child. Empty when the child
// did not say it drew the survey.
ChildTimes wholeProcess(const QString& role, const QString& home) {
  QProcess p;
  const bench::Stopwatch watch;
  startChild(p, role, home);
  const bool ended = p.waitForFinished(300000);
  const ChildTimes spent{watch.wallMs(), watch.children().cpuMs};
  const bool drawn = ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
                     !p.readAllStandardOutput().trimmed().isEmpty();
  return drawn ? spent : ChildTimes{};
}

using bench::median;

// Ours beside a peer, the first of each pair alternating, each timed inside its own process.
// Counters (bench::Pairs): medians over the pairs of each side's wall and processor time and
// of the per-pair ratios ours / peer.
void inPairs(benchmark::State& state, const char* peerName, const std::function<ChildTimes()>& ours,
             const std::function<ChildTimes()>& peer, const char* oursFailed, const char* peerFailed) {
  bench::Pairs pairs(peerName);
  for (auto _ : state) {
    ChildTimes a, b;
    if (pairs.oursFirst()) {
      a = ours();
      b = peer();
    } else {
      b = peer();
      a = ours();
    }
    if (a.wall < 0 || b.wall < 0) {
      state.SkipWithError(a.wall < 0 ? oursFailed : peerFailed);
      return;
    }
    pairs.add({a.wall, a.cpu}, {b.wall, b.cpu});
    state.SetIterationTime(a.wall / 1000);
  }
  pairs.report(state);
  bench::reportLoad(state);
}

// A role's time beside the peer's, both in new processes.
void againstPeer(benchmark::State& state, const QString& role, const QString& peer, const QString& home) {
  inPairs(
      state, "drawText", [&] { return childMillis(role, home); }, [&] { return childMillis(peer, home); },
      "a measuring process failed", "a measuring process failed");
}

}  // namespace

// Goal: under 100 ms and within 1.5 x plain drawText of the same labels. The first drawing
// of the survey in a new process, as the user gets it: nothing drawn before, the labels
// ticked, the time from the sheet chosen in the sheet list to the drawn map (the child
// role is that of BM_OpenSurveyFromSheetListNewProcess_VsCat/2). Opening the sheet draws
// the map, so a redraw timed after the opening would be the second drawing.
static void BM_FirstFullRedrawNewProcess(benchmark::State& state) {
  againstPeer(state, QStringLiteral("--first-redraw"), QStringLiteral("--first-drawtext"), world().home);
}
BENCHMARK(BM_FirstFullRedrawNewProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// Goal: under 16 ms like every other pan. In a new process: the survey drawn, five zoom
// steps in (each a redraw), then three pans; the time is the slowest of the three, the
// counters each pan's mean wall and processor time.
static void BM_FirstPansAfterDeepZoomNewProcess(benchmark::State& state) {
  const QString home = world().home;
  double wall[3] = {}, cpu[3] = {};
  for (auto _ : state) {
    const QList<QByteArray> f = childOutput(QStringLiteral("--deep-zoom-pans"), home).split(' ');
    if (f.size() != 6) {
      state.SkipWithError("the measuring process failed");
      return;
    }
    double slowest = 0;
    for (int i = 0; i < 3; ++i) {
      wall[i] += f[2 * i].toDouble();
      cpu[i] += f[2 * i + 1].toDouble();
      slowest = std::max(slowest, f[2 * i].toDouble());
    }
    state.SetIterationTime(slowest / 1000);
  }
  const double n = static_cast<double>(state.iterations());
  for (int i = 0; i < 3; ++i) {
    state.counters["pan" + std::to_string(i + 1) + "_ms"] = wall[i] / n;
    state.counters["pan" + std::to_string(i + 1) + "_cpu_ms"] = cpu[i] / n;
  }
}
BENCHMARK(BM_FirstPansAfterDeepZoomNewProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The 15,000 labels alone, drawn by LK onto a fresh canvas in a new process.
static void BM_FirstLabelsNewProcess(benchmark::State& state) {
  againstPeer(state, QStringLiteral("--first-labels"), QStringLiteral("--first-drawtext"), world().home);
}
BENCHMARK(BM_FirstLabelsNewProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

namespace {

// A full-size TKY2JGD.par: 392,000 nodes over Japan's squares.
void writeFullGrid(const QString& path) {
  QByteArray b = "JGD2000-TokyoDatum Ver.2.1.2\r\nMeshCode dB(sec) dL(sec)\r\n";
  b.reserve(392000 * 30 + 100);
  char line[64];
  for (int i = 0; i < 392000; ++i) {
    const int p = 30 + i / 6400, u = 22 + (i / 100) % 64, rc = i % 100;
    const int n = std::snprintf(line, sizeof line, "%02d%02d%02d%02d %9.5f %9.5f\r\n", p, u, rc / 10 * 10 + rc % 8,
                                (i * 7) % 100, 10.0 + (i % 997) * 0.001, -12.0 + (i % 991) * 0.001);
    b.append(line, n);
  }
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(b);
}

// Starts this program again as `role` with the program folder `home` on `platform`: the
// milliseconds until it says its first window is shown, and its processor time (the whole
// child, which ends as soon as it has said so).
ChildTimes startUntilShown(const QString& role, const QString& home, const QString& platform = QStringLiteral("offscreen")) {
  QProcess p;
  const bench::Stopwatch watch;
  startChild(p, role, home, platform);
  while (!p.canReadLine() && p.waitForReadyRead(30000)) {
  }
  const double ms = watch.wallMs();
  p.waitForFinished(60000);
  return {ms, watch.children().cpuMs};
}

// New processes one after another; Time is their wall time, the counter their processor time.
void startsInTurn(benchmark::State& state, const QString& role, const QString& home) {
  std::vector<double> cpu;
  for (auto _ : state) {
    const ChildTimes t = startUntilShown(role, home);
    cpu.push_back(t.cpu);
    state.SetIterationTime(t.wall / 1000);
  }
  state.counters["cpu_ms"] = median(cpu);
  bench::reportLoad(state);
}

struct StartHome {
  QTemporaryDir dir, noGrid;
  StartHome() {
    writeLines(dir.filePath(QStringLiteral("Language.set")), {QStringLiteral("English")});
    writeLines(noGrid.filePath(QStringLiteral("Language.set")), {QStringLiteral("English")});
    writeFullGrid(dir.filePath(QStringLiteral("TKY2JGD.par")));
    writeLines(dir.filePath(QStringLiteral("points.csv")), bench::latticePointLines([](int i) {
                 return QStringLiteral("261213%1").arg(i + 1, 5, 10, QLatin1Char('0'));
               }));
  }
};

StartHome& startHome() {
  static StartHome h;
  return h;
}

}  // namespace

// Goal: within 1.3 x BM_StartEmptyMainWindow. A new process, up to its shown main window.
static void BM_StartToFirstWindowWithFullDatumGrid(benchmark::State& state) {
  startsInTurn(state, QStringLiteral("--start-vantrel"), startHome().dir.path());
}
BENCHMARK(BM_StartToFirstWindowWithFullDatumGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same program folder without the grid file: what the main window costs by itself.
static void BM_StartToFirstWindowWithoutDatumGrid(benchmark::State& state) {
  startsInTurn(state, QStringLiteral("--start-vantrel"), startHome().noGrid.path());
}
BENCHMARK(BM_StartToFirstWindowWithoutDatumGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Goal: the grid adds nothing before the user's first action. A new process up to the
// first moment its event loop has nothing left to do after showing the window, with and
// without the grid file, each beside an empty Qt main window started the same way in turn
// (counters of bench::Pairs: medians of each side and of the ratios ours / the empty window's).
static void BM_StartToFirstIdle(benchmark::State& state) {
  const QString home = state.range(0) ? startHome().dir.path() : startHome().noGrid.path();
  inPairs(
      state, "empty", [&] { return startUntilShown(QStringLiteral("--idle-vantrel"), home); },
      [&] { return startUntilShown(QStringLiteral("--idle-empty"), home); }, "the program did not start",
      "the empty window did not start");
}
BENCHMARK(BM_StartToFirstIdle)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Goal: to the first paint within 1.5 x the empty window, on a display. A new process up to
// the end of its window's first painting on the display that DISPLAY names (skipped without
// one), with the grid file, beside an empty Qt main window started the same way in turn.
static void BM_StartToFirstPaintOnDisplay(benchmark::State& state) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("no display (set DISPLAY, e.g. to an Xvfb server with a window manager)");
    return;
  }
  const QString home = startHome().dir.path();
  bench::Pairs empty("empty"), sized("sized");
  for (auto _ : state) {
    const ChildTimes a = startUntilShown(QStringLiteral("--paint-vantrel"), home, QStringLiteral("xcb"));
    const ChildTimes b = startUntilShown(QStringLiteral("--paint-empty"), home, QStringLiteral("xcb"));
    // The same empty window at the main window's size: what the size alone costs (the
    // window's picture on the display is faulted in and filled at the first painting).
    const ChildTimes c = startUntilShown(QStringLiteral("--paint-empty-sized"), home, QStringLiteral("xcb"));
    empty.add({a.wall, a.cpu}, {b.wall, b.cpu});
    sized.add({a.wall, a.cpu}, {c.wall, c.cpu});
    state.SetIterationTime(a.wall / 1000);
  }
  empty.report(state);
  sized.report(state);
  bench::reportLoad(state);
}
BENCHMARK(BM_StartToFirstPaintOnDisplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Goal: under 50 ms wall for the first call. The first point-file read and save made at the
// window's first quiet moment, while the start's deferred work (the full datum grid's read,
// the heap's warming, the image formats' loading) runs beside it: a new process starts as the
// program does, shows its main window, and once nothing happened for a moment after its first
// painting reads the 15,000-point file into a fresh table and saves it, three times. The time
// is the first call's wall time from the start of that moment (what a request made then waits
// for: the window's own deferred work on its thread, then the call); the counters each call's
// own wall and processor time (the calling thread's).
static void BM_FirstReadAndSaveAtFirstIdle(benchmark::State& state) {
  const QString home = startHome().dir.path();
  double wall[3] = {}, cpu[3] = {}, fromIdle = 0;
  std::vector<double> firsts;
  for (auto _ : state) {
    const QList<QByteArray> f = childOutput(QStringLiteral("--save-at-first-idle"), home).split(' ');
    if (f.size() != 7 || f[0].toDouble() < 0) {
      state.SkipWithError("the measuring process failed");
      return;
    }
    for (int i = 0; i < 3; ++i) {
      wall[i] += f[2 * i + 1].toDouble();
      cpu[i] += f[2 * i + 2].toDouble();
    }
    fromIdle += f[0].toDouble();
    firsts.push_back(f[0].toDouble());
    state.SetIterationTime(f[0].toDouble() / 1000);
  }
  const double n = static_cast<double>(state.iterations());
  for (int i = 0; i < 3; ++i) {
    state.counters["call" + std::to_string(i + 1) + "_ms"] = wall[i] / n;
    state.counters["call" + std::to_string(i + 1) + "_cpu_ms"] = cpu[i] / n;
  }
  state.counters["call1_from_idle_ms"] = fromIdle / n;
  state.counters["call1_from_idle_slowest_ms"] = *std::max_element(firsts.begin(), firsts.end());
  bench::reportLoad(state);
}
BENCHMARK(BM_FirstReadAndSaveAtFirstIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

static void BM_StartEmptyMainWindow(benchmark::State& state) {
  startsInTurn(state, QStringLiteral("--start-empty"), startHome().dir.path());
}
BENCHMARK(BM_StartEmptyMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

namespace {

long peakKilobytes() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& l : f.readAll().split('\n'))
    if (l.startsWith("VmHWM:")) return l.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

}  // namespace

namespace {

// The peak resident memory, in MiB, of a new process that opens the survey in `home` and
// draws it with a pan.
double peakOfOpening(const QString& home) { return childOutput(QStringLiteral("--open-survey"), home).toDouble() / 1024; }

double goalMiB(int bits) { return (1.2 * 9 * kImageW * kImageH * bits / 8) / (1024.0 * 1024.0) + 100; }

}  // namespace

// Goal: at most 1.2 x the sheets' pixels at their file's depth + 100 MB (24-bit: 1.2 x
// 9 x 4800 x 3840 x 3 bytes + 100 MB = 698 MB). A new process opens the survey and draws
// it with a pan; the counter is its peak resident memory.
static void BM_PeakMemoryNineSheets(benchmark::State& state) {
  World& w = world();  // the survey's files
  for (auto _ : state) state.counters["peak_MB"] = peakOfOpening(w.home);
  state.counters["goal_MB"] = goalMiB(24);
}
BENCHMARK(BM_PeakMemoryNineSheets)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same survey with 8-bit (indexed) or 1-bit sheets, which are held at that depth.
static void BM_PeakMemoryNineSheetsAtDepth(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  makeSurvey(dir.path(), bits);
  for (auto _ : state) state.counters["peak_MB"] = peakOfOpening(dir.path());
  state.counters["goal_MB"] = goalMiB(bits);
}
BENCHMARK(BM_PeakMemoryNineSheetsAtDepth)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

namespace {

// The nine sheet files of the survey in `home`.
std::vector<QByteArray> sheetFiles(const QString& home) {
  std::vector<QByteArray> files;
  for (const char* c : kQuarters)
    files.push_back((home + QStringLiteral("/maps/") + QLatin1String(c) + QStringLiteral(".bmp")).toLocal8Bit());
  return files;
}


// `cat` of the nine sheet files to /dev/null as a child: its wall time from the start to
// its end, and its processor time from wait4.
ChildTimes catSheets(const std::vector<QByteArray>& files) {
  std::vector<std::string> args{"cat"};
  for (const QByteArray& f : files) args.push_back(f.toStdString());
  const bench::Stopwatch watch;
  double cpu = 0;
  if (!bench::runChild(args, &cpu, "/dev/null")) return {};
  return {watch.wallMs(), cpu};
}

// The sheet chosen in the sheet list as the sheet chooser chooses it (its row's name) and the
// survey drawn on the canvas: wall and processor time. -1 when the sheet and its eight
// neighbours were not all opened.
ChildTimes openFromSheetList(World& w) {
  SheetWindowHost& host = *w.m;
  QElapsedTimer t;
  const double cpu0 = cpuMillis();
  t.start();
  host.chooseSheetByName(w.sheetName);
  w.m->Picture1->hDC().end();
  const ChildTimes spent{t.nsecsElapsed() / 1e6, cpuMillis() - cpu0};
  const NeighbourSlots& n = w.m->map_sheets.neighbours;
  const bool all = w.m->map_sheets.images.hasImage(0) &&
                   std::count(n.neighbour_present.begin() + 1, n.neighbour_present.end(), 1) == 8;
  return all ? spent : ChildTimes{};
}

// Pairs of ours and `cat` of the same nine files, the first of each pair alternating, the
// files in the page cache (one untimed read before). Counters (bench::Pairs): medians over
// the pairs of each side's wall and processor time and of the per-pair ratios ours / cat.
// `oursFailed`: what is said when ours fails (read at that moment).
void pairedWithCat(benchmark::State& state, const QString& home, const std::function<ChildTimes()>& ours,
                   const char* oursFailed = "the survey was not opened") {
  const std::vector<QByteArray> files = sheetFiles(home);
  if (catSheets(files).wall < 0) {
    state.SkipWithError("cat failed");
    return;
  }
  inPairs(state, "cat", ours, [&] { return catSheets(files); }, oursFailed, "cat failed");
}

}  // namespace

// Goal: under 400 ms and within 1.5 x `cat` of the nine files. In the running program (the
// window, the point file and the labels already there): the pictures of the sheet shown
// before are freed untimed, as opening a sheet elsewhere frees them, then the quarter is
// chosen in the sheet list and the survey (nine 24-bit sheets, 15,000 labelled points)
// drawn.
static void BM_OpenSurveyFromSheetList_VsCat(benchmark::State& state) {
  World& w = world();
  w.pointLayer(2);
  w.m->redraw_mode = 0;
  pairedWithCat(state, w.home, [&w] {
    w.m->map_sheets.images.keepOnly({});
    return openFromSheetList(w);
  });
}
BENCHMARK(BM_OpenSurveyFromSheetList_VsCat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

// The same as the first thing a new process does once its window is up (the heap warmed as
// at the program's first idle moment): the time is measured inside the child, from the
// choice to the drawn map, so it leaves out the start of the program. /2: the survey with
// its labels; /0: the points not drawn (what the sheets and the rest of the redraw cost).
static void BM_OpenSurveyFromSheetListNewProcess_VsCat(benchmark::State& state) {
  const QString home = world().home;
  const QString role = state.range(0) ? QStringLiteral("--open-from-list") : QStringLiteral("--open-from-list-no-points");
  pairedWithCat(state, home, [&home, &role] { return childMillis(role, home); });
}
// The first view as a whole process, beside `cat` timed the same way: this program started
// again (set up as the program's main(), the heap warmed, the main window made with its data
// folder, point file and sheet catalogue), the quarter chosen in the sheet list, the survey
// with its 15,000 labels drawn on the canvas, and the process ended there, as the first view
// ends when the map is drawn (what a program does when the user closes it is not part of it;
// /1 times the same child ending through its destructors and exit handlers as well). The
// window is not shown: the time of the screen's painting and of the window manager is not in
// it.
static void BM_FirstViewWholeProcess_VsCat(benchmark::State& state) {
  const QString home = world().home;
  const QString role = state.range(0) ? QStringLiteral("--open-from-list") : QStringLiteral("--first-view");
  pairedWithCat(state, home, [&home, &role] { return wholeProcess(role, home); });
}
BENCHMARK(BM_FirstViewWholeProcess_VsCat)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

namespace {

// The real program started on the display `display` with the survey's program folder `home`, its
// window clicked as a user clicks it (the point layer and its number labels ticked, then the
// quarter chosen in the sheet list) and ended once the map is painted on the screen (the probe
// firstview of bench/first_paint_probe.cpp). Wall time from the start to the painted map,
// processor time from wait4; `windowMs`: to the window's first painting. Empty, with the reason
// in `why`, when it did not get there.
ChildTimes firstViewOnDisplay(const bench::PrivateDisplay& display, const QString& home, const QString& sheet,
                              double* windowMs, std::string* why) {
  const QString bin = QFileInfo(g_self).absolutePath();
  // As the user's everyday start finds it: no lock left by the probe's abrupt end, no sheet
  // remembered from a closed session, no socket of a copy that was killed.
  QFile::remove(home + QStringLiteral("/Vantrel.lock"));
  QFile::remove(home + QStringLiteral("/open_sheet.txt"));
  QTemporaryDir runtime;
  const std::vector<std::string> env = display.env(
      {"VANTREL_HOME=" + home.toStdString(), "XDG_RUNTIME_DIR=" + runtime.path().toStdString(),
       "QT_PLUGIN_PATH=" + (bin + QStringLiteral("/probe")).toStdString(), "QT_QPA_GENERIC_PLUGINS=firstview",
       "FIRST_VIEW_CLICKS=Check5;Check2;List2/" + sheet.toStdString(), "FIRST_VIEW_MAP=Picture1"});
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  const bench::Stopwatch watch;
  const pid_t pid = bench::spawnWith({.args = {(bin + QStringLiteral("/vantrel")).toStdString()}, .env = env, .out = out[1]});
  close(out[1]);
  if (!pid) {
    close(out[0]);
    *why = "vantrel did not start";
    return {};
  }
  std::string pending, window, map;
  // The mouse moved to each place and clicked, as soon as the window shows them; each button
  // after the program took the click before (a click the window manager holds for a moment
  // would otherwise end where the mouse went next).
  const auto click = [&display](const QString& id, const QString& x, const QString& y) {
    const pid_t xdotool = bench::spawnWith({.args = {"xdotool", "mousemove", "--window", id.toStdString(), x.toStdString(),
                                                     y.toStdString(), "mousedown", "1", "mouseup", "1"},
                                            .env = display.env({}),
                                            .quiet = true});
    int status = 1;
    return xdotool && waitpid(xdotool, &status, 0) == xdotool && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  bool clicked = false;
  if (bench::readLineWithin(out[0], pending, &window, 60000)) {
    *windowMs = watch.wallMs();
    // "window <id> <x> <y> ..." for Check5, Check2 and the sheet's row.
    const QStringList f = QString::fromStdString(window).split(QLatin1Char(' '));
    clicked = f.size() == 8;
    for (int i = 2; clicked && i < 6; i += 2) {
      std::string said;
      clicked = click(f[1], f[i], f[i + 1]) && bench::readLineWithin(out[0], pending, &said, 10000) &&
                said.rfind("clicked ", 0) == 0;
    }
    clicked = clicked && click(f[1], f[6], f[7]);
    if (clicked) bench::readLineWithin(out[0], pending, &map, 60000);
  }
  const double wall = watch.wallMs();
  close(out[0]);
  if (map.empty()) ::kill(pid, SIGKILL);
  int status = 0;
  rusage r{};
  wait4(pid, &status, 0, &r);
  const std::string expected = "map " + sheet.toStdString() + "|11";
  if (map != expected) {
    *why = window.empty() ? "vantrel's window did not report its first painting"
           : !clicked     ? "a click was not taken (places: " + window + ")"
                          : "the clicks did not give the painted map (\"" + map + "\", not \"" + expected + "\")";
    return {};
  }
  return {wall, bench::msOf(r.ru_utime) + bench::msOf(r.ru_stime)};
}

}  // namespace

// Goal: within 2 x `cat` in processor time and under 0.5 s on the clock. The first view as the
// user meets it: the real program started on a display of the benchmark's own (Xvfb with a
// window manager), its window clicked through the X server as soon as it is painted (the
// points and their numbers ticked, the quarter chosen in the sheet list), ended by the probe
// when the map with the nine sheets and 15,000 labels is painted on the screen. Beside it `cat`
// of the nine sheets, timed the same way (wait4), the first of each pair alternating. The
// counter window_ms is the wall time to the window's first painting.
static void BM_FirstViewOnDisplay_VsCat(benchmark::State& state) {
  const bench::PrivateDisplay display;
  if (!display.ready()) {
    state.SkipWithError(display.why().c_str());
    return;
  }
  World& w = world();
  std::vector<double> windowMs;
  char failed[1024] = "the first view failed";
  pairedWithCat(
      state, w.home,
      [&] {
        double window = 0;
        std::string why;
        const ChildTimes t = firstViewOnDisplay(display, w.home, w.sheetName, &window, &why);
        std::snprintf(failed, sizeof failed, "%s", why.c_str());
        windowMs.push_back(window);
        return t;
      },
      failed);
  if (!state.error_occurred()) state.counters["window_ms"] = median(windowMs);
}
BENCHMARK(BM_FirstViewOnDisplay_VsCat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

BENCHMARK(BM_OpenSurveyFromSheetListNewProcess_VsCat)
    ->Arg(2)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12);

int main(int argc, char** argv) {
  vantrel::bench::requireShippedData();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QByteArray role = argc > 1 ? QByteArray(argv[1]) : QByteArray();
  // Roles that stand for the program start as its main() does.
  if (role == "--start-vantrel" || role == "--open-survey" || role == "--first-redraw" || role == "--first-labels" ||
      role == "--open-from-list" || role == "--open-from-list-no-points" || role == "--first-view")
    keepFreedMemory();
  // Writes the survey into a folder, so that the child roles and the program itself
  // (VANTREL_HOME=DIR vantrel) can be run and profiled by hand: the files, and the settings the
  // main window saves once the data folder and point file are chosen.
  if (role == "--make-survey" && argc > 2) {
    QApplication app(argc, argv);
    makeSurvey(QString::fromLocal8Bit(argv[2]));
    World(QString::fromLocal8Bit(argv[2]), false);
    return 0;
  }
  if (role == "--open-from-list" || role == "--open-from-list-no-points" || role == "--first-redraw" ||
      role == "--first-view") {
    QApplication app(argc, argv);
    useProgramStyle();
    warmHeap();
    World w(qEnvironmentVariable("VANTREL_HOME"), false);
    w.pointLayer(role == "--open-from-list-no-points" ? 0 : 2);
    w.m->redraw_mode = 0;
    const ChildTimes t = openFromSheetList(w);
    if (t.wall >= 0) std::printf("%.3f %.3f\n", t.wall, t.cpu);
    std::fflush(stdout);
    // The first view ends with the map drawn.
    if (role == "--first-view") std::_Exit(t.wall >= 0 ? 0 : 1);
    return 0;
  }
  if (role == "--deep-zoom-pans") {
    keepFreedMemory();
    QApplication app(argc, argv);
    useProgramStyle();
    warmHeap();
    World w(qEnvironmentVariable("VANTREL_HOME"));
    w.pointLayer(2);
    w.m->redraw_mode = 0;
    w.m->Gamen_out();
    w.m->Picture1->hDC().end();
    for (int i = 0; i < 5; ++i) {
      w.m->Command16_Click();
      w.m->Picture1->hDC().end();
    }
    for (int i = 0; i < 3; ++i) {
      QElapsedTimer t;
      const double cpu0 = cpuMillis();
      t.start();
      panStep(*w.m, i % 2 ? -100 : 100);
      std::printf("%.3f %.3f ", t.nsecsElapsed() / 1e6, cpuMillis() - cpu0);
    }
    std::printf("\n");
    return 0;
  }
  if (role == "--first-labels" || role == "--first-drawtext") {
    QApplication app(argc, argv);
    QImage canvas(1280, 960, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QStringList texts;
    for (int i = 0; i < bench::kColumns * bench::kRows; ++i) texts << labelText(i);
    QElapsedTimer t;
    const double cpu0 = cpuMillis();
    t.start();
    if (role == "--first-labels") {
      DeviceContext dc(&canvas);
      std::vector<LabelMemo> memos(static_cast<size_t>(texts.size()));
      for (int i = 0; i < texts.size(); ++i)
        LK(dc, labelPlace(i).x(), labelPlace(i).y(), kLabelSize, kLabelSize, 0, 0, texts[i], memos[static_cast<size_t>(i)]);
      dc.end();
    } else {
      // The font LK takes for these labels, each text drawn once as it stands.
      const double f = DeviceContext().displayFactor();
      const QFont font = lkFont(static_cast<int>(std::floor(kLabelSize * 1.05 * f + 0.5)),
                                static_cast<int>(std::floor(kLabelSize * f / 2 + 0.5)), QStringLiteral("ＭＳ ゴシック"));
      QPainter p(&canvas);
      p.setFont(font);
      p.setPen(QPen(Qt::black));
      const int ascent = QFontMetrics(font).ascent();
      for (int i = 0; i < texts.size(); ++i) {
        const QPoint at(static_cast<int>(std::floor(labelPlace(i).x() * f + 0.5)),
                        static_cast<int>(std::floor(labelPlace(i).y() * f + 0.5)));
        p.drawText(at + QPoint(0, ascent), texts[i]);
      }
    }
    std::printf("%.3f %.3f\n", t.nsecsElapsed() / 1e6, cpuMillis() - cpu0);
    return 0;
  }
  if (role == "--idle-vantrel" || role == "--idle-empty") {
    if (role == "--idle-vantrel") keepFreedMemory();
    QApplication app(argc, argv);
    if (role == "--idle-vantrel") useProgramStyle();
    std::unique_ptr<QMainWindow> w;
    if (role == "--idle-vantrel") w = std::make_unique<frm_main>();
    else w = std::make_unique<QMainWindow>();
    w->show();
    // The first time the event loop would wait after the window was shown.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [] {
      std::printf("idle\n");
      std::fflush(stdout);
      std::_Exit(0);
    });
    return QApplication::exec();
  }
  if (role == "--paint-vantrel" || role == "--paint-empty" || role == "--paint-empty-sized") {
    if (role == "--paint-vantrel") keepFreedMemory();
    QApplication app(argc, argv);
    if (role == "--paint-vantrel") useProgramStyle();
    std::unique_ptr<QMainWindow> w;
    if (role == "--paint-vantrel") w = std::make_unique<frm_main>();
    else w = std::make_unique<QMainWindow>();
    if (role == "--paint-empty-sized") w->resize(1024, 768);  // the main window's first size
    // The first painting of the window: its children paint in the same pass and the
    // picture goes to the display before the event loop takes the next event.
    struct FirstPaint : QObject {
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !seen) {
          seen = true;
          QTimer::singleShot(0, [] {
            std::printf("painted\n");
            std::fflush(stdout);
            std::_Exit(0);
          });
        }
        return false;
      }
      bool seen = false;
    } first;
    w->installEventFilter(&first);
    w->show();
    return QApplication::exec();
  }
  if (role == "--save-at-first-idle") {
    keepFreedMemory();
    QApplication app(argc, argv);
    useProgramStyle();
    frm_main w;
    // The start of the first quiet moment after the first painting, when the window begins
    // the work its first view did not need: the timer's event, seen before the timer tells the
    // window.
    QElapsedTimer sinceIdle;
    struct QuietCame : QObject {
      QElapsedTimer* since = nullptr;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Timer && !since->isValid()) since->start();
        return false;
      }
    } quietCame;
    quietCame.since = &sinceIdle;
    w.firstQuietTimer().installEventFilter(&quietCame);
    // As main() does: the icon taken with that work.
    w.whenFirstQuiet([] { QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.vantrel.Vantrel"))); });
    // A request made at that moment: it waits for the window's own work on this thread, then
    // runs while the work handed to other threads goes on.
    w.whenFirstQuiet([&sinceIdle] {
      QTimer::singleShot(0, [&sinceIdle] {
        const QString in = qEnvironmentVariable("VANTREL_HOME") + QStringLiteral("/points.csv");
        const QString out = in + QStringLiteral(".saved");
        for (int i = 0; i < 3; ++i) {
          QElapsedTimer t;
          timespec c0{}, c1{};
          clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
          t.start();
          {
            PointTable table;
            chisoumen_read(table, 1, {in});
            if (!writePointFile(table, out)) std::_Exit(1);
          }
          clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
          const double cpu = static_cast<double>(c1.tv_sec - c0.tv_sec) * 1e3 +
                             static_cast<double>(c1.tv_nsec - c0.tv_nsec) / 1e6;
          if (i == 0) std::printf("%.3f ", sinceIdle.isValid() ? sinceIdle.nsecsElapsed() / 1e6 : -1.0);
          std::printf(i < 2 ? "%.3f %.3f " : "%.3f %.3f\n", t.nsecsElapsed() / 1e6, cpu);
        }
        std::fflush(stdout);
        std::_Exit(0);
      });
    });
    w.show();
    return QApplication::exec();
  }
  if (role == "--start-vantrel" || role == "--start-empty") {
    QApplication app(argc, argv);
    if (role == "--start-vantrel") useProgramStyle();
    std::unique_ptr<QMainWindow> w;
    if (role == "--start-vantrel") w = std::make_unique<frm_main>();
    else w = std::make_unique<QMainWindow>();
    w->show();
    QApplication::processEvents();
    std::printf("shown\n");
    std::fflush(stdout);
    return 0;
  }
  if (role == "--open-survey") {
    QApplication app(argc, argv);
    useProgramStyle();
    warmHeap();  // as the program does at its first idle moment: its pages count too
    {
      World w(qEnvironmentVariable("VANTREL_HOME"));
      w.pointLayer(2);
      w.m->Gamen_out();
      panStep(*w.m, 100);
      panStep(*w.m, -100);
    }
    std::printf("%ld\n", peakKilobytes());
    return 0;
  }
  vantrel::bench::startAsTheProgram();
  QApplication app(argc, argv);
  useProgramStyle();
  vantrel::bench::warmAsAtFirstIdle();
  g_self = QCoreApplication::applicationFilePath();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  g_world.reset();  // the window goes before the application
  return 0;
}
