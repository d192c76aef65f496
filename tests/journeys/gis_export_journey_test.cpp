// Journey: the survey taken to a GIS. A point entered on the map, the export window opened
// from the file menu, the output chosen in the save dialog (its extension added), the
// GeoPackage read back through OGR; a second export asks before it replaces the file, and
// the menu item and the window speak English after the language is changed.
#include "day.h"

#include "core/cp932.h"
#include "gis/gis_export_window.h"
#include "state/program_state.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <memory>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

// 139°45'00"E 35°40'00"N to 139°46'00"E 35°39'20"N.
const std::array<Corner, 4> kCorners{{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"},
                                      {"N", "35", "39", "20"}}};

class GisExportJourney : public Day {};

TEST_F(GisExportJourney, FromTheFileMenuToAGeoPackageThatOgrReads) {
  frm_main& m = startOnSheet("coast", kCorners);
  newPoint(canvasPixel(13975600, 3566200), m.mnu_sinki,
           {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "12"});
  EXPECT_EQ(newMessages(), QStringList{});
  const QString out = program("gis");
  QDir().mkpath(out);
  const Tree before = everything();

  chooseMenu({m.menu_file}, m.menu_gis_export);
  auto* w = taskWindow<gis::GisExportWindow>("GisExport");
  ASSERT_TRUE(w && w->isVisible());
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("GISデータ書き出し"));
  EXPECT_TRUE(w->currentFile->isChecked() && w->currentFile->text().endsWith("points.csv"))
      << w->currentFile->text().toStdString();
  // The basic settings were saved with their default datum, JGD2000.
  ASSERT_EQ(programState().datum_flag, 1);
  EXPECT_TRUE(w->datumLabel->text().contains("EPSG:4612")) << w->datumLabel->text().toStdString();

  // No output yet: the export asks for one, and the name gets its extension.
  answerFile(out + "/survey");
  click(w->exportButton);
  const QString gpkg = out + "/survey.gpkg";
  const QStringList said = newMessages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].startsWith(QString::fromUtf8("書き出しました: ") + gpkg)) << said[0].toStdString();
  EXPECT_TRUE(said[0].contains("points: 1")) << said[0].toStdString();
  EXPECT_EQ(changes(before, everything()), QStringList({"+home/file_set.key", "+home/gis/survey.gpkg"}))
      << "nothing else changes but the program's key for its lists of older files";

  {
    GDALAllRegister();
    std::unique_ptr<GDALDataset> ds(
        GDALDataset::Open(QFile::encodeName(gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_TRUE(ds);
    OGRLayer* points = ds->GetLayerByName("points");
    ASSERT_TRUE(points);
    ASSERT_EQ(points->GetFeatureCount(), 1);
    const OGRSpatialReference* srs = points->GetSpatialRef();
    ASSERT_TRUE(srs);
    EXPECT_STREQ(srs->GetAuthorityCode(nullptr), "4612");
    std::unique_ptr<OGRFeature> f(points->GetNextFeature());
    ASSERT_TRUE(f);
    // The position the point file holds.
    const QStringList fields = fromCp932(test::fileBytes(pointFile("points.csv"))).split(',');
    const OGRPoint* p = f->GetGeometryRef()->toPoint();
    EXPECT_NEAR(p->getX(), fields.value(1).trimmed().toDouble() / 100000, 1e-9);
    EXPECT_NEAR(p->getY(), fields.value(2).trimmed().toDouble() / 100000, 1e-9);
    EXPECT_EQ(QString::fromUtf8(f->GetFieldAsString("stratum")), QString::fromUtf8("砂岩"));
    EXPECT_EQ(QString::fromUtf8(f->GetFieldAsString("target")), QString::fromUtf8("地層面"));
    // N15W dipping 30 to the east: dip direction 75, strike 345 by the right-hand rule.
    EXPECT_DOUBLE_EQ(f->GetFieldAsDouble("strike"), 345);
    EXPECT_DOUBLE_EQ(f->GetFieldAsDouble("dip"), 30);
    EXPECT_DOUBLE_EQ(f->GetFieldAsDouble("dip_dir"), 75);
    EXPECT_EQ(QString::fromUtf8(f->GetFieldAsString("meas_no")), QStringLiteral("12"));
  }

  // Again: the file is there, so the window asks, saying what the export makes anew; No
  // leaves it, Yes exports over it.
  const QByteArray first = test::fileBytes(gpkg);
  answerMessage(MsgAnswer::No);
  click(w->exportButton);
  const QStringList asked = newMessages();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].contains(QString::fromUtf8("この上に書き出しますか")) && asked[0].contains(gpkg) &&
              asked[0].contains(QString::fromUtf8("調査のレイヤーとスタイルを作り直します")))
      << asked[0].toStdString();
  EXPECT_EQ(test::fileBytes(gpkg), first);
  EXPECT_EQ(w->result->text(), QString::fromUtf8("書き出しませんでした。"));
  answerMessage(MsgAnswer::Yes);
  click(w->exportButton);
  const QStringList replaced = newMessages();
  ASSERT_EQ(replaced.size(), 2);
  EXPECT_TRUE(replaced[1].startsWith(QString::fromUtf8("書き出しました: "))) << replaced[1].toStdString();
  EXPECT_EQ(changes(before, everything()), QStringList({"+home/file_set.key", "+home/gis/survey.gpkg"}));

  // In English: the open window follows at once, and the menu item opens it again.
  chooseMenu({m.menu_file, m.menu_Language}, m.menu_English);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Export to GIS"));
  EXPECT_EQ(w->closeButton->text(), QStringLiteral("Close"));
  closeByTitleBar(w);
  EXPECT_EQ(m.menu_gis_export->text(), QStringLiteral("Export to GIS"));
  chooseMenu({m.menu_file}, m.menu_gis_export);
  ASSERT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Export to GIS"));
  EXPECT_EQ(w->exportButton->text(), QStringLiteral("Export"));
  EXPECT_TRUE(w->datumLabel->text().startsWith("Datum (basic settings): JGD2000 (EPSG:4612)")) << w->datumLabel->text().toStdString();
}


// Journey: the survey to QGIS as one project. The window says why the basic settings offer
// no Tokyo datum and offers it itself; the project is asked for, the Tokyo datum chosen
// with the keyboard; the GeoPackage, the project and the sheet as a GeoTIFF come out,
// nothing else, with the point moved by the datum shift rather than relabelled.
TEST_F(GisExportJourney, AQgisProjectWithTheSheetInTheTokyoDatum) {
  frm_main& m = startOnSheet("coast", kCorners);
  newPoint(canvasPixel(13975600, 3566200), m.mnu_sinki,
           {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "12"});
  EXPECT_EQ(newMessages(), QStringList{});
  const QString out = program("gis");
  QDir().mkpath(out);
  const Tree before = everything();

  chooseMenu({m.menu_file}, m.menu_gis_export);
  auto* w = taskWindow<gis::GisExportWindow>("GisExport");
  ASSERT_TRUE(w && w->isVisible());
  EXPECT_TRUE(w->datumNote->text().contains(QString::fromUtf8("旧日本測地系"))) << w->datumNote->text().toStdString();
  EXPECT_FALSE(w->project->isChecked());
  click(w->project);
  EXPECT_TRUE(w->project->isChecked());
  ASSERT_EQ(w->outputDatum->currentData().toInt(), static_cast<int>(gis::Datum::Jgd2000));
  click(w->outputDatum);     // the list opens
  pressKey(w->outputDatum, Qt::Key_Down);
  pressKey(w->outputDatum, Qt::Key_Return);
  ASSERT_EQ(w->outputDatum->currentData().toInt(), static_cast<int>(gis::Datum::Tokyo));

  answerFile(out + "/survey");
  click(w->exportButton);
  const QStringList said = newMessages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].contains(out + "/survey.qgz")) << said[0].toStdString();
  QStringList changed = changes(before, everything());
  changed.sort();
  EXPECT_EQ(changed, QStringList({"+home/file_set.key", "+home/gis/survey.gpkg", "+home/gis/survey.qgz", "+home/gis/survey_sheets/coast.tif"}));

  GDALAllRegister();
  std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(out + "/survey.gpkg").constData(),
                                                    GDAL_OF_VECTOR | GDAL_OF_READONLY));
  ASSERT_TRUE(ds && ds->GetLayerByName("points"));
  OGRLayer* points = ds->GetLayerByName("points");
  EXPECT_STREQ(points->GetSpatialRef()->GetAuthorityCode(nullptr), "4301");
  std::unique_ptr<OGRFeature> f(points->GetNextFeature());
  ASSERT_TRUE(f);
  const QStringList fields = fromCp932(test::fileBytes(pointFile("points.csv"))).split(',');
  const double lon = fields.value(1).trimmed().toDouble() / 100000, lat = fields.value(2).trimmed().toDouble() / 100000;
  const OGRPoint* p = f->GetGeometryRef()->toPoint();
  // Tokyo-datum positions lie some 460 m south-east of JGD2000 ones in Tokyo.
  const double k = 6371000 * M_PI / 180;
  const double metres = std::hypot((p->getX() - lon) * k * std::cos(lat * M_PI / 180), (p->getY() - lat) * k);
  EXPECT_GT(metres, 400);
  EXPECT_LT(metres, 520);
  EXPECT_GT(p->getX(), lon);
  EXPECT_LT(p->getY(), lat);

  std::unique_ptr<GDALDataset> sheet(GDALDataset::Open(QFile::encodeName(out + "/survey_sheets/coast.tif").constData(),
                                                       GDAL_OF_RASTER | GDAL_OF_READONLY));
  ASSERT_TRUE(sheet);
  EXPECT_STREQ(sheet->GetSpatialRef()->GetAuthorityCode(nullptr), "4301");
}

}  // namespace
