#pragma once
// Opening documents and starting outside programs. A link from the user's data is opened
// only as a document or an http(s) URL; programs are started only from paths in settings.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace vantrel {

enum class OpenRefusal { None, Empty, Missing, Program, BadScheme, Failed };

// Opens an http/https URL or an existing file as a document. Refuses executables,
// .desktop files, scripts and other schemes, and names that do not exist.
OpenRefusal openDocument(const QString& link);

// Tests replace the desktop call that actually opens a URL; nullptr restores the real one.
void setDocumentOpenHook(std::function<bool(const QUrl&)> hook);

// Starts `program` with an argument list in `workingFolder`, detached. Never through a
// shell and never changing our own current folder.
bool launchProgram(const QString& program, const QStringList& args, const QString& workingFolder,
                   QString* error = nullptr);

}  // namespace vantrel
