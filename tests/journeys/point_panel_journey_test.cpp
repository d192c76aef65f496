// Journey: the point panel writes what the geologist typed, and nothing else. The panel is
// left open while the stereonet and the clinometer windows are visited; back in the main
// window the height is clicked into and the point saved. Change and Delete reach a point by a
// click on its mark at the sheet's first scale. A number beyond a double is refused. A panel
// opened and closed untouched asks nothing.
#include "day.h"

#include "core/basic_number.h"
#include "core/csv.h"
#include "core/textfile.h"
#include "platform/twips.h"
#include "stereonet/frm_stereonet.h"

#include <cmath>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

// A sheet of one degree by forty minutes on a scan of 240 x 160: at the first scale one
// pixel of the canvas is many map units.
const std::array<Corner, 4> kWide{{{"E", "139", "0", "0"}, {"N", "36", "0", "0"}, {"E", "140", "0", "0"},
                                   {"N", "35", "20", "0"}}};

class PointPanelJourney : public Day, public ::testing::WithParamInterface<bool> {
 protected:
  const Words& words() const { return GetParam() ? englishWords() : japaneseWords(); }

  frm_main& startOnWideSheet() {
    frm_main& m = firstStart(words());
    basicSettings(words(), data(), "points");
    registerSheet(words(), "wide", kWide);
    m.Picture1->window()->resize(1200, 900);
    openSheet("wide");
    newMessages();
    return m;
  }
  // The fields of the only line of the point file.
  QStringList onlyLine() {
    const QStringList lines = cp932Lines(pointFile("points.csv"));
    if (lines.size() != 1) stepFailed(QStringLiteral("%1 lines in the point file").arg(lines.size()));
    FieldArray fields(100);
    const int n = csv_split(lines[0], fields);
    QStringList out;
    for (int i = 1; i <= n; ++i) out << fields[i];
    return out;
  }
  // A new point by right click at `at`, its panel shown.
  PointPanel& newPointPanel(QPoint at) {
    click(main->Picture1, Qt::RightButton, at);
    choosePopupItem(main->mnuPopup1, main->mnu_sinki);
    PointPanel& panel = *main->Frame22;
    if (!panel.isVisible()) stepFailed(QStringLiteral("the point panel did not open"));
    return panel;
  }
};

// The panel left open across two other windows: what Save writes is what was typed, the
// empty stratum and type stay empty and the height typed stays.
TEST_P(PointPanelJourney, ThePanelKeepsWhatWasTypedAcrossOtherWindows) {
  frm_main& m = startOnWideSheet();
  PointPanel& panel = newPointPanel(canvasPixel(13950000, 3570000));
  typeInto(panel.Text14[2], "123.5");
  typeInto(panel.Text14[5], "N20E");
  typeInto(panel.Text14[6], "30E");

  chooseMenu({m.menu_tool}, m.menu_stereonet);
  auto* net = taskWindow<frm_Stereonet>("frm_Stereonet");
  if (!net || !net->isVisible()) stepFailed(QStringLiteral("the stereonet window did not open"));
  click(net->AddPoints);  // something done there
  chooseMenu({m.menu_tool}, m.menu_dc_read);
  auto* clino = m.findChild<Tiltrak_Read2*>();
  if (!clino || !clino->isVisible()) stepFailed(QStringLiteral("the clinometer window did not open"));
  chooseTab(clino->TabStrip1, 1);
  closeByTitleBar(clino);
  closeByTitleBar(net);
  newMessages();

  // Back in the main window: the height clicked into, the stratum and type still empty.
  click(panel.Text14[2]);
  EXPECT_EQ(panel.Text14[2]->text(), "123.5");
  EXPECT_EQ(panel.Combo6->currentText(), "");
  EXPECT_EQ(panel.Combo7->currentText(), "");
  EXPECT_GT(panel.Combo7->count(), 0) << "the activation filled the list";
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  const QStringList f = onlyLine();
  ASSERT_GE(f.size(), 9);
  EXPECT_EQ(f.mid(3, 5), (QStringList{"123.5", "", "", "N20E", "30E"})) << f.join(',').toStdString();
  // The whole line: the place of the click, the number given, and only what was typed (no
  // symbol, size or colour taken from anywhere).
  EXPECT_EQ(cp932Lines(pointFile("points.csv")),
            QStringList{QStringLiteral(" 1 ,%1,%2,123.5,,,N20E,30E,%3,,, 0 , 0 , 0 , 0 , 0 , 0 , 0 ,0,,,,, 0 ,")
                            .arg(f[1], f[2], f[8])});
  EXPECT_TRUE(f[8].endsWith('*') && f[8].size() > 1) << f[8].toStdString();
}

// The user's own choice of Boundary (the English word) blanks the height; the Japanese type
// does not, and a height typed after the choice is kept through clicks into the field.
TEST_P(PointPanelJourney, ChoosingBoundaryBlanksTheHeightOnlyThen) {
  startOnWideSheet();
  const QString kind = GetParam() ? QStringLiteral("Boundary") : QString::fromUtf8("地層境界面");
  PointPanel& panel = newPointPanel(canvasPixel(13950000, 3570000));
  typeInto(panel.Text14[2], "40");
  typeInto(panel.Combo7, kind);
  EXPECT_EQ(panel.Text14[2]->text(), GetParam() ? "" : "40");
  EXPECT_EQ(panel.Text14[2]->isEnabled(), !GetParam());
  typeInto(panel.Text14[5], "N20E");  // entering another field unlocks the height
  typeInto(panel.Text14[2], "41");
  click(panel.Text14[6]);
  click(panel.Text14[2]);
  EXPECT_EQ(panel.Text14[2]->text(), "41");
  typeInto(panel.Text14[6], "30E");
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  const QStringList f = onlyLine();
  EXPECT_EQ(f.mid(3, 3), (QStringList{"41", "", kind})) << f.join(',').toStdString();
}

// Change and Delete reach the point whose mark is clicked at the first scale, where one
// pixel is far more than the old fixed reach of 50 units.
TEST_P(PointPanelJourney, ChangeAndDeleteReachThePointUnderTheCursor) {
  frm_main& m = startOnWideSheet();
  const QPoint pixel = canvasPixel(13950000, 3570000);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0, mx = 0, my = 0;
  m.map_view.henkan_M(pxToTwips(pixel.x()), pxToTwips(pixel.y()), x0, y0, mx, my);
  m.map_view.henkan_M(pxToTwips(pixel.x() + 1), pxToTwips(pixel.y() + 1), x1, y1, mx, my);
  // The point lies off the middle of the pixel its mark is drawn on.
  const double lon = x0 + 0.4 * (x1 - x0), lat = y0 + 0.4 * (y1 - y0);
  ASSERT_GT(std::hypot(lon - x0, lat - y0), 50) << "a pixel of this sheet is more than the old reach";

  PointPanel& panel = newPointPanel(pixel);
  typeInto(panel.Text14[0], formatMask(lon, "######0.#0"));
  typeInto(panel.Text14[1], formatMask(lat, "######0.#0"));
  typeInto(panel.Text14[2], "12");
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  const QString number = onlyLine().value(8);
  ASSERT_EQ(canvasPixel(lon, lat), pixel) << "the mark is drawn on the pixel clicked";

  click(m.Picture1, Qt::RightButton, pixel);
  choosePopupItem(m.mnuPopup1, m.mnu_henkou);
  ASSERT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.Text14[7]->text() + "*" + panel.Text13->text(), number);
  EXPECT_EQ(panel.Text14[2]->text(), "12");
  click(panel.Command22);
  EXPECT_EQ(newMessages(), QStringList{}) << "closed untouched, nothing is asked";

  answerMessage(MsgAnswer::Ok);
  click(m.Picture1, Qt::RightButton, pixel);
  choosePopupItem(m.mnuPopup1, m.mnu_del);
  const QStringList said = newMessages();
  ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
  EXPECT_FALSE(said[0].contains(QString::fromUtf8("特定できません"))) << said[0].toStdString();
  EXPECT_EQ(cp932Lines(pointFile("points.csv")), QStringList{});
}

// A number beyond a double is refused at Save, naming the field; nothing is written.
TEST_P(PointPanelJourney, NumbersBeyondADoubleAreRefusedNamingTheField) {
  frm_main& m = startOnWideSheet();
  PointPanel& panel = newPointPanel(canvasPixel(13950000, 3570000));
  const Tree before = everything();
  struct Case {
    QLineEdit* box;
    QLabel* caption;
  } cases[] = {{panel.Text14[0], panel.Label19[0]}, {panel.Text14[1], panel.Label19[1]}, {panel.Text14[2], panel.Label19[2]}};
  for (const Case& c : cases) {
    const QString kept = c.box->text();
    typeInto(c.box, "1e309");
    click(panel.Command9);
    const QStringList said = newMessages();
    ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
    EXPECT_TRUE(said[0].startsWith("[" + c.caption->text() + "]")) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains("1e309")) << said[0].toStdString();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(changes(before, everything()), QStringList{});
    typeInto(c.box, kept.isEmpty() ? QStringLiteral("7") : kept);
  }
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_FALSE(onlyLine().join(',').contains("Inf", Qt::CaseInsensitive));
  (void)m;
}

// A fresh panel, new or opened on a point, closed untouched asks nothing and writes nothing;
// one changed asks.
TEST_P(PointPanelJourney, AnUntouchedPanelClosesWithoutAQuestion) {
  frm_main& m = startOnWideSheet();
  const QPoint at = canvasPixel(13950000, 3570000);
  PointPanel& panel = newPointPanel(at);
  // The record of the number an open panel holds for other processes is a lock, not the
  // user's data: it comes and goes with the panel.
  const auto filesOfTheUser = [this] {
    Tree t = everything();
    std::erase_if(t, [](const auto& kv) { return kv.first.contains(QStringLiteral("/.held_numbers/")); });
    return t;
  };
  const Tree before = filesOfTheUser();
  click(panel.Command22);
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_FALSE(panel.isVisible());
  EXPECT_EQ(changes(before, filesOfTheUser()), QStringList{});

  newPointPanel(at);
  typeInto(panel.Text14[2], "9");
  answerMessage(MsgAnswer::No);
  click(panel.Command22);
  EXPECT_EQ(newMessages().size(), 1) << "a changed panel asks";
  EXPECT_EQ(changes(before, filesOfTheUser()), QStringList{});
  (void)m;
}

INSTANTIATE_TEST_SUITE_P(Languages, PointPanelJourney, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "Japanese"; });

}  // namespace
