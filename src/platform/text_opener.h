#pragma once
// Opening a text file (a point's memo) for editing, never a dead end: the desktop's opener
// (xdg-open) when the desktop has a program for the file's kind; else the user's $VISUAL or
// $EDITOR in the desktop's terminal (x-terminal-emulator); else the small editor window of
// our own (platform/text_note_window.h).
//
// A started opener is watched: when it ends in failure soon after its start (xdg-open found
// nothing that works, the terminal could not open), the next way is taken, and a message
// says what failed and where the file opens instead. The same when the user named an
// editor that cannot be run.
#include <QString>

namespace vantrel {

enum class TextOpenedBy { Desktop, Editor, OwnWindow };

// True for an existing local .txt file that is not a program.
bool isTextDocument(const QString& path);

// Opens `path` (an existing text file) by the first of the three ways that starts, and
// returns that way; a later failure of it moves on from the event loop. Programs start
// with argument lists, never through a shell. Tests that set the document-open hook
// (platform/opener.h) stand in for the desktop with it: false there means "no program".
TextOpenedBy openTextFile(const QString& path, bool english);

}  // namespace vantrel
