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
};
// Installs `seam` for every later save and move; nullptr puts the disk's own back.
void setDiskSeam(DiskSeam* seam);
// True while a seam other than the disk's own is installed: a writer that could name its
// finished files without a rename then goes through the seam's replace as well.
bool diskSeamInstalled();

// Renames a file through the installed seam; false, with `why` set, when it cannot.
bool moveFile(const QString& from, const QString& to, QString* why = nullptr);
// Renames a finished temporary file over `to` through the installed seam (the last step of
// a save written without QSaveFile, such as the card's batched tiles).
bool replaceFile(const QString& from, const QString& to, QString* why = nullptr);

// One file of a set taking its place: the finished file `from` takes the name `to`. `old`,
// when set and not `to`, is the older file of that place under another spelling ("A.SHP"),
// which goes with the older set.
struct FileReplacement {
  QString from, to, old;
};
// Moves a set of finished files into place through the installed seam, all or nothing: every
// older file at a place of the set is first moved aside into `aside` (a folder on the same
// disk, such as the writer's working folder), then each new file takes its name. When any
// step fails, the new files go back where they came from and the older ones to their names,
// so the set is as it was; false then, with `why` and the place that failed in `failedTo`.
// On success the older files are removed from `aside`.
bool replaceFileSet(const std::vector<FileReplacement>& set, const QString& aside, QString* why = nullptr,
                    QString* failedTo = nullptr);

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

// The whole file as lines; nullopt when it cannot be opened.
std::optional<QStringList> readLines(const QString& path);
// The whole file decoded from code page 932; nullopt when it cannot be opened.
std::optional<QString> readText(const QString& path);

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
  static std::optional<ItemReader> open(const QString& path);
  bool atEnd() const;
  // The next item; an empty text past the end.
  QString next();
  // The rest of the current line as one text (a whole-line read), without its line end.
  QString nextLine();

 private:
  QString text_;
  qsizetype pos_ = 0;
};

}  // namespace vantrel
