#include "shell/single_instance.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

// A second copy on the same program folder is refused and brings the first to the front;
// a copy on another folder runs; once the first ends, a new copy runs.
TEST(SingleInstance, OneCopyPerProgramFolder) {
  test::TempHome home;
  const QString folder = home.file("");
  int raised = 0;
  QStringList opened;
  auto first = std::make_unique<SingleInstance>(folder);
  ASSERT_TRUE(first->claim([&raised, &opened](const QString& file) {
    ++raised;
    opened << file;
  }));

  SingleInstance second(folder);
  EXPECT_FALSE(second.claim({})) << "the folder is taken";
  EXPECT_TRUE(second.askFirstToFront());
  QElapsedTimer t;
  t.start();
  while (raised == 0 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(raised, 1) << "the running copy was asked to the front";
  EXPECT_EQ(opened, QStringList{QString()});

  // A file double-clicked while the program runs opens in the running copy.
  const QString file = QString::fromUtf8("/tmp/調査/chisou_men/地点 1.csv");
  EXPECT_TRUE(second.askFirstToFront(file));
  t.restart();
  while (raised == 1 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(opened, (QStringList{QString(), file}));

  test::TempHome elsewhere;
  SingleInstance other(elsewhere.file(""));
  EXPECT_TRUE(other.claim({})) << "another program folder is another program";

  first.reset();
  SingleInstance later(folder);
  EXPECT_TRUE(later.claim({})) << "the lock goes with the copy that held it";
}

TEST(SingleInstance, TheMessageSaysWhatHappensInBothLanguages) {
  EXPECT_TRUE(SingleInstance::runningMessage(false).contains(QString::fromUtf8("既に起動しています")));
  EXPECT_TRUE(SingleInstance::runningMessage(true).contains("already running"));
}

}  // namespace
