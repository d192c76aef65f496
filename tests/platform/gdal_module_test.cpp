// The GDAL module, loaded on first use: found beside the program, and a module that is
// missing, not a library or without the function asked for is said in the current language.
#include "platform/gdal_module.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(GdalModule, TheBuiltModuleGivesTheDatumsPrjText) {
  QString why;
  using PrjText = void (*)(int, QByteArray*);
  const auto prj = reinterpret_cast<PrjText>(gdalModuleFunction("vantrel_prj_text", false, &why));
  ASSERT_NE(prj, nullptr) << why.toStdString();
  QByteArray tokyo, jgd;
  prj(4301, &tokyo);
  prj(4612, &jgd);
  EXPECT_TRUE(tokyo.startsWith("GEOGCS[\"GCS_Tokyo\"")) << tokyo.constData();
  EXPECT_TRUE(jgd.startsWith("GEOGCS[\"GCS_JGD_2000\"")) << jgd.constData();
  EXPECT_NE(gdalModuleFunction("vantrel_ogr_write", false, &why), nullptr) << why.toStdString();
}

TEST(GdalModule, WhatCannotBeLoadedIsSaid) {
  QTemporaryDir dir;
  const QString missing = dir.filePath("libvantrel_gdal.so");
  const QString notLibrary = dir.filePath("text/libvantrel_gdal.so");
  QDir(dir.path()).mkpath("text");
  QFile f(notLibrary);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a library\n");
  f.close();
  const QString built = gdalModuleCandidates().front();
  struct Case {
    const char* what;
    QStringList candidates;
    const char* function;
    bool japanese;
    QString says;
  };
  const Case cases[] = {
      {"no module", {missing}, "vantrel_prj_text", false, "The GDAL module could not be loaded: "},
      {"no module, Japanese", {missing}, "vantrel_prj_text", true, "GDALのモジュールを読み込めません: "},
      {"not a library", {notLibrary}, "vantrel_prj_text", false, "The GDAL module could not be loaded: "},
      {"no such function", {built}, "vantrel_no_such", false, "The GDAL module has no vantrel_no_such."},
      {"no such function, Japanese", {built}, "vantrel_no_such", true, "GDALのモジュールに vantrel_no_such がありません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString why;
    EXPECT_EQ(gdalModuleFunctionFrom(c.candidates, c.function, c.japanese, &why), nullptr);
    EXPECT_TRUE(why.startsWith(c.says)) << why.toStdString();
  }
  // A missing file is named; one that is there but no library gives the loader's reason.
  QString why;
  gdalModuleFunctionFrom({missing}, "vantrel_prj_text", false, &why);
  EXPECT_TRUE(why.contains(missing)) << why.toStdString();
  gdalModuleFunctionFrom({notLibrary}, "vantrel_prj_text", false, &why);
  EXPECT_FALSE(why.contains("not found")) << why.toStdString();
  // The next candidate is taken when the first is missing.
  EXPECT_NE(gdalModuleFunctionFrom({missing, built}, "vantrel_prj_text", false, &why), nullptr) << why.toStdString();
}

}  // namespace
}  // namespace vantrel
