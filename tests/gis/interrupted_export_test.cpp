// An export that does not finish leaves nothing behind: not on a full disk, not when the
// program is stopped by a signal while it writes. The command runs as the real executable.
#include "core/cp932.h"
#include "support/test_env.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>

using namespace vantrel;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// A data folder with `count` observation points.
QString pointsFolder(const TempHome& home, int count) {
  const QString data = home.file(QStringLiteral("fieldwork"));
  QByteArray bytes;
  for (int i = 0; i < count; ++i)
    bytes += toCp932(QStringLiteral("1,%1,%2,,砂岩,,N%3E,30E,1*%4,,走向傾斜,2,0,0,0,0,0,0,,,2008/06/05 10:00:00,,,0,")
                         .arg(13900000 + i * 10)
                         .arg(3500000 + i * 7)
                         .arg(i % 90)
                         .arg(i)) +
             "\r\n";
  writeFileBytes(data + QStringLiteral("/chisou_men/pts.csv"), bytes);
  return data;
}

// What a folder holds, hidden entries too.
QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

TEST(InterruptedGisExport, AFullDiskFailsWithAMessageAndLeavesNothing) {
  TempHome home;
  const QString data = pointsFolder(home, 3000);
  test::SmallDisk disk(QStringLiteral("96k"));
  if (disk.path().isEmpty()) GTEST_SKIP() << disk.why();
  for (const char* out : {"survey.gpkg", "survey.shp"}) {
    SCOPED_TRACE(out);
    QProcess p;
    p.start(QStringLiteral(VANTREL_EXE), {"export-gis", "--data-folder", data, "--all", "-o", disk.path() + "/" + out});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains("vantrel export-gis: ")) << err.toStdString();
    EXPECT_EQ(entriesOf(disk.path()), QStringList()) << err.toStdString();
  }
}
