// The shapefile module (libvantrel_shp.so): one shape written through shapelib. Loaded on
// first use (platform/modules.h), so that shapelib loads only in a run that exports.
#include <shapefil.h>

extern "C" {

// Writes `base`.shp and .shx holding one shape of `type` (SHPT_POINT, SHPT_ARC,
// SHPT_POLYGON; a polygon's outer ring is turned clockwise) through `n` vertices.
// The shape's id (0) on success; -1 when the files cannot be created, -2 when the shape
// could not be written.
__attribute__((visibility("default"))) int vantrel_shp_write(const char* base, int type, int n, double* x, double* y) {
  SHPHandle h = SHPCreate(base, type);
  if (!h) return -1;
  SHPObject* obj = SHPCreateSimpleObject(type, n, x, y, nullptr);
  if (type == SHPT_POLYGON) SHPRewindObject(h, obj);
  const int id = SHPWriteObject(h, -1, obj);
  SHPDestroyObject(obj);
  SHPClose(h);
  return id < 0 ? -2 : id;
}

}  // extern "C"
