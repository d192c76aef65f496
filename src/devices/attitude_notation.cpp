/*
 * Turns strike-and-dip and trend-and-plunge texts into azimuth numbers and back into quadrant
 * pieces, and chains the two to turn an attitude by a declination. Both readers go through
 * azimuthOf for the compass text, and a plane's dip letter can turn its strike by 180 degrees. The
 * henkaku functions read, add the declination with one wrap, and answer in numbers or in quadrant
 * text according to the input's first letter.
 */
#include "devices/attitude_notation.h"

#include "core/basic_number.h"

namespace vantrel::tiltrak {
namespace {

// Only spaces are stripped; tabs stay.
QString trimBlanks(const QString& t) {
  qsizetype b = 0, e = t.size();
  while (b < e && t.at(b) == QLatin1Char(' ')) ++b;
  while (e > b && t.at(e - 1) == QLatin1Char(' ')) --e;
  return t.mid(b, e - b);
}

bool begins(const QString& t, char c) { return !t.isEmpty() && t.front() == QLatin1Char(c); }
bool ends(const QString& t, char c) { return !t.isEmpty() && t.back() == QLatin1Char(c); }

// The characters from the second to the last but one.
QString middle(const QString& s) { return s.size() >= 2 ? s.mid(1, s.size() - 2) : QString(); }

// Steps shared by planes and lineations: the azimuth of a strike or trend text in capitals.
double azimuthOf(const QString& S) {
  double az = 0;
  // South-based texts count from 180: S30E reads "-30" and gives 150, S30W reads "30" and gives
  // 210.
  if (begins(S, 'S')) {
    QString T;
    if (S == QLatin1String("SN")) T = QStringLiteral("180");
    if (ends(S, 'E') && T.isEmpty()) T = QLatin1Char('-') + middle(S);
    if (ends(S, 'W') && T.isEmpty()) T = middle(S);
    if (!T.isEmpty()) az = val(T) + 180;
    if (az < 0) az += 360;
  }
  // North-based texts: N30E gives 30, N30W reads "-30" and wraps to 330, and a text without a
  // closing E or W, such as N45, reads the digits after the N.
  if (begins(S, 'N')) {
    QString T;
    if (S == QLatin1String("NS")) T = QStringLiteral("0");
    if (ends(S, 'E') && T.isEmpty()) T = middle(S);
    if (ends(S, 'W') && T.isEmpty()) T = QLatin1Char('-') + middle(S);
    if (T.isEmpty() && S.size() >= 2) T = S.mid(1);
    if (T.isEmpty()) T = S;
    if (!T.isEmpty()) az = val(T);
    if (az < 0) az += 360;
  }
  if (!begins(S, 'W') && !begins(S, 'E') && !begins(S, 'S') && !begins(S, 'N')) az = val(S);
  // Other texts starting with W or E keep 0; only these four spellings are recognised.
  if (S == QLatin1String("EW") || S == QLatin1String("E0W")) az = 90;
  if (S == QLatin1String("WE") || S == QLatin1String("W0E")) az = 270;
  return az;
}

// The dip letter names the side opposite to the right-hand-rule dip direction.
bool oppositeSide(double az, QChar L) {
  const char c = L.unicode() < 0x80 ? static_cast<char>(L.unicode()) : '\0';
  // Right-hand rule: the dip faces the strike plus 90, so for a strike between 0 and 180 an N
  // letter names the opposite side and makes the dip negative.
  if (az > 0 && az < 180 && c == 'N') return true;
  if (az > 0 && az < 90 && c == 'W') return true;
  if (az > 180 && az < 360 && c == 'S') return true;
  if (az > 90 && az < 270 && c == 'E') return true;
  if (az > 270 && az < 360 && c == 'W') return true;
  if (az == 0 && c == 'W') return true;
  if (az == 180 && c == 'E') return true;
  if (az == 90 && c == 'N') return true;
  if (az == 270 && c == 'S') return true;
  return false;
}

bool isNotationStart(const QString& trimmed) {
  return begins(trimmed, 'W') || begins(trimmed, 'E') || begins(trimmed, 'S') || begins(trimmed, 'N');
}

// Wraps once only: 350 plus a declination of 20 gives 10, and exactly 360 stays 360.
double turned(double a, double declination) {
  double r = a + declination;
  if (r > 360) r -= 360;
  if (r < 0) r += 360;
  return r;
}

}  // namespace

QString generalNumber(double v) { return printForm(v).trimmed(); }

void kakudo_henkan(QString& strikeText, QString& dipText, double& azimuth, double& dip) {
  azimuth = 0;
  dip = 0;
  // Both texts are trimmed in place and the dip text is capitalised; the strike text keeps its
  // case, and only the copy S is capitalised.
  strikeText = trimBlanks(strikeText);
  dipText = trimBlanks(dipText);
  if (strikeText.isEmpty()) return;
  const QString S = strikeText.toUpper();
  dipText = dipText.toUpper();
  azimuth = azimuthOf(S);
  if (!dipText.isEmpty()) {
    const QChar last = dipText.back();
    if (last > QLatin1Char('9')) {
      const QString D = dipText.left(dipText.size() - 1);
      // Example: N30E with a dip of 45N gives azimuth 30; N is the opposite side, so dip becomes
      // -45, which the step below turns into azimuth 210, dip 45.
      const double sign = oppositeSide(azimuth, last) ? -1 : 1;
      if (!D.isEmpty()) dip = val(D) * sign;
    } else {
      dip = val(dipText);
    }
  }
  // A negative dip is made positive by turning the strike half a circle; 180 becomes 360, not 0.
  if (dip < 0) {
    dip = -dip;
    azimuth += 180;
    if (azimuth > 360) azimuth -= 360;
  }
}

void sen_kakudo_henkan(QString& trendText, QString& plungeText, double& azimuth, double& plunge) {
  azimuth = 0;
  plunge = 0;
  trendText = trimBlanks(trendText);
  plungeText = trimBlanks(plungeText);
  if (trendText.isEmpty()) return;
  azimuth = azimuthOf(trendText.toUpper());
  plungeText = plungeText.toUpper();
  if (!plungeText.isEmpty()) {
    // The letter is dropped; the plunge keeps its sign and the trend is unchanged.
    if (plungeText.back() > QLatin1Char('9')) plunge = val(plungeText.left(plungeText.size() - 1));
    else plunge = val(plungeText);
  }
}

QuadrantText soukou_henkan(double a, double dip) {
  QuadrantText q;
  if (!(a >= 0 && a <= 360)) return q;
  q.dip = generalNumber(dip);
  q.first = QStringLiteral("N");
  auto set = [&](double angle, const char* last, const char* side) {
    q.angle = generalNumber(angle);
    q.last = QLatin1String(last);
    q.side = QLatin1String(side);
  };
  // Examples: 30 gives N30E dipping E, 85 gives N85E dipping S, 120 gives N60W dipping W, 300
  // gives N60W dipping E.
  if (a < 80) set(a, "E", "E");
  else if (a <= 90) set(a, "E", "S");
  else if (a <= 100) set(180 - a, "W", "S");
  else if (a <= 180) set(180 - a, "W", "W");
  else if (a < 260) set(a - 180, "E", "W");
  else if (a < 270) set(a - 180, "E", "N");
  else if (a < 280) set(360 - a, "W", "N");
  else set(360 - a, "W", "E");
  return q;
}

QuadrantText sen_soukou_henkan(double a, double plunge) {
  QuadrantText q;
  if (!(a >= 0 && a <= 360)) return q;
  q.dip = generalNumber(plunge);
  auto set = [&](const char* first, double angle, const char* last) {
    q.first = QLatin1String(first);
    q.angle = generalNumber(angle);
    q.last = QLatin1String(last);
  };
  // Trends are written from the end that lies in the quadrant: 135 gives S45E, 200 gives S20W, 300
  // gives N60W.
  if (a <= 90) set("N", a, "E");
  else if (a <= 180) set("S", 180 - a, "E");
  else if (a < 270) set("S", a - 180, "W");
  else set("N", 360 - a, "W");
  return q;
}

void henkaku_hyouji_henkan(QString& strikeText, QString& dipText, double declination, QString& strikeOut,
                           QString& dipOut) {
  if (strikeText == QLatin1String("-0-")) {
    strikeOut.clear();
    dipOut.clear();
    return;
  }
  double A = 0, B = 0;
  kakudo_henkan(strikeText, dipText, A, B);
  const double R = turned(A, declination);
  if (!isNotationStart(strikeText)) {
    strikeOut = generalNumber(R);
    dipOut = generalNumber(B);
    return;
  }
  const QuadrantText q = soukou_henkan(R, B);
  strikeOut = q.first + q.angle + q.last;
  dipOut = q.dip + q.side;
  const QString b = generalNumber(B);
  // Exact cardinal strikes become NS or EW with the right-hand-rule dip letter: 0 dips E, 180 W,
  // 90 S, 270 N.
  if (R == 0) {
    strikeOut = QStringLiteral("NS");
    dipOut = b + QLatin1Char('E');
  } else if (R == 180) {
    strikeOut = QStringLiteral("NS");
    dipOut = b + QLatin1Char('W');
  } else if (R == 90) {
    strikeOut = QStringLiteral("EW");
    dipOut = b + QLatin1Char('S');
  } else if (R == 270) {
    strikeOut = QStringLiteral("EW");
    dipOut = b + QLatin1Char('N');
  }
}

void sen_henkaku_hyouji_henkan(QString& trendText, QString& plungeText, double declination, QString& trendOut,
                               QString& plungeOut) {
  if (trendText == QLatin1String("-0-")) {
    trendOut.clear();
    plungeOut.clear();
    return;
  }
  double A = 0, B = 0;
  sen_kakudo_henkan(trendText, plungeText, A, B);
  const double R = turned(A, declination);
  if (!isNotationStart(trendText)) {
    trendOut = generalNumber(R);
    plungeOut = generalNumber(B);
    return;
  }
  const QuadrantText q = sen_soukou_henkan(R, B);
  trendOut = q.first + q.angle + q.last;
  plungeOut = q.dip;
  // A cardinal trend loses its direction: 0 and 180 both become NS, 90 and 270 both EW, and the
  // plunge carries no letter.
  if (R == 0 || R == 180) {
    trendOut = QStringLiteral("NS");
    plungeOut = generalNumber(B);
  } else if (R == 90 || R == 270) {
    trendOut = QStringLiteral("EW");
    plungeOut = generalNumber(B);
  }
}

}  // namespace vantrel::tiltrak
