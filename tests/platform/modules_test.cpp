// The modules loaded on first use: each is built beside the program with its functions, a
// missing one is said in the current language, and without the serial port module the
// clinometer's port is refused with that message rather than a wrong port.
#include "platform/modules.h"
#include "platform/serial_port.h"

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

TEST(Modules, AMissingModuleOrFunctionIsSaidInTheLanguage) {
  QTemporaryDir dir;
  struct Case {
    ModuleName module;
    bool missing;
    bool japanese;
    QString says;
  };
  const Case cases[] = {
      {kPrintModule, true, false, "The printing module could not be loaded: "},
      {kPrintModule, true, true, "印刷のモジュールを読み込めません: "},
      {kSerialModule, true, false, "The serial port module could not be loaded: "},
      {kSerialModule, true, true, "シリアルポートのモジュールを読み込めません: "},
      {kShapeModule, true, false, "The shapefile module could not be loaded: "},
      {kShapeModule, true, true, "Shapeファイルのモジュールを読み込めません: "},
      {kShapeModule, false, false, "The shapefile module has no vantrel_no_such."},
      {kShapeModule, false, true, "Shapeファイルのモジュールに vantrel_no_such がありません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says.toStdString());
    const QString missing = dir.filePath(QLatin1String(c.module.file));
    const QStringList candidates = c.missing ? QStringList{missing} : moduleCandidates(c.module);
    QString why;
    EXPECT_EQ(moduleFunctionFrom(c.module, candidates, c.missing ? "vantrel_shp_write" : "vantrel_no_such", c.japanese, &why),
              nullptr);
    EXPECT_TRUE(why.startsWith(c.says)) << why.toStdString();
    if (c.missing) {
      EXPECT_TRUE(why.contains(missing)) << why.toStdString();
    }
  }
}

// A module looked for elsewhere is tried afresh, and found again once its usual places are back.
TEST(Modules, TheModulesPlacesCanBeChangedForATest) {
  QTemporaryDir dir;
  const int before = moduleGeneration();
  setModuleCandidatesForTests(kShapeModule, {dir.filePath(QStringLiteral("libvantrel_shp.so"))});
  EXPECT_NE(moduleGeneration(), before);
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
