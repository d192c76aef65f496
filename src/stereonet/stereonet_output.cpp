/*
 * Turns a plotted stereonet into the bytes of a PNG, SVG or PDF picture, saves them to a path, or
 * prints the plot. PNG and PDF are drawn here through Qt. SVG and printing are fetched by name
 * from the separately loaded printing module, which calls back into drawPlot or drawPicture with
 * the plot passed as an untyped pointer. printPlot uses the function set by setPrintSeam when
 * there is one, else the module. Failures come back as text in the caller's string, in English or
 * Japanese according to the program state.
 */
#include "stereonet/stereonet_output.h"

#include "core/textfile.h"
#include "platform/modules.h"
#include "state/program_state.h"
#include "stereonet/print/print_api.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace vantrel::stereonet {

namespace {

// The function-local static holds the print replacement; it is empty until setPrintSeam, and while
// empty printPlot goes to the module.
PrintFn& seam() {
  static PrintFn fn;
  return fn;
}

// Qt Print Support and Qt Svg are in the printing module (print/print_module.cpp), loaded
// by the first print or SVG picture; it draws through this.
int drawPlot(void* plot, QPainter* p, double width, double height, int page) {
  // Returns the number of pages the plot needs; the PDF case draws page 0 first and takes its page
  // count from this return.
  return static_cast<Plotter*>(plot)->drawPage(*p, QRectF(0, 0, width, height), page);
}

// A picture has one page: it is made taller for a long legend instead.
int drawPicture(void* plot, QPainter* p, double width, double height, int) {
  static_cast<Plotter*>(plot)->draw(*p, QRectF(0, 0, width, height), true);
  return 1;
}

QFunctionPointer printModuleFunction(const char* name, QString* why) {
  return moduleFunction(kPrintModule, name, programState().japanese(), why);
}

bool realPrint(Plotter& plot, QWidget* parent, QString* error) {
  // A null pointer, when the module or the name is not found, gives false without calling
  // anything.
  const auto print = reinterpret_cast<PrintLandscapeFunction>(printModuleFunction(kPrintLandscapeName, error));
  return print && print(parent, drawPlot, &plot) != 0;
}

}  // namespace

PictureFormat formatOf(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == QLatin1String("png")) return PictureFormat::Png;
  if (ext == QLatin1String("svg")) return PictureFormat::Svg;
  if (ext == QLatin1String("pdf")) return PictureFormat::Pdf;
  return PictureFormat::Unknown;
}

QByteArray pictureBytes(Plotter& plot, PictureFormat format, QString* why) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  switch (format) {
    case PictureFormat::Png: {
      // A legend longer than the picture holds makes the picture taller, never cut.
      QSize size = kPrintPixels;
      // The height grows by a quarter of the base height per step until the legend fits, stopping
      // at four times the base: h, 1.25h, 1.5h and so on up to 4h.
      while (!plot.legendFits(size) && size.height() < kPrintPixels.height() * 4)
        size.setHeight(size.height() + kPrintPixels.height() / 4);
      const QImage img = plot.image(size);
      QImage out = img.convertToFormat(QImage::Format_RGB32);
      // 11811 dots per metre is 300 / 0.0254, the metre count of 300 dots per inch.
      out.setDotsPerMeterX(11811);  // 300 dpi
      out.setDotsPerMeterY(11811);
      out.save(&buffer, "PNG");
      break;
    }
    case PictureFormat::Svg: {
      // If the module cannot be loaded, nothing is written, so the bytes stay empty and
      // savePicture reports `why`.
      if (const auto svg = reinterpret_cast<SvgPictureFunction>(printModuleFunction(kSvgPictureName, why))) {
        QSize size = kSvgPixels;
        while (!plot.legendFits(size) && size.height() < kSvgPixels.height() * 4)
          size.setHeight(size.height() + kSvgPixels.height() / 4);
        svg(&buffer, drawPicture, &plot, size.width(), size.height());
      }
      break;
    }
    case PictureFormat::Pdf: {
      QPdfWriter pdf(&buffer);
      pdf.setResolution(300);
      pdf.setPageSize(QPageSize(QPageSize::A4));
      pdf.setPageOrientation(QPageLayout::Landscape);
      pdf.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
      pdf.setTitle(QStringLiteral("Stereonet"));
      QPainter p(&pdf);
      // The page's drawable rectangle in device pixels at 300 dpi, inside the 10 mm margins.
      const QRect page = pdf.pageLayout().paintRectPixels(pdf.resolution());
      // A legend the first page cannot hold goes on the pages after it.
      const int pages = drawPlot(&plot, &p, page.width(), page.height(), 0);
      // A failing newPage ends the loop, so later legend pages are left out.
      for (int i = 1; i < pages && pdf.newPage(); ++i) drawPlot(&plot, &p, page.width(), page.height(), i);
      p.end();
      break;
    }
    case PictureFormat::Unknown: break;
  }
  return bytes;
}

bool savePicture(Plotter& plot, const QString& path, QString* error) {
  const bool en = programState().english();
  const PictureFormat f = formatOf(path);
  if (f == PictureFormat::Unknown) {
    if (error)
      *error = en ? QStringLiteral("The picture is saved as .png, .svg or .pdf: ") + path
                  : QStringLiteral("図は .png, .svg, .pdf のいずれかで保存します: ") + path;
    return false;
  }
  QString noModule;
  // Only the SVG lookup fills noModule; if it stays empty, an empty result is reported as a
  // general failure with the path.
  const QByteArray bytes = pictureBytes(plot, f, &noModule);
  if (bytes.isEmpty()) {
    if (error)
      *error = noModule.isEmpty()
                   ? (en ? QStringLiteral("The picture could not be made: ") : QStringLiteral("図を作れません: ")) + path
                   : noModule;
    return false;
  }
  QString why;
  if (!writeBytes(path, bytes, &why)) {
    if (error)
      *error = (en ? QStringLiteral("The picture cannot be saved: ") : QStringLiteral("図を保存できません: ")) + path +
               QStringLiteral(" (") + why + QLatin1Char(')');
    return false;
  }
  return true;
}

void setPrintSeam(PrintFn fn) { seam() = std::move(fn); }

bool printPlot(Plotter& plot, QWidget* parent, QString* error) {
  if (error) error->clear();
  // The error is cleared first, so a set print function, which reports no text, leaves it empty.
  return seam() ? seam()(plot, parent) : realPrint(plot, parent, error);
}

}  // namespace vantrel::stereonet
