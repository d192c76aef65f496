// Journey 1: a first map and a first point. Basic settings, a generated scan registered by
// its corners, the sheet opened from the list, a point entered from the map's popup and
// saved, the program closed by its title bar and started again: the point is drawn again,
// and the point file holds its one line in code page 932 with CR LF. Run in both languages.
#include "day.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "platform/twips.h"
#include "points/registration_number.h"

#include <QDate>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

class FirstMapJourney : public Day, public ::testing::WithParamInterface<bool> {
 protected:
  // Numbers by date made on a day no run falls on, so a run across midnight numbers the same.
  const test::FixedToday fixedDay{QDate(2024, 2, 29)};
  const Words& words() const { return GetParam() ? englishWords() : japaneseWords(); }
};

// 139°45'00"E 35°40'00"N to 139°46'00"E 35°39'20"N.
const std::array<Corner, 4> kCorners{{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"},
                                      {"N", "35", "39", "20"}}};

TEST_P(FirstMapJourney, SettingsSheetPointRestart) {
  frm_main& m = firstStart(words());
  basicSettings(words(), data(), "points");
  EXPECT_EQ(test::fileBytes(pointFile("points.csv")), QByteArray()) << "a new point file is empty";

  registerSheet(words(), "coast", kCorners);
  EXPECT_EQ(test::fileBytes(data("coast.set")), "E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,20\r\n");

  m.Picture1->window()->resize(1200, 900);
  openSheet("coast");
  const QImage sheetOnly = canvas();

  // A point a little north-east of the sheet's middle (the scan's cross).
  const double lon = 13975600, lat = 3566200;
  const QPoint at = canvasPixel(lon, lat);
  const Tree before = everything();
  newPoint(at, m.mnu_sinki, {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "12"});
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_FALSE(m.Frame22->isVisible()) << "Save closes the panel";
  // The copy in csv, made with the new file, follows the file.
  const QStringList expectedFiles{"~data/chisou_men/csv/points.csv", "~data/chisou_men/points.csv"};
  EXPECT_EQ(changes(before, everything()), expectedFiles);

  double mapX = 0, mapY = 0, mx = 0, my = 0;
  m.map_view.henkan_M(pxToTwips(at.x()), pxToTwips(at.y()), mapX, mapY, mx, my);
  const QString number = datePrefix(fixedDay.date()) + "-001";
  const QByteArray line = toCp932(QString::fromUtf8(" 1 ,%1,%2,120,砂岩,地層面,N15W,30E,%3*12,,, 0 , 0 , 0 , 0 , 0 , 0 , 0 ,0,,,,, 0 ,")
                                      .arg(formatMask(mapX, "######0.#0"), formatMask(mapY, "######0.#0"), number));
  EXPECT_EQ(test::fileBytes(pointFile("points.csv")), line + "\r\n");
  EXPECT_EQ(test::fileBytes(data("chisou_men/csv/points.csv")), line + "\r\n") << "the copy holds the file after the save";
  const QImage withPoint = canvas();
  EXPECT_GT(changedNear(sheetOnly, withPoint, at, 8), 6) << "the point's mark is drawn";

  endProgram();
  const Tree closed = everything();
  startProgram();
  EXPECT_EQ(newMessages(), QStringList{}) << "the saved settings are taken";
  main->Picture1->window()->resize(1200, 900);
  openSheet("coast");
  const QImage again = canvas();
  EXPECT_GT(changedNear(sheetOnly, again, at, 8), 6) << "the point is drawn again";
  EXPECT_EQ(changedNear(withPoint, again, at, 8), 0) << "as it was before the restart";
  EXPECT_EQ(test::fileBytes(pointFile("points.csv")), line + "\r\n");
  EXPECT_EQ(changes(closed, everything()), QStringList{}) << "opening changes no file";
}

INSTANTIATE_TEST_SUITE_P(Languages, FirstMapJourney, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "Japanese"; });

}  // namespace
