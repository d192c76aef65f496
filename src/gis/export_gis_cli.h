#pragma once
// `vantrel export-gis`: the GIS export without a window, for scripts.
//   vantrel export-gis --data-folder DIR [--points NAME]... [--all] [--datum tokyo|jgd2000]
//                      -o OUT.gpkg|OUT.shp [--project] [--overwrite]
// `vantrel export-sheets`: the registered sheets of the data folder as GeoTIFFs.
//   vantrel export-sheets --data-folder DIR [--datum tokyo|jgd2000] -o OUTDIR [--overwrite]
namespace vantrel {

// What follows the command: the caller goes on (a test), or the process ends with it.
enum class CommandEnd { Returns, EndsProcess };

// argv[1] is "export-gis". Exit status 0 on success; otherwise a message on standard error.
// With EndsProcess a written export ends the process at once with its status, once the
// output is closed and the messages flushed, without taking the survey apart.
int runExportGisCommand(int argc, char** argv, CommandEnd end = CommandEnd::Returns);
// argv[1] is "export-sheets".
int runExportSheetsCommand(int argc, char** argv);

}  // namespace vantrel
