#include "core/file_journal.h"

#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"

#include <QDateTime>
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
#include <limits>
#include <optional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr const char* kJournalName = "journal";
constexpr const char* kMarkName = "committed";
constexpr const char* kHead = "vantrel journal 3";
constexpr const char* kHead2 = "vantrel journal 2";   // absolute roots, signed for its folder's path and inode
constexpr const char* kOldHead = "vantrel journal 1";  // written before places were resolved
constexpr const char* kAsideName = "set_aside";
constexpr qint64 kJournalLimit = 8 << 20;

int stopAfter = -1;

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString words(bool english, const char* japanese, const char* englishText) {
  return english ? QString::fromUtf8(englishText) : QString::fromUtf8(japanese);
}


struct Entry {
  int root = 0;
  QString relative;  // '/'-separated, each part one plain name
  QString resolved;  // where the file goes: its folder through the links on the way, a link at the place followed
  bool inRoot = false;  // `resolved` is relative to the root as the root resolves
};
struct Journal {
  QString token;
  int up = -1;  // the first root lies this many folders above the journal's folder; -1: every root named whole
  QStringList roots;  // absolute, as they are found now
  QStringList notes;
  std::vector<Entry> entries;
  bool signedHere = false;  // signed with the program folder's key (the older form: for this very folder)
};


QString placeOf(const Journal& j, const Entry& e) { return j.roots[e.root] + QLatin1Char('/') + e.relative; }
QString hiddenOf(const QString& place, const QString& token) {
  const QFileInfo fi(place);
  return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QLatin1Char('.') + token;
}

// The journal's lines. The first root is written as "." and the roots inside it by their
// path within it when the journal lies `up` folders below it; a place that stays in its root
// by where it leads within the root; so a data folder moved or copied keeps its journal true.
QByteArray journalBody(const Journal& j) {
  QByteArray out = QByteArray(kHead) + "\ntoken " + j.token.toLatin1() + '\n';
  if (j.up >= 0) out += "up " + QByteArray::number(j.up) + '\n';
  for (int i = 0; i < j.roots.size(); ++i) {
    const QString& r = j.roots[i];
    const bool within = j.up >= 0 && i > 0 && r.startsWith(j.roots[0] + QLatin1Char('/'));
    out += "root " + (j.up >= 0 && i == 0 ? QByteArray(".") : QUrl::toPercentEncoding(within ? r.mid(j.roots[0].size() + 1) : r)) + '\n';
  }
  for (const QString& n : j.notes) out += "note " + QUrl::toPercentEncoding(n) + '\n';
  for (const Entry& e : j.entries)
    out += "file " + QByteArray::number(e.root) + ' ' + QUrl::toPercentEncoding(e.relative) + ' ' +
           (e.inRoot ? "=" : "") + QUrl::toPercentEncoding(e.resolved) + '\n';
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

// The folder `up` folders above `folder`, by its path as given.
QString above(const QString& folder, int up) {
  QString out = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  for (int i = 0; i < up; ++i) out = QFileInfo(out).absolutePath();
  return out;
}

// A root as the journal names it, found from `folder` (the journal's); "" when it is not one.
QString rootOf(const QByteArray& item, const Journal& j, const QString& folder) {
  const QString r = decoded(item);
  if (QDir::isAbsolutePath(r)) return QDir::cleanPath(r) == r ? r : QString();
  if (j.up < 0) return {};
  if (r == QLatin1String(".")) return j.roots.isEmpty() ? above(folder, j.up) : QString();
  return !j.roots.isEmpty() && plainParts(r) ? j.roots[0] + QLatin1Char('/') + r : QString();
}

// One line of the journal (of the form `version`) into `j`; false when it is not one of ours.
bool readLine(const QByteArray& line, int version, const QString& folder, Journal& j) {
  const QList<QByteArray> items = line.split(' ');
  if (version == 3 && items.size() == 2 && items[0] == "up" && j.up < 0 && j.roots.isEmpty()) {
    bool ok = false;
    j.up = items[1].toInt(&ok);
    return ok && j.up >= 0 && j.up <= 64;
  }
  if (items.size() == 2 && items[0] == "root") {
    const QString r = version == 3 ? rootOf(items[1], j, folder) : decoded(items[1]);
    if (!QDir::isAbsolutePath(r)) return false;
    j.roots << r;
    return true;
  }
  if (version == 3 && items.size() == 2 && items[0] == "note") {
    j.notes << decoded(items[1]);
    return true;
  }
  if (items.size() == (version >= 2 ? 4 : 3) && items[0] == "file") {
    bool ok = false;
    const int root = items[1].toInt(&ok);
    const bool inRoot = version == 3 && items.size() == 4 && items[3].startsWith('=');
    Entry e{root, decoded(items[2]), version >= 2 ? decoded(inRoot ? items[3].mid(1) : items[3]) : QString(), inRoot};
    if (!ok || root < 0 || root >= j.roots.size() || !plainParts(e.relative)) return false;
    if (inRoot && !plainParts(e.resolved)) return false;
    if (version >= 2 && !inRoot && (!QDir::isAbsolutePath(e.resolved) || QDir::cleanPath(e.resolved) != e.resolved)) return false;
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
  const int version = lines.isEmpty() ? 0 : lines[0] == kHead ? 3 : lines[0] == kHead2 ? 2 : lines[0] == kOldHead ? 1 : 0;
  if (lines.size() < 2 || version == 0 || !lines[1].startsWith("token ")) return std::nullopt;
  Journal j;
  j.token = QString::fromLatin1(lines[1].mid(6));
  if (!isToken(j.token)) return std::nullopt;
  for (qsizetype i = 2; i < lines.size(); ++i)
    if (!readLine(lines[i], version, folder, j)) return std::nullopt;
  if (!signature.isEmpty())
    j.signedHere = version == 3   ? sameSignature(signature, placesSignature(body))
                   : version == 2 ? sameSignature(signature, folderSignature(signedFolder(folder), body))
                                  : false;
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
    const QString led = e.inRoot ? where.folder(j.roots[e.root]) + QLatin1Char('/') + e.resolved : e.resolved;
    if (now.isEmpty() || (!e.resolved.isEmpty() && now != led)) return false;
    if (!j.signedHere && !where.inside(now, j.roots[e.root])) return false;
    e.resolved = now;
    e.inRoot = false;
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

// What a journal that cannot be proven still tells, read leniently to name its files and to
// set them aside: its token (empty when unreadable: then any token of ours is taken) and its
// places, each under the caller's root of the same rank. Nothing here trusts a path it holds.
struct Loose {
  QString token;
  std::vector<std::pair<int, QString>> places;  // the caller's root's index, the path within it
};
Loose looseJournal(const QString& folder, int roots) {
  Loose out;
  const FileRead read = readBoundedFile(folder + QLatin1Char('/') + QLatin1String(kJournalName), kJournalLimit);
  if (!read.ok()) return out;
  const QList<QByteArray> lines = read.bytes.split('\n');
  for (const QByteArray& line : lines) {
    const QList<QByteArray> items = line.split(' ');
    if (items.size() == 2 && items[0] == "token" && isToken(QString::fromLatin1(items[1]))) out.token = QString::fromLatin1(items[1]);
    if (items.size() < 3 || items[0] != "file") continue;
    bool ok = false;
    const int root = items[1].toInt(&ok);
    const QString relative = decoded(items[2]);
    if (ok && root >= 0 && root < roots && plainParts(relative)) out.places.emplace_back(root, relative);
  }
  return out;
}

// The hidden files of a change beside `file`: `.<name>.<token>` and what its save left
// (`.<name>.<token>.<suffix>`); any token of ours when `token` is empty.
QStringList hiddenBeside(const QString& file, const QString& token) {
  const QFileInfo fi(file);
  const QString head = QStringLiteral(".") + fi.fileName() + QLatin1Char('.');
  QStringList out;
  for (const QString& name : QDir(fi.absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (!name.startsWith(head)) continue;
    const QString rest = name.mid(head.size());
    const QString t = rest.left(16);
    if ((token.isEmpty() ? isToken(t) : t == token) && (rest.size() == 16 || rest.at(16) == QLatin1Char('.')) &&
        isRegular(fi.absolutePath() + QLatin1Char('/') + name))
      out << fi.absolutePath() + QLatin1Char('/') + name;
  }
  return out;
}

// Where the place leads now, leniently: a link followed to the file it leads to, else the place.
QString leadsNow(Resolver& where, const QString& root, const QString& relative) {
  const QString now = where.place(root, relative);
  return now.isEmpty() ? root + QLatin1Char('/') + relative : now;
}

// The places a change names, as they are now, for the user to see (into `s`).
void namePlaces(const QString& folder, const QStringList& roots, JournalSettling& s) {
  const Loose loose = looseJournal(folder, static_cast<int>(roots.size()));
  Resolver where;
  for (const auto& [root, relative] : loose.places) {
    const QString place = roots[root] + QLatin1Char('/') + relative;
    s.files << place;
    if (!hiddenBeside(leadsNow(where, roots[root], relative), loose.token).isEmpty()) s.waiting << place;
  }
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
    namePlaces(folder, roots, s);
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
      namePlaces(folder, roots, s);
      return s;
    }
    s.what = JournalState::Finished;
    s.notes = j->notes;
  } else {
    if (!undo(*j)) {
      s.what = JournalState::Failed;
      s.why = QStringLiteral("a file of the change cannot be removed");
      namePlaces(folder, roots, s);
      return s;
    }
    s.what = JournalState::RolledBack;
  }
  removeOwnFiles(folder);
  return s;
}

namespace {

// The files of a change that cannot be settled, and what the user may do.
QString filesAndWay(const JournalSettling& s, bool english) {
  QStringList lines;
  for (const QString& f : s.files)
    lines << QStringLiteral("  ") + f +
                 (s.waiting.contains(f) ? words(english, " (新しい内容はまだ横の隠しファイルにあります)", " (its newer content still waits beside it, hidden)")
                                        : QString());
  return words(english, "\nこの変更のファイル:\n", "\nThe files of this change:\n") + lines.join(QLatin1Char('\n')) +
         words(english, "\nこの変更を脇に置けば、取り込みと保存を続けられます。隠しファイルはデータフォルダの set_aside "
                        "フォルダに移し、点ファイルは今のままにします。",
               "\nSet the change aside to go on with imports and saves: its hidden files are moved into a folder "
               "under set_aside in the data folder, and the point files stay as they are now.");
}

}  // namespace

QString settlingText(const JournalSettling& s, const QString& folder, bool english) {
  switch (s.what) {
    case JournalState::None:
    case JournalState::RolledBack:
      return {};
    case JournalState::Busy:
      return english ? QStringLiteral("Another program is writing these files now (%1).").arg(folder)
                     : QStringLiteral("別のプログラムがこのファイルを書き込んでいる最中です (%1)。").arg(folder);
    case JournalState::Finished:
      return (english ? QStringLiteral("An earlier change stopped half-way was finished (%1).").arg(folder)
                      : QStringLiteral("途中で止まっていた前回の変更を最後まで済ませました (%1)。").arg(folder)) +
             (s.notes.isEmpty() ? QString()
                                : words(english, " その変更で入ったもの:\n", " What that change brought:\n") +
                                      s.notes.join(QLatin1Char('\n')));
    case JournalState::Refused:
      return (english ? QStringLiteral("The record of an unfinished change in %1 cannot be proven to be one this program "
                                       "made for these folders, so nothing of it was moved: %2")
                      : QStringLiteral("%1 にある途中の変更の記録がこのフォルダのためにこのプログラムが作ったものと確かめられないので、"
                                       "何も動かしていません: %2"))
                 .arg(folder, s.why) +
             filesAndWay(s, english);
    case JournalState::Failed:
      return (english ? QStringLiteral("An earlier change stopped half-way cannot be finished yet (%1): %2")
                      : QStringLiteral("途中で止まっていた前回の変更をまだ済ませられません (%1): %2"))
                 .arg(folder, s.why) +
             filesAndWay(s, english);
  }
  return {};
}

namespace {

// The journal of `files`: each place as its root and the path within it, and where it leads
// (see Resolver). `bad` and `why` name a place the change may not write and the reason;
// `leaves` tells whether a link leads a place out of its root.
std::optional<Journal> journalOf(const QString& folder, const QStringList& roots, const std::vector<JournalFile>& files,
                                 bool english, QString* bad, QString* why, bool* leaves) {
  Journal j;
  j.token = newToken();
  for (const QString& r : roots) j.roots << QDir::cleanPath(QFileInfo(r).absoluteFilePath());
  const QString journalFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  if (!j.roots.isEmpty() && journalFolder.startsWith(j.roots[0] + QLatin1Char('/')))
    j.up = static_cast<int>(journalFolder.mid(j.roots[0].size()).count(QLatin1Char('/')));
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
      const QString detail = placeRefusal(place, english);
      *why = to.isEmpty() ? words(english, "途中の名前がフォルダではないか、リンクの先がありません",
                                  "a name on the way is not a folder, or a link there leads to no file") +
                                (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail)
                          : words(english, "リンクでこの変更のほかのファイルと同じファイルになります",
                                  "a link makes it the same file as another file of this change");
      return std::nullopt;
    }
    if (*why = placeRefusal(place, english); !why->isEmpty()) return std::nullopt;
    places.insert(place);
    resolved.insert(to);
    const bool inside = where.inside(to, j.roots[root]);
    *leaves = *leaves || !inside;
    j.entries.push_back({root, relative, inside ? to.mid(where.folder(j.roots[root]).size() + 1) : to, inside});
  }
  bad->clear();
  return j;
}

// The journal whole: signed for `folder` (made) when the program folder's key can be had. A
// change whose links lead out of the roots is written only signed.
bool writeJournal(const QString& folder, const Journal& j, bool leaves, bool english, QString* why) {
  const QByteArray body = journalBody(j), signature = placesSignature(body);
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

namespace {

// The suffix a point file, a memo or a record is known by: what follows the last dot.
QString kindOf(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot <= 0 ? QString() : name.mid(dot + 1).toLower();
}

// Why a link at `path` leads where a save may not write through it; "" when it leads to a
// file the user could have chosen in its place. `st` is filled with the file it leads to.
QString linkRefusal(const QString& path, bool english, struct stat& st) {
  char* real = ::realpath(QFile::encodeName(path).constData(), nullptr);
  const QString target = real ? QFile::decodeName(real) : QFileInfo(path).symLinkTarget();
  std::free(real);
  auto refused = [&](const char* japanese, const char* englishText) {
    return words(english, "%1 は %2 へのリンクですが、", "%1 is a link to %2, ").arg(path, target) +
           words(english, japanese, englishText) +
           words(english, "。リンクを通して書くのは、あなたのもので隠しファイルでない同じ種類のファイルだけです",
                 ": a link is written through only to a file of the same kind that is yours and not hidden");
  };
  if (!real || ::stat(QFile::encodeName(target).constData(), &st) != 0)
    return words(english, "%1 はファイルのないところを指すリンクです (%2)", "%1 is a link that leads to no file (%2)").arg(path, target);
  if (!S_ISREG(st.st_mode)) return refused("その先は普通のファイルではありません", "which is not a regular file");
  const QFileInfo to(target);
  if (to.fileName().startsWith(QLatin1Char('.'))) return refused("その先は隠しファイルです", "which is hidden");
  if (kindOf(to.fileName()) != kindOf(QFileInfo(path).fileName()))
    return refused("その先は別の種類のファイルです", "a file of another kind");
  if (st.st_uid != ::geteuid()) return refused("その先はほかのユーザーのファイルです", "which belongs to another user");
  return {};
}

// Why the file `path` (lstat'ed into `st`, or missing) cannot be replaced by a file written
// beside it and renamed over it; "" when it can.
QString replaceRefusal(const QString& path, bool exists, const struct stat& st, bool english) {
  QString folder = QFileInfo(path).absolutePath();
  struct stat dir {};
  // The deepest folder there is: the change makes the others in it.
  while (::stat(QFile::encodeName(folder).constData(), &dir) != 0 && errno == ENOENT) {
    const QString up = QFileInfo(folder).absolutePath();
    if (up == folder) break;  // "/" or a path that names no folder at all
    folder = up;
  }
  if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
    return words(english, "%1 は置き換えられません: フォルダ %2 に書き込めません (%3)",
                 "%1 cannot be replaced: its folder %2 cannot be written (%3)")
        .arg(path, folder, errnoText());
  if (!exists) return {};
  if ((dir.st_mode & S_ISVTX) && st.st_uid != ::geteuid() && dir.st_uid != ::geteuid() && ::geteuid() != 0)
    return words(english, "%1 はほかのユーザーのファイルで、フォルダ %2 では持ち主しか置き換えられません",
                 "%1 belongs to another user, and in its folder %2 only its owner may replace it")
        .arg(path, folder);
  if (st.st_dev != dir.st_dev)
    return words(english, "%1 はフォルダ %2 と別のファイルシステムにあり (その名前の上にマウントされています)、置き換えられません",
                 "%1 cannot be replaced: it lies on another file system than its folder %2 (mounted over its name)")
        .arg(path, folder);
  int flags = 0;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  const bool flagged = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
  if (fd >= 0) ::close(fd);
  if (flagged)
    return words(english, "%1 は置き換えられません: 変更できない (immutable か append-only の) 印が付いています",
                 "%1 cannot be replaced: it is marked immutable or append-only")
        .arg(path);
  if (st.st_nlink > 1)
    return words(english,
                 "%1 にはほかの名前 (ハードリンク) があります。置き換えるとほかの名前には古い内容が残るので書き込みません。"
                 "シンボリックリンクか別のファイルにして下さい",
                 "%1 has other names (hard links): replaced, they would keep the older content, so it is not written. "
                 "Make it a symbolic link or a file of its own")
        .arg(path);
  return {};
}

}  // namespace

namespace {

// Moves `from` to `to` (made folders on the way), copying across file systems.
bool moveAside(const QString& from, const QString& to, QString* why) {
  if (!makeFolders(QFileInfo(to).absolutePath())) {
    *why = to + QStringLiteral(": ") + errnoText();
    return false;
  }
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
  if (errno != EXDEV) {
    *why = from + QStringLiteral(": ") + errnoText();
    return false;
  }
  const FileRead in = readBoundedFile(from, std::numeric_limits<qint64>::max());
  if (!in.ok()) {
    *why = readFaultText(in, from, true);
    return false;
  }
  return writeBytes(to, in.bytes, why) && removeFromDisk(from, why);
}

// A new folder under `root`/set_aside named by the time and the change's token.
QString asideFolder(const QString& root, const QString& token) {
  const QString base = root + QLatin1Char('/') + QLatin1String(kAsideName) + QLatin1Char('/') +
                       QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                       (token.isEmpty() ? QString() : QLatin1Char('-') + token.left(8));
  QString out = base;
  for (int n = 2; QFileInfo::exists(out); ++n) out = base + QLatin1Char('-') + QString::number(n);
  return out;
}

}  // namespace

SetAsideOutcome setAsideFiles(const QString& folder, const QStringList& roots, bool english) {
  SetAsideOutcome out;
  struct stat st {};
  if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) {
    // Only a folder that is not there leaves nothing; any other failure stops with its reason.
    if (errno == ENOENT) out.ok = true;
    else out.why = folder + QStringLiteral(": ") + errnoText();
    return out;
  }
  if (roots.isEmpty() || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    out.why = words(english, "%1 はこのユーザーのフォルダではありません", "%1 is not a folder of this user").arg(folder);
    return out;
  }
  const Lock lock(folder);
  if (!lock.held()) {
    out.why = words(english, "別のプログラムがこのファイルを書き込んでいる最中です (%1)", "Another program is writing these files now (%1)").arg(folder);
    return out;
  }
  const Loose loose = looseJournal(folder, static_cast<int>(roots.size()));
  out.into = asideFolder(QDir::cleanPath(QFileInfo(roots[0]).absoluteFilePath()), loose.token);
  Resolver where;
  for (const auto& [root, relative] : loose.places) {
    const QString under = (root == 0 ? QString() : QStringLiteral("root%1/").arg(root)) + relative;
    const QString now = leadsNow(where, roots[root], relative);
    for (const QString& hidden : hiddenBeside(now, loose.token)) {
      // The newer file under its place's own name; what its save left, with its suffix.
      const QString rest = QFileInfo(hidden).fileName().mid(QFileInfo(now).fileName().size() + 2 + 16);
      const QString to = out.into + QLatin1Char('/') + under + rest;
      if (!moveAside(hidden, to, &out.why)) return out;
      out.kept << to;
    }
  }
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    const QString to = out.into + QStringLiteral("/journal/") + name;
    if (!moveAside(folder + QLatin1Char('/') + name, to, &out.why)) return out;
    out.kept << to;
  }
  if (!removeFolderFromDisk(folder, &out.why)) return out;
  out.ok = true;
  return out;
}

QString placeRefusal(const QString& path, bool english) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
    return errno == ENOENT ? replaceRefusal(path, false, st, english) : QString();
  if (!S_ISLNK(st.st_mode)) return replaceRefusal(path, true, st, english);
  if (QString why = linkRefusal(path, english, st); !why.isEmpty()) return why;
  char* real = ::realpath(QFile::encodeName(path).constData(), nullptr);
  if (!real)  // the link changed since it was looked at
    return words(english, "%1 はリンクですが、たどれません (%2)", "%1 is a link that cannot be followed (%2)").arg(path, errnoText());
  const QString target = QFile::decodeName(real);
  std::free(real);
  const QString why = replaceRefusal(target, true, st, english);
  return why.isEmpty() ? why : words(english, "%1 は %2 へのリンクです: ", "%1 is a link to %2: ").arg(path, target) + why;
}

JournalOutcome commitFiles(const QString& folder, const QStringList& roots, const std::vector<JournalFile>& files,
                           bool english, const std::function<bool(qsizetype, qsizetype)>& progress,
                           const QStringList& notes) {
  JournalOutcome out;
  auto failed = [&](const QString& at, const QString& why) {
    out.failedAt = at;
    out.why = why;
    return out;
  };
  QString bad, why;
  bool leaves = false;
  std::optional<Journal> j = journalOf(folder, roots, files, english, &bad, &why, &leaves);
  if (!j) return failed(bad, why);
  j->notes = notes;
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
  // From here each place by where it leads (the journal holds those within a root relatively).
  Resolver where;
  for (Entry& e : j->entries)
    if (e.inRoot) e = {e.root, e.relative, where.folder(j->roots[e.root]) + QLatin1Char('/') + e.resolved, false};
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
