// Listing a folder of 50,000 small boring exchange XML logs (the folder's file list and one
// header read per log, as the listing button does), side by side with `cat` reading the
// same files to /dev/null in the same run. The counter "ratio" is listing time / cat time.
#include "borings/boring_listing.h"
#include "core/cp932.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vantrel;

namespace {

constexpr int kLogs = 50000;

QByteArray smallLog(int i) {
  const QString text = QStringLiteral(
                           "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
                           "<!DOCTYPE ボーリング情報 SYSTEM \"BED0200.DTD\">\r\n"
                           "<ボーリング情報 DTD_version=\"2.00\">\r\n<標題情報>\r\n"
                           "<調査基本情報>\r\n<調査名>県道改良に伴う地質調査</調査名>\r\n"
                           "<事業工事名>県道改良工事</事業工事名>\r\n</調査基本情報>\r\n"
                           "<調査位置>\r\n<調査位置住所>北海道札幌市中央区北%1条西%2丁目</調査位置住所>\r\n"
                           "<経度緯度情報>\r\n<経度_度>141</経度_度>\r\n<経度_分>%3</経度_分>\r\n<経度_秒>%4.5</経度_秒>\r\n"
                           "<緯度_度>43</緯度_度>\r\n<緯度_分>%3</緯度_分>\r\n<緯度_秒>%4.5</緯度_秒>\r\n</経度緯度情報>\r\n"
                           "<測地系>1</測地系>\r\n</調査位置>\r\n"
                           "<発注機関>\r\n<発注機関名称>札幌土木事務所</発注機関名称>\r\n</発注機関>\r\n"
                           "<調査期間>\r\n<調査期間_開始年月日>2005-03-15</調査期間_開始年月日>\r\n"
                           "<調査期間_終了日>2005-04-02</調査期間_終了日>\r\n</調査期間>\r\n"
                           "<調査会社>\r\n<調査会社_名称>地質調査株式会社</調査会社_名称>\r\n"
                           "<調査会社_TEL>011-000-0000</調査会社_TEL>\r\n</調査会社>\r\n"
                           "<ボーリング基本情報>\r\n<ボーリング名>No.%5</ボーリング名>\r\n"
                           "<孔口標高>%6.25</孔口標高>\r\n<総掘進長>%7.5</総掘進長>\r\n"
                           "<掘進角度>90</掘進角度>\r\n<掘進方位>0</掘進方位>\r\n</ボーリング基本情報>\r\n"
                           "<孔内水位>\r\n<孔内水位_孔内水位>-2.35</孔内水位_孔内水位>\r\n</孔内水位>\r\n"
                           "</標題情報>\r\n</ボーリング情報>\r\n")
                           .arg(i % 30)
                           .arg(i % 20)
                           .arg(i % 60)
                           .arg(i % 59)
                           .arg(i)
                           .arg(i % 900)
                           .arg(5 + i % 60);
  return toCp932(text);
}

struct LogFolder {
  LogFolder() {
    for (int i = 0; i < kLogs; ++i) {
      QFile f(dir.filePath(QStringLiteral("B%1.XML").arg(i, 5, 10, QLatin1Char('0'))));
      if (f.open(QIODevice::WriteOnly)) f.write(smallLog(i));
    }
  }
  QTemporaryDir dir;
};

LogFolder& folder() {
  static LogFolder f;
  return f;
}

// What the listing button does up to its cache: the file list of the folder, then each log.
int listFolder(const QString& path) {
  const QStringList names =
      QDir(path).entryList({QStringLiteral("*.XML")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  const LogScan scan = scanLogs(LogFormat::Xml, path, names);
  int lines = 0;
  for (const LogCacheEntry& e : scan.entries) lines += listLine(e).isEmpty() ? 0 : 1;
  return lines;
}

// `cat` of every file of the folder to /dev/null; false when cat is missing or fails.
bool catFolder(const QString& path) {
  const QStringList names = QDir(path).entryList(QDir::Files, QDir::Name);
  QProcess p;
  p.setWorkingDirectory(path);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(QStringLiteral("cat"), names);
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

static void BM_ListLogsVsCat50000(benchmark::State& state) {
  const QString path = folder().dir.path();
  if (QStandardPaths::findExecutable(QStringLiteral("cat")).isEmpty()) {
    state.SkipWithError("cat is not installed");
    return;
  }
  double listSeconds = 0, catSeconds = 0;
  int listed = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    listed = listFolder(path);
    const double l = t.nsecsElapsed() / 1e9;
    t.restart();
    if (!catFolder(path)) {
      state.SkipWithError("cat failed");
      return;
    }
    const double c = t.nsecsElapsed() / 1e9;
    listSeconds += l;
    catSeconds += c;
    state.SetIterationTime(l);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["logs"] = listed;
  state.counters["list_s"] = listSeconds / n;
  state.counters["cat_s"] = catSeconds / n;
  state.counters["ratio"] = catSeconds > 0 ? listSeconds / catSeconds : 0;
}
BENCHMARK(BM_ListLogsVsCat50000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  folder();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
