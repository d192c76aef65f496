#include "core/strike_dip.h"

#include "core/basic_number.h"

#include <QRegularExpression>

#include <cmath>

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

}  // namespace

bool strikeReadable(const QString& text) {
  // The angle may carry a degree sign ("N30°E", "030°").
  static const QRegularExpression quadrant(QStringLiteral("^[NS] *([0-9]+(\\.[0-9]*)?) *°? *[EW]$"));
  static const QRegularExpression azimuth(QStringLiteral("^([0-9]+(\\.[0-9]*)?) *°?$"));
  const QString t = text.trimmed().toUpper();
  if (t.isEmpty()) return true;
  for (const char* axis : {"NS", "EW", "WE", "E0W", "W0E"})
    if (t == QLatin1String(axis)) return true;
  if (const auto m = quadrant.match(t); m.hasMatch()) return m.captured(1).toDouble() <= 90;
  const auto m = azimuth.match(t);
  return m.hasMatch() && m.captured(1).toDouble() <= 360;
}

bool dipReadable(const QString& text) {
  // One side letter ("45E") or a quadrant ("45SE", "40NW"): the drawing takes the last
  // letter, the one that says on which side of the strike the dip lies.
  static const QRegularExpression dip(QStringLiteral("^([0-9]+(\\.[0-9]*)?) *°? *([NS]?[EW]|[NS])?$"));
  const QString t = text.trimmed().toUpper();
  if (t.isEmpty()) return true;
  const auto m = dip.match(t);
  return m.hasMatch() && m.captured(1).toDouble() <= 180;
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
