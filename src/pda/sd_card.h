#pragma once
// The field terminal's SD card: its folder tree, the georeference line `set.ini` of each
// zoom folder, the default setting files, and the one way every card file is written.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <optional>

namespace vantrel::pda {

// One zoom level of the card: its folder and its tile size in arc-seconds.
struct CardLevel {
  const char* name;    // "SS", "S", "M", "L"
  const char* folder;  // folder on the card, case as written
  double tileWidth;    // longitude, arc-seconds
  double tileHeight;   // latitude, arc-seconds
};

// The four levels in the order they are cut: SS, S, M, L.
const std::array<CardLevel, 4>& cardLevels();

// A folder of the card opened once for the many files copied into it, so that each is
// named relative to it rather than by its whole path.
class CardFolder {
 public:
  explicit CardFolder(QString path);
  ~CardFolder();
  CardFolder(const CardFolder&) = delete;
  CardFolder& operator=(const CardFolder&) = delete;
  const QString& path() const { return path_; }
  int fd() const { return fd_; }  // -1 when the folder could not be opened

 private:
  friend class CardWriter;
  QString path_;
  int fd_ = -1;
  // The folder's file system makes no unnamed files (a FAT card): each file goes under a
  // temporary name from then on.
  std::atomic<bool> noUnnamed_{false};
  // Naming an unnamed file by its descriptor alone was refused: it is named through /proc.
  std::atomic<bool> linkByProc_{false};
};

// Writes card files. Each file goes to a temporary name and is renamed over the old one
// only when complete, so a full card keeps the old file rather than half a new one.
class CardWriter {
 public:
  // `concurrent`: write() may be called from several threads at once, as it may be for
  // this plain writer. A writer that keeps state of its own (a test's room left on the
  // card, its record of writes) is called from one thread, file after file.
  // `copiesInKernel`: copyFile() may copy a file in the kernel, without its bytes passing
  // through write(); a writer that overrides write() to see every byte leaves it false.
  explicit CardWriter(bool concurrent = false, bool copiesInKernel = false)
      : concurrent_(concurrent), copiesInKernel_(copiesInKernel) {}
  virtual ~CardWriter() = default;
  bool concurrent() const { return concurrent_; }
  bool copiesInKernel() const { return copiesInKernel_; }
  // False on failure, with `error` saying why; the file at `path` is then unchanged.
  virtual bool write(const QString& path, const QByteArray& bytes, QString* error);

  // Writes the regular file open as `source` (from its start to its end, `size` bytes when
  // it was looked at) to `path` as a batched write() writes bytes: under a temporary name,
  // renamed when complete. Where copiesInKernel() and batched(), the kernel copies it
  // (copy_file_range); where the kernel refuses, it goes through a buffer. Otherwise the
  // bytes are read and given to write(). False on failure, with `sourceFailed` set when
  // the source could not be read (else the card could not be written), `error` saying why.
  bool copyFile(int source, qint64 size, const QString& path, bool* sourceFailed, QString* error);
  // copyFile into `folder` under `name` (one path component), with the same safety and
  // outcomes. Batched and copying in the kernel, with no disk seam of a test installed, the
  // file is first written unnamed in the folder (O_TMPFILE) and given its name once
  // complete (linkat), so no half-written file is ever seen under any name and no second
  // name is made and removed. Where the card's file system makes no unnamed files, or the
  // name is taken, it goes as copyFile goes: a temporary name, then the rename.
  bool copyFileInto(int source, qint64 size, CardFolder& folder, const char* name, bool* sourceFailed,
                    QString* error);

  // While batched, files are still written whole under a temporary name and renamed,
  // but not forced to the card one by one (each is only started on its way to it);
  // syncCard() then forces them all at once.
  // Thousands of tiles would otherwise wait for the card thousands of times.
  void setBatched(bool on) { batched_ = on; }
  bool batched() const { return batched_; }
  // Forces every written file of the card's file system holding `folder` to the card.
  static bool syncCard(const QString& folder, QString* error);

 protected:
  // One copy_file_range call from `in` to `out` at their offsets: the bytes copied, 0 at the
  // end of `in`, -1 with errno set. Tests stand in a file system that refuses it.
  virtual long copyRange(int in, int out, unsigned long length);
  // An unnamed file for writing in the folder open as `folder` (O_TMPFILE): its descriptor,
  // or -1 with errno set. Tests stand in a card whose file system makes none.
  virtual int openUnnamed(int folder);
  // Names the unnamed file open as `file` `name` in the folder open as `folder` by its
  // descriptor alone (linkat with AT_EMPTY_PATH): 0, or -1 with errno set. Kernels that
  // allow it only to privileged processes refuse it; the caller then names it through /proc.
  virtual int linkByDescriptor(int file, int folder, const char* name);

 private:
  // The bytes of `source` from its start into `out` (in the kernel where it can): false
  // with errno set, `sourceFailed` telling which side failed.
  bool copyBytes(int source, qint64 size, int out, bool* sourceFailed);
  // Gives the complete unnamed file `file` the name `name` in `folder`: 0, or the errno.
  int nameUnnamed(int file, CardFolder& folder, const char* name);

  bool batched_ = false;
  bool concurrent_;
  bool copiesInKernel_;
};

// The writer used outside tests.
CardWriter& defaultCardWriter();

// The folder tree of one card; `root` is the folder chosen as the card.
class PdaDataSet {
 public:
  explicit PdaDataSet(QString root) : root_(std::move(root)) {}
  const QString& root() const { return root_; }
  QString path(const QString& relative) const;
  QString pointFolder() const { return path(QStringLiteral("chisou")); }
  QString filesFolder() const { return path(QStringLiteral("files")); }
  QString settingsFolder() const { return path(QStringLiteral("settei")); }

  // Creates chisou, file, files, save_files and settei when missing. False, with the
  // folder named in `error`, when one cannot be made.
  bool makeFolders(QString* error) const;
  // Writes settei/Chiso.txt and settei/Taisho.txt with their default line when missing
  // or empty; a file with content is the terminal's and is left alone.
  bool writeDefaultSettings(CardWriter& w, QString* error) const;
  // The card's pdasettei.ini: the tile folder the card was filled from.
  bool writeTileFolderNote(CardWriter& w, const QString& tileFolder, QString* error) const;
  // The tile folder the card's pdasettei.ini names, when that is a folder of this computer
  // ("" otherwise: no note, an unreadable one, or a folder that is not there).
  QString readTileFolderNote() const;

 private:
  QString root_;
};

// Default lines of the terminal's setting files.
QString defaultChisoLine();
QString defaultTaishoLine();

// The west and north edges (arc-seconds) of the level's tile that holds the upper-left
// corner of a region at longitude `lon` and latitude `lat` (arc-seconds).
double gridWest(double lon, const CardLevel& level);
double gridNorth(double lat, const CardLevel& level);

// The single line of a zoom folder's set.ini, without its line end. `west` and `north`
// include their corrections; `declination` is taken at the uncorrected corner.
QString setIniLine(const CardLevel& level, double west, double north, int lastColumn, int lastRow,
                   double declination);

// Writes <zoom folder>/set.ini for a grid whose north-west tile edges are `gridWestSec` and
// `gridNorthSec`, adding the corrections to fields 1 and 2. The declination comes from the
// coefficient file of the program folder (else the one shipped beside the program); when it cannot be had nothing is written.
bool writeSetIni(CardWriter& w, const QString& zoomFolder, const CardLevel& level, double gridWestSec,
                 double gridNorthSec, double lonCorrection, double latCorrection, int lastColumn,
                 int lastRow, QString* error);

// A name taken from data is used as a file name only when it is one path component that
// a card's file system can hold.
bool isSafeCardFileName(const QString& name);

}  // namespace vantrel::pda
