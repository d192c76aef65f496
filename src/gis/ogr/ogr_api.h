#pragma once
// The GDAL module's entry points, included by the module and by its callers, so that the two
// cannot come to disagree on them. The jobs they take are in gis/ogr_job.h; the .prj entry
// point, which the point shapefile export needs too, is in platform/gdal_prj_api.h.
#include "gis/ogr_job.h"
#include "platform/gdal_prj_api.h"

#include <vector>

class QByteArray;
class QString;

extern "C" {
// Registers the drivers the export writes with; called ahead of its first write, it saves that write the time.
void vantrel_gdal_prepare();
// Writes job->survey as the job says; out->failed names the step that failed, if any.
void vantrel_ogr_write(const vantrel::gis::OgrJob* job, vantrel::gis::OgrOutcome* out);
// Writes one sheet image as a GeoTIFF as the job says.
void vantrel_sheet_write(const vantrel::gis::SheetJob* job, vantrel::gis::SheetOutcome* out);
// Writes `entries` to the zip `target`; false and GDAL's message in `detail` on failure.
bool vantrel_zip_write(const QString* target, const std::vector<vantrel::gis::ZipEntry>* entries, QString* detail);
// The coordinate system `epsg` as WKT (WKT2), for the project file; "" when it cannot be made.
void vantrel_wkt_text(int epsg, QByteArray* out);
// The entries of the zip `source` (a QGIS project's .qgs and whatever QGIS keeps beside it),
// at most `maxBytes` of them in all; false and why in `detail` when it cannot be read whole.
bool vantrel_zip_read(const QString* source, qint64 maxBytes, std::vector<vantrel::gis::ZipEntry>* entries, QString* detail);
// What the GeoPackage `path` holds besides GDAL's own tables, read through a connection that
// runs none of its SQL (what it names, in the language `japanese` says); false and why in
// `detail` when it cannot be read.
bool vantrel_gpkg_inventory(const QString* path, vantrel::gis::GpkgInventory* out, QString* detail, bool japanese);
}

namespace vantrel::gis {

// The names under which gdalModuleFunction finds them, and their types.
inline constexpr const char* kPrepareName = "vantrel_gdal_prepare";
inline constexpr const char* kOgrWriteName = "vantrel_ogr_write";
inline constexpr const char* kSheetWriteName = "vantrel_sheet_write";
inline constexpr const char* kZipWriteName = "vantrel_zip_write";
inline constexpr const char* kWktName = "vantrel_wkt_text";
inline constexpr const char* kZipReadName = "vantrel_zip_read";
inline constexpr const char* kGpkgInventoryName = "vantrel_gpkg_inventory";
using PrepareFunction = decltype(&vantrel_gdal_prepare);
using OgrWriteFunction = decltype(&vantrel_ogr_write);
using SheetWriteFunction = decltype(&vantrel_sheet_write);
using ZipWriteFunction = decltype(&vantrel_zip_write);
using WktFunction = decltype(&vantrel_wkt_text);
using ZipReadFunction = decltype(&vantrel_zip_read);
using GpkgInventoryFunction = decltype(&vantrel_gpkg_inventory);

}  // namespace vantrel::gis
