#include "interaction/attitude_reading.h"

#include "core/basic_number.h"
#include "state/program_language.h"

#include <QVarLengthArray>

#include <cmath>

namespace vantrel {

namespace {

const QChar kN = QLatin1Char('N');
const QChar kS = QLatin1Char('S');
const QChar kE = QLatin1Char('E');
const QChar kW = QLatin1Char('W');

// The character code test of the dip's last character: codes above that of "9" in the
// one-byte code page (letters, half-width kana) take the letter rules; digits, signs and
// two-byte characters (whose code counts as negative) are read as a number.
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
int eastWestAzimuth(QStringView s) {
  if (s == QLatin1String("EW") || s == QLatin1String("E0W")) return 90;
  if (s == QLatin1String("WE") || s == QLatin1String("W0E")) return 270;
  return 0;
}

// A number text of the reading: part of the strike or dip as written, or "-" and such a
// part, read as BASIC reads it. Made without a new string (a map reads thousands).
struct NumberText {
  bool minus = false;
  QStringView digits;
  bool isEmpty() const { return !minus && digits.isEmpty(); }
  double value() const {
    if (!minus) return val(digits);
    QVarLengthArray<QChar, 32> t;
    t.append(QLatin1Char('-'));
    t.append(digits.data(), digits.size());
    return val(QStringView(t.data(), t.size()));
  }
};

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

}  // namespace

QString declinationCaption(double declination, const QString& language_mode) {
  const QString v = formatMask(declination, QStringLiteral("##0.0"));
  if (languageOfWord(language_mode) == QLatin1String("Japanese")) return QStringLiteral("偏角 ") + v + QStringLiteral("°");
  return QStringLiteral("declination ") + v + QStringLiteral(" Deg");
}

QString noDeclinationCaption(const QString& language_mode) {
  if (languageOfWord(language_mode) == QLatin1String("Japanese")) return QStringLiteral("偏角 未補正");
  return QStringLiteral("declination not applied");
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
  QVarLengthArray<QChar, 32> south;
  QStringView s = upper;
  if (upper.startsWith(kS)) {
    south.append(upper.constData(), upper.size());
    south[0] = kN;
    if (upper.endsWith(kE)) south[south.size() - 1] = kW;
    else if (upper.endsWith(kW)) south[south.size() - 1] = kE;
    s = QStringView(south.data(), south.size());
  }
  dip = dip.toUpper();

  const int eastWest = eastWestAzimuth(s);
  const bool bareAzimuth = !s.startsWith(kN) && eastWest == 0 && !(s.size() > 0 && s.front().isLetter());
  if (s.startsWith(kN)) {
    static const QString zero = QStringLiteral("0");
    NumberText t;
    if (s == QLatin1String("NS")) t.digits = zero;
    if (s.endsWith(kE) && t.isEmpty()) t.digits = s.mid(1, s.size() - 2);
    if (s.endsWith(kW) && t.isEmpty()) t = {true, s.mid(1, s.size() - 2)};
    if (t.isEmpty() && s.size() >= 2) t.digits = s.mid(1);
    if (t.isEmpty()) t.digits = s;
    azimuth = t.value();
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
  const QStringView rest = QStringView(dip).left(dip.size() - 1);
  const NumberText plus{false, rest}, minus{true, rest};
  NumberText t;
  if (last == kE) t = plus;
  if (last == kW) t = minus;
  if (eastWest == 90) {
    // Strike towards the east: the side clockwise of it is the south.
    if (last == kS) t = plus;
    if (last == kN) t = minus;
  } else if (eastWest == 270) {
    if (last == kN) t = plus;
    if (last == kS) t = minus;
  } else if (s.endsWith(kW)) {
    if (last == kS) t = minus;
    if (last == kN) t = plus;
  } else if (s.endsWith(kE)) {
    if (last == kS) t = plus;
    if (last == kN) t = minus;
  }
  if (bareAzimuth) {
    // A bare azimuth has no letter to side with: the dip goes to whichever of
    // azimuth +/- 90 lies nearer the direction the letters name. Letters along the
    // strike name no side and keep the rules above.
    if (const std::optional<double> named = namedDirection(dip)) {
      const double clockwise = apart(azimuth + 90, *named), anticlockwise = apart(azimuth - 90, *named);
      if (clockwise < anticlockwise) t = plus;
      else if (anticlockwise < clockwise) t = minus;
    }
  }
  if (!t.isEmpty()) dipValue = t.value();
}

namespace {

// The declination at a point and the part of it a reading adds to the azimuth.
std::optional<double> declinationAt(double y, double x, bool skipDeclination, const DeclinationFn& declination,
                                    double& used) {
  const std::optional<double> decl =
      declination ? declination(y / 100000.0, x / 100000.0) : std::optional<double>(0.0);
  used = skipDeclination || !decl ? 0.0 : *decl;
  return decl;
}

}  // namespace

std::optional<double> Dip_Strike_Trance_S(double y, double x, const QString& strike, QString& dip, double& azimuth,
                                          double& dipValue, bool skipDeclination, const DeclinationFn& declination) {
  double used = 0;
  const std::optional<double> decl = declinationAt(y, x, skipDeclination, declination, used);
  if (isBlank(strike)) {
    azimuth = 0;
    dipValue = 0;
    return decl;
  }
  double a = azimuth;
  readAttitude(strike, dip, a, dipValue);
  azimuth = a + used;
  return decl;
}

AttitudeTexts readAttitudeTexts(const QString& strike, const QString& dip) {
  AttitudeTexts read;
  read.blank = isBlank(strike);
  if (read.blank) return read;
  QString upper = dip;
  readAttitude(strike, upper, read.azimuth, read.dipValue);
  return read;
}

std::optional<double> Dip_Strike_Trance_S(double y, double x, const AttitudeTexts& read, double& azimuth,
                                          double& dipValue, bool skipDeclination, const DeclinationFn& declination) {
  double used = 0;
  const std::optional<double> decl = declinationAt(y, x, skipDeclination, declination, used);
  azimuth = read.blank ? 0 : read.azimuth + used;
  dipValue = read.blank ? 0 : read.dipValue;
  return decl;
}

double trendTurn(const QString& trend) {
  // The same test as the reading's south form, on the text in capitals; most texts are
  // told apart by their first character without the copy (the map draws this often).
  if (trend.isEmpty()) return 0;
  const char16_t first = trend.front().unicode();
  if (first < 0x80 && first != u'S' && first != u's') return 0;
  const QString upper = trend.toUpper();
  if (!upper.startsWith(kS)) return 0;
  if (upper.endsWith(kE) || upper.endsWith(kW) || upper == QLatin1String("SN")) return 180;
  return 0;
}

void normaliseAttitude(QString& strike, QString& dip) {
  strike = strike.toUpper();
  dip = dip.toUpper();
}

}  // namespace vantrel
