// The main road of a survey point on the map: a program folder and a map folder that start
// empty, the basic settings saved, a generated sheet opened, a point with strike N30E and
// dip 45W saved into the point file, the full redraw drawing its mark turned by the
// declination of the shipped model, then a route log drawn over it.
#include "core/basic_number.h"
#include "core/igrf.h"
#include "core/textfile.h"
#include "platform/image_io.h"
#include "points/point_files.h"
#include "points/point_record.h"
#include "points/point_table.h"
#include "shell_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include <cmath>
#include <numbers>

using namespace vantrel;

namespace {

class PointLayerRoad : public test::ShellTest {};

}  // namespace

TEST_F(PointLayerRoad, SavedPointIsDrawnWithItsMarkThenARouteOverIt) {
  const QString maps = makeMapFolder("maps", {"points.csv"});
  ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/igrf10.coef", file("igrf10.coef")));
  writeLines(file("Language.set"), {"English"});
  writeCatalogue533946();
  QImage sheet(120, 100, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  ASSERT_TRUE(saveImage(sheet, maps + "/533946.bmp", "BMP"));

  frm_main& m = start();
  m.Form_Activate();  // no settings yet: the user is asked for the basic settings
  m.Dir10->setPath(maps);
  ASSERT_TRUE(m.File11->selectName("points.csv"));
  m.Option5[0]->setChecked(true);
  m.Option7->setChecked(true);
  m.Command10_Click();
  ASSERT_TRUE(QFile::exists(file("settei.ini")));
  m.Form_Activate();
  m.Picture1->resize(1000, 800);
  m.Check5->setChecked(true);
  m.Combo8->setCurrentText("4");  // marks four times their size, to see the declination's turn
  m.setList2Text("533946");
  ASSERT_FALSE(programState().current_sheet.isEmpty());

  // The point as the point panel's save writes it: 139.8 E, 35.71 N, strike N30E, dip 45W,
  // a navy mark, the declination still to be applied.
  PointTable t;
  PointEntry& e = t.at(t.append());
  e.boundary = 1;
  e.x = 13980000;
  e.y = 3571000;
  e.target = "Stratum";
  e.strike = "N30E";
  e.dip = "45W";
  e.number = "080611-001*1";
  e.symbol = "●";
  e.size = 2;
  e.mark = {0, 0, 128};
  e.f19 = "0";
  ASSERT_TRUE(writePointFile(t, maps + "/chisou_men/points.csv"));
  m.Gamen_out();

  float cx = 0, cy = 0;
  m.map_view.henkan_px4(13980000, 3571000, cx, cy);
  const std::optional<double> decl = modFunction::GetDeclination(35.71, 139.8);
  ASSERT_TRUE(decl.has_value());
  const double a = 30 + *decl;
  const QImage img = m.Picture1->snapshot();
  const double f = m.Picture1->hDC().displayFactor();
  auto ink = [&](double len, double deg, QRgb colour) {
    const double r = deg * std::numbers::pi / 180;
    const int px = static_cast<int>(std::floor((cx + len * std::sin(r)) * f));
    const int py = static_cast<int>(std::floor((cy - len * std::cos(r)) * f));
    for (int dy = -1; dy <= 0; ++dy)
      for (int dx = -1; dx <= 0; ++dx)
        if (img.pixel(px + dx, py + dy) == colour) return true;
    return false;
  };
  const QRgb navy = qRgb(0, 0, 128);
  ASSERT_GT(std::abs(*decl), 3) << "a declination large enough to see";
  EXPECT_EQ(m.Label15->text(), "declination " + formatMask(*decl, "##0.0") + " Deg");
  EXPECT_TRUE(ink(90, a, navy)) << "strike line towards N30E turned by the declination " << *decl;
  EXPECT_TRUE(ink(90, a + 180, navy));
  EXPECT_FALSE(ink(90, 30, navy)) << "not the magnetic direction";
  EXPECT_TRUE(ink(50, a - 90, navy)) << "the dip tick on the west side";
  EXPECT_FALSE(ink(50, a + 90, navy));
  EXPECT_FALSE(ink(9, a + 60, navy)) << "a point with a strike shows its mark instead of its disc";

  // A route log through the point, chosen in the route list and shown with "RootShow".
  const double lonSec = 13980000 / 100000.0 * 3600, latSec = 3571000 / 100000.0 * 3600;
  ASSERT_TRUE(QDir().mkpath(maps + "/chisou_men/gps"));
  ASSERT_TRUE(writeLines(maps + "/chisou_men/gps/walk.txt",
                         {QStringLiteral("%1,%2,0").arg(lonSec - 20, 0, 'f', 2).arg(latSec, 0, 'f', 2),
                          QStringLiteral("%1,%2,1").arg(lonSec + 20, 0, 'f', 2).arg(latSec, 0, 'f', 2)}));
  ASSERT_TRUE(writeLines(maps + "/chisou_men/keiro_out.dat", {"walk.txt"}));
  m.Check8->setChecked(true);
  m.Gamen_out();
  const QImage withRoute = m.Picture1->snapshot();
  float wx = 0, wy = 0;
  m.map_view.henkan_px((lonSec - 10) / 3600 * 100000, latSec / 3600 * 100000, wx, wy);
  EXPECT_EQ(withRoute.pixel(static_cast<int>(std::floor(wx * f)), static_cast<int>(std::floor(wy * f))),
            qRgb(255, 0, 255));
  EXPECT_TRUE(ink(0, 0, navy)) << "where the route crosses the point, the point's mark lies on top";
  EXPECT_TRUE(ink(90, a, navy));
}

// A program folder of its own (VANTREL_HOME) holds no model: the shipped one beside the
// program is used. A model that cannot be read is reported once, and Label15 says that
// no declination was applied.
TEST_F(PointLayerRoad, DeclinationModelFromTheProgramOrReportedOnce) {
  struct Case {
    const char* what;
    bool broken;
  } cases[] = {{"no model in the program folder", false}, {"unreadable model", true}};
  for (const Case& c : cases) {
    const QString maps = makeMapFolder("maps", {"points.csv"});
    QFile::remove(file("igrf10.coef"));
    if (c.broken) writeText("igrf10.coef", "10,2026.0,3,4,999\r\nbroken\r\n");
    writeLines(file("Language.set"), {"English"});
    writeCatalogue533946();
    QImage sheet(120, 100, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    ASSERT_TRUE(saveImage(sheet, maps + "/533946.bmp", "BMP"));
    frm_main& m = start();
    m.Form_Activate();
    m.Dir10->setPath(maps);
    ASSERT_TRUE(m.File11->selectName("points.csv"));
    m.Option7->setChecked(true);
    m.Command10_Click();
    m.Form_Activate();
    m.Check5->setChecked(true);
    m.setList2Text("533946");
    PointTable t;
    PointEntry& e = t.at(t.append());
    e.x = 13980000;
    e.y = 3571000;
    e.strike = "N30E";
    e.dip = "45W";
    e.number = "080611-001*1";
    e.f19 = "0";
    ASSERT_TRUE(writePointFile(t, maps + "/chisou_men/points.csv"));
    m.Gamen_out();
    m.Gamen_out();
    const QStringList told = messages().filter("igrf10.coef");
    if (c.broken) {
      EXPECT_EQ(m.Label15->text(), "declination not applied") << c.what;
      EXPECT_EQ(told.size(), 1) << c.what << ": told once, " << messages().join(" | ").toStdString();
    } else {
      const auto decl = modFunction::GetDeclinationFrom(QCoreApplication::applicationDirPath() + "/igrf10.coef",
                                                        35.71, 139.8);
      ASSERT_TRUE(decl.has_value());
      EXPECT_EQ(m.Label15->text(), "declination " + formatMask(*decl, "##0.0") + " Deg") << c.what;
      EXPECT_TRUE(told.isEmpty()) << told.join("; ").toStdString();
    }
  }
}
