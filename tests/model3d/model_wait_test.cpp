// The wait for the modeller, with the stand-in modeller of tools/make3d_stand_in run as a
// real process: normal, slow, failing and never finishing. Ticks are called by the test.
#include "core/textfile.h"
#include "model3d/model_folder.h"
#include "model3d/model_wait.h"
#include "model3d/region_export.h"
#include "platform/opener.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdlib>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::TempHome;

class ModelWaitTest : public ::testing::Test {
 protected:
  TempHome home;
  QString folder = home.file("models/M1");
  ModelWait wait;
  std::vector<WaitTick> ends;

  void SetUp() override {
    const ModelRange r = modelRangeOf({"35", "139", "35", "139"}, {"40", "45", "40", "46"}, {"30", "0", "0", "0"});
    ASSERT_TRUE(writeZahyo(folder, r, "/dem", false));
    ASSERT_TRUE(writeModelFrame(folder, "8"));
    ASSERT_TRUE(writeModelSouzyo(folder, home.file("data"), {}, true));
    wait.resultPath = [this] { return modelResultFile(folder); };
    QObject::connect(&wait, &ModelWait::ended, [this](WaitTick how) { ends.push_back(how); });
  }
  void TearDown() override { qunsetenv("VANTREL_MAKE3D_MODE"); }

  void launch(const char* mode) {
    qputenv("VANTREL_MAKE3D_MODE", mode);
    QString why;
    auto p = startProgram(MAKE3D_STAND_IN, {converterArgument(folder, false)}, home.path(), &why);
    ASSERT_TRUE(p) << why.toStdString();
    wait.start(resultTimeText(modelResultFile(folder)), std::move(p));
  }
  void finish() {
    ASSERT_TRUE(wait.process());
    ASSERT_TRUE(wait.process()->waitForFinished(20000));
  }
};

TEST_F(ModelWaitTest, NormalRunEndsOnTheCompletionFileWithTheOverlayFiles) {
  launch("normal");
  finish();
  EXPECT_EQ(wait.Timer4_Timer(), WaitTick::Done);
  EXPECT_FALSE(wait.running());
  EXPECT_EQ(ends, std::vector<WaitTick>{WaitTick::Done});
  const QString poly = folder + "/chisou_men/polygon/";
  // 8 x 8 cells, two triangles each: P + 1 int32, 3P + 1 float32.
  EXPECT_EQ(QFile(poly + "Polygon_top_col_b.dat").size(), (128 + 1) * 4);
  EXPECT_EQ(QFile(poly + "Polygon_top_X_b.dat").size(), (3 * 128 + 1) * 4);
  EXPECT_EQ(test::fileBytes(poly + "Polygon_top_max.dat"), "128,8,8\r\n");
  EXPECT_EQ(test::fileBytes(folder + "/chisou_men/grid/Topography.gxy"), "0,0,8,8,\r\n");
  EXPECT_TRUE(fileExists(folder + "/chisou_men/chisou_no.dat"));
}

TEST_F(ModelWaitTest, SlowRunBlinksUntilTheResultArrives) {
  int ticked = 0;
  QObject::connect(&wait, &ModelWait::ticked, [&](int) { ++ticked; });
  launch("slow");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(wait.Timer4_Timer(), WaitTick::Waiting);
  EXPECT_EQ(ticked, 3);
  EXPECT_TRUE(wait.running());
  test::writeFileBytes(folder + "/make3d.go", "go");
  finish();
  EXPECT_EQ(wait.Timer4_Timer(), WaitTick::Done);
  EXPECT_EQ(ends, std::vector<WaitTick>{WaitTick::Done});
}

TEST_F(ModelWaitTest, FailingModellerEndsTheWaitWithItsReason) {
  launch("fail");
  finish();
  EXPECT_EQ(wait.Timer4_Timer(), WaitTick::Failed);
  EXPECT_TRUE(wait.failure().contains("exit code 3")) << wait.failure().toStdString();
  EXPECT_TRUE(wait.failure().contains("failed on purpose"));
  EXPECT_FALSE(wait.running());
  EXPECT_FALSE(fileExists(modelResultFile(folder)));
}

TEST_F(ModelWaitTest, ModellerThatNeverFinishesIsGivenUpButLeftRunning) {
  wait.tickLimit = 4;
  launch("hang");
  QProcess* p = wait.process();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(wait.Timer4_Timer(), WaitTick::Waiting);
  EXPECT_EQ(p->state(), QProcess::Running);
  EXPECT_EQ(wait.Timer4_Timer(), WaitTick::TimedOut);
  EXPECT_FALSE(wait.running());
  EXPECT_EQ(wait.process(), nullptr);  // no longer waited for
  EXPECT_EQ(ends, std::vector<WaitTick>{WaitTick::TimedOut});
  // The wait ended, the modeller did not: it may still finish its model.
  ASSERT_EQ(wait.leftRunning(), QList<QProcess*>{p});
  EXPECT_EQ(p->state(), QProcess::Running);
  p->kill();
  p->waitForFinished(5000);
}

TEST_F(ModelWaitTest, ANewWaitLeavesTheEarlierModellerToFinish) {
  launch("slow");
  QProcess* first = wait.process();
  wait.start(QString(), nullptr);  // the wait of another model
  EXPECT_EQ(wait.leftRunning(), QList<QProcess*>{first});
  test::writeFileBytes(folder + "/make3d.go", "go");
  ASSERT_TRUE(first->waitForFinished(20000));
  EXPECT_EQ(first->exitCode(), 0);
  EXPECT_TRUE(fileExists(modelResultFile(folder))) << "the first model was finished";
  EXPECT_TRUE(ends.empty()) << "its end is not announced";
}

// A modeller left running when the program ends goes on reporting its progress to pipes
// that nobody holds any more, and still finishes its model. The program's part is played by
// this test run again as a process of its own, which starts the modeller and ends at once.
TEST_F(ModelWaitTest, ModellerLeftRunningOutlivesTheProgram) {
  const QByteArray leaveIn = qgetenv("VANTREL_TEST_LEAVE_MODELLER_IN");
  if (!leaveIn.isEmpty()) {
    qputenv("VANTREL_MAKE3D_MODE", "chatty");
    auto p = startProgram(MAKE3D_STAND_IN, {converterArgument(QString::fromLocal8Bit(leaveIn), false)}, home.path());
    std::_Exit(p ? 0 : 1);  // no destructor: the modeller is left as the program's end leaves it
  }
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VANTREL_TEST_LEAVE_MODELLER_IN", folder);
  program.setProcessEnvironment(env);
  program.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ModelWaitTest.ModellerLeftRunningOutlivesTheProgram"});
  ASSERT_TRUE(program.waitForFinished(30000));
  ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardOutput().toStdString();
  test::writeFileBytes(folder + "/make3d.go", "go");
  QDeadlineTimer deadline(20000);
  while (!fileExists(modelResultFile(folder)) && !deadline.hasExpired()) QThread::msleep(50);
  EXPECT_TRUE(fileExists(modelResultFile(folder))) << "the model was finished";
}

TEST_F(ModelWaitTest, CancelStopsTheModellerAndAnnouncesNothing) {
  launch("hang");
  wait.cancel();
  EXPECT_FALSE(wait.running());
  EXPECT_EQ(wait.Timer4_Timer(), WaitTick::Waiting);  // a stray tick does nothing
  EXPECT_TRUE(ends.empty());
}

TEST_F(ModelWaitTest, OldResultWithTheRecordedTimeDoesNotEndTheWait) {
  test::writeFileBytes(modelResultFile(folder), "1,1,1\r\n");
  wait.start(resultTimeText(modelResultFile(folder)), nullptr);
  EXPECT_EQ(wait.Timer4_Timer(), WaitTick::Waiting);
  QFile::remove(modelResultFile(folder));
  test::writeFileBytes(modelResultFile(folder), "");  // empty: not there yet
  EXPECT_EQ(wait.Timer4_Timer(), WaitTick::Waiting);
  QFile f(modelResultFile(folder));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("2,1,1\r\n");
  f.close();
  f.open(QIODevice::ReadWrite);
  f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
  f.close();
  EXPECT_EQ(wait.Timer4_Timer(), WaitTick::Done);
}

}  // namespace
}  // namespace vantrel
