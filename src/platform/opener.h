#pragma once
// Opening documents and starting outside programs. A link from the user's data is opened
// only as a document or an http(s) URL; programs are started only from paths in settings.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace vantrel {

enum class OpenRefusal { None, Empty, Missing, Program, BadScheme, Failed };

// Opens an http/https URL or an existing file as a document. Refuses executables,
// .desktop files, scripts and other schemes, and names that do not exist.
OpenRefusal openDocument(const QString& link);

// True for a file that would run as a program (executables, scripts, launcher files).
bool isProgramFile(const QString& path);

// Tests replace the desktop call that actually opens a URL; nullptr restores the real one.
void setDocumentOpenHook(std::function<bool(const QUrl&)> hook);
// Whether a test's hook stands in for the desktop, and a call of it.
bool documentOpenHooked();
bool openWithHook(const QUrl& url);

// Tests see every start of a program that `launchProgram` is asked for, at the call;
// nullptr ends it. A start not asked for is then known at once, not after a wait.
void setLaunchObserver(std::function<void(const QString& program, const QStringList& args)> observer);

// Starts `program` with an argument list in `workingFolder`, detached. Never through a
// shell and never changing our own current folder.
bool launchProgram(const QString& program, const QStringList& args, const QString& workingFolder,
                   QString* error = nullptr);

// Starts `program` the same way but attached: the caller keeps the process to learn when and
// how it ended, without waiting for it. Its standard output is discarded, its standard error
// kept, and it survives a write to that pipe once we have ended. nullptr (and `error`) when
// it cannot start.
std::unique_ptr<QProcess> startProgram(const QString& program, const QStringList& args, const QString& workingFolder,
                                       QString* error = nullptr);

// Runs `program` with an argument list in `workingFolder` and waits for it to end, at most
// `timeoutMs` (then it is killed). For helpers that do one job and report by exit code.
struct ProgramRun {
  bool started = false;
  bool finished = false;  // ended by itself within the time
  int exitCode = -1;
  QString errorOutput;  // its standard error, or why it did not start
};
ProgramRun runProgram(const QString& program, const QStringList& args, const QString& workingFolder, int timeoutMs);

}  // namespace vantrel
