#pragma once
// `vantrel export-gis`: the GIS export without a window, for scripts.
//   vantrel export-gis --data-folder DIR [--points NAME]... [--all] [--datum tokyo|jgd2000]
//                      -o OUT.gpkg|OUT.shp [--overwrite]
namespace vantrel {

// argv[1] is "export-gis". Exit status 0 on success; otherwise a message on standard error.
int runExportGisCommand(int argc, char** argv);

}  // namespace vantrel
