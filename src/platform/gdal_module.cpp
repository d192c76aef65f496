#include "platform/gdal_module.h"

#include "platform/modules.h"

namespace vantrel {

QStringList gdalModuleCandidates() { return moduleCandidates(kGdalModule); }

QFunctionPointer gdalModuleFunction(const char* name, bool japanese, QString* why) {
  return moduleFunction(kGdalModule, name, japanese, why);
}

QFunctionPointer gdalModuleFunctionFrom(const QStringList& candidates, const char* name, bool japanese, QString* why) {
  return moduleFunctionFrom(kGdalModule, candidates, name, japanese, why);
}

}  // namespace vantrel
