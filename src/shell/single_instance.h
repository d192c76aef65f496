#pragma once
// One copy of the program per program folder. Two copies would each hold their own table
// of the same point file and hand out the same registration numbers; the second copy is
// therefore told that one is running, the running one is brought to the front, and the
// second ends before it opens any window.
//
// Everything here belongs to the user alone: the lock file is 0600 in the program folder,
// the socket lies in a folder only the user may enter, and each end of a connection checks
// that the other end runs as the same user (SO_PEERCRED), so another user of the machine can
// neither receive the user's requests, nor send any, nor keep the program from starting.
#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace vantrel {

// What a later copy asked of the running one.
struct LaterCopyRequest {
  enum Kind {
    Front,     // come to the front
    Open,      // come to the front and open `file`, an existing regular file
    NotAFile,  // come to the front; `file` was no regular file when the request came
  };
  Kind kind = Front;
  // An absolute path as the file system holds its bytes.
  QByteArray file;
};

class SingleInstance {
 public:
  // `folder`: the program folder the copies share.
  explicit SingleInstance(const QString& folder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  using Answer = std::function<void(const LaterCopyRequest&)>;
  // True for the first copy: it holds the folder's lock (a lock on the file Vantrel.lock,
  // which the system lets go when the copy ends, however it ends) from now until it ends,
  // and calls `answer` for each request of a later copy. A request is answered from the
  // event loop after the socket's read has returned and the connection is done with, one at
  // a time in the order they came, so an answer may show a modal message. A lock that cannot
  // be made at all (a folder nobody may write) lets the program run: there is nothing to
  // guard then. A lock that cannot be taken in a folder the user may write (its name held
  // by what the user can neither lock nor replace: another user's file in a shared folder,
  // a folder) gives false with `blocked()` saying so: two copies could run unseen.
  bool claim(Answer answer);
  // Why claim gave false although no copy runs ("" when a copy runs), naming the folder.
  QString blocked() const { return blocked_; }
  static QString blockedMessage(const QString& folder, bool english);
  // A later copy: asks the running one to come to the front and open `file` (the bytes of a
  // path the desktop handed to this copy, made absolute here; empty when none). False when
  // the running copy cannot be reached, or what listens is not the user's own.
  bool askFirstToFront(const QByteArray& file = QByteArray());
  // What the later copy tells the user, in the program folder's language.
  static QString runningMessage(bool english);

  // The socket's path (empty when there is none: no private folder, or a path too long).
  QByteArray socketPath() const { return socketPath_; }
  // Connections being read, and requests waiting for their answer.
  std::size_t connections() const { return clients_.size(); }
  std::size_t waiting() const { return requests_.size(); }

  // A request line is at most this long (a path of PATH_MAX bytes, each escaped, and the verb).
  static constexpr qsizetype kMaxLine = 3 * 4096 + 16;

 private:
  struct Client;
  void listen();
  void accept();
  void read(Client* c);
  void close(Client* c);
  void queue(const QByteArray& line);
  void answerWaiting();

  QString folder_;
  QString blocked_;
  QByteArray socketPath_;
  int lockFd_ = -1;
  int serverFd_ = -1;
  std::unique_ptr<QSocketNotifier> listening_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::deque<LaterCopyRequest> requests_;
  bool answering_ = false;
  // Owns the queued calls to answerWaiting: none runs once this copy is gone.
  std::unique_ptr<QObject> context_;
  Answer answer_;
};

// The name the running copy listens on (a Unix socket of that name in the user's private
// folder): one per program folder.
QString instanceServerName(const QString& folder);

// The request line for `file` ("front" when empty): "open", a TAB and the path's bytes with
// every byte outside the printable ASCII letters, and "%", written as "%" and two hex digits,
// so no line end, TAB or control character of a name can reach the line.
QByteArray requestLine(const QByteArray& file);
// A request line (without its line end) read back into `request` (Front, or Open with the
// path's bytes, not yet checked on disk); false when it is no well-formed request, or names
// a path that is not absolute or holds a NUL.
bool parseRequestLine(const QByteArray& line, LaterCopyRequest* request);

}  // namespace vantrel
