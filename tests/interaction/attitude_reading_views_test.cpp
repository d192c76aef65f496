// The reading of strike and dip texts, made without new strings, against the reading as it
// was made before through strings (kept here as the reference): the same azimuth, dip value
// and capitalised dip for every text of a table and for random texts of the letters,
// digits and signs that attitudes are written with.
#include "interaction/attitude_reading.h"

#include "core/basic_number.h"

#include <QString>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <random>

namespace attitude_reading_before {

const QChar kN = QLatin1Char('N');
const QChar kS = QLatin1Char('S');
const QChar kE = QLatin1Char('E');
const QChar kW = QLatin1Char('W');

using vantrel::val;

bool aboveNine(QChar c) {
  const char16_t u = c.unicode();
  if (u < 128) return u > u'9';
  return u >= 0xFF61 && u <= 0xFF9F;
}

bool isBlank(const QString& s) {
  for (QChar c : s)
    if (c != QLatin1Char(' ')) return false;
  return true;
}

// The east-west strikes that the clinometer window writes ("EW", "E0W") and their
// reverse ("WE", "W0E"): 90 and 270 degrees, 0 for any other text.
int eastWestAzimuth(const QString& s) {
  if (s == QLatin1String("EW") || s == QLatin1String("E0W")) return 90;
  if (s == QLatin1String("WE") || s == QLatin1String("W0E")) return 270;
  return 0;
}

// The direction (degrees) that a dip's closing letters name: one of N, E, S, W, or a
// quadrant NE, SE, SW, NW; nullopt for other endings.
std::optional<double> namedDirection(const QString& dip) {
  auto of = [](QChar c) -> std::optional<double> {
    if (c == kN) return 0.0;
    if (c == kE) return 90.0;
    if (c == kS) return 180.0;
    if (c == kW) return 270.0;
    return std::nullopt;
  };
  if (dip.isEmpty()) return std::nullopt;
  const std::optional<double> last = of(dip.back());
  if (!last) return std::nullopt;
  if (dip.size() < 2 || !dip.at(dip.size() - 2).isLetter()) return last;
  const QChar before = dip.at(dip.size() - 2);
  if ((before != kN && before != kS) || (dip.back() != kE && dip.back() != kW)) return std::nullopt;
  if (before == kN) return *last == 90.0 ? 45.0 : 315.0;
  return *last == 90.0 ? 135.0 : 225.0;
}

// Angle between two directions, 0..180.
double apart(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 360.0);
  return d > 180 ? 360 - d : d;
}

void readAttitude(const QString& strike, QString& dip, double& azimuth, double& dipValue) {
  if (isBlank(strike)) {
    azimuth = 0;
    dipValue = 0;
    return;
  }
  // Letters are made capital before the south form is recognised, so "s30e" reads as
  // S30E does (the table is normally upper-cased already).
  const QString upper = strike.toUpper();
  QString s = upper;
  if (upper.startsWith(kS)) {
    s[0] = kN;
    if (upper.endsWith(kE)) s[s.size() - 1] = kW;
    else if (upper.endsWith(kW)) s[s.size() - 1] = kE;
  }
  dip = dip.toUpper();

  const int eastWest = eastWestAzimuth(s);
  const bool bareAzimuth = !s.startsWith(kN) && eastWest == 0 && !(s.size() > 0 && s.front().isLetter());
  if (s.startsWith(kN)) {
    QString t;
    if (s == QLatin1String("NS")) t = QStringLiteral("0");
    if (s.endsWith(kE) && t.isEmpty()) t = s.mid(1, s.size() - 2);
    if (s.endsWith(kW) && t.isEmpty()) t = QLatin1Char('-') + s.mid(1, s.size() - 2);
    if (t.isEmpty() && s.size() >= 2) t = s.mid(1);
    if (t.isEmpty()) t = s;
    azimuth = val(t);
  } else if (eastWest != 0) {
    azimuth = eastWest;
  } else {
    azimuth = val(s);
  }

  if (dip.isEmpty()) return;
  const QChar last = dip.at(dip.size() - 1);
  if (!aboveNine(last)) {
    dipValue = val(dip);
    return;
  }
  const QString rest = dip.left(dip.size() - 1);
  const QString minus = QLatin1Char('-') + rest;
  QString t;
  if (last == kE) t = rest;
  if (last == kW) t = minus;
  if (eastWest == 90) {
    // Strike towards the east: the side clockwise of it is the south.
    if (last == kS) t = rest;
    if (last == kN) t = minus;
  } else if (eastWest == 270) {
    if (last == kN) t = rest;
    if (last == kS) t = minus;
  } else if (s.endsWith(kW)) {
    if (last == kS) t = minus;
    if (last == kN) t = rest;
  } else if (s.endsWith(kE)) {
    if (last == kS) t = rest;
    if (last == kN) t = minus;
  }
  if (bareAzimuth) {
    // A bare azimuth has no letter to side with: the dip goes to whichever of
    // azimuth +/- 90 lies nearer the direction the letters name. Letters along the
    // strike name no side and keep the rules above.
    if (const std::optional<double> named = namedDirection(dip)) {
      const double clockwise = apart(azimuth + 90, *named), anticlockwise = apart(azimuth - 90, *named);
      if (clockwise < anticlockwise) t = rest;
      else if (anticlockwise < clockwise) t = minus;
    }
  }
  if (!t.isEmpty()) dipValue = val(t);
}

}  // namespace attitude_reading_before

namespace {

struct Reading {
  double azimuth, dipValue;
  QString dip;
};

// Both readings start from the same values, which the reading may leave as they are.
Reading readNow(const QString& strike, const QString& dip) {
  Reading r{-7.25, -3.5, dip};
  vantrel::readAttitude(strike, r.dip, r.azimuth, r.dipValue);
  return r;
}

Reading readBefore(const QString& strike, const QString& dip) {
  Reading r{-7.25, -3.5, dip};
  attitude_reading_before::readAttitude(strike, r.dip, r.azimuth, r.dipValue);
  return r;
}

void expectSameReading(const QString& strike, const QString& dip) {
  const Reading now = readNow(strike, dip), before = readBefore(strike, dip);
  const std::string what = ("[" + strike + "] [" + dip + "]").toStdString();
  EXPECT_EQ(std::bit_cast<quint64>(now.azimuth), std::bit_cast<quint64>(before.azimuth)) << what;
  EXPECT_EQ(std::bit_cast<quint64>(now.dipValue), std::bit_cast<quint64>(before.dipValue)) << what;
  EXPECT_EQ(now.dip, before.dip) << what;
}

}  // namespace

TEST(AttitudeReadingViews, TheTableReadsAsBefore) {
  const char* strikes[] = {"N30E", "n30e", " N30E ", "S30W", "s30e", "S30", "S", "N", "NE", "NW", "NS", "SN", "EW",
                           "E0W", "WE", "W0E", "030", "030°", "N30°E", "n 30 e", "N-30E", "N--30W", "N+5E", "N1E5W",
                           "360", "-45", "abc", "", "   ", "N30", "NE30", "N3.5E", "N.5W", "N1E2E", "SW", "SE",
                           "Ｎ３０Ｅ", "N30E\t", "N99999999999999999999E", "N30EW", "S30E30W"};
  const char* dips[] = {"45W", "45w", "45E", "45", "45°SE", "45 SE", "45N", "45S", "30NE", "30NW", "30SE", "30SW",
                        "W", "E", "N", "S", "-45W", "--45E", "45X", "45SEX", "SE45", "181E", "45EN", "", " ",
                        "４５Ｗ", "ｱ", "45ｱ", "0", "0E", "1e3W", "45.5W", ".5E", "9"};
  for (const char* s : strikes)
    for (const char* d : dips) expectSameReading(QString::fromUtf8(s), QString::fromUtf8(d));
}

TEST(AttitudeReadingViews, RandomTextsReadAsBefore) {
  const QString alphabet = QStringLiteral("NSEWnsew0123456789-+. °ｱ");
  std::mt19937 rng(20261214);
  auto text = [&] {
    QString t;
    const int n = static_cast<int>(rng() % 7);
    for (int i = 0; i < n; ++i) t += alphabet.at(static_cast<qsizetype>(rng() % alphabet.size()));
    return t;
  };
  for (int i = 0; i < 20000; ++i) expectSameReading(text(), text());
}
