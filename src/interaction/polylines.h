#pragma once
// Vertex lists of survey points drawn on the map: an open polyline (sen_out) and a filled
// area with its outline (kakomi_out). Vertices are map coordinates, used at indices 1..n.
#include "maps/device_context.h"
#include "maps/map_view.h"

#include <span>

namespace vantrel {

// The open polyline vertex 1 -> ... -> vertex n (through henkan_px), solid, in `colour`.
// Every vertex the arrays hold up to n is drawn.
void sen_out(DeviceContext& dc, MapView& view, int n, std::span<const double> X, std::span<const double> Y,
             int width, int colour);

// The polygon through vertices 1..n (through henkan_px4) filled in `fillColour` (edge
// included), then the edges 1-2, ..., (n-1)-n, width 1, in `outlineColour`; the closing
// edge n-1 keeps the fill colour. Drawn in the canvas's current draw mode.
void kakomi_out(DeviceContext& dc, MapView& view, int n, std::span<const double> X, std::span<const double> Y,
                int fillColour, int outlineColour);

}  // namespace vantrel
