/*
 * Supplies the main window's picture-button icons through a QIcon engine that paints vector shapes
 * on request, so each size and mode gets a freshly drawn image instead of a scaled bitmap.
 * toolIcon wraps a DrawnIcon for the chosen kind. Qt either calls paint directly or calls pixmap,
 * which fills a transparent pixmap and passes it to paint. A single tint helper turns every colour
 * grey in Disabled mode.
 */
#include "shell/tool_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vantrel {

namespace {

class DrawnIcon final : public QIconEngine {
 public:
  explicit DrawnIcon(ToolIcon kind) : kind_(kind) {}

  void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // Paint translates, scales and changes pen and brush, so save and restore hand the caller's
    // painter back unchanged.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Drawn on a 16 x 16 grid, centred and scaled to the rectangle's shorter side.
    const qreal side = std::min(rect.width(), rect.height());
    // Centres the square on the longer side. For example, a 40 x 24 rectangle gives side 24, an x
    // offset of 8 and a y offset of 0, and the scale below becomes 1.5.
    p->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
    p->scale(side / 16.0, side / 16.0);
    // Only Disabled turns grey; Normal, Active and Selected keep their colours.
    const bool off = mode == QIcon::Disabled;
    auto tint = [off](const QColor& c) { return off ? QColor(160, 160, 160) : c; };
    const QPen outline(tint(QColor(60, 60, 60)), 1.0);
    switch (kind_) {
      case ToolIcon::AddPicture:
      // Both picture kinds share the framed landscape and differ only in the overlay drawn below.
      case ToolIcon::EditPicture: {
        // A framed landscape: sky, a hill and the sun.
        p->setPen(outline);
        p->setBrush(tint(QColor(200, 228, 255)));
        p->drawRect(QRectF(1.5, 2.5, 12, 10));
        QPainterPath hill;
        hill.moveTo(2, 12);
        hill.lineTo(6, 6.5);
        hill.lineTo(9, 9.5);
        hill.lineTo(10.5, 8);
        hill.lineTo(13, 12);
        hill.closeSubpath();
        // With no pen, the hill and the sun have no outline; only the frame drawn above has one.
        p->setPen(Qt::NoPen);
        p->setBrush(tint(QColor(90, 160, 70)));
        p->drawPath(hill);
        p->setBrush(tint(QColor(240, 190, 40)));
        p->drawEllipse(QPointF(10.5, 5), 1.4, 1.4);
        if (kind_ == ToolIcon::AddPicture) {
          // A plus at the lower right: a new sheet.
          p->setPen(QPen(tint(QColor(0, 130, 0)), 2.0, Qt::SolidLine, Qt::FlatCap));
          p->drawLine(QPointF(12.5, 9.5), QPointF(12.5, 15.5));
          p->drawLine(QPointF(9.5, 12.5), QPointF(15.5, 12.5));
        } else {
          // A pencil across the corner: the sheet's data edited.
          p->setPen(QPen(tint(QColor(60, 60, 60)), 0.8));
          p->setBrush(tint(QColor(250, 200, 60)));
          QPainterPath pencil;
          pencil.moveTo(8.5, 14.8);
          pencil.lineTo(9.2, 12.6);
          pencil.lineTo(14.2, 7.6);
          pencil.lineTo(15.6, 9.0);
          pencil.lineTo(10.6, 14.0);
          pencil.closeSubpath();
          p->drawPath(pencil);
        }
        break;
      }
      case ToolIcon::SaveView: {
        // A diskette: body, label and shutter.
        p->setPen(outline);
        p->setBrush(tint(QColor(60, 100, 180)));
        QPainterPath body;
        body.moveTo(1.5, 1.5);
        body.lineTo(12.5, 1.5);
        body.lineTo(14.5, 3.5);
        body.lineTo(14.5, 14.5);
        body.lineTo(1.5, 14.5);
        body.closeSubpath();
        p->drawPath(body);
        p->setPen(Qt::NoPen);
        p->setBrush(tint(QColor(245, 245, 245)));
        p->drawRect(QRectF(4, 2, 7.5, 5));
        p->setBrush(tint(QColor(200, 200, 200)));
        p->drawRect(QRectF(4, 10, 8, 4.5));
        p->setBrush(tint(QColor(60, 100, 180)));
        p->drawRect(QRectF(9, 2.8, 1.6, 3.4));
        break;
      }
    }
    p->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Paints into the whole pixmap. The state is passed on, but paint ignores it.
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }

  // The kind is the engine's only state, so a clone needs nothing else.
  QIconEngine* clone() const override { return new DrawnIcon(kind_); }
  QString key() const override { return QStringLiteral("vantrel-drawn"); }

 private:
  ToolIcon kind_;
};

}  // namespace

// The QIcon takes ownership of the engine created here.
QIcon toolIcon(ToolIcon kind) { return QIcon(new DrawnIcon(kind)); }

}  // namespace vantrel
