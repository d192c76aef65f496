// Journey: the survey to the field on a phone and back. Two points entered on the map, the
// export window writing the folder for the field, the GeoPackage edited as QField would
// (a strike changed, a point deleted, a point added, a boundary drawn), then "GISから取り込み" from the file
// menu: the preview changes nothing, the import asks before it removes the deleted point,
// and the point file holds the field's edits; the window and its menu item follow English.
#include "day.h"

#include "core/cp932.h"
#include "gis/gis_export_window.h"
#include "gis/gis_import_window.h"
#include "points/point_record.h"
#include "points/point_table.h"
#include "state/program_state.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

const std::array<Corner, 4> kFieldCorners{{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"},
                                           {"N", "35", "39", "20"}}};

class FieldPhoneJourney : public Day {
 protected:
  // The folder for the field written through the export window; its package in `gpkg`.
  void exportForTheField(frm_main& m, QString* gpkg) {
    const QString phone = program("phone");
    chooseMenu({m.menu_file}, m.menu_gis_export);
    auto* out = taskWindow<gis::GisExportWindow>("GisExport");
    ASSERT_TRUE(out && out->isVisible());
    click(out->forField);
    answerFolder(phone);
    click(out->exportButton);
    ASSERT_EQ(newMessages().size(), 1);
    closeByTitleBar(out);
    *gpkg = phone + "/survey.gpkg";
  }
  // The import window opened from the File menu with `gpkg` chosen through its browse button;
  // null when it did not show.
  gis::GisImportWindow* importWindowWith(frm_main& m, const QString& gpkg) {
    chooseMenu({m.menu_file}, m.menu_gis_import);
    auto* w = taskWindow<gis::GisImportWindow>("GisImport");
    if (!w || !w->isVisible()) return nullptr;
    answerFile(gpkg);
    click(w->browse);
    return w;
  }
  // Clicks `button` of the import window and waits for its plan (made on a worker thread).
  bool clickAndPlan(gis::GisImportWindow* w, QPushButton* button) {
    click(button);
    return QTest::qWaitFor([&] { return !w->planning(); }, 60000);
  }
  // A fault added in the field through plain GDAL, with the identity the form gives ("": none)
  // and, where given, its strike and dip.
  static void addFault(const QString& gpkg, const char* uid, const char* strike = nullptr, const char* dip = nullptr) {
    GDALAllRegister();
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_TRUE(ds);
    OGRLayer* l = ds->GetLayerByName("points");
    ASSERT_TRUE(l);
    OGRFeature added(l->GetLayerDefn());
    if (*uid) added.SetField("uid", uid);
    added.SetField("target", "断層");
    if (strike) added.SetField("strike_txt", strike);
    if (dip) added.SetField("dip_txt", dip);
    added.SetGeometryDirectly(new OGRPoint(139.7555, 35.6640));
    ASSERT_EQ(l->CreateFeature(&added), OGRERR_NONE);
  }
};

TEST_F(FieldPhoneJourney, ToThePhoneAndBackThroughTheFileMenu) {
  frm_main& m = startOnSheet("coast", kFieldCorners);
  newPoint(canvasPixel(13975600, 3566200), m.mnu_sinki,
           {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "12"});
  newPoint(canvasPixel(13975800, 3566000), m.mnu_sinki,
           {"130", QString::fromUtf8("泥岩"), QString::fromUtf8("地層面"), "N40E", "20W", "13"});
  EXPECT_EQ(newMessages(), QStringList{});
  const QStringList points = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(points.size(), 2);

  // Out: the folder for the field.
  const QString phone = program("phone");
  chooseMenu({m.menu_file}, m.menu_gis_export);
  auto* out = taskWindow<gis::GisExportWindow>("GisExport");
  ASSERT_TRUE(out && out->isVisible());
  click(out->forField);
  ASSERT_TRUE(out->forField->isChecked());
  EXPECT_FALSE(out->shapefiles->isEnabled());
  answerFolder(phone);
  click(out->exportButton);
  const QStringList exported = newMessages();
  ASSERT_EQ(exported.size(), 1);
  EXPECT_TRUE(exported[0].startsWith(QString::fromUtf8("書き出しました: "))) << exported[0].toStdString();
  const QString gpkg = phone + "/survey.gpkg";
  ASSERT_TRUE(QFileInfo(phone + "/survey.qgz").isFile());
  ASSERT_TRUE(QFileInfo(phone + "/survey_sheets/coast.tif").isFile());
  closeByTitleBar(out);

  // In the field: the first point's strike corrected, the second deleted, one added.
  {
    GDALAllRegister();
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_TRUE(ds);
    OGRLayer* l = ds->GetLayerByName("points");
    ASSERT_TRUE(l);
    long long first = -1, second = -1;
    for (auto& f : *l) (QString::fromUtf8(f->GetFieldAsString("meas_no")) == "12" ? first : second) = f->GetFID();
    std::unique_ptr<OGRFeature> f(l->GetFeature(first));
    ASSERT_TRUE(f);
    f->SetField("strike_txt", "N20W");
    ASSERT_EQ(l->SetFeature(f.get()), OGRERR_NONE);
    ASSERT_EQ(l->DeleteFeature(second), OGRERR_NONE);
    // New features carry the identity the form's default gives them.
    OGRFeature added(l->GetLayerDefn());
    added.SetField("uid", "{6f1c2a57-0d7e-4c4e-9b0a-1d2e3f405162}");
    added.SetField("target", "断層");
    added.SetField("strike_txt", "N80E");
    added.SetField("dip_txt", "70N");
    added.SetGeometryDirectly(new OGRPoint(139.7555, 35.6640));
    ASSERT_EQ(l->CreateFeature(&added), OGRERR_NONE);
    // A boundary drawn in the lines layer.
    OGRLayer* lines = ds->GetLayerByName("lines");
    ASSERT_TRUE(lines);
    OGRFeature drawn(lines->GetLayerDefn());
    drawn.SetField("uid", "{0a9b8c7d-6e5f-4a3b-8c2d-1e0f9a8b7c6d}");
    auto* boundary = new OGRLineString;
    boundary->addPoint(139.7550, 35.6630);
    boundary->addPoint(139.7560, 35.6645);
    drawn.SetGeometryDirectly(boundary);
    ASSERT_EQ(lines->CreateFeature(&drawn), OGRERR_NONE);
  }

  // Back: the import window from the file menu.
  const Tree before = everything();
  chooseMenu({m.menu_file}, m.menu_gis_import);
  auto* w = taskWindow<gis::GisImportWindow>("GisImport");
  ASSERT_TRUE(w && w->isVisible());
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("GISから取り込み"));
  EXPECT_EQ(w->pointFile->currentText(), QStringLiteral("points.csv"));
  answerFile(gpkg);
  click(w->browse);
  EXPECT_EQ(w->gpkg->text(), gpkg);
  // The plan is made on a worker thread; the window stays with the user meanwhile.
  auto planned = [&] { return QTest::qWaitFor([&] { return !w->planning(); }, 60000); };
  click(w->previewButton);
  ASSERT_TRUE(planned());
  EXPECT_EQ(w->progress->value(), 100) << "the bar says the plan is made";
  EXPECT_TRUE(w->previewButton->isEnabled());
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_TRUE(w->report->toPlainText().contains(QString::fromUtf8("まだ何も変えていません"))) << w->report->toPlainText().toStdString();
  EXPECT_EQ(changes(before, everything()), QStringList{}) << "the preview changes nothing";

  ASSERT_EQ(w->plansMade(), 1);
  answerMessage(MsgAnswer::Yes);  // remove the point deleted in the field
  click(w->importButton);  // the plan previewed, applied on the worker without reading the package again
  ASSERT_TRUE(planned());
  EXPECT_EQ(w->plansMade(), 1);
  EXPECT_EQ(w->progress->value(), 100);
  const QStringList said = newMessages();
  ASSERT_EQ(said.size(), 2);
  EXPECT_TRUE(said[0].contains(QString::fromUtf8("GISで削除されています")) && said[0].contains("*13")) << said[0].toStdString();
  EXPECT_TRUE(said[1].startsWith(QString::fromUtf8("取り込みました:"))) << said[1].toStdString();
  EXPECT_TRUE(said[1].contains(QStringLiteral("(lines "))) << said[1].toStdString();
  const QStringList after = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(after.size(), 3);
  QStringList expectedFirst = points[0].split(',');
  expectedFirst[6] = "N20W";
  EXPECT_EQ(after[0], expectedFirst.join(','));
  const PointRecord added = parsePointLine(after[1]).rec;
  EXPECT_EQ(added.target, QString::fromUtf8("断層"));
  EXPECT_EQ(added.strike, QStringLiteral("N80E"));
  // A registration number of the program's rule, but no measurement number a clinometer
  // record could claim.
  EXPECT_FALSE(added.number.contains('*')) << added.number.toStdString();
  EXPECT_FALSE(added.number.isEmpty());
  EXPECT_NE(added.registrationNumber(), parsePointLine(points[1]).rec.registrationNumber());
  // The boundary is a line of the point file, and the map holds it with its vertices.
  const PointRecord line = parsePointLine(after[2]).rec;
  EXPECT_EQ(line.symbol, QString::fromUtf8("線"));
  EXPECT_FALSE(line.number.contains('*')) << line.number.toStdString();
  ASSERT_EQ(pointTable().count(), 3);
  const auto& shown = std::as_const(pointTable()).at(3);
  ASSERT_EQ(shown.vertexCount(), 2);
  EXPECT_NEAR(shown.vx[1], 13975600, 1e-6);
  EXPECT_NEAR(shown.vy[1], 3566450, 1e-6);
  QStringList changed = changes(before, everything());
  changed.sort();
  // What was taken in is remembered beside the point file; the package is left as it was.
  EXPECT_EQ(changed, QStringList({"+data/chisou_men/field_ids/points.csv", "~data/chisou_men/csv/points.csv",
                                  "~data/chisou_men/points.csv"}));

  // In English: the window and its menu item follow.
  chooseMenu({m.menu_file, m.menu_Language}, m.menu_English);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Import from GIS"));
  EXPECT_EQ(w->importButton->text(), QStringLiteral("Import"));
  EXPECT_EQ(m.menu_gis_import->text(), QStringLiteral("Import from GIS"));
  // The same GeoPackage again: nothing to change.
  const Tree twice = everything();
  click(w->importButton);
  ASSERT_TRUE(planned());
  const QStringList again = newMessages();
  ASSERT_EQ(again.size(), 1);
  EXPECT_TRUE(again[0].contains("Nothing to change.")) << again[0].toStdString();
  EXPECT_EQ(changes(twice, everything()), QStringList{});

  // Changed on both sides: the dip in both, the stratum in the program only. The window asks
  // about the dip alone, naming both values; Yes takes the GIS's dip, the program's stratum stays.
  {
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_TRUE(ds);
    OGRLayer* l = ds->GetLayerByName("points");
    for (auto& f : *l)
      if (QString::fromUtf8(f->GetFieldAsString("meas_no")) == "12") {
        f->SetField("dip_txt", "35E");
        ASSERT_EQ(l->SetFeature(f.get()), OGRERR_NONE);
      }
  }
  QStringList program = cp932Lines(pointFile("points.csv"));
  QStringList edited = program[0].split(',');
  edited[4] = QString::fromUtf8("礫岩");
  edited[7] = "32E";
  program[0] = edited.join(',');
  writeLines(pointFile("points.csv"), program);
  answerMessage(MsgAnswer::Yes);
  click(w->importButton);
  ASSERT_TRUE(planned());
  const QStringList asked = newMessages();
  ASSERT_EQ(asked.size(), 2);
  EXPECT_TRUE(asked[0].contains("changed in the program and in the GIS") && asked[0].contains("*12")) << asked[0].toStdString();
  EXPECT_TRUE(asked[0].contains("dip_txt: program \"32E\", GIS \"35E\"")) << asked[0].toStdString();
  EXPECT_FALSE(asked[0].contains("stratum")) << asked[0].toStdString();
  EXPECT_TRUE(asked[1].contains("the GIS's taken")) << asked[1].toStdString();
  QStringList expected = edited;
  expected[7] = "35E";
  EXPECT_EQ(cp932Lines(pointFile("points.csv")).value(0), expected.join(','));
}

// A change left half-done whose record can no longer be proven (here, an unreadable journal
// beside a hidden newer point file): the window names the files and asks; Yes sets the change
// aside and the import goes on.
TEST_F(FieldPhoneJourney, AnUnprovenChangeIsNamedAndSetAsideOnTheUsersWord) {
  frm_main& m = startOnSheet("coast", kFieldCorners);
  newPoint(canvasPixel(13975600, 3566200), m.mnu_sinki,
           {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "12"});
  EXPECT_EQ(newMessages(), QStringList{});
  QString gpkg;
  ASSERT_NO_FATAL_FAILURE(exportForTheField(m, &gpkg));
  ASSERT_NO_FATAL_FAILURE(addFault(gpkg, "{3c2b1a09-8f7e-4d6c-9b5a-0e1f2d3c4b5a}"));
  const QString journal = data("chisou_men/field_ids/.journal");
  ASSERT_TRUE(QDir().mkpath(journal));
  QFile::setPermissions(journal, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  test::writeFileBytes(journal + "/journal", "vantrel journal 3\ntoken 0123456789abcdef\nup 3\nroot .\nfile 0 chisou_men%2Fpoints.csv =chisou_men%2Fpoints.csv\nedited by hand\n");
  test::writeFileBytes(journal + "/committed", "");
  test::writeFileBytes(data("chisou_men/.points.csv.0123456789abcdef"), "newer");

  auto* w = importWindowWith(m, gpkg);
  ASSERT_TRUE(w);
  answerMessage(MsgAnswer::Yes);
  ASSERT_TRUE(clickAndPlan(w, w->importButton));
  const QStringList said = newMessages();
  ASSERT_EQ(said.size(), 2);
  EXPECT_TRUE(said[0].contains(pointFile("points.csv")) && said[0].contains(QString::fromUtf8("脇に置いて"))) << said[0].toStdString();
  EXPECT_TRUE(said[1].startsWith(QString::fromUtf8("取り込みました:")) && said[1].contains(data("set_aside/"))) << said[1].toStdString();
  EXPECT_TRUE(QFileInfo(data("set_aside")).isDir());
  EXPECT_FALSE(QFileInfo::exists(journal));
  EXPECT_FALSE(QFileInfo::exists(data("chisou_men/.points.csv.0123456789abcdef")));
  ASSERT_EQ(cp932Lines(pointFile("points.csv")).size(), 2);
}

// Cancel while the preview is being planned: the plan stops, the window says it was
// cancelled, nothing is changed, and the next Import plans afresh and imports.
TEST_F(FieldPhoneJourney, CancelStopsThePreviewAndChangesNothing) {
  frm_main& m = startOnSheet("coast", kFieldCorners);
  newPoint(canvasPixel(13975600, 3566200), m.mnu_sinki,
           {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "12"});
  EXPECT_EQ(newMessages(), QStringList{});
  QString gpkg;
  ASSERT_NO_FATAL_FAILURE(exportForTheField(m, &gpkg));
  ASSERT_NO_FATAL_FAILURE(addFault(gpkg, "{3c2b1a09-8f7e-4d6c-9b5a-0e1f2d3c4b5a}"));

  const Tree before = everything();
  auto* w = importWindowWith(m, gpkg);
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->cancelButton->isEnabled()) << "nothing to cancel yet";

  // The worker held back until Cancel is clicked, so the click lands while the plan is under way.
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  pool->setMaxThreadCount(1);
  QSemaphore go;
  pool->start([&go] { go.acquire(); });
  click(w->previewButton);
  EXPECT_TRUE(w->planning());
  EXPECT_FALSE(w->previewButton->isEnabled());
  EXPECT_FALSE(w->importButton->isEnabled());
  ASSERT_TRUE(w->cancelButton->isEnabled());
  click(w->cancelButton);
  go.release();
  const bool stopped = QTest::qWaitFor([&] { return !w->planning(); }, 60000);
  pool->waitForDone();
  pool->setMaxThreadCount(threads);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(w->report->toPlainText(), QString::fromUtf8("取り消しました"));
  EXPECT_EQ(newMessages(), QStringList{}) << "a cancel is no error to be told about";
  EXPECT_EQ(w->progress->value(), 0);
  EXPECT_TRUE(w->previewButton->isEnabled());
  EXPECT_TRUE(w->importButton->isEnabled());
  EXPECT_FALSE(w->cancelButton->isEnabled());
  EXPECT_EQ(changes(before, everything()), QStringList{});

  // The cancelled plan is none: Import plans again and then imports.
  click(w->importButton);
  EXPECT_TRUE(w->planning());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->planning(); }, 60000));
  const QStringList said = newMessages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].startsWith(QString::fromUtf8("取り込みました:"))) << said[0].toStdString();
  ASSERT_EQ(cp932Lines(pointFile("points.csv")).size(), 2);
}

// A package previewed in the import window, then the folder for the field exported with its
// GeoTIFF sheet, in the same program, twice: the reading leaves nothing behind that the
// export's own libraries meet.
TEST_F(FieldPhoneJourney, APreviewThenTheExportForTheFieldTwiceInOneProgram) {
  frm_main& m = startOnSheet("coast", kFieldCorners);
  newPoint(canvasPixel(13975600, 3566200), m.mnu_sinki,
           {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "12"});
  EXPECT_EQ(newMessages(), QStringList{});
  QString gpkg;
  ASSERT_NO_FATAL_FAILURE(exportForTheField(m, &gpkg));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto* w = importWindowWith(m, gpkg);
    ASSERT_TRUE(w);
    ASSERT_TRUE(clickAndPlan(w, w->previewButton));
    EXPECT_EQ(newMessages(), QStringList{});
    EXPECT_TRUE(w->report->toPlainText().contains(QString::fromUtf8("まだ何も変えていません"))) << w->report->toPlainText().toStdString();
    closeByTitleBar(w);

    const QString folder = program(QStringLiteral("again%1").arg(round));
    chooseMenu({m.menu_file}, m.menu_gis_export);
    auto* out = taskWindow<gis::GisExportWindow>("GisExport");
    ASSERT_TRUE(out && out->isVisible());
    if (!out->forField->isChecked()) click(out->forField);
    out->output->clear();  // a new folder, chosen when Export is clicked
    answerFolder(folder);
    click(out->exportButton);
    const QStringList said = newMessages();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(QString::fromUtf8("書き出しました: "))) << said[0].toStdString();
    EXPECT_TRUE(QFileInfo(folder + "/survey.gpkg").isFile()) << said[0].toStdString() << QDir(folder).entryList().join(' ').toStdString();
    EXPECT_TRUE(QFileInfo(folder + "/survey_sheets/coast.tif").isFile());
    closeByTitleBar(out);
  }
}

// A point saved from the panel with no measurement number carries "*" at the end of its
// number; changed in the field and at home, the import finds it as the map does and asks,
// naming both values.
TEST_F(FieldPhoneJourney, APanelPointWithoutMeasurementNumberChangedOnBothSidesIsAsked) {
  frm_main& m = startOnSheet("coast", kFieldCorners);
  newPoint(canvasPixel(13975600, 3566200), m.mnu_sinki,
           {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", ""});
  EXPECT_EQ(newMessages(), QStringList{});
  const QStringList points = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(points.size(), 1);
  const QString number = parsePointLine(points[0]).rec.number;
  ASSERT_TRUE(number.endsWith('*')) << number.toStdString();
  QString gpkg;
  ASSERT_NO_FATAL_FAILURE(exportForTheField(m, &gpkg));
  {
    GDALAllRegister();
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_TRUE(ds);
    OGRLayer* l = ds->GetLayerByName("points");
    for (auto& f : *l) {
      f->SetField("strike_txt", "N25W");
      ASSERT_EQ(l->SetFeature(f.get()), OGRERR_NONE);
    }
  }
  QStringList edited = points[0].split(',');
  edited[6] = "N10W";
  writeLines(pointFile("points.csv"), {edited.join(',')});

  auto* w = importWindowWith(m, gpkg);
  ASSERT_TRUE(w);
  answerMessage(MsgAnswer::Yes);
  ASSERT_TRUE(clickAndPlan(w, w->importButton));
  const QStringList said = newMessages();
  ASSERT_EQ(said.size(), 2);
  EXPECT_TRUE(said[0].contains(QString::fromUtf8("プログラム「N10W」、GIS「N25W」"))) << said[0].toStdString();
  EXPECT_TRUE(said[0].contains(number)) << said[0].toStdString();
  EXPECT_TRUE(said[1].contains(QString::fromUtf8("GISの方を取りました"))) << said[1].toStdString();
  EXPECT_EQ(parsePointLine(cp932Lines(pointFile("points.csv")).value(0)).rec.strike, QStringLiteral("N25W"));
}

// The point panel open on a new point (its number shown, not yet saved) while the import
// window brings a point from the field: the import gives the field's point another number, and
// the panel's Save keeps the number it showed, with no word of a number taken.
TEST_F(FieldPhoneJourney, APanelOpenOnANewPointKeepsItsNumberAcrossAnImport) {
  frm_main& m = startOnSheet("coast", kFieldCorners);
  newPoint(canvasPixel(13975600, 3566200), m.mnu_sinki,
           {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "12"});
  QString gpkg;
  ASSERT_NO_FATAL_FAILURE(exportForTheField(m, &gpkg));
  ASSERT_NO_FATAL_FAILURE(addFault(gpkg, "", "N80E", "70N"));
  // The panel opens on a new point and stays open.
  click(m.Picture1, Qt::RightButton, canvasPixel(13975800, 3566000));
  choosePopupItem(m.mnuPopup1, m.mnu_sinki);
  PointPanel& panel = *m.Frame22;
  ASSERT_TRUE(panel.isVisible());
  const QString held = panel.Text14[7]->text();
  ASSERT_FALSE(held.isEmpty());

  auto* w = importWindowWith(m, gpkg);
  ASSERT_TRUE(w);
  ASSERT_TRUE(clickAndPlan(w, w->importButton));
  EXPECT_EQ(newMessages().size(), 1);
  QStringList numbers;
  for (const QString& l : cp932Lines(pointFile("points.csv"))) numbers << parsePointLine(l).rec.registrationNumber();
  ASSERT_EQ(numbers.size(), 2);
  EXPECT_NE(numbers[1], held) << "the field's point takes no number the panel holds";
  closeByTitleBar(w);

  typeInto(panel.Text14[5], "N40E");
  typeInto(panel.Text14[6], "20W");
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{}) << "no word of a number taken meanwhile";
  numbers.clear();
  for (const QString& l : cp932Lines(pointFile("points.csv"))) numbers << parsePointLine(l).rec.registrationNumber();
  ASSERT_EQ(numbers.size(), 3);
  EXPECT_EQ(numbers[2], held);
  EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), 3);
}

}  // namespace
