// The datum of an export: positions converted with the program's own shift (its grid where
// present, the three-parameter shift elsewhere), the way back too, and refused where the
// shift does not reach; a survey is never written under another datum's name.
#include "core/cp932.h"
#include "core/tky2jgd.h"
#include "gis/datum_shift.h"
#include "gis/survey_export.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vantrel;
using namespace vantrel::gis;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// A point a quarter of the way up and half way across the grid square 53394611.
constexpr double kLat = 35.675 + 0.25 / 120;
constexpr double kLon = 139.7625 + 0.5 / 80;

struct ClearGrid {
  ~ClearGrid() { modTky2jgd::clear_par_grid(); }
};

// TKY2JGD.par in the program folder: the square of the point and its three neighbours, all
// with one shift (+10" north, -12" east).
QString writeGrid(const TempHome& home) {
  const modTky2jgd::MeshCodeRec own = modTky2jgd::LatLon2MeshCode(kLat, kLon);
  modTky2jgd::MeshCodeRec e, n, ne;
  modTky2jgd::NextMeshCodes(own, e, n, ne);
  QByteArray b = "JGD2000-TokyoDatum test grid\r\nMeshCode dB(sec) dL(sec)\r\n";
  for (qint32 code : {own.code, e.code, n.code, ne.code}) b += QByteArray::number(code) + " 10.00000 -12.00000\r\n";
  const QString path = home.file("TKY2JGD.par");
  writeFileBytes(path, b);
  return path;
}

QString oneObservation(const TempHome& home, double lon, double lat) {
  const QString data = home.file("datum_survey");
  writeFileBytes(data + "/chisou_men/pts.csv",
                 toCp932(QStringLiteral("1,%1,%2,,,,N30E,45E,1*1,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,\r\n")
                             .arg(lon * 100000, 0, 'f', 6)
                             .arg(lat * 100000, 0, 'f', 6)));
  return data;
}

std::pair<double, double> firstPoint(const QString& gpkg) {
  GDALAllRegister();
  std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  if (!ds || !ds->GetLayerByName("points")) return {NAN, NAN};
  OGRLayer* l = ds->GetLayerByName("points");
  l->ResetReading();
  std::unique_ptr<OGRFeature> f(l->GetNextFeature());
  if (!f) return {NAN, NAN};
  const OGRPoint* p = f->GetGeometryRef()->toPoint();
  return {p->getX(), p->getY()};
}

// Metres between two nearby positions.
double metres(double lon1, double lat1, double lon2, double lat2) {
  const double k = 6371000 * M_PI / 180;
  return std::hypot((lon2 - lon1) * k * std::cos(lat1 * M_PI / 180), (lat2 - lat1) * k);
}

}  // namespace

// The command: a Tokyo-datum survey (settings without a datum) written as JGD2000 takes the
// grid's shift; outside the converted area the command refuses and writes nothing.
TEST(GisDatum, TheCommandConvertsByTheGridOrRefuses) {
  TempHome home;
  programState().language_mode = QStringLiteral("English");
  writeGrid(home);
  struct Case {
    double lon, lat;
    bool converted;
    const char* says;
  };
  const Case cases[] = {
      {kLon, kLat, true, "1 positions by the grid"},
      {100.5, 35.0, false, "cannot be converted from the Tokyo datum to the JGD2000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const QString data = oneObservation(home, c.lon, c.lat);
    const QString out = home.file("converted.gpkg");
    QFile::remove(out);
    QProcess p;
    p.start(QStringLiteral(VANTREL_EXE), {"export-gis", "--data-folder", data, "--all", "--datum", "jgd2000", "-o", out});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QString::fromLatin1(c.says))) << err.toStdString();
    EXPECT_EQ(p.exitCode(), c.converted ? 0 : 2) << err.toStdString();
    EXPECT_EQ(QFileInfo::exists(out), c.converted);
    if (!c.converted) continue;
    const auto [x, y] = firstPoint(out);
    EXPECT_NEAR(x, c.lon - 12.0 / 3600, 1e-9);
    EXPECT_NEAR(y, c.lat + 10.0 / 3600, 1e-9);
  }
}

// Both ways, by the grid and by the three-parameter shift: JGD2000 to Tokyo undoes Tokyo
// to JGD2000; the formula moves a Tokyo position some 460 m, as the datums differ there.
TEST(GisDatum, BothWaysByGridAndByFormula) {
  TempHome home;
  ClearGrid clear;
  modTky2jgd::fill_ellipsoid_table();
  for (bool grid : {true, false}) {
    SCOPED_TRACE(grid ? "grid" : "formula");
    modTky2jgd::clear_par_grid();
    if (grid) modTky2jgd::LoadParFile(writeGrid(home));
    double lon = kLon, lat = kLat;
    bool byGrid = !grid;
    ASSERT_TRUE(shiftPosition(Datum::Tokyo, Datum::Jgd2000, lon, lat, &byGrid));
    EXPECT_EQ(byGrid, grid);
    if (grid) {
      EXPECT_NEAR(lon, kLon - 12.0 / 3600, 1e-12);
      EXPECT_NEAR(lat, kLat + 10.0 / 3600, 1e-12);
    } else {
      const double m = metres(kLon, kLat, lon, lat);
      EXPECT_GT(m, 400);
      EXPECT_LT(m, 520);
      EXPECT_GT(lat, kLat);
      EXPECT_LT(lon, kLon);
    }
    ASSERT_TRUE(shiftPosition(Datum::Jgd2000, Datum::Tokyo, lon, lat));
    EXPECT_NEAR(lon, kLon, 1e-10);
    EXPECT_NEAR(lat, kLat, 1e-10);
  }
}

// The survey's layers all move together, or not at all; writing positions under a datum
// they are not in is refused.
TEST(GisDatum, ASurveyMovesWholeAndIsNeverRelabelled) {
  TempHome home;
  ClearGrid clear;
  programState().language_mode = QStringLiteral("English");
  modTky2jgd::LoadParFile(writeGrid(home));
  ExportRequest req;
  // The JGD2000 position of the Tokyo position (kLon, kLat), inside the grid's squares.
  req.dataFolder = oneObservation(home, kLon - 12.0 / 3600, kLat + 10.0 / 3600);
  req.pointFiles = pointFilesOf(req.dataFolder);
  req.surveyDatum = Datum::Jgd2000;
  req.datum = Datum::Tokyo;
  req.output = home.file("tokyo.gpkg");
  Survey survey = collectSurvey(req);
  ASSERT_EQ(survey.datum, Datum::Jgd2000);
  const WriteResult relabel = writeSurvey(req, survey, false);
  EXPECT_FALSE(relabel.ok);
  EXPECT_TRUE(relabel.error.contains("cannot be written as Tokyo datum")) << relabel.error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(req.output));

  // A second point far outside the converted area: nothing moves.
  Survey mixed = survey;
  mixed.layers.front().features.push_back(mixed.layers.front().features.front());
  mixed.layers.front().features.back().x = {10.0};
  const DatumShift refused = shiftSurvey(mixed, Datum::Tokyo);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.error.contains("pts.csv")) << refused.error.toStdString();
  EXPECT_EQ(mixed.layers.front().features.front().x.front(), survey.layers.front().features.front().x.front());
  EXPECT_EQ(mixed.datum, Datum::Jgd2000);

  const DatumShift shifted = shiftSurvey(survey, Datum::Tokyo);
  ASSERT_TRUE(shifted.ok) << shifted.error.toStdString();
  EXPECT_EQ(shifted.byGrid, 1);
  const WriteResult w = writeSurvey(req, survey, false);
  ASSERT_TRUE(w.ok) << w.error.toStdString();
  const auto [x, y] = firstPoint(req.output);
  EXPECT_NEAR(x, kLon, 1e-9);
  EXPECT_NEAR(y, kLat, 1e-9);
}
