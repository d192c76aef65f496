// Photos attached in the field, as the photo window keeps a point's photos: <reg>_<n>.bmp in
// <map folder>/image, listed in the media record <reg>.dat, upright as the camera's
// orientation says and at most kMostStoredPhotoSide on the long side; the phone's file as it
// came (its bytes and Exif) kept beside it as <reg>_<n>.<jpg|png>. Only a regular file inside
// the package's folder is read, links resolved, within bounds.
#include "gis/import_apply.h"
#include "gis/import_parts.h"

#include "core/paths.h"
#include "core/textfile.h"
#include "platform/image_io.h"
#include "points/photo_window.h"
#include "points/point_file_keeper.h"
#include "state/bilingual.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::gis {

namespace {

// A photo the field attached (a path relative to the GeoPackage's folder, as QField keeps
// it); "" when it lies outside that folder, links followed.
QString photoSource(const QString& gpkg, const QString& path) {
  QString p = path.trimmed();
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QDir base = QFileInfo(gpkg).absoluteDir();
  const QString full = QDir::cleanPath(QDir::isAbsolutePath(p) ? p : base.absoluteFilePath(p));
  if (!full.startsWith(QDir::cleanPath(base.absolutePath()) + QLatin1Char('/'))) return {};
  // A link inside the package may point at any picture of the user's.
  const QString real = QFileInfo(full).canonicalFilePath(), realBase = QFileInfo(base.absolutePath()).canonicalFilePath();
  if (real.isEmpty()) return full;  // not there: said when it is read
  if (realBase.isEmpty() || !real.startsWith(realBase + QLatin1Char('/'))) return {};
  return real;
}

// A photo file is read whole up to this size, and its picture held to these bounds.
constexpr qint64 kMostPhotoBytes = 32LL * 1024 * 1024;
constexpr int kMostPhotoSide = 20000;
constexpr qint64 kMostPhotoPixels = 50LL * 1000 * 1000;
// The long side of a stored photo, what the photo window shows at most (README).
constexpr int kMostStoredPhotoSide = 2048;

// The bytes of a photo file: a regular file (a FIFO or a device would block or never end),
// opened without following a link, within kMostPhotoBytes. "" in `why` when read.
QByteArray photoBytes(const QString& source, QString* why) {
  const QByteArray name = QFile::encodeName(source);
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *why = QString::fromLocal8Bit(std::strerror(errno));
    return {};
  }
  struct stat st {};
  QByteArray bytes;
  if (::fstat(fd, &st) != 0) {
    *why = QString::fromLocal8Bit(std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    *why = tr2("普通のファイルではありません", "not a regular file");
  } else if (st.st_size > kMostPhotoBytes) {
    *why = tr2("%1 バイトを超えます", "larger than %1 bytes").arg(kMostPhotoBytes);
  } else {
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    bytes.truncate(got);
  }
  ::close(fd);
  return bytes;
}

// The kind of picture the bytes begin with, as the original's suffix; "" for none we keep.
QString pictureSuffix(const QByteArray& b) {
  if (b.startsWith(QByteArray::fromHex("ffd8ff"))) return QStringLiteral("jpg");
  if (b.startsWith(QByteArray::fromHex("89504e470d0a1a0a"))) return QStringLiteral("png");
  return {};
}

QString cannotRead(const QString& source, const QString& why) {
  return tr2("写真を読めません: ", "the photo cannot be read: ") + source + QLatin1Char(' ') + why;
}

// The picture as stored: upright, its long side at most kMostStoredPhotoSide; "" in `why`.
QImage storedPicture(const QByteArray& bytes, QString* why) {
  LoadedImage loaded = loadImageDataWithin(bytes, ImageLimits{kMostPhotoSide, kMostPhotoPixels});
  if (loaded.result != ImageLoad::Loaded) {
    *why = (loaded.result == ImageLoad::TooLarge ? tr2("大きすぎます ", "too large ") : QString()) + loaded.error;
    return {};
  }
  QImage img = std::move(loaded.image);
  if (std::max(img.width(), img.height()) > kMostStoredPhotoSide)
    img = img.scaled(kMostStoredPhotoSide, kMostStoredPhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return img;
}

}  // namespace

QString planPhoto(const QString& gpkg, const QString& path, PlannedPhoto* into) {
  const QString source = photoSource(gpkg, path);
  if (source.isEmpty())
    return tr2("写真がGeoPackageのフォルダの外にあります: ", "the photo lies outside the GeoPackage's folder: ") + shown(path);
  QString why;
  const QByteArray bytes = photoBytes(source, &why);
  if (!why.isEmpty()) return cannotRead(source, why);
  into->suffix = pictureSuffix(bytes);
  if (into->suffix.isEmpty()) return cannotRead(source, tr2("JPEG か PNG の画像ではありません", "not a JPEG or PNG picture"));
  if (storedPicture(bytes, &why).isNull()) return cannotRead(source, why);
  into->source = source;
  into->print = bytesPrintOf(bytes);
  return {};
}

PhotoSlots::PhotoSlots(QString folder) : folder_(std::move(folder)) {}

int PhotoSlots::next(const QString& reg, const QString& listed) {
  int& n = taken_[reg];
  if (n == 0) n = 1;
  while (QFileInfo::exists(joinPath(folder_, reg + QStringLiteral("_%1.bmp").arg(n))) ||
         listed.contains(reg + QStringLiteral("_%1.bmp").arg(n)))
    ++n;
  return n++;
}

QString photoFiles(const PlannedPhoto& p, const QString& mapFolder, MediaRecords& records, std::vector<JournalFile>* files) {
  const QString folder = joinPath(mapFolder, QStringLiteral("image"));
  const QString stored = p.reg + QStringLiteral("_%1.bmp").arg(p.slot);
  const QString source = p.source, print = QString::fromLatin1(p.print);
  // Read again when written: the file must still be the one planned.
  auto readAgain = [source, print](QByteArray* bytes, QString* why) {
    *bytes = photoBytes(source, why);
    if (!why->isEmpty()) return false;
    if (QString::fromLatin1(bytesPrintOf(*bytes)) == print) return true;
    *why = tr2("写真が確認の後に変わりました: ", "the photo changed since it was planned: ") + source;
    return false;
  };
  files->push_back({joinPath(folder, stored), [readAgain](QIODevice& out, QString* why) {
                      QByteArray bytes;
                      if (!readAgain(&bytes, why)) return false;
                      const QImage img = storedPicture(bytes, why);
                      if (img.isNull()) return false;
                      if (img.save(&out, "BMP")) return true;
                      *why = QStringLiteral("cannot encode the photo as BMP");
                      return false;
                    }});
  files->push_back({joinPath(folder, p.reg + QStringLiteral("_%1.").arg(p.slot) + p.suffix),
                    [readAgain](QIODevice& out, QString* why) {
                      QByteArray bytes;
                      if (!readAgain(&bytes, why)) return false;
                      if (out.write(bytes) == bytes.size()) return true;
                      *why = out.errorString();
                      return false;
                    }});
  MediaRecord& r = records[p.reg];
  r.line1 = mediaRecordLine1(p.reg, p.x, p.y);
  const QString entry = mediaRecordLine2({{0, stored}});
  r.line2 = r.line2.trimmed().isEmpty() ? entry : r.line2 + QLatin1Char(',') + entry;
  return {};
}

void mediaRecordFiles(const MediaRecords& records, const QString& mapFolder, std::vector<JournalFile>* files) {
  for (auto it = records.cbegin(); it != records.cend(); ++it) {
    const QByteArray bytes = linesBytes({it->second.line1, it->second.line2});
    files->push_back({joinPath(mapFolder, QStringLiteral("image"), it->first + QStringLiteral(".dat")),
                      [bytes](QIODevice& out, QString* why) {
                        if (out.write(bytes) == bytes.size()) return true;
                        *why = out.errorString();
                        return false;
                      }});
  }
}

}  // namespace vantrel::gis
