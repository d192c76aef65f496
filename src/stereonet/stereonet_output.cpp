#include "stereonet/stereonet_output.h"

#include "core/textfile.h"
#include "state/program_state.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSvgGenerator>

namespace vantrel::stereonet {

namespace {

PrintFn& seam() {
  static PrintFn fn;
  return fn;
}

bool realPrint(Plotter& plot, QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintDialog dialog(&printer, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  QPainter p;
  if (!p.begin(&printer)) return false;
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  plot.draw(p, QRectF(0, 0, page.width(), page.height()), true);
  return p.end();
}

}  // namespace

PictureFormat formatOf(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == QLatin1String("png")) return PictureFormat::Png;
  if (ext == QLatin1String("svg")) return PictureFormat::Svg;
  if (ext == QLatin1String("pdf")) return PictureFormat::Pdf;
  return PictureFormat::Unknown;
}

QByteArray pictureBytes(Plotter& plot, PictureFormat format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  switch (format) {
    case PictureFormat::Png: {
      const QImage img = plot.image(kPrintPixels);
      QImage out = img.convertToFormat(QImage::Format_RGB32);
      out.setDotsPerMeterX(11811);  // 300 dpi
      out.setDotsPerMeterY(11811);
      out.save(&buffer, "PNG");
      break;
    }
    case PictureFormat::Svg: {
      QSvgGenerator svg;
      svg.setOutputDevice(&buffer);
      svg.setSize(QSize(1600, 1000));
      svg.setViewBox(QRect(0, 0, 1600, 1000));
      svg.setResolution(160);
      svg.setTitle(QStringLiteral("Stereonet"));
      QPainter p(&svg);
      plot.draw(p, QRectF(0, 0, 1600, 1000), true);
      p.end();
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
      const QRect page = pdf.pageLayout().paintRectPixels(pdf.resolution());
      plot.draw(p, QRectF(0, 0, page.width(), page.height()), true);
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
  const QByteArray bytes = pictureBytes(plot, f);
  if (bytes.isEmpty()) {
    if (error) *error = (en ? QStringLiteral("The picture could not be made: ") : QStringLiteral("図を作れません: ")) + path;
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

bool printPlot(Plotter& plot, QWidget* parent) { return seam() ? seam()(plot, parent) : realPrint(plot, parent); }

}  // namespace vantrel::stereonet
