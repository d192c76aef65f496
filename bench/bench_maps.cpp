// Opening a quarter sheet with its eight neighbours, every image 4800 x 3840 pixels, and
// repainting the sheets after a pan and after a zoom step.
#include "core/program_folder.h"
#include "core/textfile.h"
#include "maps/map_sheets.h"
#include "maps/sheet_lists.h"
#include "platform/prompter.h"
#include "state/program_state.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "program_process.h"

#include <memory>

using namespace vantrel;

namespace {

constexpr int kImageW = 4800, kImageH = 3840;

class Host : public SheetHost {
 public:
  MapCanvas Picture1;
  QListWidget List1, List2;
  MapSheets* sheets = nullptr;
  Host() {
    Picture1.resize(1280, 960);
    Picture1.ensureImageSize(Picture1.size());
  }
  QString mapFolder() const override { return programState().map_folder; }
  MapCanvas& canvas() override { return Picture1; }
  QListWidget& sheetFileList() override { return List1; }
  QListWidget& sheetNameList() override { return List2; }
  CatalogueChoice catalogueChoice() const override { return {}; }
  bool sheetGridShown() const override { return true; }
  QString labelSizeText() const override { return QStringLiteral("1"); }
  void resetScrollBars() override {}
  void setDataPathCaption(const QString&) override {}
  void redrawSheetChooser() override {}
  void hideSectionView() override {}
  void fullRedraw() override {
    Picture1.Cls();
    Grid_out(*sheets, *this);
  }
};

// A program folder with a catalogue row for 533946 and a map folder holding the quarter
// 53394600 and its eight neighbours as 24-bit BMP files.
struct World {
  QTemporaryDir dir;
  QString maps;
  ScriptedPrompter prompter;
  World() {
    qputenv("VANTREL_HOME", dir.path().toLocal8Bit());
    setPrompter(&prompter);
    maps = dir.filePath(QStringLiteral("maps"));
    QDir().mkpath(maps);
    programState().map_folder = maps;
    programState().language_mode = QStringLiteral("Japanese");
    writeLines(dir.filePath(QStringLiteral("Language.set")), {QStringLiteral("Japanese")});
    QStringList row(16);
    row[0] = QStringLiteral("533946");
    row[1] = QStringLiteral("東京東北部");
    row[7] = QStringLiteral("354000.0");    // south
    row[8] = QStringLiteral("1395230.0");   // east
    row[12] = QStringLiteral("354500.0");   // north
    row[13] = QStringLiteral("1394500.0");  // west
    writeLines(dir.filePath(QStringLiteral("ZUMEI.CSV")), {row.join(QLatin1Char(','))});
    const char* codes[] = {"53394600", "53393650", "53394605", "53393655", "53394700",
                           "53393750", "53393600", "53393605", "53393700"};
    int n = 0;
    for (const char* c : codes) {
      QImage img(kImageW, kImageH, QImage::Format_RGB32);
      img.fill(QColor::fromHsv((n++ * 40) % 360, 200, 230));
      // Some structure so that the picture is not one colour.
      for (int y = 0; y < kImageH; y += 64) img.scanLine(y)[0] = 0;
      img.save(maps + QLatin1Char('/') + QLatin1String(c) + QStringLiteral(".bmp"), "BMP");
    }
  }
  ~World() { setPrompter(nullptr); }
};

World& world() {
  static World w;
  return w;
}

void openQuarter(MapSheets& sheets, Host& host) {
  host.sheets = &sheets;
  zumei_read(sheets.zumei_table, {});
  fillSheetLists(&host.List1, &host.List2, world().maps, sheets.zumei_table);
  host.List2.setCurrentRow(host.List1.row(host.List1.findItems(QStringLiteral("53394600.bmp"), Qt::MatchExactly)[0]));
  List2_Click(sheets, host);
}

}  // namespace

// Every iteration loads all nine images afresh (a fresh set of holders; 24-bit BMP files are
// mapped, so this is their headers and the first drawing of what shows).
static void BM_OpenSheetWithEightNeighbours(benchmark::State& state) {
  world();
  Host host;
  for (auto _ : state) {
    auto sheets = std::make_unique<MapSheets>();
    openQuarter(*sheets, host);
    benchmark::DoNotOptimize(sheets->neighbours.neighbour_present[8]);
    state.PauseTiming();
    sheets.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenSheetWithEightNeighbours)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

// Opening the same sheet again (a view reset): nothing is decoded.
static void BM_ReopenSameSheet(benchmark::State& state) {
  world();
  Host host;
  MapSheets sheets;
  openQuarter(sheets, host);
  for (auto _ : state) {
    List2_Click(sheets, host);
    benchmark::DoNotOptimize(sheets.images.decodeCount());
  }
}
BENCHMARK(BM_ReopenSameSheet)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// A pan: clear the canvas and repaint the sheets, grids and outline from memory.
static void BM_PanRepaint(benchmark::State& state) {
  world();
  Host host;
  MapSheets sheets;
  openQuarter(sheets, host);
  double step = 750;
  for (auto _ : state) {
    sheets.map_view.pan_x += step;
    sheets.map_view.pan_y -= step / 2;
    step = -step;
    host.Picture1.Cls();
    Grid_out(sheets, host);
    host.Picture1.hDC().end();
  }
}
BENCHMARK(BM_PanRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// A zoom step in or out by 1.2 and the repaint (the scaled copies are made again).
static void BM_ZoomStepRepaint(benchmark::State& state) {
  world();
  Host host;
  MapSheets sheets;
  openQuarter(sheets, host);
  bool in = true;
  for (auto _ : state) {
    sheets.map_view.view_scale *= in ? 1.2 : 1 / 1.2;
    in = !in;
    host.Picture1.Cls();
    Grid_out(sheets, host);
    host.Picture1.hDC().end();
  }
}
BENCHMARK(BM_ZoomStepRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Deeply zoomed (x8): the images are scaled part by part where they show.
static void BM_PanRepaintZoomedIn(benchmark::State& state) {
  world();
  Host host;
  MapSheets sheets;
  openQuarter(sheets, host);
  sheets.map_view.view_scale *= 8;
  sheets.map_view.pan_x = -3000;
  sheets.map_view.pan_y = -3000;
  double step = 750;
  for (auto _ : state) {
    sheets.map_view.pan_x += step;
    step = -step;
    host.Picture1.Cls();
    Grid_out(sheets, host);
    host.Picture1.hDC().end();
  }
}
BENCHMARK(BM_PanRepaintZoomedIn)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vantrel::bench::startAsTheProgram();
  QApplication app(argc, argv);
  vantrel::bench::warmAsAtFirstIdle();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
