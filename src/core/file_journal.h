#pragma once
// Files of several folders written as one change, all or nothing. Each new file is first
// written whole beside its place under a hidden name of the change's own; a journal in a
// private folder lists those names before any is written, and once every one is whole a
// mark commits the change. Then each takes its place. A stop before the mark leaves every
// place as it was (the next settling removes the hidden files); a stop after it is finished
// by the next settling. The journal names places only inside the roots its caller gives,
// and only hidden names made for it, so a journal that is not ours moves or removes nothing.
// Links inside the roots are the user's own arrangement (photos on another disk, a point
// file linked from elsewhere): one rule follows them when the change is written and when it
// is settled. The journal records where each place led, relative to the root that holds the
// journal wherever it can, so that a data folder moved or copied after a stop is still
// settled; the settling takes a place only when it still leads there, and one that a link
// leads out of its root only from a journal signed with the program folder's key. A journal
// that cannot be proven blocks nothing for ever: its files are named, and the user may set
// the change aside.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vantrel {

// One file of a change: `place` (an absolute path inside one of the roots) and what it holds.
struct JournalFile {
  QString place;
  std::function<bool(QIODevice& out, QString* why)> fill;
};

struct JournalOutcome {
  bool ok = false;
  bool cancelled = false;  // `progress` said stop before the mark: nothing was changed
  bool taken = false;      // failed past the mark: the change is kept, the next settling finishes it
  QString failedAt, why;  // the place whose step failed and the disk's reason
};

// Writes `files` as one change. `notes` (what the change brings, in the user's words) are
// kept in the journal and told by the settling that finishes it after a stop. `folder` is the journal's private folder (made when missing);
// `roots` the folders every place must lie in. A place that is a symbolic link is written
// through (the file it leads to takes the new bytes); a file with other hard links, or a link
// leading to no file, is refused before anything is written (placeRefusal). `progress` (may be
// empty) is told after each file is written and may stop the change before its mark by
// returning false; past the mark it is told as each file takes its place, and not asked.
JournalOutcome commitFiles(const QString& folder, const QStringList& roots, const std::vector<JournalFile>& files,
                           bool english, const std::function<bool(qsizetype done, qsizetype total)>& progress = {},
                           const QStringList& notes = {});

// `body` signed with the program folder's key (core/file_set.cpp's, made at its first need
// with the folder) for the folder `folder` as it is now (its path and its inode): hex, ""
// when no key can be had.
QByteArray folderSignature(const QString& folder, const QByteArray& body);
// `body` signed with the program folder's key for no folder in particular (a journal whose
// places are relative to its folder holds wherever the folder goes): hex, "" without a key.
QByteArray placesSignature(const QByteArray& body);
// Whether `given` is exactly `expected` (compared in constant time; an empty one never is).
bool sameSignature(const QByteArray& given, const QByteArray& expected);

// Why a whole file saved at `path` (written beside it and renamed over it) would go where the
// user did not choose, or cannot go: a link to what the user could not have chosen in its
// place (no regular file, a hidden one, one of another kind than the place's name says, one
// of another user), a file with other names (hard links, which would keep the older bytes),
// or a place that cannot be replaced (its folder not writable, a file of another user in a
// folder only owners may replace in, a file marked immutable or append-only, a file mounted
// over its name); "" when it can be saved (a link to a file of the user's is written through).
QString placeRefusal(const QString& path, bool english);

enum class JournalState {
  None,        // nothing was left half-done
  Busy,        // another program is writing a change now
  RolledBack,  // a change stopped before its mark: the hidden files it left were removed
  Finished,    // a change stopped after its mark: its files were put in place
  Refused,     // the journal is not one this program made for these roots: left as it is
  Failed,      // the disk refused a step; the journal stays for the next settling
};
struct JournalSettling {
  JournalState what = JournalState::None;
  QString why;
  QStringList notes;  // Finished: what the change brought
  QStringList files;    // Refused, Failed: the places the change names, as they are now
  QStringList waiting;  // of those, the ones whose newer content still waits beside them, hidden
};

// Finishes or undoes what a stop left in `folder`, for places inside `roots`.
JournalSettling settleFiles(const QString& folder, const QStringList& roots);
// Whether a change was left in `folder`, and whether it had reached its mark (nothing written).
bool filesLeft(const QString& folder, bool* committed = nullptr);
// What settleFiles did, in a sentence naming the folder; "" for nothing.
QString settlingText(const JournalSettling& s, const QString& folder, bool english);

// A change that cannot be settled set aside on the user's word: the hidden files it left (its
// newer files) are moved under `into`, a new folder `set_aside/<time>` of the first root, by
// the paths of their places; the journal goes with them. The places stay as they are.
struct SetAsideOutcome {
  bool ok = false;
  QString into;
  QStringList kept;  // the files now under `into`
  QString why;
};
SetAsideOutcome setAsideFiles(const QString& folder, const QStringList& roots, bool english);

// Stops commitFiles after the step `step` as a kill would (1: journal written, 2: files
// written, 3: mark written, 4: first file in place); -1: never. Only for tests of the steps.
void stopCommitAfterStepForTests(int step);

}  // namespace vantrel
