#pragma once
// Keeps each benchmark's wall time, so that a program timing us beside a peer tool can print
// the ratio at the end.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace vantrel::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) ms_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // The time of the first benchmark whose name starts with `prefix`; 0 when none ran.
  double time(const char* prefix) const {
    for (const auto& [name, t] : ms_)
      if (name.rfind(prefix, 0) == 0) return t;
    return 0.0;
  }

 private:
  std::map<std::string, double> ms_;
};

}  // namespace vantrel::bench
