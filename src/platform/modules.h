#pragma once
// Parts of the program whose libraries most runs never need live in modules of their own,
// loaded the first time one of their functions is asked for, so that the start neither
// loads nor relocates them: GDAL (the GIS export, a shapefile's .prj), Qt Print Support (the
// stereonet's printing), Qt Serial Port (the clinometer) and shapelib (the shapefile
// export). Each module has C entry points and calls nothing of the program by name.
#include <QFunctionPointer>
#include <QString>
#include <QStringList>

namespace vantrel {

struct ModuleName {
  const char* file;      // e.g. "libvantrel_gdal.so"
  const char* japanese;  // what it is, in the messages
  const char* english;
  // Its libraries' symbols are looked for among its own libraries before the program's
  // (the program's forty-odd libraries searched first for each of GDAL's 60,000 references
  // cost the export some 15 ms of processor time). Only for a module whose libraries share
  // no symbol with the program but Qt Core, the C and C++ libraries, which both see alike.
  bool ownSymbolsFirst = false;
};

inline constexpr ModuleName kGdalModule{"libvantrel_gdal.so", "GDAL", "GDAL", true};
inline constexpr ModuleName kPrintModule{"libvantrel_print.so", "印刷", "printing"};
inline constexpr ModuleName kSerialModule{"libvantrel_serial.so", "シリアルポート", "serial port"};
inline constexpr ModuleName kShapeModule{"libvantrel_shp.so", "Shapeファイル", "shapefile"};

// The files a module is looked for in, in order: beside the executable (the build), then in
// the installation's lib/vantrel/modules (outside the folders ldconfig reads, so the package
// needs no maintainer script).
QStringList moduleCandidates(const ModuleName& module);

// The function `name` of the module (loaded once, from the first candidate that loads, and
// kept to the end of the program); nullptr and, in `why`, what went wrong (in Japanese or
// English) when it cannot be had.
QFunctionPointer moduleFunction(const ModuleName& module, const char* name, bool japanese, QString* why);

// The same from the given candidates, loaded afresh (for the tests).
QFunctionPointer moduleFunctionFrom(const ModuleName& module, const QStringList& candidates, const char* name,
                                    bool japanese, QString* why);

// Tests: `module` is looked for in `candidates` from now on (empty: the usual places again),
// as if not tried yet.
void setModuleCandidatesForTests(const ModuleName& module, const QStringList& candidates);

}  // namespace vantrel
