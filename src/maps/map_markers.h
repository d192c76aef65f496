#pragma once
// Marker controls that float over the map canvas: the section lines with their start,
// middle and end marks, the click marker and the cut-out frame. Positions are twips of the
// canvas; they are painted over the picture, never into it.
#include "maps/map_canvas.h"

#include <QColor>

#include <array>

namespace vantrel {

struct CanvasLine {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // twips
  QColor color = QColor(255, 0, 0);
  bool visible = false;
};

struct CanvasShape {
  double left = 0, top = 0, width = 0, height = 0;  // twips
  QColor color = QColor(255, 0, 0);
  bool visible = false;
};

struct MapMarkers {
  static constexpr int kSectionLines = 20;  // danmensen(0..19)
  static constexpr int kSectionMarks = 21;  // L1, L2, L3 (0..20)
  static constexpr int kSectionEnds = 11;   // the end tables (0..10)

  MapMarkers();

  std::array<CanvasLine, kSectionLines> danmensen;
  std::array<CanvasShape, kSectionMarks> L1, L2, L3;
  // Map coordinates of the ends of section line k.
  std::array<double, kSectionEnds> section_start_x{}, section_start_y{}, section_end_x{}, section_end_y{};
  // The last clicked map position and its marker.
  double click_x = 0, click_y = 0;
  CanvasShape Shape2;
  // The cut-out frame around the point being edited.
  CanvasShape Shape8;
};

// Paints the visible markers over the canvas picture.
class MarkerOverlay : public CanvasOverlay {
 public:
  explicit MarkerOverlay(const MapMarkers& m) : m_(m) {}
  void paintOverlay(QPainter& p) override;

 private:
  const MapMarkers& m_;
};

}  // namespace vantrel
