#pragma once
// Strike and dip in quadrant notation: strike N30E, N30W or NS (S30E read as N30W), dip
// 45E, 45W, 20N, 20S or a bare number.
#include <QString>

namespace vantrel {

// 角度変換: reads the two texts into a strike azimuth and a dip. A positive dip lies to
// the right of the strike; a dip to the other side turns the strike by 180 degrees. The dip
// text is upper-cased in the caller's variable. An empty strike text gives 0 and 0; an
// empty dip text leaves `dip` as it was.
void kakudo_henkan(const QString& strikeText, QString& dipText, double& strike, double& dip);

// Whether a text is one the map's reading of the notation takes (blanks around it and letter
// case aside): for the strike an empty text, "NS", "EW", "WE", "E0W", "W0E", N or S with an
// angle of 0 to 90 and E or W ("N30E", "S30W", "N30°E"), or a bare azimuth of 0 to 360
// ("030"); for the dip an empty text or an angle of 0 to 180 with no letter, one side letter
// N, S, E or W, or a quadrant NE, NW, SE or SW ("45SE"). Anything else would be drawn as no
// attitude at all.
bool strikeReadable(const QString& text);
bool dipReadable(const QString& text);

// 偏角表示変換Solidum: rotates a strike text by a magnetic declination and writes the
// strike and dip again in notation. The declination is rounded to one decimal (ties to
// even) in the caller's variable. When the rotated strike lies above 360 both outputs keep
// what they held.
void henkaku_hyouji_henkan_Solidum(const QString& strikeText, QString& dipText, double& declination,
                                   QString& strikeOut, QString& dipOut);
// Its second half: a strike azimuth by the right-hand rule and a dip, already read, rotated
// and written in notation the same way.
void solidumNotation(double strike, double dip, double& declination, QString& strikeOut, QString& dipOut);

}  // namespace vantrel
