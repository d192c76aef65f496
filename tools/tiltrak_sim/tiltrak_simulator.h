#pragma once
// A stand-in for the Tiltrak clinometer on a pseudo-terminal. It answers the probe "o1"
// with one record and "END", and "o" with three digits with that many records (at most
// what its memory holds) and "END". Other behaviours play faulty peers: silence, an answer
// that never ends, garbage, and a cable pulled after some bytes.
#include <cstddef>
#include <string>
#include <vector>

namespace tiltrak_sim {

enum class Mode { Normal, Silent, Endless, Garbage };

struct Options {
  int records = 12;             // records in the memory
  Mode mode = Mode::Normal;
  long unplugAfterBytes = -1;   // closes the line after sending this many bytes (-1: never)
  std::vector<std::string> memory;  // record lines in place of the generated ones
};

class Simulator {
 public:
  explicit Simulator(Options options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Opens the pseudo-terminal; false with the reason in `error`.
  bool start(std::string* error = nullptr);
  // The device path a program opens (/dev/pts/N).
  const std::string& devicePath() const { return path_; }

  // Waits up to `ms` for a command from the program; true when one is there to read.
  bool awaitCommand(int ms);
  // Reads what the program sent, answers it, and writes at most `maxBytes` of the pending
  // answer (all of it when negative, as far as the line takes it). Returns bytes written.
  long pump(long maxBytes = -1);
  // Waits up to `ms` until written bytes can be read on the program's side.
  bool awaitDelivered(int ms);
  // Bytes of answer not yet written.
  std::size_t pending() const { return out_.size(); }
  // The program's commands received so far, in order.
  const std::string& commands() const { return commands_; }
  // Pulls the cable: the line hangs up.
  void unplug();
  bool unplugged() const { return master_ < 0; }

  // The record line of memory slot `id` (1-based), without its line end.
  static std::string recordLine(int id);

 private:
  void answer(const std::string& command);
  Options opt_;
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::string in_;
  std::string out_;
  std::string commands_;
  long sent_ = 0;
  int endlessNext_ = 1;
};

}  // namespace tiltrak_sim
