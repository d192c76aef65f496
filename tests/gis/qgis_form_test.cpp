// The field package edited through its own form in QGIS (PyQGIS standing in for QField): a
// point corrected, the same point duplicated with QGIS's own duplicate and a point made with
// the form's defaults. The form gives the copy and the new point identities of their own
// (`uid` is unique), and the import takes the correction onto the original and the copy and
// the new point as new points, once.
#include "core/cp932.h"
#include "gis/field_package.h"
#include "gis/gis_import.h"
#include "state/program_state.h"
#include "support/field_export.h"
#include "support/test_env.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::writeFileBytes;

TEST(QgisForm, ADuplicateAndANewPointGetIdentitiesOfTheirOwnAndComeInOnce) {
  QProcess probe;
  probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import qgis.core")});
  if (!probe.waitForFinished(60000) || probe.exitCode() != 0) GTEST_SKIP() << "no Python with PyQGIS (python3-qgis)";
  test::TempHome home;
  programState().language_mode = QStringLiteral("English");
  const QString data = home.file("data"), phone = home.file("phone"), points = data + "/chisou_men/pts.csv";
  writeFileBytes(points, toCp932(QString::fromUtf8("1,13975500,3566000,120,砂岩,地層面,N30E,45E,260101-001*1,,,2,0,0,0,0,0,0,,,,,,0,\r\n"
                                                   "0,13975600,3566100,,泥岩,地層面,N40E,30W,260101-002*2,,,2,0,0,0,0,0,0,,,,,,0,\r\n")));
  ASSERT_TRUE(test::exportForTheField(data, points, phone).ok);

  QProcess edit;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.remove(QStringLiteral("LD_PRELOAD"));
  edit.setProcessEnvironment(env);
  edit.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VANTREL_QGIS_FORM_EDIT), phone + "/survey.qgz"});
  ASSERT_TRUE(edit.waitForFinished(180000));
  ASSERT_EQ(edit.exitCode(), 0) << edit.readAllStandardError().toStdString();
  const QJsonObject said = QJsonDocument::fromJson(edit.readAllStandardOutput().trimmed().split('\n').last()).object();
  const QString original = said["original"].toString(), copy = said["copy"].toString(), made = said["made"].toString();
  EXPECT_FALSE(copy.isEmpty());
  EXPECT_NE(copy, original) << "the duplicate keeps no copied identity";
  EXPECT_FALSE(made.isEmpty()) << "the form's default gives a new point its identity";
  QSet<QString> uids;
  for (const QJsonValue& v : said["uids"].toArray()) uids.insert(v.toString());
  EXPECT_EQ(uids.size(), 4);

  gis::ImportRequest in;
  in.dataFolder = data;
  in.gpkg = phone + "/survey.gpkg";
  in.newPointsFile = points;
  in.today = QDate(2026, 1, 2);
  in.datum = gis::Datum::Tokyo;
  const gis::ImportResult r = gis::importGeoPackage(in, {});
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  int added = 0, changed = 0;
  for (const gis::ImportChange& c : r.changes) {
    EXPECT_TRUE(c.kind == gis::ChangeKind::Added || c.kind == gis::ChangeKind::Changed) << gis::changeText(c).toStdString();
    added += c.kind == gis::ChangeKind::Added;
    changed += c.kind == gis::ChangeKind::Changed;
  }
  EXPECT_EQ(added, 2);
  EXPECT_EQ(changed, 1);
  const QStringList lines = fromCp932(fileBytes(points)).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].contains(",N77E,45E,260101-001*1,")) << lines[0].toStdString();
  EXPECT_TRUE(lines[2].contains(",N30E,45E,260102-001,")) << lines[2].toStdString();
  // The point made with the form (a plane of the original's kind) is the panel's new point:
  // the boundary tick on, the size list empty, the true-north field 0.
  const QStringList madeItems = lines[3].split(',');
  EXPECT_EQ(madeItems.value(0).trimmed(), QStringLiteral("1")) << lines[3].toStdString();
  EXPECT_EQ(madeItems.value(11).trimmed(), QStringLiteral("0")) << lines[3].toStdString();
  EXPECT_EQ(madeItems.value(18), QStringLiteral("0")) << lines[3].toStdString();
  const QByteArray once = fileBytes(points);
  ASSERT_TRUE(gis::importGeoPackage(in, {}).ok);
  EXPECT_EQ(fileBytes(points), once);
}
