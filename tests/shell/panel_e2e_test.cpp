// The point panel's Close on the real main window: a new point by right click, a colour
// chosen, Close answered No leaves the point file as it was; answered Yes saves it.
#include "core/cp932.h"
#include "platform/twips.h"
#include "points/point_panel.h"
#include "points/point_table.h"
#include "shell_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>

using namespace vantrel;

namespace {

// A real press and release of the left or right button on a widget.
void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton, QPoint at = QPoint(-1, -1)) {
  // A negative x is the default's sign for "no point given", so the click lands on the middle of
  // the widget.
  if (at.x() < 0) at = w->rect().center();
  // The press carries the button both as the cause and as held, and the release holds no button.
  // `sendEvent` delivers each event at once, so the widget's handlers have run before `click`
  // returns.
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), button, button, Qt::NoModifier);
  QApplication::sendEvent(w, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), button, Qt::NoButton,
                 Qt::NoModifier);
  QApplication::sendEvent(w, &up);
}

// Opens the sheet on the real main window and keeps the map folder, so that the point file's path
// can be built afterwards.
class PanelInWindow : public test::ShellTest {
 protected:
  QString maps;
  // `pointFile()` only means something after `openedSheet()` has filled `maps`.
  QString pointFile() const { return maps + "/chisou_men/points.csv"; }

  frm_main& openedSheet() {
    maps = makeMapFolder("maps", {"points.csv"});
    frm_main& m = startWithSheet533946(maps, QString::fromUtf8("東京東北部"));
    openSheetOnCanvas(m, QString::fromUtf8("東京東北部"));
    // Clearing `asked` leaves `messages()` holding only what the test's own steps bring up.
    home.prompter.asked.clear();  // the first start asks for the basic settings
    return m;
  }

  void newPointByRightClick(frm_main& m) {
    float px = 0, py = 0;
    // The map position 13980000, 3572000 goes through `henkan_px`, is scaled by 7.5 and is turned
    // from twips into pixels on `Picture1`, where the right click lands.
    m.map_view.henkan_px(13980000, 3572000, px, py);
    const QPoint at(twipsToPx(7.5 * px), twipsToPx(7.5 * py));
    click(m.Picture1, Qt::RightButton, at);
    // The right click brings up the popup menu. It is hidden and its new-point action is triggered
    // directly instead of being clicked.
    m.mnuPopup1->hide();
    m.mnu_sinki->trigger();
  }
};

}  // namespace

TEST_F(PanelInWindow, CloseAnsweredNoLeavesTheFileAndYesSavesTheColouredPoint) {
  frm_main& m = openedSheet();
  ASSERT_EQ(programState().current_sheet, QString::fromUtf8("東京東北部"));
  // `Frame22` is the point panel that both the new and the change commands show.
  PointPanel& p = *m.Frame22;

  newPointByRightClick(m);
  ASSERT_TRUE(p.isVisible());
  p.Combo1->setEditText(QString::fromUtf8("○"));
  p.Combo3->setEditText("2");
  p.TabStrip1->setCurrentIndex(2);  // the View page
  ASSERT_TRUE(p.Frame5->isVisible());
  // The queued colour is the answer to the colour prompt that `Command4` opens; the panel's
  // `Shape1` then shows it.
  home.prompter.colorAnswers = {QColor(0, 160, 0)};
  click(p.Command4);
  EXPECT_EQ(p.Shape1->fillColor(), QColor(0, 160, 0));

  home.prompter.asked.clear();
  // No is the answer to the unsaved-data question that Close asks for the new point.
  home.prompter.messageAnswers = {MsgAnswer::No};
  click(p.Command22);
  ASSERT_EQ(messages(), QStringList{QString::fromUtf8("データが保存されていません。保存しますか。")});
  // The point file was created empty, and answering No must leave it at zero bytes.
  EXPECT_EQ(test::fileBytes(pointFile()), QByteArray()) << "No writes nothing";
  EXPECT_FALSE(p.isVisible());
  EXPECT_FALSE(m.markers.Shape2.visible);
  // A count of 0 shows that the redraw after Close read the unchanged file again, dropping the
  // unsaved point from the table.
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
  // The saved line holds the symbol, size 2 and then the three colour parts 0, 160, 0, each padded
  // with spaces.
  EXPECT_TRUE(saved.contains(QString::fromUtf8(",○, 2 , 0 , 160 , 0 ,"))) << saved.toStdString();
  ASSERT_EQ(pointTable().count(), 1);
  // The table is numbered from 1, so `at(1)` is its only point.
  EXPECT_EQ(pointTable().at(1).mark, (std::array<double, 3>{0, 160, 0}));
}

namespace {

// The black pixels of a picture's lower-left quarter (where the scale bar goes).
int darkPixelsLowerLeft(const QImage& img) {
  // For the 400 by 300 image this scans rows 150 to 299 and columns 0 to 199, counting pixels
  // darker than grey 40.
  int n = 0;
  for (int y = img.height() / 2; y < img.height(); ++y)
    for (int x = 0; x < img.width() / 2; ++x)
      if (qGray(img.pixel(x, y)) < 40) ++n;
  return n;
}

// The scale bar's length in pixels: the longest run of black pixels along one row of the
// picture's lower half (the bar is the only long black line there). The run also takes
// the outer halves of the 3-pixel ticks at both ends: 3 pixels more than the bar.
int scaleBarPixels(const QImage& img) {
  int longest = 0;
  for (int y = img.height() / 2; y < img.height(); ++y) {
    // `run` starts again on each row, so a run never joins the end of one row to the start of the
    // next.
    int run = 0;
    for (int x = 0; x < img.width(); ++x) {
      run = qGray(img.pixel(x, y)) < 40 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

}  // namespace

TEST_F(PanelInWindow, CutOutMakesTheImageItsCornerFileAndTheClipboardCopy) {
  frm_main& m = openedSheet();
  PointPanel& p = *m.Frame22;
  newPointByRightClick(m);
  ASSERT_TRUE(p.isVisible());
  p.Text14[0]->setText("13980000");
  p.Text14[1]->setText("3572000");
  // `Text5` and `Text6` hold the half width and half height in metres, `Text7` the scale bar in
  // metres, and `Text9`/`Text10` the image size in twips, as the checks below read them.
  m.Text5->setText("500");
  m.Text6->setText("250");
  m.Text7->setText("500");
  m.Text8->setText("100");
  m.Text9->setText("6000");
  m.Text10->setText("4500");
  p.Text17->setText("cut1");
  home.prompter.asked.clear();
  p.TabStrip1->setCurrentIndex(1);  // the File page
  ASSERT_TRUE(p.Frame4->isVisible());
  // `Command46` makes the cut-out from the point in `Text14` and the settings above.
  click(p.Command46);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();

  const CanvasShape& frame = m.markers.Shape8;
  EXPECT_TRUE(frame.visible);
  // Half extents of 500 m by 250 m give a frame twice as wide as it is high.
  EXPECT_NEAR(frame.width / frame.height, 2.0, 0.05) << "500 m by 250 m from the point";
  EXPECT_FLOAT_EQ(m.frame_left, static_cast<float>(frame.left));

  const QImage bmp(file("Quorvex/cut1.bmp"));
  ASSERT_FALSE(bmp.isNull());
  // At 15 twips per pixel, 6000 by 4500 twips make 400 by 300 pixels.
  EXPECT_EQ(bmp.size(), QSize(400, 300)) << "6000 x 4500 twips";
  EXPECT_EQ(darkPixelsLowerLeft(bmp), 0) << "the saved image has no scale bar";
  const QImage clip = QGuiApplication::clipboard()->image();
  EXPECT_EQ(clip.size(), QSize(400, 300));
  EXPECT_GT(darkPixelsLowerLeft(clip), 50) << "the clipboard copy has it";
  // The frame is 1000 m over 400 pixels, that is 0.4 pixel per metre. The 500 m bar is therefore
  // 200 pixels, plus 3 for the ticks, within 2.
  EXPECT_NEAR(scaleBarPixels(clip), 200 + 3, 2) << "500 m of an image 1000 m (400 pixels) wide";

  // The first line of `cut1.map` holds four comma-separated corners: west, north, east, south, as
  // the checks below compare them.
  const QStringList corners = test::crlfLines(file("Quorvex/cut1.map")).value(0).split(',');
  ASSERT_EQ(corners.size(), 4);
  // 500 m east and west, 250 m north and south of 139.8 E, 35.72 N (about 25.1 m per
  // second of longitude and 30.8 m per second of latitude there).
  EXPECT_LT(corners[0].toDouble(), 139.8);
  EXPECT_GT(corners[2].toDouble(), 139.8);
  EXPECT_NEAR((corners[0].toDouble() + corners[2].toDouble()) / 2, 139.8, 0.0005);
  EXPECT_NEAR((corners[1].toDouble() + corners[3].toDouble()) / 2, 35.72, 0.0005);
  // Degrees times 3600 give seconds, and times 25.1 give metres. For example, 1000 m is about 39.8
  // s or 0.01107 degrees; halved, that is the 500 m half width, within 3%.
  EXPECT_NEAR((corners[2].toDouble() - corners[0].toDouble()) * 3600 * 25.1 / 2, 500, 500 * 0.03) << "metres";
  EXPECT_NEAR((corners[1].toDouble() - corners[3].toDouble()) * 3600 * 30.8 / 2, 250, 250 * 0.03);

  // Refusals: a zero image size, a zero scale bar, a name that would leave the folder.
  const struct {
    const char* width;
    const char* bar;
    const char* name;
  } refused[] = {{"0", "500", "cut2"}, {"6000", "0", "cut3"}, {"6000", "500", "../cut4"}};
  for (const auto& r : refused) {
    home.prompter.asked.clear();
    m.Text9->setText(r.width);
    m.Text7->setText(r.bar);
    p.Text17->setText(r.name);
    click(p.Command46);
    // A refusal shows exactly one message and writes no image.
    EXPECT_EQ(messages().size(), 1) << r.name;
    EXPECT_FALSE(QFile::exists(file(QString("Quorvex/%1.bmp").arg(r.name)))) << r.name;
  }
  // `../cut4` would resolve one folder up, to `cut4.bmp` beside the Quorvex folder.
  EXPECT_FALSE(QFile::exists(file("cut4.bmp")));

  // A blank name writes no files but still fills the clipboard, and says so.
  m.Text9->setText("3000");
  m.Text7->setText("500");
  p.Text17->setText("   ");
  home.prompter.asked.clear();
  click(p.Command46);
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages()[0].startsWith(QString::fromUtf8("[画像ファイル名]が空なので、切り取り図はファイルに保存せず、"
                                                         "クリップボードにだけ入れました。")))
      << messages()[0].toStdString();
  EXPECT_EQ(QGuiApplication::clipboard()->image().width(), 200);
  // Only `cut1.bmp` and `cut1.map` are in the folder, so neither a refusal nor the blank name
  // wrote anything.
  EXPECT_EQ(QDir(file("Quorvex")).entryList(QDir::Files).size(), 2);
}

// A half width below 100 m gives the 100 m frame, and the scale bar measures that frame.
TEST_F(PanelInWindow, CutOutWidthsBelow100MetresGiveThe100MetreFrame) {
  frm_main& m = openedSheet();
  PointPanel& p = *m.Frame22;
  newPointByRightClick(m);
  p.Text14[0]->setText("13980000");
  p.Text14[1]->setText("3572000");
  m.Text6->setText("100");
  m.Text7->setText("50");
  m.Text8->setText("10");
  m.Text9->setText("6000");
  m.Text10->setText("6000");
  p.Text17->setText("");
  p.TabStrip1->setCurrentIndex(1);
  const struct {
    const char* typed;
    const char* after;  // the setting's text after the cut-out
  } cases[] = {{"100", "100"}, {"50", "50"}, {"-20", "-20"}, {"0", "1000"}};
  double width100 = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    home.prompter.asked.clear();
    m.Text5->setText(c.typed);
    click(p.Command46);
    ASSERT_EQ(messages().size(), 1) << "the cut-out without a name went to the clipboard only";
    const CanvasShape& frame = m.markers.Shape8;
    // The first case (100) sets the width that all later cases are compared with.
    if (width100 == 0) width100 = frame.width;
    EXPECT_NEAR(frame.width, width100, 0.5) << "the 100 m frame";
    EXPECT_NEAR(frame.width / frame.height, 1.0, 0.05) << "as wide as the 100 m half height";
    // 200 m over 400 pixels is 2 pixels per metre, so the 50 m bar is 100 pixels plus 3 for the
    // ticks.
    EXPECT_NEAR(scaleBarPixels(QGuiApplication::clipboard()->image()), 100 + 3, 2) << "50 m of an image 200 m (400 pixels) wide";
    EXPECT_EQ(m.Text5->text(), c.after);
  }
}

TEST_F(PanelInWindow, ZoomToTheFrameAndTheFrameFollowsTheLightRedraws) {
  frm_main& m = openedSheet();
  PointPanel& p = *m.Frame22;
  newPointByRightClick(m);
  p.Text14[0]->setText("13980000");
  p.Text14[1]->setText("3572000");
  m.Text5->setText("300");
  m.Text6->setText("300");
  p.TabStrip1->setCurrentIndex(1);
  // `Command12` zooms the canvas to the cut-out frame.
  click(p.Command12);
  ASSERT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
  const CanvasShape& frame = m.markers.Shape8;
  const double canvasTwips = pxToTwips(m.Picture1->width());
  EXPECT_NEAR(frame.width, canvasTwips / 1.4, canvasTwips * 0.01) << "the frame fills 1/1.4 of the canvas";

  // A light redraw places the frame only while the Position page shows.
  p.TabStrip1->setCurrentIndex(0);
  ASSERT_TRUE(p.Frame6->isVisible());
  // `Command17` zooms out; the frame shrinks by the factor 1.2, as the next check expects.
  m.Command17_Click();  // zoom out: the frame follows
  EXPECT_NEAR(frame.width, canvasTwips / 1.4 / 1.2, canvasTwips * 0.01);
  p.TabStrip1->setCurrentIndex(1);
  const double before = frame.width;
  m.Command17_Click();
  EXPECT_DOUBLE_EQ(frame.width, before) << "with the File page shown the frame stays";

  // Close hides it.
  p.PointSaved = 1;
  click(p.Command22);
  EXPECT_FALSE(frame.visible);
}

TEST_F(PanelInWindow, ThePhotoAndShapefileWindowsOpenForThePointOfThePanel) {
  frm_main& m = openedSheet();
  PointPanel& p = *m.Frame22;
  newPointByRightClick(m);
  ASSERT_TRUE(p.isVisible());
  p.Combo1->setEditText(QString::fromUtf8("○"));
  p.Text14[0]->setText("13980000");
  p.Text14[1]->setText("3572000");
  // Ok answers the message that the save shows.
  home.prompter.messageAnswers = {MsgAnswer::Ok};
  click(p.Command9);  // saved, so that the change command finds it
  ASSERT_EQ(pointTable().count(), 1);
  float px = 0, py = 0;
  m.map_view.henkan_px(13980000, 3572000, px, py);
  click(m.Picture1, Qt::RightButton, QPoint(twipsToPx(7.5 * px), twipsToPx(7.5 * py)));
  m.mnuPopup1->hide();
  // `mnu_henkou` opens the saved point found under the right click, which fills its number into
  // `Text14[7]`.
  m.mnu_henkou->trigger();
  ASSERT_TRUE(p.isVisible());
  const QString number = p.Text14[7]->text();

  p.TabStrip1->setCurrentIndex(1);
  click(p.Command15);
  QWidget* photos = m.windows().window("frm_sel_picture", false);
  ASSERT_NE(photos, nullptr);
  EXPECT_TRUE(photos->isVisible());
  EXPECT_EQ(photos->findChild<QLineEdit*>("Text1")->text(), number);

  p.TabStrip1->setCurrentIndex(0);
  ASSERT_TRUE(p.Command7->isEnabled());
  click(p.Command7);
  QWidget* shape = m.windows().window("frm_Shape", false);
  ASSERT_NE(shape, nullptr);
  EXPECT_TRUE(shape->isVisible());
  EXPECT_EQ(shape->findChild<QLineEdit*>("Text1")->text(), number);
  // `tmp.tmp` holds one CRLF-ended line: the point's longitude and latitude in degrees, so
  // 13980000 becomes 139.8.
  EXPECT_EQ(test::fileBytes(file("tmp.tmp")), "P,139.8,35.72\r\n");
}

TEST_F(PanelInWindow, AStrikeOrDipTheNotationCannotReadIsNamedBeforeSaving) {
  frm_main& m = openedSheet();
  PointPanel& p = *m.Frame22;
  newPointByRightClick(m);
  ASSERT_TRUE(p.isVisible());
  p.Combo1->setEditText(QString::fromUtf8("○"));
  // Select-all, Backspace and key clicks send real key events, so the line edit's own key handling
  // runs, which `setText` would bypass.
  auto type = [](QLineEdit* box, const char* text) {
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, QString::fromUtf8(text));
  };
  const struct {
    const char* strike;
    const char* dip;
    const char* said;  // nullptr: saved
  } cases[] = {
      {"abc", "30E", "[走向]の「abc」は読み取れません。"},
      {"N30E", "95X", "[傾斜]の「95X」は読み取れません。"},
      {"N95E", "30E", "[走向]の「N95E」は読み取れません。"},
      {"n30w", "45s", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strike + std::string(" ") + c.dip);
    type(p.Text14[5], c.strike);
    type(p.Text14[6], c.dip);
    home.prompter.asked.clear();
    // `Command9` is the panel's save, which must check the strike and dip before it writes.
    click(p.Command9);
    if (c.said) {
      ASSERT_EQ(messages().size(), 1);
      EXPECT_TRUE(messages()[0].startsWith(QString::fromUtf8(c.said))) << messages()[0].toStdString();
      EXPECT_EQ(test::fileBytes(pointFile()), QByteArray()) << "nothing is saved";
      EXPECT_TRUE(p.isVisible()) << "the panel stays for the correction";
      // A refusal keeps what was typed and leaves `PointSaved` at 0, so the panel can still ask
      // about unsaved data.
      EXPECT_EQ(p.Text14[5]->text(), QString::fromUtf8(c.strike));
      EXPECT_EQ(p.PointSaved, 0);
    } else {
      EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
      // Lower-case directions are accepted and written as typed.
      EXPECT_TRUE(fromCp932(test::fileBytes(pointFile())).contains(",n30w,45s,"))
          << test::fileBytes(pointFile()).toStdString();
    }
  }
}

TEST_F(PanelInWindow, EndingTheProgramAsksForTheUnsavedPointLikeThePanelsClose) {
  const struct {
    const char* language;
    bool byMenu;  // File > end, else the title bar's close
    MsgAnswer answer;
    const char* strike;
    const char* question;
    bool ends, saved;
  } cases[] = {
      {"Japanese", false, MsgAnswer::No, "N10E", "データが保存されていません。保存しますか。", true, false},
      {"English", false, MsgAnswer::Yes, "N10E", "Data is not preserved. Do preserve it?", true, true},
      {"Japanese", true, MsgAnswer::Yes, "N10E", "データが保存されていません。保存しますか。", true, true},
      // A save that is refused keeps the program and what was typed.
      {"English", true, MsgAnswer::Yes, "abc", "Data is not preserved. Do preserve it?", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.byMenu ? " menu" : " title bar") + " " + c.strike);
    // Each case starts a new program with an empty point file, so a save from one case cannot
    // count for the next.
    maps = makeMapFolder("maps", {"points.csv"});
    test::writeFileBytes(pointFile(), QByteArray());
    frm_main& m = startWithSheet533946(maps, QString::fromUtf8("東京東北部"));
    openSheetOnCanvas(m, QString::fromUtf8("東京東北部"));
    // The English mode switches the unsaved-data question to its English text.
    if (std::string(c.language) == "English") m.menu_English_Click();
    PointPanel& p = *m.Frame22;
    newPointByRightClick(m);
    ASSERT_TRUE(p.isVisible());
    p.Combo1->setEditText(QString::fromUtf8("○"));
    p.Text14[5]->setText(c.strike);
    home.prompter.asked.clear();
    home.prompter.messageAnswers = {c.answer};
    if (c.byMenu) m.menu_end->trigger();
    else m.close();
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_EQ(messages()[0], QString::fromUtf8(c.question));
    // The title bar's close hides the window only when the program ends, while after the menu's
    // end the window stays visible in every case.
    EXPECT_EQ(m.isVisible(), !c.ends || c.byMenu) << "the title bar's close takes the window away only when it ends";
    // `saved` is judged by the point file no longer being empty.
    EXPECT_EQ(!test::fileBytes(pointFile()).isEmpty(), c.saved) << messages().join('|').toStdString();
    if (!c.ends) {
      EXPECT_EQ(p.Text14[5]->text(), QString::fromUtf8(c.strike));
    }
  }
}
