#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vantrel {

QString instanceServerName(const QString& folder) {
  const QString canonical = QFileInfo(folder).absoluteFilePath();
  const QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(canonical).toUtf8(), QCryptographicHash::Sha1);
  return QStringLiteral("vantrel-") + QString::fromLatin1(hash.toHex().left(16));
}

SingleInstance::SingleInstance(const QString& folder) : folder_(folder) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
  // The file stays: taken away, a copy starting now could lock a file nobody else sees.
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
  server_ = std::make_unique<QLocalServer>();
  const QString name = instanceServerName(folder_);
  // A name left by a copy that crashed would refuse the listen.
  QLocalServer::removeServer(name);
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      // One line a request: "front", or "open" and a file after a TAB (UTF-8).
      auto take = [this, s] {
        while (s->canReadLine()) {
          const QString line = QString::fromUtf8(s->readLine()).chopped(1);
          const QString file = line.startsWith(QLatin1String("open\t")) ? line.mid(5) : QString();
          if (raise_) raise_(file);
        }
      };
      QObject::connect(s, &QLocalSocket::readyRead, s, take);
      QObject::connect(s, &QLocalSocket::disconnected, s, [s, take] {
        take();
        s->deleteLater();
      });
      take();
    }
  });
  server_->listen(name);
  return true;
}

bool SingleInstance::askFirstToFront(const QString& file) {
  QLocalSocket s;
  s.connectToServer(instanceServerName(folder_));
  if (!s.waitForConnected(1000)) return false;
  s.write(file.isEmpty() ? QByteArray("front\n") : "open\t" + file.toUtf8() + '\n');
  const bool sent = s.waitForBytesWritten(1000);
  s.disconnectFromServer();
  return sent;
}

QString SingleInstance::runningMessage(bool english) {
  return english ? QStringLiteral("Vantrel is already running with this program folder. Two copies would overwrite "
                                  "each other's points, so this copy closes; the running one is brought to the front.")
                 : QStringLiteral("このプログラムフォルダのヴァントレルは既に起動しています。二つ起動すると互いの地点データを"
                                  "上書きするため、こちらは終了します。起動中のウィンドウを前面に表示します。");
}

}  // namespace vantrel
