#pragma once
// A display of the benchmark's own for programs timed as the user meets them: an Xvfb server on
// the first free display number from :64, with the openbox window manager, both ended with the
// object. Programs are started on it with an environment of their own, and the mouse is moved
// and clicked through the X server (xdotool), as a user's mouse is.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vantrel::bench {

// `program` on the PATH, or empty.
inline std::string onPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// This process's environment without the variables named (each "NAME="), with `extra` added.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& drop, const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v(*e);
    bool dropped = false;
    for (const std::string& d : drop) dropped = dropped || v.rfind(d, 0) == 0;
    if (!dropped) env.push_back(v);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// A program to start: its arguments and environment; its standard output to `out` when one
// is given; `passFd` given to it as its descriptor `passAs`; `quiet`: its messages (standard
// error, and standard output when no `out`) to /dev/null.
struct Spawn {
  std::vector<std::string> args, env;
  int out = -1, passFd = -1, passAs = -1;
  bool quiet = false;
};

// The child's id, or 0 when it did not start.
inline pid_t spawnWith(const Spawn& s) {
  std::vector<char*> argv, envp;
  for (const std::string& a : s.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : s.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (s.out >= 0) posix_spawn_file_actions_adddup2(&actions, s.out, 1);
  else if (s.quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (s.quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (s.passFd >= 0) posix_spawn_file_actions_adddup2(&actions, s.passFd, s.passAs);
  pid_t pid = 0;
  const bool started = !s.args.empty() && posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return started ? pid : 0;
}

// Reads one line from `fd` into `line` (without its end), keeping what came after it in
// `pending`; waits at most `ms`. False at the end of the output or when the time ran out.
inline bool readLineWithin(int fd, std::string& pending, std::string* line, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (const size_t end = pending.find('\n'); end != std::string::npos) {
      *line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
  }
}

// Ends a child this process started and reaps it.
inline void endChild(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

class PrivateDisplay {
 public:
  PrivateDisplay() {
    for (const char* tool : {"Xvfb", "openbox", "xprop", "xdotool"})
      if (onPath(tool).empty()) {
        why_ = std::string(tool) + " is not installed (scripts/bench.sh installs the benchmarks' display tools)";
        return;
      }
    for (int n = 64; n < 100 && name_.empty(); ++n) {
      // A display whose lock file exists is another's.
      struct stat st{};
      if (::stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) == 0) continue;
      startServer(n);
    }
    if (name_.empty()) {
      if (why_.empty()) why_ = "no free display for Xvfb between :64 and :99";
      return;
    }
    wm_ = spawnWith({.args = {"openbox"}, .env = env({}), .quiet = true});
    // The window manager is ready once it names its window on the root window.
    for (int i = 0; i < 500 && wm_; ++i) {
      if (managed()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    why_ = "openbox did not start on " + name_;
    name_.clear();
  }
  ~PrivateDisplay() {
    endChild(wm_);
    endChild(xvfb_);
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool ready() const { return !name_.empty(); }
  const std::string& why() const { return why_; }
  // This process's environment for a program on the display, with `extra` set.
  std::vector<std::string> env(const std::vector<std::string>& extra) const {
    std::vector<std::string> add{"DISPLAY=" + name_, "QT_QPA_PLATFORM=xcb"};
    add.insert(add.end(), extra.begin(), extra.end());
    std::vector<std::string> drop{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
    for (const std::string& e : extra) drop.push_back(e.substr(0, e.find('=') + 1));
    return environmentWith(drop, add);
  }

 private:
  void startServer(int n) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    const std::string display = ":" + std::to_string(n);
    const pid_t pid =
        spawnWith({.args = {"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-displayfd", "3"},
                   .env = environmentWith({}, {}),
                   .passFd = ready[1],
                   .passAs = 3,
                   .quiet = true});
    ::close(ready[1]);
    std::string pending, line;
    // Xvfb writes the display's number once it takes connections, and ends at once when the
    // display is taken.
    if (pid && readLineWithin(ready[0], pending, &line, 10000) && line == std::to_string(n)) {
      xvfb_ = pid;
      name_ = display;
    } else if (pid) {
      endChild(pid);
    }
    ::close(ready[0]);
  }
  bool managed() const {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    const pid_t pid =
        spawnWith({.args = {"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, .env = env({}), .out = out[1], .quiet = true});
    ::close(out[1]);
    std::string pending, line;
    const bool said = pid && readLineWithin(out[0], pending, &line, 5000);
    ::close(out[0]);
    if (pid) ::waitpid(pid, nullptr, 0);
    return said && line.find("window id") != std::string::npos;
  }

  pid_t xvfb_ = 0, wm_ = 0;
  std::string name_, why_;
};

}  // namespace vantrel::bench
