/*
 * Opens a raw 9600-baud pseudo-terminal pair and keeps both descriptors, so the program under test
 * opens the slave's path while the simulator works the master. Each pump() call moves the bytes
 * the program sent into in_, cuts commands out of them, and lets answer() append reply text to
 * out_ according to the mode. It then writes a budgeted share of out_, counts it in sent_, and
 * hangs up once the unplug limit is reached. start() must come first: until it succeeds both
 * descriptors are -1, so the awaits return false and pump() returns 0.
 */
#include "tiltrak_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tiltrak_sim {

Simulator::Simulator(Options options) : opt_(options) {}

Simulator::~Simulator() {
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

bool Simulator::start(std::string* error) {
  termios t{};
  // Raw mode keeps the line from echoing commands back into in_ and from translating the "\r\n" of
  // the answers.
  cfmakeraw(&t);
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  char name[256] = {};
  // openpty writes the slave's path into `name`, which becomes devicePath().
  if (openpty(&master_, &slave_, name, &t, nullptr) != 0) {
    if (error) *error = std::strerror(errno);
    // Both are reset to -1 so that the destructor closes nothing and unplugged() reports no line.
    master_ = slave_ = -1;
    return false;
  }
  // The simulator keeps its own end of the line open so that the line stays up while the
  // program closes and opens its port; it never reads from it.
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  path_ = name;
  return true;
}

bool Simulator::awaitCommand(int ms) {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

bool Simulator::awaitDelivered(int ms) {
  if (slave_ < 0) return false;
  pollfd p{slave_, POLLIN, 0};
  // Polls the slave end, so a true result means bytes written on the master have reached the
  // program's side of the line.
  return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

std::string Simulator::recordLine(int id) {
  // A varied but fixed memory: planes and lineations, both sides, device declination 0
  // or 7, GPS valid, void or missing.
  const bool lineation = id % 5 == 0;
  // Strike falls in 0..89 and dip in 10..89; for example, id 3 gives a plane with strike 21 and
  // dip 49 on side E, GPS field "V,,,,", time 10:00:03 and declination 0.
  const int strike = (id * 7) % 90;
  const int dip = 10 + (id * 13) % 80;
  const char* side = id % 2 ? "E" : "W";
  char buf[256];
  // Planes keep "0" for the lineation and an empty plunge.
  char lin[32] = "0";
  char plunge[16] = "";
  if (lineation) {
    std::snprintf(lin, sizeof lin, "S%dW", (id * 11) % 90);
    std::snprintf(plunge, sizeof plunge, "%dN", (id * 3) % 60);
  }
  char gps[96];
  if (id % 3 == 0) std::snprintf(gps, sizeof gps, "V,,,,");
  else if (id % 3 == 1)
    std::snprintf(gps, sizeof gps, "A,35%02d.%04d,N,139%02d.%04d,E", id % 60, (id * 37) % 10000, (id * 7) % 60,
                  (id * 53) % 10000);
  else std::snprintf(gps, sizeof gps, " ,,,,");
  const int minute = (id / 60) % 60, second = id % 60, hour = 10 + id / 3600;
  std::snprintf(buf, sizeof buf, "%d,%s,N%d%s,%d%s,%d,%s,%s,2008/02/28 %02d:%02d:%02d,1,0,%d,%s", id,
                lineation ? "L" : "P", strike, side, dip, side, id % 10, lin, plunge, hour, minute, second,
                id % 4 == 0 ? 7 : 0, gps);
  return buf;
}

void Simulator::answer(const std::string& command) {
  // Every command is recorded, even in Silent mode, so tests can check what was asked.
  commands_ += command;
  if (opt_.mode == Mode::Silent) return;
  if (opt_.mode == Mode::Garbage) {
    out_ += "AT+OK READY\r\n~~~~~~~~~~\r\nEND\r\n";
    return;
  }
  if (opt_.mode == Mode::Endless) return;  // pump() keeps sending
  int count = 1;
  // "o1" has two characters and keeps count 1; "o005" gives atoi("005") = 5, and "o000" sends only
  // END.
  if (command.size() == 4) count = std::atoi(command.c_str() + 1);
  const int held = opt_.memory.empty() ? opt_.records : static_cast<int>(opt_.memory.size());
  // With 12 records, "o020" sends 12 lines and then END.
  if (count > held) count = held;
  for (int i = 1; i <= count; ++i)
    out_ += (opt_.memory.empty() ? recordLine(i) : opt_.memory[static_cast<size_t>(i - 1)]) + "\r\n";
  out_ += "END\r\n";
}

long Simulator::pump(long maxBytes) {
  if (master_ < 0) return 0;
  char buf[256];
  for (;;) {
    // The master is non-blocking, so read returns -1 once nothing is left, which ends the loop.
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    in_.append(buf, static_cast<size_t>(n));
  }
  // Commands come without line ends: "o1" or "o" and three digits.
  for (;;) {
    const size_t o = in_.find('o');
    if (o == std::string::npos) {
      in_.clear();
      break;
    }
    // Bytes before the first 'o' can never belong to a command and are dropped.
    in_.erase(0, o);
    if (in_.size() >= 4 && std::isdigit(static_cast<unsigned char>(in_[1])) &&
        std::isdigit(static_cast<unsigned char>(in_[2])) && std::isdigit(static_cast<unsigned char>(in_[3]))) {
      answer(in_.substr(0, 4));
      in_.erase(0, 4);
    } else if (in_.size() >= 2 && in_[1] == '1' && (in_.size() == 2 || !std::isdigit(static_cast<unsigned char>(in_[2])))) {
      answer(in_.substr(0, 2));
      in_.erase(0, 2);
    } else if (in_.size() >= 2 && !std::isdigit(static_cast<unsigned char>(in_[1]))) {
      in_.erase(0, 1);
    } else {
      // An incomplete command such as "o12" waits here for more bytes; when a later "3" arrives,
      // "o123" is answered.
      break;
    }
  }
  if (opt_.mode == Mode::Endless && !commands_.empty()) {
    // Endless mode tops out_ up to `want` on each call, 4096 bytes when unlimited and nothing when
    // the budget is 0.
    const long want = maxBytes < 0 ? 4096 : maxBytes;
    while (static_cast<long>(out_.size()) < want) out_ += recordLine(endlessNext_++) + "\r\n";
  }
  long budget = maxBytes < 0 ? static_cast<long>(out_.size()) : std::min<long>(maxBytes, static_cast<long>(out_.size()));
  // With a limit of 100 and 90 bytes already sent, at most 10 bytes go out.
  if (opt_.unplugAfterBytes >= 0) budget = std::min(budget, opt_.unplugAfterBytes - sent_);
  long written = 0;
  while (written < budget) {
    // A full line buffer makes write fail without blocking; whatever is unwritten stays in out_
    // for the next call.
    const ssize_t n = ::write(master_, out_.data() + written, static_cast<size_t>(budget - written));
    if (n <= 0) break;
    written += n;
  }
  out_.erase(0, static_cast<size_t>(written));
  sent_ += written;
  if (opt_.unplugAfterBytes >= 0 && sent_ >= opt_.unplugAfterBytes) unplug();
  return written;
}

void Simulator::unplug() {
  // Closing both ends hangs up the line on the program's side.
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
}

}  // namespace tiltrak_sim
