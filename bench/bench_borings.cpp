// Listing a folder of 5,000 boring exchange XML logs (the folder's file list and the
// listing's values of each log, as the listing button does), side by side with `grep` of
// the same three header tags over the same files in the same run (a C locale, fixed
// strings, the whole of each file). The logs hold their header alone (/0) or the header
// and 60 layers of data (about 20 kB a log) (/1). In the pairs both sides are whole
// processes started and timed alike (QProcess, wall time around it, processor time from
// the reaped child's usage): ours is this program started again to list the folder, set up
// as the program's main(). BM_ListLogs5000 times the listing inside this process.
#include "borings/boring_listing.h"
#include "core/cp932.h"
#include "platform/file_lists.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "process_times.h"
#include "program_process.h"

#include <cstdio>

using namespace vantrel;

namespace {

constexpr int kLogs = 5000;
constexpr int kLayers = 60;

// The layers of one log: depth, rock name and description, and a standard penetration test.
QString layerData(int i) {
  QString s = QStringLiteral("<岩石土区分>\r\n");
  for (int k = 0; k < kLayers; ++k)
    s += QStringLiteral("<岩石土>\r\n<岩石土_下端深度>%1.%2</岩石土_下端深度>\r\n<岩石土_岩石土名>砂質シルト</岩石土_岩石土名>\r\n"
                        "<岩石土_記事>暗灰色、貝殻片を含む。N値%3</岩石土_記事>\r\n</岩石土>\r\n"
                        "<標準貫入試験>\r\n<標準貫入試験_開始深度>%1.15</標準貫入試験_開始深度>\r\n"
                        "<標準貫入試験_打撃回数>%3</標準貫入試験_打撃回数>\r\n</標準貫入試験>\r\n")
             .arg(k)
             .arg((i + k) % 10)
             .arg((i * 7 + k) % 50);
  return s + QStringLiteral("</岩石土区分>\r\n");
}

QByteArray smallLog(int i, bool layers) {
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
                           "</標題情報>\r\n%8</ボーリング情報>\r\n")
                           .arg(i % 30)
                           .arg(i % 20)
                           .arg(i % 60)
                           .arg(i % 59)
                           .arg(i)
                           .arg(i % 900)
                           .arg(5 + i % 60)
                           .arg(layers ? layerData(i) : QString());
  return toCp932(text);
}

struct LogFolder {
  explicit LogFolder(bool layers) {
    for (int i = 0; i < kLogs; ++i) {
      QFile f(dir.filePath(QStringLiteral("B%1.XML").arg(i, 5, 10, QLatin1Char('0'))));
      if (f.open(QIODevice::WriteOnly)) f.write(smallLog(i, layers));
    }
    QFile t(tags.filePath(QStringLiteral("tags")));
    if (t.open(QIODevice::WriteOnly))
      t.write(toCp932(QStringLiteral("<調査位置住所>\n<孔口標高>\n<総掘進長>\n")));
  }
  QTemporaryDir dir, tags;
};

LogFolder& folder(bool layers) {
  static LogFolder headers(false), full(true);
  return layers ? full : headers;
}

// What the listing button does up to its cache: the file list of the folder (as the window's
// file list reads it), then each log.
int listFolder(const QString& path) {
  const QStringList names = folderFiles(path, {QStringLiteral("*.XML")});
  const LogScan scan = scanLogs(LogFormat::Xml, path, names);
  int lines = 0;
  for (const LogCacheEntry& e : scan.entries) lines += listLine(e).isEmpty() ? 0 : 1;
  return lines;
}

// `grep` of the listing's tags in the files `names` of the folder; false when grep is
// missing or fails.
bool grepFolder(const LogFolder& f, const QStringList& names) {
  QProcess p;
  p.setWorkingDirectory(f.dir.path());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  p.setProcessEnvironment(env);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(QStringLiteral("grep"), QStringList{QStringLiteral("-F"), QStringLiteral("-h"), QStringLiteral("-f"),
                                             f.tags.filePath(QStringLiteral("tags")), QStringLiteral("--")} +
                                      names);
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Ours as a child, started as grep is; the number of logs listed, or -1.
int listAsChild(const QString& path) {
  QProcess p;
  p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--list-logs"), path});
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
  return p.readAllStandardOutput().trimmed().toInt();
}

}  // namespace

static void BM_ListLogs5000(benchmark::State& state) {
  const LogFolder& f = folder(state.range(0) != 0);
  int listed = 0;
  for (auto _ : state) listed = listFolder(f.dir.path());
  state.counters["logs"] = listed;
}
BENCHMARK(BM_ListLogs5000)->Arg(0)->Arg(1)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

static void BM_ListLogsVsGrep5000(benchmark::State& state) {
  const LogFolder& f = folder(state.range(0) != 0);
  const QString path = f.dir.path();
  if (QStandardPaths::findExecutable(QStringLiteral("grep")).isEmpty()) {
    state.SkipWithError("grep is not installed");
    return;
  }
  // Pairs with the first of each pair alternating; the counters are medians (see Pairs).
  // grep's file names, as a shell would give them, are listed once before the runs: the
  // pair compares the reading of the logs, not our listing of the folder against nothing.
  const QStringList names = QDir(path).entryList(QDir::Files, QDir::Name);
  vantrel::bench::Pairs pairs("grep");
  int listed = 0;
  bool listFirst = true;
  for (auto _ : state) {
    vantrel::bench::Spent list, grep;
    bool grepOk = true;
    for (int side = 0; side < 2; ++side) {
      const vantrel::bench::Stopwatch watch;
      if ((side == 0) == listFirst) {
        listed = listAsChild(path);
        list = watch.children();
      } else {
        grepOk = grepFolder(f, names);
        grep = watch.children();
      }
    }
    if (!grepOk || listed < 0) {
      state.SkipWithError(grepOk ? "the listing process failed" : "grep failed");
      return;
    }
    listFirst = !listFirst;
    pairs.add(list, grep);
    state.SetIterationTime(list.wallMs / 1e3);
  }
  state.counters["logs"] = listed;
  pairs.report(state);
}
BENCHMARK(BM_ListLogsVsGrep5000)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  vantrel::bench::startAsTheProgram();
  QCoreApplication app(argc, argv);
  if (argc > 2 && QByteArray(argv[1]) == "--list-logs") {
    std::printf("%d\n", listFolder(QString::fromLocal8Bit(argv[2])));
    return 0;
  }
  vantrel::bench::warmAsAtFirstIdle();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
