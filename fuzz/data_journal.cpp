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
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include <sys/stat.h>

using namespace vantrel;

namespace {

constexpr const char* kToken = "0123456789abcdef";

// Whether `now` is `before` but for files that took the bytes of the hidden file planted beside them.
bool finishedOnly(const fuzz::Files& before, const fuzz::Files& now) {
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
  const auto check = [&](bool holds, const char* what) { fuzz::require("data_journal", holds, what, input); };
  for (const bool signedHere : {false, true}) {
    fuzz::clearFolder(QStringLiteral("data_journal"));
    const QString root = fuzz::home() + QStringLiteral("/data_journal"), dataFolder = root + QStringLiteral("/data"),
                  outside = root + QStringLiteral("/outside"), chisou = dataFolder + QStringLiteral("/chisou_men"),
                  journal = chisou + QStringLiteral("/field_ids/.journal");
    fuzz::writeFile(chisou + QStringLiteral("/pts.csv"), "older points");
    fuzz::writeFile(chisou + QStringLiteral("/.pts.csv.") + kToken, "newer points");
    fuzz::writeFile(dataFolder + QStringLiteral("/image/31.txt"), "older memo");
    fuzz::writeFile(dataFolder + QStringLiteral("/image/.31.txt.") + kToken, "newer memo");
    fuzz::writeFile(outside + QStringLiteral("/victim.txt"), "the user's");
    fuzz::writeFile(outside + QStringLiteral("/.victim.txt.") + kToken, "planted");
    QFile::link(outside, chisou + QStringLiteral("/away"));
    QDir().mkpath(journal);
    ::chmod(QFile::encodeName(journal).constData(), 0700);
    QByteArray lines = input;
    lines.replace("$DATA", QFile::encodeName(dataFolder));
    lines.replace("$OUT", QFile::encodeName(outside));
    lines.replace("$TOKEN", kToken);
    if (signedHere) lines += "sign " + placesSignature(lines) + '\n';
    fuzz::writeFile(journal + QStringLiteral("/journal"), lines);
    fuzz::writeFile(journal + QStringLiteral("/committed"), QByteArray());

    // What the user sees outside: a signed journal may finish a change through the user's link.
    auto visible = [](const QString& p) { return !QFileInfo(p).fileName().startsWith(QLatin1Char('.')); };
    const fuzz::Files beyond = fuzz::snapshot(outside), beyondSeen = fuzz::snapshot(outside, visible);
    const QStringList roots{dataFolder};
    const JournalSettling s = settleFiles(journal, roots);
    settlingText(s, journal, true);
    settlingText(s, journal, false);
    if (!signedHere) check(fuzz::snapshot(outside) == beyond, "a journal not signed changed something outside the data folder");
    check(finishedOnly(beyondSeen, fuzz::snapshot(outside, visible)), "a file the user sees outside changed but by a hidden file of ours");
    if (s.what == JournalState::Refused || s.what == JournalState::Failed) {
      // What the user sees: neither hidden, nor the journal's, nor set aside.
      auto shown = [&](const QString& p) {
        return !p.startsWith(journal) && !p.startsWith(dataFolder + QStringLiteral("/set_aside")) &&
               !QFileInfo(p).fileName().startsWith(QLatin1Char('.'));
      };
      const fuzz::Files seen = fuzz::snapshot(dataFolder, shown);
      const SetAsideOutcome aside = setAsideFiles(journal, roots, true);
      check(aside.ok, "a change that cannot be settled could not be set aside");
      check(fuzz::snapshot(dataFolder, shown) == seen, "setting aside changed a file the user sees");
      check(finishedOnly(beyondSeen, fuzz::snapshot(outside, visible)), "setting aside changed a file the user sees outside");
    }
    check(!QFileInfo::exists(journal), "a journal was left to block the next change");
    const QByteArray next = "next points";
    const JournalOutcome o = commitFiles(journal, roots,
                                         {{chisou + QStringLiteral("/pts.csv"),
                                           [next](QIODevice& out, QString*) { return out.write(next) == next.size(); }}},
                                         true);
    check(o.ok, "the next change was not written");
  }
  return 0;
}
