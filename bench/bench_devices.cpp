// The clinometer download of 999 records, without the line: what the program spends per
// download on the receive buffer (end search over new data only), the check that the answer
// is made of records, and the record table. Compare with the line's own time, printed as
// the counter line_seconds (9600 baud, 10 bits a byte).
// The NMEA export of 100,000 records to a file, beside gpsbabel writing NMEA of the same
// fixes from a CSV, in pairs within one run (order alternated), wall and processor time of
// each side. In the pairs both sides are whole processes timed alike (wait4): ours is this
// program started again as a converter (set up as the program's main(), the record file
// read, the NME file written), gpsbabel its own CSV to NMEA.
#include "devices/nmea_matching.h"
#include "devices/receive_buffer.h"
#include "devices/record_table.h"
#include "tiltrak_simulator.h"

#include "core/textfile.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include "process_times.h"
#include "program_process.h"


#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

using namespace vantrel;

namespace {

QByteArray answer999() {
  QByteArray a;
  for (int i = 1; i <= 999; ++i) a += QByteArray::fromStdString(tiltrak_sim::Simulator::recordLine(i)) + "\r\n";
  return a + "END\r\n";
}

// 96 bytes arrive per 100 ms poll at 9600 baud.
void BM_Receive999(benchmark::State& state) {
  const QByteArray a = answer999();
  for (auto _ : state) {
    tiltrak::ReceiveBuffer buf;
    for (qsizetype at = 0; at < a.size() && !buf.hasEnd(); at += 96) buf.append(a.mid(at, 96));
    benchmark::DoNotOptimize(tiltrak::answerLooksLikeRecords(buf.answer()));
  }
  state.counters["bytes"] = static_cast<double>(a.size());
  state.counters["line_seconds"] = static_cast<double>(a.size()) * 10 / 9600;
}
BENCHMARK(BM_Receive999)->Unit(benchmark::kMillisecond);

void BM_RecordTable999(benchmark::State& state) {
  const QString text = QString::fromLatin1(answer999());
  for (auto _ : state) benchmark::DoNotOptimize(tiltrak::recordTable(text, QStringLiteral("-7")));
}
BENCHMARK(BM_RecordTable999)->Unit(benchmark::kMillisecond);

constexpr int kFixes = 100000;

// 100,000 records one second apart from 22:00 on 31 December (across midnight and the year
// end), each with a position; the same fixes in UTC as gpsbabel's CSV.
struct ExportDay {
  QTemporaryDir dir;
  QStringList records;
  QString csv;
  QString recordFile;  // the records as the record list holds them, one a line
  ExportDay() {
    QStringList rows{QStringLiteral("lat,lon,utc_d,utc_t")};
    const QDateTime start(QDate(2008, 12, 31), QTime(22, 0), Qt::UTC);
    for (int i = 0; i < kFixes; ++i) {
      const QDateTime t = start.addSecs(i);
      const int latMin = 39000 + i % 1000, lonMin = 45000 + i % 997;
      const QString lat = QStringLiteral("35%1.%2").arg(latMin / 1000, 2, 10, QLatin1Char('0')).arg(latMin % 1000 * 10, 4, 10, QLatin1Char('0'));
      const QString lon = QStringLiteral("139%1.%2").arg(lonMin / 1000, 2, 10, QLatin1Char('0')).arg(lonMin % 1000 * 10, 4, 10, QLatin1Char('0'));
      records << QStringLiteral("%1,P,N30E,45E,3,,,%2,1,0,0,N23E,45E,3,,,-7,%3,N,%4,E,-7")
                     .arg(i + 1)
                     .arg(t.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")), lat, lon);
      const QDateTime utc = t.addSecs(-9 * 3600);
      rows << QStringLiteral("%1,%2,%3,%4")
                  .arg(35 + latMin / 60000.0, 0, 'f', 7)
                  .arg(139 + lonMin / 60000.0, 0, 'f', 7)
                  .arg(utc.toString(QStringLiteral("yyyy/MM/dd")), utc.toString(QStringLiteral("HH:mm:ss")));
    }
    csv = dir.filePath(QStringLiteral("fixes.csv"));
    writeLines(csv, rows);
    recordFile = dir.filePath(QStringLiteral("records.csv"));
    writeLines(recordFile, records);
  }
};

const ExportDay& exportDay() {
  static const ExportDay day;
  return day;
}

// As the window does once the file is chosen: the export, then the file saved whole.
bool vantrelExport(const ExportDay& day) {
  const tiltrak::NmeaExport e = tiltrak::nmeaExport(day.records, 9, 0);
  return e.exported == kFixes && writeBytes(day.dir.filePath(QStringLiteral("ours.NME")), e.bytes);
}

using vantrel::bench::Spent;

std::string g_self;  // this program, started again for our side of the pairs

// The child's work: the record file read, the export, the NME file saved whole.
int exportAsChild(const QString& records, const QString& out) {
  const std::optional<QStringList> lines = readLines(records);
  if (!lines) return 1;
  const tiltrak::NmeaExport e = tiltrak::nmeaExport(*lines, 9, 0);
  return e.exported == kFixes && writeBytes(out, e.bytes) ? 0 : 1;
}

// Ours as a child, timed as gpsbabel is: wall time around it, processor time from wait4.
Spent timeOurs(const ExportDay& day, bool& ok) {
  const std::string in = day.recordFile.toStdString(), out = day.dir.filePath(QStringLiteral("ours.NME")).toStdString();
  const vantrel::bench::Stopwatch watch;
  double cpu = 0;
  ok = vantrel::bench::runChild({g_self, "--nmea-export", in, out}, &cpu) && ok;
  return {watch.wallMs(), cpu};
}

// gpsbabel as a child; its processor time from wait4.
Spent timeGpsbabel(const ExportDay& day, bool& ok) {
  const std::string in = day.csv.toStdString(), out = day.dir.filePath(QStringLiteral("babel.nme")).toStdString();
  const vantrel::bench::Stopwatch watch;
  double cpu = 0;
  ok = vantrel::bench::runChild({"gpsbabel", "-i", "unicsv", "-f", in, "-x", "transform,trk=wpt,del", "-o", "nmea", "-F", out},
                                &cpu) &&
       ok;
  return {watch.wallMs(), cpu};
}

// Ours alone: Time is wall, CPU is the whole process's processor time.
void BM_NmeaExport100000(benchmark::State& state) {
  const ExportDay& day = exportDay();
  for (auto _ : state)
    if (!vantrelExport(day)) state.SkipWithError("the export failed");
}
BENCHMARK(BM_NmeaExport100000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// One iteration is a pair, ours and gpsbabel, the first of the pair alternating. Counters
// are medians over the pairs: each side's wall and processor time, and per-pair ratios
// ours / gpsbabel (below 1: ours is faster).
void BM_NmeaExport100000_VsGpsbabel(benchmark::State& state) {
  const ExportDay& day = exportDay();
  vantrel::bench::Pairs pairs("gpsbabel");
  bool ok = true;
  for (auto _ : state) {
    Spent ours, babel;
    if (pairs.oursFirst()) {
      ours = timeOurs(day, ok);
      babel = timeGpsbabel(day, ok);
    } else {
      babel = timeGpsbabel(day, ok);
      ours = timeOurs(day, ok);
    }
    pairs.add(ours, babel);
  }
  if (!ok) state.SkipWithError("an export or gpsbabel failed (is the Debian package gpsbabel installed?)");
  pairs.report(state);
  vantrel::bench::reportLoad(state);
}
BENCHMARK(BM_NmeaExport100000_VsGpsbabel)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  vantrel::bench::startAsTheProgram();
  if (argc > 3 && std::string(argv[1]) == "--nmea-export")
    return exportAsChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  std::error_code why;
  g_self = std::filesystem::read_symlink("/proc/self/exe", why).string();
  vantrel::bench::warmAsAtFirstIdle();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
