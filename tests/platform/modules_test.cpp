// The modules loaded on first use: each is built beside the program with its functions, a
// missing one is said in the current language, and without the serial port module the
// clinometer's port is refused with that message rather than a wrong port.
#include "platform/modules.h"
#include "platform/serial_port.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace vantrel {
namespace {

TEST(Modules, EachModuleIsBuiltBesideTheProgramWithItsFunctions) {
  struct Case {
    ModuleName module;
    const char* function;
  };
  const Case cases[] = {
      {kGdalModule, "vantrel_ogr_write"},         {kGdalModule, "vantrel_prj_text"},
      {kPrintModule, "vantrel_print_landscape"},  {kPrintModule, "vantrel_svg_picture"},
      {kSerialModule, "vantrel_serial_ports"},    {kSerialModule, "vantrel_serial_open"},
      {kSerialModule, "vantrel_serial_close"},    {kSerialModule, "vantrel_serial_is_open"},
      {kSerialModule, "vantrel_serial_send"},     {kSerialModule, "vantrel_serial_take"},
      {kShapeModule, "vantrel_shp_write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    QString why;
    EXPECT_NE(moduleFunction(c.module, c.function, false, &why), nullptr) << why.toStdString();
    EXPECT_TRUE(moduleCandidates(c.module).front().endsWith(QLatin1Char('/') + QLatin1String(c.module.file)));
  }
}

// A module that is missing, not a library or without the function asked for is said in
// the current language; a missing file is named, one that is no library gives the
// loader's reason, and the next place is tried when the first has no module.
TEST(Modules, AMissingModuleOrFunctionIsSaidInTheLanguage) {
  QTemporaryDir dir;
  const QString notLibrary = dir.filePath(QStringLiteral("text/libvantrel_gdal.so"));
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("text")));
  QFile f(notLibrary);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a library\n");
  f.close();
  enum class At { Missing, NotLibrary, Built, MissingThenBuilt };
  struct Case {
    ModuleName module;
    At at;
    const char* function;
    bool japanese;
    QString says;  // empty: the function is had
  };
  const Case cases[] = {
      {kGdalModule, At::Missing, "vantrel_prj_text", false, "The GDAL module could not be loaded: "},
      {kGdalModule, At::Missing, "vantrel_prj_text", true, "GDALのモジュールを読み込めません: "},
      {kGdalModule, At::NotLibrary, "vantrel_prj_text", false, "The GDAL module could not be loaded: "},
      {kGdalModule, At::Built, "vantrel_no_such", false, "The GDAL module has no vantrel_no_such."},
      {kGdalModule, At::Built, "vantrel_no_such", true, "GDALのモジュールに vantrel_no_such がありません。"},
      {kGdalModule, At::MissingThenBuilt, "vantrel_prj_text", false, ""},
      {kPrintModule, At::Missing, "vantrel_print_landscape", false, "The printing module could not be loaded: "},
      {kPrintModule, At::Missing, "vantrel_print_landscape", true, "印刷のモジュールを読み込めません: "},
      {kSerialModule, At::Missing, "vantrel_serial_open", false, "The serial port module could not be loaded: "},
      {kSerialModule, At::Missing, "vantrel_serial_open", true, "シリアルポートのモジュールを読み込めません: "},
      {kShapeModule, At::Missing, "vantrel_shp_write", false, "The shapefile module could not be loaded: "},
      {kShapeModule, At::Missing, "vantrel_shp_write", true, "Shapeファイルのモジュールを読み込めません: "},
      {kShapeModule, At::Built, "vantrel_no_such", false, "The shapefile module has no vantrel_no_such."},
      {kShapeModule, At::Built, "vantrel_no_such", true, "Shapeファイルのモジュールに vantrel_no_such がありません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module.file) + " " + c.function + " " + std::to_string(static_cast<int>(c.at)));
    const QString missing = dir.filePath(QLatin1String(c.module.file));
    const QString built = moduleCandidates(c.module).front();
    const QStringList candidates = c.at == At::Missing      ? QStringList{missing}
                                   : c.at == At::NotLibrary ? QStringList{notLibrary}
                                   : c.at == At::Built      ? QStringList{built}
                                                            : QStringList{missing, built};
    QString why;
    const QFunctionPointer f = moduleFunctionFrom(c.module, candidates, c.function, c.japanese, &why);
    if (c.says.isEmpty()) {
      EXPECT_NE(f, nullptr) << why.toStdString();
      continue;
    }
    EXPECT_EQ(f, nullptr);
    EXPECT_TRUE(why.startsWith(c.says)) << why.toStdString();
    if (c.at == At::Missing) {
      EXPECT_TRUE(why.contains(missing)) << why.toStdString();
    }
    if (c.at == At::NotLibrary) {
      EXPECT_FALSE(why.contains(QStringLiteral("not found"))) << why.toStdString();
    }
  }
}

// A module looked for elsewhere is tried afresh, and found again once its usual places are back.
TEST(Modules, TheModulesPlacesCanBeChangedForATest) {
  QTemporaryDir dir;
  setModuleCandidatesForTests(kShapeModule, {dir.filePath(QStringLiteral("libvantrel_shp.so"))});
  QString why;
  EXPECT_EQ(moduleFunction(kShapeModule, "vantrel_shp_write", false, &why), nullptr);
  EXPECT_TRUE(why.contains(dir.path())) << why.toStdString();
  setModuleCandidatesForTests(kShapeModule, {});
  EXPECT_NE(moduleFunction(kShapeModule, "vantrel_shp_write", false, &why), nullptr) << why.toStdString();
}

TEST(SerialModule, WithoutItNoPortOpensAndTheProblemIsSaid) {
  QTemporaryDir dir;
  qputenv("VANTREL_SERIAL_PORTS", "/dev/null");
  EXPECT_EQ(serialModuleProblem(false), QString());
  EXPECT_EQ(serialDevices().value(0), QStringLiteral("/dev/null"));
  setModuleCandidatesForTests(kSerialModule, {dir.filePath(QStringLiteral("libvantrel_serial.so"))});
  EXPECT_TRUE(serialModuleProblem(false).startsWith(QStringLiteral("The serial port module could not be loaded: ")));
  EXPECT_TRUE(serialModuleProblem(true).startsWith(QStringLiteral("シリアルポートのモジュールを読み込めません: ")));
  // The ports named by the user are still counted, so port numbers keep their meaning.
  EXPECT_EQ(serialDevices().value(0), QStringLiteral("/dev/null"));
  SerialPort port;
  QString error;
  EXPECT_FALSE(port.open(QStringLiteral("/dev/null"), &error));
  EXPECT_FALSE(port.isOpen());
  EXPECT_TRUE(error.contains(QStringLiteral("serial port module"))) << error.toStdString();
  EXPECT_FALSE(port.send("o1"));
  setModuleCandidatesForTests(kSerialModule, {});
  qunsetenv("VANTREL_SERIAL_PORTS");
  EXPECT_EQ(serialModuleProblem(false), QString());
}

// A port opened through the module keeps working and closes after the module is looked for
// elsewhere (a loaded module stays loaded).
TEST(SerialModule, AnOpenPortOutlivesTheNextLookUp) {
  QTemporaryDir dir;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const QString device = QString::fromLocal8Bit(ptsname(master));
  SerialPort port;
  QString error;
  ASSERT_TRUE(port.open(device, &error)) << error.toStdString();
  setModuleCandidatesForTests(kSerialModule, {dir.filePath(QStringLiteral("libvantrel_serial.so"))});
  EXPECT_FALSE(serialModuleProblem(false).isEmpty());
  EXPECT_TRUE(port.isOpen());
  EXPECT_TRUE(port.send("o1"));
  char got[2] = {};
  EXPECT_EQ(read(master, got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "o1");
  port.close();
  EXPECT_FALSE(port.isOpen());
  setModuleCandidatesForTests(kSerialModule, {});
  close(master);
}

}  // namespace
}  // namespace vantrel
