// A survey point from the map to the point file and back, on the real main window: the
// settings saved, a generated sheet opened, a right click on the map, the new point filled
// in and saved, found again after a second start, and deleted.
#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/textfile.h"
#include "platform/twips.h"
#include "points/point_panel.h"
#include "points/point_table.h"
#include "points/registration_number.h"
#include "shell_fixture.h"

#include <QApplication>
#include <QDate>
#include <QImage>
#include <QMouseEvent>

using namespace vantrel;

namespace {

class PointsInWindow : public test::ShellTest {
 protected:
  // Numbers by date made on a day no run falls on, so a run across midnight numbers the same.
  const test::FixedToday fixedDay{QDate(2024, 2, 29)};
  QString maps;

  QString pointFile() const { return maps + "/chisou_men/points.csv"; }

  // The settings saved on a first start in Japanese: a map folder with sheet 533946 and
  // its catalogue row, the point file points.csv, numbering by date.
  frm_main& firstStart() {
    maps = makeMapFolder("maps", {"points.csv"});
    return startWithSheet533946(maps, QString::fromUtf8("東京東北部"));
  }

  // A start of the program with the saved settings, the sheet opened.
  frm_main& openSheet(frm_main& m) {
    openSheetOnCanvas(m, QString::fromUtf8("東京東北部"));
    EXPECT_EQ(programState().current_sheet, QString::fromUtf8("東京東北部"));
    return m;
  }

  void press(frm_main& m, Qt::MouseButton button, QPoint at) {
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), m.Picture1->mapToGlobal(QPointF(at)), button, button,
                     Qt::NoModifier);
    QApplication::sendEvent(m.Picture1, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), m.Picture1->mapToGlobal(QPointF(at)), button,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m.Picture1, &up);
  }
};

}  // namespace

TEST_F(PointsInWindow, NewPointSavedFoundAgainAndDeleted) {
  frm_main& m = openSheet(firstStart());
  home.prompter.asked.clear();

  // 139.80 E, 35.72 N lies on the open sheet (139.75 .. 139.875 E, 35.667 .. 35.75 N).
  const double lon = 13980000, lat = 3572000;
  const QPoint at = pixelOf(m, lon, lat);
  ASSERT_TRUE(m.Picture1->rect().contains(at));
  press(m, Qt::RightButton, at);
  ASSERT_TRUE(m.mnuPopup1->isVisible()) << "the popup opens at the right click";
  double mapX = 0, mapY = 0, mx = 0, my = 0;
  m.map_view.henkan_M(pxToTwips(at.x()), pxToTwips(at.y()), mapX, mapY, mx, my);
  EXPECT_NEAR(mapX, lon, 20) << "within a pixel of the intended place";
  EXPECT_NEAR(mapY, lat, 20);
  m.mnuPopup1->hide();
  m.mnu_sinki->trigger();

  PointPanel& p = *m.Frame22;
  ASSERT_TRUE(p.isVisible());
  ASSERT_TRUE(p.Frame6->isVisible());
  const QString number = datePrefix(fixedDay.date()) + "-001";
  EXPECT_EQ(p.Text14[7]->text(), number);
  EXPECT_EQ(p.Text14[0]->text(), formatMask(mapX, "#####0.#0"));
  EXPECT_EQ(p.title(), QString::fromUtf8("地点登録ファイル<points.csv>"));
  EXPECT_TRUE(m.markers.Shape2.visible);

  p.Text14[2]->setText("120");
  p.Combo6->setEditText(QString::fromUtf8("砂岩"));
  p.Combo7->setEditText(QString::fromUtf8("地層面"));
  p.Text14[5]->setText("N15W");
  p.Text14[6]->setText("30E");
  p.Text13->setText("12");
  p.Combo1->setEditText(QString::fromUtf8("○"));
  p.Combo3->setEditText("2");
  p.setMarkColour(255, 0, 0);
  p.setLineColour(0, 0, 255);
  p.Command9->click();

  const QString expected = QString::fromUtf8(" 1 ,%1,%2,120,砂岩,地層面,N15W,30E,%3*12,,○, 2 , 255 , 0 , 0 , 0 , 0 , 255 ,0,,,,, 0 ,")
                               .arg(formatMask(mapX, "######0.#0"), formatMask(mapY, "######0.#0"), number);
  EXPECT_EQ(test::fileBytes(pointFile()), toCp932(expected) + "\r\n");
  EXPECT_TRUE(QFile::exists(maps + "/chisou_men/csv/points.csv")) << "the backup copy";
  EXPECT_FALSE(p.isVisible());
  EXPECT_EQ(pointTable().count(), 1) << "the redraw read the file again";
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();

  // A second start: the point comes back into the panel with "観測点位置変更".
  frm_main& m2 = start();
  m2.show();
  m2.Form_Activate();
  openSheet(m2);
  ASSERT_EQ(pointTable().count(), 1);
  press(m2, Qt::RightButton, pixelOf(m2, lon, lat));
  m2.mnuPopup1->hide();
  m2.mnu_henkou->trigger();
  PointPanel& p2 = *m2.Frame22;
  ASSERT_TRUE(p2.isVisible());
  EXPECT_EQ(p2.SelectedPoint, 1);
  EXPECT_EQ(p2.Text14[7]->text(), number);
  EXPECT_EQ(p2.Text13->text(), "12");
  EXPECT_EQ(p2.Text14[5]->text(), "N15W");
  EXPECT_EQ(p2.Text14[6]->text(), "30E");
  EXPECT_EQ(p2.Combo6->currentText(), QString::fromUtf8("砂岩"));
  EXPECT_EQ(p2.Text14[0]->text(), formatMask(mapX, "######0.#0"));
  EXPECT_EQ(m2.map_mouse.MoveMode, 1);

  // A right click with the position page shown moves the point in the panel only.
  const QPoint moved = pixelOf(m2, lon + 300, lat);
  press(m2, Qt::RightButton, moved);
  EXPECT_FALSE(m2.mnuPopup1->isVisible());
  double movedX = 0, movedY = 0;
  m2.map_view.henkan_M(pxToTwips(moved.x()), pxToTwips(moved.y()), movedX, movedY, mx, my);
  EXPECT_EQ(p2.Text14[0]->text(), formatMask(movedX, "#####0.#0"));
  EXPECT_EQ(test::fileBytes(pointFile()), toCp932(expected) + "\r\n") << "nothing written before Save";
  p2.Command9->click();
  ASSERT_EQ(pointTable().count(), 1);
  EXPECT_NEAR(pointTable().at(1).x, movedX, 0.006);

  // Delete: the nearest point after the question, and the file is empty again.
  press(m2, Qt::RightButton, moved);
  m2.mnuPopup1->hide();
  home.prompter.messageAnswers = {MsgAnswer::Ok};
  m2.mnu_del->trigger();
  EXPECT_EQ(messages().last(), QString::fromUtf8("[12]を削除してよろしいですか。"));
  EXPECT_EQ(test::fileBytes(pointFile()), QByteArray());
  EXPECT_EQ(pointTable().count(), 0);
}

TEST_F(PointsInWindow, PopupRefusedWithTwoPointFilesAndWithoutASheet) {
  frm_main& m = firstStart();
  home.prompter.asked.clear();
  m.Picture1->resize(1000, 800);
  press(m, Qt::RightButton, QPoint(300, 300));
  EXPECT_FALSE(m.mnuPopup1->isVisible()) << "no sheet open";
  openSheet(m);
  m.selected_point_file_count = 2;
  press(m, Qt::RightButton, QPoint(300, 300));
  EXPECT_FALSE(m.mnuPopup1->isVisible());
  EXPECT_EQ(messages(),
            QStringList{QString::fromUtf8("基本設定で地点登録ファイルが複数選択されている場合この機能は使えません。")});
}

TEST_F(PointsInWindow, PanelCaptionsFollowTheLanguage) {
  writeLines(file("Language.set"), {"English"});
  frm_main& m = start();
  EXPECT_EQ(m.Frame22->Command9->text(), "Save");
  EXPECT_EQ(m.Frame22->Label60->text(), "RecordNo");
  EXPECT_EQ(m.Frame22->Label19[2]->text(), "H(m)");
  m.menu_Japanese_Click();
  EXPECT_EQ(m.Frame22->Command9->text(), QString::fromUtf8("保存"));
  EXPECT_EQ(m.Frame22->Label60->text(), QString::fromUtf8("登録番号"));
  EXPECT_EQ(m.Frame22->Label19[2]->text(), "Z(m)") << "as a Japanese start shows it";
  EXPECT_EQ(m.Combo6, m.Frame22->Combo6) << "the activation fills the panel's own lists";
}

TEST_F(PointsInWindow, ABadPointFileLoadsWhatItCanAndASaveKeepsTheRest) {
  frm_main& m = firstStart();
  const QByteArray invalid = QByteArray(" 1 ,13979000.00,3572000.00,,,,,,a*1,,") + QByteArray("\x81\xff") + ",";
  const QByteArray notNumber = " 1 ,13979500.00,3572000.00,,,,,,b*2,,x,big, 0 , 0 , 0 , 0 , 0 , 0 ,0,,,,, 0 ,";
  const QByteArray hugeCount = " 1 ,13979800.00,3572000.00,,,,,,c*3,,x, 2 , 0 , 0 , 0 , 0 , 0 , 0 ,0,,,,, 99999999 , 1 , 2 ,";
  test::writeFileBytes(pointFile(), invalid + "\r\n" + notNumber + "\r\n" + hugeCount + "\r\n" + "1,5\r\n");
  home.prompter.asked.clear();
  openSheet(m);
  ASSERT_EQ(pointTable().count(), 3) << "the line with invalid bytes is not shown";
  ASSERT_EQ(messages().size(), 1) << messages().join('|').toStdString();
  EXPECT_TRUE(messages().first().contains(QString::fromUtf8("読めない文字を含む1行"))) << messages().first().toStdString();
  m.Gamen_out();
  EXPECT_EQ(messages().size(), 1) << "told once for the same file";

  press(m, Qt::RightButton, pixelOf(m, 13980000, 3572000));
  m.mnuPopup1->hide();
  m.mnu_sinki->trigger();
  m.Frame22->Text14[5]->setText("N10E");
  m.Frame22->Command9->click();
  const QList<QByteArray> lines = test::fileBytes(pointFile()).split('\n');
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], invalid + "\r");
  EXPECT_EQ(lines[1], notNumber + "\r");
  EXPECT_EQ(lines[2], hugeCount + "\r");
  EXPECT_EQ(lines[3], "1,5\r") << "a line of another point keeps its bytes";
  EXPECT_TRUE(lines[4].contains(",N10E,")) << lines[4].toStdString();
  EXPECT_EQ(lines[5], "");
}
