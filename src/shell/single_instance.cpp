#include "shell/single_instance.h"

#include "core/folders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QtGlobal>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantrel {

QString instanceServerName(const QString& folder) {
  const QFileInfo fi(folder);
  const QString canonical = fi.canonicalFilePath().isEmpty() ? fi.absoluteFilePath() : fi.canonicalFilePath();
  const QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(canonical).toUtf8(), QCryptographicHash::Sha1);
  return QStringLiteral("vantrel-") + QString::fromLatin1(hash.toHex().left(16));
}

QByteArray requestLine(const QByteArray& file) {
  if (file.isEmpty()) return QByteArrayLiteral("front\n");
  static const char hex[] = "0123456789ABCDEF";
  QByteArray line = QByteArrayLiteral("open\t");
  line.reserve(line.size() + 3 * file.size() + 1);
  for (const char ch : file) {
    const auto b = static_cast<unsigned char>(ch);
    if (b > 0x20 && b < 0x7f && b != '%') {
      line += ch;
    } else {
      line += '%';
      line += hex[b >> 4];
      line += hex[b & 15];
    }
  }
  line += '\n';
  return line;
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool parseRequestLine(const QByteArray& line, LaterCopyRequest* request) {
  if (line == "front") {
    *request = LaterCopyRequest{};
    return true;
  }
  if (!line.startsWith("open\t")) return false;
  QByteArray path;
  for (qsizetype i = 5; i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b == '%') {
      if (i + 2 >= line.size()) return false;
      const int hi = hexDigit(line[i + 1]), lo = hexDigit(line[i + 2]);
      if (hi < 0 || lo < 0) return false;
      path += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (b > 0x20 && b < 0x7f) {
      path += static_cast<char>(b);
    } else {
      // A raw blank, TAB, control character or high byte: the sending copy escapes them all.
      return false;
    }
  }
  if (!path.startsWith('/') || path.contains('\0') || path.size() >= PATH_MAX) return false;
  request->kind = LaterCopyRequest::Open;
  request->file = path;
  return true;
}

namespace {

// The credentials of the other end of a connected Unix socket are the user's own.
bool peerIsUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == ::geteuid();
}

// A folder where no other user may put or take a name: a real folder (no symbolic link),
// the user's own, writable by nobody else; `alone` asks that nobody else may even enter it.
bool privateFolder(const QByteArray& path, bool alone) {
  struct stat st {};
  if (path.isEmpty() || ::lstat(path.constData(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & (alone ? 077 : 022)) == 0;
}

// Where the socket lies: the session's runtime folder ($XDG_RUNTIME_DIR, the user's alone),
// else a folder of our own in the temporary folder (0700), else the program folder itself
// when nobody else may write into it. A folder another user made first under our name, or
// a path too long for a socket's address, passes to the next. Both copies walk the same
// list, so they meet at the same place.
QByteArray socketAddress(const QString& programFolder) {
  const QByteArray name = '/' + QFile::encodeName(instanceServerName(programFolder));
  const auto fits = [&name](const QByteArray& folder) {
    return static_cast<size_t>(folder.size() + name.size()) < sizeof(sockaddr_un::sun_path);
  };
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (runtime.startsWith('/') && fits(runtime) && privateFolder(runtime, true)) return runtime + name;
  const QByteArray own = QFile::encodeName(QDir::tempPath()) + "/vantrel-" + QByteArray::number(::geteuid());
  if (fits(own)) {
    ::mkdir(own.constData(), 0700);
    struct stat st {};
    // Ours but opened up (by hand, or by a umask): closed again, it is ours to close.
    if (::lstat(own.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077))
      ::chmod(own.constData(), 0700);
    if (privateFolder(own, true)) return own + name;
  }
  const QByteArray program = QFile::encodeName(QDir::cleanPath(QFileInfo(programFolder).absoluteFilePath()));
  if (fits(program) && privateFolder(program, false)) return program + name;
  return QByteArray();
}

bool toAddress(const QByteArray& path, sockaddr_un* a) {
  std::memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof a->sun_path) return false;
  std::memcpy(a->sun_path, path.constData(), static_cast<size_t>(path.size()));
  return true;
}

QByteArray absolutePath(const QByteArray& file) {
  if (file.isEmpty() || file.startsWith('/')) return file;
  char here[PATH_MAX];
  if (!::getcwd(here, sizeof here)) return QByteArray();
  QByteArray path(here);
  if (!path.endsWith('/')) path += '/';
  return path + file;
}

// At most this many connections are read at once and this many requests wait; more are
// refused (only the user's own programs can connect at all).
constexpr std::size_t kMaxConnections = 16;
constexpr std::size_t kMaxWaiting = 64;

}  // namespace

// A later copy's connection: its bytes until it closes, cut into lines.
struct SingleInstance::Client {
  int fd = -1;
  QByteArray pending;
  std::unique_ptr<QSocketNotifier> readable;
};

SingleInstance::SingleInstance(const QString& folder) : folder_(folder) {}

SingleInstance::~SingleInstance() {
  context_.reset();
  for (auto& c : clients_) {
    c->readable.reset();
    ::close(c->fd);
  }
  clients_.clear();
  if (serverFd_ >= 0) {
    listening_.reset();
    ::close(serverFd_);
    ::unlink(socketPath_.constData());
  }
  // The lock file stays: taken away, a copy starting now could lock a file nobody else sees.
  if (lockFd_ >= 0) ::close(lockFd_);
}

namespace {

int openNewLock(const QByteArray& path) {
  ::unlink(path.constData());
  return ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

bool SingleInstance::claim(Answer answer) {
  makeFolders(folder_);
  // A lock on the open file (flock), not a lock file's contents: it writes nothing and
  // waits for no disk at the start, and a copy that crashed leaves nothing to take over.
  const QByteArray path = QFile::encodeName(QDir(folder_).filePath(QStringLiteral("Vantrel.lock")));
  int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // Another user who could open the file could hold its lock and keep the program from
  // starting. A lock file that is not the user's own regular file is made anew; one that
  // others could open (0644 from an earlier version) is closed to them, and should it be
  // held, it may be held by one of them: the lock moves to a new file then.
  bool othersCouldOpen = false;
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && (st.st_uid != ::geteuid() || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = openNewLock(path);
  } else if (fd >= 0 && (st.st_mode & 077)) {
    othersCouldOpen = true;
    ::fchmod(fd, 0600);
  } else if (fd < 0 && (errno == ELOOP || errno == EACCES)) {
    fd = openNewLock(path);
  }
  // No lock in a folder the user may write: its name is held by something the user can
  // neither lock nor replace (another user's file in a shared folder, a folder), and two
  // copies would run on one folder unseen.
  const auto cannotTake = [&] {
    if (::access(QFile::encodeName(folder_).constData(), W_OK) != 0) return true;
    blocked_ = blockedMessage(folder_, false);
    return false;
  };
  if (fd < 0) return cannotTake();
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    if (!held) return cannotTake();
    if (!othersCouldOpen) return false;
    fd = openNewLock(path);
    if (fd < 0) return cannotTake();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return false;
    }
  }
  lockFd_ = fd;
  answer_ = std::move(answer);
  context_ = std::make_unique<QObject>();
  listen();
  return true;
}

// Listens on a Unix socket of the system's own (no network library to load at the start),
// for this user alone. Without it the program runs all the same: a later copy is then told
// that one is running, but cannot bring it to the front.
void SingleInstance::listen() {
  socketPath_ = socketAddress(folder_);
  sockaddr_un a{};
  if (!toAddress(socketPath_, &a)) {
    socketPath_.clear();
    return;
  }
  // A name left by a copy that was killed: nobody answers on it, and the lock says no copy
  // runs, so it is ours to replace. A socket on which a copy of the user answers all the
  // same (its program folder deleted and made again under it) is left to that copy.
  struct stat st {};
  if (::lstat(a.sun_path, &st) == 0) {
    bool stale = !S_ISDIR(st.st_mode);
    if (S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid()) {
      const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && peerIsUser(probe))
        stale = false;
      if (probe >= 0) ::close(probe);
    }
    if (!stale || ::unlink(a.sun_path) != 0) {
      qWarning("vantrel: the socket %s is in use or cannot be replaced; later copies cannot reach this one",
               a.sun_path);
      socketPath_.clear();
      return;
    }
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    socketPath_.clear();
    return;
  }
  const mode_t was = ::umask(0077);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::umask(was);
  if (!bound || ::listen(fd, 8) != 0) {
    ::close(fd);
    socketPath_.clear();
    return;
  }
  serverFd_ = fd;
  listening_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(listening_.get(), &QSocketNotifier::activated, listening_.get(), [this] { accept(); });
}

void SingleInstance::accept() {
  for (;;) {
    const int fd = ::accept4(serverFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (!peerIsUser(fd)) {
      qWarning("vantrel: refused a connection from another user");
      ::close(fd);
      continue;
    }
    if (clients_.size() >= kMaxConnections) {
      ::close(fd);
      continue;
    }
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

// Reads what the connection holds, queues its complete lines and, at its end, closes it.
// Nothing is answered here: an answer may run an event loop of its own (a modal message),
// in which this connection's end could be read and the connection closed.
void SingleInstance::read(Client* c) {
  char buf[4096];
  bool ended = false;
  for (;;) {
    const ssize_t n = ::read(c->fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = n == 0 || errno != EAGAIN;
      break;
    }
    c->pending.append(buf, n);
    qsizetype end;
    while ((end = c->pending.indexOf('\n')) >= 0) {
      if (end <= kMaxLine)
        queue(c->pending.left(end));
      else
        qWarning("vantrel: ignored a request longer than %lld bytes", static_cast<long long>(kMaxLine));
      c->pending.remove(0, end + 1);
    }
    if (c->pending.size() > kMaxLine) {
      qWarning("vantrel: a later copy's request is longer than %lld bytes; its connection is closed",
               static_cast<long long>(kMaxLine));
      ended = true;
      break;
    }
  }
  // A last line without its line end is no request.
  if (ended) close(c);
  if (!requests_.empty() && context_)
    QMetaObject::invokeMethod(context_.get(), [this] { answerWaiting(); }, Qt::QueuedConnection);
}

void SingleInstance::close(Client* c) {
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

void SingleInstance::queue(const QByteArray& line) {
  LaterCopyRequest request;
  if (!parseRequestLine(line, &request)) {
    qWarning("vantrel: ignored a request that is not one of a later copy");
    return;
  }
  if (requests_.size() >= kMaxWaiting) return;
  if (request.kind == LaterCopyRequest::Open) {
    struct stat st {};
    if (::stat(request.file.constData(), &st) != 0 || !S_ISREG(st.st_mode)) request.kind = LaterCopyRequest::NotAFile;
  }
  requests_.push_back(std::move(request));
}

// One request at a time, in order: a request that comes while an answer shows a message is
// answered after it, not inside it.
void SingleInstance::answerWaiting() {
  if (answering_) return;
  answering_ = true;
  while (!requests_.empty()) {
    const LaterCopyRequest request = std::move(requests_.front());
    requests_.pop_front();
    if (answer_) answer_(request);
  }
  answering_ = false;
}

bool SingleInstance::askFirstToFront(const QByteArray& file) {
  const QByteArray path = socketAddress(folder_);
  sockaddr_un a{};
  if (!toAddress(path, &a)) return false;
  // Only a socket of the user's own, and only a listener that runs as the user: another
  // user's program there receives no request, with no path of ours.
  struct stat st {};
  if (::lstat(a.sun_path, &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return false;
  const QByteArray absolute = absolutePath(file);
  if (!file.isEmpty() && absolute.isEmpty()) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool sent = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && peerIsUser(fd)) {
    // A running copy that reads nothing does not hold this one for ever.
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    const QByteArray line = requestLine(absolute);
    qsizetype done = 0;
    while (done < line.size()) {
      const ssize_t n = ::send(fd, line.constData() + done, static_cast<size_t>(line.size() - done), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    sent = done == line.size();
  }
  ::close(fd);
  return sent;
}

QString SingleInstance::blockedMessage(const QString& folder, bool english) {
  return english ? QStringLiteral("Vantrel cannot take the lock Vantrel.lock of the program folder %1: the name is held by "
                                  "another user's file or by a folder, which this user can neither use nor replace. Two "
                                  "copies could then run on one folder unseen, so the program does not start. Remove it, "
                                  "or start with a program folder of your own (VANTREL_HOME).")
                             .arg(folder)
                 : QStringLiteral("プログラムフォルダ %1 のロック Vantrel.lock を取れません。この名前は別のユーザーのファイルか"
                                  "フォルダで、使うことも置き換えることもできません。二つのコピーが気付かれずに同じフォルダで"
                                  "動くおそれがあるため、起動しません。それを取り除くか、自分のプログラムフォルダ"
                                  " (VANTREL_HOME) で起動して下さい。")
                             .arg(folder);
}

QString SingleInstance::runningMessage(bool english) {
  return english ? QStringLiteral("Vantrel is already running with this program folder. Two copies would overwrite "
                                  "each other's points, so this copy closes; the running one is brought to the front.")
                 : QStringLiteral("このプログラムフォルダのヴァントレルは既に起動しています。二つ起動すると互いの地点データを"
                                  "上書きするため、こちらは終了します。起動中のウィンドウを前面に表示します。");
}

}  // namespace vantrel
