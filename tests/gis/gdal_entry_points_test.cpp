// The GDAL module's entry points as ogr_api.h names them: each one is found in the built
// module under its name (a name the header and the module spell differently fails here).
#include "gis/ogr/ogr_api.h"
#include "platform/gdal_module.h"

#include <gtest/gtest.h>

namespace vantrel::gis {
namespace {

TEST(GdalEntryPoints, EveryNameOfTheModulesHeaderIsFoundInTheModule) {
  for (const char* name : {kPrepareName, kOgrWriteName, kSheetWriteName, kZipWriteName, kWktName, kPrjTextName}) {
    QString why;
    EXPECT_NE(gdalModuleFunction(name, false, &why), nullptr) << name << ": " << why.toStdString();
  }
}

TEST(GdalEntryPoints, TheWktOfEachDatumNamesIt) {
  QString why;
  const auto wkt = reinterpret_cast<WktFunction>(gdalModuleFunction(kWktName, false, &why));
  ASSERT_NE(wkt, nullptr) << why.toStdString();
  const struct {
    int epsg;
    const char* name;
  } cases[] = {{4301, "Tokyo"}, {4612, "JGD2000"}};
  for (const auto& c : cases) {
    QByteArray out;
    wkt(c.epsg, &out);
    EXPECT_TRUE(out.startsWith("GEOGCRS[")) << out.constData();
    EXPECT_TRUE(out.contains(c.name)) << c.epsg << ": " << out.constData();
  }
  QByteArray none = "left over";
  wkt(-1, &none);
  EXPECT_TRUE(none.isEmpty()) << none.constData();
}

}  // namespace
}  // namespace vantrel::gis
