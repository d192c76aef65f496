// The sheets and the QGIS project: each registered sheet as a GeoTIFF whose corners are the
// registered ones and whose pixels are the sheet's (warped only when a datum shift moves
// its corners), the sheet image untouched; the project read back (every layer and raster
// by a relative path that resolves, in the map's order, each layer with its style); and an
// export stopped by a signal leaves no working folder.
#include "core/cp932.h"
#include "gis/datum_shift.h"
#include "gis/qgis_project.h"
#include "gis/sheet_export.h"
#include "platform/image_io.h"
#include "state/program_state.h"
#include "support/test_env.h"
#include "support/wait_until.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QXmlStreamReader>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <set>

#include <sys/stat.h>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

constexpr int kW = 300, kH = 200;

// A sheet: white, a red block in its upper-left corner and a blue one in its lower-right.
QImage sheetPicture() {
  QImage img(kW, kH, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      img.setPixel(x, y, qRgb(255, 0, 0));
      img.setPixel(kW - 1 - x, kH - 1 - y, qRgb(0, 0, 255));
    }
  return img;
}

struct SheetFolder {
  TempHome home;
  QString data;
  explicit SheetFolder(const char* setLine, const char* name = "coast") {
    data = home.file("sheetdata");
    QDir().mkpath(data + "/chisou_men");
    sheetPicture().save(data + "/" + name + ".BMP", "BMP");
    writeFileBytes(data + "/" + name + ".set", QByteArray(setLine) + "\r\n");
    writeFileBytes(data + "/chisou_men/pts.csv",
                   toCp932(QStringLiteral("1,13975500,3566000,120,砂岩,,N30E,45E,1*1,,走向傾斜,2,255,0,0,0,0,255,,,,,,0,\r\n"
                                          "1,13975400,3565900,,,,,,1*2,,線,2,0,0,0,0,0,0,,,,,,2,13975400,3565900,"
                                          "13975600,3566100,\r\n")));
  }
};

int runCommand(const QStringList& args, QString* err) {
  QProcess p;
  p.start(QStringLiteral(VANTREL_EXE), args);
  if (!p.waitForFinished(120000)) return -1;
  *err = QString::fromUtf8(p.readAllStandardError());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

std::unique_ptr<GDALDataset> openRaster(const QString& path) {
  GDALAllRegister();
  return std::unique_ptr<GDALDataset>(
      GDALDataset::Open(QFile::encodeName(path).constData(), GDAL_OF_RASTER | GDAL_OF_READONLY));
}

QString authority(GDALDataset& ds) {
  const OGRSpatialReference* srs = ds.GetSpatialRef();
  return srs && srs->GetAuthorityCode(nullptr) ? QString::fromLatin1(srs->GetAuthorityCode(nullptr)) : QString();
}

// The colour of the pixel at a position (the sheet's three bands, or a palette).
QRgb colourAt(GDALDataset& ds, double lon, double lat) {
  double gt[6];
  ds.GetGeoTransform(gt);
  const int px = static_cast<int>((lon - gt[0]) / gt[1]), py = static_cast<int>((lat - gt[3]) / gt[5]);
  if (px < 0 || py < 0 || px >= ds.GetRasterXSize() || py >= ds.GetRasterYSize()) return 0;
  int v[3] = {0, 0, 0};
  for (int b = 0; b < std::min(3, ds.GetRasterCount()); ++b) {
    GByte byte = 0;
    if (ds.GetRasterBand(b + 1)->RasterIO(GF_Read, px, py, 1, 1, &byte, 1, 1, GDT_Byte, 0, 0) != CE_None) return 0;
    v[b] = byte;
  }
  return qRgb(v[0], v[1], v[2]);
}

// The same BMP with the 124-byte header other programs write: the program reads it, GDAL
// does not.
QByteArray withLongHeader(const QByteArray& bmp) {
  const quint32 infoSize = qFromLittleEndian<quint32>(bmp.constData() + 14);
  QByteArray info = bmp.mid(14, infoSize);
  info.resize(124, '\0');
  qToLittleEndian<quint32>(124, info.data());
  const QByteArray pixels = bmp.mid(qFromLittleEndian<quint32>(bmp.constData() + 10));
  QByteArray out = bmp.left(14);
  qToLittleEndian<quint32>(static_cast<quint32>(14 + 124 + pixels.size()), out.data() + 2);
  qToLittleEndian<quint32>(14 + 124, out.data() + 10);
  return out + info + pixels;
}

QStringList hiddenWork(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(".gis-export");
}

}  // namespace

// The corners of both forms of the georeference file, as registered; the pixels copied
// one for one; the sheet image as it was.
TEST(SheetGeoTiff, CornersAsRegisteredAndPixelsCopied) {
  struct Case {
    const char* setLine;
    double west, north, east, south;
    bool longHeader = false;  // a picture GDAL cannot read itself
  };
  const Case cases[] = {
      {"E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,20", 139.75, 35 + 40.0 / 60, 139 + 46.0 / 60, 35 + 39 / 60.0 + 20 / 3600.0},
      {"139,45,30.5,35,40,0,139,46,10,35,39,40", 139 + 45 / 60.0 + 30.5 / 3600, 35 + 40.0 / 60, 139 + 46 / 60.0 + 10 / 3600.0,
       35 + 39 / 60.0 + 40 / 3600.0},
      {"E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,20", 139.75, 35 + 40.0 / 60, 139 + 46.0 / 60, 35 + 39 / 60.0 + 20 / 3600.0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setLine) + (c.longHeader ? " (124-byte header)" : ""));
    SheetFolder s(c.setLine);
    if (c.longHeader) {
      writeFileBytes(s.data + "/coast.BMP", withLongHeader(fileBytes(s.data + "/coast.BMP")));
      ASSERT_FALSE(openRaster(s.data + "/coast.BMP")) << "GDAL reads it itself: the case shows nothing";
      ASSERT_FALSE(loadImage(s.data + "/coast.BMP").isNull());
    }
    const QByteArray before = fileBytes(s.data + "/coast.BMP");
    const QString out = s.home.file("tifs");
    QDir().mkpath(out);
    QString err;
    ASSERT_EQ(runCommand({"export-sheets", "--data-folder", s.data, "--datum", "tokyo", "-o", out}, &err), 0)
        << err.toStdString();
    EXPECT_EQ(fileBytes(s.data + "/coast.BMP"), before);
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"coast.tif"});
    auto ds = openRaster(out + "/coast.tif");
    ASSERT_TRUE(ds);
    EXPECT_EQ(authority(*ds), "4301");
    ASSERT_EQ(ds->GetRasterXSize(), kW);
    ASSERT_EQ(ds->GetRasterYSize(), kH);
    double gt[6];
    ASSERT_EQ(ds->GetGeoTransform(gt), CE_None);
    EXPECT_EQ(gt[2], 0);
    EXPECT_EQ(gt[4], 0);
    // Within a tenth of a pixel at every corner.
    EXPECT_NEAR(gt[0], c.west, 0.1 * std::abs(gt[1]));
    EXPECT_NEAR(gt[3], c.north, 0.1 * std::abs(gt[5]));
    EXPECT_NEAR(gt[0] + kW * gt[1], c.east, 0.1 * std::abs(gt[1]));
    EXPECT_NEAR(gt[3] + kH * gt[5], c.south, 0.1 * std::abs(gt[5]));
    // No resampling: every pixel is the sheet's.
    ASSERT_GE(ds->GetRasterCount(), 3);
    const QImage want = sheetPicture();
    std::vector<GByte> band(static_cast<size_t>(kW * kH));
    int differ = 0;
    for (int b = 0; b < 3; ++b) {
      ASSERT_EQ(ds->GetRasterBand(b + 1)->RasterIO(GF_Read, 0, 0, kW, kH, band.data(), kW, kH, GDT_Byte, 0, 0), CE_None);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const QRgb p = want.pixel(x, y);
          const int v = b == 0 ? qRed(p) : b == 1 ? qGreen(p) : qBlue(p);
          differ += band[static_cast<size_t>(y * kW + x)] != v;
        }
    }
    EXPECT_EQ(differ, 0);
  }
}

// The hemisphere letters of the georeference file: a sheet south of the equator or west of
// Greenwich has its corners there, north above south.
TEST(SheetGeoTiff, CornersOfEveryHemisphere) {
  struct Case {
    const char* setLine;
    double west, north, east, south;
  };
  const Case cases[] = {
      {"E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,20", 139.75, 35 + 40 / 60.0, 139 + 46 / 60.0, 35 + 39 / 60.0 + 20 / 3600.0},
      {"E,139,45,0,S,35,39,20,E,139,46,0,S,35,40,0", 139.75, -(35 + 39 / 60.0 + 20 / 3600.0), 139 + 46 / 60.0,
       -(35 + 40 / 60.0)},
      {"W,70,30,0,S,33,20,0,W,70,29,0,S,33,21,0", -70.5, -(33 + 20 / 60.0), -(70 + 29 / 60.0), -(33 + 21 / 60.0)},
      {"W,0,0,30,N,0,0,20,E,0,0,30,S,0,0,20", -30 / 3600.0, 20 / 3600.0, 30 / 3600.0, -20 / 3600.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setLine);
    SheetFolder s(c.setLine);
    const gis::SheetScan scan = gis::registeredSheets(s.data);
    EXPECT_TRUE(scan.problems.isEmpty()) << scan.problems.join(' ').toStdString();
    ASSERT_EQ(scan.sheets.size(), 1u);
    const gis::RegisteredSheet& sheet = scan.sheets[0];
    EXPECT_NEAR(sheet.west, c.west, 1e-9);
    EXPECT_NEAR(sheet.north, c.north, 1e-9);
    EXPECT_NEAR(sheet.east, c.east, 1e-9);
    EXPECT_NEAR(sheet.south, c.south, 1e-9);
    EXPECT_GT(sheet.north, sheet.south);
  }
}

// Written in the other datum, the sheet is warped: its red corner lies where the program's
// shift puts the sheet's corner, in JGD2000.
TEST(SheetGeoTiff, AnotherDatumWarpsTheSheetToWhereTheShiftPutsIt) {
  SheetFolder s("E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,20");
  const QString out = s.home.file("tifs");
  QDir().mkpath(out);
  QString err;
  ASSERT_EQ(runCommand({"export-sheets", "--data-folder", s.data, "--datum", "jgd2000", "-o", out}, &err), 0)
      << err.toStdString();
  auto ds = openRaster(out + "/coast.tif");
  ASSERT_TRUE(ds);
  EXPECT_EQ(authority(*ds), "4612");
  const double dLon = (1.0 / 60) / kW, dLat = (40.0 / 3600) / kH;
  struct Probe {
    double u, v;  // pixels of the sheet
    QRgb colour;
  };
  const Probe probes[] = {{5, 5, qRgb(255, 0, 0)}, {kW - 5, kH - 5, qRgb(0, 0, 255)}, {kW / 2.0, kH / 2.0, qRgb(255, 255, 255)}};
  for (const Probe& p : probes) {
    double lon = 139.75 + p.u * dLon, lat = 35 + 40.0 / 60 - p.v * dLat;
    ASSERT_TRUE(gis::shiftPosition(gis::Datum::Tokyo, gis::Datum::Jgd2000, lon, lat));
    EXPECT_EQ(colourAt(*ds, lon, lat), p.colour) << p.u << " " << p.v;
    // Where the sheet was before the shift there is something else (some 30 pixels off).
    double oldLon = 139.75 + p.u * dLon, oldLat = 35 + 40.0 / 60 - p.v * dLat;
    if (p.colour != qRgb(255, 255, 255)) {
      EXPECT_NE(colourAt(*ds, oldLon, oldLat), p.colour) << p.u << " " << p.v;
    }
  }
}

// The project beside the GeoPackage: read back from its zip, every path relative and
// resolving, the layers in the map's order, every vector layer with a style.
TEST(QgisProject, EveryLayerAndSheetByARelativePathInTheMapsOrder) {
  SheetFolder s("E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,20");
  const QString folder = s.home.file("gis");
  QDir().mkpath(folder);
  QString err;
  ASSERT_EQ(runCommand({"export-gis", "--data-folder", s.data, "--all", "-o", folder + "/survey.gpkg", "--project"}, &err), 0)
      << err.toStdString();
  // Moved elsewhere whole, the project still finds everything: its paths are relative.
  const QString moved = s.home.file("moved");
  ASSERT_TRUE(QDir().rename(folder, moved));

  // (braces: GDAL knows a zip by its extension otherwise)
  const QByteArray zipPath = "/vsizip/{" + QFile::encodeName(moved + "/survey.qgz") + "}/survey.qgs";
  VSIStatBufL st;
  ASSERT_EQ(VSIStatL(zipPath.constData(), &st), 0) << "survey.qgs inside survey.qgz";
  QByteArray qgs(static_cast<qsizetype>(st.st_size), '\0');
  VSILFILE* f = VSIFOpenL(zipPath.constData(), "rb");
  ASSERT_TRUE(f);
  EXPECT_EQ(VSIFReadL(qgs.data(), 1, static_cast<size_t>(qgs.size()), f), static_cast<size_t>(qgs.size()));
  VSIFCloseL(f);

  QXmlStreamReader xml(qgs);
  QStringList treeOrder, styled;
  struct Source {
    QString name, path;
    bool raster;
  };
  std::vector<Source> sources;
  QString currentName, currentType, currentPath, currentId;
  std::map<QString, QString> treeIds, layerIds;  // by layer name
  bool relativePaths = false, inAbsolute = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const auto n = xml.name();
      // Layers by their table or sheet (the project names them in the survey's language).
      const auto tableOf = [](const QString& source) {
        return source.contains(QLatin1String("layername=")) ? source.section(QStringLiteral("layername="), 1)
                                                            : QFileInfo(source).completeBaseName();
      };
      if (n == QLatin1String("layer-tree-layer")) treeOrder << tableOf(xml.attributes().value("source").toString());
      if (n == QLatin1String("layer-tree-layer"))
        treeIds[xml.attributes().value("name").toString()] = xml.attributes().value("id").toString();
      if (n == QLatin1String("id")) currentId = xml.readElementText();
      if (n == QLatin1String("maplayer")) currentType = xml.attributes().value("type").toString();
      if (n == QLatin1String("datasource")) currentPath = xml.readElementText();
      if (n == QLatin1String("layername")) currentName = xml.readElementText();
      if (n == QLatin1String("renderer-v2")) styled << currentPath.section(QStringLiteral("layername="), 1);
      if (n == QLatin1String("Absolute")) inAbsolute = true;
    } else if (xml.isCharacters() && inAbsolute) {
      relativePaths = xml.text().trimmed() == QLatin1String("false");
      inAbsolute = false;
    } else if (xml.isEndElement() && xml.name() == QLatin1String("maplayer")) {
      sources.push_back({currentName, currentPath, currentType == QLatin1String("raster")});
      layerIds[currentName] = currentId;
    }
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_TRUE(relativePaths);
  // The map's order: points (their labels over their symbols over those without a drawing),
  // lines, then the sheets.
  const QStringList points{"points", "points", "points|subset=\"map_sym\" IS NULL OR \"map_sym\" = ''"};
  EXPECT_EQ(treeOrder, points + QStringList({"lines", "coast"}));
  EXPECT_EQ(styled, points + QStringList({"lines"}));
  // Each entry of the layer tree names its own layer, by an id no other layer has.
  EXPECT_EQ(treeIds, layerIds);
  std::set<QString> distinct;
  for (const auto& [name, id] : layerIds) distinct.insert(id);
  EXPECT_EQ(distinct.size(), layerIds.size());
  ASSERT_EQ(layerIds.size(), 5u);
  ASSERT_EQ(sources.size(), 5u);
  GDALAllRegister();
  for (const Source& src : sources) {
    SCOPED_TRACE(src.path.toStdString());
    EXPECT_TRUE(src.path.startsWith("./")) << "relative";
    const QString file = moved + "/" + src.path.section('|', 0, 0).mid(2);
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(file).constData(),
                                                      (src.raster ? GDAL_OF_RASTER : GDAL_OF_VECTOR) | GDAL_OF_READONLY));
    ASSERT_TRUE(ds);
    if (src.raster) {
      EXPECT_EQ(ds->GetRasterXSize(), kW);
    } else {
      const QString layer = src.path.section("layername=", 1).section('|', 0, 0);
      ASSERT_TRUE(ds->GetLayerByName(layer.toUtf8().constData())) << layer.toStdString();
      // Named in either language as the survey's (the points' other layers after it).
      EXPECT_TRUE(src.name.startsWith(gis::layerCaption(layer, true)) || src.name.startsWith(gis::layerCaption(layer, false)))
          << src.name.toStdString();
    }
  }
}

// The projected system a survey is drawn in: the UTM zone of its middle, in the survey's own
// datum where EPSG has the zone, a southern zone (WGS 84's, false northing 10,000 km) south
// of the equator.
TEST(QgisProject, TheZoneOfTheSurveysMiddle) {
  const struct Case {
    const char* name;
    int geographic;
    double lon, lat;
    int epsg, zone;
    bool south;
    double northing;  // of the middle itself, in the zone
  } cases[] = {
      {"Tokyo datum, Kanto", 4301, 139.76, 35.66, 3095, 54, false, 3.947e6},
      {"JGD2000, Kyushu", 4612, 130.4, 33.6, 3098, 52, false, 3.718e6},
      {"JGD2000 south of the equator", 4612, 139.76, -20.0, 32754, 54, true, 7.788e6},
      {"south, New South Wales", 4612, 151.2, -33.9, 32756, 56, true, 6.247e6},
      {"north, outside Japan's zones", 4612, 10.0, 50.0, 32632, 32, false, 5.540e6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const gis::ProjectedZone z = gis::projectedZoneOf(c.geographic, c.lon, c.lat);
    EXPECT_EQ(z.epsg, c.epsg);
    EXPECT_EQ(z.zone, c.zone);
    EXPECT_EQ(z.south, c.south);
    EXPECT_EQ(z.centralMeridian, c.zone * 6 - 183);
    double x = 0, y = 0;
    gis::zonePosition(z, c.lon, c.lat, x, y);
    EXPECT_NEAR(y, c.northing, 2e3);
    EXPECT_GT(x, 160e3);
    EXPECT_LT(x, 840e3);
  }
}

// Stopped by a signal in the middle of the export (the sheet image is a pipe nothing
// writes, so the export waits there with its working folder made), the program leaves
// neither the working folder nor any output.
TEST(InterruptedGisExport, ASignalLeavesNoWorkingFolder) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    SheetFolder s("E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,20", "stuck");
    QFile::remove(s.data + "/stuck.BMP");
    ASSERT_EQ(mkfifo(QFile::encodeName(s.data + "/stuck.BMP").constData(), 0600), 0);
    const QString out = s.home.file("gis");
    QDir().mkpath(out);
    QProcess p;
    p.start(QStringLiteral(VANTREL_EXE), {"export-gis", "--data-folder", s.data, "--all", "-o", out + "/survey.gpkg", "--project"});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(test::waitUntil([&] { return !hiddenWork(out).isEmpty(); }, test::Work::Process))
        << QString::fromUtf8(p.readAllStandardError()).toStdString();
    ::kill(static_cast<pid_t>(p.processId()), sig);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "ended by the signal";
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  }
}

// The GeoTIFFs of the sheets are one set: a refusal of any one of them leaves every older
// GeoTIFF as it was and names the refused one.
TEST(SheetGeoTiff, ARefusedFileOfTheSetLeavesEveryOlderSheet) {
  programState().language_mode = QStringLiteral("English");
  SheetFolder s("E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,20");
  sheetPicture().save(s.data + "/bay.BMP", "BMP");
  writeFileBytes(s.data + "/bay.set", "E,139,46,0,N,35,40,0,E,139,47,0,N,35,39,20\r\n");
  gis::SheetsRequest req;
  req.dataFolder = s.data;
  req.outputFolder = s.home.file("tifs");
  const gis::SheetScan scan = gis::registeredSheets(req.dataFolder);
  const QStringList places = gis::sheetOutputFiles(req, scan);
  ASSERT_EQ(places.size(), 2);
  for (const QString& place : places) writeFileBytes(place, "earlier " + QFileInfo(place).fileName().toUtf8());
  for (const QString& place : places) {
    SCOPED_TRACE(place.toStdString());
    const test::RefusedSaves refused(place, 1);
    const gis::WriteResult w = gis::writeSheets(req, scan, true);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(refused.refusals(), 1);
    EXPECT_TRUE(w.error.startsWith("The file could not be replaced: " + place + "\n")) << w.error.toStdString();
    EXPECT_EQ(QDir(req.outputFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"bay.tif", "coast.tif"}));
    for (const QString& p : places) EXPECT_EQ(fileBytes(p), "earlier " + QFileInfo(p).fileName().toUtf8());
  }
}

// The sheets command's refusals: each says why on standard error, and nothing is written
// (an existing GeoTIFF is replaced only with --overwrite).
TEST(SheetGeoTiff, TheCommandRefusesWithAReason) {
  SheetFolder s("E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,20");
  const QString out = s.home.file("tifs");
  QDir().mkpath(out);
  const QString empty = s.home.file("nosheets");
  QDir().mkpath(empty);
  writeFileBytes(out + "/coast.tif", "an older sheet");
  struct Bad {
    QStringList args;
    const char* says;
  };
  const Bad bad[] = {
      {{"--data-folder", empty, "-o", out}, "no registered sheet"},
      {{"--data-folder", s.data, "-o", out}, "--overwrite"},
      {{"--data-folder", s.data, "-o", s.home.file("missing")}, "output folder does not exist"},
      {{"--data-folder", s.data, "--datum", "wgs84", "-o", out}, "--datum"},
      {{"-o", out}, "--data-folder"},
  };
  for (const Bad& b : bad) {
    QString err;
    EXPECT_EQ(runCommand(QStringList{"export-sheets"} + b.args, &err), 2) << b.says;
    EXPECT_TRUE(err.contains(QString::fromLatin1(b.says))) << b.says << ": " << err.toStdString();
    EXPECT_EQ(fileBytes(out + "/coast.tif"), QByteArray("an older sheet")) << b.says;
  }
  QString err;
  ASSERT_EQ(runCommand({"export-sheets", "--data-folder", s.data, "-o", out, "--overwrite"}, &err), 0) << err.toStdString();
  EXPECT_TRUE(openRaster(out + "/coast.tif"));
}
