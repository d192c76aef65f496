#pragma once
// The shapefile module's entry point, included by the module and by its caller, so that the
// two cannot come to disagree on it.
extern "C" {
// Writes `base`.shp and .shx holding one shape of `type` (SHPT_POINT, SHPT_ARC,
// SHPT_POLYGON; a polygon's outer ring is turned clockwise) through `n` vertices.
// The shape's id (0) on success; -1 when the files cannot be created, -2 when the shape
// could not be written.
int vantrel_shp_write(const char* base, int type, int n, double* x, double* y);
}

inline constexpr const char* kShpWriteName = "vantrel_shp_write";
using ShpWriteFunction = decltype(&vantrel_shp_write);
