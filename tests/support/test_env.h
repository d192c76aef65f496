#pragma once
// Helpers every test area uses: a temporary program folder per test and a scripted prompter.
#include "platform/prompter.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace vantrel::test {

// Points VANTREL_HOME at a fresh temporary folder for the lifetime of the object and
// installs a scripted prompter.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const;
  ScriptedPrompter prompter;

 private:
  QTemporaryDir dir_;
  QByteArray oldHome_;
};

// The machine's time zone (TZ) for the life of the object; the old one comes back after.
class MachineZone {
 public:
  explicit MachineZone(const char* zone);
  ~MachineZone();
  MachineZone(const MachineZone&) = delete;
  MachineZone& operator=(const MachineZone&) = delete;

 private:
  QByteArray old_;
  bool had_;
};

// Registration numbers made while alive are made with `date` as today's date.
class FixedToday {
 public:
  explicit FixedToday(const QDate& date);
  ~FixedToday();
  FixedToday(const FixedToday&) = delete;
  FixedToday& operator=(const FixedToday&) = delete;
  QDate date() const { return date_; }

 private:
  QDate date_;
};

// A small tmpfs mounted on a temporary folder for the lifetime of the object, standing for
// a disk or card that fills up. Mounting needs root: `path()` is empty and `why()` says why
// when it could not be mounted (the test then skips).
class SmallDisk {
 public:
  explicit SmallDisk(const QString& size);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  QString path() const { return mounted_ ? dir_.path() : QString(); }
  std::string why() const { return why_; }

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
  std::string why_;
};

// While alive, every save or move to the file `place`, or into the folder `place`, is
// refused as a write-protected folder refuses it, whoever runs the test (root writes into
// any folder). With `times`, only that many are refused and later ones pass, as on a disk
// that fails once: a writer that puts an older file back after a refused step can then.
class RefusedSaves {
 public:
  explicit RefusedSaves(const QString& place, int times = -1);
  ~RefusedSaves();
  RefusedSaves(const RefusedSaves&) = delete;
  RefusedSaves& operator=(const RefusedSaves&) = delete;
  // How many saves and moves were refused.
  int refusals() const;

 private:
  struct Opener;
  Opener* opener_;
};

// While alive, every read of the file `file` is refused as a file of mode 000 refuses it
// ("Permission denied"), whoever runs the test (root reads any file).
class RefusedReads {
 public:
  explicit RefusedReads(const QString& file);
  ~RefusedReads();
  RefusedReads(const RefusedReads&) = delete;
  RefusedReads& operator=(const RefusedReads&) = delete;

 private:
  struct Opener;
  Opener* opener_;
};

// Raw bytes of a file ("" when missing).
QByteArray fileBytes(const QString& path);
// Writes raw bytes, creating folders on the way.
void writeFileBytes(const QString& path, const QByteArray& bytes);
// Rewrites an existing file in place (same inode) with as many other bytes and puts its
// modification time back; false when the sizes differ or the time could not be restored.
bool rewriteKeepingSizeAndTime(const QString& path, const QByteArray& bytes);
// A folder under `root` whose whole path is at least `length` characters, through nested
// Japanese folder names (each a name code page 932 holds), made on disk.
QString makeLongFolder(const QString& root, int length = 300);

}  // namespace vantrel::test
