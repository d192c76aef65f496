// Shared test main: an offscreen QApplication, a private program folder for the whole
// run, and the program-wide state reset before every test.
#include "support/test_env.h"

#include "platform/prompter.h"
#include "state/program_state.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
class ResetState : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    vantrel::resetProgramState();
    vantrel::setPrompter(nullptr);
  }
};

// The offscreen screen: 1920 x 1080, or the size VANTREL_TEST_SCREEN names ("1024x768"), so
// that windows meet the screens users have rather than the platform's 800 x 600.
void offscreenScreen(const QString& folder) {
  int width = 1920, height = 1080;
  const QStringList asked = qEnvironmentVariable("VANTREL_TEST_SCREEN").split(QLatin1Char('x'));
  if (asked.size() == 2 && asked[0].toInt() > 0 && asked[1].toInt() > 0) {
    width = asked[0].toInt();
    height = asked[1].toInt();
  }
  const QString path = folder + QStringLiteral("/screens.json");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return;
  f.write(QStringLiteral("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                         "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
              .arg(width)
              .arg(height)
              .toUtf8());
  f.close();
  qputenv("QT_QPA_PLATFORM", (QStringLiteral("offscreen:configfile=") + path).toLocal8Bit());
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") offscreenScreen(home.path());
  qputenv("VANTREL_HOME", home.path().toLocal8Bit());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetState);
  return RUN_ALL_TESTS();
}
