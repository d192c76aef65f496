#include "points/point_drawing.h"

#include "interaction/attitude_reading.h"
#include "maps/primitives.h"

#include "core/textfile.h"
#include "drawing_support.h"
#include "points/declination_memo.h"
#include "points/point_table.h"
#include "points/route_logs.h"
#include "state/program_state.h"
#include "support/reference_image.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

using namespace vantrel;
using namespace vantrel::test;

namespace {
const QRgb kWhite = qRgb(255, 255, 255), kRedRgb = qRgb(255, 0, 0), kBlueRgb = qRgb(0, 0, 255),
           kBlackRgb = qRgb(0, 0, 0), kGreenRgb = qRgb(0, 160, 0);

// One entry at map X = Y = 100 metres: canvas (200, 200), pixel (100, 100).
PointEntry entry(const QString& strike = {}, const QString& dip = {}, const QString& target = "地層面") {
  PointEntry e;
  e.boundary = 1;
  e.x = 100;
  e.y = 100;
  e.target = target;
  e.strike = strike;
  e.dip = dip;
  e.size = 2;
  e.mark = {0, 160, 0};
  e.line = {0, 0, 255};
  e.f19 = "1";
  return e;
}

struct Layer {
  PointTable table;
  PointLayerSettings settings;
  double declination = 0;
  std::vector<QString> models;
  PointLayerResult result;
  PointReadingCache* readings = nullptr;
  int width = 200, height = 200;

  QImage draw() {
    QImage img = whiteImage(width, height);
    DeviceContext dc(&img);
    MapView view = metreView();
    PointLayerServices services;
    services.declination = [this](double, double) { return std::optional<double>(declination); };
    services.Gmap_out = [this](DeviceContext&, const QString& folder) { models.push_back(folder); };
    services.readings = readings;
    // Keep the section line off the picture.
    settings.sectionX1 = settings.sectionX2 = -1000;
    settings.sectionY1 = settings.sectionY2 = -1000;
    result = chiten_out(dc, view, table, settings, services);
    dc.end();
    return img;
  }
  int add(const PointEntry& e) {
    const int i = table.append();
    static_cast<PointEntry&>(table.at(i)) = e;
    return i;
  }
};

// The pixel at distance len (canvas units) in direction deg from canvas (cx, cy).
QPoint ray(double len, double deg, double cx = 200, double cy = 200) {
  const double r = deg * std::numbers::pi / 180;
  return pixelOf(cx + len * std::sin(r), cy - len * std::cos(r));
}

bool noColourIn(const QImage& img, const QRect& r, QRgb c) { return countColour(img, r, c) == 0; }
}  // namespace

TEST(ChitenOut, StrikeAndDipMarkOfThePartExample) {
  // N30E / 40E, plane, declination-corrected, k = 1: strike line 25 units each way along
  // 30 and 210 degrees, dip tick 15 units towards 120, text 40E at (Ex + 10, Ey - 30).
  Layer l;
  l.declination = 12;  // not applied: field 19 holds 1
  l.add(entry("N30E", "40E"));
  const QImage img = l.draw();
  EXPECT_TRUE(inkNear(img, ray(22, 30), kGreenRgb));
  EXPECT_TRUE(inkNear(img, ray(22, 210), kGreenRgb));
  EXPECT_TRUE(whiteAround(img, ray(34, 30))) << "the strike line ends at 25 units";
  EXPECT_TRUE(inkNear(img, ray(12, 120), kGreenRgb));
  EXPECT_TRUE(whiteAround(img, ray(12, 300))) << "no tick on the other side";
  EXPECT_TRUE(whiteAround(img, ray(22, 120))) << "the tick ends at 15 units";
  // The text box: top-left at E + (10, -30), 30 units high.
  const double ex = 200 + 15 * std::sin(120 * std::numbers::pi / 180), ey = 200 - 15 * std::cos(120 * std::numbers::pi / 180);
  const QRect text(pixelOf(ex + 10, ey - 30), pixelOf(ex + 10 + 60, ey));
  EXPECT_GT(countColour(img, text, kGreenRgb), 10);
  EXPECT_TRUE(noColourIn(img, QRect(pixelOf(ex + 10, ey + 10), pixelOf(ex + 60, ey + 40)), kGreenRgb));
  EXPECT_EQ(l.result.label15, QString("declination 12.0 Deg")) << "the label shows the declination anyway";
  EXPECT_TRUE(noColourIn(img, QRect(90, 90, 20, 20), kRedRgb)) << "a point with a strike shows no symbol";
}

TEST(ChitenOut, DeclinationTurnsTheMarkUnlessCorrected) {
  Layer l;
  l.declination = 30;
  PointEntry e = entry("N30E", "40E");
  e.f19 = "0";
  l.add(e);
  const QImage img = l.draw();
  EXPECT_TRUE(inkNear(img, ray(22, 60), kGreenRgb));
  EXPECT_TRUE(whiteAround(img, ray(22, 30)));
  EXPECT_TRUE(inkNear(img, ray(12, 150), kGreenRgb));
}

// Directions (degrees) of the strike line, the dip tick (or none) and the cross bar.
TEST(ChitenOut, MarkDirectionsForStrikeAndDipForms) {
  struct Case {
    QString strike, dip;
    double strikeDir;
    double tickDir;  // NAN: no tick; the 50-pixel cross bar instead
  };
  const double kNone = NAN;
  const std::vector<Case> cases = {
      {"NS", "0", 0, kNone},       {"", "30E", 0, kNone},       {"NS", "30E", 0, 90},
      {"NS", "30W", 0, 270},       {"N90E", "60S", 90, 180},    {"N90E", "60N", 90, 0},
      {"N30W", "45S", 330, 240},   {"S30W", "45S", 30, 120},    {"N30E", "120E", 30, 120},
      {"EW", "45S", 90, 180},      {"EW", "45N", 90, 0},        {"N45E", "20", 45, 135},
      // Bare azimuths: the dip letters name the side.
      {"120", "45SW", 120, 210},   {"120", "45E", 120, 30},     {"200", "30E", 200, 110},
      {"300", "20N", 300, 30},     {"30", "45W", 30, 300},      {"120", "45", 120, 210},
  };
  for (const auto& c : cases) {
    const std::string what = (c.strike + " / " + c.dip).toStdString();
    Layer l;
    l.add(entry(c.strike, c.dip));
    const QImage img = l.draw();
    EXPECT_TRUE(inkNear(img, ray(22, c.strikeDir), kGreenRgb)) << what;
    EXPECT_TRUE(inkNear(img, ray(22, c.strikeDir + 180), kGreenRgb)) << what;
    if (std::isnan(c.tickDir)) {
      EXPECT_TRUE(inkNear(img, ray(22, c.strikeDir + 90), kGreenRgb)) << what << ": cross bar";
      EXPECT_TRUE(inkNear(img, ray(22, c.strikeDir - 90), kGreenRgb)) << what << ": cross bar";
    } else {
      EXPECT_TRUE(inkNear(img, ray(12, c.tickDir), kGreenRgb)) << what;
      EXPECT_TRUE(whiteAround(img, ray(12, c.tickDir + 180))) << what;
    }
  }
}

TEST(ChitenOut, MarkScaleStretchesMarksButNotTheCrossBar) {
  Layer l;
  l.settings.Combo8 = "2";
  l.add(entry("NS", "0"));
  const QImage img = l.draw();
  EXPECT_TRUE(inkNear(img, ray(45, 0), kGreenRgb)) << "strike line 50 x k";
  EXPECT_TRUE(whiteAround(img, ray(34, 90))) << "the bar stays 25 units either side";
  EXPECT_TRUE(inkNear(img, ray(22, 90), kGreenRgb));
}

TEST(ChitenOut, UnreadableDipDoesNotBorrowThePreviousPoint) {
  Layer l;
  l.add(entry("N30E", "40E"));
  PointEntry second = entry("NS", "30X");
  second.x = 100 + 100;  // canvas (300, 200)
  l.add(second);
  l.width = 300;
  const QImage img = l.draw();
  // Read from 0: a dip of 0, so the horizontal-bed cross, not the first point's tick.
  EXPECT_TRUE(inkNear(img, ray(22, 90, 300, 200), kGreenRgb));
  EXPECT_TRUE(inkNear(img, ray(22, 270, 300, 200), kGreenRgb));
}

TEST(ChitenOut, LowerCaseSouthStrikeIsReadNotBorrowed) {
  Layer l;
  l.add(entry("N60E", "30E"));
  PointEntry second = entry("s30e", "45w");
  second.x = 200;
  l.add(second);
  l.width = 300;
  const QImage img = l.draw();
  EXPECT_TRUE(inkNear(img, ray(22, 330, 300, 200), kGreenRgb)) << "s30e reads as N30W";
  EXPECT_TRUE(whiteAround(img, ray(22, 60, 300, 200)));
  EXPECT_EQ(l.table.at(2).strike, "S30E") << "fields 7 and 8 are trimmed and in capitals";
  EXPECT_EQ(l.table.at(2).dip, "45W");
}

TEST(ChitenOut, LineationArrowInBothLanguages) {
  for (const QString target : {"線構造", "Lineation"}) {
    for (const QString language : {"Japanese", "English"}) {
      programState().language_mode = language;
      Layer l;
      l.declination = 10;
      PointEntry e = entry("N45E", "20", target);
      e.f19 = "0";
      l.add(e);
      const QImage img = l.draw();
      const std::string what = (target + " " + language).toStdString();
      EXPECT_TRUE(inkNear(img, ray(45, 55), kBlueRgb)) << what;
      EXPECT_TRUE(inkNear(img, ray(41, 45), kBlueRgb)) << what << ": barb";
      EXPECT_TRUE(inkNear(img, ray(41, 65), kBlueRgb)) << what << ": barb";
      EXPECT_TRUE(whiteAround(img, ray(22, 235))) << what << ": no strike line behind";
      EXPECT_EQ(countColour(img, img.rect(), kGreenRgb), 0) << what << ": no text, no tick";
    }
  }
}

TEST(ChitenOut, SecondLineationWhateverTheTarget) {
  Layer l;
  PointEntry e = entry("N30E", "40E");
  e.f22 = "N80W";
  e.f23 = "10";
  l.add(e);
  const QImage img = l.draw();
  EXPECT_TRUE(inkNear(img, ray(45, 280), kBlueRgb));
  EXPECT_TRUE(inkNear(img, ray(22, 30), kGreenRgb));
}

// A lineation's arrow points along its trend as written, south quadrants included: S30W is
// 210 degrees, not the strike-like N30E. Fields 7 and 8 of a lineation target and the
// second lineation (fields 22 and 23) alike.
TEST(ChitenOut, LineationArrowPointsAlongTheTrendAsWritten) {
  struct Case {
    QString target, strike, dip, f22, f23;
    double arrowDir;
  };
  const std::vector<Case> cases = {
      {"線構造", "S30W", "20", "", "", 210},     {"線構造", "S30E", "20", "", "", 150},
      {"Lineation", "S60W", "15", "", "", 240},  {"線構造", "N30E", "20", "", "", 30},
      {"線構造", "N30W", "20", "", "", 330},     {"線構造", "SN", "20", "", "", 180},
      {"線構造", "200", "20", "", "", 200},      {"地層面", "", "", "S20W", "10", 200},
      {"地層面", "", "", "s45e", "10", 135},     {"地層面", "", "", "N80W", "10", 280},
      {"地層面", "", "", "S0E", "10", 180},
  };
  for (const auto& c : cases) {
    const std::string what = (c.target + " " + c.strike + " " + c.f22).toStdString();
    Layer l;
    PointEntry e = entry(c.strike, c.dip, c.target);
    e.f22 = c.f22;
    e.f23 = c.f23;
    l.add(e);
    const QImage img = l.draw();
    EXPECT_TRUE(inkNear(img, ray(45, c.arrowDir), kBlueRgb)) << what;
    EXPECT_TRUE(inkNear(img, ray(41, c.arrowDir - 10), kBlueRgb)) << what << ": barb";
    EXPECT_TRUE(whiteAround(img, ray(45, c.arrowDir + 180))) << what << ": nothing the other way";
  }
}

// Blanks around a lineation's fields 22 and 23 (a space, a tab, an ideographic space) are
// no part of the reading, as the stereonet and the GIS export read them: " S20W" is 200
// degrees, not 0. A field of blanks only holds no lineation.
TEST(ChitenOut, LineationFieldsAreReadWithoutTheirBlanks) {
  struct Case {
    QString f22, f23;
    double arrowDir;  // < 0: no arrow
  };
  const std::vector<Case> cases = {
      {" S20W", "10", 200},        {"S20W ", " 10 ", 200},      {" 200", "10", 200},
      {" 30", " 20", 30},          {"\tN80W", "10", 280},       {QString::fromUtf8("\u3000s45e"), "10", 135},
      {"  S0E  ", "10", 180},      {" SN", "10", 180},          {"\t", "10", -1},
      {QString::fromUtf8("\u3000"), "", -1},
  };
  for (const auto& c : cases) {
    const std::string what = ("[" + c.f22 + "] [" + c.f23 + "]").toStdString();
    for (const bool keep : {false, true}) {
      Layer l;
      PointEntry e = entry("", "", "地層面");
      e.f22 = c.f22;
      e.f23 = c.f23;
      l.add(e);
      PointReadingCache kept;
      if (keep) l.readings = &kept;
      const QImage img = l.draw();
      if (c.arrowDir < 0) {
        EXPECT_EQ(countColour(img, img.rect(), kBlueRgb), 0) << what;
        continue;
      }
      EXPECT_TRUE(inkNear(img, ray(45, c.arrowDir), kBlueRgb)) << what << (keep ? " (kept reading)" : "");
      EXPECT_TRUE(inkNear(img, ray(41, c.arrowDir - 10), kBlueRgb)) << what << ": barb";
      EXPECT_TRUE(whiteAround(img, ray(45, c.arrowDir + 180))) << what << ": nothing the other way";
      EXPECT_EQ(l.table.at(1).f22, c.f22) << "the field itself stays as written";
    }
  }
}

// With a declination the turned arrow still carries it; a kept reading gives the same arrow
// when the point changes from a plane to a lineation target.
TEST(ChitenOut, SouthTrendArrowWithDeclinationAndKeptReading) {
  Layer l;
  l.declination = 10;
  PointEntry e = entry("S30W", "20", "地層面");
  e.f19 = "0";
  l.add(e);
  PointReadingCache kept;
  l.readings = &kept;
  const QImage plane = l.draw();
  EXPECT_TRUE(inkNear(plane, ray(22, 40), kGreenRgb)) << "a plane's S30W is the line N30E";
  l.table.at(1).target = "線構造";
  const QImage lineation = l.draw();
  EXPECT_TRUE(inkNear(lineation, ray(45, 220), kBlueRgb));
  EXPECT_TRUE(whiteAround(lineation, ray(45, 40)));
}

TEST(ChitenOut, SymbolsAndTheirSwitches) {
  struct Case {
    QString symbol;
    double boundary;
    bool check5;
    bool symbolDrawn;
  };
  const std::vector<Case> cases = {
      {"■", 1, true, true}, {"", 1, true, true}, {"■", 1, false, false}, {"■", 0, true, false},
      {"文字", 1, true, false}, {"Circle", 1, true, false},
  };
  for (const auto& c : cases) {
    Layer l;
    l.settings.Check5 = c.check5;
    PointEntry e = entry();
    e.symbol = c.symbol;
    e.boundary = c.boundary;
    l.add(e);
    const QImage img = l.draw();
    EXPECT_EQ(countColour(img, QRect(90, 90, 21, 21), kGreenRgb) > 0, c.symbolDrawn) << c.symbol.toStdString();
  }
  // Size 2 x the symbol size factor 1.5: r = 15 units; the left edge at canvas 185 is pixel
  // 92.5, rounded to 92, and its 2-pixel pen covers 91 and 92.
  Layer l;
  l.settings.symbol_size_factor = 1.5;
  PointEntry e = entry();
  e.symbol = "■";
  l.add(e);
  const QImage img = l.draw();
  EXPECT_EQ(img.pixel(91, 100), kGreenRgb);
  EXPECT_EQ(img.pixel(90, 100), kWhite);
}

TEST(ChitenOut, AreasAndLinesMeanTheSameInBothLanguages) {
  for (const QString language : {"Japanese", "English"}) {
    for (const QString word : {"範囲", "Area"}) {
      programState().language_mode = language;
      Layer l;
      PointEntry e = entry();
      e.symbol = word;
      e.vx = {20, 180, 180};  // canvas (120, 120) (280, 120) (280, 280): pixels 60 .. 140
      e.vy = {20, 20, 180};
      l.add(e);
      const QImage img = l.draw();
      const std::string what = (word + " " + language).toStdString();
      EXPECT_EQ(img.pixel(120, 80), kGreenRgb) << what << ": filled in the mark colour";
      EXPECT_EQ(img.pixel(100, 60), kBlueRgb) << what << ": outline 1-2 in the line colour";
      EXPECT_EQ(img.pixel(60, 100), kWhite) << what;
    }
    for (const QString word : {"線", "Line"}) {
      programState().language_mode = language;
      Layer l;
      PointEntry e = entry();
      e.symbol = word;
      e.size = 3;
      e.vx = {20, 180, 180};
      e.vy = {20, 20, 180};
      l.add(e);
      const QImage img = l.draw();
      const std::string what = (word + " " + language).toStdString();
      EXPECT_EQ(img.pixel(100, 60), kGreenRgb) << what << ": the line in the mark colour";
      EXPECT_EQ(img.pixel(140, 100), kGreenRgb) << what;
      EXPECT_EQ(img.pixel(120, 80), kWhite) << what << ": open, not filled";
      EXPECT_EQ(countColour(img, img.rect(), kBlueRgb), 0) << what << ": the line colour is not used";
    }
  }
}

TEST(ChitenOut, AreaAnchorAndSeeThroughFill) {
  Layer l;
  PointEntry e = entry();
  e.symbol = "範囲";
  e.x = 160;  // the anchor square at canvas (260, 200), inside the area
  e.vx = {20, 180, 180};
  e.vy = {20, 20, 180};
  l.add(e);
  QImage img = l.draw();
  EXPECT_EQ(img.pixel(130, 95), kGreenRgb) << "the fill covers the anchor square";

  l.settings.Check5 = true;
  l.settings.Check6 = true;
  l.table.at(1).x = 20;  // the anchor outside the area: a black square
  l.table.at(1).y = 160;
  img = l.draw();
  EXPECT_EQ(img.pixel(60, 125), kBlackRgb) << "the anchor's outline";
  EXPECT_EQ(img.pixel(120, 80), kGreenRgb) << "mask pen over white keeps the colour";
}

TEST(ChitenOut, NumberLabels) {
  struct Case {
    QString field9;
    bool option9;
    QString text;
    int colour;
  };
  const std::vector<Case> cases = {
      {"080611-003*12", false, "003", 0},     {"080611-003*12", true, "12", 0x0000FF},
      {"080611-003*", false, "003", 0},       {"080611-003*", true, "080611-003", 0},
      {"A12", false, "A12", 0},               {"A12", true, "A12", 0},
      {"53394601-07*5", false, "07", 0},      {"*12", true, "*12", 0},
      {"K12*3-1", false, "K12", 0},           {"*", true, "", 0},
      {"*", false, "*", 0},                   {"", true, "", 0},
      {"A-1*", false, "1", 0},                {"a*b*c", true, "b*c", 0x0000FF},
      {"a-b-c*d", false, "b-c", 0},           {"ab*c", false, "ab", 0},
      {"a*b-c", false, "a", 0},               {"-*x", false, "", 0},
      {"a*b-c", true, "b-c", 0x0000FF},       {"a-b", false, "a-b", 0},
  };
  for (const auto& c : cases) {
    const NumberLabel l = numberLabel(c.field9, c.option9);
    EXPECT_EQ(l.text, c.text) << c.field9.toStdString() << (c.option9 ? " Option9" : " Option8");
    EXPECT_EQ(l.colour, c.colour) << c.field9.toStdString();
  }
}

TEST(ChitenOut, LabelRightOfTheSymbolEvenWithoutShapes) {
  Layer l;
  l.settings.Check2 = true;
  l.settings.Option9 = true;
  PointEntry e = entry();
  e.boundary = 0;
  e.number = "080611-003*12";
  l.add(e);
  const QImage img = l.draw();
  // x = 200 + 10 + 1 x 2 x 5 = 220, y = 190: pixels from (110, 95), 20 units high.
  EXPECT_GT(countColour(img, QRect(110, 95, 20, 12), kRedRgb), 5);
  EXPECT_EQ(countColour(img, QRect(0, 0, 108, 200), kRedRgb), 0);
  EXPECT_EQ(countColour(img, QRect(90, 90, 20, 20), kGreenRgb), 0) << "field 1 = 0: no symbol";
}

TEST(ChitenOut, DipTextPositions) {
  struct Case {
    QString dip;
    double a;
    QPointF offset;
  };
  const std::vector<Case> cases = {
      {"40E", 30, {10, -30}},  {"45SE", 200, {10, -30}}, {"45W", 30, {-50, 0}},  {"20N", 90, {0, -20}},
      {"20S", 90, {0, 10}},    {"20X", 90, {0, 0}},      {"20e", 90, {0, 0}},    {"20", -30, {0, -30}},
      {"20", 0, {0, -30}},     {"20", 10, {10, -30}},    {"20", 45, {0, 5}},     {"20", 135, {0, 5}},
      {"20", 150, {-30, -25}}, {"20", 225, {-25, -25}},  {"20", 315, {-25, -25}}, {"20", 330, {0, -30}},
      {"45NW", 30, {-50, 0}},  {"45SN", 30, {0, -20}},   {"45WE", 30, {10, -30}}, {"45S", 30, {0, 10}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dipTextPosition(c.dip, QPointF(100, 50), c.a), QPointF(100, 50) + c.offset)
        << c.dip.toStdString() << " at " << c.a;
}

TEST(ChitenOut, ColourComponentsAreWholeAndLimited) {
  EXPECT_EQ(colourValue(255, 0, 0), 0x0000FF);
  EXPECT_EQ(colourValue(300, 128.4, -5), 0x0080FF);
  EXPECT_EQ(colourValue(0, 0, 1e9), 0xFF0000);
  // Each component alone, at the ends of 0..255 and halves between (to the even number),
  // just outside, and no number at all.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double v;
    int component;
  } cases[] = {{0, 0},       {-0.0, 0},    {0.5, 0},    {1.5, 2},     {2.5, 2},   {127.5, 128}, {254.5, 254},
               {254.6, 255}, {255, 255},   {255.4, 255}, {255.5, 255}, {256, 255}, {-0.4, 0},    {-0.5, 0},
               {-1, 0},      {-1e300, 0},  {1e300, 255}, {inf, 0},     {-inf, 0},  {nan, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(colourValue(c.v, 0, 0), c.component) << c.v;
    EXPECT_EQ(colourValue(0, c.v, 0), c.component << 8) << c.v;
    EXPECT_EQ(colourValue(0, 0, c.v), c.component << 16) << c.v;
  }
}

TEST(ChitenOut, ModelMapsOnlyForBoundaryEntriesWithAFolderLink) {
  Layer l;
  PointEntry a = entry(), b = entry(), c = entry(), d = entry();
  a.link = "C:\\models\\m1";
  b.link = "/home/geo/models/m2";
  c.link = "http://example.org/page.html";
  d.link = "C:\\models\\m4";
  d.boundary = 0;
  l.add(a);
  l.add(b);
  l.add(c);
  l.add(d);
  l.draw();
  EXPECT_EQ(l.models, (std::vector<QString>{"C:\\models\\m1", "/home/geo/models/m2"}));
  EXPECT_EQ(l.result.models_folder, QString("/home/geo/models/m2"));
}

TEST(ChitenOut, SectionLineAndRoutesFollowTheirSwitch) {
  TempHome home;
  const QString data = home.file("data");
  QDir().mkpath(data + "/chisou_men/gps");
  ASSERT_TRUE(writeLines(data + "/chisou_men/gps/r.txt", {"0,0,0", "360,360,1"}));
  ASSERT_TRUE(writeLines(data + "/chisou_men/keiro_out.dat", {"r.txt"}));
  for (bool routes : {false, true}) {
    QImage img = whiteImage(200, 200);
    DeviceContext dc(&img);
    MapView view = metreView();
    PointTable table;
    PointLayerSettings s;
    s.sectionX1 = 0;
    s.sectionY1 = 100;
    s.sectionX2 = 200;
    s.sectionY2 = 100;
    s.Check8 = routes;
    s.data_folder = data;
    RouteLogCache cache;
    chiten_out(dc, view, table, s, {.routes = &cache});
    dc.end();
    EXPECT_EQ(img.pixel(60, 100), kRedRgb) << "section line A-A'";
    EXPECT_EQ(img.pixel(100, 100), routes ? qRgb(255, 0, 255) : kRedRgb) << "routes over the section line";
    // The route in metres: (0, 0) to (10000, 10000) through canvas (100, 100) onwards.
    EXPECT_EQ(img.pixel(70, 70) == qRgb(255, 0, 255), routes);
  }
}

// A small map: a symbol with its label, strike-and-dip marks (N30E 40E, a horizontal bed,
// the clinometer's EW 45S, an overturned 120E), a lineation with a second lineation, an
// area, a line and a filled triangle.
TEST(ChitenOut, ReferencePicture) {
  programState().language_mode = "Japanese";
  Layer l;
  l.width = 300;
  l.height = 180;
  l.settings.Check2 = true;
  auto at = [](PointEntry e, double x, double y) {
    e.x = x;
    e.y = y;
    return e;
  };
  PointEntry sym = at(entry(), 0, 0);
  sym.symbol = "●";
  sym.mark = {255, 0, 0};
  sym.number = "080611-001*7";
  l.add(sym);
  l.add(at(entry("N30E", "40E"), 100, 0));
  l.add(at(entry("NS", "0"), 220, 0));
  l.add(at(entry("EW", "45S"), 340, 0));
  l.add(at(entry("N30E", "120E"), 410, 0));
  PointEntry lin = at(entry("N45E", "20", "線構造"), 0, 150);
  lin.f22 = "N70W";
  lin.f23 = "15";
  l.add(lin);
  PointEntry area = at(entry(), 100, 130);
  area.symbol = "範囲";
  area.mark = {255, 220, 120};
  area.vx = {90, 200, 220, 120};
  area.vy = {110, 120, 230, 220};
  l.add(area);
  PointEntry line = at(entry(), 0, 0);
  line.symbol = "線";
  line.size = 3;
  line.mark = {160, 0, 160};
  line.vx = {280, 320, 360, 400};
  line.vy = {120, 200, 140, 220};
  l.add(line);
  PointEntry tri = at(entry(), 460, 180);
  tri.symbol = "▲";
  tri.mark = {0, 0, 255};
  l.add(tri);
  EXPECT_TRUE(matchesReference(enlarged(l.draw(), 2), VANTREL_TEST_DATA "/points.png"));
}

TEST(ChitenOut, DeclinationFromTheProgramFoldersModel) {
  TempHome home;
  // A degree-1 field whose declination at 0 N, 0 E is -9.4623 degrees.
  ASSERT_TRUE(writeLines(home.file("igrf10.coef"),
                         {"1,2005.0,4,5,5", "any", "g,1,0,-30000,0", "g,1,1,0,0", "h,1,1,5000,0"}));
  programState().language_mode = "Japanese";
  PointTable table;
  PointEntry e = entry("NS", "30E");
  e.x = 0;
  e.y = 0;
  e.f19 = "0";
  static_cast<PointEntry&>(table.at(table.append())) = e;
  QImage img = whiteImage(200, 200);
  DeviceContext dc(&img);
  MapView view = metreView();
  const PointLayerResult r = chiten_out(dc, view, table, {});
  dc.end();
  EXPECT_EQ(r.label15, QStringLiteral("偏角 -9.5°"));
  // NS turned by -9.46 degrees at canvas (100, 100).
  EXPECT_TRUE(inkNear(img, ray(22, -9.46, 100, 100), kGreenRgb));
  EXPECT_TRUE(whiteAround(img, ray(22, 9.46, 100, 100)));

  EXPECT_FALSE(r.declinationMissing);

  // Without a readable model no declination is added, the readout says so and the caller
  // is told.
  writeLines(home.file("igrf10.coef"), {"not a model"});
  for (const char* language : {"Japanese", "English"}) {
    programState().language_mode = language;
    img = whiteImage(200, 200);
    DeviceContext dc2(&img);
    const PointLayerResult r2 = chiten_out(dc2, view, table, {});
    dc2.end();
    EXPECT_EQ(r2.label15, QString(language) == "Japanese" ? QString::fromUtf8("偏角 未補正")
                                                          : QStringLiteral("declination not applied"));
    EXPECT_TRUE(r2.declinationMissing);
    EXPECT_TRUE(inkNear(img, ray(22, 0, 100, 100), kGreenRgb));
  }
  // A mark whose strike was measured against true north (field 19 = 1) needs no model.
  table.at(1).f19 = "1";
  img = whiteImage(200, 200);
  DeviceContext dc3(&img);
  const PointLayerResult r3 = chiten_out(dc3, view, table, {});
  dc3.end();
  EXPECT_FALSE(r3.declinationMissing);
}

TEST(ChitenOut, TableNormalisationBringsAttitudesToCapitals) {
  PointTable table;
  for (const auto& [s, d] : {std::pair<QString, QString>{"n30e", "45w"}, {"ns", "30e"}, {"N10W", "20N"}}) {
    PointEntry& e = table.at(table.append());
    e.strike = s;
    e.dip = d;
  }
  Dip_Strike_Trance(table);
  EXPECT_EQ(table.at(1).strike, "N30E");
  EXPECT_EQ(table.at(1).dip, "45W");
  EXPECT_EQ(table.at(2).strike, "NS");
  EXPECT_EQ(table.at(3).dip, "20N");
}

TEST(ChitenOut, OutlandishNumbersFromAFileDrawWithoutFault) {
  Layer l;
  l.settings.Check2 = true;
  PointEntry far = entry("N30E", "40E");
  far.x = 1e20;
  far.y = -1e25;
  far.number = "1*2";
  l.add(far);
  PointEntry big = entry();
  big.symbol = "線";
  big.size = 1e300;
  big.vx = {0, 50};
  big.vy = {0, 50};
  l.add(big);
  PointEntry nan = entry("N30E", "40E");
  nan.x = NAN;
  nan.size = INFINITY;
  nan.symbol = "■";
  l.add(nan);
  const QImage img = l.draw();
  EXPECT_EQ(img.size(), QSize(200, 200));
}

// Points around and far beyond the picture, with symbols, numbers, marks and arrows, give
// the same pixels whether the points off the picture are passed over or drawn, and Label15
// still shows the last mark's declination when that point lies off the picture.
TEST(ChitenOut, PassingOverPointsOffThePictureChangesNothing) {
  const char* symbols[] = {"○", "◎", "■", "▲", "×", "●"};
  auto table = [&](bool lastInside) {
    PointTable t;
    int n = 0;
    for (int gx = -6; gx <= 10; ++gx)
      for (int gy = -6; gy <= 10; ++gy) {
        PointEntry e = entry(n % 3 == 0 ? QString() : QString("N%1E").arg(n % 80), n % 3 == 0 ? QString() : "45W");
        // Dense near the picture, sparse far beyond it.
        e.x = gx * std::abs(gx) * 9.0;
        e.y = gy * std::abs(gy) * 7.0;
        e.size = 1 + n % 4;
        e.symbol = symbols[n % 6];
        e.number = QString("P%1-%2*%3").arg(n).arg(n % 7).arg(n % 5);
        if (n % 5 == 0) {
          e.target = "線構造";
          e.f22 = "N10W";
          e.f23 = "20";
        }
        e.f19 = "0";
        static_cast<PointEntry&>(t.at(t.append())) = e;
        ++n;
      }
    PointEntry last = entry("N20E", "30E");
    last.x = lastInside ? 50 : 900;
    last.y = 60;
    last.f19 = "0";
    static_cast<PointEntry&>(t.at(t.append())) = last;
    return t;
  };
  for (bool lastInside : {true, false}) {
    QImage images[2];
    std::optional<QString> labels[2];
    for (int shortcuts = 0; shortcuts < 2; ++shortcuts) {
      drawing_shortcuts() = shortcuts == 1;
      PointTable t = table(lastInside);
      images[shortcuts] = whiteImage(120, 90);
      DeviceContext dc(&images[shortcuts]);
      MapView view = metreView();
      PointLayerSettings settings;
      settings.Check2 = true;
      settings.Check5 = true;
      settings.sectionX1 = settings.sectionX2 = -1000;
      settings.sectionY1 = settings.sectionY2 = -1000;
      PointLayerServices services;
      // A declination that differs from point to point.
      services.declination = [](double lat, double lon) { return std::optional<double>(lat * 10000 + lon * 1000); };
      labels[shortcuts] = chiten_out(dc, view, t, settings, services).label15;
      dc.end();
    }
    drawing_shortcuts() = true;
    EXPECT_NE(images[0], whiteImage(120, 90));
    EXPECT_EQ(images[0], images[1]) << lastInside;
    ASSERT_TRUE(labels[0].has_value());
    EXPECT_EQ(labels[0], labels[1]) << lastInside;
    EXPECT_EQ(*labels[1], declinationCaption(lastInside ? 6.5 : 15.0, programState().language_mode));
  }
}

namespace {

// A mixed table: strikes with blanks and small letters, plain and lineation targets,
// labels with and without "*", some points off the picture.
PointTable readingTable() {
  PointTable t;
  int n = 0;
  for (int gx = -3; gx <= 8; ++gx)
    for (int gy = -3; gy <= 8; ++gy) {
      PointEntry e = entry(n % 4 == 0 ? QString() : QString(" n%1e ").arg(n % 80), n % 4 == 0 ? QString() : " 45w");
      e.x = gx * std::abs(gx) * 6.0;
      e.y = gy * std::abs(gy) * 5.0;
      e.number = n % 3 ? QString("P%1-%2*%3").arg(n).arg(n % 7).arg(n % 5) : QString("Q%1").arg(n);
      e.f19 = n % 6 == 0 ? "1" : "0";
      if (n % 5 == 0) {
        e.target = "線構造";
        e.f22 = "N10W";
        e.f23 = "20";
      }
      static_cast<PointEntry&>(t.at(t.append())) = e;
      ++n;
    }
  return t;
}

struct ReadingDraw {
  QImage image;
  std::optional<QString> label15;
};

ReadingDraw drawReadings(PointTable& t, PointReadingCache* cache, double declinationScale = 1000,
                         bool option9 = false, const QString& markScale = "1.0") {
  ReadingDraw r{whiteImage(140, 100), {}};
  DeviceContext dc(&r.image);
  MapView view = metreView();
  PointLayerSettings settings;
  settings.Check2 = true;
  settings.Option9 = option9;
  settings.Combo8 = markScale;
  settings.sectionX1 = settings.sectionX2 = -1000;
  settings.sectionY1 = settings.sectionY2 = -1000;
  PointLayerServices services;
  services.declination = [declinationScale](double lat, double lon) {
    return std::optional<double>(lat * 10000 + lon * declinationScale);
  };
  services.readings = cache;
  r.label15 = chiten_out(dc, view, t, settings, services).label15;
  dc.end();
  return r;
}

void expectSame(const ReadingDraw& a, const ReadingDraw& b, const char* what) {
  EXPECT_EQ(a.image, b.image) << what;
  EXPECT_EQ(a.label15, b.label15) << what;
}

}  // namespace

// Kept readings give the pixels, the Label15 caption and the table texts of a fresh
// reading, at the first drawing and at the ones after it, with and without the shortcuts.
TEST(ChitenOut, KeptReadingsDrawAsFreshOnes) {
  for (bool shortcuts : {false, true}) {
    drawing_shortcuts() = shortcuts;
    PointTable fresh = readingTable(), kept = readingTable();
    PointReadingCache cache;
    cache.setDeclinationSource(1);
    const ReadingDraw expected = drawReadings(fresh, nullptr);
    ASSERT_TRUE(expected.label15.has_value());
    EXPECT_NE(expected.image, whiteImage(140, 100));
    for (int pass = 0; pass < 3; ++pass) expectSame(drawReadings(kept, &cache), expected, "kept");
    for (int i = 1; i <= fresh.count(); ++i) {
      EXPECT_EQ(kept.at(i).strike, fresh.at(i).strike);
      EXPECT_EQ(kept.at(i).dip, fresh.at(i).dip);
    }
  }
  drawing_shortcuts() = true;
}

// Declinations prepared ahead of a drawing without kept readings: the drawing gives the
// pixels and caption of one that computes each declination as it reads it, the marks on the
// picture find theirs made (none is computed during the drawing), points far off the
// picture are not prepared, and a drawing with kept readings prepares nothing.
TEST(ChitenOut, PreparedDeclinationsDrawAsComputedOnes) {
  const QString model = QCoreApplication::applicationDirPath() + "/igrf10.coef";
  auto draw = [&](PointTable& t, PointReadingCache* cache, bool prepare, int& computed, size_t& prepared) {
    ReadingDraw r{whiteImage(140, 100), {}};
    DeviceContext dc(&r.image);
    MapView view = metreView();
    PointLayerSettings settings;
    settings.Check2 = true;
    settings.sectionX1 = settings.sectionX2 = -1000;
    settings.sectionY1 = settings.sectionY2 = -1000;
    DeclinationMemo memo;
    const DeclinationFn kept = memo.forDrawing(model);
    PointLayerServices services;
    // Positions of a few hundredths of a degree apart, so that each mark turns its own way.
    services.declination = [&](double lat, double lon) {
      const size_t before = memo.size();
      const auto d = kept(lat * 1000, lon * 1000 + 100);
      computed += memo.size() > before;
      return d;
    };
    if (prepare)
      services.prepareDeclinations = [&](std::span<const modFunction::DeclinationModel::LatLon> points) {
        std::vector<modFunction::DeclinationModel::LatLon> moved;
        for (const auto& p : points) moved.push_back({p.latitude * 1000, p.longitude * 1000 + 100});
        prepared += points.size();
        memo.prepare(moved);
      };
    services.readings = cache;
    r.label15 = chiten_out(dc, view, t, settings, services).label15;
    dc.end();
    return r;
  };
  auto table = [] {
    PointTable t = readingTable();
    for (int i = 0; i < 5; ++i) {
      PointEntry far = entry("N20E", "30E");
      far.x = 90000 + i;
      far.y = 60;
      static_cast<PointEntry&>(t.at(t.append())) = far;
    }
    return t;
  };
  PointTable plain = table(), ahead = table();
  int computedPlain = 0, computedAhead = 0;
  size_t preparedPlain = 0, preparedAhead = 0;
  const ReadingDraw expected = draw(plain, nullptr, false, computedPlain, preparedPlain);
  ASSERT_TRUE(expected.label15.has_value());
  PointReadingCache cache;
  const ReadingDraw first = draw(ahead, &cache, true, computedAhead, preparedAhead);
  expectSame(first, expected, "prepared");
  EXPECT_GT(computedPlain, 20);
  EXPECT_LE(computedAhead, 1) << "at most the last point passed over, read after the loop";
  size_t attitudes = 0;
  for (int i = 1; i <= ahead.count(); ++i) attitudes += !ahead.at(i).strike.isEmpty() || !ahead.at(i).f22.isEmpty();
  EXPECT_GT(preparedAhead, 20u);
  EXPECT_LE(preparedAhead, attitudes - 5) << "the five points far off the picture are left out";
  size_t preparedAgain = 0;
  int computedAgain = 0;
  expectSame(draw(ahead, &cache, true, computedAgain, preparedAgain), expected, "kept");
  EXPECT_EQ(preparedAgain, 0u);
}

// A changed entry is read again, not served from the kept reading: each change to a field
// the reading depends on, to the table's length and to the declination source draws what a
// fresh reading draws (and something other than before the change).
TEST(ChitenOut, ChangedEntriesAreReadAgain) {
  struct Case {
    const char* what;
    std::function<void(PointTable&)> change;
  };
  // Entry 2 lies on the picture with a mark and a label; the last lineation point too.
  const Case cases[] = {
      {"strike", [](PointTable& t) { t.at(2).strike = "N70W"; }},
      {"strike in small letters", [](PointTable& t) { t.at(2).strike = " n70w"; }},
      {"dip", [](PointTable& t) { t.at(2).dip = "10E"; }},
      // The same reading from another dip text whose text goes elsewhere (its first
      // letter of E, W, N and S is E): only the mark's text and its place change.
      {"dip text only", [](PointTable& t) { t.at(2).dip = "45ESW"; }},
      {"declination flag", [](PointTable& t) { t.at(2).f19 = "1"; }},
      {"position", [](PointTable& t) { t.at(2).x += 7; }},
      {"latitude only", [](PointTable& t) { t.at(t.count()).y += 3; }},
      {"lineation", [](PointTable& t) { t.at(t.count()).f22 = "N80E"; }},
      {"number", [](PointTable& t) { t.at(2).number = "R9-5*7"; }},
      // A slot whose texts were all tidy meets one that is not, and the reverse.
      {"tidy strike to small letters", [](PointTable& t) { t.at(t.count()).strike = " n20w"; }},
      {"tidy dip to one with a blank", [](PointTable& t) {
         t.at(t.count()).target = "地層面";
         t.at(t.count()).dip = " 30w";
       }},
      // A label shown as its number text becomes a part of it, and the reverse.
      {"number shown whole to a part", [](PointTable& t) { t.at(79).number = "Q78-2*5"; }},
      {"number in parts to one shown whole", [](PointTable& t) { t.at(2).number = "R9"; }},
      {"entry removed", [](PointTable& t) { t.removeAt(1); }},
      {"entry added", [](PointTable& t) {
         PointEntry e = entry("N5E", "80W");
         e.x = 20;
         e.y = 30;
         static_cast<PointEntry&>(t.at(t.append())) = e;
       }},
  };
  auto table = [] {
    PointTable t = readingTable();
    t.at(2).x = 40;
    t.at(2).y = 50;
    PointEntry last = entry("N20E", "30E", "線構造");
    last.x = 60;
    last.y = 40;
    last.f19 = "0";
    last.f22 = "N40W";
    last.f23 = "10";
    static_cast<PointEntry&>(t.at(t.append())) = last;
    return t;
  };
  for (const Case& c : cases) {
    PointTable kept = table();
    PointReadingCache cache;
    cache.setDeclinationSource(1);
    const ReadingDraw before = drawReadings(kept, &cache);
    drawReadings(kept, &cache);
    c.change(kept);
    PointTable fresh = table();
    c.change(fresh);
    const ReadingDraw expected = drawReadings(fresh, nullptr);
    EXPECT_FALSE(before.image == expected.image && before.label15 == expected.label15) << c.what;
    expectSame(drawReadings(kept, &cache), expected, c.what);
  }

  // The mark scale: the marks' kept ends and dip texts' places are made again.
  for (const char* scale : {"1.5", "0.7", "1.0"}) {
    PointTable kept = table(), fresh = table();
    PointReadingCache cache;
    const ReadingDraw before = drawReadings(kept, &cache);
    drawReadings(kept, &cache);
    const ReadingDraw expected = drawReadings(fresh, nullptr, 1000, false, scale);
    if (QString(scale) != "1.0") {
      EXPECT_NE(before.image, expected.image) << scale;
    }
    expectSame(drawReadings(kept, &cache, 1000, false, scale), expected, scale);
  }
  // The label option.
  {
    PointTable kept = table(), fresh = table();
    PointReadingCache cache;
    drawReadings(kept, &cache);
    expectSame(drawReadings(kept, &cache, 1000, true), drawReadings(fresh, nullptr, 1000, true), "label option");
  }
  // Another declination source: the kept declinations go.
  {
    PointTable kept = table(), fresh = table();
    PointReadingCache cache;
    cache.setDeclinationSource(1);
    const ReadingDraw before = drawReadings(kept, &cache, 1000);
    cache.setDeclinationSource(2);
    const ReadingDraw expected = drawReadings(fresh, nullptr, -3000);
    EXPECT_NE(before.image, expected.image);
    expectSame(drawReadings(kept, &cache, -3000), expected, "declination source");
  }
}

// The marks and labels are written straight into the picture once it was found fit; a
// model map drawn among the points (another kind of drawing) may leave the painter
// otherwise (here a clip and a shift), and the points after it are drawn as the painter
// draws them then.
TEST(ChitenOut, PointsAfterAModelMapFollowThePainterItLeft) {
  auto draw = [](bool shortcuts) {
    drawing_shortcuts() = shortcuts;
    PointTable t;
    for (int n = 0; n < 60; ++n) {
      PointEntry e = entry(QString("N%1E").arg(n * 13 % 90), n % 2 ? "45W" : "30E");
      e.x = (n % 10) * 26.0 - 20;
      e.y = (n / 10) * 30.0 - 10;
      e.number = QString("P%1*%2").arg(n).arg(n % 4);
      if (n == 25) e.link = "models/m1";
      static_cast<PointEntry&>(t.at(t.append())) = e;
    }
    QImage img = whiteImage(140, 100);
    DeviceContext dc(&img);
    MapView view = metreView();
    PointLayerSettings settings;
    settings.Check2 = true;
    settings.sectionX1 = settings.sectionX2 = -1000;
    settings.sectionY1 = settings.sectionY2 = -1000;
    PointLayerServices services;
    services.declination = [](double, double) { return std::optional<double>(0); };
    services.Gmap_out = [](DeviceContext& d, const QString&) {
      d.painter()->setClipRect(QRect(20, 10, 90, 60));
      d.painter()->translate(3, 2);
    };
    PointReadingCache cache;
    services.readings = &cache;
    for (int pass = 0; pass < 3; ++pass) {
      dc.end();
      chiten_out(dc, view, t, settings, services);
    }
    dc.end();
    drawing_shortcuts() = true;
    return img;
  };
  const QImage painter = draw(false);
  EXPECT_NE(painter, whiteImage(140, 100));
  EXPECT_EQ(painter, draw(true));
}

// A copy of a table (as the redraw's read keeps one) shares its entries until one side is
// written: each change reaches only the table it was made on, and the other keeps what it
// held.
TEST(PointTableCopy, AWriteReachesOnlyTheTableWritten) {
  struct Case {
    const char* what;
    std::function<void(PointTable&)> change;
  };
  const Case cases[] = {
      {"a text through at", [](PointTable& t) { t.at(1).strike = "N80W"; }},
      {"a text in place", [](PointTable& t) { t.at(2).number[0] = QLatin1Char('Z'); }},
      {"a number through entries", [](PointTable& t) { t.entries()[1].x += 5; }},
      {"a vertex", [](PointTable& t) { t.at(1).vx.push_back(7); }},
      {"an entry added", [](PointTable& t) { t.at(t.append()).number = "new"; }},
      {"an entry removed", [](PointTable& t) { t.removeAt(1); }},
      {"cleared", [](PointTable& t) { t.clear(); }},
  };
  auto make = [] {
    PointTable t;
    for (const char* n : {"A1", "B2", "C3"}) {
      PointEntry& e = t.at(t.append());
      e.number = n;
      e.strike = "N30E";
      e.vx = {1, 2};
    }
    return t;
  };
  auto texts = [](const PointTable& t) {
    QString s;
    for (const PointEntry& e : t.entries())
      s += QStringLiteral("%1 %2 %3 %4|").arg(e.number, e.strike).arg(e.x).arg(e.vx.size());
    return s;
  };
  for (bool writeTheCopy : {true, false}) {
    for (const Case& c : cases) {
      PointTable original = make();
      PointTable copy = original;
      EXPECT_TRUE(copy.sharesEntriesWith(original)) << c.what;
      const QString before = texts(original);
      PointTable& written = writeTheCopy ? copy : original;
      PointTable& other = writeTheCopy ? original : copy;
      c.change(written);
      EXPECT_FALSE(copy.sharesEntriesWith(original)) << c.what;
      EXPECT_EQ(texts(other), before) << c.what;
      EXPECT_NE(texts(written), before) << c.what;
      // The table written keeps its own entries: a second change copies nothing more.
      const PointEntry* own = written.entries().data();
      if (written.count() > 0) written.at(1).label = "again";
      EXPECT_EQ(written.entries().data(), own) << c.what;
      EXPECT_EQ(texts(other), before) << c.what;
    }
  }
}

// The drawing trims and capitalises the strike and dip texts of the table it draws, and of
// no copy sharing its entries; a table whose texts are already so is not written (it stays
// shared) and draws the same pixels as one of its own.
TEST(ChitenOut, DrawingWritesOnlyTheTableItDraws) {
  struct Case {
    const char* what;
    QString strike, dip;
    bool written;
  };
  const Case cases[] = {
      {"capitals", "N30E", "45W", false},
      {"no attitude", "", "", false},
      {"small letters", "n30e", "45w", true},
      {"blanks", " N30E ", "45W", true},
      {"the dip only", "N30E", " 45w", true},
      {"a tab at the end", "N30E\t", "45W", true},
      {"a line end first", "N30E", "\r45W", true},
      {"a small letter within", "N3oE", "45W", true},
      {"an ideographic space", "N30E\u3000", "45W", true},
      {"full-width small letters", "\uFF4E\uFF13\uFF10\uFF45", "45W", true},
      {"full-width capitals", "\uFF2E\uFF13\uFF10\uFF25", "45W", false},
  };
  for (const Case& c : cases) {
    for (bool cached : {false, true}) {
      Layer own, shared;
      for (Layer* l : {&own, &shared}) {
        l->add(entry(c.strike, c.dip));
        PointEntry second = entry("N10W", "20E");
        second.x = 60;
        l->add(second);
      }
      const PointTable kept = shared.table;
      PointReadingCache ownCache, sharedCache;
      own.readings = cached ? &ownCache : nullptr;
      shared.readings = cached ? &sharedCache : nullptr;
      for (int pass = 0; pass < 2; ++pass) {
        const QImage expected = own.draw();
        EXPECT_EQ(shared.draw(), expected) << c.what << " cached " << cached << " pass " << pass;
      }
      EXPECT_EQ(shared.table.sharesEntriesWith(kept), !c.written) << c.what << " cached " << cached;
      EXPECT_EQ(kept.at(1).strike, c.strike) << c.what;
      EXPECT_EQ(kept.at(1).dip, c.dip) << c.what;
      EXPECT_EQ(shared.table.at(1).strike, c.strike.trimmed().toUpper()) << c.what;
      EXPECT_EQ(shared.table.at(1).dip, c.dip.trimmed().toUpper()) << c.what;
      EXPECT_EQ(shared.table.at(1).strike, own.table.at(1).strike) << c.what;
    }
  }
  // The table normalisation the same way.
  for (const Case& c : cases) {
    PointTable t;
    static_cast<PointEntry&>(t.at(t.append())) = entry(c.strike, c.dip);
    const PointTable kept = t;
    Dip_Strike_Trance(t);
    EXPECT_EQ(t.sharesEntriesWith(kept), c.strike == c.strike.toUpper() && c.dip == c.dip.toUpper()) << c.what;
    EXPECT_EQ(kept.at(1).strike, c.strike) << c.what;
    EXPECT_EQ(t.at(1).strike, c.strike.toUpper()) << c.what;
    EXPECT_EQ(t.at(1).dip, c.dip.toUpper()) << c.what;
  }
}
