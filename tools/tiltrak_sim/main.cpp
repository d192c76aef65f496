// tiltrak_sim: plays the clinometer on a pseudo-terminal so the logger window can be tried
// without the device. Prints the device path; with --link it also makes a symbolic link.
//   tiltrak_sim [--records N] [--mode normal|silent|endless|garbage] [--unplug-after BYTES]
//               [--link PATH] [--fast]
#include "tiltrak_simulator.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t stop = 0;
void onSignal(int) { stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  tiltrak_sim::Options opt;
  std::string link;
  bool fast = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--records" && hasValue) opt.records = std::atoi(argv[++i]);
    else if (a == "--unplug-after" && hasValue) opt.unplugAfterBytes = std::atol(argv[++i]);
    else if (a == "--link" && hasValue) link = argv[++i];
    else if (a == "--fast") fast = true;
    else if (a == "--mode" && hasValue) {
      const std::string m = argv[++i];
      if (m == "normal") opt.mode = tiltrak_sim::Mode::Normal;
      else if (m == "silent") opt.mode = tiltrak_sim::Mode::Silent;
      else if (m == "endless") opt.mode = tiltrak_sim::Mode::Endless;
      else if (m == "garbage") opt.mode = tiltrak_sim::Mode::Garbage;
      else {
        std::fprintf(stderr, "unknown mode %s\n", m.c_str());
        return 2;
      }
    } else {
      std::fprintf(stderr,
                   "usage: tiltrak_sim [--records N] [--mode normal|silent|endless|garbage] "
                   "[--unplug-after BYTES] [--link PATH] [--fast]\n");
      return 2;
    }
  }
  tiltrak_sim::Simulator sim(opt);
  std::string error;
  if (!sim.start(&error)) {
    std::fprintf(stderr, "cannot open a pseudo-terminal: %s\n", error.c_str());
    return 1;
  }
  if (!link.empty()) {
    ::unlink(link.c_str());
    if (::symlink(sim.devicePath().c_str(), link.c_str()) != 0) {
      std::perror("symlink");
      return 1;
    }
  }
  std::printf("Tiltrak simulator on %s%s%s (%d records)\n", sim.devicePath().c_str(), link.empty() ? "" : " linked as ",
              link.c_str(), opt.records);
  std::fflush(stdout);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  // 9600 baud, 8 data bits, 1 stop bit: 960 bytes a second.
  auto last = std::chrono::steady_clock::now();
  double credit = 0;
  while (!stop && !sim.unplugged()) {
    sim.awaitCommand(10);
    const auto now = std::chrono::steady_clock::now();
    credit += std::chrono::duration<double>(now - last).count() * 960.0;
    last = now;
    if (credit > 960) credit = 960;
    const long written = sim.pump(fast ? -1 : static_cast<long>(credit));
    credit -= static_cast<double>(written);
  }
  if (!link.empty()) ::unlink(link.c_str());
  return 0;
}
