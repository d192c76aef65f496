// The printing module (libvantrel_print.so): Qt's print dialog and printer, and the SVG
// writer, for the stereonet's picture. Loaded on first use (platform/modules.h), so that Qt
// Print Support and Qt Svg load only in a run that prints or saves an SVG; the picture is
// drawn by the caller's function.
#include "print_api.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSvgGenerator>

extern "C" {

Q_DECL_EXPORT int vantrel_print_landscape(QWidget* parent, VantrelDrawFunction draw, void* ctx) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintDialog dialog(&printer, parent);
  if (dialog.exec() != QDialog::Accepted) return 0;
  QPainter p;
  if (!p.begin(&printer)) return 0;
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  const int pages = draw(ctx, &p, page.width(), page.height(), 0);
  for (int i = 1; i < pages; ++i) {
    if (!printer.newPage()) break;
    draw(ctx, &p, page.width(), page.height(), i);
  }
  return p.end() ? 1 : 0;
}

Q_DECL_EXPORT void vantrel_svg_picture(QIODevice* out, VantrelDrawFunction draw, void* ctx, int width, int height) {
  QSvgGenerator svg;
  svg.setOutputDevice(out);
  svg.setSize(QSize(width, height));
  svg.setViewBox(QRect(0, 0, width, height));
  svg.setResolution(160);
  svg.setTitle(QStringLiteral("Stereonet"));
  QPainter p(&svg);
  draw(ctx, &p, width, height, 0);
  p.end();
}

}  // extern "C"
