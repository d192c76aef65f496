// The statistics CSV names the north its trends are in: a column "north" holding "true" or
// "magnetic" on every row of a point file, as the command's --north (true unless told) and
// the window's "North" choose it, and "as in the file" on the rows of a plot file, whose
// north nothing tells.
#include "attitude_lines.h"
#include "stereonet/stereonet_cli.h"
#include "core/textfile.h"
#include "support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

int runStatsCsv(const QStringList& args) {
  std::vector<QByteArray> bytes{QByteArray("vantrel"), QByteArray("stereonet")};
  for (const QString& a : args) bytes.push_back(QFile::encodeName(a));
  std::vector<char*> argv;
  for (QByteArray& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = stereonet::runStereonetCommand(static_cast<int>(bytes.size()), argv.data());
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return status;
}

TEST(StatsCsvNorth, EveryRowNamesTheNorthOfItsTrends) {
  test::TempHome home;
  const QString plot = home.file(QStringLiteral("planes.txt"));
  const QString lineations = home.file(QStringLiteral("lineations.txt"));
  ASSERT_TRUE(writeLines(plot, {QStringLiteral("30\t40"), QStringLiteral("35\t45"), QStringLiteral("200\t30")}));
  ASSERT_TRUE(writeLines(lineations, {QStringLiteral("120\t20"), QStringLiteral("125\t25")}));
  const QString points = home.file(QStringLiteral("points.csv"));
  ASSERT_TRUE(writeLines(points, {test::attitudeLine(13945000, 3539000, "S1", "bedding", "030", "40"),
                                  test::attitudeLine(13945010, 3539000, "S1", "bedding", "200", "30")}));
  struct Case {
    QStringList north;  // the option as given
    QString word;
  };
  const Case cases[] = {
      {{}, QStringLiteral("true")},
      {{QStringLiteral("--north"), QStringLiteral("true")}, QStringLiteral("true")},
      {{QStringLiteral("--north"), QStringLiteral("magnetic")}, QStringLiteral("magnetic")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.north.join(' ').toStdString());
    const QString csv = home.file(QStringLiteral("stats.csv"));
    QFile::remove(csv);
    ASSERT_EQ(runStatsCsv(QStringList{QStringLiteral("--stats-csv"), csv, plot, QStringLiteral("--lineations"), lineations,
                                      QStringLiteral("--points"), points} +
                          c.north),
              0);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral(",north"))) << rows[0].toStdString();
    const int columns = static_cast<int>(rows[0].split(QLatin1Char(',')).size());
    for (int i = 1; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].split(QLatin1Char(',')).size(), columns) << rows[i].toStdString();
      const bool plotFile = !rows[i].startsWith(points + QLatin1Char(','));
      EXPECT_EQ(rows[i].section(QLatin1Char(','), -1), plotFile ? QStringLiteral("as in the file") : c.word)
          << rows[i].toStdString();
    }
  }
}

}  // namespace
