#include "shell/single_instance.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <memory>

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

namespace {

// What a copy that crashed leaves (its lock file, its socket's name) keeps no later copy
// from running or from being reached; only the user may reach the running copy.
TEST(SingleInstance, WhatACrashedCopyLeftStandsNotInTheWay) {
  test::TempHome home;
  const QString folder = home.file("");
  QFile lock(QDir(folder).filePath("Vantrel.lock"));
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.write("999999\nvantrel\nelsewhere\n");
  lock.close();
  const QString socketPath = QDir::tempPath() + "/" + instanceServerName(folder);
  QFile left(socketPath);
  ASSERT_TRUE(left.open(QIODevice::WriteOnly));
  left.close();

  int raised = 0;
  auto first = std::make_unique<SingleInstance>(folder);
  ASSERT_TRUE(first->claim([&raised](const QString&) { ++raised; }));
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther;
  EXPECT_EQ(QFileInfo(socketPath).permissions() & others, QFile::Permissions()) << "for the user alone";
  SingleInstance second(folder);
  EXPECT_FALSE(second.claim({}));
  EXPECT_TRUE(second.askFirstToFront());
  QElapsedTimer t;
  t.start();
  while (raised == 0 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(raised, 1);
  first.reset();
  EXPECT_FALSE(QFileInfo::exists(socketPath)) << "a copy that ends takes its socket's name away";
  EXPECT_FALSE(second.askFirstToFront()) << "nobody to reach";
}

}  // namespace
