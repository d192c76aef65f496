// tiltrak_sim (installed as vantrel-tiltrak-simulator): plays the clinometer on a
// pseudo-terminal so the logger window can be tried without the device. Prints the device
// path; with --link it also makes a symbolic link.
//   tiltrak_sim [--records N] [--mode normal|silent|endless|garbage] [--unplug-after BYTES]
//               [--link PATH] [--fast] [--help]
#include "tiltrak_simulator.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
// Set only by the signal handler; being volatile sig_atomic_t, it is read afresh by the main loop
// after SIGINT or SIGTERM.
volatile std::sig_atomic_t stop = 0;
void onSignal(int) { stop = 1; }

// The name the program was started by: the build's tiltrak_sim, the package's
// vantrel-tiltrak-simulator.
std::string nameOf(const char* argv0) {
  const std::string path = argv0 ? argv0 : "";
  const auto slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // For example, "/usr/bin/vantrel-tiltrak-simulator" gives "vantrel-tiltrak-simulator", and a
  // missing argv[0] gives the package name.
  return name.empty() ? std::string("vantrel-tiltrak-simulator") : name;
}

void usage(FILE* to, const std::string& name, bool full) {
  std::fprintf(to,
               "usage: %s [--records N] [--mode normal|silent|endless|garbage] [--unplug-after BYTES] "
               "[--link PATH] [--fast]\n",
               name.c_str());
  // The short form is the one printed to standard error for an unknown or incomplete option.
  if (!full) return;
  std::fprintf(to,
               "Plays a digital clinometer on a pseudo-terminal and prints its device path; give that path\n"
               "(or the --link) as the serial port of Vantrel's clinometer window. Ends on Ctrl+C.\n"
               "  --records N          records in the clinometer's memory, 0 to 999 (default 12)\n"
               "  --mode MODE          normal; silent (never answers); endless (an answer that never ends);\n"
               "                       garbage (answers noise)\n"
               "  --unplug-after BYTES closes the line after sending that many bytes (a pulled cable)\n"
               "  --link PATH          also makes PATH a symbolic link to the device (removed at the end)\n"
               "  --fast               sends at once rather than at 9600 baud\n"
               "  -h, --help           this text\n");
}

// A whole number from first to last character within [low, high].
bool numberIn(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  // errno is cleared first so that an out-of-range result from this strtol call is seen; end ==
  // text rejects an empty string and *end != '\0' rejects trailing text such as "12x".
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  tiltrak_sim::Options opt;
  std::string link;
  bool fast = false;
  const std::string name = nameOf(argc > 0 ? argv[0] : nullptr);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value but comes last fails this check and falls through to the usage
    // branch, exiting with 2.
    const bool hasValue = i + 1 < argc;
    long value = 0;
    if (a == "-h" || a == "--help") {
      usage(stdout, name, true);
      return 0;
    } else if (a == "--records" && hasValue) {
      // The device answers "o" with three digits: its memory holds at most 999 records.
      if (!numberIn(argv[++i], 0, 999, value)) {
        std::fprintf(stderr, "%s: --records takes a number from 0 to 999, not '%s'\n", name.c_str(), argv[i]);
        return 2;
      }
      opt.records = static_cast<int>(value);
    } else if (a == "--unplug-after" && hasValue) {
      // A value of 0 is accepted: the first pump() then has a budget of 0, reaches the limit at
      // once and unplugs.
      if (!numberIn(argv[++i], 0, 1L << 40, value)) {
        std::fprintf(stderr, "%s: --unplug-after takes a number of bytes, not '%s'\n", name.c_str(), argv[i]);
        return 2;
      }
      opt.unplugAfterBytes = value;
    } else if (a == "--link" && hasValue) link = argv[++i];
    else if (a == "--fast") fast = true;
    else if (a == "--mode" && hasValue) {
      const std::string m = argv[++i];
      if (m == "normal") opt.mode = tiltrak_sim::Mode::Normal;
      else if (m == "silent") opt.mode = tiltrak_sim::Mode::Silent;
      else if (m == "endless") opt.mode = tiltrak_sim::Mode::Endless;
      else if (m == "garbage") opt.mode = tiltrak_sim::Mode::Garbage;
      else {
        std::fprintf(stderr, "%s: unknown mode %s\n", name.c_str(), m.c_str());
        return 2;
      }
    } else {
      usage(stderr, name, false);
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
  // This line is how a caller learns the device path; flushing makes it visible at once to a
  // reader on a pipe.
  std::printf("Tiltrak simulator on %s%s%s (%d records)\n", sim.devicePath().c_str(), link.empty() ? "" : " linked as ",
              link.c_str(), opt.records);
  std::fflush(stdout);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  // 9600 baud, 8 data bits, 1 stop bit: 960 bytes a second.
  auto last = std::chrono::steady_clock::now();
  // Byte credit for the 9600-baud pace: each pass adds elapsed seconds times 960, so a 10 ms pass
  // adds 9.6 bytes and pump() writes 9, leaving 0.6 for the next pass.
  double credit = 0;
  // Ends on a signal or once the unplug limit has closed the line; the link is removed after the
  // loop.
  while (!stop && !sim.unplugged()) {
    // The result is ignored; the wait only paces the loop at up to 10 ms, and pump() reads
    // whatever arrived.
    sim.awaitCommand(10);
    const auto now = std::chrono::steady_clock::now();
    credit += std::chrono::duration<double>(now - last).count() * 960.0;
    last = now;
    // The cap means that after an idle spell at most one second's worth, 960 bytes, goes out in
    // one burst.
    if (credit > 960) credit = 960;
    // --fast passes -1, so pump() writes the whole pending answer as far as the line takes it.
    const long written = sim.pump(fast ? -1 : static_cast<long>(credit));
    credit -= static_cast<double>(written);
  }
  if (!link.empty()) ::unlink(link.c_str());
  return 0;
}
