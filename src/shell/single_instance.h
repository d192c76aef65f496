#pragma once
// One copy of the program per program folder. Two copies would each hold their own table
// of the same point file and hand out the same registration numbers; the second copy is
// therefore told that one is running, the running one is brought to the front, and the
// second ends before it opens any window.
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel {

class SingleInstance {
 public:
  // `folder`: the program folder the copies share.
  explicit SingleInstance(const QString& folder);
  ~SingleInstance();

  // True for the first copy: it holds the folder's lock (a lock on the file Vantrel.lock,
  // which the system lets go when the copy ends, however it ends) from now until it ends,
  // and calls `raise` when a later copy asks for it, with the file that copy was given to
  // open (empty when none). A lock that cannot be made at all (a folder nobody may write)
  // lets the program run: there is nothing to guard then.
  bool claim(std::function<void(const QString& file)> raise);
  // A later copy: asks the running one to come to the front and open `file` (a file the
  // desktop handed to this copy, empty when none); false when it cannot be reached.
  bool askFirstToFront(const QString& file = QString());
  // What the later copy tells the user, in the program folder's language.
  static QString runningMessage(bool english);

 private:
  struct Client;
  void listen();
  void accept();
  void read(Client* c);

  QString folder_;
  int lockFd_ = -1;
  int serverFd_ = -1;
  std::unique_ptr<QSocketNotifier> listening_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::function<void(const QString&)> raise_;
};

// The name the running copy listens on (a Unix socket of that name in the temporary
// folder, for the user alone): one per program folder.
QString instanceServerName(const QString& folder);

}  // namespace vantrel
