#pragma once
// GDAL (the GIS export, the .prj beside a point shapefile) lives in a module of its own,
// libvantrel_gdal.so, loaded the first time one of its functions is asked for: GDAL and the
// hundred libraries it needs take some 70 ms of processor time to load, which every start
// of the program paid before its window while most runs never export.
#include <QFunctionPointer>
#include <QString>

namespace vantrel {

// The function `name` of the module (loaded once, from the first candidate that loads);
// nullptr and, in `why`, what went wrong (in Japanese or English) when it cannot be had.
QFunctionPointer gdalModuleFunction(const char* name, bool japanese, QString* why);

}  // namespace vantrel
