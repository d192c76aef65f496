#pragma once
// Wall time beside processor time, for our own work and for a peer program run as a child,
// so that a figure met with free cores is told apart from one met by doing less work.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace vantrel::bench {

struct Spent {
  double wallMs = 0, cpuMs = 0;
};

inline double msOf(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

// Every thread of this process.
inline double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Every child this process has waited for so far (QProcess waits for its child, so the
// difference around one run is that child's user and system time).
inline double childrenCpuMs() {
  rusage r{};
  getrusage(RUSAGE_CHILDREN, &r);
  return msOf(r.ru_utime) + msOf(r.ru_stime);
}

// Started at construction; `own` is this process's share, `children` the children's.
class Stopwatch {
 public:
  Stopwatch() : wall_(std::chrono::steady_clock::now()), own_(processCpuMs()), children_(childrenCpuMs()) {}
  double wallMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_).count();
  }
  Spent own() const { return {wallMs(), processCpuMs() - own_}; }
  Spent children() const { return {wallMs(), childrenCpuMs() - children_}; }

 private:
  std::chrono::steady_clock::time_point wall_;
  double own_, children_;
};

// A program found on the PATH, run to its end, its output into `output` when one is named;
// its processor time (wait4) is added to *cpuMs, and its peak resident memory in MiB set in
// *peakMiB when asked, its standard error into `errors` when one is named. Its exit status;
// -1 when it did not start or did not exit.
inline int runChildStatus(const std::vector<std::string>& args, double* cpuMs, const char* output = nullptr,
                          double* peakMiB = nullptr, const char* errors = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (errors) posix_spawn_file_actions_addopen(&actions, 2, errors, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const bool started = !args.empty() && posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started) return -1;
  int status = 0;
  rusage r{};
  if (wait4(pid, &status, 0, &r) != pid) return -1;
  if (cpuMs) *cpuMs += msOf(r.ru_utime) + msOf(r.ru_stime);
  if (peakMiB) *peakMiB = static_cast<double>(r.ru_maxrss) / 1024;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same; false when it did not start or did not exit with 0.
inline bool runChild(const std::vector<std::string>& args, double* cpuMs, const char* output = nullptr,
                     double* peakMiB = nullptr) {
  return runChildStatus(args, cpuMs, output, peakMiB) == 0;
}

inline void reportLoad(benchmark::State& state) {
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Pairs of ours and a peer's runs: the counters are medians over the pairs, of each side's
// wall and processor time and of the per-pair ratios ours / peer (below 1: ours is faster).
class Pairs {
 public:
  explicit Pairs(std::string peer) : peer_(std::move(peer)) {}
  // Whether ours runs first in the next pair: the first of each pair alternates, so neither
  // side always finds the caches and the disk as the other left them.
  bool oursFirst() {
    const bool first = oursNext_;
    oursNext_ = !oursNext_;
    return first;
  }
  void add(const Spent& ours, const Spent& peer) {
    oursWall_.push_back(ours.wallMs);
    oursCpu_.push_back(ours.cpuMs);
    peerWall_.push_back(peer.wallMs);
    peerCpu_.push_back(peer.cpuMs);
    if (peer.wallMs > 0) wallRatio_.push_back(ours.wallMs / peer.wallMs);
    if (peer.cpuMs > 0) cpuRatio_.push_back(ours.cpuMs / peer.cpuMs);
  }
  void report(benchmark::State& state) const {
    state.counters["ours_wall_ms"] = median(oursWall_);
    state.counters["ours_cpu_ms"] = median(oursCpu_);
    state.counters[peer_ + "_wall_ms"] = median(peerWall_);
    state.counters[peer_ + "_cpu_ms"] = median(peerCpu_);
    state.counters["ours/" + peer_ + "_wall"] = median(wallRatio_);
    state.counters["ours/" + peer_ + "_cpu"] = median(cpuRatio_);
  }

 private:
  std::string peer_;
  bool oursNext_ = true;
  std::vector<double> oursWall_, oursCpu_, peerWall_, peerCpu_, wallRatio_, cpuRatio_;
};

}  // namespace vantrel::bench
