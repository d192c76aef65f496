#include "core/file_journal.h"

#include "core/folders.h"
#include "core/paths.h"
#include "core/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr const char* kJournalName = "journal";
constexpr const char* kMarkName = "committed";
constexpr const char* kHead = "vantrel journal 1";
constexpr qint64 kJournalLimit = 8 << 20;

int stopAfter = -1;

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

struct Entry {
  int root = 0;
  QString relative;  // '/'-separated, each part one plain name
};
struct Journal {
  QString token;
  QStringList roots;
  std::vector<Entry> entries;
};

QString placeOf(const Journal& j, const Entry& e) { return j.roots[e.root] + QLatin1Char('/') + e.relative; }
QString hiddenOf(const QString& place, const QString& token) {
  const QFileInfo fi(place);
  return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QLatin1Char('.') + token;
}

QByteArray journalBytes(const Journal& j) {
  QByteArray out = QByteArray(kHead) + "\ntoken " + j.token.toLatin1() + '\n';
  for (const QString& r : j.roots) out += "root " + QUrl::toPercentEncoding(r) + '\n';
  for (const Entry& e : j.entries) out += "file " + QByteArray::number(e.root) + ' ' + QUrl::toPercentEncoding(e.relative) + '\n';
  return out;
}

bool plainParts(const QString& relative) {
  if (relative.isEmpty()) return false;
  for (const QString& part : relative.split(QLatin1Char('/')))
    if (!isSafeComponent(part) || part.startsWith(QLatin1Char('.'))) return false;
  return true;
}

bool isToken(const QString& t) {
  if (t.size() != 16) return false;
  for (const QChar c : t)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) return false;
  return true;
}

QString decoded(const QByteArray& item) { return QString::fromUtf8(QByteArray::fromPercentEncoding(item)); }

// The journal of `folder`; none when it is not one of ours, whole.
std::optional<Journal> readJournal(const QString& folder) {
  const FileRead read = readBoundedFile(folder + QLatin1Char('/') + QLatin1String(kJournalName), kJournalLimit);
  if (!read.ok()) return std::nullopt;
  const QList<QByteArray> lines = read.bytes.split('\n');
  if (lines.size() < 2 || lines[0] != kHead || !lines[1].startsWith("token ")) return std::nullopt;
  Journal j;
  j.token = QString::fromLatin1(lines[1].mid(6));
  if (!isToken(j.token)) return std::nullopt;
  for (qsizetype i = 2; i < lines.size(); ++i) {
    const QList<QByteArray> items = lines[i].split(' ');
    if (items.size() == 2 && items[0] == "root") {
      const QString r = decoded(items[1]);
      if (!QDir::isAbsolutePath(r)) return std::nullopt;
      j.roots << r;
    } else if (items.size() == 3 && items[0] == "file") {
      bool ok = false;
      const int root = items[1].toInt(&ok);
      const QString relative = decoded(items[2]);
      if (!ok || root < 0 || root >= j.roots.size() || !plainParts(relative)) return std::nullopt;
      j.entries.push_back({root, relative});
    } else if (!lines[i].isEmpty()) {
      return std::nullopt;
    }
  }
  return j;
}

QString canonical(const QString& path) {
  const QString c = QFileInfo(path).canonicalFilePath();
  return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}

// Every root of the journal is one the caller named, and every place's folder lies where
// its name says (no link leads out of the root).
bool placesInside(const Journal& j, const QStringList& roots) {
  QSet<QString> allowed;
  for (const QString& r : roots) allowed.insert(canonical(r));
  for (const QString& r : j.roots)
    if (!allowed.contains(canonical(r))) return false;
  for (const Entry& e : j.entries) {
    const QString place = placeOf(j, e);
    const QString folder = QFileInfo(place).absolutePath();
    const QString expected = QDir::cleanPath(canonical(j.roots[e.root]) + QLatin1Char('/') +
                                             QFileInfo(e.relative).path());
    if (QFileInfo::exists(folder) && canonical(folder) != expected) return false;
  }
  return true;
}

bool isRegular(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Our own folder: a real folder of this user that no one else may enter.
bool folderIsOurs(const QString& folder) {
  struct stat st {};
  if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

class Lock {
 public:
  explicit Lock(const QString& folder)
      : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~Lock() {
    if (fd_ >= 0) ::close(fd_);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  bool held() const { return held_; }
  bool busy() const { return fd_ >= 0 && !held_; }

 private:
  int fd_;
  bool held_ = false;
};

void syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The hidden file of a place and what a save of it left behind (its own temporary files);
// false when one of them is still there.
bool removeHidden(const QString& place, const QString& token) {
  const QString hidden = hiddenOf(place, token);
  bool gone = !isRegular(hidden) || removeFromDisk(hidden);
  const QFileInfo h(hidden);
  const QString prefix = h.fileName() + QLatin1Char('.');
  for (const QString& e : QDir(h.absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (e.startsWith(prefix) && isRegular(h.absolutePath() + QLatin1Char('/') + e))
      gone = removeFromDisk(h.absolutePath() + QLatin1Char('/') + e) && gone;
  return gone;
}

// The folder's own files, the mark first and the journal after it, so that a step failing
// here leaves a journal the next settling can read (nothing left to do but this).
void removeOwnFiles(const QString& folder) {
  const QString mark = folder + QLatin1Char('/') + QLatin1String(kMarkName);
  if (QFileInfo::exists(mark) && !removeFromDisk(mark)) return;
  const QString journal = folder + QLatin1Char('/') + QLatin1String(kJournalName);
  if (QFileInfo::exists(journal) && !removeFromDisk(journal)) return;
  for (const QString& e : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (e.startsWith(QLatin1String(kJournalName) + QLatin1Char('.')) || e.startsWith(QLatin1String(kMarkName) + QLatin1Char('.')))
      removeFromDisk(folder + QLatin1Char('/') + e);
  removeFolderFromDisk(folder);
}

// Puts every hidden file still there in its place; false (with `why`) when one cannot go.
bool finish(const Journal& j, QString* why) {
  QSet<QString> folders;
  for (const Entry& e : j.entries) {
    const QString place = placeOf(j, e), hidden = hiddenOf(place, j.token);
    if (!isRegular(hidden)) continue;  // in its place already
    if (!replaceFile(hidden, place, why) && !replaceFile(hidden, place, why)) return false;
    folders.insert(QFileInfo(place).absolutePath());
  }
  for (const QString& f : folders) syncFolder(f);
  return true;
}

// False when a hidden file could not be removed: the journal then stays for the next settling.
bool undo(const Journal& j) {
  bool gone = true;
  for (const Entry& e : j.entries) gone = removeHidden(placeOf(j, e), j.token) && gone;
  return gone;
}

QString newToken() {
  const quint64 a = QRandomGenerator::system()->generate64();
  return QStringLiteral("%1").arg(a, 16, 16, QLatin1Char('0'));
}

}  // namespace

void stopCommitAfterStepForTests(int step) { stopAfter = step; }

bool filesLeft(const QString& folder, bool* committed) {
  if (committed) *committed = QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(kMarkName));
  return QFileInfo::exists(folder);
}

JournalSettling settleFiles(const QString& folder, const QStringList& roots) {
  JournalSettling s;
  struct stat st {};
  if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return s;
  auto refuse = [&](const QString& why) {
    s.what = JournalState::Refused;
    s.why = why;
    return s;
  };
  if (!folderIsOurs(folder)) return refuse(QStringLiteral("not a private folder of this user"));
  const Lock lock(folder);
  if (lock.busy()) {
    s.what = JournalState::Busy;
    return s;
  }
  const bool committed = isRegular(folder + QLatin1Char('/') + QLatin1String(kMarkName));
  const bool listed = QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(kJournalName));
  if (!listed && !committed) {
    // Stopped before the journal was whole: nothing else was written yet.
    removeOwnFiles(folder);
    s.what = JournalState::RolledBack;
    return s;
  }
  const std::optional<Journal> j = readJournal(folder);
  if (!j) return refuse(QStringLiteral("the journal cannot be read"));
  if (!placesInside(*j, roots)) return refuse(QStringLiteral("the journal names places outside the data folders"));
  if (committed) {
    if (!finish(*j, &s.why)) {
      s.what = JournalState::Failed;
      return s;
    }
    s.what = JournalState::Finished;
  } else {
    if (!undo(*j)) {
      s.what = JournalState::Failed;
      s.why = QStringLiteral("a file of the change cannot be removed");
      return s;
    }
    s.what = JournalState::RolledBack;
  }
  removeOwnFiles(folder);
  return s;
}

QString settlingText(const JournalSettling& s, const QString& folder, bool english) {
  switch (s.what) {
    case JournalState::None:
    case JournalState::RolledBack:
      return {};
    case JournalState::Busy:
      return english ? QStringLiteral("Another program is writing these files now (%1).").arg(folder)
                     : QStringLiteral("別のプログラムがこのファイルを書き込んでいる最中です (%1)。").arg(folder);
    case JournalState::Finished:
      return english ? QStringLiteral("An earlier change stopped half-way was finished (%1).").arg(folder)
                     : QStringLiteral("途中で止まっていた前回の変更を最後まで済ませました (%1)。").arg(folder);
    case JournalState::Refused:
      return (english ? QStringLiteral("The record of an unfinished change in %1 is not one this program made, and was "
                                       "left as it is: %2")
                      : QStringLiteral("%1 にある途中の変更の記録はこのプログラムのものではないので、そのままにしました: %2"))
          .arg(folder, s.why);
    case JournalState::Failed:
      return (english ? QStringLiteral("An earlier change stopped half-way cannot be finished yet (%1): %2")
                      : QStringLiteral("途中で止まっていた前回の変更をまだ済ませられません (%1): %2"))
          .arg(folder, s.why);
  }
  return {};
}

namespace {

// The journal of `files`: each place as its root and the path within it.
std::optional<Journal> journalOf(const QStringList& roots, const std::vector<JournalFile>& files, QString* bad) {
  Journal j;
  j.token = newToken();
  for (const QString& r : roots) j.roots << QDir::cleanPath(QFileInfo(r).absoluteFilePath());
  QSet<QString> places;
  for (const JournalFile& f : files) {
    const QString place = QDir::cleanPath(QFileInfo(f.place).absoluteFilePath());
    int root = -1;
    QString relative;
    for (int i = 0; i < j.roots.size(); ++i)
      if (place.startsWith(j.roots[i] + QLatin1Char('/')) && (root < 0 || j.roots[i].size() > j.roots[root].size())) {
        root = i;
        relative = place.mid(j.roots[i].size() + 1);
      }
    if (root < 0 || !plainParts(relative) || places.contains(place)) {
      *bad = place;
      return std::nullopt;
    }
    places.insert(place);
    j.entries.push_back({root, relative});
  }
  return j;
}

}  // namespace

JournalOutcome commitFiles(const QString& folder, const QStringList& roots, const std::vector<JournalFile>& files,
                           bool english, const std::function<bool(qsizetype, qsizetype)>& progress) {
  JournalOutcome out;
  auto failed = [&](const QString& at, const QString& why) {
    out.failedAt = at;
    out.why = why;
    return out;
  };
  QString bad;
  const std::optional<Journal> j = journalOf(roots, files, &bad);
  if (!j) return failed(bad, english ? QStringLiteral("not a place this change may write") : QStringLiteral("この変更が書けない場所です"));
  const JournalSettling before = settleFiles(folder, roots);
  if (before.what == JournalState::Busy || before.what == JournalState::Refused || before.what == JournalState::Failed)
    return failed(folder, settlingText(before, folder, english));
  QString why;
  makeFolders(QFileInfo(folder).absolutePath());
  if (!makeFolderOnDisk(folder, &why)) return failed(folder, why);
  const Lock lock(folder);
  if (!lock.held()) {
    removeOwnFiles(folder);
    return failed(folder, errnoText());
  }
  if (!writeBytes(folder + QLatin1Char('/') + QLatin1String(kJournalName), journalBytes(*j), &why)) {
    removeOwnFiles(folder);
    return failed(folder, why);
  }
  if (stopAfter == 1) return out;
  auto rollBack = [&](const QString& at, const QString& reason) {
    if (undo(*j)) removeOwnFiles(folder);
    return failed(at, reason);
  };
  const auto total = static_cast<qsizetype>(files.size());
  for (qsizetype i = 0; i < total; ++i) {
    const JournalFile& f = files[static_cast<size_t>(i)];
    const QString place = placeOf(*j, j->entries[static_cast<size_t>(i)]);
    if (!makeFolders(QFileInfo(place).absolutePath())) return rollBack(place, errnoText());
    if (!saveWhole(hiddenOf(place, j->token), f.fill, &why)) return rollBack(place, why);
    if (progress && !progress(i + 1, total))
      return rollBack(QString(), english ? QStringLiteral("Cancelled") : QStringLiteral("取り消しました"));
  }
  if (stopAfter == 2) return out;
  if (!writeBytes(folder + QLatin1Char('/') + QLatin1String(kMarkName), QByteArray(), &why)) return rollBack(folder, why);
  if (stopAfter == 3) return out;
  // From here the change is taken: what a failing disk stops now, the next settling finishes.
  if (stopAfter == 4 && !j->entries.empty()) {
    const QString place = placeOf(*j, j->entries.front());
    replaceFile(hiddenOf(place, j->token), place);
    return out;
  }
  if (!finish(*j, &why))
    return failed(folder, (english ? QStringLiteral("The change is kept and will be finished the next time: ")
                                   : QStringLiteral("変更は残してあり、次回に済ませます: ")) +
                              why);
  removeOwnFiles(folder);
  out.ok = true;
  return out;
}

}  // namespace vantrel
