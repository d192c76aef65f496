#include "maps/sheet_images.h"

#include "platform/bmp_read.h"
#include "platform/image_io.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace vantrel {

namespace {

// Keeps what the scaler reads directly at the file's depth (1, 4/8 or 24 bits); anything
// wider becomes 24-bit once (the scaler paints opaque pixels, so nothing it shows is lost).
QImage normalised(QImage img) {
  switch (img.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_RGB888:
      return img;
    case QImage::Format_RGB32:
      return img.convertToFormat(QImage::Format_RGB888);
    default:
      return img.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_RGB888);
  }
}

// Where a picture's rows lie: row y, counted from the top, starts at top + y * step (a
// mapped bottom-up file steps backwards).
struct Rows {
  const uchar* top = nullptr;
  qint64 step = 0;
  int width = 0, height = 0;
  QImage::Format format = QImage::Format_Invalid;
  QList<QRgb> table;  // Mono, MonoLSB, Indexed8
  const MappedFile* file = nullptr;  // rows lying in a mapped file: copied out a row at a time
};

Rows rowsOf(const QImage& img) {
  Rows r;
  if (img.isNull()) return r;
  r.top = img.constBits();
  r.step = img.bytesPerLine();
  r.width = img.width();
  r.height = img.height();
  r.format = img.format();
  r.table = img.colorTable();
  return r;
}

constexpr qint64 kCopiedRowsApart = 32 * 1024;

void scaleRowsInto(const Rows& src, const QSize& full, const QRect& part, QImage& out) {
  if (out.width() < part.width() || out.height() < part.height() || out.format() != QImage::Format_RGB32)
    out = QImage(std::max(out.width(), part.width()), std::max(out.height(), part.height()), QImage::Format_RGB32);
  if (out.isNull() || !src.top || src.width <= 0 || src.height <= 0 || full.isEmpty()) return;
  const qint64 sw = src.width, sh = src.height;
  const qint64 fw = full.width(), fh = full.height();
  const QImage::Format format = src.format;
  const bool bitPixels = format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
  const bool threeBytes = format == QImage::Format_RGB888 || format == QImage::Format_BGR888;
  const int bytesPerPixel = bitPixels || format == QImage::Format_Indexed8 ? 1 : threeBytes ? 3 : 4;
  const int pw = part.width();
  if (pw <= 0) return;
  // Each output column's source pixel as its byte offset in a row (its bit for 1-bit rows):
  // no multiply per pixel.
  std::vector<int> xoff(static_cast<size_t>(pw));
  for (int i = 0; i < pw; ++i) {
    const qint64 dx = part.x() + i;
    const auto x = static_cast<int>(std::clamp<qint64>((2 * dx + 1) * sw / (2 * fw), 0, sw - 1));
    xoff[static_cast<size_t>(i)] = bitPixels ? x : x * bytesPerPixel;
  }
  // A 3-byte pixel is read as 4 bytes where the fourth still lies in its row (the row's
  // padding or the next pixel); the columns are in order, so those are the leading ones.
  const qint64 rowBytes = src.step < 0 ? -src.step : src.step;
  int wide = pw;
  while (wide > 0 && xoff[static_cast<size_t>(wide) - 1] + 4 > rowBytes) --wide;
  QList<QRgb> table;
  if (bitPixels || format == QImage::Format_Indexed8) {
    table = src.table;
    table.resize(256, qRgb(0, 0, 0));
  }
  const QRgb* colours = table.constData();
  const int* xo = xoff.data();
  // Rows drawn far apart in a file are copied out, only the bytes between the first and the
  // last column: a touch of a mapped row also maps the pages around it (up to 64 KiB), which
  // for rows 32 KiB or more apart costs the system several times the copy. Rows close
  // together are read through the mapping, whose pages then stay at hand for the next pan.
  const bool copyRows = src.file && rowBytes * sh >= kCopiedRowsApart * fh;
  std::vector<uchar> rowCopy(copyRows ? static_cast<size_t>(rowBytes) : 0);
  const qint64 copyFrom = bitPixels ? xo[0] >> 3 : xo[0];
  const qint64 copyTo = bitPixels ? (xo[pw - 1] >> 3) + 1 : std::min<qint64>(rowBytes, xo[pw - 1] + 4);
  const QRgb* lastRow = nullptr;
  int lastSy = -1;
  for (int j = 0; j < part.height(); ++j) {
    const qint64 dy = part.y() + j;
    const int sy = static_cast<int>(std::clamp<qint64>((2 * dy + 1) * sh / (2 * fh), 0, sh - 1));
    auto* o = reinterpret_cast<QRgb*>(out.scanLine(j));
    // Enlarged: the row below shows the same source row, so it is copied, not made again.
    if (sy == lastSy) {
      std::memcpy(o, lastRow, static_cast<size_t>(pw) * sizeof(QRgb));
      continue;
    }
    const uchar* s = src.top + sy * src.step;
    if (copyRows) {
      src.file->readAt(s - src.file->data() + copyFrom, rowCopy.data() + copyFrom, copyTo - copyFrom);
      s = rowCopy.data();
    }
    switch (format) {
      case QImage::Format_Mono:
        for (int i = 0; i < pw; ++i) o[i] = colours[(s[xo[i] >> 3] >> (7 - (xo[i] & 7))) & 1] | 0xFF000000u;
        break;
      case QImage::Format_MonoLSB:
        for (int i = 0; i < pw; ++i) o[i] = colours[(s[xo[i] >> 3] >> (xo[i] & 7)) & 1] | 0xFF000000u;
        break;
      case QImage::Format_Indexed8:
        for (int i = 0; i < pw; ++i) o[i] = colours[s[xo[i]]] | 0xFF000000u;
        break;
      case QImage::Format_RGB888: {
        int i = 0;
        for (; i < wide; ++i) o[i] = (qFromBigEndian<quint32>(s + xo[i]) >> 8) | 0xFF000000u;
        for (; i < pw; ++i) o[i] = qRgb(s[xo[i]], s[xo[i] + 1], s[xo[i] + 2]);
        break;
      }
      case QImage::Format_BGR888: {  // a BMP's own order: blue, green, red is already 0x..RRGGBB
        int i = 0;
#pragma GCC unroll 4
        for (; i < wide; ++i) o[i] = qFromLittleEndian<quint32>(s + xo[i]) | 0xFF000000u;
        for (; i < pw; ++i) o[i] = qRgb(s[xo[i] + 2], s[xo[i] + 1], s[xo[i]]);
        break;
      }
      default:
        for (int i = 0; i < pw; ++i) o[i] = qFromLittleEndian<quint32>(s + xo[i]) | 0xFF000000u;
        break;
    }
    lastRow = o;
    lastSy = sy;
  }
}

}  // namespace

QImage scaleNearestPart(const QImage& src, const QSize& full, const QRect& part) {
  QImage out(part.size(), QImage::Format_RGB32);
  scaleNearestInto(src, full, part, out);
  return out;
}

void scaleNearestInto(const QImage& src, const QSize& full, const QRect& part, QImage& out) {
  scaleRowsInto(rowsOf(src), full, part, out);
}

SheetImages::Load SheetImages::load(int slot, const QString& path, QString* detail) {
  if (!slotOk(slot)) return Load::Missing;
  const QFileInfo fi(path);
  if (path.isEmpty() || !fi.isFile() || fi.size() <= 0) return Load::Missing;
  const QString canonical = fi.canonicalFilePath();
  const QDateTime modified = fi.lastModified();

  // A file already held and unchanged is not decoded again.
  if (const Holder* held = findLoaded(canonical, fi.size(), modified)) {
    Holder& dst = holders_[static_cast<size_t>(slot)];
    if (&dst != held) {
      const Holder copy = *held;
      retire(slot);
      dst = copy;
    }
    return Load::Loaded;
  }

  const ImageLimits limits{kMaxSide, kMaxPixels, true};
  // A 1-, 8- or 24-bit BMP is mapped, not decoded: its rows are read in place when painted.
  MappedBmp mapped = mapBmpFile(path, limits);
  if (mapped.check == BmpCheck::TooLarge) {
    if (detail) *detail = QStringLiteral("%1 x %2").arg(mapped.layout.width).arg(mapped.layout.height);
    return Load::TooLarge;
  }
  if (mapped.file) {
    ++decodes_;
    retire(slot);
    Holder& h = holders_[static_cast<size_t>(slot)];
    const BmpLayout& l = mapped.layout;
    h.rows = mapped.rows();
    h.file = std::move(mapped.file);
    h.stride = l.stride;
    h.topDown = l.topDown;
    h.bits = l.bits;
    h.fileSize = l.size();
    h.colours = std::move(mapped.colours);
    h.dotsPerMeterX = l.dotsPerMeterX;
    h.dotsPerMeterY = l.dotsPerMeterY;
    h.path = canonical;
    h.size = fi.size();
    h.modified = modified;
    mostHeld_ = std::max(mostHeld_, picturesHeld());
    return Load::Loaded;
  }

  // Any other image: one read of the file; a header claiming more than the bounds is refused
  // undecoded. A 4-bit picture is held as 8 bits, anything wider as 24.
  LoadedImage got = loadImageWithin(path, limits);
  if (got.result == ImageLoad::TooLarge) {
    if (detail) *detail = QStringLiteral("%1 x %2").arg(got.claimed.width()).arg(got.claimed.height());
    return Load::TooLarge;
  }
  ++decodes_;
  if (got.result != ImageLoad::Loaded) {
    if (detail) *detail = got.error;
    return Load::Unreadable;
  }
  QImage img = std::move(got.image);
  retire(slot);
  Holder& h = holders_[static_cast<size_t>(slot)];
  h.image = normalised(std::move(img));
  h.path = canonical;
  h.size = fi.size();
  h.modified = modified;
  mostHeld_ = std::max(mostHeld_, picturesHeld());
  return Load::Loaded;
}

void SheetImages::keepOnly(const QStringList& paths) {
  struct File {
    QString canonical;
    qint64 size;
    QDateTime modified;
  };
  std::vector<File> files;
  for (const QString& p : paths) {
    if (p.isEmpty()) continue;
    const QFileInfo fi(p);
    if (fi.isFile()) files.push_back({fi.canonicalFilePath(), fi.size(), fi.lastModified()});
  }
  auto wanted = [&](const Holder& h) {
    return std::any_of(files.begin(), files.end(), [&](const File& f) {
      return held(h) && h.path == f.canonical && h.size == f.size && h.modified == f.modified;
    });
  };
  for (Holder& h : holders_)
    if (!wanted(h)) h = Holder{};
  std::erase_if(retired_, [&](const Holder& h) { return !wanted(h); });
}

int SheetImages::picturesHeld() const {
  // A picture taken over by another slot is shared, not copied: count it once.
  std::vector<const void*> keys;
  auto key = [](const Holder& h) -> const void* { return h.file ? static_cast<const void*>(h.file.get()) : h.image.constBits(); };
  for (const Holder& h : holders_)
    if (held(h)) keys.push_back(key(h));
  for (const Holder& h : retired_)
    if (held(h)) keys.push_back(key(h));
  std::sort(keys.begin(), keys.end());
  return static_cast<int>(std::unique(keys.begin(), keys.end()) - keys.begin());
}

const SheetImages::Holder* SheetImages::findLoaded(const QString& canonical, qint64 size,
                                                    const QDateTime& modified) const {
  auto same = [&](const Holder& h) {
    return held(h) && h.path == canonical && h.size == size && h.modified == modified;
  };
  for (const Holder& h : holders_)
    if (same(h)) return &h;
  for (const Holder& h : retired_)
    if (same(h)) return &h;
  return nullptr;
}

void SheetImages::retire(int slot) {
  Holder& h = holders_[static_cast<size_t>(slot)];
  if (held(h) && !h.path.isEmpty()) retired_.push_back(std::move(h));
  h = Holder{};
}

void SheetImages::releaseRetired() { retired_.clear(); }

void SheetImages::clear(int slot) {
  if (slotOk(slot)) retire(slot);
}

void SheetImages::clearAll() {
  for (int i = 0; i < kSlots; ++i) clear(i);
}

bool SheetImages::hasImage(int slot) const {
  const QSize size = imageSize(slot);
  return size.width() > 0 && size.height() > 0;
}

QSize SheetImages::imageSize(int slot) const {
  if (!slotOk(slot)) return {};
  const Holder& h = holders_[static_cast<size_t>(slot)];
  return h.file ? h.fileSize : h.image.size();
}

QImage SheetImages::image(int slot) const {
  if (!slotOk(slot)) return {};
  const Holder& h = holders_[static_cast<size_t>(slot)];
  if (!h.file) return h.image;
  const int w = h.fileSize.width(), rowsHigh = h.fileSize.height();
  const QImage::Format format =
      h.bits == 1 ? QImage::Format_Mono : h.bits == 8 ? QImage::Format_Indexed8 : QImage::Format_RGB888;
  QImage img(w, rowsHigh, format);
  if (img.isNull()) return img;
  // A decoded two-colour picture keeps its lighter colour at index 0, its bits inverted.
  QList<QRgb> table = h.colours;
  const bool invert = h.bits == 1 && table.size() == 2 && qGray(table[0]) < qGray(table[1]);
  if (invert) std::swap(table[0], table[1]);
  for (int y = 0; y < rowsHigh; ++y) {
    const uchar* s = h.rows + h.stride * (h.topDown ? y : rowsHigh - 1 - y);
    uchar* d = img.scanLine(y);
    if (h.bits == 1) {
      const auto n = static_cast<size_t>(std::min<qint64>(img.bytesPerLine(), h.stride));
      for (size_t j = 0; j < n; ++j) d[j] = invert ? static_cast<uchar>(~s[j]) : s[j];
    } else if (h.bits == 8) {
      std::memcpy(d, s, static_cast<size_t>(w));
    } else {
      for (int x = 0; x < w; ++x, s += 3, d += 3) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      }
    }
  }
  if (h.bits <= 8) img.setColorTable(table);
  img.setDotsPerMeterX(h.dotsPerMeterX);
  img.setDotsPerMeterY(h.dotsPerMeterY);
  return img;
}

QStringList SheetImages::takeCutFiles() {
  QStringList cut;
  for (Holder& h : holders_)
    if (h.file && !h.toldCut && h.file->wasCut()) {
      h.toldCut = true;
      cut << h.path;
    }
  return cut;
}

QString SheetImages::path(int slot) const { return slotOk(slot) ? holders_[static_cast<size_t>(slot)].path : QString(); }

void SheetImages::setImage(int slot, const QImage& image) {
  if (!slotOk(slot)) return;
  Holder& h = holders_[static_cast<size_t>(slot)];
  h = Holder{};
  h.image = normalised(image);
}

void SheetImages::paint(QPainter& p, int slot, const QRect& target) {
  if (!hasImage(slot) || target.isEmpty() || !p.device()) return;
  Holder& h = holders_[static_cast<size_t>(slot)];
  const QRect device(0, 0, p.device()->width(), p.device()->height());
  const QRect visible = target & device;
  if (visible.isEmpty()) return;
  const QRect part = visible.translated(-target.topLeft());
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Source);
  const qint64 targetPixels = static_cast<qint64>(target.width()) * target.height();
  Rows rows;
  if (h.file) {
    rows.top = h.rows + (h.topDown ? 0 : h.stride * (h.fileSize.height() - 1));
    rows.step = h.topDown ? h.stride : -h.stride;
    rows.width = h.fileSize.width();
    rows.height = h.fileSize.height();
    rows.format = h.bits == 1 ? QImage::Format_Mono : h.bits == 8 ? QImage::Format_Indexed8 : QImage::Format_BGR888;
    rows.table = h.colours;
    rows.file = h.file.get();
  } else {
    rows = rowsOf(h.image);
  }
  const bool copyAtHand = (!h.scaled.isNull() && h.scaledFor == target.size()) ||
                          (!h.previous.isNull() && h.previousFor == target.size());
  // A whole copy is made only where a good part of it shows: a sheet barely reaching into
  // the canvas (a neighbour at the edge after a zoom) has its visible part scaled alone.
  if (targetPixels <= kMaxScaledPixels &&
      (copyAtHand || 4 * static_cast<qint64>(visible.width()) * visible.height() >= targetPixels)) {
    if (h.scaledFor != target.size() || h.scaled.isNull()) {
      if (!h.previous.isNull() && h.previousFor == target.size()) {
        std::swap(h.scaled, h.previous);
        std::swap(h.scaledFor, h.previousFor);
      } else {
        QImage made(target.size(), QImage::Format_RGB32);
        scaleRowsInto(rows, target.size(), QRect(QPoint(0, 0), target.size()), made);
        const bool keep = !h.scaled.isNull() &&
                          static_cast<qint64>(h.scaledFor.width()) * h.scaledFor.height() <= kMaxPreviousScaledPixels;
        h.previous = keep ? std::move(h.scaled) : QImage();
        h.previousFor = keep ? h.scaledFor : QSize();
        h.scaled = std::move(made);
        h.scaledFor = target.size();
      }
    }
    p.drawImage(visible.topLeft(), h.scaled, part);
  } else {
    if (targetPixels > kMaxScaledPixels) {
      h.scaled = h.previous = QImage();
      h.scaledFor = h.previousFor = QSize();
    }
    // Into one buffer kept for it: a fresh picture at every pan would be new memory each time.
    scaleRowsInto(rows, target.size(), part, partPixels_);
    p.drawImage(visible.topLeft(), partPixels_, QRect(QPoint(0, 0), part.size()));
  }
  p.restore();
}

}  // namespace vantrel
