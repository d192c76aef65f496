#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantrel {

QString instanceServerName(const QString& folder) {
  const QString canonical = QFileInfo(folder).absoluteFilePath();
  const QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(canonical).toUtf8(), QCryptographicHash::Sha1);
  return QStringLiteral("vantrel-") + QString::fromLatin1(hash.toHex().left(16));
}

namespace {

// The socket's address: the name in the temporary folder, where copies of every version
// look for it. False when the path is too long for an address.
bool addressOf(const QString& folder, sockaddr_un* a) {
  const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + instanceServerName(folder));
  std::memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  if (static_cast<size_t>(path.size()) >= sizeof a->sun_path) return false;
  std::memcpy(a->sun_path, path.constData(), static_cast<size_t>(path.size()));
  return true;
}

}  // namespace

// A later copy's connection: its bytes until it closes, cut into lines.
struct SingleInstance::Client {
  int fd = -1;
  QByteArray pending;
  std::unique_ptr<QSocketNotifier> readable;
};

SingleInstance::SingleInstance(const QString& folder) : folder_(folder) {}

SingleInstance::~SingleInstance() {
  for (auto& c : clients_) {
    c->readable.reset();
    ::close(c->fd);
  }
  clients_.clear();
  if (serverFd_ >= 0) {
    listening_.reset();
    ::close(serverFd_);
    sockaddr_un a{};
    if (addressOf(folder_, &a)) ::unlink(a.sun_path);
  }
  // The lock file stays: taken away, a copy starting now could lock a file nobody else sees.
  if (lockFd_ >= 0) ::close(lockFd_);
}

bool SingleInstance::claim(std::function<void(const QString& file)> raise) {
  QDir().mkpath(folder_);
  // A lock on the open file (flock), not a lock file's contents: it writes nothing and
  // waits for no disk at the start, and a copy that crashed leaves nothing to take over.
  const QByteArray path = QFile::encodeName(QDir(folder_).filePath(QStringLiteral("Vantrel.lock")));
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return !held;
  }
  lockFd_ = fd;
  raise_ = std::move(raise);
  listen();
  return true;
}

// Listens on a Unix socket of the system's own (no network library to load at the start),
// for this user alone. Without it the program runs all the same: a later copy is then told
// that one is running, but cannot bring it to the front.
void SingleInstance::listen() {
  sockaddr_un a{};
  if (!addressOf(folder_, &a)) return;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  // A name left by a copy that crashed would refuse the bind; the lock says none runs.
  ::unlink(a.sun_path);
  const mode_t was = ::umask(0077);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::umask(was);
  if (!bound || ::listen(fd, 8) != 0) {
    ::close(fd);
    return;
  }
  serverFd_ = fd;
  listening_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(listening_.get(), &QSocketNotifier::activated, listening_.get(), [this] { accept(); });
}

void SingleInstance::accept() {
  for (;;) {
    const int fd = ::accept4(serverFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    auto c = std::make_unique<Client>();
    c->fd = fd;
    c->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    Client* client = c.get();
    QObject::connect(client->readable.get(), &QSocketNotifier::activated, client->readable.get(),
                     [this, client] { read(client); });
    clients_.push_back(std::move(c));
    read(client);
  }
}

void SingleInstance::read(Client* c) {
  char buf[4096];
  bool ended = false;
  for (;;) {
    const ssize_t n = ::read(c->fd, buf, sizeof buf);
    if (n > 0) {
      c->pending.append(buf, n);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) ended = true;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  // One line a request: "front", or "open" and a file after a TAB (UTF-8).
  qsizetype end;
  while ((end = c->pending.indexOf('\n')) >= 0) {
    const QString line = QString::fromUtf8(c->pending.left(end));
    c->pending.remove(0, end + 1);
    const QString file = line.startsWith(QLatin1String("open\t")) ? line.mid(5) : QString();
    if (raise_) raise_(file);
  }
  if (!ended) return;
  // The notifier goes later: this may be its own call.
  c->readable->setEnabled(false);
  c->readable.release()->deleteLater();
  ::close(c->fd);
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->get() == c) {
      clients_.erase(it);
      break;
    }
  }
}

bool SingleInstance::askFirstToFront(const QString& file) {
  sockaddr_un a{};
  if (!addressOf(folder_, &a)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool sent = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
    const QByteArray line = file.isEmpty() ? QByteArray("front\n") : "open\t" + file.toUtf8() + '\n';
    qsizetype done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(fd, line.constData() + done, static_cast<size_t>(line.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    sent = done == line.size();
  }
  ::close(fd);
  return sent;
}

QString SingleInstance::runningMessage(bool english) {
  return english ? QStringLiteral("Vantrel is already running with this program folder. Two copies would overwrite "
                                  "each other's points, so this copy closes; the running one is brought to the front.")
                 : QStringLiteral("このプログラムフォルダのヴァントレルは既に起動しています。二つ起動すると互いの地点データを"
                                  "上書きするため、こちらは終了します。起動中のウィンドウを前面に表示します。");
}

}  // namespace vantrel
