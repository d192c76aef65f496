#pragma once
// A file or folder named on the command line, as the bytes the file system holds. Qt spells
// names in UTF-8: a name in other bytes (code page 932 from a card or an old archive) would
// come back from Qt as another name and never open.
#include <QByteArray>
#include <QString>

namespace vantrel {

struct ArgumentPath {
  QString path;   // what the program opens: the name itself, or the open descriptor's path
  QString shown;  // what messages and legends show: the name decoded as best it can be
  bool byDescriptor = false;  // `path` is this process's descriptor, good only here
  bool lost = false;          // the name is not there and Qt cannot spell it: `path` is another
};

// `arg` as a path the program can open. A name whose bytes Qt spells back exactly is taken
// as it is; any other is opened (without reading, so a FIFO never holds the start) and
// reached through /proc/self/fd: the deepest part that Qt cannot spell is opened and the
// rest follows it, so a point file keeps its chisou_men and its own name. A name that
// names nothing is taken as Qt decodes it (the caller says it was not found).
ArgumentPath argumentPath(const QByteArray& arg);

// The command line's argument after argv[i], which the option at `i` takes as its value:
// `i` moves onto it and `into` takes it, as text (a value that names no file) or as a path
// (argumentPath). False, and nothing moved, when the line ends at `i`.
bool takeArgumentText(int& i, int argc, char** argv, QString& into);
bool takeArgumentPath(int& i, int argc, char** argv, ArgumentPath& into);

// `path` as the user knows it: a path made by argumentPath through a descriptor is given the
// name the descriptor stands for (decoded as argumentPath shows it); any other is itself.
QString shownPath(const QString& path);

// Whether `path` was made by argumentPath through a descriptor (a path that is good only in
// this process and names no place that settings could keep).
bool reachedByDescriptor(const QString& path);

}  // namespace vantrel
