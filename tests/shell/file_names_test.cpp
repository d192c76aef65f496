// Files whose names differ only in letter case, across windows: the shapefile export's
// tmp.tmp beside the clinometer's TMP.TMP (two files), and the point file named in
// settei.ini in another case than the file on disk (one file).
#include "core/cp932.h"
#include "core/textfile.h"
#include "clinometer_download.h"
#include "devices/tiltrak_read2.h"
#include "points/point_panel.h"
#include "points/shape_export.h"
#include "shell_fixture.h"
#include "tiltrak_simulator.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

using namespace vantrel;

namespace {

class FileNames : public test::ShellTest {
 protected:
  QString maps;

  frm_main& openedSheet() {
    maps = makeMapFolder("maps", {"points.csv"});
    frm_main& m = startWithSheet533946(maps, QString::fromUtf8("東京東北部"));
    openSheetOnCanvas(m, QString::fromUtf8("東京東北部"));
    home.prompter.asked.clear();
    return m;
  }

  // A memory download of the clinometer window opened from the main window's menu.
  Tiltrak_Read2* download(frm_main& m, const std::vector<std::string>& memory) {
    tiltrak_sim::Options o;
    o.memory = memory;
    tiltrak_sim::Simulator sim(o);
    EXPECT_TRUE(sim.start());
    m.menu_dc_read_Click();
    auto* w = m.findChild<Tiltrak_Read2*>();
    if (!w) return nullptr;
    w->serialDeviceList = [&] { return QStringList{QString::fromStdString(sim.devicePath())}; };
    test::runClinometerDownload(w, sim);
    return w;
  }
};

TEST_F(FileNames, ShapefileExportAndClinometerDownloadKeepTheirOwnScratchFiles) {
  frm_main& m = openedSheet();
  PointPanel& p = *m.Frame22;
  const QPoint at = pixelOf(m, 13980000, 3572000);
  QTest::mouseClick(m.Picture1, Qt::RightButton, {}, at);
  m.mnuPopup1->hide();
  m.mnu_sinki->trigger();
  ASSERT_TRUE(p.isVisible());
  p.Combo1->setEditText(QString::fromUtf8("○"));
  QTest::mouseClick(p.Command9, Qt::LeftButton);
  ASSERT_EQ(pointTable().count(), 1);
  QTest::mouseClick(m.Picture1, Qt::RightButton, {}, at);
  m.mnuPopup1->hide();
  m.mnu_henkou->trigger();
  ASSERT_TRUE(p.isVisible());
  p.TabStrip1->setCurrentIndex(0);
  ASSERT_TRUE(p.Command7->isEnabled());

  // The export's line first, then a download, then the export window's button.
  QTest::mouseClick(p.Command7, Qt::LeftButton);
  auto* shape = qobject_cast<frm_Shape*>(m.windows().window("frm_Shape", false));
  ASSERT_NE(shape, nullptr);
  Tiltrak_Read2* clino = download(m, {"1,P,N30E,45E,3,0,,2008/02/28 10:15:30,1,0,0,A,3543.2000,N,13948.0000,E"});
  ASSERT_NE(clino, nullptr);
  ASSERT_EQ(clino->List1->count(), 1) << messages().join('|').toStdString();
  const QByteArray received = test::fileBytes(file("TMP.TMP"));
  ASSERT_TRUE(received.contains("N30E")) << "the download keeps what it received";
  clino->close();

  const QString out = file("out");
  QDir().mkpath(out);
  shape->Dir1->setPath(out);
  shape->Text1->setText("first");
  home.prompter.asked.clear();
  QTest::mouseClick(shape->Command2, Qt::LeftButton);
  EXPECT_EQ(messages(), QStringList{out + "/firstを作成しました。"});
  EXPECT_TRUE(QFile::exists(out + "/first.shp"));

  // A second export after the download: the clinometer's bytes are still its own.
  QTest::mouseClick(p.Command7, Qt::LeftButton);
  shape->Text1->setText("second");
  home.prompter.asked.clear();
  QTest::mouseClick(shape->Command2, Qt::LeftButton);
  EXPECT_EQ(messages(), QStringList{out + "/secondを作成しました。"});
  EXPECT_TRUE(QFile::exists(out + "/second.shp"));
  EXPECT_EQ(test::fileBytes(file("TMP.TMP")), received);
}

TEST_F(FileNames, APointFileNamedInAnotherCaseInTheSettingsIsTheFileOnDisk) {
  frm_main& first = openedSheet();
  (void)first;
  const QString onDisk = maps + "/chisou_men/points.csv";
  // settei.ini written elsewhere with line 18 in capitals.
  QStringList lines = test::crlfLines(file("settei.ini"));
  ASSERT_GE(lines.size(), 18);
  ASSERT_EQ(lines[17], "points.csv");
  lines[17] = "POINTS.CSV";
  ASSERT_TRUE(writeLines(file("settei.ini"), lines));

  frm_main& m = start();
  m.show();
  m.Form_Activate();
  openSheetOnCanvas(m, QString::fromUtf8("東京東北部"));
  EXPECT_EQ(programState().point_file, "points.csv");
  PointPanel& p = *m.Frame22;
  QTest::mouseClick(m.Picture1, Qt::RightButton, {}, pixelOf(m, 13980000, 3572000));
  m.mnuPopup1->hide();
  m.mnu_sinki->trigger();
  ASSERT_TRUE(p.isVisible());
  QTest::mouseClick(p.Command9, Qt::LeftButton);
  EXPECT_EQ(test::crlfLines(onDisk).size(), 1) << "saved into the file on disk";
  EXPECT_EQ(QDir(maps + "/chisou_men").entryList({"*.csv", "*.CSV"}, QDir::Files, QDir::Name), QStringList{"points.csv"});

  // The clinometer window reads line 18 itself: the same file.
  m.menu_dc_read_Click();
  auto* clino = m.findChild<Tiltrak_Read2*>();
  ASSERT_NE(clino, nullptr);
  EXPECT_EQ(programState().point_file, "points.csv");
  clino->close();
}

// settei.ini names AB.CSV while chisou_men holds both ab.csv and AB.CSV (copied from another
// machine): the file spelt as stored is the one used, drawn and selected, alone; the twins
// are named once, and the point popup opens as with one file.
TEST_F(FileNames, OfTwoPointFilesDifferingInCaseTheOneSpeltAsStoredIsUsed) {
  frm_main& first = openedSheet();
  (void)first;
  const QString men = maps + "/chisou_men/";
  QStringList lines = test::crlfLines(file("settei.ini"));
  ASSERT_GE(lines.size(), 18);
  lines[17] = "POINTS.CSV";
  ASSERT_TRUE(writeLines(file("settei.ini"), lines));
  test::writeFileBytes(men + "POINTS.CSV", QByteArray());

  frm_main& m = start();
  m.show();
  m.Form_Activate();
  m.Form_Activate();
  EXPECT_EQ(programState().point_file, "POINTS.CSV");
  EXPECT_EQ(m.selected_point_file_count, 1);
  EXPECT_EQ(m.File11->fileName(), "POINTS.CSV");
  ASSERT_EQ(messages().size(), 1) << messages().join('|').toStdString();
  EXPECT_TRUE(messages()[0].contains(QString::fromUtf8("大文字・小文字だけが異なる"))) << messages()[0].toStdString();
  EXPECT_TRUE(messages()[0].contains("POINTS.CSV / points.csv") || messages()[0].contains("points.csv / POINTS.CSV"));

  home.prompter.asked.clear();
  openSheetOnCanvas(m, QString::fromUtf8("東京東北部"));
  QTest::mouseClick(m.Picture1, Qt::RightButton, {}, pixelOf(m, 13980000, 3572000));
  EXPECT_TRUE(m.mnuPopup1->isVisible()) << messages().join('|').toStdString();
  m.mnuPopup1->hide();
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
  EXPECT_EQ(test::fileBytes(men + "points.csv"), QByteArray()) << "the other file is left alone";
}

}  // namespace
