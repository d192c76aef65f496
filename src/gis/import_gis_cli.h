#pragma once
// `vantrel import-gis`: a GeoPackage of the field package, edited in QField or QGIS, back
// into the point files, without a window.
//   vantrel import-gis --data-folder DIR --points NAME IN.gpkg [--dry-run]
//                      [--on-conflict keep-program|take-gis] [--delete-missing] [--numbering date|sheet]
namespace vantrel {

// argv[1] is "import-gis". Exit status 0: imported; 3: imported, but something was named
// (a conflict left, a point deleted in the GIS kept, a feature not read); 2: nothing done.
int runImportGisCommand(int argc, char** argv);

}  // namespace vantrel
