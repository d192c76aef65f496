// The stereonet with a whole survey: 15,000 poles (the limbs of a fold with scatter) drawn
// with pole-density shading (Kamb), the rose diagram of strikes, the means and axes, on a
// picture of 1180 x 760 (the window's size). The first drawing computes the projections,
// the density grid and the statistics; a repeated drawing paints them again. The window's
// first drawing reads a 15,000-line stereonet plot file into a shown window.
#include "core/textfile.h"
#include "stereonet/frm_stereonet.h"
#include "stereonet/stereonet_plot.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "program_process.h"

#include <cmath>
#include <random>

using namespace vantrel;
using namespace vantrel::stereonet;

namespace {

constexpr int kPoles = 15000;

// Strike (right-hand rule) and dip of the fold's limbs: an axis plunging 15 towards 040,
// limbs dipping 20 to 70 either side, a few degrees of scatter.
std::vector<std::pair<double, double>> foldAttitudes() {
  std::mt19937 rng(44);
  std::normal_distribution<double> scatter(0, 6);
  std::uniform_real_distribution<double> dip(20, 70);
  std::vector<std::pair<double, double>> out;
  for (int i = 0; i < kPoles; ++i) {
    const double d = dip(rng) + scatter(rng);
    const double strike = (i % 2 ? 40.0 : 220.0) + scatter(rng) * 2;
    out.emplace_back(std::fmod(strike + 360, 360), std::clamp(d, 0.0, 90.0));
  }
  return out;
}

Source foldSource() {
  Source s;
  s.name = QStringLiteral("fold");
  for (auto [strike, dip] : foldAttitudes()) {
    s.planes.push_back(planeFromStrike(strike, dip));
    s.planeStyle.push_back(0);
  }
  return s;
}

PlotOptions surveyOptions() {
  PlotOptions o;
  o.greatCircles = false;  // 15,000 great circles are a black disc
  o.contours = true;
  o.rose = true;
  o.analysis = true;
  return o;
}

const QSize kWindow(1180, 760);

void BM_Stereonet15000FirstDrawing(benchmark::State& state) {
  const Source s = foldSource();
  QImage img(kWindow, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    Plotter plot;
    plot.setOptions(surveyOptions());
    plot.setSources({s});
    QPainter p(&img);
    plot.draw(p, QRectF(QPointF(0, 0), QSizeF(kWindow)));
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_Stereonet15000FirstDrawing)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_Stereonet15000RepeatedDrawing(benchmark::State& state) {
  Plotter plot;
  plot.setOptions(surveyOptions());
  plot.setSources({foldSource()});
  QImage img(kWindow, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&img);
    plot.draw(p, QRectF(QPointF(0, 0), QSizeF(kWindow)));
  }
  for (auto _ : state) {
    QPainter p(&img);
    plot.draw(p, QRectF(QPointF(0, 0), QSizeF(kWindow)));
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_Stereonet15000RepeatedDrawing)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The window's redraw with every great circle on: 15,000 planes drawn as circles, poles and
// density, drawn again as a changed choice (the rose turned off and on) redraws it.
void BM_Stereonet15000PlanesRedraw(benchmark::State& state) {
  Plotter plot;
  PlotOptions o = surveyOptions();
  o.greatCircles = true;
  plot.setOptions(o);
  plot.setSources({foldSource()});
  QImage img(kWindow, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&img);
    plot.draw(p, QRectF(QPointF(0, 0), QSizeF(kWindow)));
  }
  bool rose = true;
  for (auto _ : state) {
    o.rose = rose = !rose;
    plot.setOptions(o);
    QPainter p(&img);
    plot.draw(p, QRectF(QPointF(0, 0), QSizeF(kWindow)));
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_Stereonet15000PlanesRedraw)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The first drawing of the same, great circles included.
void BM_Stereonet15000PlanesFirstDrawing(benchmark::State& state) {
  const Source s = foldSource();
  PlotOptions o = surveyOptions();
  o.greatCircles = true;
  QImage img(kWindow, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    Plotter plot;
    plot.setOptions(o);
    plot.setSources({s});
    QPainter p(&img);
    plot.draw(p, QRectF(QPointF(0, 0), QSizeF(kWindow)));
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_Stereonet15000PlanesFirstDrawing)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The density grid alone (121 or 61 nodes a side by the number of poles).
void BM_StereonetKambGrid15000(benchmark::State& state) {
  std::vector<Vec3> v;
  for (const Plane& p : foldSource().planes) v.push_back(toVector(poleOf(p)));
  for (auto _ : state) benchmark::DoNotOptimize(density(v, Net::EqualArea, Counting::Kamb, 61).maxValue);
}
BENCHMARK(BM_StereonetKambGrid15000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_StereonetWindowFirstDrawing15000(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("survey.txt"));
  QStringList lines;
  for (auto [strike, dip] : foldAttitudes())
    lines << QStringLiteral("%1\t%2\tL\t001\t{Circle\t6\t-1\t4\t0\t-1\tRGB[255,0,0]\tRGB[120,0,0]}")
                 .arg(strike, 0, 'f', 1)
                 .arg(dip, 0, 'f', 1);
  writeLines(path, lines);
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<frm_Stereonet>();
    w->GreatCircles->setChecked(false);
    w->Contours->setChecked(true);
    w->show();
    QApplication::processEvents();
    state.ResumeTiming();
    w->addPlotFile(path);
    benchmark::DoNotOptimize(w->View->picture().constBits());
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StereonetWindowFirstDrawing15000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The window's redraw as the user sees it: a 15,000-line plot file in a shown window with
// the window's own default choices (great circles, poles, means and axes, rose), drawn again
// as a changed choice (the 10 degree net turned on and off) redraws it, with the table; and
// the same with the beta axis on, whose fold axis is computed once per change of the data.
void windowRedraw(benchmark::State& state, bool beta) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("survey.txt"));
  QStringList lines;
  for (auto [strike, dip] : foldAttitudes())
    lines << QStringLiteral("%1\t%2\tL\t001\t{Circle\t6\t-1\t4\t0\t-1\tRGB[255,0,0]\tRGB[120,0,0]}")
                 .arg(strike, 0, 'f', 1)
                 .arg(dip, 0, 'f', 1);
  writeLines(path, lines);
  frm_Stereonet w;
  w.show();
  QApplication::processEvents();
  w.addPlotFile(path);
  if (beta) w.BetaAxis->setChecked(true);
  QApplication::processEvents();
  bool on = false;
  for (auto _ : state) {
    w.TenDegreeNet->setChecked(on = !on);
    benchmark::DoNotOptimize(w.View->picture().constBits());
  }
}
void BM_StereonetWindowRedraw15000(benchmark::State& state) { windowRedraw(state, false); }
BENCHMARK(BM_StereonetWindowRedraw15000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
void BM_StereonetWindowRedrawBeta15000(benchmark::State& state) { windowRedraw(state, true); }
BENCHMARK(BM_StereonetWindowRedrawBeta15000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  vantrel::bench::startAsTheProgram();
  QApplication app(argc, argv);
  vantrel::bench::warmAsAtFirstIdle();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
