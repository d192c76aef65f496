// The journal of a change to a data folder (core/file_journal.h) that a stop left, as a data
// folder handed over could hold it: the input is the journal's lines, taken once as they are
// and once signed with the program folder's key, as if this program had written them ("$DATA"
// and "$OUT" stand for the data folder and a folder outside it that a link in the data folder
// leads to, "$TOKEN" for the token of the hidden files planted beside the places). It is
// settled in a scratch folder; one that cannot be settled is set aside. What must hold: a
// journal not signed changes nothing outside the data folder, and a signed one only puts the
// hidden file of its token in place where the user's link leads; setting aside moves only hidden files and the journal, never a file the user
// sees; and afterwards the next change is written.
#include "fuzz_target.h"

#include "core/file_journal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include <sys/stat.h>

using namespace vantrel;

namespace {

using Files = std::map<QString, QByteArray>;

void put(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
  f.write(bytes);
}

// Every entry under `root`, a link as its target, a file as its bytes; `seen` (when given)
// says which paths count.
Files snapshot(const QString& root, const std::function<bool(const QString&)>& seen = {}) {
  Files out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    if (seen && !seen(p)) continue;
    const QFileInfo fi(p);
    if (fi.isSymLink()) out[p] = "->" + fi.symLinkTarget().toUtf8();
    else if (fi.isFile()) {
      QFile f(p);
      out[p] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
    } else {
      out[p] = "<folder>";
    }
  }
  return out;
}

void require(bool holds, const char* what, const QByteArray& input) {
  if (holds) return;
  std::fprintf(stderr, "data_journal: %s\ninput:\n%s\n", what, input.constData());
  std::abort();
}

constexpr const char* kToken = "0123456789abcdef";

// Whether `now` is `before` but for files that took the bytes of the hidden file planted beside them.
bool finishedOnly(const Files& before, const Files& now) {
  if (before.size() != now.size()) return false;
  for (const auto& [path, bytes] : now) {
    const auto was = before.find(path);
    if (was == before.end() || (was->second != bytes && bytes != "planted")) return false;
  }
  return true;
}

}  // namespace

VANTREL_FUZZ_TARGET(data_journal) {
  fuzz::setUp();
  const QByteArray input = fuzz::bytesOf(data, size);
  for (const bool signedHere : {false, true}) {
    fuzz::clearFolder(QStringLiteral("data_journal"));
    const QString root = fuzz::home() + QStringLiteral("/data_journal"), dataFolder = root + QStringLiteral("/data"),
                  outside = root + QStringLiteral("/outside"), chisou = dataFolder + QStringLiteral("/chisou_men"),
                  journal = chisou + QStringLiteral("/field_ids/.journal");
    put(chisou + QStringLiteral("/pts.csv"), "older points");
    put(chisou + QStringLiteral("/.pts.csv.") + kToken, "newer points");
    put(dataFolder + QStringLiteral("/image/31.txt"), "older memo");
    put(dataFolder + QStringLiteral("/image/.31.txt.") + kToken, "newer memo");
    put(outside + QStringLiteral("/victim.txt"), "the user's");
    put(outside + QStringLiteral("/.victim.txt.") + kToken, "planted");
    QFile::link(outside, chisou + QStringLiteral("/away"));
    QDir().mkpath(journal);
    ::chmod(QFile::encodeName(journal).constData(), 0700);
    QByteArray lines = input;
    lines.replace("$DATA", QFile::encodeName(dataFolder));
    lines.replace("$OUT", QFile::encodeName(outside));
    lines.replace("$TOKEN", kToken);
    if (signedHere) lines += "sign " + placesSignature(lines) + '\n';
    put(journal + QStringLiteral("/journal"), lines);
    put(journal + QStringLiteral("/committed"), QByteArray());

    // What the user sees outside: a signed journal may finish a change through the user's link.
    auto visible = [](const QString& p) { return !QFileInfo(p).fileName().startsWith(QLatin1Char('.')); };
    const Files beyond = snapshot(outside), beyondSeen = snapshot(outside, visible);
    const QStringList roots{dataFolder};
    const JournalSettling s = settleFiles(journal, roots);
    settlingText(s, journal, true);
    settlingText(s, journal, false);
    if (!signedHere) require(snapshot(outside) == beyond, "a journal not signed changed something outside the data folder", input);
    require(finishedOnly(beyondSeen, snapshot(outside, visible)), "a file the user sees outside changed but by a hidden file of ours", input);
    if (s.what == JournalState::Refused || s.what == JournalState::Failed) {
      // What the user sees: neither hidden, nor the journal's, nor set aside.
      auto shown = [&](const QString& p) {
        return !p.startsWith(journal) && !p.startsWith(dataFolder + QStringLiteral("/set_aside")) &&
               !QFileInfo(p).fileName().startsWith(QLatin1Char('.'));
      };
      const Files seen = snapshot(dataFolder, shown);
      const SetAsideOutcome aside = setAsideFiles(journal, roots, true);
      require(aside.ok, "a change that cannot be settled could not be set aside", input);
      require(snapshot(dataFolder, shown) == seen, "setting aside changed a file the user sees", input);
      require(finishedOnly(beyondSeen, snapshot(outside, visible)), "setting aside changed a file the user sees outside", input);
    }
    require(!QFileInfo::exists(journal), "a journal was left to block the next change", input);
    const QByteArray next = "next points";
    const JournalOutcome o = commitFiles(journal, roots,
                                         {{chisou + QStringLiteral("/pts.csv"),
                                           [next](QIODevice& out, QString*) { return out.write(next) == next.size(); }}},
                                         true);
    require(o.ok, "the next change was not written", input);
  }
  return 0;
}
