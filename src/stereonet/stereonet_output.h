#pragma once
// The stereonet picture saved as PNG, SVG or PDF at print resolution (Qt's own writers),
// and printed through a seam that tests replace, so no test waits on a print dialog.
#include "stereonet/stereonet_plot.h"

#include <QString>

#include <functional>

class QWidget;

namespace vantrel::stereonet {

// Pixel size of a saved PNG: 10 by 6.25 inches at 300 dots per inch (taller when the legend
// needs the room).
inline constexpr QSize kPrintPixels{3000, 1875};
// Size of a saved SVG picture (taller when the legend needs the room).
inline constexpr QSize kSvgPixels{1600, 1000};

enum class PictureFormat { Png, Svg, Pdf, Unknown };
PictureFormat formatOf(const QString& path);

// The picture's bytes in that format; none, and in `why` the reason, when the printing
// module (which makes the SVG) cannot be had.
QByteArray pictureBytes(Plotter& plot, PictureFormat format, QString* why = nullptr);
// Writes the picture to `path` (by its extension) whole, through a temporary file; false
// with a reason in `error` for an unknown extension or a failed write.
bool savePicture(Plotter& plot, const QString& path, QString* error = nullptr);

// Printing: the real one asks for the printer in Qt's print dialog, parented to `parent`.
// Returns false when the user cancelled or nothing could be printed; `error` then says why
// when it was not the user's choice (the printing module missing).
using PrintFn = std::function<bool(Plotter& plot, QWidget* parent)>;
void setPrintSeam(PrintFn fn);  // an empty one restores the real printer
bool printPlot(Plotter& plot, QWidget* parent, QString* error = nullptr);

}  // namespace vantrel::stereonet
