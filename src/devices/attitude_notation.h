#pragma once
// The clinometer window's attitude notation: strike and dip (planes) and trend and plunge
// (lineations) between quadrant texts (N30E, 45E, S20W) and azimuth numbers, and the turn
// of an attitude by a declination (magnetic to true north and back). Text arguments are
// the caller's variables: the readers trim them and put the dip or plunge into capitals.
#include <QString>

namespace vantrel::tiltrak {

// Numbers as the window writes them: up to 15 significant digits, no zero before the
// point (one half is ".5").
QString generalNumber(double v);

// 角度変換: strike and dip texts to the strike azimuth (0..360, right-hand rule) and dip.
void kakudo_henkan(QString& strikeText, QString& dipText, double& azimuth, double& dip);
// 線角度変換: trend and plunge texts to the trend azimuth and plunge (the letter of the
// plunge is not used).
void sen_kakudo_henkan(QString& trendText, QString& plungeText, double& azimuth, double& plunge);

// The five pieces of a quadrant notation. Nothing is set for an azimuth outside 0..360.
struct QuadrantText {
  QString angle, first, last, dip, side;
};
// 走向変換: a strike azimuth and dip to quadrant pieces (side: the letter of the dip side).
QuadrantText soukou_henkan(double azimuth, double dip);
// 線走向変換: a trend azimuth and plunge to quadrant pieces (side is always empty).
QuadrantText sen_soukou_henkan(double azimuth, double plunge);

// 偏角表示変換: the plane turned by `declination` degrees (clockwise), written in the
// notation it came in ("-0-" gives two empty texts).
void henkaku_hyouji_henkan(QString& strikeText, QString& dipText, double declination, QString& strikeOut,
                           QString& dipOut);
// 線偏角表示変換: the same for a lineation.
void sen_henkaku_hyouji_henkan(QString& trendText, QString& plungeText, double declination, QString& trendOut,
                               QString& plungeOut);

}  // namespace vantrel::tiltrak
