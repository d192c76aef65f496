// The shapefile module (libvantrel_shp.so): one shape written through shapelib. Loaded on
// first use (platform/modules.h), so that shapelib loads only in a run that exports.
#include "shp_api.h"

#include <shapefil.h>

extern "C" {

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
