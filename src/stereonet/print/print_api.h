#pragma once
// The printing module's entry points, included by the module and by its caller, so that the
// two cannot come to disagree on them.
class QIODevice;
class QPainter;
class QWidget;

extern "C" {
// Paints page `page` (from 0) of the picture into `p`, a page of `width` x `height` pixels,
// and returns how many pages the picture takes (a legend too long for the first goes on).
using VantrelDrawFunction = int (*)(void* ctx, QPainter* p, double width, double height, int page);

// Asks for a printer in Qt's print dialog parented to `parent` (landscape, high
// resolution) and, when accepted, has `draw` paint every page.
// 1 when the page was printed, 0 when the user cancelled or nothing could be printed.
int vantrel_print_landscape(QWidget* parent, VantrelDrawFunction draw, void* ctx);

// The picture as SVG into `out`: `width` x `height` (1600 x 1000, or taller for a long
// legend) at 160 dots per inch, titled "Stereonet"; its first page only (a picture is made
// taller instead).
void vantrel_svg_picture(QIODevice* out, VantrelDrawFunction draw, void* ctx, int width, int height);
}

inline constexpr const char* kPrintLandscapeName = "vantrel_print_landscape";
inline constexpr const char* kSvgPictureName = "vantrel_svg_picture";
using PrintLandscapeFunction = decltype(&vantrel_print_landscape);
using SvgPictureFunction = decltype(&vantrel_svg_picture);
