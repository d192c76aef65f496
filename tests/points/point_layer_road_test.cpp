// The way of a survey point from its line in the point file to its mark on the map: the
// record written as the panel's save writes it, read back by chisoumen_read, drawn by
// chiten_out on a geographic sheet with the program folder's declination model, then a
// route log drawn over it.
#include "core/igrf.h"
#include "core/textfile.h"
#include "drawing_support.h"
#include "points/point_drawing.h"
#include "points/point_files.h"
#include "points/point_table.h"
#include "points/route_logs.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vantrel;
using namespace vantrel::test;

TEST(PointLayerRoad, SavedPointIsDrawnWithItsDeclinationThenARouteOverIt) {
  TempHome home;
  // The model shipped with the program.
  ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/igrf10.coef", home.file("igrf10.coef")));
  programState().language_mode = "Japanese";
  const QString data = home.file("data");
  QDir().mkpath(data + "/chisou_men/gps");

  // A point at 139.5 E, 35 N with strike N30E and dip 45W, saved as the panel saves it.
  PointTable saved;
  PointEntry& e = saved.at(saved.append());
  e.boundary = 1;
  e.x = 13950000;
  e.y = 3500000;
  e.target = "地層面";
  e.strike = "N30E";
  e.dip = "45W";
  e.number = "080611-001*1";
  e.symbol = "●";
  e.size = 2;
  e.mark = {255, 0, 0};
  e.f19 = "0";
  const QString pointFile = data + "/chisou_men/points.csv";
  ASSERT_TRUE(writePointFile(saved, pointFile));

  PointTable table;
  chisoumen_read(table, 1, {pointFile});
  ASSERT_EQ(table.count(), 1);

  // The sheet's south-west corner 0.01 degree west and south of the point, one metre per
  // arc-second: the point lies 36 m east and north of it, at canvas (136, 164 + 100).
  MapView view = degreeView(13949000, 3499000, 200);
  QImage img = whiteImage(200, 200);
  DeviceContext dc(&img);
  PointLayerSettings s;
  s.sectionX1 = s.sectionX2 = -1000;
  s.sectionY1 = s.sectionY2 = -1000;
  s.data_folder = data;
  s.Check8 = true;
  RouteLogCache cache;
  PointLayerResult r = chiten_out(dc, view, table, s, {.routes = &cache});
  dc.end();

  const std::optional<double> decl = modFunction::GetDeclination(35.0, 139.5);
  ASSERT_TRUE(decl.has_value());
  EXPECT_LT(std::abs(*decl), 20) << "a plausible declination for Japan";
  ASSERT_TRUE(r.label15.has_value());
  EXPECT_EQ(*r.label15, declinationCaption(*decl, "Japanese"));
  const double a = 30 + *decl;
  auto ray = [](double len, double deg) {
    const double rad = deg * std::numbers::pi / 180;
    return pixelOf(136 + len * std::sin(rad), 264 - len * std::cos(rad));
  };
  const QRgb red = qRgb(255, 0, 0);
  EXPECT_TRUE(inkNear(img, ray(22, a), red));
  EXPECT_TRUE(inkNear(img, ray(22, a + 180), red));
  EXPECT_TRUE(inkNear(img, ray(12, a - 90), red)) << "45W: the tick on the side counter-clockwise of the strike";
  EXPECT_TRUE(whiteAround(img, ray(12, a + 90)));
  EXPECT_TRUE(whiteAround(img, ray(9, a + 60))) << "a point with a strike shows its mark, not its disc";

  // A route log over the point, east to west through it.
  ASSERT_TRUE(writeLines(data + "/chisou_men/gps/walk.txt", {"502164,126000,0", "502236,126000,1"}));
  ASSERT_TRUE(writeLines(data + "/chisou_men/keiro_out.dat", {"walk.txt"}));
  DeviceContext dc2(&img);
  chiten_out(dc2, view, table, s, {.routes = &cache});
  dc2.end();
  EXPECT_EQ(img.pixel(pixelOf(110, 264)), qRgb(255, 0, 255));
}
