/*
 * Turns a picture of more than 8 bits per pixel into an 8-bit BMP whose palette is built from the
 * picture's own colours, then writes it. bmpBytes converts to RGB32, gives each new colour the
 * next palette entry, stores the rows bottom-up and fills the headers last. picture_save_bmp
 * writes those bytes and turns a failed write into a numbered message in Japanese or English.
 */
#include "platform/bmp_save.h"

#include "platform/prompter.h"
#include "core/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

namespace vantrel::BMPSave {
namespace {

// File header, 40-byte info header and a full 256-entry palette of 4 bytes each; the pixels start
// right after, however few colours are used.
constexpr int kHeaderBytes = 14 + 40 + 1024;

void put16(QByteArray& b, int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); }
void put32(QByteArray& b, int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); }

struct WriteError {
  int number;
  const char* japanese;
  const char* english;
};

// Error numbers as the file statements of the original program report them.
WriteError describe(QFileDevice::FileError e, bool folderMissing) {
  if (folderMissing) return {76, "パスが見つかりません。", "Path not found"};
  switch (e) {
    case QFileDevice::PermissionsError: return {70, "書き込みできません。", "Permission denied"};
    case QFileDevice::ResourceError: return {61, "ディスクの空き容量が不足しています。", "Disk full"};
    case QFileDevice::WriteError: return {57, "デバイス I/O エラーです。", "Device I/O error"};
    default: return {75, "パス/ファイル アクセス エラーです。", "Path/File access error"};
  }
}

}  // namespace

QByteArray bmpBytes(const QImage& picture, bool reservePalette, int* result) {
  *result = kWritten;
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0 || picture.depth() == 0) {
    *result = kNoBitmap;
    return {};
  }
  if (picture.depth() <= 8) {
    *result = kPaletted;
    return {};
  }
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  const int w = rgb.width();
  const int h = rgb.height();
  // One byte a pixel, each row padded to 4 bytes: a width of 5 gives 8.
  const qint64 r8 = (static_cast<qint64>(w) + 3) / 4 * 4;
  const qint64 total = kHeaderBytes + r8 * h;
  // Keeps the file size within a signed 32-bit value; a larger picture is reported as kNoBitmap.
  if (total > 0x7FFFFFFF) {
    *result = kNoBitmap;
    return {};
  }
  QByteArray out(static_cast<qsizetype>(total), '\0');

  // Palette and pixels: each new colour takes the next entry.
  const int first = reservePalette ? 10 : 0;
  const int limit = reservePalette ? 245 : 255;
  // The last entry used. With reservePalette the first colour gets 10 and 245 is the last, so 236
  // colours fit and entries 246 to 255 also stay zero; otherwise 256 fit.
  int count = first - 1;
  QHash<QRgb, int> index;
  uchar* pal = reinterpret_cast<uchar*>(out.data()) + 54;
  uchar* pix = reinterpret_cast<uchar*>(out.data()) + kHeaderBytes;
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    // Stored rows run bottom-up, so picture row 0 lands in the last stored row.
    uchar* row = pix + (h - 1 - y) * r8;
    for (int x = 0; x < w; ++x) {
      // Alpha is dropped, so colours that differ only in alpha share an entry.
      const QRgb c = line[x] & 0xFFFFFFu;
      auto it = index.constFind(c);
      int entry;
      if (it != index.constEnd()) {
        entry = it.value();
      } else {
        if (++count > limit) {
          *result = kTooManyColours;
          return {};
        }
        entry = count;
        index.insert(c, entry);
        pal[entry * 4 + 0] = static_cast<uchar>(qBlue(c));
        pal[entry * 4 + 1] = static_cast<uchar>(qGreen(c));
        pal[entry * 4 + 2] = static_cast<uchar>(qRed(c));
      }
      row[x] = static_cast<uchar>(entry);
    }
  }

  // Fields not set stay zero: no compression, and 0 colours used, which means the full 256-entry
  // table at 8 bits.
  put16(out, 0, 19778);  // "BM"
  put32(out, 2, static_cast<quint32>(total));
  put32(out, 10, kHeaderBytes);
  put32(out, 14, 40);
  put32(out, 18, static_cast<quint32>(w));
  put32(out, 22, static_cast<quint32>(h));
  put16(out, 26, 1);  // planes
  put16(out, 28, 8);  // bits per pixel
  return out;
}

int picture_save_bmp(const QImage& picture, const QString& path, bool reservePalette, bool english) {
  int result = kWritten;
  const QByteArray bytes = bmpBytes(picture, reservePalette, &result);
  if (result != kWritten) return result;
  QFileDevice::FileError code = QFileDevice::NoError;
  if (writeBytes(path, bytes, nullptr, &code)) return kWritten;
  // A missing folder is checked only after the write fails, and it takes precedence over the file
  // error code.
  const WriteError e = describe(code, !QFileInfo(path).absoluteDir().exists());
  if (english)
    prompter().message(QStringLiteral("Error number %1 %2").arg(e.number).arg(QString::fromUtf8(e.english)),
                       QStringLiteral("Error"), MsgButtons::Ok, MsgIcon::Warning);
  else
    prompter().message(QStringLiteral("エラー番号 %1 %2").arg(e.number).arg(QString::fromUtf8(e.japanese)),
                       QStringLiteral("エラー発生！"), MsgButtons::Ok, MsgIcon::Warning);
  // These numbers are all above 3, so callers can tell them from a Result.
  return e.number;
}

}  // namespace vantrel::BMPSave
