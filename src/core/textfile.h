#pragma once
// Reading and writing the program's text files: code page 932, CR LF, whole files
// written atomically so a crash never leaves half a file.
#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QSaveFile;

namespace vantrel {

// The disk under every save and move. Tests install one that refuses as a write-protected
// folder would, so the refusal is seen whoever runs them (root writes into any folder).
class DiskSeam {
 public:
  virtual ~DiskSeam() = default;
  // Opens the temporary file of a save; false, with `why` set, when it cannot be made.
  virtual bool open(QSaveFile& file, QString* why);
  // Gives the file `from` the name `to`; false, with `why` set, when it cannot.
  virtual bool move(const QString& from, const QString& to, QString* why);
  // Gives the finished temporary file `from` the name `to`, replacing a file there in one
  // step; false, with `why` set, when it cannot.
  virtual bool replace(const QString& from, const QString& to, QString* why);
  // Makes the folder `path`, private to the user; false, with `why` set, when it cannot
  // (also when something is there already).
  virtual bool makeFolder(const QString& path, QString* why);
  // Removes the file or link `path` (never what a link points at).
  virtual bool remove(const QString& path, QString* why);
  // Removes the empty folder `path`.
  virtual bool removeFolder(const QString& path, QString* why);
  // Makes the bytes written to the open file `fd` durable (fdatasync); false, with `why`
  // set, when the disk cannot promise them: the write they belong to has then failed.
  virtual bool sync(int fd, QString* why);
  // Opens the file `name` for reading with open(2)'s `flags`: the descriptor, or -1 with
  // errno set.
  virtual int openForReading(const QByteArray& name, int flags);
  // Writes all `size` bytes of `data` to the open file `fd` (a copy written with write(2));
  // false, with `why` set, when the disk takes fewer (full, a quota, an I/O error).
  virtual bool write(int fd, const char* data, qint64 size, QString* why);
  // Closes the file `fd` written with write(2); false, with `why` set, when the close says
  // its bytes were not all kept (the descriptor is gone either way).
  virtual bool close(int fd, QString* why);
  // Whether a save could replace the file `path` (or make it): false, with `why` set, when
  // the file or its folder is write-protected. Looks only; nothing is written.
  virtual bool mayReplace(const QString& path, QString* why);
};
// Installs `seam` for every later save and move; nullptr puts the disk's own back.
void setDiskSeam(DiskSeam* seam);
// True while a seam other than the disk's own is installed: a writer that could name its
// finished files without a rename then goes through the seam's replace as well.
bool diskSeamInstalled();

// Whether a save could replace `path`, through the installed seam (see DiskSeam::mayReplace).
bool mayReplaceFile(const QString& path, QString* why = nullptr);
// Renames a file through the installed seam; false, with `why` set, when it cannot.
bool moveFile(const QString& from, const QString& to, QString* why = nullptr);
// Renames a finished temporary file over `to` through the installed seam (the last step of
// a save written without QSaveFile, such as the card's batched tiles).
bool replaceFile(const QString& from, const QString& to, QString* why = nullptr);

// Opens `name` for reading through the seam with open(2)'s `flags`: the descriptor, or -1
// with errno set.
int openFileForReading(const QByteArray& name, int flags);

// Makes a private folder, removes a file or link, removes an empty folder: through the seam.
bool makeFolderOnDisk(const QString& path, QString* why = nullptr);
bool removeFromDisk(const QString& path, QString* why = nullptr);
bool removeFolderFromDisk(const QString& path, QString* why = nullptr);
// Makes the bytes of the finished file `path` (a file another writer closed, such as GDAL's)
// durable through the seam; false, with `why` set, when it cannot be opened or synced.
bool syncFileOnDisk(const QString& path, QString* why = nullptr);
// Writes `size` bytes to the open file `fd`, syncs it, and closes a file so written: through the seam.
bool writeToDisk(int fd, const char* data, qint64 size, QString* why = nullptr);
bool syncOnDisk(int fd, QString* why = nullptr);
bool closeOnDisk(int fd, QString* why = nullptr);

// One file of a set taking its place: the finished file `from` takes the name `to`. `old`,
// when set and not `to`, is the older file of that place under another spelling ("A.SHP"),
// which goes with the older set. `alsoOlder`: files of the older one that must not stay beside
// the new file (a database's log and journal), which go aside and come back with it.
struct FileReplacement {
  QString from, to, old;
  QStringList alsoOlder{};
};

// An older file that is not at its name: `name` is where it belongs, `keptAt` where it lies.
struct KeptFile {
  QString name, keptAt;
};

// The folder where the older files of the set named by `output` wait while the newer set
// takes their names: hidden, beside the output, named for it ("/x/.survey.gpkg.older").
// Every place of the set lies inside the folder that holds it.
QString olderFolderOf(const QString& output);

struct FileSetOutcome {
  bool ok = false;
  QString failedTo, why;  // the place whose step failed and the disk's reason
  // False when the older files could not all be put back after a failure: nothing was
  // deleted, and `kept` says where each older file that is not at its name lies.
  bool restored = true;
  QString olderFolder;
  std::vector<KeptFile> kept;
};
// Moves a set of finished files into place through the installed seam, all or nothing.
// Every new file is synced first (a failed sync fails the set before anything moves). The
// older files at the places of the set (also a link, which is moved, never followed) are
// then moved into `olderFolder`, which this makes (private to the user) and which must not
// exist, with a list of what goes where (recoverFileSet reads it after a crash): each place
// named inside the folder holding `olderFolder`, the list signed with a key of the program
// folder for that one folder; then each new file takes its name. When a step fails, the new files go back where they came from and the older
// ones to their names. A SIGINT, SIGTERM or SIGHUP meanwhile does the same with plain
// system calls before the signal goes on as it would have (a message on standard error,
// in English when `english`, says where the older files are if they could not all go
// back). Only once the newer set is whole are the older files removed, and the folder.
FileSetOutcome replaceFileSet(const std::vector<FileReplacement>& set, const QString& olderFolder, bool english);
// The message for a failed replacement: the place, the reason, and when the older files
// could not all be put back, that and where each lies. "" when it succeeded.
QString fileSetFailureText(const FileSetOutcome& outcome, bool english);

enum class Recovery {
  None,       // nothing was left half-done
  Busy,       // another program is replacing that set now
  Restored,   // a replacement stopped half-way: the older set was put back
  Completed,  // the newer set was whole: the older files left behind were removed
  Failed,     // the older files could not all be put back; `kept` says where they are
  Refused,    // the folder is not one this program made for this output: left as it is (`why`)
};
struct FileSetRecovery {
  Recovery what = Recovery::None;
  QString olderFolder, why;
  std::vector<KeptFile> kept;
};
// Finds a replacement that a crash or SIGKILL left half-done in `olderFolder` and puts the
// older set back, or finishes the newer one when it was whole. Nothing is deleted when the
// older files cannot all be put back. The folder and its list are trusted only as far as
// they are checked: a folder of the user's alone, not a link, a list signed for this very
// folder, each place a path of plain names inside the folder holding it, never through a
// link; anything else is Refused and left as it is.
FileSetRecovery recoverFileSet(const QString& olderFolder, bool english = true);
// What recoverFileSet found, naming the folder; "" for nothing.
QString recoveryText(const FileSetRecovery& recovery, bool english);
// Whether what recoverFileSet found stops a new replacement there (Busy, Failed, Refused).
bool recoveryBlocks(const FileSetRecovery& recovery);
// The list `body` (the lines of a list, without its signature) signed for `olderFolder` as
// replaceFileSet signs its own; tests and the fuzz target plant lists with it.
QByteArray signFileSetList(const QString& olderFolder, const QByteArray& body);

// The one save of every whole file the program writes (text, pictures, sheets, card files):
// `fill` writes the contents into a temporary file opened through the seam, and only when
// every byte reached the disk does it take the name `path`. False, with `error` (and the
// file error in `code`) set, when anything failed; the old file is then as it was.
bool saveWhole(const QString& path, const std::function<bool(QIODevice& out, QString* why)>& fill,
               QString* error = nullptr, QFileDevice::FileError* code = nullptr);

// A file exists when its length is above zero; missing and empty are alike.
bool fileExists(const QString& path);

// Splits text into lines at CR LF, LF or CR; a final line end adds no empty line.
QStringList splitLines(const QString& text);

// Why a file was not read. A folder, a FIFO, a device or a socket is never read: a FIFO
// would wait for a writer for ever and a device such as /dev/zero never ends.
enum class ReadFault { None, Missing, Folder, NotRegular, TooLarge, Unreadable };

struct FileRead {
  QByteArray bytes;
  ReadFault fault = ReadFault::None;
  qint64 limit = 0;  // the bound the file was read with
  QString why;       // the system's reason of an Unreadable
  bool ok() const { return fault == ReadFault::None; }
};

// The bound of a text file read with no bound of its own kind: far beyond any file the
// program writes, well below what would exhaust the memory once decoded.
constexpr qint64 kTextFileLimit = 256LL << 20;
// The bound of a document, photograph or sound copied whole.
constexpr qint64 kCopyFileLimit = 1LL << 30;

// The regular file at `path`, whole, when it holds at most `limit` bytes; anything else
// (see ReadFault) is refused with nothing read.
FileRead readBoundedFile(const QString& path, qint64 limit);
// The first `limit` bytes of the regular file at `path` (all of a shorter one): enough of
// a file to tell its kind without reading a large one to its end.
FileRead readFileHead(const QString& path, qint64 limit);
// What a refused read tells the user, naming the file.
QString readFaultText(const FileRead& read, const QString& path, bool english);

// The whole file as lines; nullopt when it cannot be opened or is refused (see
// readBoundedFile; `fault` tells why).
std::optional<QStringList> readLines(const QString& path, qint64 limit = kTextFileLimit, FileRead* fault = nullptr);
// The whole file decoded from code page 932; nullopt as for readLines.
std::optional<QString> readText(const QString& path, qint64 limit = kTextFileLimit, FileRead* fault = nullptr);

// Writes every line followed by CR LF, through a temporary file renamed over `path`.
// Returns false (and sets `error` when given) if anything failed; the old file is kept.
bool writeLines(const QString& path, const QStringList& lines, QString* error = nullptr);
// writeLines, except that a file already holding exactly these bytes is left as it is
// (`written` tells which happened).
bool writeLinesIfChanged(const QString& path, const QStringList& lines, QString* error = nullptr,
                         bool* written = nullptr);
// Same as writeLines for raw bytes.
bool writeBytes(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                QFileDevice::FileError* code = nullptr);
// writeLinesIfChanged for raw bytes.
bool writeBytesIfChanged(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                         bool* written = nullptr);
// The bytes writeLines writes for `lines`.
QByteArray linesBytes(const QStringList& lines);
// True when the file at `path` can be read and holds exactly `bytes` (an empty `bytes`
// matches an empty file, not a missing one).
bool fileHolds(const QString& path, const QByteArray& bytes);

// Reads a file item by item: an item ends at a comma or a line end, surrounding blanks
// are dropped and double quotes delimit an item that may hold commas.
class ItemReader {
 public:
  explicit ItemReader(QString text) : text_(std::move(text)) {}
  static std::optional<ItemReader> open(const QString& path, qint64 limit = kTextFileLimit);
  bool atEnd() const;
  // The next item; an empty text past the end.
  QString next();
  // The rest of the current line as one text (a whole-line read), without its line end.
  QString nextLine();
  // From now on two double quotes within a quoted item are one double quote of the item,
  // as quotedItem writes them, and a quote left open ends with its line, as no item
  // quotedItem writes holds a line end (files the program writes with quotedItem only).
  void takeDoubledQuotes() { doubledQuotes_ = true; }

 private:
  QString text_;
  qsizetype pos_ = 0;
  bool doubledQuotes_ = false;
};

// `text` as one item that ItemReader with takeDoubledQuotes gives back exactly: in double
// quotes, with each double quote doubled, when it holds a comma or a double quote or
// begins or ends with a blank; else as it is. A line end cannot be held by an item.
QString quotedItem(const QString& text);

}  // namespace vantrel
