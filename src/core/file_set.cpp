// A set of files replaced all or nothing. The older files wait in a folder of their own
// beside the output (never in a working folder that a clean-up removes) with a list of what
// goes where, so that a failure, a signal or, at the next run, a crash finds them and puts
// them back; they go only once the newer set is whole.
#include "core/textfile.h"

#include "core/file_journal.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/stop_signals.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr const char* kListName = "set";       // what goes where, written before any move
constexpr const char* kWholeName = "whole";    // written once every new file is in place
constexpr const char* kListHead = "vantrel file set 2";
constexpr const char* kTokenWord = "token";    // the last line: the list's signature
constexpr qint64 kListLimit = 4 << 20;

struct Older {
  QString place, kept;
};
struct Newer {
  QString place;
  quint64 dev = 0, ino = 0;  // the new file keeps them through its moves
};
struct Journal {
  QString folder;
  std::vector<Older> olders;
  std::vector<Newer> newers;
  QString list() const { return folder + QStringLiteral("/") + QLatin1String(kListName); }
  QString whole() const { return folder + QStringLiteral("/") + QLatin1String(kWholeName); }
};

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool present(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isNewer(const QString& path, const Journal& j) {
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  for (const Newer& n : j.newers)
    if (n.dev == static_cast<quint64>(st.st_dev) && n.ino == static_cast<quint64>(st.st_ino)) return true;
  return false;
}

// The folder the places of a list are named in: the one holding the older folder.
QString baseOf(const QString& olderFolder) { return QFileInfo(olderFolder).absolutePath(); }

// A place as a list names it: a path of plain names inside the base folder.
bool isPlainRelative(const QString& place) {
  if (place.isEmpty() || place.size() > 4096 || place.startsWith(QLatin1Char('/'))) return false;
  for (const QString& part : place.split(QLatin1Char('/')))
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QChar(0))) return false;
  return true;
}

// A kept file's name in the list: one name inside the folder, not the folder's own files.
bool isSafeListedName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/')) &&
         !name.contains(QChar(0)) && name != QLatin1String(kListName) && name != QLatin1String(kWholeName);
}

QByteArray listBytes(const Journal& j) {
  const QDir base(baseOf(j.folder));
  QByteArray out = QByteArray(kListHead) + '\n';
  for (const Older& o : j.olders)
    out += "older " + QUrl::toPercentEncoding(QFileInfo(o.kept).fileName()) + ' ' +
           QUrl::toPercentEncoding(base.relativeFilePath(o.place), "/") + '\n';
  for (const Newer& n : j.newers)
    out += "newer " + QByteArray::number(n.dev) + ' ' + QByteArray::number(n.ino) + ' ' +
           QUrl::toPercentEncoding(base.relativeFilePath(n.place), "/") + '\n';
  return out;
}

QString decoded(const QByteArray& item) { return QString::fromUtf8(QByteArray::fromPercentEncoding(item)); }

// The place `relative` names under `base`, when no folder on the way is a link or other than
// a folder (a missing one is left for the move to find); "" when it cannot be trusted.
QString placeUnder(const QString& base, const QString& relative) {
  const QStringList parts = relative.split(QLatin1Char('/'));
  QString path = base;
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    path += QLatin1Char('/') + parts[i];
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return errno == ENOENT ? base + QLatin1Char('/') + relative : QString();
    if (!S_ISDIR(st.st_mode)) return {};
  }
  return base + QLatin1Char('/') + relative;
}

}  // namespace

// --- The key that signs the lists, and a list's signature for its one folder.

namespace {

constexpr qsizetype kKeyBytes = 32;
constexpr const char* kKeyName = "file_set.key";

// The key file when it is the user's alone and whole.
std::optional<QByteArray> readKey(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  QByteArray key(kKeyBytes, '\0');
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
                  st.st_size == kKeyBytes && ::read(fd, key.data(), static_cast<size_t>(kKeyBytes)) == kKeyBytes;
  ::close(fd);
  return ok ? std::optional<QByteArray>(key) : std::nullopt;
}

// The program folder's key, made at its first need: written whole under a name of its own,
// then linked to its name, so that two programs making it at once keep one key.
std::optional<QByteArray> listKey() {
  const QString folder = programFolder();
  if (folder.isEmpty() || folder == QLatin1String(".")) return std::nullopt;
  const QByteArray path = QFile::encodeName(joinPath(folder, QLatin1String(kKeyName)));
  if (std::optional<QByteArray> key = readKey(path)) return key;
  // A command run before the program folder was ever made (no window opened yet) makes it.
  makeFolders(folder);
  QByteArray made(kKeyBytes, '\0');
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(made.data()), kKeyBytes / 4);
  QByteArray part = path + ".XXXXXX";
  const int fd = ::mkstemp(part.data());  // 0600
  if (fd < 0) return std::nullopt;
  const bool written = ::write(fd, made.constData(), static_cast<size_t>(kKeyBytes)) == kKeyBytes && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (written && closed) (void)::link(part.constData(), path.constData());
  ::unlink(part.constData());
  return readKey(path);
}

// What the signature covers beside the list's lines: the older folder itself, by its path
// and its inode, so that a list holds for no other folder, nor for a copy of this one.
QByteArray folderIdentity(const QString& olderFolder) {
  struct stat st {};
  const QByteArray path = QFile::encodeName(QFileInfo(olderFolder).absoluteFilePath());
  if (::lstat(path.constData(), &st) != 0) return {};
  return path + '\n' + QByteArray::number(static_cast<quint64>(st.st_ino)) + '\n';
}

QByteArray signatureOf(const QString& olderFolder, const QByteArray& body) {
  const QByteArray identity = folderIdentity(olderFolder);
  const std::optional<QByteArray> key = listKey();
  if (identity.isEmpty() || !key) return {};
  return QMessageAuthenticationCode::hash(identity + body, *key, QCryptographicHash::Sha256).toHex();
}

QString words(bool english, const char* japanese, const char* englishText) {
  return english ? QString::fromUtf8(englishText) : QString::fromUtf8(japanese);
}

// Why the list of `folder` is not one this program made for it; "" when it is.
QString listRefusal(const QByteArray& bytes, const QString& folder, bool english, QByteArray* body) {
  const qsizetype at = bytes.lastIndexOf(QByteArray("\n") + kTokenWord + ' ');
  if (at < 0) return words(english, "署名がありません", "it carries no signature");
  *body = bytes.left(at + 1);
  const QByteArray token = bytes.mid(at + 1 + qstrlen(kTokenWord) + 1).trimmed();
  const QByteArray expected = signatureOf(folder, *body);
  if (expected.isEmpty())
    return words(english, "プログラムフォルダの鍵 %1 を読めません", "the key %1 of the program folder cannot be read").arg(QLatin1String(kKeyName));
  if (!sameSignature(token, expected))
    return words(english, "署名がこのフォルダのものではありません", "its signature is not one made for this folder");
  return {};
}

struct ListRead {
  std::optional<Journal> journal;  // set when the list is ours and read
  bool missing = false;            // no list at all
  QString refusal;                 // else why it is not taken
};

// The list of `folder`, read only when it is one this program signed for this folder and
// names nothing outside the folder above it.
ListRead readList(const QString& folder, bool english) {
  ListRead r;
  Journal j;
  j.folder = folder;
  if (!present(j.list())) {
    r.missing = true;
    return r;
  }
  const FileRead read = readBoundedFile(j.list(), kListLimit);
  if (!read.ok()) {
    r.refusal = readFaultText(read, j.list(), english);
    return r;
  }
  QByteArray body;
  if (r.refusal = listRefusal(read.bytes, folder, english, &body); !r.refusal.isEmpty()) return r;
  QString odd;
  const QList<QByteArray> lines = body.split('\n');
  if (lines.isEmpty() || lines.front() != kListHead) odd = QString::fromUtf8(lines.value(0).left(80));
  for (qsizetype i = 1; i < lines.size() && odd.isEmpty(); ++i) {
    const QList<QByteArray> items = lines[i].split(' ');
    if (items.size() == 3 && items[0] == "older") {
      const QString name = decoded(items[1]), place = decoded(items[2]);
      // Only a name inside the folder, only a place inside the folder above it.
      if (!isSafeListedName(name) || !isPlainRelative(place)) odd = QString::fromUtf8(lines[i].left(200));
      else j.olders.push_back({placeUnder(baseOf(folder), place), folder + QStringLiteral("/") + name});
    } else if (items.size() == 4 && items[0] == "newer") {
      bool okDev = false, okIno = false;
      const QString place = decoded(items[3]);
      Newer n{placeUnder(baseOf(folder), place), items[1].toULongLong(&okDev), items[2].toULongLong(&okIno)};
      if (!okDev || !okIno || !isPlainRelative(place)) odd = QString::fromUtf8(lines[i].left(200));
      else j.newers.push_back(n);
    } else if (!lines[i].isEmpty()) {
      odd = QString::fromUtf8(lines[i].left(200));
    }
  }
  if (!odd.isEmpty()) {
    r.refusal = words(english, "読めない行があります: ", "it holds a line that cannot be taken: ") + odd;
    return r;
  }
  r.journal = std::move(j);
  return r;
}

}  // namespace

QByteArray folderSignature(const QString& folder, const QByteArray& body) { return signatureOf(folder, body); }

QByteArray placesSignature(const QByteArray& body) {
  const std::optional<QByteArray> key = listKey();
  if (!key) return {};
  // Its own head, so that no list's or folder's signature is ever taken for one of these.
  return QMessageAuthenticationCode::hash("vantrel journal places\n" + body, *key, QCryptographicHash::Sha256).toHex();
}

bool sameSignature(const QByteArray& given, const QByteArray& expected) {
  // Compared whole, every byte: a signature of another length is another signature.
  int differs = given.size() != expected.size() || expected.isEmpty();
  for (qsizetype i = 0; i < given.size() && i < expected.size(); ++i) differs |= given[i] ^ expected[i];
  return differs == 0;
}

QByteArray signFileSetList(const QString& olderFolder, const QByteArray& body) {
  return body + kTokenWord + ' ' + signatureOf(olderFolder, body) + '\n';
}

namespace {

// --- While a set is replaced, SIGINT, SIGTERM and SIGHUP put the older set back first.

// The replacement in C strings, made before the handler can run; the counts are written
// only while the signals wait, so the handler sees each move done or not done.
struct SignalJournal {
  std::vector<QByteArray> newFrom, newPlace, olderKept, olderPlace;
  QByteArray list, whole, folder, message;
};
SignalJournal* g_journal = nullptr;
volatile sig_atomic_t g_made = 0, g_parked = 0, g_movedIn = 0, g_whole = 0, g_undone = 0;
std::mutex g_mutex;  // one replacement at a time

void undoInSignal(const SignalJournal& j) {
  if (!g_made) return;  // the folder is not ours
  if (g_whole) {
    for (const QByteArray& k : j.olderKept) ::unlink(k.constData());
    ::unlink(j.list.constData());
    ::unlink(j.whole.constData());
    ::rmdir(j.folder.constData());
    return;
  }
  bool back = true;
  for (int i = g_movedIn - 1; i >= 0; --i) {
    const auto k = static_cast<size_t>(i);
    // A new file that cannot go back is removed, so that the older one (or none) takes its place.
    if (::rename(j.newPlace[k].constData(), j.newFrom[k].constData()) != 0 && ::unlink(j.newPlace[k].constData()) != 0)
      back = false;
  }
  for (int i = g_parked - 1; i >= 0; --i) {
    const auto k = static_cast<size_t>(i);
    if (::rename(j.olderKept[k].constData(), j.olderPlace[k].constData()) != 0) back = false;
  }
  if (back) {
    ::unlink(j.list.constData());
    ::unlink(j.whole.constData());
    ::rmdir(j.folder.constData());
  } else if (::write(STDERR_FILENO, j.message.constData(), static_cast<size_t>(j.message.size())) < 0) {
  }
}

void undoOnStop() {
  if (g_journal) {
    undoInSignal(*g_journal);
    g_journal = nullptr;
    g_undone = 1;
  }
}

using SignalsWait = StopSignalsWait;

class SignalGuard {
 public:
  explicit SignalGuard(SignalJournal* journal) {
    const SignalsWait wait;
    g_made = 0;
    g_parked = 0;
    g_movedIn = 0;
    g_whole = 0;
    g_undone = 0;
    g_journal = journal;
  }
  ~SignalGuard() {
    const SignalsWait wait;
    g_journal = nullptr;
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  const StopSignalHook hook_{undoOnStop};
};

// Holds the folder's lock: a second program finding it at work leaves it alone.
class FolderLock {
 public:
  explicit FolderLock(const QString& folder)
      : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return held_; }
  bool busy() const { return fd_ >= 0 && !held_; }
  // Why the folder is not one this program made (for the user alone, as makeFolderOnDisk
  // makes it); "" when it may be.
  QString notOurs(bool english) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errnoText();
    if (st.st_uid != ::geteuid()) return words(english, "別のユーザーのものです", "it belongs to another user");
    if ((st.st_mode & 077) != 0)
      return words(english, "ほかのユーザーも使えます (%1)", "other users may use it (%1)").arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    return {};
  }

 private:
  int fd_;
  bool held_ = false;
};

// A move that a disk failing once does not stop: the older set is worth a second try.
bool moveBack(const QString& from, const QString& to) { return moveFile(from, to) || moveFile(from, to); }
bool removeNewer(const QString& path) { return removeFromDisk(path) || removeFromDisk(path); }

QString keptLines(const std::vector<KeptFile>& kept, bool english) {
  QString out;
  for (const KeptFile& k : kept)
    out += QStringLiteral("\n") + (k.name.isEmpty() ? k.keptAt
                                                    : (english ? QStringLiteral("%1 is at %2") : QStringLiteral("%1 は %2 にあります"))
                                                          .arg(k.name, k.keptAt));
  return out;
}

struct SetProblem {
  QString place, why;
};

// What stops the set before anything moves: a place the list could not name inside the
// folder above `olderFolder`, or a new file whose bytes the disk cannot promise.
SetProblem setProblem(const std::vector<FileReplacement>& set, const QString& olderFolder, bool english) {
  const QDir base(baseOf(olderFolder));
  for (const FileReplacement& r : set)
    for (const QString& place : QStringList{r.to, r.old} + r.alsoOlder)
      if (!place.isEmpty() && !isPlainRelative(base.relativeFilePath(place)))
        return {place, words(english, "%1 の外です", "outside %1").arg(base.path())};
  QString why;
  for (const FileReplacement& r : set)
    if (!syncFileOnDisk(r.from, &why)) return {r.to, why};
  return {};
}

}  // namespace

QString olderFolderOf(const QString& output) {
  const QFileInfo fi(output);
  return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".older");
}

FileSetOutcome replaceFileSet(const std::vector<FileReplacement>& set, const QString& olderFolder, bool english) {
  FileSetOutcome out;
  out.olderFolder = olderFolder;
  const std::lock_guard<std::mutex> one(g_mutex);
  auto failed = [&](const QString& place, const QString& why) {
    out.failedTo = place;
    out.why = why;
    return out;
  };

  Journal j;
  j.folder = olderFolder;
  QSet<QString> olderPlaces;
  auto addOlder = [&](const QString& place) {
    if (place.isEmpty() || olderPlaces.contains(place) || !present(place)) return;
    olderPlaces.insert(place);
    j.olders.push_back({place, olderFolder + QStringLiteral("/%1-").arg(j.olders.size()) + QFileInfo(place).fileName()});
  };
  for (const FileReplacement& r : set) {
    addOlder(r.to);
    if (r.old != r.to) addOlder(r.old);
    for (const QString& side : r.alsoOlder) addOlder(side);
  }
  for (const FileReplacement& r : set) {
    struct stat st;
    if (::lstat(QFile::encodeName(r.from).constData(), &st) != 0) return failed(r.to, errnoText());
    j.newers.push_back({r.to, static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)});
  }
  if (const SetProblem p = setProblem(set, olderFolder, english); !p.place.isEmpty()) return failed(p.place, p.why);

  SignalJournal sj;
  for (const FileReplacement& r : set) {
    sj.newFrom.push_back(QFile::encodeName(r.from));
    sj.newPlace.push_back(QFile::encodeName(r.to));
  }
  for (const Older& o : j.olders) {
    sj.olderKept.push_back(QFile::encodeName(o.kept));
    sj.olderPlace.push_back(QFile::encodeName(o.place));
  }
  sj.list = QFile::encodeName(j.list());
  sj.whole = QFile::encodeName(j.whole());
  sj.folder = QFile::encodeName(olderFolder);
  sj.message = (english ? QStringLiteral("vantrel: stopped while replacing files; the older files could not all be put back "
                                         "and are kept in %1\n")
                        : QStringLiteral("vantrel: ファイルの置き換え中に止められ、元のファイルを全部は戻せませんでした。"
                                         "元のファイルは %1 にあります\n"))
                   .arg(olderFolder)
                   .toUtf8();
  // From here a signal puts things back, also the folder made next.
  const SignalGuard guard(&sj);
  QString why;
  bool made;
  {
    const SignalsWait wait;
    made = makeFolderOnDisk(olderFolder, &why);
    g_made = made;
  }
  if (!made) return failed(olderFolder, why);
  const FolderLock lock(olderFolder);
  // A list the next run could not trust would leave the set half replaced for good: without
  // the key nothing is replaced.
  const QByteArray body = listBytes(j), signature = signatureOf(olderFolder, body);
  if (signature.isEmpty()) {
    removeFolderFromDisk(olderFolder);
    return failed(olderFolder, words(english, "プログラムフォルダ %1 に鍵 %2 を作れないので、何も置き換えていません",
                                     "the key %2 cannot be made in the program folder %1, so nothing was replaced")
                                   .arg(programFolder(), QLatin1String(kKeyName)));
  }
  const bool listed = writeBytes(j.list(), body + kTokenWord + ' ' + signature + '\n', &why);
  if (g_undone) return failed(olderFolder, english ? QStringLiteral("stopped by a signal") : QStringLiteral("シグナルで止められました"));
  if (!listed) {
    removeFolderFromDisk(olderFolder);
    return failed(olderFolder, why);
  }

  size_t parked = 0, movedIn = 0;
  auto undo = [&](const QString& place, const QString& reason) {
    {
      const SignalsWait wait;
      g_journal = nullptr;  // undone here from now on
    }
    if (g_undone) {
      // The handler did it and the signal did not end the program.
      out.why = english ? QStringLiteral("stopped by a signal") : QStringLiteral("シグナルで止められました");
      out.restored = !present(j.list());
      for (const Older& o : j.olders)
        if (!out.restored && present(o.kept)) out.kept.push_back({o.place, o.kept});
      return out;
    }
    bool back = true;
    for (size_t i = movedIn; i-- > 0;)
      if (!moveBack(set[i].to, set[i].from) && !removeNewer(set[i].to)) back = false;
    for (size_t i = parked; i-- > 0;) {
      if (!moveBack(j.olders[i].kept, j.olders[i].place)) {
        back = false;
        out.kept.push_back({j.olders[i].place, j.olders[i].kept});
      }
    }
    out.failedTo = place;
    out.why = reason;
    if (!back) {
      // Nothing is deleted: the list stays for the next run to finish putting them back.
      out.restored = false;
      return out;
    }
    removeFromDisk(j.list());
    removeFolderFromDisk(olderFolder);
    return out;
  };

  for (const Older& o : j.olders) {
    bool moved;
    {
      const SignalsWait wait;
      moved = moveFile(o.place, o.kept, &why);
      if (moved) g_parked = static_cast<sig_atomic_t>(++parked);
    }
    if (g_undone || !moved) return undo(o.place, why);
  }
  for (const FileReplacement& r : set) {
    bool moved;
    {
      const SignalsWait wait;
      moved = moveFile(r.from, r.to, &why);
      if (moved) g_movedIn = static_cast<sig_atomic_t>(++movedIn);
    }
    if (g_undone || !moved) return undo(r.to, why);
  }
  bool whole;
  {
    const SignalsWait wait;
    whole = writeBytes(j.whole(), QByteArray(), &why);
    if (whole) g_whole = 1;
  }
  if (g_undone) {
    out.ok = true;  // the newer set is whole; the handler removed the older files
    return out;
  }
  if (!whole) return undo(olderFolder, why);
  // The newer set is whole: the older files may go. What stays is removed at the next run.
  bool cleared = true;
  for (const Older& o : j.olders) cleared = removeFromDisk(o.kept) && cleared;
  if (cleared && removeFromDisk(j.list())) {
    removeFromDisk(j.whole());
    removeFolderFromDisk(olderFolder);
  }
  out.ok = true;
  return out;
}

QString fileSetFailureText(const FileSetOutcome& outcome, bool english) {
  if (outcome.ok) return {};
  QString text = (english ? QStringLiteral("The file could not be replaced: ") : QStringLiteral("ファイルを置き換えられません: ")) +
                 outcome.failedTo;
  if (!outcome.why.isEmpty()) text += QStringLiteral("\n") + outcome.why;
  if (!outcome.restored)
    text += (english ? QStringLiteral("\nThe older files could not all be put back. Nothing was deleted; they are kept in %1:")
                     : QStringLiteral("\n元のファイルを全部は戻せませんでした。何も消していません。元のファイルは %1 にあります:"))
                .arg(outcome.olderFolder) +
            keptLines(outcome.kept, english);
  return text;
}

FileSetRecovery recoverFileSet(const QString& olderFolder, bool english) {
  FileSetRecovery r;
  r.olderFolder = olderFolder;
  struct stat st;
  if (::lstat(QFile::encodeName(olderFolder).constData(), &st) != 0) return r;
  auto refused = [&](const QString& why) {
    r.what = Recovery::Refused;
    r.why = why;
    return r;
  };
  if (!S_ISDIR(st.st_mode)) return refused(words(english, "フォルダではありません (リンクかファイルです)", "it is not a folder (a link or a file)"));
  const FolderLock lock(olderFolder);
  if (lock.busy()) {
    r.what = Recovery::Busy;
    return r;
  }
  auto failed = [&](const QString& why) {
    r.what = Recovery::Failed;
    r.why = why;
    return r;
  };
  if (!lock.held()) return failed(errnoText());
  if (const QString why = lock.notOurs(english); !why.isEmpty()) return refused(why);
  const ListRead list = readList(olderFolder, english);
  if (!list.refusal.isEmpty()) return refused(list.refusal);
  const bool whole = present(olderFolder + QStringLiteral("/") + QLatin1String(kWholeName));
  if (list.missing) {
    // Stopped before the list was written, when nothing had moved yet: only an empty folder.
    if (whole) removeFromDisk(olderFolder + QStringLiteral("/") + QLatin1String(kWholeName));
    QString why;
    if (removeFolderFromDisk(olderFolder, &why)) return r;
    for (const QString& e : QDir(olderFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      r.kept.push_back({QString(), olderFolder + QStringLiteral("/") + e});
    return failed(why);
  }
  const Journal& j = *list.journal;
  if (whole) {
    for (const Older& o : j.olders)
      if (present(o.kept)) removeFromDisk(o.kept);
    removeFromDisk(j.list());
    removeFromDisk(j.whole());
    removeFolderFromDisk(olderFolder);
    r.what = Recovery::Completed;
    return r;
  }
  bool back = true;
  // The new files that made it to their places go, each known by its identity; then every
  // older file still kept goes back, never over a file that is not one of the new ones. A
  // place reached only through a link (empty here) is not touched.
  for (const Newer& n : j.newers)
    if (n.place.isEmpty() || (isNewer(n.place, j) && !removeNewer(n.place))) back = false;
  for (auto o = j.olders.rbegin(); o != j.olders.rend(); ++o) {
    if (!present(o->kept)) continue;  // never moved, or back already
    if (o->place.isEmpty() || present(o->place) || !moveBack(o->kept, o->place)) {
      back = false;
      r.kept.push_back({o->place, o->kept});
    }
  }
  if (!back) return failed(QString());
  removeFromDisk(j.list());
  removeFolderFromDisk(olderFolder);
  r.what = Recovery::Restored;
  return r;
}

bool recoveryBlocks(const FileSetRecovery& recovery) {
  return recovery.what == Recovery::Busy || recovery.what == Recovery::Failed || recovery.what == Recovery::Refused;
}

QString recoveryText(const FileSetRecovery& recovery, bool english) {
  const QString& f = recovery.olderFolder;
  switch (recovery.what) {
    case Recovery::None:
      return {};
    case Recovery::Busy:
      return (english ? QStringLiteral("Another program is replacing these files now (%1).")
                      : QStringLiteral("別のプログラムがこのファイルを置き換えている最中です (%1)。"))
          .arg(f);
    case Recovery::Restored:
      return (english ? QStringLiteral("An earlier replacement of these files stopped half-way; the older files were put back "
                                       "from %1.")
                      : QStringLiteral("前回のファイルの置き換えが途中で止まっていました。元のファイルを %1 から戻しました。"))
          .arg(f);
    case Recovery::Completed:
      return (english ? QStringLiteral("An earlier replacement of these files stopped once the new files were in place; the "
                                       "older files left in %1 were removed.")
                      : QStringLiteral("前回のファイルの置き換えは新しいファイルが揃ったところで止まっていました。%1 "
                                       "に残っていた元のファイルを消しました。"))
          .arg(f);
    case Recovery::Failed:
      return (english ? QStringLiteral("An earlier replacement of these files stopped half-way, and the older files could not "
                                       "all be put back. Nothing was deleted; they are kept in %1:")
                      : QStringLiteral("前回のファイルの置き換えが途中で止まっていて、元のファイルを全部は戻せませんでした。"
                                       "何も消していません。元のファイルは %1 にあります:"))
                 .arg(f) +
             (recovery.why.isEmpty() ? QString() : QStringLiteral("\n") + recovery.why) + keptLines(recovery.kept, english);
    case Recovery::Refused:
      return (english ? QStringLiteral("The folder %1 is not one this program made for this output, so it was left as it is "
                                       "(move it away to write here): ")
                      : QStringLiteral("%1 はこのプログラムがこの出力のために作ったフォルダではないため、そのままにしました"
                                       " (ここに書き出すには別の場所に移して下さい): "))
                 .arg(f) +
             recovery.why;
  }
  return {};
}

}  // namespace vantrel
