// Journey: attitudes written the way many geologists write them ("45SE", "S30W", "N30°E"),
// saved from the point panel, drawn on the map, and saved again after an edit. Until now
// the map drew them but the panel's Save refused them, so no such point could be edited.
#include "day.h"

#include "core/cp932.h"

using namespace vantrel;
using namespace vantrel::journey;

namespace {

class QuadrantDipJourney : public Day {};

TEST_F(QuadrantDipJourney, QuadrantDipsAreSavedDrawnAndEditedAgain) {
  frm_main& m = startOnSheet("coast",
                             {{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}});
  newMessages();
  const QImage sheetOnly = canvas();
  const struct {
    double lon, lat;
    const char* strike;
    const char* dip;
  } points[] = {{13975300, 3566500, "N30E", "45SE"}, {13975700, 3566500, "S30W", "40nw"}, {13975500, 3566200, "N30°E", "60°NE"}};
  for (const auto& p : points) {
    SCOPED_TRACE(std::string(p.strike) + " " + p.dip);
    newPoint(canvasPixel(p.lon, p.lat), m.mnu_sinki,
             {"100", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), QString::fromUtf8(p.strike), QString::fromUtf8(p.dip), ""});
    EXPECT_EQ(newMessages(), QStringList{}) << "saved without a refusal";
    EXPECT_FALSE(m.Frame22->isVisible()) << "Save closes the panel";
  }
  const QStringList lines = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(lines.size(), 3);
  for (size_t i = 0; i < 3; ++i) {
    const QStringList f = lines[static_cast<qsizetype>(i)].split(',');
    EXPECT_EQ(f.value(6), QString::fromUtf8(points[i].strike));
    EXPECT_EQ(f.value(7), QString::fromUtf8(points[i].dip)) << "as the user wrote it";
  }
  const QImage drawn = canvas();
  for (const auto& p : points) EXPECT_GT(changedNear(sheetOnly, drawn, canvasPixel(p.lon, p.lat), 10), 6) << p.dip;

  // A later edit of such a point is saved too, the attitude kept as written.
  click(m.Picture1, Qt::RightButton, canvasPixel(points[0].lon, points[0].lat));
  choosePopupItem(m.mnuPopup1, m.mnu_henkou);
  ASSERT_TRUE(m.Frame22->isVisible());
  EXPECT_EQ(m.Frame22->Text14[6]->text(), "45SE");
  typeInto(m.Frame22->Text14[2], "120");
  click(m.Frame22->Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  const QStringList f = cp932Lines(pointFile("points.csv")).value(0).split(',');
  EXPECT_EQ(f.value(3).trimmed(), "120");
  EXPECT_EQ(f.value(7), "45SE");
}

}  // namespace
