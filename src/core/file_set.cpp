// A set of files replaced all or nothing. The older files wait in a folder of their own
// beside the output (never in a working folder that a clean-up removes) with a list of what
// goes where, so that a failure, a signal or, at the next run, a crash finds them and puts
// them back; they go only once the newer set is whole.
#include "core/textfile.h"

#include "core/stop_signals.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr const char* kListName = "set";       // what goes where, written before any move
constexpr const char* kWholeName = "whole";    // written once every new file is in place
constexpr const char* kListHead = "vantrel file set 1";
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

QByteArray listBytes(const Journal& j) {
  QByteArray out = QByteArray(kListHead) + '\n';
  for (const Older& o : j.olders)
    out += "older " + QUrl::toPercentEncoding(QFileInfo(o.kept).fileName()) + ' ' + QUrl::toPercentEncoding(o.place) + '\n';
  for (const Newer& n : j.newers)
    out += "newer " + QByteArray::number(n.dev) + ' ' + QByteArray::number(n.ino) + ' ' + QUrl::toPercentEncoding(n.place) +
           '\n';
  return out;
}

// A kept file's name in the list: one name inside the folder, not the folder's own files.
bool isSafeListedName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/')) &&
         name != QLatin1String(kListName) && name != QLatin1String(kWholeName);
}

QString decoded(const QByteArray& item) { return QString::fromUtf8(QByteArray::fromPercentEncoding(item)); }

// The list of `folder`; nothing when it is not one of ours.
std::optional<Journal> readList(const QString& folder) {
  Journal j;
  j.folder = folder;
  const FileRead read = readBoundedFile(j.list(), kListLimit);
  if (!read.ok()) return std::nullopt;
  const QList<QByteArray> lines = read.bytes.split('\n');
  if (lines.isEmpty() || lines.front() != kListHead) return std::nullopt;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> items = lines[i].split(' ');
    if (items.size() == 3 && items[0] == "older") {
      const QString name = decoded(items[1]), place = decoded(items[2]);
      // Only a name inside the folder, only an absolute place.
      if (!isSafeListedName(name) || !QDir::isAbsolutePath(place)) return std::nullopt;
      j.olders.push_back({place, folder + QStringLiteral("/") + name});
    } else if (items.size() == 4 && items[0] == "newer") {
      bool okDev = false, okIno = false;
      Newer n{decoded(items[3]), items[1].toULongLong(&okDev), items[2].toULongLong(&okIno)};
      if (!okDev || !okIno || !QDir::isAbsolutePath(n.place)) return std::nullopt;
      j.newers.push_back(n);
    } else if (!lines[i].isEmpty()) {
      return std::nullopt;
    }
  }
  return j;
}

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
  }
  for (const FileReplacement& r : set) {
    struct stat st;
    if (::lstat(QFile::encodeName(r.from).constData(), &st) != 0) return failed(r.to, errnoText());
    j.newers.push_back({r.to, static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)});
  }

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
  const bool listed = writeBytes(j.list(), listBytes(j), &why);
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

FileSetRecovery recoverFileSet(const QString& olderFolder) {
  FileSetRecovery r;
  r.olderFolder = olderFolder;
  struct stat st;
  if (::lstat(QFile::encodeName(olderFolder).constData(), &st) != 0) return r;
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
  const std::optional<Journal> j = readList(olderFolder);
  const bool whole = present(olderFolder + QStringLiteral("/") + QLatin1String(kWholeName));
  if (!j) {
    // Stopped before the list was written, when nothing had moved yet: only an empty folder.
    if (whole) removeFromDisk(olderFolder + QStringLiteral("/") + QLatin1String(kWholeName));
    QString why;
    if (removeFolderFromDisk(olderFolder, &why)) return r;
    for (const QString& e : QDir(olderFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      r.kept.push_back({QString(), olderFolder + QStringLiteral("/") + e});
    return failed(why);
  }
  if (whole) {
    for (const Older& o : j->olders)
      if (present(o.kept)) removeFromDisk(o.kept);
    removeFromDisk(j->list());
    removeFromDisk(j->whole());
    removeFolderFromDisk(olderFolder);
    r.what = Recovery::Completed;
    return r;
  }
  bool back = true;
  // The new files that made it to their places go, each known by its identity; then every
  // older file still kept goes back, never over a file that is not one of the new ones.
  for (const Newer& n : j->newers)
    if (isNewer(n.place, *j) && !removeNewer(n.place)) back = false;
  for (auto o = j->olders.rbegin(); o != j->olders.rend(); ++o) {
    if (!present(o->kept)) continue;  // never moved, or back already
    if (present(o->place) || !moveBack(o->kept, o->place)) {
      back = false;
      r.kept.push_back({o->place, o->kept});
    }
  }
  if (!back) return failed(QString());
  removeFromDisk(j->list());
  removeFolderFromDisk(olderFolder);
  r.what = Recovery::Restored;
  return r;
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
  }
  return {};
}

}  // namespace vantrel
