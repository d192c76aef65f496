#pragma once
// The hidden image holders of the open sheet (Picture6) and its neighbours (Picture9 to
// Picture16). Each image file is decoded once per opening (a file already held, unchanged,
// is not decoded again), and a nearest-neighbour copy scaled to the size it is painted at
// is kept, so that a pan repaints from memory and only a zoom step scales again. A 1-, 8-
// or 24-bit BMP (what the sheets are) is not decoded at all: its file is mapped and the
// scaler reads the rows where they lie, so an opening reads only the rows it shows.
#include "platform/mapped_file.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace vantrel {

class SheetImages {
 public:
  // Slot 0 is the open sheet (Picture6), slots 1..8 the neighbours (Picture9..Picture16).
  static constexpr int kSlots = 9;
  // Images above these bounds are refused rather than decoded.
  static constexpr int kMaxSide = 30000;
  static constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;
  // A scaled copy is kept only up to this many pixels; larger (deeply zoomed) images, and
  // images of which under a quarter shows, are scaled part by part, only where they show.
  static constexpr qint64 kMaxScaledPixels = 4LL * 1024 * 1024;
  // The copy made before is kept too, up to this many pixels: a pan can round a sheet's
  // painted width or height one pixel either way and back again.
  static constexpr qint64 kMaxPreviousScaledPixels = 1024 * 1024;

  enum class Load { Loaded, Missing, Unreadable, TooLarge };

  // Loads the image file into a slot. Missing means length zero (or no such file). On any
  // result but Loaded the slot is left as it was; `detail` gets the decoder's reason. A
  // file held by any slot, or cleared from one since the last release, and unchanged
  // since, is taken over without decoding it again.
  Load load(int slot, const QString& path, QString* detail = nullptr);
  void clear(int slot);
  // Frees every picture, held by a slot or kept for reuse, that is not of one of `paths` as
  // the file is now, and empties the slots that held them. An opening calls it with the
  // files of its block before it loads any, so pictures it will not show are gone before
  // new ones are decoded: the pictures held never exceed those of the larger block.
  void keepOnly(const QStringList& paths);
  // Frees the pictures cleared or replaced since the last call (the opening calls it when
  // every slot has been loaded).
  void releaseRetired();
  void clearAll();
  // The slot holds a picture with a width and a height above zero.
  bool hasImage(int slot) const;
  QSize imageSize(int slot) const;
  // The slot's picture as a decode of its file gives it (24 bits as RGB888, 8 bits as
  // Indexed8, 1 bit as Mono, top row first); a mapped file's picture is made for the call.
  QImage image(int slot) const;
  QString path(int slot) const;
  // Puts a decoded picture into a slot (tests and callers that hold the picture already).
  void setImage(int slot, const QImage& image);

  // Paints the slot's whole picture stretched into `target` (pixels), copying its pixels
  // over what the device holds. Only the part inside the device is scaled.
  void paint(QPainter& p, int slot, const QRect& target);

  // The files of held pictures that another program cut shorter while they were shown
  // (their missing rows paint as zero bytes), each named once.
  QStringList takeCutFiles();

  // How many image files have been loaded (decoded or mapped) since construction.
  int decodeCount() const { return decodes_; }
  // The most pictures held at once (by the slots and kept for reuse; a picture shared by
  // two of them counted once) as a decode ended.
  int mostPicturesHeld() const { return mostHeld_; }

 private:
  struct Holder {
    QImage image;                             // a decoded picture
    std::shared_ptr<const MappedFile> file;  // or a mapped BMP whose rows are read in place
    const uchar* rows = nullptr;              // its first stored row
    qint64 stride = 0;
    bool topDown = false;
    int bits = 0;  // 1, 8 or 24
    QSize fileSize;
    QList<QRgb> colours;
    int dotsPerMeterX = 0, dotsPerMeterY = 0;
    bool toldCut = false;
    QString path;
    qint64 size = -1;
    QDateTime modified;
    QImage scaled;  // the whole picture at `scaledFor`
    QSize scaledFor;
    QImage previous;  // the copy made before, at `previousFor`
    QSize previousFor;
  };
  static bool slotOk(int slot) { return slot >= 0 && slot < kSlots; }
  static bool held(const Holder& h) { return !h.image.isNull() || h.file; }
  void retire(int slot);
  const Holder* findLoaded(const QString& canonical, qint64 size, const QDateTime& modified) const;
  std::array<Holder, kSlots> holders_;
  std::vector<Holder> retired_;
  int picturesHeld() const;
  int decodes_ = 0;
  int mostHeld_ = 0;
  QImage partPixels_;  // the scaled visible part of a sheet painted part by part
};

// Nearest-neighbour scaling of `part` of the picture `src` stretched to `full`.
QImage scaleNearestPart(const QImage& src, const QSize& full, const QRect& part);
// The same into the top-left of `out`, which is made larger (RGB32) only when too small.
void scaleNearestInto(const QImage& src, const QSize& full, const QRect& part, QImage& out);

}  // namespace vantrel
