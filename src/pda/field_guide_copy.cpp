/*
 * Copies a field guide from an image folder to a card's files folder through a CardWriter.
 * guideRecordsInRegion picks, from a point file, the media record names of the points inside a
 * region. GuideCopier::add then reads each record, copies its memo, turns each listed photo into
 * an 8-bit bitmap and a JPEG, copies the photo's sound, and collects the record's first line in
 * pdata_. finish() writes those lines as pdata.txt, so it has to come after every add.
 * copyFieldGuides runs this sequence and returns the GuideCopyResult that all the steps fill in.
 */
#include "pda/field_guide_copy.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/csv.h"
#include "core/folders.h"
#include "core/textfile.h"
#include "points/point_lines.h"
#include "points/point_table.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace vantrel::pda {

namespace {

// *ok carries r.ok(), and every caller checks it before using the bytes.
QByteArray readAll(const QString& path, bool* ok) {
  FileRead r = readBoundedFile(path, kCopyFileLimit);
  *ok = r.ok();
  return std::move(r.bytes);
}

// On failure the error reads as the native path, ": " and the writer's reason. On success the
// error is left untouched.
bool writeNamed(CardWriter& w, const QString& path, const QByteArray& bytes, QString* error) {
  QString why;
  if (w.write(path, bytes, &why)) return true;
  *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + why;
  return false;
}

// Encodes through an in-memory buffer. A failed save gives an empty array, and quality -1 keeps
// the format's default.
QByteArray encode(const QImage& img, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  if (!img.save(&buf, format, quality)) return {};
  return bytes;
}

// A bitmap of 8 bits per pixel with a full 256-entry colour table, whatever the number
// of colours the image uses (the image writer would pick fewer bits for few colours).
QByteArray encodeBmp8(const QImage& indexed) {
  const int w = indexed.width(), h = indexed.height();
  // Each bitmap row is padded to a multiple of 4 bytes: a width of 283 gives a stride of 284,
  // which is one zero byte per row.
  const int stride = (w + 3) & ~3;
  // Pixels start after the 14-byte file header, the 40-byte info header and 256 four-byte palette
  // entries, at byte 1078. For 283 x 233 the file is 1078 + 284 x 233 = 67250 bytes.
  const quint32 offset = 14 + 40 + 256 * 4;
  const quint32 size = offset + static_cast<quint32>(stride) * static_cast<quint32>(h);
  QByteArray b;
  b.reserve(static_cast<qsizetype>(size));
  auto u16 = [&](quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
  auto u32 = [&](quint32 v) { u16(quint16(v & 0xffff)); u16(quint16(v >> 16)); };
  b.append("BM");
  u32(size); u32(0); u32(offset);
  // Info header: positive height (rows stored bottom-up), one plane, 8 bits per pixel and no
  // compression.
  u32(40); u32(quint32(w)); u32(quint32(h)); u16(1); u16(8); u32(0);
  // Image byte size, the two resolution fields, 256 colours used and 0 important colours.
  u32(static_cast<quint32>(stride) * static_cast<quint32>(h)); u32(3780); u32(3780); u32(256); u32(0);
  const QList<QRgb> table = indexed.colorTable();
  for (int i = 0; i < 256; ++i) {
    // Palette entries past the image's own table are filled with 0, so the file always carries all
    // 256.
    const QRgb c = i < table.size() ? table[i] : 0;
    b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append(char(0));
  }
  // Rows go from last to first, as a positive height in the header requires.
  for (int y = h - 1; y >= 0; --y) {
    b.append(reinterpret_cast<const char*>(indexed.constScanLine(y)), w);
    b.append(QByteArray(stride - w, 0));
  }
  return b;
}

// The photo stretched over a box of the given pixels, proportions not kept.
QImage boxed(const QImage& photo, int w, int h) {
  // The result is RGB32 whatever the photo's format, and it is the input to both the Indexed8
  // conversion and the JPEG encoding.
  return photo.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

QString withExtension(const QString& path, const QString& ext) {
  // Only the file name is looked at: a "." in a folder name is not an extension.
  const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  const qsizetype dot = path.indexOf(QLatin1Char('.'), slash + 1);
  if (dot < 0) return path;
  return path.left(dot + 1) + ext;
}

QStringList guideRecordsInRegion(const QString& pointFile, const GuideRegion& region) {
  QStringList out;
  if (pointFile.isEmpty()) return out;
  // The lines as the point transfer reads them (which names those that are no text).
  const PointFileText read = readPointFileText(pointFile);
  if (!read.ok()) return out;
  FieldArray fields(kPointLineItems);
  for (size_t li = 0; li < read.lines.size(); ++li) {
    // Lines the reader could not decode are skipped rather than split.
    if (!read.decodable(li)) continue;
    csv_split(read.text(li), fields);
    // Fields 2 and 3 are tested as x and y against the region's inclusive bounds.
    if (!region.contains(val(fields[2]), val(fields[3]))) continue;
    const QString& f9 = fields[9];
    const qsizetype star = f9.indexOf(QLatin1Char('*'));
    // "ABC*2" in field 9 gives "ABC.dat". A field 9 without "*" gives field 10 plus ".dat".
    // Repeated names are kept, one per point line.
    out << (star >= 0 ? f9.left(star) : fields[10]) + QStringLiteral(".dat");
  }
  return out;
}

GuideCopier::GuideCopier(const QString& imageFolder, const PdaDataSet& card, CardWriter& writer)
    : images_(imageFolder), files_(card.filesFolder()), writer_(writer) {
  makeFolders(files_.path());
}

bool GuideCopier::add(const QString& recordName) {
  GuideCopyResult& r = r_;
  const QDir& images = images_;
  const QDir& files = files_;
  CardWriter& writer = writer_;
  QByteArray& pdata = pdata_;
  // A record name the card can't take is listed as skipped. Returning true lets the copy go on
  // with the next record.
  if (!isSafeCardFileName(recordName)) {
    r.skipped << recordName;
    return true;
  }
  const QString recordPath = images.filePath(recordName);
  // A missing or empty record file is passed over silently, as is one that can't be read or holds
  // no lines.
  if (QFileInfo(recordPath).size() <= 0) return true;
  bool ok = false;
  const std::vector<QByteArray> raw = splitRawLines(readAll(recordPath, &ok));
  if (!ok || raw.empty()) return true;
  QStringList lines;
  for (size_t i = 0; i < raw.size() && i < 5; ++i) lines << fromCp932(raw[i]);

  FieldArray f(100);
  csv_split(lines.value(0), f);
  // Field 1 of the summary line names the point. Its memo is the record file with a TXT extension,
  // copied to the card as <point>.txt.
  const QString pointName = f[1];
  const QString memo = withExtension(recordPath, QStringLiteral("TXT"));
  if (QFileInfo(memo).size() > 0) {
    if (isSafeCardFileName(pointName)) {
      // A memo that can't be read is left out silently; only a failed card write stops the copy.
      const QByteArray bytes = readAll(memo, &ok);
      if (ok && !writeNamed(writer, files.filePath(pointName + QStringLiteral(".txt")), bytes, &r.error)) {
        r.ok = false;
        return false;
      }
    } else {
      r.skipped << pointName;
    }
  }
  // These are the raw bytes, not the decoded text, each ended by CRLF.
  pdata += raw[0] + "\r\n";  // the summary line as it stands
  ++r.points;

  const int n = csv_split(lines.value(1), f);
  // Photo names sit in fields 2, 4, 6 and so on. With n = 5 the loop reads fields 2 and 4, then
  // stops at i = 5; field 0 and the odd fields are never read.
  for (int i = 1; i + 1 <= n; i += 2) {
    const QString photo = f[i + 1];
    if (!isSafeCardFileName(photo)) {
      r.skipped << photo;
      continue;
    }
    const QImage img(images.filePath(photo));
    if (img.isNull()) {
      r.skipped << photo;
      continue;
    }
    // A square photo counts as landscape.
    const bool landscape = img.width() >= img.height();
    // The bitmap is stretched to 283 x 233 (233 x 283 when upright) and cut down to at most 256
    // colours without error diffusion.
    const QImage bmp = boxed(img, landscape ? 283 : 233, landscape ? 233 : 283)
                           .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    // The JPEG is always 241 wide and 200 or 280 high.
    const QImage jpg = boxed(img, 241, landscape ? 200 : 280);
    // The bitmap keeps the photo's own file name, and the JPEG and the sound take that name with
    // their own extensions.
    const QString bmpPath = files.filePath(photo);
    if (!writeNamed(writer, bmpPath, encodeBmp8(bmp), &r.error) ||
        !writeNamed(writer, withExtension(bmpPath, QStringLiteral("jpg")), encode(jpg, "JPEG", 75), &r.error)) {
      r.ok = false;
      return false;
    }
    ++r.photos;
    // The sound is looked for beside the photo in the image folder. A missing or unreadable one is
    // not an error.
    const QString sound = withExtension(images.filePath(photo), QStringLiteral("wav"));
    if (QFileInfo(sound).size() > 0) {
      const QByteArray bytes = readAll(sound, &ok);
      if (ok && !writeNamed(writer, withExtension(bmpPath, QStringLiteral("wav")), bytes, &r.error)) {
        r.ok = false;
        return false;
      }
    }
  }
  return true;
}

bool GuideCopier::finish() {
  // pdata.txt is written even when no summary line was collected, which gives an empty file.
  if (!writeNamed(writer_, files_.filePath(QStringLiteral("pdata.txt")), pdata_, &r_.error)) r_.ok = false;
  return r_.ok;
}

GuideCopyResult copyFieldGuides(const QString& imageFolder, const QStringList& recordNames, const PdaDataSet& card,
                                CardWriter& writer) {
  GuideCopier copier(imageFolder, card, writer);
  for (const QString& recordName : recordNames)
    if (!copier.add(recordName)) return copier.result();
  copier.finish();
  return copier.result();
}

}  // namespace vantrel::pda
