/*
 * Looks up a function by name in the GDAL module, passing kGdalModule with the caller's language
 * flag and error slot to moduleFunction.
 */
#include "platform/gdal_module.h"

#include "platform/modules.h"

namespace vantrel {

QFunctionPointer gdalModuleFunction(const char* name, bool japanese, QString* why) {
  return moduleFunction(kGdalModule, name, japanese, why);
}

}  // namespace vantrel
