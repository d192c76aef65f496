#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

namespace vantrel {

QString instanceServerName(const QString& folder) {
  const QString canonical = QFileInfo(folder).absoluteFilePath();
  const QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(canonical).toUtf8(), QCryptographicHash::Sha1);
  return QStringLiteral("vantrel-") + QString::fromLatin1(hash.toHex().left(16));
}

SingleInstance::SingleInstance(const QString& folder)
    : folder_(folder), lock_(QDir(folder).filePath(QStringLiteral("Vantrel.lock"))) {
  // A lock left by a copy that crashed is taken over at once: its process is gone.
  lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

bool SingleInstance::claim(std::function<void()> raise) {
  QDir().mkpath(folder_);
  if (!lock_.tryLock(200)) {
    if (lock_.error() == QLockFile::LockFailedError) return false;
    return true;
  }
  raise_ = std::move(raise);
  server_ = std::make_unique<QLocalServer>();
  const QString name = instanceServerName(folder_);
  // A name left by a copy that crashed would refuse the listen.
  QLocalServer::removeServer(name);
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      if (raise_) raise_();
    }
  });
  server_->listen(name);
  return true;
}

bool SingleInstance::askFirstToFront() {
  QLocalSocket s;
  s.connectToServer(instanceServerName(folder_));
  if (!s.waitForConnected(1000)) return false;
  s.write("front\n");
  s.waitForBytesWritten(1000);
  s.disconnectFromServer();
  return true;
}

QString SingleInstance::runningMessage(bool english) {
  return english ? QStringLiteral("Vantrel is already running with this program folder. Two copies would overwrite "
                                  "each other's points, so this copy closes; the running one is brought to the front.")
                 : QStringLiteral("このプログラムフォルダのヴァントレルは既に起動しています。二つ起動すると互いの地点データを"
                                  "上書きするため、こちらは終了します。起動中のウィンドウを前面に表示します。");
}

}  // namespace vantrel
