#pragma once
// The QGIS expressions the survey's styles are made of: the map's reading of a strike and a
// dip written in QGIS's own expression language, so that QGIS draws a point added or edited
// in the field as the map will draw it after the import; and the screen angle of a ground
// direction at a point in whatever coordinate system the project has.
#include "gis/survey_export.h"

#include <QString>

namespace vantrel::gis {

// What of the map's drawing an expression gives: map_sym's value, the azimuths (from true
// north, 0..360) of the strike line, the dip tick and the lineation's arrow (none where the
// map draws none), the dip as the map writes it.
// `Side`: which side of the strike the map draws the dip tick on (1 clockwise of the strike's
// azimuth, -1 anticlockwise) at a plane, 0 where it draws none (a plane without a readable
// dip) or where the point is no plane.
enum class DrawingPart { Symbol, Strike, Tick, Trend, Dip, Side };

// The expression of `part` read from the feature's fields (strike_txt, dip_txt, trend_txt,
// target, symbol, boundary, north, declin) and its position, as mapDrawingOf reads a record:
// the declination is `declin` where the export wrote one, else the frame's plane through the
// survey's declinations.
QString drawingExpression(DrawingPart part, const StyleFrame& frame);
// map_sym of a point without attitude or lineation (its mark's glyph, "text" or "dot"); ""
// for one with.
QString markExpression();

// Whether the drawing stored with the feature (map_sym, map_strike, map_tick, map_trend,
// map_dip) is still that of its texts: "" (always) unless the frame is the field package's;
// then true only where `map_src` is the texts as they are now (drawnFromTexts). A feature
// added in the field, or changed past the form (SQL, a script), is drawn from its texts.
QString storedDrawingHolds(const StyleFrame& frame);
// `map_src` as QGIS computes it from the feature's texts (kDrawnFromTexts).
QString drawnFromTexts();

// The screen angle (degrees clockwise from up) at which QGIS draws the ground direction
// `degrees` (a field or an expression: an azimuth from true north) at the point, in the
// system the map is drawn in (`@map_crs`: the canvas's or a print layout map's; else
// `@project_crs`; else WGS 84's): the point and one a few metres along the azimuth on the
// ellipsoid transformed there, per point, so that the angle is right in any system,
// geographic ones included. Where the map is in the frame's `projectEpsg` (the grid the
// export wrote `grid_turn` for) the azimuth plus the point's `grid_turn`, without a transform.
QString turnedAngle(const QString& degrees, const StyleFrame& frame);
// `grid_turn` of a point as QGIS computes it (the form's default, so that a point added or
// moved in the field has its own): the screen angle of true north in the frame's
// `projectEpsg`; "" without one.
QString gridTurnExpression(const StyleFrame& frame);

}  // namespace vantrel::gis
