/*
 * Scoped test fixtures, each changing process-wide state in its constructor and undoing it in its
 * destructor: VANTREL_HOME and the prompter, today's date, the TZ zone, a small tmpfs mount, and
 * disk seams that refuse saves or reads of one place. The seam fixtures set the seam back to null
 * rather than to an earlier one, so only one should be alive at a time. Small file helpers follow.
 */
#include "support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include "core/textfile.h"
#include "core/today.h"

#include <cerrno>
#include <ctime>

#include <unistd.h>

namespace vantrel::test {

TempHome::TempHome() : oldHome_(qgetenv("VANTREL_HOME")) {
  qputenv("VANTREL_HOME", dir_.path().toLocal8Bit());
  setPrompter(&prompter);
}

TempHome::~TempHome() {
  setPrompter(nullptr);
  qputenv("VANTREL_HOME", oldHome_);
}

FixedToday::FixedToday(const QDate& date) : date_(date) { fixTodaysDate(date); }

FixedToday::~FixedToday() { fixTodaysDate(QDate()); }

MachineZone::MachineZone(const char* zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
  qputenv("TZ", zone);
  // tzset makes the C time functions read the new TZ.
  tzset();
}

MachineZone::~MachineZone() {
  // had_ tells an unset TZ from an empty one, so an unset zone is unset again.
  if (had_) qputenv("TZ", old_);
  else qunsetenv("TZ");
  tzset();
}

SmallDisk::SmallDisk(const QString& size) {
  // Without root no mount is tried; why_ carries the reason.
  if (geteuid() != 0) {
    why_ = "mounting a small tmpfs needs root";
    return;
  }
  QProcess mount;
  mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                        QStringLiteral("size=") + size, QStringLiteral("tmpfs"), dir_.path()});
  // The mount counts only after a normal exit with code 0 within 10 seconds.
  mounted_ = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
  if (!mounted_) why_ = "this machine does not allow mounting a tmpfs: " + mount.readAllStandardError().toStdString();
}

SmallDisk::~SmallDisk() {
  if (mounted_) QProcess::execute(QStringLiteral("umount"), {dir_.path()});
}

struct RefusedSaves::Opener : DiskSeam {
  QString place;
  int refused = 0;
  int times = -1;
  bool refuses(const QString& path) {
    const QFileInfo target(path);
    // Refused when the target is the place itself or a file directly inside it.
    if (target.absoluteFilePath() != place && target.absolutePath() != place) return false;
    // times = -1 refuses without limit; times = n refuses the first n matching saves and then lets
    // them pass.
    if (times >= 0 && refused >= times) return false;
    ++refused;
    return true;
  }
  bool open(QSaveFile& file, QString* why) override {
    if (!refuses(file.fileName())) return DiskSeam::open(file, why);
    if (why) *why = QStringLiteral("Permission denied");
    return false;
  }
  bool move(const QString& from, const QString& to, QString* why) override {
    if (!refuses(to)) return DiskSeam::move(from, to, why);
    if (why) *why = QStringLiteral("Permission denied");
    return false;
  }
  bool replace(const QString& from, const QString& to, QString* why) override {
    if (!refuses(to)) return DiskSeam::replace(from, to, why);
    if (why) *why = QStringLiteral("Permission denied");
    return false;
  }
  // A look at whether a save could pass is no save: it is answered, not counted.
  bool mayReplace(const QString& path, QString* why) override {
    const QFileInfo target(path);
    if (target.absoluteFilePath() != place && target.absolutePath() != place) return DiskSeam::mayReplace(path, why);
    if (why) *why = QStringLiteral("Permission denied");
    return false;
  }
};

struct RefusedReads::Opener : DiskSeam {
  QByteArray place;
  int openForReading(const QByteArray& name, int flags) override {
    // Compared as encoded absolute paths, like the stored place. The refusal returns -1 with errno
    // EACCES, as open(2) does.
    if (QFile::encodeName(QFileInfo(QFile::decodeName(name)).absoluteFilePath()) != place)
      return DiskSeam::openForReading(name, flags);
    errno = EACCES;
    return -1;
  }
};

RefusedReads::RefusedReads(const QString& file) : opener_(new Opener) {
  opener_->place = QFile::encodeName(QFileInfo(file).absoluteFilePath());
  setDiskSeam(opener_);
}

RefusedReads::~RefusedReads() {
  setDiskSeam(nullptr);
  delete opener_;
}

RefusedSaves::RefusedSaves(const QString& place, int times) : opener_(new Opener) {
  opener_->place = QFileInfo(place).absoluteFilePath();
  opener_->times = times;
  setDiskSeam(opener_);
}

RefusedSaves::~RefusedSaves() {
  setDiskSeam(nullptr);
  delete opener_;
}

int RefusedSaves::refusals() const { return opener_->refused; }

QString TempHome::file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void writeFileBytes(const QString& path, const QByteArray& bytes) {
  // Parent folders are made first; a file that cannot be opened is silently left unwritten.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QString makeLongFolder(const QString& root, int length) {
  QString path = QDir::cleanPath(root);
  // Numbered segments are appended until the path is at least `length` characters long, so it may
  // pass `length` by up to one segment.
  for (int i = 1; path.size() < length; ++i) path += QStringLiteral("/調査地点%1_露頭記録フォルダ").arg(i);
  QDir().mkpath(path);
  return path;
}

bool rewriteKeepingSizeAndTime(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // Only a rewrite of equal size is done, so no old tail can remain past the new bytes.
  if (!f.open(QIODevice::ReadWrite) || f.size() != bytes.size()) return false;
  const QDateTime when = f.fileTime(QFileDevice::FileModificationTime);
  if (f.write(bytes) != bytes.size() || !f.flush() || !f.setFileTime(when, QFileDevice::FileModificationTime))
    return false;
  f.close();
  // Rereading the file confirms that both its modification time and its size held.
  return QFileInfo(path).lastModified() == when && QFileInfo(path).size() == bytes.size();
}

}  // namespace vantrel::test
