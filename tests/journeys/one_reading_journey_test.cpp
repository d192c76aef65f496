// Journey: one point made in the point panel with the notation many geologists write
// ("N30°E", "45°SE"), then the map, the stereonet window and the GIS export compared: the
// dip the map draws, the pole the stereonet plots and the attributes QGIS reads are one
// attitude in true north. The stereonet's switch shows the reading as measured; a point
// whose attitude cannot be read is named by the stereonet and the export.
#include "day.h"

#include "core/igrf.h"
#include "gis/gis_export_window.h"
#include "points/point_drawing.h"
#include "stereonet/frm_stereonet.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <cmath>
#include <memory>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

const std::array<Corner, 4> kCorners{{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"},
                                      {"N", "35", "39", "20"}}};

double apart(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 360.0);
  return d > 180 ? 360 - d : d;
}

class OneReadingJourney : public Day {};

TEST_F(OneReadingJourney, OnePointOneAttitudeOnTheMapTheStereonetAndInQgis) {
  frm_main& m = startOnSheet("coast", kCorners);
  std::vector<DrawnAttitude> drawn;
  m.attitudeDrawn = [&](const DrawnAttitude& d) { drawn.push_back(d); };
  const double lon = 13975600, lat = 3566200;
  newPoint(canvasPixel(lon, lat), m.mnu_sinki,
           {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), QString::fromUtf8("N30°E"),
            QString::fromUtf8("45°SE"), "12"});
  EXPECT_EQ(newMessages(), QStringList{});
  // The map: the dip tick of the last drawing, turned by the declination at the point.
  ASSERT_FALSE(drawn.empty()) << "the map drew the mark";
  const DrawnAttitude mark = drawn.back();
  ASSERT_FALSE(mark.arrow);
  const double mapDipDirection = mark.azimuth + (mark.dip > 0 ? 90 : -90);
  // The declination where the click put the point.
  const QStringList fields = cp932Lines(pointFile("points.csv")).value(0).split(',');
  const auto declination =
      modFunction::GetDeclination(fields.value(2).toDouble() / 100000, fields.value(1).toDouble() / 100000);
  ASSERT_TRUE(declination) << "the shipped model gives the declination";
  EXPECT_LT(apart(mapDipDirection, 120 + *declination), 0.01) << mapDipDirection;

  // The stereonet window from the tool menu: the same dip direction, in true north.
  chooseMenu({m.menu_tool}, m.menu_stereonet);
  auto* net = taskWindow<frm_Stereonet>("frm_Stereonet");
  ASSERT_TRUE(net && net->isVisible());
  EXPECT_EQ(net->NorthChoice->currentIndex(), 0) << "true north first, as the map";
  click(net->AddPoints);
  EXPECT_EQ(newMessages(), QStringList{});
  ASSERT_EQ(net->entries().size(), 1u);
  ASSERT_EQ(net->entries()[0].source.planes.size(), 1u);
  EXPECT_LT(apart(net->entries()[0].source.planes[0].dipDirection, mapDipDirection), 0.01);
  EXPECT_NEAR(net->entries()[0].source.planes[0].dip, 45, 0.01);
  // As measured: the reading before the declination.
  chooseItem(net->NorthChoice, 1);
  EXPECT_EQ(net->NorthChoice->currentIndex(), 1);
  ASSERT_EQ(net->entries()[0].source.planes.size(), 1u);
  EXPECT_LT(apart(net->entries()[0].source.planes[0].dipDirection, 120), 0.01);
  chooseItem(net->NorthChoice, 0);
  EXPECT_LT(apart(net->entries()[0].source.planes[0].dipDirection, mapDipDirection), 0.01);

  // The GIS export from the file menu: QGIS reads both norths and the declination.
  chooseMenu({m.menu_file}, m.menu_gis_export);
  auto* w = taskWindow<gis::GisExportWindow>("GisExport");
  ASSERT_TRUE(w && w->isVisible());
  const QString out = program("gis");
  QDir().mkpath(out);
  answerFile(out + "/survey");
  click(w->exportButton);
  const QStringList said = newMessages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_FALSE(said[0].contains(QString::fromUtf8("読めない"))) << said[0].toStdString();
  {
    GDALAllRegister();
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(out + "/survey.gpkg").constData(),
                                                      GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_TRUE(ds);
    OGRLayer* points = ds->GetLayerByName("points");
    ASSERT_TRUE(points);
    std::unique_ptr<OGRFeature> f(points->GetNextFeature());
    ASSERT_TRUE(f);
    EXPECT_STREQ(f->GetFieldAsString("kind"), "plane");
    EXPECT_STREQ(f->GetFieldAsString("form"), "inclined");
    EXPECT_STREQ(f->GetFieldAsString("north"), "magnetic");
    EXPECT_NEAR(f->GetFieldAsDouble("dip_dir"), 120, 0.01);
    EXPECT_LT(apart(f->GetFieldAsDouble("dip_dir_t"), mapDipDirection), 0.01);
    EXPECT_LT(apart(f->GetFieldAsDouble("strike_t"), mapDipDirection - 90), 0.01);
    EXPECT_NEAR(f->GetFieldAsDouble("declin"), *declination, 1e-9);
  }

  // A second point whose strike cannot be read ("N3OE": the letter O for a zero) is named
  // by line in the stereonet and the export; the map keeps drawing the first.
  QFile file(pointFile("points.csv"));
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("1,13975650,3566250,,,,N3OE,45E,20260101*1,,,2,0,0,0,0,0,0,0,,,,,0,\r\n");
  file.close();
  click(net->AddPoints);
  const QStringList told = newMessages();
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains(QString::fromUtf8("points.csv 2行目: 走向「N3OE」が読めません"))) << told[0].toStdString();
  EXPECT_TRUE(net->Status->text().contains(QString::fromUtf8("points.csv 2行目"))) << net->Status->text().toStdString();
  answerMessage(MsgAnswer::Yes);
  click(w->exportButton);
  const QStringList exported = newMessages();
  ASSERT_FALSE(exported.isEmpty());
  EXPECT_TRUE(exported.last().contains(QString::fromUtf8("points.csv 2行目: 走向「N3OE」が読めません")))
      << exported.last().toStdString();
}

}  // namespace
