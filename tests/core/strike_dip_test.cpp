// Strike and dip notation read into numbers and rotated by a declination.
#include "core/strike_dip.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(StrikeDipRead, NotationToStrikeAndDip) {
  struct Case {
    const char* strike;
    const char* dip;
    double strikeOut, dipOut;
    const char* dipAfter;  // the caller's dip text afterwards
  };
  const Case cases[] = {
      {"N30E", "45E", 30, 45, "45E"},
      {"N30E", "45W", 210, 45, "45W"},
      {"S30E", "45W", 150, 45, "45W"},  // read as N30W with a dip of -45, then turned
      {"NS", "30W", 180, 30, "30W"},
      {"NS", "30E", 0, 30, "30E"},
      {"N30W", "20N", -30, 20, "20N"},  // a dip of 0 or more leaves a negative strike
      {"N30W", "20S", 150, 20, "20S"},
      {"N30E", "20S", 30, 20, "20S"},
      {"N30E", "20N", 210, 20, "20N"},
      {"N30E", "45e", 30, 45, "45E"},  // the dip text comes back upper-cased
      {"S30E", "45E", -30, 45, "45E"},
      {"S30e", "45E", 30, 45, "45E"},  // the E/W swap needs an upper-case last letter
      {"S30W", "10E", 30, 10, "10E"},
      {"N90E", "60S", 90, 60, "60S"},
      {"n45w", "30", -45, 30, "30"},  // a bare number is the dip as it stands
      {"N45E", "-30", 225, 30, "-30"},
      {"120", "30", 120, 30, "30"},  // a bare azimuth
      {"N", "10E", 0, 10, "10E"},
      {"NE", "10E", 0, 10, "10E"},
      {"N30", "10E", 30, 10, "10E"},
      {"N300W", "10W", 240, 10, "10W"},  // -300 turned by 180 is below 0: 360 is added
      {"N180E", "30W", 360, 30, "30W"},  // turned to exactly 360: stays 360, not 0
  };
  for (const Case& c : cases) {
    QString dip = QString::fromUtf8(c.dip);
    double s = -777, d = -777;
    kakudo_henkan(QString::fromUtf8(c.strike), dip, s, d);
    EXPECT_DOUBLE_EQ(s, c.strikeOut) << c.strike << " " << c.dip;
    EXPECT_DOUBLE_EQ(d, c.dipOut) << c.strike << " " << c.dip;
    EXPECT_EQ(dip, c.dipAfter) << c.strike << " " << c.dip;
  }
}

TEST(StrikeDipRead, EmptyStrikeLowerCaseSAndEmptyDip) {
  for (const char* blank : {"", "   "}) {
    QString dip = QStringLiteral("45e");
    double s = 5, d = 5;
    kakudo_henkan(QString::fromLatin1(blank), dip, s, d);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(dip, "45e") << "nothing else happens";
  }
  QString dip = QStringLiteral("45E");
  double s = 12.5, d = 0;
  kakudo_henkan(QStringLiteral("s30e"), dip, s, d);
  EXPECT_EQ(s, 12.5) << "a lower-case s leaves the strike as it was";
  EXPECT_EQ(d, 45);
  dip.clear();
  d = 33;
  kakudo_henkan(QStringLiteral("N30E"), dip, s, d);
  EXPECT_EQ(s, 30);
  EXPECT_EQ(d, 33) << "an empty dip text leaves the dip as it was";
  dip = QString::fromUtf8("４５");  // a two-byte last character: the value of the text, 0
  d = 33;
  kakudo_henkan(QStringLiteral("N30E"), dip, s, d);
  EXPECT_EQ(d, 0);
}

TEST(StrikeDipRotate, DeclinationAppliedToTheStrikeText) {
  struct Case {
    const char* strike;
    const char* dip;
    double declination, rounded;
    const char* strikeOut;
    const char* dipOut;
  };
  const Case cases[] = {
      {"N10E", "30E", -7.25, -7.2, "N2.8E", "30E"},
      {"N5E", "30E", -7, -7, "N2W", "30E"},
      {"N30W", "20N", 0, 0, "N30W", "20E"},
      {"NS", "30E", 0, 0, "NS", "30E"},
      {"NS", "30W", 0, 0, "NS", "30W"},
      {"N80E", "40S", 10, 10, "N90E", "40S"},
      {"N80W", "40N", -10, -10, "N90W", "40N"},
      {"N30E", "45W", 0, 0, "N30E", "45W"},    // A = 210
      {"N60E", "45S", 10.05, 10, "N70E", "45E"},  // 10.05 is held just below the half
      {"N30E", "45E", 0.25, 0.2, "N30.2E", "45E"},
      {"N30E", "45E", 0.35, 0.4, "N30.4E", "45E"},
      {"N180E", "30W", 0, 0, "N0W", "30E"},  // A = 360 is the last row, not "NS"
  };
  for (const Case& c : cases) {
    QString dip = QString::fromUtf8(c.dip);
    double g = c.declination;
    QString so = QStringLiteral("old"), dout = QStringLiteral("old");
    henkaku_hyouji_henkan_Solidum(QString::fromUtf8(c.strike), dip, g, so, dout);
    EXPECT_DOUBLE_EQ(g, c.rounded) << c.strike << " " << c.declination;
    EXPECT_EQ(so, c.strikeOut) << c.strike << " " << c.declination;
    EXPECT_EQ(dout, c.dipOut) << c.strike << " " << c.declination;
  }
}

TEST(StrikeDipRotate, TextsWrittenReadBackToTheRotatedStrike) {
  for (double strike = 0; strike < 360; strike += 7.5)
    for (double decl : {-8.0, 0.0, 6.5}) {
      // Build the notation of `strike` with a dip to its right, rotate, read back.
      QString st, dp = QStringLiteral("40");
      if (strike == 0) st = QStringLiteral("NS");
      else if (strike <= 90) st = QStringLiteral("N%1E").arg(strike);
      else if (strike < 180) st = QStringLiteral("N%1W").arg(180 - strike);
      else if (strike == 180) st = QStringLiteral("NS");
      else if (strike <= 270) st = QStringLiteral("N%1E").arg(strike - 180);
      else st = QStringLiteral("N%1W").arg(360 - strike);
      double s0 = 0, d0 = 0;
      QString dpCopy = dp;
      kakudo_henkan(st, dpCopy, s0, d0);
      double g = decl;
      QString so, dout;
      henkaku_hyouji_henkan_Solidum(st, dp, g, so, dout);
      double s1 = 0, d1 = 0;
      kakudo_henkan(so, dout, s1, d1);
      double A = s0 + g;
      if (A < 0) A += 360;
      if (A > 360) continue;  // no row: outputs unchanged
      auto norm = [](double v) { return std::fmod(std::fmod(v, 360) + 360, 360); };
      EXPECT_NEAR(norm(s1), norm(A), 1e-9) << st.toStdString() << " " << decl;
      EXPECT_EQ(d1, 40) << st.toStdString() << " " << decl;
    }
}

TEST(StrikeDipRotate, AboveThreeSixtyNoRowMatches) {
  QString dip = QStringLiteral("30");
  double g = 20;
  QString so = QStringLiteral("keep"), dout = QStringLiteral("keep2");
  // A bare azimuth of 350 plus 20 is 370: no row matches.
  henkaku_hyouji_henkan_Solidum(QStringLiteral("350"), dip, g, so, dout);
  EXPECT_EQ(so, "keep");
  EXPECT_EQ(dout, "keep2");
  g = 10;
  henkaku_hyouji_henkan_Solidum(QStringLiteral("350"), dip, g, so, dout);
  EXPECT_EQ(so, "N0W") << "exactly 360 falls in the last row";
  EXPECT_EQ(dout, "30E");
}

// The readers' edges: an angle is digits with an optional decimal part, ASCII spaces may
// stand around it and around a degree sign (none after it in an azimuth), and nothing else.
TEST(StrikeDipReadable, AngleSpacesAndDegreeSigns) {
  struct Case {
    const char* text;
    bool strike, dip;
  } cases[] = {
      {"30.", true, true},          {"30.5", true, true},         {".5", false, false},
      {"N 30 ° E", true, false},    {"N30 °E", true, false},      {"N30° E", true, false},
      {"N30°°E", false, false},     {"N30EE", false, false},      {"N E", false, false},
      {"N.5E", false, false},       {"N90.0E", true, false},      {"N90.1E", false, false},
      {"030 °", true, true},        {"030° X", false, false},     {"030 ° ", true, true},
      {"45 ° SE", false, true},     {"45 ° S E", false, false},   {"4 5E", false, false},
      {"45NS", false, false},       {"45WE", false, false},       {"45S", false, true},
      {"180.0", true, true},        {"180.01", true, false},      {"360.5", false, false},
      {"-30", false, false},        {"+30", false, false},        {"1e2", false, false},
      {"N30\tE", false, false},     {"\t45SE ", false, true},     {"９０", false, false},
      {"N30E\n", true, false},      {"45°", true, true},          {"°45", false, false},
  };
  for (const auto& c : cases) {
    const QString t = QString::fromUtf8(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(strikeReadable(t), c.strike);
    EXPECT_EQ(dipReadable(t), c.dip);
  }
}
