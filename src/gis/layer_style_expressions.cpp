#include "gis/layer_style_expressions.h"

#include "points/kind_words.h"

#include <QStringList>

namespace vantrel::gis {

namespace {

QString num(double v) { return QString::number(v, 'g', 12); }

// A text in QGIS's string quotes.
QString quoted(const QString& s) {
  QString q = s;
  q.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// QGIS's parser takes time that doubles with every level of calls within calls beyond a
// dozen or so: the reading is made in a few stages of values (with_variable holding an
// array), each computed from the one before, and no value nests deeply.

// BASIC's value of a text, as the map's reader takes it: the leading number, 0 for none,
// blanks anywhere left out.
QString valueOf(const QString& text) {
  static const QString leading = QStringLiteral("'^[-+]?(?:[0-9]+[.]?[0-9]*|[.][0-9]+)'");
  const QString bare = QStringLiteral("replace(%1, ' ', '')").arg(text);
  return QStringLiteral("CASE WHEN regexp_match(%1, %2) THEN to_real(regexp_substr(%1, %2)) ELSE 0 END").arg(bare, leading);
}

// 0..360 of an angle.
QString normalised(const QString& a) { return QStringLiteral("((((%1) % 360) + 360) % 360)").arg(a); }

// The angle between two directions, 0..180.
QString apart(const QString& a, const QString& b) {
  return QStringLiteral("(180 - abs(180 - (abs((%1) - (%2)) % 360)))").arg(a, b);
}

// A strike-like text in capitals (`u`) read from the north as the map reads its south forms:
// "S30W" as "N30E", "S30E" as "N30W".
QString southForm(const QString& u) {
  return QStringLiteral("CASE WHEN left(%1, 1) = 'S' THEN 'N' || CASE WHEN length(%1) > 1 AND right(%1, 1) = 'E' THEN "
                        "substr(%1, 2, length(%1) - 2) || 'W' WHEN length(%1) > 1 AND right(%1, 1) = 'W' THEN "
                        "substr(%1, 2, length(%1) - 2) || 'E' ELSE substr(%1, 2) END ELSE %1 END")
      .arg(u);
}

// 90 or 270 for the east-west words of a text read from the north (`s`), else 0.
QString eastWest(const QString& s) {
  return QStringLiteral("CASE WHEN %1 IN ('EW', 'E0W') THEN 90 WHEN %1 IN ('WE', 'W0E') THEN 270 ELSE 0 END").arg(s);
}

// The azimuth the map reads from a strike-like text (`u` in capitals, `s` read from the north).
QString azimuthOf(const QString& u, const QString& s) {
  const QString middle = QStringLiteral("substr(%1, 2, length(%1) - 2)").arg(s);
  return QStringLiteral("CASE WHEN %1 = '' THEN 0 WHEN left(%2, 1) = 'N' THEN CASE WHEN %2 = 'NS' THEN 0 "
                        "WHEN right(%2, 1) = 'E' AND length(%2) > 2 THEN %3 WHEN right(%2, 1) = 'W' THEN %4 "
                        "WHEN length(%2) >= 2 THEN %5 ELSE 0 END WHEN %6 <> 0 THEN %6 ELSE %7 END")
      .arg(u, s, valueOf(middle), valueOf(QStringLiteral("'-' || ") + middle), valueOf(QStringLiteral("substr(%1, 2)").arg(s)),
           eastWest(s), valueOf(s));
}

// The turn that makes a trend read above point the way it is written (trendTurn).
QString trendTurnOf(const QString& u) {
  return QStringLiteral("CASE WHEN left(%1, 1) = 'S' AND (right(%1, 1) IN ('E', 'W') OR %1 = 'SN') THEN 180 ELSE 0 END").arg(u);
}

// The stages: @in the texts in capitals (strike, dip, trend), @nf the strike and trend read
// from the north and the dip's last letter, @az the strike's and the trend's azimuths and the
// direction the dip's letters name (-1 for none), @dv the signed dip (positive to the right
// of the strike as written).
const QString kStrike = QStringLiteral("@in[0]"), kDip = QStringLiteral("@in[1]"), kTrend = QStringLiteral("@in[2]");
const QString kNorthStrike = QStringLiteral("@nf[0]"), kNorthTrend = QStringLiteral("@nf[1]"), kLast = QStringLiteral("@nf[2]");
const QString kStrikeAzimuth = QStringLiteral("@az[0]"), kTrendAzimuth = QStringLiteral("@az[1]"), kNamed = QStringLiteral("@az[2]");

// The direction a dip's closing letters name (namedDirection), -1 for none.
QString namedDirection() {
  const QString before = QStringLiteral("substr(%1, length(%1) - 1, 1)").arg(kDip);
  return QStringLiteral("CASE WHEN %2 NOT IN ('N', 'E', 'S', 'W') THEN -1 WHEN length(%3) < 2 OR NOT "
                        "regexp_match(%1, '^\\\\p{L}') THEN CASE WHEN %2 = 'N' THEN 0 WHEN %2 = 'E' THEN 90 "
                        "WHEN %2 = 'S' THEN 180 ELSE 270 END WHEN %1 = 'N' AND %2 = 'E' THEN 45 WHEN %1 = 'N' AND "
                        "%2 = 'W' THEN 315 WHEN %1 = 'S' AND %2 = 'E' THEN 135 WHEN %1 = 'S' AND %2 = 'W' THEN 225 "
                        "ELSE -1 END")
      .arg(before, kLast, kDip);
}

// The side of the strike the dip lies on: 1 to the right of it as written, -1 to the left, 0
// where the letters name no side.
QString dipSide() {
  const QString ew = eastWest(kNorthStrike), s = kNorthStrike, l = kLast;
  const QString letterSide =
      QStringLiteral("CASE WHEN %1 = 90 AND %3 = 'S' THEN 1 WHEN %1 = 90 AND %3 = 'N' THEN -1 "
                     "WHEN %1 = 270 AND %3 = 'N' THEN 1 WHEN %1 = 270 AND %3 = 'S' THEN -1 "
                     "WHEN %1 = 0 AND right(%2, 1) = 'W' AND %3 = 'S' THEN -1 WHEN %1 = 0 AND right(%2, 1) = 'W' AND %3 = 'N' THEN 1 "
                     "WHEN %1 = 0 AND right(%2, 1) = 'E' AND %3 = 'S' THEN 1 WHEN %1 = 0 AND right(%2, 1) = 'E' AND %3 = 'N' THEN -1 "
                     "WHEN %3 = 'E' THEN 1 WHEN %3 = 'W' THEN -1 ELSE 0 END")
          .arg(ew, s, l);
  // A bare azimuth ("120") sides with whichever of azimuth +/- 90 lies nearer the letters.
  const QString bare = QStringLiteral("(%1 <> '' AND left(%2, 1) <> 'N' AND %3 = 0 AND NOT regexp_match(left(%2, 1), '^\\\\p{L}'))")
                           .arg(kStrike, s, ew);
  const QString clockwise = apart(kStrikeAzimuth + QStringLiteral(" + 90"), kNamed),
                anticlockwise = apart(kStrikeAzimuth + QStringLiteral(" - 90"), kNamed);
  return QStringLiteral("CASE WHEN %1 AND %2 >= 0 AND %3 < %4 THEN 1 WHEN %1 AND %2 >= 0 AND %4 < %3 THEN -1 ELSE %5 END")
      .arg(bare, kNamed, clockwise, anticlockwise, letterSide);
}

// The signed dip the map reads.
QString signedDip() {
  const QString rest = QStringLiteral("left(%1, length(%1) - 1)").arg(kDip), side = dipSide();
  // A blank strike reads as no attitude at all, whatever the dip.
  return QStringLiteral("CASE WHEN %1 = '' OR %7 = '' THEN 0 WHEN NOT regexp_match(%2, '[:-~｡-ﾟ]') THEN %3 WHEN %4 = 1 THEN %5 "
                        "WHEN %4 = -1 THEN %6 ELSE 0 END")
      .arg(kDip, kLast, valueOf(kDip), side, valueOf(rest), valueOf(QStringLiteral("'-' || ") + rest), kStrike);
}

// The declination the map adds: none for a true-north reading, the export's where it wrote
// one, else the frame's plane through the survey's.
QString declinationOf(const StyleFrame& frame) {
  QString fitted = QStringLiteral("0");
  if (frame.declination) {
    const auto& d = *frame.declination;
    fitted = QStringLiteral("(%1 + %2 * ($x - %3) + %4 * ($y - %5))")
                 .arg(num(d[0]), num(d[1]), num(frame.lon), num(d[2]), num(frame.lat));
  }
  return QStringLiteral("(CASE WHEN \"north\" = 'true' THEN 0 ELSE coalesce(\"declin\", %1) END)").arg(fitted);
}

// map_sym of a point without attitude: its mark, a text point's nothing, a dot else.
QString glyphOf() {
  QStringList glyphs;
  QString named;
  for (const KindWord& k : kMarkWords)
    named += QStringLiteral(" WHEN \"symbol\" = %1 THEN %2").arg(quoted(k.in(false)), quoted(k.in(true)));
  for (const char* g : {"○", "◎", "×", "△", "□", "◇", "▽", "●", "▲", "■", "◆", "▼", "＋", "Y"})
    glyphs << quoted(QString::fromUtf8(g));
  return QStringLiteral("CASE WHEN coalesce(\"symbol\", '') IN (%1, %2) THEN 'text' WHEN coalesce(\"boundary\", 1) <> 1 "
                        "THEN 'dot' WHEN coalesce(\"symbol\", '') = '' THEN '○'%3 WHEN \"symbol\" IN (%4) THEN \"symbol\" "
                        "ELSE 'dot' END")
      .arg(quoted(kTextWord.in(true)), quoted(kTextWord.in(false)), named, glyphs.join(QStringLiteral(", ")));
}

QString partOf(DrawingPart part, const StyleFrame& frame) {
  const QString attitude = QStringLiteral("(%1 <> '' OR %2 <> '')").arg(kStrike, kDip);
  const QString lineation = QStringLiteral("(coalesce(\"target\", '') IN (%1, %2))")
                                .arg(quoted(kLineationWord.in(true)), quoted(kLineationWord.in(false)));
  const QString plane = attitude + QStringLiteral(" AND NOT ") + lineation;
  const QString tick = plane + QStringLiteral(" AND @dv <> 0");
  const QString turn = declinationOf(frame);
  switch (part) {
    case DrawingPart::Symbol:
      return QStringLiteral("CASE WHEN %1 AND %2 THEN 'lineation' WHEN %1 THEN CASE WHEN @dv <> 0 THEN 'strike_dip' "
                            "ELSE 'cross' END || CASE WHEN %3 <> '' THEN '+lin' ELSE '' END WHEN %3 <> '' THEN 'lineation' "
                            "ELSE %4 END")
          .arg(attitude, lineation, kTrend, glyphOf());
    case DrawingPart::Strike:
      return QStringLiteral("CASE WHEN %1 THEN %2 END").arg(plane, normalised(kStrikeAzimuth + QStringLiteral(" + ") + turn));
    case DrawingPart::Tick:
      return QStringLiteral("CASE WHEN %1 THEN %2 END")
          .arg(tick, normalised(kStrikeAzimuth + QStringLiteral(" + CASE WHEN @dv > 0 THEN 90 ELSE -90 END + ") + turn));
    case DrawingPart::Trend:
      return QStringLiteral("CASE WHEN %1 AND %2 THEN %3 WHEN %4 <> '' THEN %5 END")
          .arg(attitude, lineation, normalised(QStringLiteral("%1 + %2 + %3").arg(kStrikeAzimuth, trendTurnOf(kStrike), turn)),
               kTrend, normalised(QStringLiteral("%1 + %2 + %3").arg(kTrendAzimuth, trendTurnOf(kTrend), turn)));
    case DrawingPart::Dip:
      return QStringLiteral("CASE WHEN %1 THEN %2 END").arg(tick, kDip);
  }
  return {};
}

// The screen direction of true north at `lon`, `lat` in `crs` (an expression).
QString northAt(const QString& lon, const QString& lat, const QString& layerCrs, const QString& crs) {
  const QString here = QStringLiteral("transform(make_point(%1, %2), %3, %4)").arg(lon, lat, layerCrs, crs);
  const QString north = QStringLiteral("transform(make_point(%1, %2 + 0.001), %3, %4)").arg(lon, lat, layerCrs, crs);
  return QStringLiteral("degrees(atan2(x(%1) - x(%2), y(%1) - y(%2)))").arg(north, here);
}

}  // namespace

QString drawingExpression(DrawingPart part, const StyleFrame& frame) {
  const auto upper = [](const char* field) { return QStringLiteral("upper(trim(coalesce(\"%1\", '')))").arg(QLatin1String(field)); };
  return QStringLiteral("with_variable('in', array(%1, %2, %3), with_variable('nf', array(%4, %5, right(%6, 1)), "
                        "with_variable('az', array(%7, %8, %9), with_variable('dv', %10, %11))))")
      .arg(upper("strike_txt"), upper("dip_txt"), upper("trend_txt"), southForm(kStrike), southForm(kTrend), kDip,
           azimuthOf(kStrike, kNorthStrike), azimuthOf(kTrend, kNorthTrend), namedDirection(), signedDip(), partOf(part, frame));
}

QString trueNorthTurn(const StyleFrame& frame) {
  const QString layerCrs = QStringLiteral("'EPSG:%1'").arg(frame.layerEpsg), project = QStringLiteral("@project_crs");
  constexpr double step = 0.05;
  const QString lon = num(frame.lon), lat = num(frame.lat);
  // Everything but the point's longitude is the same for every feature: QGIS computes it once.
  const QString atMiddle = northAt(lon, lat, layerCrs, project);
  const QString eastwards = QStringLiteral("(%1 - %2) / %3")
                                .arg(northAt(num(frame.lon + step), lat, layerCrs, project),
                                     northAt(num(frame.lon - step), lat, layerCrs, project), num(2 * step));
  const QString atPoint = northAt(QStringLiteral("$x"), QStringLiteral("$y"), layerCrs, QStringLiteral("@map_crs"));
  return QStringLiteral("CASE WHEN @project_crs IS NULL THEN coalesce(%1, 0) ELSE coalesce(%2 + %3 * ($x - %4), 0) END")
      .arg(atPoint, atMiddle, eastwards, lon);
}

QString turnedAngle(const QString& degrees, const StyleFrame& frame) {
  return QStringLiteral("%1 + %2").arg(degrees, trueNorthTurn(frame));
}

}  // namespace vantrel::gis
