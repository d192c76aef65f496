#pragma once
// The map canvas (Picture1): a widget holding the persistent picture that every redraw
// draws on, without anti-aliasing. Marker controls that float over the map (the click
// marker, section lines, the cut-out frame) are overlays painted over that picture in
// paintEvent, so a saved map image never contains them. Mouse positions are reported in
// twips (15 per pixel), the canvas's own coordinates.
#include "maps/device_context.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <vector>

namespace vantrel {

// Something painted over the canvas picture, in pixels, each time the canvas is shown.
class CanvasOverlay {
 public:
  virtual ~CanvasOverlay() = default;
  virtual void paintOverlay(QPainter& p) = 0;
};

class MapCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit MapCanvas(QWidget* parent = nullptr);
  ~MapCanvas() override;

  // The persistent picture; drawing goes through hDC().
  const QImage& image() const {
    const_cast<MapCanvas*>(this)->grow();
    return image_;
  }
  // The drawing context of the picture (the canvas's hDC).
  DeviceContext& hDC() {
    grow();
    return dc_;
  }
  // Ends drawing and returns a copy of the picture as it stands (for saving).
  QImage snapshot();

  QColor BackColor() const { return backColor_; }
  void setBackColor(const QColor& c) { backColor_ = c; }
  // Clears the picture to the back colour.
  void Cls();
  // The same, leaving the pixels of `keep` as they are: for a redraw that paints opaque
  // pictures there at once, whose pixels do not depend on what lies below.
  void Cls(const QRegion& keep);
  // Shows what has been drawn.
  void Refresh();
  // Makes the picture at least `size` pixels (it never shrinks, so drawing outside the
  // visible part is kept as the window grows again). The new part is the back colour of
  // this moment; the picture is made that large when it is next drawn on or read.
  void ensureImageSize(const QSize& size);

  // The busy pointer while a sheet is being opened.
  void setBusy(bool busy);
  bool busy() const { return busy_; }

  // Overlays are painted in the order they were added; not owned.
  void addOverlay(CanvasOverlay* o);
  void removeOverlay(CanvasOverlay* o);

 signals:
  // button: 1 left, 2 right, 4 middle; shift: 1 Shift, 2 Ctrl, 4 Alt; x, y in twips.
  void MouseDown(int button, int shift, double x, double y);
  void MouseMove(int button, int shift, double x, double y);
  void MouseUp(int button, int shift, double x, double y);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  // Makes the picture the size ensureImageSize asked for; from then on it grows at once.
  void grow();

  QImage image_;
  // A growth not made yet: until the picture is first drawn on or read, the start and
  // the first resizes make no picture the size of the window. Painted as that picture
  // would look.
  QSize grownSize_;
  QColor grownColor_;
  bool inUse_ = false;
  DeviceContext dc_;
  QColor backColor_ = Qt::white;
  std::vector<CanvasOverlay*> overlays_;
  bool busy_ = false;
};

}  // namespace vantrel
