// Degree-minute-second texts of the range pick and the pointer readout, the section line
// file, and the geologic-map overlay drawn from small binary model files.
#include "interaction/dms.h"
#include "interaction/geologic_map.h"
#include "interaction/section_file.h"
#include "maps/device_context.h"
#include "maps/map_view.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

using namespace vantrel;
using vantrel::test::TempHome;

namespace {

// Degrees x 100000 of a position given in degrees, minutes and seconds.
double at(double d, double m, double s) { return (d + m / 60 + s / 3600) * 100000; }

}  // namespace

TEST(DmsTexts, RangeCornersForEverySignAndNeverSixtySeconds) {
  struct Case {
    const char* name;
    double v;
    DmsTexts texts;
  } const cases[] = {
      {"whole degree", 13500000, {"135", "0", "0"}},
      {"minutes and seconds", at(135, 30, 12.5), {"135", "30", "12.5"}},
      {"a hair below a minute carries", at(135, 29, 59.9996), {"135", "30", "0"}},
      {"a hair below a degree carries", at(35, 59, 59.9999), {"36", "0", "0"}},
      {"west longitude", -at(135, 30, 12.5), {"-135", "-30", "-12.5"}},
      {"south of the equator, below one degree", -at(0, 30, 0), {"0", "-30", "0"}},
      {"zero", 0, {"0", "0", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DmsTexts t = dmsTexts(c.v);
    EXPECT_EQ(t, c.texts) << t.degrees.toStdString() << " " << t.minutes.toStdString() << " " << t.seconds.toStdString();
    // Seconds keep three decimals: 1/1000 s is 0.028 of the unit.
    EXPECT_NEAR(dmsValue(t), c.v, 0.015) << "the corner value the 3D export reads back";
  }
}

TEST(DmsTexts, PointerReadoutInBothLanguages) {
  struct Case {
    const char* name;
    double v;
    const char* word;
    bool japanese;
    const char* text;
  } const cases[] = {
      {"east longitude", at(139, 45, 30), "東経", true, "東経139度45分30.00秒"},
      {"north latitude in English", at(35, 41, 22.5), "N", false, "N35:41:22.50"},
      {"no whole degree", at(0, 5, 1), "北緯", true, "北緯度5分1.00秒"},
      {"seconds round up into the minute", at(139, 45, 59.996), "東経", true, "東経139度46分0.00秒"},
      {"and into the degree", at(139, 59, 59.999), "E", false, "E140:0:0.00"},
      {"a negative value reads by its magnitude", -at(70, 2, 3.25), "W", false, "W70:2:3.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dmsReadout(c.v, QString::fromUtf8(c.word), c.japanese), QString::fromUtf8(c.text));
  }
  // Near 140 degrees of longitude the seconds are resolved to the hundredth shown.
  EXPECT_EQ(dmsReadout(at(139, 45, 30.01), "E", false), "E139:45:30.01");
}

TEST(SectionFile, DanmenBytes) {
  EXPECT_EQ(danmenBytes(12.5, 3, 7, -4.25), QByteArray("A-A',2\r\n 12.5 , 7 \r\n 3 ,-4.25 \r\n"));
  EXPECT_EQ(danmenBytes(13975123.5, 3571000, 13975123.5, 3571000),
            QByteArray("A-A',2\r\n 13975123.5 , 13975123.5 \r\n 3571000 , 3571000 \r\n"));
  TempHome home;
  const QString path = home.file("danmen.dat");
  ASSERT_TRUE(writeDanmen(path, 1, 2, 3, 4));
  EXPECT_EQ(test::fileBytes(path), QByteArray("A-A',2\r\n 1 , 3 \r\n 2 , 4 \r\n"));
  QString error;
  EXPECT_FALSE(writeDanmen(home.file("no/such/folder/danmen.dat"), 1, 2, 3, 4, &error));
  EXPECT_FALSE(error.isEmpty());
}

namespace {

constexpr QRgb kWhite = 0xffffffff;

QByteArray ints(std::initializer_list<qint32> v) {
  QByteArray b;
  for (qint32 x : v) {
    char c[4];
    qToLittleEndian(x, c);
    b.append(c, 4);
  }
  return b;
}

QByteArray floats(std::initializer_list<float> v) {
  QByteArray b;
  for (float x : v) {
    quint32 u = 0;
    std::memcpy(&u, &x, 4);
    char c[4];
    qToLittleEndian(u, c);
    b.append(c, 4);
  }
  return b;
}

// A model folder whose range covers canvas units 100..300 of a view with scale 1 and
// origin 0 (pixels 50..150). Four triangles of the same 200 x 200 extent:
//   1 blue (slot 1) at the north-west; 2 not drawn (para 6) at the centre;
//   3 black (slot 0) at the north-east; 4 red (slot 2) at the south-west.
class GeologicMap : public ::testing::Test {
 protected:
  TempHome home;
  QString folder;
  MapView view;
  QImage image{200, 200, QImage::Format_RGB32};
  DeviceContext dc{&image};

  void SetUp() override {
    folder = home.file("models/m1");
    view.view_scale = 1;
    view.axis_mode = 1;
    image.fill(kWhite);
    put("chisou_men/grid/a.gxy", "0,0,200,200,\r\n");
    put("chisou_men/grid/b.gxy", "0,0,1,1,\r\n");
    put("chisou_men/zahyo.dat", "0\r\n0\r\n200\r\n200\r\n");
    // Field 3: 1, 0, 2: the third line takes slot 1, the first slot 2.
    put("chisou_men/chisou_no.dat", "a,1,1,x,1,0,0\r\nb,2,0,x,0,1,0\r\nc,3,2,x,0,0,1\r\n");
    put("chisou_men/polygon/Polygon_top_max.dat", "4\r\n200\r\n200\r\n");
    put("chisou_men/polygon/Polygon_top_col_b.dat", ints({0, 1, 1, 0, 2}));
    put("chisou_men/polygon/Polygon_top_chisou_b.dat", ints({0, 1, 1, 1, 1}));
    put("chisou_men/polygon/Polygon_top_para_b.dat", ints({0, 0, 6, 0, 0}));
    put("chisou_men/polygon/Polygon_top_X_b.dat", floats({0, -100, 0, -100, 0, 100, 0, 0, 100, 100, -100, 0, -100}));
    put("chisou_men/polygon/Polygon_top_Y_b.dat", floats({0, -100, -100, 0, 0, 0, 100, -100, -100, 0, 0, 0, 100}));
    put("chisou_men/polygon/Polygon_top_Z_b.dat", floats({0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  }
  void put(const QString& name, const QByteArray& bytes) { test::writeFileBytes(folder + "/" + name, bytes); }
  QRgb pixel(int x, int y) {
    dc.end();
    return image.pixel(x, y);
  }
};

}  // namespace

TEST_F(GeologicMap, TrianglesInTheirStratumColoursWithTheMaskPen) {
  // A black map line across the blue triangle stays black; white takes the colour exactly.
  {
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawLine(0, 70, 199, 70);
  }
  EXPECT_EQ(Gmap_out(dc, view, folder), GeologicMapStatus::Drawn);
  EXPECT_EQ(dc.drawMode(), kDrawCopyPen);
  EXPECT_EQ(pixel(58, 58), qRgb(0, 0, 255)) << "slot 1: the last qualifying line of chisou_no.dat";
  EXPECT_EQ(pixel(58, 70), qRgb(0, 0, 0)) << "the map line shows through";
  EXPECT_EQ(pixel(110, 110), kWhite) << "para 6 is not drawn";
  EXPECT_EQ(pixel(142, 58), qRgb(0, 0, 0)) << "slot 0 is black";
  EXPECT_EQ(pixel(58, 142), qRgb(255, 0, 0)) << "slot 2: the first line";
  EXPECT_EQ(pixel(20, 20), kWhite) << "nothing outside the range";
}

// The range moves the model east or south by its own amount: west and east, north and
// south are not exchanged.
TEST_F(GeologicMap, TheRangePlacesTheModel) {
  const struct {
    const char* zahyo;
    int dx, dy;  // pixels east and south of the fixture's place
  } cases[] = {{"0\r\n0\r\n200\r\n200\r\n", 0, 0}, {"40\r\n0\r\n240\r\n200\r\n", 20, 0}, {"0\r\n40\r\n200\r\n240\r\n", 0, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zahyo);
    image.fill(kWhite);
    put("chisou_men/zahyo.dat", c.zahyo);
    EXPECT_EQ(Gmap_out(dc, view, folder), GeologicMapStatus::Drawn);
    EXPECT_EQ(pixel(58 + c.dx, 58 + c.dy), qRgb(0, 0, 255)) << "the north-west triangle";
    EXPECT_EQ(pixel(142 + c.dx, 58 + c.dy), qRgb(0, 0, 0)) << "the north-east triangle";
    EXPECT_EQ(pixel(58 + c.dx, 142 + c.dy), qRgb(255, 0, 0)) << "the south-west triangle";
    EXPECT_EQ(pixel(45 + c.dx, 45 + c.dy), kWhite) << "west and north of the model";
    EXPECT_EQ(pixel(155 + c.dx, 155 + c.dy), kWhite) << "east and south of the model";
  }
}

TEST_F(GeologicMap, LinksAndFoldersThatDrawNothing) {
  struct Case {
    const char* name;
    QString link;
  };
  const Case cases[] = {
      {"empty link", ""},
      {"a boring log", home.file("logs\\b1.XML")},
      {"a folder without chisou_men/grid", home.file("models")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dc.setDrawMode(kDrawMaskPen);
    EXPECT_NE(Gmap_out(dc, view, c.link), GeologicMapStatus::Drawn);
    EXPECT_EQ(dc.drawMode(), kDrawCopyPen);
  }
  EXPECT_EQ(pixel(58, 58), kWhite);
}

TEST_F(GeologicMap, StoredWindowsPathsNameTheSameFolder) {
  QString stored = "C:" + folder;
  stored.replace('/', '\\');
  EXPECT_EQ(Gmap_out(dc, view, stored), GeologicMapStatus::Drawn);
  EXPECT_EQ(pixel(58, 58), qRgb(0, 0, 255));
}

TEST_F(GeologicMap, MissingFilesAreNeverCreatedAndCountsAreBoundedByTheFiles) {
  const QString poly = folder + "/chisou_men/polygon/";
  // A count far beyond what the files hold, and the colour and para files missing.
  put("chisou_men/polygon/Polygon_top_max.dat", "2000000000\r\n200\r\n200\r\n");
  QFile::remove(poly + "Polygon_top_col_b.dat");
  QFile::remove(poly + "Polygon_top_para_b.dat");
  QFile::remove(poly + "Polygon_top_chisou_b.dat");
  GeologicMapStatus status{};
  const auto model = readGeologicMap(folder, &status);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->triangles, 4) << "bounded by the vertex files";
  EXPECT_EQ(model->X.size(), 13u);
  EXPECT_TRUE(model->col.empty());
  EXPECT_EQ(drawGeologicMap(dc, view, *model), GeologicMapStatus::Drawn);
  EXPECT_EQ(pixel(58, 58), qRgb(0, 0, 0)) << "a missing colour file reads as slot 0";
  EXPECT_EQ(pixel(110, 110), qRgb(0, 0, 0)) << "a missing para file draws every triangle";
  for (const char* name : {"Polygon_top_col_b.dat", "Polygon_top_para_b.dat", "Polygon_top_chisou_b.dat"})
    EXPECT_FALSE(QFileInfo::exists(poly + name)) << name;

  // Without the vertex files nothing is drawn, and they are not created either.
  QFile::remove(poly + "Polygon_top_X_b.dat");
  EXPECT_EQ(Gmap_out(dc, view, folder), GeologicMapStatus::NoTriangles);
  EXPECT_FALSE(QFileInfo::exists(poly + "Polygon_top_X_b.dat"));
}

TEST_F(GeologicMap, RangeColoursAndSlotsThatEndTheDrawing) {
  // zahyo.dat missing: nothing drawn.
  QFile::remove(folder + "/chisou_men/zahyo.dat");
  EXPECT_EQ(Gmap_out(dc, view, folder), GeologicMapStatus::NoRange);
  EXPECT_EQ(pixel(58, 58), kWhite);
  EXPECT_FALSE(QFileInfo::exists(folder + "/chisou_men/zahyo.dat"));
  put("chisou_men/zahyo.dat", "0\r\n0\r\n200\r\n200\r\n");

  // chisou_no.dat missing: every triangle black.
  QFile::remove(folder + "/chisou_men/chisou_no.dat");
  EXPECT_EQ(Gmap_out(dc, view, folder), GeologicMapStatus::Drawn);
  EXPECT_EQ(pixel(58, 58), qRgb(0, 0, 0));
  EXPECT_EQ(pixel(58, 142), qRgb(0, 0, 0));

  // A slot above 100 on triangle 3 ends the drawing: triangle 1 stays, 4 is not drawn.
  image.fill(kWhite);
  put("chisou_men/chisou_no.dat", "c,3,2,x,0.5,1.5,-1\r\n");
  put("chisou_men/polygon/Polygon_top_col_b.dat", ints({0, 1, 1, 101, 1}));
  EXPECT_EQ(Gmap_out(dc, view, folder), GeologicMapStatus::BadColours);
  EXPECT_EQ(dc.drawMode(), kDrawCopyPen);
  EXPECT_EQ(pixel(58, 58), qRgb(128, 255, 0)) << "fractions outside 0..1 are held to 0..255";
  EXPECT_EQ(pixel(58, 142), kWhite);

  // More than 200 stratum lines: nothing drawn.
  image.fill(kWhite);
  QByteArray many;
  for (int i = 0; i < 201; ++i) many += "s,1,1,x,1,0,0\r\n";
  put("chisou_men/chisou_no.dat", many);
  EXPECT_EQ(Gmap_out(dc, view, folder), GeologicMapStatus::BadColours);
  EXPECT_EQ(pixel(58, 58), kWhite);

  // An empty first grid file: GW and GH are 0.
  put("chisou_men/chisou_no.dat", "c,3,2,x,0,0,1\r\n");
  put("chisou_men/grid/a.gxy", "");
  EXPECT_EQ(Gmap_out(dc, view, folder), GeologicMapStatus::NoGrid);
}
