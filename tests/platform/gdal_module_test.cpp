// The GDAL module, loaded on first use: found beside the program with the functions the
// exports call. (What cannot be loaded is said as for every module: modules_test.cpp.)
#include "platform/gdal_module.h"
#include "platform/gdal_prj_api.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(GdalModule, TheBuiltModuleGivesTheDatumsPrjText) {
  QString why;
  const auto prj = reinterpret_cast<PrjTextFunction>(gdalModuleFunction(kPrjTextName, false, &why));
  ASSERT_NE(prj, nullptr) << why.toStdString();
  QByteArray tokyo, jgd;
  prj(4301, &tokyo);
  prj(4612, &jgd);
  EXPECT_TRUE(tokyo.startsWith("GEOGCS[\"GCS_Tokyo\"")) << tokyo.constData();
  EXPECT_TRUE(jgd.startsWith("GEOGCS[\"GCS_JGD_2000\"")) << jgd.constData();
  EXPECT_NE(gdalModuleFunction("vantrel_ogr_write", false, &why), nullptr) << why.toStdString();
}

}  // namespace
}  // namespace vantrel
