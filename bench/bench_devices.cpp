// The clinometer download of 999 records, without the line: what the program spends per
// download on the receive buffer (end search over new data only), the check that the answer
// is made of records, and the record table. Compare with the line's own time, printed as
// the counter line_seconds (9600 baud, 10 bits a byte).
#include "devices/receive_buffer.h"
#include "devices/record_table.h"
#include "tiltrak_simulator.h"

#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
