#include "core/file_journal.h"

#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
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
constexpr const char* kHead = "vantrel journal 2";
constexpr const char* kOldHead = "vantrel journal 1";  // written before places were resolved
constexpr qint64 kJournalLimit = 8 << 20;

int stopAfter = -1;

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

struct Entry {
  int root = 0;
  QString relative;  // '/'-separated, each part one plain name
  QString resolved;  // where the file goes: its folder through the links on the way, a link at the place followed
};
struct Journal {
  QString token;
  QStringList roots;
  std::vector<Entry> entries;
  bool signedHere = false;  // signed with the program folder's key for this very folder
};

QString placeOf(const Journal& j, const Entry& e) { return j.roots[e.root] + QLatin1Char('/') + e.relative; }
QString hiddenOf(const QString& place, const QString& token) {
  const QFileInfo fi(place);
  return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QLatin1Char('.') + token;
}

QByteArray journalBody(const Journal& j) {
  QByteArray out = QByteArray(kHead) + "\ntoken " + j.token.toLatin1() + '\n';
  for (const QString& r : j.roots) out += "root " + QUrl::toPercentEncoding(r) + '\n';
  for (const Entry& e : j.entries)
    out += "file " + QByteArray::number(e.root) + ' ' + QUrl::toPercentEncoding(e.relative) + ' ' +
           QUrl::toPercentEncoding(e.resolved) + '\n';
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

QString canonical(const QString& path) {
  const QString c = QFileInfo(path).canonicalFilePath();
  return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}

// The journal's folder as the signature names it: the same folder whatever spelling led to it.
QString signedFolder(const QString& folder) { return canonical(folder); }

// One line of the journal into `j`; false when it is not one of ours.
bool readLine(const QByteArray& line, bool resolved, Journal& j) {
  const QList<QByteArray> items = line.split(' ');
  if (items.size() == 2 && items[0] == "root") {
    const QString r = decoded(items[1]);
    if (!QDir::isAbsolutePath(r)) return false;
    j.roots << r;
    return true;
  }
  if (items.size() == (resolved ? 4 : 3) && items[0] == "file") {
    bool ok = false;
    const int root = items[1].toInt(&ok);
    Entry e{root, decoded(items[2]), resolved ? decoded(items[3]) : QString()};
    if (!ok || root < 0 || root >= j.roots.size() || !plainParts(e.relative)) return false;
    if (resolved && (!QDir::isAbsolutePath(e.resolved) || QDir::cleanPath(e.resolved) != e.resolved)) return false;
    j.entries.push_back(std::move(e));
    return true;
  }
  return line.isEmpty();
}

// The journal of `folder`; none when it is not one of ours, whole. A journal of the older
// form names no resolved places and carries no signature.
std::optional<Journal> readJournal(const QString& folder) {
  const FileRead read = readBoundedFile(folder + QLatin1Char('/') + QLatin1String(kJournalName), kJournalLimit);
  if (!read.ok()) return std::nullopt;
  QByteArray body = read.bytes, signature;
  if (const qsizetype at = body.lastIndexOf("\nsign "); at >= 0) {
    signature = body.mid(at + 6).trimmed();
    body.truncate(at + 1);
  }
  const QList<QByteArray> lines = body.split('\n');
  const bool resolved = !lines.isEmpty() && lines[0] == kHead;
  if (lines.size() < 2 || (!resolved && lines[0] != kOldHead) || !lines[1].startsWith("token ")) return std::nullopt;
  Journal j;
  j.token = QString::fromLatin1(lines[1].mid(6));
  if (!isToken(j.token)) return std::nullopt;
  for (qsizetype i = 2; i < lines.size(); ++i)
    if (!readLine(lines[i], resolved, j)) return std::nullopt;
  j.signedHere = resolved && !signature.isEmpty() && sameSignature(signature, folderSignature(signedFolder(folder), body));
  return j;
}

// Where places lead now, each folder resolved once through the links on its way (the user's
// own arrangement of the data folder: photos on another disk, a linked point file).
class Resolver {
 public:
  // Where `relative` under `root` leads: its folder resolved, a link at the place followed to
  // the regular file it leads to; "" when no file of ours can go there (a name on the way that
  // is no folder, a link leading nowhere or to no regular file).
  QString place(const QString& root, const QString& relative) {
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    const QString f = folder(slash < 0 ? root : root + QLatin1Char('/') + relative.left(slash));
    if (f.isEmpty()) return {};
    const QString at = f + QLatin1Char('/') + relative.mid(slash + 1);
    struct stat st {};
    if (::lstat(QFile::encodeName(at).constData(), &st) != 0) return errno == ENOENT ? at : QString();
    if (S_ISREG(st.st_mode)) return at;
    if (!S_ISLNK(st.st_mode)) return {};
    char* real = ::realpath(QFile::encodeName(at).constData(), nullptr);
    if (!real) return {};
    const QString target = QFile::decodeName(real);
    std::free(real);
    return ::stat(QFile::encodeName(target).constData(), &st) == 0 && S_ISREG(st.st_mode) ? target : QString();
  }
  // The folder `path` through its links: the deepest folder there with the names still to be
  // made after it; "" when a name on the way is no folder or a link leading nowhere.
  QString folder(const QString& path) {
    const auto it = folders_.constFind(path);
    if (it != folders_.constEnd()) return *it;
    QString out;
    if (char* real = ::realpath(QFile::encodeName(path).constData(), nullptr)) {
      struct stat st {};
      out = ::stat(real, &st) == 0 && S_ISDIR(st.st_mode) ? QFile::decodeName(real) : QString();
      std::free(real);
    } else if (struct stat st {}; errno == ENOENT && ::lstat(QFile::encodeName(path).constData(), &st) != 0) {
      const QFileInfo fi(path);
      const QString above = fi.absolutePath();
      const QString made = above == path ? QString() : folder(above);
      if (!made.isEmpty()) out = (made == QLatin1String("/") ? QString() : made) + QLatin1Char('/') + fi.fileName();
    }
    folders_.insert(path, out);
    return out;
  }
  // Whether `place` (resolved) lies inside `root` as the root resolves.
  bool inside(const QString& place, const QString& root) {
    const QString r = folder(root);
    return !r.isEmpty() && place.startsWith(r + QLatin1Char('/'));
  }

 private:
  QHash<QString, QString> folders_;
};

// The one rule of where a change may write, at its writing and at its settling: the journal's
// roots are ones the caller named, each place leads now where it led when the change was
// written, and a place the links lead out of its root only in a journal this program signed
// for this folder (an unsigned journal, or one of the older form, keeps inside its roots).
bool placesAllowed(Journal& j, const QStringList& roots, Resolver& where) {
  QSet<QString> allowed;
  for (const QString& r : roots) allowed.insert(canonical(r));
  for (const QString& r : j.roots)
    if (!allowed.contains(canonical(r))) return false;
  for (Entry& e : j.entries) {
    const QString now = where.place(j.roots[e.root], e.relative);
    if (now.isEmpty() || (!e.resolved.isEmpty() && now != e.resolved)) return false;
    if (!j.signedHere && !where.inside(now, j.roots[e.root])) return false;
    e.resolved = now;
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
// `placed` (may be empty) is told after each file.
bool finish(const Journal& j, QString* why, const std::function<void()>& placed = {}) {
  QSet<QString> folders;
  for (const Entry& e : j.entries) {
    const QString hidden = hiddenOf(e.resolved, j.token);
    if (isRegular(hidden)) {
      if (!replaceFile(hidden, e.resolved, why) && !replaceFile(hidden, e.resolved, why)) return false;
      folders.insert(QFileInfo(e.resolved).absolutePath());
    }  // else in its place already
    if (placed) placed();
  }
  for (const QString& f : folders) syncFolder(f);
  return true;
}

// Removes the change's hidden files and what their saves left behind (their own temporary
// files), listing each folder once. False when one is still there: the journal then stays
// for the next settling.
bool undo(const Journal& j) {
  QHash<QString, QSet<QString>> hidden;  // folder -> the hidden names in it
  for (const Entry& e : j.entries) {
    const QFileInfo h(hiddenOf(e.resolved, j.token));
    hidden[h.absolutePath()].insert(h.fileName());
  }
  bool gone = true;
  for (auto it = hidden.cbegin(); it != hidden.cend(); ++it) {
    QStringList ours;
    QDirIterator list(it.key(), QDir::Files | QDir::Hidden | QDir::System);
    while (list.hasNext()) {
      const QString path = list.next(), name = list.fileName();
      const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
      if (it->contains(name) || (dot > 0 && it->contains(name.left(dot)))) ours << path;
    }
    for (const QString& path : ours)
      if (isRegular(path)) gone = removeFromDisk(path) && gone;
  }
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
  std::optional<Journal> j = readJournal(folder);
  if (!j) return refuse(QStringLiteral("the journal cannot be read"));
  Resolver where;
  if (!placesAllowed(*j, roots, where))
    return refuse(QStringLiteral("the journal names places outside the data folders, or places that no longer lead where "
                                 "the change was written"));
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

QString words(bool english, const char* japanese, const char* englishText) {
  return english ? QString::fromUtf8(englishText) : QString::fromUtf8(japanese);
}

// The journal of `files`: each place as its root and the path within it, and where it leads
// (see Resolver). `bad` and `why` name a place the change may not write and the reason;
// `leaves` tells whether a link leads a place out of its root.
std::optional<Journal> journalOf(const QStringList& roots, const std::vector<JournalFile>& files, bool english, QString* bad,
                                 QString* why, bool* leaves) {
  Journal j;
  j.token = newToken();
  for (const QString& r : roots) j.roots << QDir::cleanPath(QFileInfo(r).absoluteFilePath());
  QSet<QString> places, resolved;
  Resolver where;
  for (const JournalFile& f : files) {
    const QString place = QDir::cleanPath(QFileInfo(f.place).absoluteFilePath());
    *bad = place;
    int root = -1;
    QString relative;
    for (int i = 0; i < j.roots.size(); ++i)
      if (place.startsWith(j.roots[i] + QLatin1Char('/')) && (root < 0 || j.roots[i].size() > j.roots[root].size())) {
        root = i;
        relative = place.mid(j.roots[i].size() + 1);
      }
    if (root < 0 || !plainParts(relative) || places.contains(place)) {
      *why = words(english, "この変更が書けない場所です", "not a place this change may write");
      return std::nullopt;
    }
    const QString to = where.place(j.roots[root], relative);
    if (to.isEmpty() || resolved.contains(to)) {
      *why = to.isEmpty() ? words(english, "途中の名前がフォルダではないか、リンクの先がありません",
                                  "a name on the way is not a folder, or a link there leads to no file")
                          : words(english, "リンクでこの変更のほかのファイルと同じファイルになります",
                                  "a link makes it the same file as another file of this change");
      return std::nullopt;
    }
    if (*why = placeRefusal(to, english); !why->isEmpty()) return std::nullopt;
    places.insert(place);
    resolved.insert(to);
    *leaves = *leaves || !where.inside(to, j.roots[root]);
    j.entries.push_back({root, relative, to});
  }
  bad->clear();
  return j;
}

// The journal whole: signed for `folder` (made) when the program folder's key can be had. A
// change whose links lead out of the roots is written only signed.
bool writeJournal(const QString& folder, const Journal& j, bool leaves, bool english, QString* why) {
  const QByteArray body = journalBody(j), signature = folderSignature(signedFolder(folder), body);
  if (signature.isEmpty() && leaves) {
    *why = words(english, "リンクでデータフォルダの外に書く変更ですが、プログラムフォルダ %1 にその記録に署名する鍵を作れません",
                 "a link leads the change out of the data folder, and no key to sign its record can be made in the "
                 "program folder %1")
               .arg(programFolder());
    return false;
  }
  return writeBytes(folder + QLatin1Char('/') + QLatin1String(kJournalName),
                    signature.isEmpty() ? body : body + "sign " + signature + '\n', why);
}

}  // namespace

QString placeRefusal(const QString& path, bool english) {
  struct stat st {};
  const QByteArray name = QFile::encodeName(path);
  if (::lstat(name.constData(), &st) != 0) return {};
  if (S_ISLNK(st.st_mode) && (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)))
    return words(english, "%1 はファイルのないところを指すリンクです", "%1 is a link that leads to no file").arg(path);
  if (S_ISREG(st.st_mode) && st.st_nlink > 1)
    return words(english,
                 "%1 にはほかの名前 (ハードリンク) があります。置き換えるとほかの名前には古い内容が残るので書き込みません。"
                 "シンボリックリンクか別のファイルにして下さい",
                 "%1 has other names (hard links): replaced, they would keep the older content, so it is not written. "
                 "Make it a symbolic link or a file of its own")
        .arg(path);
  return {};
}

JournalOutcome commitFiles(const QString& folder, const QStringList& roots, const std::vector<JournalFile>& files,
                           bool english, const std::function<bool(qsizetype, qsizetype)>& progress) {
  JournalOutcome out;
  auto failed = [&](const QString& at, const QString& why) {
    out.failedAt = at;
    out.why = why;
    return out;
  };
  QString bad, why;
  bool leaves = false;
  const std::optional<Journal> j = journalOf(roots, files, english, &bad, &why, &leaves);
  if (!j) return failed(bad, why);
  const JournalSettling before = settleFiles(folder, roots);
  if (before.what == JournalState::Busy || before.what == JournalState::Refused || before.what == JournalState::Failed)
    return failed(folder, settlingText(before, folder, english));
  makeFolders(QFileInfo(folder).absolutePath());
  if (!makeFolderOnDisk(folder, &why)) return failed(folder, why);
  const Lock lock(folder);
  if (!lock.held()) {
    removeOwnFiles(folder);
    return failed(folder, errnoText());
  }
  if (!writeJournal(folder, *j, leaves, english, &why)) {
    removeOwnFiles(folder);
    return failed(folder, why);
  }
  if (stopAfter == 1) return out;
  auto rollBack = [&](const QString& at, const QString& reason) {
    if (undo(*j)) removeOwnFiles(folder);
    return failed(at, reason);
  };
  // The bar counts each file twice: written, then in its place. Only the writing may be
  // cancelled; past the mark the change is taken and finishes.
  const auto count = static_cast<qsizetype>(files.size()), total = 2 * count;
  for (qsizetype i = 0; i < count; ++i) {
    const JournalFile& f = files[static_cast<size_t>(i)];
    const QString place = placeOf(*j, j->entries[static_cast<size_t>(i)]), to = j->entries[static_cast<size_t>(i)].resolved;
    if (!makeFolders(QFileInfo(to).absolutePath())) return rollBack(place, errnoText());
    if (!saveWhole(hiddenOf(to, j->token), f.fill, &why)) return rollBack(place, why);
    if (progress && !progress(i + 1, total)) {
      out.cancelled = true;
      return rollBack(QString(), words(english, "中止しました", "Cancelled"));
    }
  }
  if (stopAfter == 2) return out;
  if (!writeBytes(folder + QLatin1Char('/') + QLatin1String(kMarkName), QByteArray(), &why)) return rollBack(folder, why);
  if (stopAfter == 3) return out;
  // From here the change is taken: what a failing disk stops now, the next settling finishes.
  if (stopAfter == 4 && !j->entries.empty()) {
    const QString to = j->entries.front().resolved;
    replaceFile(hiddenOf(to, j->token), to);
    return out;
  }
  qsizetype placed = count;
  if (!finish(*j, &why, [&] {
        if (progress) progress(++placed, total);
      })) {
    out.taken = true;
    return failed(folder, words(english, "変更は残してあり、次回に済ませます: ",
                                "The change is kept and will be finished the next time: ") +
                              why);
  }
  removeOwnFiles(folder);
  out.ok = true;
  return out;
}

}  // namespace vantrel
