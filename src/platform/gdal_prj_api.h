#pragma once
// The GDAL module's .prj entry point, included by the module (gis/ogr/ogr_api.h) and by the
// point shapefile export, which sits below the GIS area and so cannot include the module's
// own header; declared once here so that the two cannot come to disagree on it.
class QByteArray;

extern "C" {
// The .prj text (ESRI WKT) of the geographic system `epsg`; "" when it cannot be made.
void vantrel_prj_text(int epsg, QByteArray* out);
}

inline constexpr const char* kPrjTextName = "vantrel_prj_text";
using PrjTextFunction = decltype(&vantrel_prj_text);
