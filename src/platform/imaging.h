#pragma once
// The imaging operations of the field-terminal exchange over QImage: load a picture to
// process, map a quadrilateral onto an upright rectangle, cut a rectangle or polygon with
// a fill colour, resample to an exact size, reduce to 256 colours, save as BMP.
//
// Working formats: every operation takes and gives either Format_Indexed8 (a paletted
// sheet, kept paletted as long as no new colour is made) or Format_RGB32. An operation
// that must mix colours of a paletted picture gives RGB32. All functions are pure and
// safe to call from several threads on the same source picture.
#include <QImage>
#include <QPointF>
#include <QPolygon>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

namespace vantrel::imaging {

constexpr QRgb kWhite = 0xFFFFFFFFu;

// A picture loaded for processing.
struct Loaded {
  QImage image;   // null on failure; else Indexed8 or RGB32
  QString error;  // why it could not be used
};
// Loads an image file (held to the usual size limits) and brings it to a working format.
// A file that is missing, unreadable, too large or without pixels gives a null image and
// the reason.
Loaded load(const QString& path);
// `image` in a working format: Indexed8 stays, 1- and 4-bit pictures become Indexed8 with
// their own colours, everything else RGB32 (transparency laid over white).
QImage toWorkingFormat(const QImage& image);

// The pixels of `rect` copied one for one; the part of `rect` outside the source is
// `fill`. A null image when `rect` is empty. A paletted source stays paletted (the fill
// colour is added to its palette when missing and there is room).
QImage cutRect(const QImage& source, const QRect& rect, QRgb fill = kWhite);
// The polygon's bounding box (corners taken as pixel positions, inclusive), with every
// pixel outside the polygon or outside the source set to `fill`. An axis-parallel
// rectangle given by its four corners is exactly cutRect. nullopt for fewer than three
// corners or a box of no area.
std::optional<QImage> cutPolygon(const QImage& source, const QPolygon& corners, QRgb fill = kWhite);

// Resamples to exactly `size`. Whole-number reductions average each block of source
// pixels (box filter); whole-number enlargements repeat each pixel (a paletted picture
// stays paletted); other factors use Qt's smooth scaling. A null image for an empty size
// or source.
QImage resize(const QImage& source, const QSize& size);

// The quadrilateral through `corners` (upper-left, upper-right, lower-right, lower-left,
// in source pixel positions) mapped onto an upright `size` rectangle by the projective
// transform through the four corners, sampled bilinearly; points outside the source
// become `fill`. nullopt when the corners make no proper quadrilateral.
std::optional<QImage> warpQuad(const QImage& source, const std::array<QPointF, 4>& corners, const QSize& size,
                               QRgb fill = kWhite);
// The natural size of that rectangle: the mean lengths of opposite sides, rounded.
QSize quadSize(const std::array<QPointF, 4>& corners);

// The picture in at most 256 colours, Indexed8. A picture with 256 colours or fewer keeps
// them exactly (numbered as they first appear); one with more is mapped to a fixed palette
// with error diffusion.
QImage reduceTo256(const QImage& source);

// The BMP file bytes: Indexed8 as 8 bits with its palette, anything else as 24 bits.
QByteArray bmpBytes(const QImage& image);
// Writes the BMP whole through a temporary file renamed over `path`, so a failure or a
// crash never leaves part of a file there. False and `error` on failure.
bool saveBmp(const QImage& image, const QString& path, QString* error = nullptr);

}  // namespace vantrel::imaging
