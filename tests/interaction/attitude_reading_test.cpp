#include "interaction/attitude_reading.h"

#include "core/basic_number.h"
#include "core/strike_dip.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

using namespace vantrel;

namespace {
constexpr double kDecl = -7.0;
const double kKeep = std::numeric_limits<double>::quiet_NaN();  // "left as the caller had it"

struct Read {
  double azimuth;
  double dipValue;
  QString dip;
};

Read read(const QString& strike, const QString& dip, double before = 999, bool skip = false) {
  double a = before, d = before;
  QString dp = dip;
  Dip_Strike_Trance_S(3500000, 13950000, strike, dp, a, d, skip,
                      [](double, double) { return std::optional<double>(kDecl); });
  return {a, d, dp};
}
}  // namespace

TEST(AttitudeReading, PartExamples) {
  struct Case {
    QString strike, dip;
    double azimuth;  // without the declination
    double dipValue; // kKeep: the caller's value stands
  };
  const std::vector<Case> cases = {
      {"NS", "30E", 0, 30},       {"NS", "30W", 0, -30},      {"N30E", "45S", 30, 45},
      {"N30E", "45N", 30, -45},   {"N30W", "45S", -30, -45},  {"N30W", "45N", -30, 45},
      {"S30E", "45S", -30, -45},  {"S30W", "45S", 30, 45},    {"N30", "10E", 30, 10},
      {"N", "10W", 0, -10},       {"120", "45", 120, 45},     {"N30E", "45SE", 30, 45},
      {"NS", "30S", 0, kKeep},    {"N30E", "30X", 30, kKeep}, {"N30E", "120E", 30, 120},
      {"N90E", "60S", 90, 60},    {"N90E", "60N", 90, -60},   {"N30E", "40E", 30, 40},
      {"N30E", "45W", 30, -45},   {"N30E", "", 30, kKeep},    {"N30E", "-20", 30, -20},
      // East-west strikes as the clinometer writes them: a strike towards the east dips
      // south on its clockwise side, a strike towards the west dips north.
      {"EW", "45S", 90, 45},      {"EW", "45N", 90, -45},     {"E0W", "20S", 90, 20},
      {"WE", "45N", 270, 45},     {"W0E", "45S", 270, -45},
      // Lower case reads as upper case (the table is normally upper-cased first).
      {"s30e", "45w", -30, -45},  {"n30e", "40e", 30, 40},
  };
  for (const auto& c : cases) {
    const Read r = read(c.strike, c.dip);
    const std::string what = (c.strike + " " + c.dip).toStdString();
    EXPECT_DOUBLE_EQ(r.azimuth, c.azimuth + kDecl) << what;
    if (std::isnan(c.dipValue)) EXPECT_EQ(r.dipValue, 999) << what;
    else EXPECT_DOUBLE_EQ(r.dipValue, c.dipValue) << what;
    EXPECT_EQ(r.dip, c.dip.toUpper()) << what;
  }
}

// A bare azimuth strike has no letter of its own: the dip's letters name the side, which
// is the one of strike +/- 90 that lies nearer the direction they name (SW: 225).
TEST(AttitudeReading, DipLettersOfABareAzimuthStrikeNameTheSide) {
  struct Case {
    QString strike, dip;
    double dipValue;  // positive: towards strike + 90; kKeep: the caller's value stands
  };
  const std::vector<Case> cases = {
      {"120", "45SW", 45},   {"120", "45W", 45},   {"120", "45S", 45},    {"120", "45E", -45},
      {"120", "45NE", -45},  {"120", "45N", -45},  {"200", "30E", -30},   {"200", "30W", 30},
      {"300", "20N", 20},    {"300", "20S", -20},  {"300", "20NE", 20},   {"250", "10SE", -10},
      {"135", "45SW", 45},   {"0", "45SW", -45},
      // Strikes whose quarter the letters already fit read as before.
      {"30", "45E", 45},     {"30", "45W", -45},   {"330", "20E", 20},    {"330", "20W", -20},
      // Letters along the strike name no side: the letter rules as before.
      {"90", "45E", 45},     {"270", "45W", -45},  {"0", "45N", kKeep},   {"45", "45SW", -45},
      {"45", "45NE", 45},    {"120", "45X", kKeep}, {"120", "45", 45},    {"120", "-45", -45},
      {"120", "45EN", kKeep},
  };
  for (const auto& c : cases) {
    const Read r = read(c.strike, c.dip);
    const std::string what = (c.strike + " " + c.dip).toStdString();
    EXPECT_DOUBLE_EQ(r.azimuth, val(c.strike) + kDecl) << what;
    if (std::isnan(c.dipValue)) EXPECT_EQ(r.dipValue, 999) << what;
    else EXPECT_DOUBLE_EQ(r.dipValue, c.dipValue) << what;
  }
}

// A lineation's trend points the way it is written; the plane reading takes a south-quadrant
// text as the strike of the same line (S30W as N30E), and the turn puts it back.
TEST(AttitudeReading, TrendTurnOfSouthQuadrants) {
  struct Case {
    QString trend;
    double trendAzimuth;  // azimuth read as a plane strike plus the turn
  };
  const std::vector<Case> cases = {
      {"S30W", 210}, {"S30E", 150}, {"s30w", 210}, {"S30w", 210}, {"S0E", 180}, {"S90W", 270},
      {"SN", 180},   {"N30E", 30},  {"N30W", -30}, {"NS", 0},     {"200", 200}, {"N30", 30},
      {"S30", 30},   {"EW", 90},    {"WE", 270},   {"", 0},
  };
  for (const auto& c : cases) {
    double a = 0, d = 0;
    QString plunge = "20";
    readAttitude(c.trend, plunge, a, d);
    EXPECT_DOUBLE_EQ(a + trendTurn(c.trend), c.trendAzimuth) << c.trend.toStdString();
  }
}

TEST(AttitudeReading, BlankStrikeGivesZeroAndLeavesDip) {
  for (const QString strike : {"", "   "}) {
    const Read r = read(strike, "30e");
    EXPECT_EQ(r.azimuth, 0);
    EXPECT_EQ(r.dipValue, 0);
    EXPECT_EQ(r.dip, "30e");
  }
}

TEST(AttitudeReading, SkipDeclinationStillReportsIt) {
  double a = 0, d = 0;
  QString dip = "40E";
  std::vector<std::pair<double, double>> asked;
  const auto decl = Dip_Strike_Trance_S(3512345, 13967890, "N30E", dip, a, d, true, [&](double lat, double lon) {
    asked.push_back({lat, lon});
    return std::optional<double>(6.5);
  });
  EXPECT_EQ(decl, 6.5);
  EXPECT_EQ(a, 30);
  EXPECT_EQ(d, 40);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_DOUBLE_EQ(asked[0].first, 35.12345);
  EXPECT_DOUBLE_EQ(asked[0].second, 139.6789);
}

TEST(AttitudeReading, NoDeclinationWhenItCannotBeComputed) {
  double a = 0, d = 0;
  QString dip = "40E";
  const auto decl = Dip_Strike_Trance_S(3500000, 13950000, "N30E", dip, a, d, false,
                                        [](double, double) { return std::optional<double>(); });
  EXPECT_FALSE(decl.has_value());
  EXPECT_EQ(a, 30);
  EXPECT_EQ(d, 40);
}

// The texts read once and the declination of each point added give, bit for bit, the
// reading of the texts at that point (from 0): blank strikes, dips left unread, letters and
// numbers, lower case; a declination added, skipped, or not computed.
TEST(AttitudeReading, TextsReadOnceGiveTheReadingAtEachPoint) {
  const std::pair<QString, QString> texts[] = {
      {"N30E", "45W"}, {"NS", "30S"},  {"N30E", "30X"}, {"N30E", ""},   {"", "30E"},  {"   ", "45"},
      {"120", "45SW"}, {"EW", "45N"},  {"s30e", "45w"}, {"n30e", "40e"}, {"N", "10W"}, {"x", "-20"},
      {"S30W", " 45 "}, {"W0E", "45S"}, {QString(), QString()}};
  const DeclinationFn models[] = {
      [](double lat, double lon) { return std::optional<double>(lat / 10 - lon / 100); },
      [](double, double) { return std::optional<double>(); }, DeclinationFn{}};
  auto bits = [](double v) { return std::bit_cast<quint64>(v); };
  for (const auto& [strike, dip] : texts) {
    const AttitudeTexts once = readAttitudeTexts(strike, dip);
    for (const DeclinationFn& model : models)
      for (bool skip : {false, true})
        for (const auto& [y, x] : {std::pair{3500000.0, 13950000.0}, std::pair{3612345.0, 14011111.0}}) {
          double a = 0, d = 0;
          QString dp = dip;
          const std::optional<double> want = Dip_Strike_Trance_S(y, x, strike, dp, a, d, skip, model);
          double a2 = 5, d2 = 5;
          const std::optional<double> got = Dip_Strike_Trance_S(y, x, once, a2, d2, skip, model);
          const std::string what = (strike + " " + dip).toStdString();
          EXPECT_EQ(got, want) << what;
          EXPECT_EQ(bits(a2), bits(a)) << what;
          EXPECT_EQ(bits(d2), bits(d)) << what;
        }
  }
}

TEST(AttitudeReading, DeclinationCaption) {
  EXPECT_EQ(declinationCaption(-7.25, "Japanese"), QStringLiteral("偏角 -7.3°"));
  EXPECT_EQ(declinationCaption(0.04, "English"), "declination 0.0 Deg");
  EXPECT_EQ(declinationCaption(12, "English"), "declination 12.0 Deg");
  EXPECT_EQ(declinationCaption(12, "German"), "declination 12.0 Deg") << "any word but Japanese is English";
  EXPECT_EQ(declinationCaption(12, "japanese"), QStringLiteral("偏角 12.0°"));
}

TEST(AttitudeReading, NormaliseAttitude) {
  QString s = "n30e", d = "30e";
  normaliseAttitude(s, d);
  EXPECT_EQ(s, "N30E");
  EXPECT_EQ(d, "30E");
}

// The point panel's Save refuses a strike or dip that the map cannot draw, and only such a
// text: every text it takes is drawn with the attitude its writer meant (azimuth, and the
// dip signed by its side of the strike), and every text it refuses would be drawn as no
// attitude (or as another one).
TEST(AttitudeReading, TheSaveTakesExactlyWhatTheMapDraws) {
  const double no = kKeep;  // refused: nothing to compare
  const struct {
    const char* strike;
    const char* dip;
    bool strikeTaken, dipTaken;
    double azimuth, dipValue;
  } cases[] = {
      {"N30E", "45E", true, true, 30, 45},
      {"N30E", "45SE", true, true, 30, 45},    // quadrant dip: the last letter gives the side
      {"N30E", "40NW", true, true, 30, -40},   // the other side: a negative dip
      {"N30W", "40NE", true, true, -30, 40},
      {"N30W", "20sw", true, true, -30, -20},  // lower case
      {"N30W", "20N", true, true, -30, 20},
      {"S30W", "45E", true, true, 30, 45},     // S30W is N30E
      {"s30w", "45e", true, true, 30, 45},     // the map reads capitals
      {"N30°E", "45°SE", true, true, 30, 45},  // degree signs
      {"n 30 e", "45 SE", true, true, 30, 45},
      {"030", "45", true, true, 30, 45},
      {"030°", "45", true, true, 30, 45},
      {"NS", "30W", true, true, 0, -30},
      {"EW", "30S", true, true, 90, 30},
      {"E0W", "30N", true, true, 90, -30},
      {"W0E", "30N", true, true, 270, 30},
      {"N90E", "90", true, true, 90, 90},
      {"360", "180", true, true, 360, 180},
      {"N95E", "45E", false, true, no, no},    // beyond 90 from north
      {"361", "45E", false, true, no, no},
      {"N30", "45E", false, true, no, no},     // no side letter
      {"abc", "45E", false, true, no, no},
      {"N30E", "45X", true, false, no, no},    // no side letter the map knows
      {"N30E", "45SEX", true, false, no, no},
      {"N30E", "SE45", true, false, no, no},
      {"N30E", "181E", true, false, no, no},
      {"N30E", "45EN", true, false, no, no},   // not a quadrant
  };
  for (const auto& c : cases) {
    const QString strike = QString::fromUtf8(c.strike), dip = QString::fromUtf8(c.dip);
    SCOPED_TRACE((strike + QLatin1Char(' ') + dip).toStdString());
    EXPECT_EQ(strikeReadable(strike), c.strikeTaken);
    EXPECT_EQ(dipReadable(dip), c.dipTaken);
    if (!c.strikeTaken || !c.dipTaken) continue;
    double azimuth = 0, dipValue = 0;
    QString d = dip;
    readAttitude(strike, d, azimuth, dipValue);
    EXPECT_DOUBLE_EQ(azimuth, c.azimuth);
    EXPECT_DOUBLE_EQ(dipValue, c.dipValue);
  }
}
