#include "core/strike_dip.h"

#include "core/basic_number.h"

#include <QStringView>

#include <cmath>
#include <optional>

namespace vantrel {
namespace {

QString trimBlanks(const QString& t) {
  qsizetype b = 0, e = t.size();
  while (b < e && t.at(b) == QLatin1Char(' ')) ++b;
  while (e > b && t.at(e - 1) == QLatin1Char(' ')) --e;
  return t.mid(b, e - b);
}

bool startsWith(const QString& t, char c) { return !t.isEmpty() && t.front() == QLatin1Char(c); }
bool endsWith(const QString& t, char c) { return !t.isEmpty() && t.back() == QLatin1Char(c); }

// A character that takes one byte in code page 932 (ASCII or half-width katakana) and is
// coded above "9": the side letter of a dip.
bool oneByteAboveNine(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80) return u > u'9';
  return u >= 0xFF61 && u <= 0xFF9F;
}

// The attitude readers take "[0-9]+(\.[0-9]*)?" for an angle, ASCII spaces around it and
// an optional degree sign after it. Read by hand: the export asks for every record's texts.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
void skipSpaces(QStringView t, qsizetype& at) {
  while (at < t.size() && t[at] == QLatin1Char(' ')) ++at;
}
// The angle at `at` and `at` past it; none where no digit stands there.
std::optional<double> takeAngle(QStringView t, qsizetype& at) {
  const qsizetype from = at;
  while (at < t.size() && isDigit(t[at])) ++at;
  if (at == from) return std::nullopt;
  if (at < t.size() && t[at] == QLatin1Char('.'))
    for (++at; at < t.size() && isDigit(t[at]);) ++at;
  return t.mid(from, at - from).toDouble();
}
// Spaces, a degree sign if there is one, and with `spacesAfter` the spaces after it.
void skipDegree(QStringView t, qsizetype& at, bool spacesAfter) {
  skipSpaces(t, at);
  if (at < t.size() && t[at] == QChar(0x00B0)) {
    ++at;
    if (spacesAfter) skipSpaces(t, at);
  }
}
bool oneOf(QChar c, const char* letters) {
  for (; *letters; ++letters)
    if (c == QLatin1Char(*letters)) return true;
  return false;
}

}  // namespace

bool strikeReadable(const QString& text) {
  // A quadrant ("N30E", "S 30 ° W") or an azimuth ("030", "120°").
  const QString t = text.trimmed().toUpper();
  if (t.isEmpty()) return true;
  for (const char* axis : {"NS", "EW", "WE", "E0W", "W0E"})
    if (t == QLatin1String(axis)) return true;
  qsizetype at = 0;
  if (oneOf(t[0], "NS")) {
    ++at;
    skipSpaces(t, at);
    const auto angle = takeAngle(t, at);
    if (!angle) return false;
    skipDegree(t, at, true);
    return at == t.size() - 1 && oneOf(t[at], "EW") && *angle <= 90;
  }
  const auto angle = takeAngle(t, at);
  if (!angle) return false;
  skipDegree(t, at, false);
  return at == t.size() && *angle <= 360;
}

bool dipReadable(const QString& text) {
  // One side letter ("45E") or a quadrant ("45SE", "40NW"): the drawing takes the last
  // letter, the one that says on which side of the strike the dip lies.
  const QString t = text.trimmed().toUpper();
  if (t.isEmpty()) return true;
  qsizetype at = 0;
  const auto angle = takeAngle(t, at);
  if (!angle) return false;
  skipDegree(t, at, true);
  const QStringView side = QStringView(t).mid(at);
  const bool readable = side.isEmpty() || (side.size() == 1 && oneOf(side[0], "NSEW")) ||
                        (side.size() == 2 && oneOf(side[0], "NS") && oneOf(side[1], "EW"));
  return readable && *angle <= 180;
}

void kakudo_henkan(const QString& strikeText, QString& dipText, double& strike, double& dip) {
  if (trimBlanks(strikeText).isEmpty()) {
    strike = 0;
    dip = 0;
    return;
  }
  QString s = strikeText;
  if (startsWith(strikeText, 'S')) {
    s[0] = QLatin1Char('N');
    if (endsWith(strikeText, 'E')) s[s.size() - 1] = QLatin1Char('W');
    else if (endsWith(strikeText, 'W')) s[s.size() - 1] = QLatin1Char('E');
  }
  s = s.toUpper();
  dipText = dipText.toUpper();
  if (startsWith(s, 'N')) {
    QString n;
    const QString middle = s.size() >= 2 ? s.mid(1, s.size() - 2) : QString();
    if (s == QLatin1String("NS")) n = QStringLiteral("0");
    if (endsWith(s, 'E') && n.isEmpty()) n = middle;
    if (endsWith(s, 'W') && n.isEmpty()) n = QLatin1Char('-') + middle;
    if (n.isEmpty() && s.size() >= 2) n = s.mid(1);
    if (n.isEmpty()) n = s;
    strike = val(n);
  } else if (!startsWith(s, 'S')) {
    strike = val(s);
  }
  const QString& D = dipText;
  if (!D.isEmpty()) {
    if (oneByteAboveNine(D.back())) {
      const QString body = D.left(D.size() - 1);
      QString n;
      if (endsWith(D, 'E')) n = body;
      if (endsWith(D, 'W')) n = QLatin1Char('-') + body;
      if (endsWith(s, 'W')) {
        if (endsWith(D, 'S')) n = QLatin1Char('-') + body;
        if (endsWith(D, 'N')) n = body;
      }
      if (endsWith(s, 'E')) {
        if (endsWith(D, 'S')) n = body;
        if (endsWith(D, 'N')) n = QLatin1Char('-') + body;
      }
      if (!n.isEmpty()) dip = val(n);
    } else {
      dip = val(D);
    }
  }
  if (dip < 0) {
    dip = -dip;
    strike = strike + 180;
    if (strike > 360) strike -= 360;
    if (strike < 0) strike += 360;
  }
}

void henkaku_hyouji_henkan_Solidum(const QString& strikeText, QString& dipText, double& declination,
                                   QString& strikeOut, QString& dipOut) {
  double S = 0, P = 0;
  kakudo_henkan(strikeText, dipText, S, P);
  solidumNotation(S, P, declination, strikeOut, dipOut);
}

void solidumNotation(double S, double P, double& declination, QString& strikeOut, QString& dipOut) {
  declination = std::nearbyint(declination * 10) / 10;
  double A = S + declination;
  if (A < 0) A += 360;
  const QString p = numberText(P);
  if (A == 0) {
    strikeOut = QStringLiteral("NS");
    dipOut = p + QLatin1Char('E');
  } else if (A == 180) {
    strikeOut = QStringLiteral("NS");
    dipOut = p + QLatin1Char('W');
  } else if (A == 90) {
    strikeOut = QStringLiteral("N90E");
    dipOut = p + QLatin1Char('S');
  } else if (A == 270) {
    strikeOut = QStringLiteral("N90W");
    dipOut = p + QLatin1Char('N');
  } else if (A > 0 && A < 90) {
    strikeOut = QLatin1Char('N') + numberText(A) + QLatin1Char('E');
    dipOut = p + QLatin1Char('E');
  } else if (A > 90 && A < 180) {
    strikeOut = QLatin1Char('N') + numberText(180 - A) + QLatin1Char('W');
    dipOut = p + QLatin1Char('W');
  } else if (A > 180 && A < 270) {
    strikeOut = QLatin1Char('N') + numberText(A - 180) + QLatin1Char('E');
    dipOut = p + QLatin1Char('W');
  } else if (A > 270 && A <= 360) {
    strikeOut = QLatin1Char('N') + numberText(360 - A) + QLatin1Char('W');
    dipOut = p + QLatin1Char('E');
  }
}

}  // namespace vantrel
