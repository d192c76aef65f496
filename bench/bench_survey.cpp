// A big survey on a real main window: a quarter sheet with its eight neighbours (nine
// 24-bit images of 4800 x 3840), 15,000 points with marks and number labels, 1,000 fault
// planes, a 100 x 100 node grid and a 1280 x 960 canvas. It measures the light redraw after
// a pan and the full redraw, each as the first drawing (the caches of the drawings before
// cleared) and as a repeated one; the peak memory of a process that opens the nine sheets
// (also as 8-bit and 1-bit images); and the start-up to the first window with a full-size
// TKY2JGD.par against an empty Qt main window started the same way in the same run.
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
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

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

  // A new survey, or the one already in `existing`.
  explicit World(const QString& existing = {}) : home(existing.isEmpty() ? dir.path() : existing) {
    qputenv("VANTREL_HOME", home.toLocal8Bit());
    setPrompter(&prompter);
    if (existing.isEmpty()) makeSurvey(home);
    const QString maps = home + QStringLiteral("/maps");
    QFile f(pointFile());
    f.open(QIODevice::ReadOnly);
    pointBytes[0] = f.readAll();
    pointBytes[1] = pointBytes[0];
    pointBytes[1].replace(pointBytes[1].indexOf("*1,"), 3, "*9,");
    m = bench::surveyWindow(maps);
    m->Picture1->resize(1280, 960);
    const auto found = m->List1->findItems(QStringLiteral("53394600.bmp"), Qt::MatchExactly);
    if (found.isEmpty()) std::abort();
    m->setList2Text(m->List2->item(m->List1->row(found.first()))->text());
    chiten_out = m->redrawHooks.chiten_out;
  }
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
  // What the drawings before left in memory: the sheets' scaled copies, the label images,
  // the readings and declinations kept per point.
  void forgetDrawings() {
    m->Picture1->resize(1281, 960);
    m->Picture1->resize(1280, 960);
    m->setList2Text(m->List2->currentItem()->text());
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
  for (auto _ : state) {
    step = -step;
    panStep(*w.m, step);
  }
  state.counters["points"] = pointTable().count();
  state.counters["planes"] = w.m->fault_planes.count();
}
BENCHMARK(BM_SurveyPanRedraw)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// The first pan after the sheet was opened and the survey drawn once.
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
BENCHMARK(BM_SurveyFirstPanRedraw)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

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
BENCHMARK(BM_SurveyFullRedraw)->Arg(2)->Unit(benchmark::kMillisecond);

// The first full redraw after the sheet was opened and the point file changed.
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
BENCHMARK(BM_SurveyFirstFullRedraw)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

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

// Starts this program again as `role` with the program folder `home`, and returns the
// milliseconds until it says its first window is shown.
double startUntilShown(const QString& role, const QString& home) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VANTREL_HOME"), home);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  p.setProcessEnvironment(env);
  QElapsedTimer t;
  t.start();
  p.start(g_self, {role});
  while (!p.canReadLine() && p.waitForReadyRead(30000)) {
  }
  const double ms = t.nsecsElapsed() / 1e6;
  p.waitForFinished(60000);
  return ms;
}

struct StartHome {
  QTemporaryDir dir, noGrid;
  StartHome() {
    writeLines(dir.filePath(QStringLiteral("Language.set")), {QStringLiteral("English")});
    writeLines(noGrid.filePath(QStringLiteral("Language.set")), {QStringLiteral("English")});
    writeFullGrid(dir.filePath(QStringLiteral("TKY2JGD.par")));
  }
};

StartHome& startHome() {
  static StartHome h;
  return h;
}

}  // namespace

// Goal: within 1.3 x BM_StartEmptyMainWindow. A new process, up to its shown main window.
static void BM_StartToFirstWindowWithFullDatumGrid(benchmark::State& state) {
  const QString home = startHome().dir.path();
  for (auto _ : state) state.SetIterationTime(startUntilShown(QStringLiteral("--start-vantrel"), home) / 1000);
}
BENCHMARK(BM_StartToFirstWindowWithFullDatumGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same program folder without the grid file: what the main window costs by itself.
static void BM_StartToFirstWindowWithoutDatumGrid(benchmark::State& state) {
  const QString home = startHome().noGrid.path();
  for (auto _ : state) state.SetIterationTime(startUntilShown(QStringLiteral("--start-vantrel"), home) / 1000);
}
BENCHMARK(BM_StartToFirstWindowWithoutDatumGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_StartEmptyMainWindow(benchmark::State& state) {
  const QString home = startHome().dir.path();
  for (auto _ : state) state.SetIterationTime(startUntilShown(QStringLiteral("--start-empty"), home) / 1000);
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
double peakOfOpening(const QString& home) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VANTREL_HOME"), home);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  p.setProcessEnvironment(env);
  p.start(g_self, {QStringLiteral("--open-survey")});
  p.waitForFinished(300000);
  return p.readAllStandardOutput().trimmed().toDouble() / 1024;
}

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

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QByteArray role = argc > 1 ? QByteArray(argv[1]) : QByteArray();
  if (role == "--start-vantrel" || role == "--start-empty") {
    QApplication app(argc, argv);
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
  QApplication app(argc, argv);
  g_self = QCoreApplication::applicationFilePath();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  g_world.reset();  // the window goes before the application
  return 0;
}
