/*
 * Table-driven checks of the attitude-text routines declared in devices/attitude_notation.h. Plane
 * strike and dip texts are turned by a declination and rewritten in the notation they came in,
 * texts are read into an azimuth and a dip, lineation trend and plunge are turned the same way,
 * and azimuths are split into quadrant pieces. Every result is compared by exact string or double
 * equality, so the expected texts pin formatting such as "N30.5E", ".5" and "EW".
 */
#include "devices/attitude_notation.h"

#include <gtest/gtest.h>

using namespace vantrel::tiltrak;

namespace {

// One parameterised case: input strike and dip texts, declination in degrees, and the expected
// output texts.
struct TurnCase {
  const char* strike;
  const char* dip;
  double declination;
  const char* strikeOut;
  const char* dipOut;
};

class PlaneTurn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(PlaneTurn, WritesTheTurnedAttitude) {
  const TurnCase& c = GetParam();
  QString s = QString::fromUtf8(c.strike), d = QString::fromUtf8(c.dip), so, dout;
  henkaku_hyouji_henkan(s, d, c.declination, so, dout);
  EXPECT_EQ(so, QString::fromUtf8(c.strikeOut)) << c.strike << " " << c.dip << " by " << c.declination;
  EXPECT_EQ(dout, QString::fromUtf8(c.dipOut)) << c.strike << " " << c.dip << " by " << c.declination;
}

// N30E turned by 60 reaches N90E, written EW, and its dip side E becomes S; "355" turned by 10
// wraps to 5. An unreadable "-0-" empties both outputs, while empty inputs give the declination
// itself as the strike ("12", and -7 as "353") with dip "0". Lowercase quadrant texts come out as
// plain numbers, and a dip of -30 comes out as 30W.
INSTANTIATE_TEST_SUITE_P(Cases, PlaneTurn,
                         ::testing::Values(TurnCase{"N30E", "45E", 0, "N30E", "45E"},
                                           TurnCase{"N30E", "45W", 0, "N30E", "45W"},
                                           TurnCase{"N30E", "45E", -7, "N23E", "45E"},
                                           TurnCase{"N30E", "45E", 60, "EW", "45S"},
                                           TurnCase{"NS", "30W", 0, "NS", "30W"},
                                           TurnCase{"NS", "30E", 0, "NS", "30E"},
                                           TurnCase{"355", "30", 10, "5", "30"},
                                           TurnCase{"N5E", "30E", 0, "N5E", "30E"},
                                           TurnCase{"N85E", "30S", 0, "N85E", "30S"},
                                           TurnCase{"N30W", "20W", 0, "N30W", "20W"},
                                           TurnCase{"N30W", "20E", 0, "N30W", "20E"},
                                           TurnCase{"S30E", "20W", 0, "N30W", "20W"},
                                           TurnCase{"EW", "40N", 0, "EW", "40N"},
                                           TurnCase{"-0-", "45E", 5, "", ""},
                                           TurnCase{"", "", 12, "12", "0"},
                                           TurnCase{"", "", -7, "353", "0"},
                                           TurnCase{"n30e", "45e", 0, "30", "45"},
                                           TurnCase{" N30E ", " 45e ", 0.5, "N30.5E", "45E"},
                                           TurnCase{"N30E", "-30", 0, "N30E", "30W"}));

// Azimuths run clockwise from north; a dip on the far side of the strike adds 180, so N30E with
// 45W reads 210. "SN" reads 360 rather than 0, and an empty strike reads 0 and 0 even with a dip.
TEST(AttitudeText, ReadsAzimuthsOfEveryNotation) {
  struct Case {
    const char* strike;
    const char* dip;
    double azimuth, dip_;
  } cases[] = {{"N30E", "45E", 30, 45},  {"N30E", "45W", 210, 45}, {"N30W", "", 330, 0},  {"S30E", "", 150, 0},
               {"S30W", "", 210, 0},     {"NS", "", 0, 0},         {"EW", "", 90, 0},     {"E0W", "", 90, 0},
               {"W0E", "", 270, 0},      {"WE", "", 270, 0},       {"120", "37.5", 120, 37.5},
               {"SN", "", 360, 0},       {"N30E", "-30", 210, 30}, {"", "45E", 0, 0},
               // The west side of a strike north of east, on either side of N45E and up to N90E.
               {"N44E", "30W", 224, 30}, {"N45E", "30W", 225, 30}, {"N60E", "30W", 240, 30},
               {"N89E", "30W", 269, 30}, {"N60E", "30E", 60, 30},  {"N89E", "30S", 89, 30}};
  for (const Case& c : cases) {
    QString s = QString::fromUtf8(c.strike), d = QString::fromUtf8(c.dip);
    // Outputs start at -1 so a reader that leaves them untouched fails.
    double az = -1, dip = -1;
    kakudo_henkan(s, d, az, dip);
    EXPECT_DOUBLE_EQ(az, c.azimuth) << c.strike << " " << c.dip;
    EXPECT_DOUBLE_EQ(dip, c.dip_) << c.strike << " " << c.dip;
  }
}

// kakudo_henkan writes back to its arguments: both texts are trimmed, but only the dip is
// uppercased.
TEST(AttitudeText, ReadersTrimTheCallersTextsAndCapitaliseTheDip) {
  QString s = QStringLiteral("  n30e "), d = QStringLiteral(" 45w ");
  double az = 0, dip = 0;
  kakudo_henkan(s, d, az, dip);
  EXPECT_EQ(s, QStringLiteral("n30e"));
  EXPECT_EQ(d, QStringLiteral("45W"));
  EXPECT_DOUBLE_EQ(az, 210);
}

// S20W turned by -7 gives S13W and the plunge loses its letter; N10W turned by 10 gives "N0W",
// while N10E turned by -10 gives "NS".
TEST(AttitudeText, LineationTurnsAndKeepsANegativePlunge) {
  struct Case {
    const char* trend;
    const char* plunge;
    double declination;
    const char* trendOut;
    const char* plungeOut;
  } cases[] = {{"N60W", "30", 0, "N60W", "30"},  {"S10E", "25", 0, "S10E", "25"},  {"S20W", "25N", -7, "S13W", "25"},
               {"N80E", "10", 10, "EW", "10"},   {"N10W", "5", 10, "N0W", "5"},  {"N10E", "5", -10, "NS", "5"},     {"-0-", "5", 3, "", ""},
               {"N30E", "-30", 0, "N30E", "-30"}, {"100", "20", 5, "105", "20"}};
  for (const auto& c : cases) {
    QString t = QString::fromUtf8(c.trend), p = QString::fromUtf8(c.plunge), to, po;
    sen_henkaku_hyouji_henkan(t, p, c.declination, to, po);
    EXPECT_EQ(to, QString::fromUtf8(c.trendOut)) << c.trend;
    EXPECT_EQ(po, QString::fromUtf8(c.plungeOut)) << c.trend;
  }
}

// soukou_henkan splits an azimuth into first letter, angle and last letter of the strike, plus the
// dip side: 95 gives N85W dipping S, 101 gives N79W dipping W.
TEST(AttitudeText, QuadrantPiecesAtTheBoundaries) {
  struct Case {
    double a;
    const char *angle, *first, *last, *side;
  } planes[] = {{0, "0", "N", "E", "E"},       {9.5, "9.5", "N", "E", "E"},   {80, "80", "N", "E", "S"},
                {90, "90", "N", "E", "S"},     {95, "85", "N", "W", "S"},     {100, "80", "N", "W", "S"},   {101, "79", "N", "W", "W"},
                {180, "0", "N", "W", "W"},     {200, "20", "N", "E", "W"},    {260, "80", "N", "E", "N"},
                {270, "90", "N", "W", "N"},    {280, "80", "N", "W", "E"},    {360, "0", "N", "W", "E"}};
  for (const auto& c : planes) {
    const QuadrantText q = soukou_henkan(c.a, 30.25);
    EXPECT_EQ(q.angle, QLatin1String(c.angle)) << c.a;
    EXPECT_EQ(q.first, QLatin1String(c.first)) << c.a;
    EXPECT_EQ(q.last, QLatin1String(c.last)) << c.a;
    EXPECT_EQ(q.side, QLatin1String(c.side)) << c.a;
    EXPECT_EQ(q.dip, QStringLiteral("30.25"));
  }
  // An azimuth above 360 or below 0 yields empty pieces.
  EXPECT_TRUE(soukou_henkan(361, 1).angle.isEmpty());
  EXPECT_TRUE(sen_soukou_henkan(-1, 1).first.isEmpty());
  // 135 gives S45E; the lineation form leaves side empty and writes 0.5 as ".5".
  const QuadrantText l = sen_soukou_henkan(135, 0.5);
  EXPECT_EQ(l.first + l.angle + l.last, QStringLiteral("S45E"));
  EXPECT_EQ(l.dip, QStringLiteral(".5"));
  EXPECT_TRUE(l.side.isEmpty());
}

}  // namespace
