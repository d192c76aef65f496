#pragma once
// GDAL (the GIS export, the .prj beside a point shapefile) lives in a module of its own,
// libvantrel_gdal.so, loaded the first time one of its functions is asked for: GDAL and the
// hundred libraries it needs take some 70 ms of processor time to load, which every start
// of the program paid before its window while most runs never export.
#include <QFunctionPointer>
#include <QString>
#include <QStringList>

namespace vantrel {

// The files the module is looked for in, in order: beside the executable (the build), then
// in the installation's lib/vantrel/modules (outside the folders ldconfig reads, so the package
// needs no maintainer script).
QStringList gdalModuleCandidates();

// The function `name` of the module (loaded once, from the first candidate that loads);
// nullptr and, in `why`, what went wrong (in Japanese or English) when it cannot be had.
QFunctionPointer gdalModuleFunction(const char* name, bool japanese, QString* why);

// The same from the given candidates, loaded afresh (for the tests).
QFunctionPointer gdalModuleFunctionFrom(const QStringList& candidates, const char* name, bool japanese, QString* why);

}  // namespace vantrel
