#pragma once
// The hidden working folder an export writes into before its files take their names. It is
// removed on every path out of the export: a return, an error (a full disk among them), and
// a SIGINT, SIGTERM or SIGHUP arriving while it exists, whose handler removes the folder
// with plain system calls and then lets the signal do what it would have (StopSignalHook).
// While a folder is held, SIGXFSZ is ignored, so a file-size limit shows as a failed write
// with a message instead of ending the program.
#include <QString>

#include <memory>

namespace vantrel {
class StopSignalHook;
}

namespace vantrel::gis {

class ExportFolder {
 public:
  // Makes <parent>/.gis-export-XXXXXX, private to the user, and holds its lock while alive.
  // A folder of that name that a SIGKILL or a crash left in `parent` (the user's, not a link,
  // its lock free) is removed first.
  explicit ExportFolder(const QString& parent);
  ~ExportFolder();
  ExportFolder(const ExportFolder&) = delete;
  ExportFolder& operator=(const ExportFolder&) = delete;

  bool isValid() const { return !path_.isEmpty(); }
  QString path() const { return path_; }
  QString errorString() const { return error_; }

 private:
  QString path_, error_;
  int lock_ = -1;
  std::unique_ptr<StopSignalHook> hook_;
};

// Removes the working folders (.gis-export-XXXXXX) in `parent` that no export holds: the
// user's own real folders only, never through a link. Returns how many went.
int removeLeftExportFolders(const QString& parent);
// The same for the folders named `prefix`... in `parent` whose holder locks the folder itself
// (flock on the folder) while it works there.
int removeLeftFolders(const QString& parent, const char* prefix);

// Removes a folder and what it holds (folders inside it too, a few levels deep) with system
// calls only; safe in a signal handler. False when something stayed.
bool removeFolderTree(const char* path);

}  // namespace vantrel::gis
