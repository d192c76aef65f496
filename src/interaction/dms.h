#pragma once
// Degrees, minutes and seconds of a map coordinate (degrees x 100000), for the range pick's
// corner boxes and the pointer readout. Parts are split from the magnitude after the
// seconds are rounded, so a full minute carries over and 60 seconds are never shown.
#include <QString>
#include <QStringView>

namespace vantrel {

struct Dms {
  bool negative = false;
  int degrees = 0, minutes = 0;
  double seconds = 0;  // rounded to the decimals asked for, below 60
};

// The parts of |v| / 100000 degrees with seconds rounded to `secondDecimals` places.
Dms dmsOf(double v, int secondDecimals);

// The three texts of a range corner box (or label) row.
struct DmsTexts {
  QString degrees, minutes, seconds;
  bool operator==(const DmsTexts&) const = default;
};

// Range-pick texts: whole degrees and minutes, seconds to at most 3 decimals as plain
// decimal text ("135", "30", "12.5"). A negative coordinate carries its sign on every part
// that is not 0, so that (degrees x 3600 + minutes x 60 + seconds) keeps the sign.
DmsTexts dmsTexts(double v);

// The coordinate of a corner row, degrees x 100000: (degrees x 3600 + minutes x 60 +
// seconds) / 3600 x 100000, each box read by its leading number.
double dmsValue(QStringView degrees, QStringView minutes, QStringView seconds);
inline double dmsValue(const DmsTexts& t) { return dmsValue(t.degrees, t.minutes, t.seconds); }

// The pointer readout of one axis: hemisphere word, then the parts of |v| through "###",
// "#0" and "##0.#0" joined by 度/分/秒 (Japanese) or ":" (English).
QString dmsReadout(double v, const QString& word, bool japanese);

}  // namespace vantrel
