// The point panel's Close on the real main window: a new point by right click, a colour
// chosen, Close answered No leaves the point file as it was; answered Yes saves it.
#include "core/cp932.h"
#include "platform/twips.h"
#include "points/point_panel.h"
#include "points/point_table.h"
#include "shell_fixture.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

using namespace vantrel;

namespace {

// A real press and release of the left or right button on a widget.
void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton, QPoint at = QPoint(-1, -1)) {
  if (at.x() < 0) at = w->rect().center();
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), button, button, Qt::NoModifier);
  QApplication::sendEvent(w, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), button, Qt::NoButton,
                 Qt::NoModifier);
  QApplication::sendEvent(w, &up);
}

class PanelInWindow : public test::ShellTest {
 protected:
  QString maps;
  QString pointFile() const { return maps + "/chisou_men/points.csv"; }

  frm_main& openedSheet() {
    maps = makeMapFolder("maps", {"points.csv"});
    writeLines(file("Language.set"), {"Japanese"});
    writeCatalogue533946(QString::fromUtf8("東京東北部"));
    QImage img(96, 80, QImage::Format_Indexed8);
    img.setColorTable({qRgb(230, 230, 230), qRgb(0, 0, 0)});
    img.fill(0);
    EXPECT_TRUE(img.save(maps + "/533946.bmp", "BMP"));
    frm_main& m = start();
    m.show();
    m.Form_Activate();
    m.Dir10->setPath(maps);
    EXPECT_TRUE(m.File11->selectName("points.csv"));
    m.Option5[0]->setChecked(true);
    m.Option7->setChecked(true);
    m.Option4[0]->setChecked(true);
    m.Command10_Click();
    m.Form_Activate();
    m.Picture1->resize(1000, 800);
    m.setList2Text(QString::fromUtf8("東京東北部"));
    return m;
  }

  void newPointByRightClick(frm_main& m) {
    float px = 0, py = 0;
    m.map_view.henkan_px(13980000, 3572000, px, py);
    const QPoint at(twipsToPx(7.5 * px), twipsToPx(7.5 * py));
    click(m.Picture1, Qt::RightButton, at);
    m.mnuPopup1->hide();
    m.mnu_sinki->trigger();
  }
};

}  // namespace

TEST_F(PanelInWindow, CloseAnsweredNoLeavesTheFileAndYesSavesTheColouredPoint) {
  frm_main& m = openedSheet();
  ASSERT_EQ(programState().current_sheet, QString::fromUtf8("東京東北部"));
  PointPanel& p = *m.Frame22;

  newPointByRightClick(m);
  ASSERT_TRUE(p.isVisible());
  p.Combo1->setEditText(QString::fromUtf8("○"));
  p.Combo3->setEditText("2");
  p.TabStrip1->setCurrentIndex(2);  // the View page
  ASSERT_TRUE(p.Frame5->isVisible());
  home.prompter.colorAnswers = {QColor(0, 160, 0)};
  click(p.Command4);
  EXPECT_EQ(p.Shape1->fillColor(), QColor(0, 160, 0));

  home.prompter.asked.clear();
  home.prompter.messageAnswers = {MsgAnswer::No};
  click(p.Command22);
  ASSERT_EQ(messages(), QStringList{QString::fromUtf8("データが保存されていません。保存しますか。")});
  EXPECT_EQ(test::fileBytes(pointFile()), QByteArray()) << "No writes nothing";
  EXPECT_FALSE(p.isVisible());
  EXPECT_FALSE(m.markers.Shape2.visible);
  EXPECT_EQ(pointTable().count(), 0) << "the redraw read the file again";

  newPointByRightClick(m);
  ASSERT_TRUE(p.isVisible());
  p.Combo1->setEditText(QString::fromUtf8("○"));
  p.Combo3->setEditText("2");
  p.TabStrip1->setCurrentIndex(2);
  home.prompter.colorAnswers = {QColor(0, 160, 0)};
  click(p.Command4);
  home.prompter.messageAnswers = {MsgAnswer::Yes};
  click(p.Command22);
  EXPECT_FALSE(p.isVisible());
  const QString saved = fromCp932(test::fileBytes(pointFile()));
  EXPECT_TRUE(saved.contains(QString::fromUtf8(",○, 2 , 0 , 160 , 0 ,"))) << saved.toStdString();
  ASSERT_EQ(pointTable().count(), 1);
  EXPECT_EQ(pointTable().at(1).mark, (std::array<double, 3>{0, 160, 0}));
}
