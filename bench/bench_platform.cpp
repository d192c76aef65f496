// Decoding one map sheet, a 4800 x 3840 BMP file, 24-bit and 8-bit palettised: Qt's
// reader against the direct BMP reader (from the file, and from bytes already in memory).
// Every large allocation is given fresh memory, as on the first opening of a sheet: by
// default the allocator would hand the next picture the pages the last one just freed, which
// hides the cost of touching new memory (most of a decode's time on this machine).
#include "platform/bmp_read.h"
#include "platform/image_io.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace vantrel;

namespace {

constexpr int kImageW = 4800, kImageH = 3840;

struct Files {
  QTemporaryDir dir;
  QString rgb, indexed;
  QByteArray rgbBytes, indexedBytes;
  Files() {
    rgb = dir.filePath(QStringLiteral("sheet24.bmp"));
    indexed = dir.filePath(QStringLiteral("sheet8.bmp"));
    QImage img(kImageW, kImageH, QImage::Format_RGB32);
    for (int y = 0; y < kImageH; ++y) {
      auto* p = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < kImageW; ++x) p[x] = qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, (x ^ y) & 0xFF);
    }
    img.save(rgb, "BMP");
    QImage pal(kImageW, kImageH, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i) table << qRgb(i, 255 - i, (i * 13) & 0xFF);
    pal.setColorTable(table);
    for (int y = 0; y < kImageH; ++y) {
      uchar* p = pal.scanLine(y);
      for (int x = 0; x < kImageW; ++x) p[x] = uchar((x + y * 5) & 0xFF);
    }
    pal.save(indexed, "BMP");
    rgbBytes = readAll(rgb);
    indexedBytes = readAll(indexed);
  }
  static QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

Files& files() {
  static Files f;
  return f;
}

void qtReader(benchmark::State& state, const QString& path) {
  for (auto _ : state) {
    QImageReader r(path);
    r.setAllocationLimit(512);
    QImage img = r.read();
    if (img.isNull()) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(img.constBits());
  }
}

void direct(benchmark::State& state, const QString& path) {
  for (auto _ : state) {
    QImage img = loadImage(path);
    if (img.isNull()) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(img.constBits());
  }
}

void fromMemory(benchmark::State& state, const QByteArray& bytes) {
  for (auto _ : state) {
    QImage img = decodeBmp(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    if (img.isNull()) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(img.constBits());
  }
}

}  // namespace

static void BM_Bmp24_QtReader(benchmark::State& state) { qtReader(state, files().rgb); }
BENCHMARK(BM_Bmp24_QtReader)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
static void BM_Bmp24_Direct(benchmark::State& state) { direct(state, files().rgb); }
BENCHMARK(BM_Bmp24_Direct)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
static void BM_Bmp24_DirectFromMemory(benchmark::State& state) { fromMemory(state, files().rgbBytes); }
BENCHMARK(BM_Bmp24_DirectFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

static void BM_Bmp8_QtReader(benchmark::State& state) { qtReader(state, files().indexed); }
BENCHMARK(BM_Bmp8_QtReader)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
static void BM_Bmp8_Direct(benchmark::State& state) { direct(state, files().indexed); }
BENCHMARK(BM_Bmp8_Direct)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
static void BM_Bmp8_DirectFromMemory(benchmark::State& state) { fromMemory(state, files().indexedBytes); }
BENCHMARK(BM_Bmp8_DirectFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
