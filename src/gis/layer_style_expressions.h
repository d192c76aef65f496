#pragma once
// The QGIS expressions the survey's styles are made of: the map's reading of a strike and a
// dip written in QGIS's own expression language, so that QGIS draws a point added or edited
// in the field as the map will draw it after the import; and the direction of true north at
// a point in whatever coordinate system the project has.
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

// The screen direction of true north at the point (degrees clockwise from up) in the
// project's coordinate system: computed once a drawing at the survey's middle and a tenth of
// a degree either side of it (QGIS keeps what depends on no feature), then followed eastwards
// by the point's longitude. With no project in the drawing's context, the map's coordinate
// system at the point itself.
QString trueNorthTurn(const StyleFrame& frame);

// An angle `degrees` (a field or an expression, from true north) as QGIS turns a marker to it.
QString turnedAngle(const QString& degrees, const StyleFrame& frame);

}  // namespace vantrel::gis
