#pragma once
// A GeoPackage geometry as stored (its "GP" header, envelope and WKB), looked at before GDAL
// reads it: a blob cut short, an envelope its flags lie about, a coordinate that is not a
// number or no place, collections nested past any shape a field form draws. Part of the
// GDAL module.
#include <QByteArray>
#include <QString>

namespace vantrel::gis {

// How a stored geometry is held: at most `vertices` vertices (past them the whole reading
// stops: `tooManyVertices`), nested at most kDeepestNesting collections, its x and y
// longitudes and latitudes when `degrees`, else within a billion units.
struct GeometryLimits {
  long long vertices = 100'000;
  bool degrees = true;
};
inline constexpr int kDeepestNesting = 6;

struct GeometryCheck {
  QString problem;               // why the geometry cannot be taken as a place; "" when it can
  bool tooManyVertices = false;  // past `GeometryLimits::vertices`
};

// Looks at the blob of a GeoPackage geometry column; the reason in Japanese when `japanese`.
GeometryCheck checkGeometryBlob(const QByteArray& blob, const GeometryLimits& limits, bool japanese);

}  // namespace vantrel::gis
