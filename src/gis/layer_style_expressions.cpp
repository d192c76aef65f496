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

// The expressions are written out whole: QGIS takes an expression holding with_variable to
// read every attribute of every feature drawn (it cannot tell which the variables read), and
// its parser's time doubles with every level of calls within calls beyond a dozen or so, so
// the reading is a flat CASE of a few levels, each part written out where it is used.

// BASIC's value of a text, as the map's reader takes it: the leading number, 0 for none,
// blanks anywhere left out.
QString valueOf(const QString& text) {
  static const QString leading = QStringLiteral("'^[-+]?(?:[0-9]+[.]?[0-9]*|[.][0-9]+)'");
  const QString bare = QStringLiteral("replace(%1, ' ', '')").arg(text);
  return QStringLiteral("(CASE WHEN regexp_match(%1, %2) THEN to_real(regexp_substr(%1, %2)) ELSE 0 END)").arg(bare, leading);
}

// -1, 0 or 1 by a number's sign.
QString signOf(const QString& v) { return QStringLiteral("(CASE WHEN %1 > 0 THEN 1 WHEN %1 < 0 THEN -1 ELSE 0 END)").arg(v); }

// 0..360 of an angle.
QString normalised(const QString& a) { return QStringLiteral("((((%1) % 360) + 360) % 360)").arg(a); }

// The angle between two directions, 0..180.
QString apart(const QString& a, const QString& b) {
  return QStringLiteral("(180 - abs(180 - (abs((%1) - (%2)) % 360)))").arg(a, b);
}

// A field's text trimmed, in capitals (no value for none: every comparison with it is then
// false, and every reading of it 0, as for a blank text).
QString capitals(const char* field) { return QStringLiteral("upper(trim(\"%1\"))").arg(QLatin1String(field)); }
const QString kStrike = capitals("strike_txt"), kDip = capitals("dip_txt"), kTrend = capitals("trend_txt");
const QString kEastWest = QStringLiteral("('EW', 'E0W')"), kWestEast = QStringLiteral("('WE', 'W0E')");

// The azimuth the map reads from a strike-like text in capitals (readAttitude): a north or
// south quadrant form ("N30E" 30, "N30W" -30, "S30W" read as "N30E"), the east-west words,
// else the text's value.
QString azimuthOf(const QString& u) {
  const QString middle = QStringLiteral("substr(%1, 2, length(%1) - 2)").arg(u);
  return QStringLiteral("(CASE WHEN %1 = '' OR %1 = 'NS' THEN 0 WHEN left(%1, 1) IN ('N', 'S') AND right(%1, 1) IN ('E', 'W') AND "
                        "length(%1) > 2 THEN CASE WHEN (left(%1, 1) = 'N') = (right(%1, 1) = 'E') THEN %2 ELSE %3 END "
                        "WHEN left(%1, 1) IN ('N', 'S') AND length(%1) >= 2 THEN %4 WHEN left(%1, 1) IN ('N', 'S') THEN 0 "
                        "WHEN %1 IN %5 THEN 90 WHEN %1 IN %6 THEN 270 ELSE %7 END)")
      .arg(u, valueOf(middle), valueOf(QStringLiteral("'-' || ") + middle), valueOf(QStringLiteral("substr(%1, 2)").arg(u)),
           kEastWest, kWestEast, valueOf(u));
}

// The turn that makes a trend read above point the way it is written (trendTurn).
QString trendTurnOf(const QString& u) {
  return QStringLiteral("(CASE WHEN left(%1, 1) = 'S' AND (right(%1, 1) IN ('E', 'W') OR %1 = 'SN') THEN 180 ELSE 0 END)").arg(u);
}

// The direction a dip's closing letters name (namedDirection), -1 for none.
QString namedDirection() {
  const QString last = QStringLiteral("right(%1, 1)").arg(kDip), before = QStringLiteral("substr(%1, length(%1) - 1, 1)").arg(kDip);
  return QStringLiteral("(CASE WHEN %2 NOT IN ('N', 'E', 'S', 'W') THEN -1 WHEN length(%3) < 2 OR NOT "
                        "regexp_match(%1, '^\\\\p{L}') THEN CASE WHEN %2 = 'N' THEN 0 WHEN %2 = 'E' THEN 90 "
                        "WHEN %2 = 'S' THEN 180 ELSE 270 END WHEN %1 = 'N' AND %2 = 'E' THEN 45 WHEN %1 = 'N' AND "
                        "%2 = 'W' THEN 315 WHEN %1 = 'S' AND %2 = 'E' THEN 135 WHEN %1 = 'S' AND %2 = 'W' THEN 225 "
                        "ELSE -1 END)")
      .arg(before, last, kDip);
}

// The side of the strike the dip's letter names: 1 to the right of it as written, -1 to the
// left, 0 for none. The strike as the map reads it from the north: a south form's last
// letter swapped.
QString dipSide() {
  const QString u = kStrike, l = QStringLiteral("right(%1, 1)").arg(kDip);
  const QString south = QStringLiteral("(left(%1, 1) = 'S' AND length(%1) > 1)").arg(u);
  const QString endsW = QStringLiteral("(CASE WHEN %1 THEN right(%2, 1) = 'E' ELSE right(%2, 1) = 'W' END)").arg(south, u);
  const QString endsE = QStringLiteral("(CASE WHEN %1 THEN right(%2, 1) = 'W' ELSE right(%2, 1) = 'E' END)").arg(south, u);
  const QString letterSide =
      QStringLiteral("(CASE WHEN %1 IN %5 AND %2 = 'S' THEN 1 WHEN %1 IN %5 AND %2 = 'N' THEN -1 "
                     "WHEN %1 IN %6 AND %2 = 'N' THEN 1 WHEN %1 IN %6 AND %2 = 'S' THEN -1 "
                     "WHEN %3 AND %2 = 'S' THEN -1 WHEN %3 AND %2 = 'N' THEN 1 "
                     "WHEN %4 AND %2 = 'S' THEN 1 WHEN %4 AND %2 = 'N' THEN -1 "
                     "WHEN %2 = 'E' THEN 1 WHEN %2 = 'W' THEN -1 ELSE 0 END)")
          .arg(u, l, endsW, endsE, kEastWest, kWestEast);
  // A bare azimuth ("120": its value is its reading) sides with whichever of azimuth +/- 90
  // lies nearer the letters.
  const QString bare = QStringLiteral("(%1 <> '' AND left(%1, 1) NOT IN ('N', 'S') AND %1 NOT IN %2 AND %1 NOT IN %3 AND NOT "
                                      "regexp_match(left(%1, 1), '^\\\\p{L}'))")
                           .arg(u, kEastWest, kWestEast);
  const QString named = namedDirection(), azimuth = valueOf(u);
  const QString clockwise = apart(azimuth + QStringLiteral(" + 90"), named), anticlockwise = apart(azimuth + QStringLiteral(" - 90"), named);
  return QStringLiteral("(CASE WHEN %1 AND %2 >= 0 AND %3 < %4 THEN 1 WHEN %1 AND %2 >= 0 AND %4 < %3 THEN -1 ELSE %5 END)")
      .arg(bare, named, clockwise, anticlockwise, letterSide);
}

// The sign of the dip the map reads (positive: the tick to the right of the strike as
// written), 0 for no tick: a blank strike reads as no attitude at all, a dip with no letter
// by its own sign, a lettered one by the side its letter names.
QString dipSign() {
  const QString rest = QStringLiteral("left(%1, length(%1) - 1)").arg(kDip);
  return QStringLiteral("(CASE WHEN coalesce(%1, '') = '' OR coalesce(%2, '') = '' THEN 0 WHEN NOT regexp_match(right(%2, 1), '[:-~｡-ﾟ]') THEN %3 "
                        "ELSE %4 * %5 END)")
      .arg(kStrike, kDip, signOf(valueOf(kDip)), dipSide(), signOf(valueOf(rest)));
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
  return QStringLiteral("(CASE WHEN coalesce(\"symbol\", '') IN (%1, %2) THEN 'text' WHEN coalesce(\"boundary\", 1) <> 1 "
                        "THEN 'dot' WHEN coalesce(\"symbol\", '') = '' THEN '○'%3 WHEN \"symbol\" IN (%4) THEN \"symbol\" "
                        "ELSE 'dot' END)")
      .arg(quoted(kTextWord.in(true)), quoted(kTextWord.in(false)), named, glyphs.join(QStringLiteral(", ")));
}

const QString kAttitude = QStringLiteral("(%1 <> '' OR %2 <> '')").arg(kStrike, kDip);
QString lineationTarget() {
  return QStringLiteral("(coalesce(\"target\", '') IN (%1, %2))").arg(quoted(kLineationWord.in(true)), quoted(kLineationWord.in(false)));
}

QString partOf(DrawingPart part, const StyleFrame& frame) {
  const QString lineation = lineationTarget(), plane = QStringLiteral("%1 AND NOT %2").arg(kAttitude, lineation);
  const QString turn = declinationOf(frame), azimuth = azimuthOf(kStrike);
  switch (part) {
    case DrawingPart::Symbol:
      return QStringLiteral("CASE WHEN %1 AND %2 THEN 'lineation' WHEN %1 THEN CASE WHEN %3 <> 0 THEN 'strike_dip' "
                            "ELSE 'cross' END || CASE WHEN %4 <> '' THEN '+lin' ELSE '' END WHEN %4 <> '' THEN 'lineation' "
                            "ELSE %5 END")
          .arg(kAttitude, lineation, dipSign(), kTrend, glyphOf());
    case DrawingPart::Strike:
      return QStringLiteral("CASE WHEN %1 THEN %2 END").arg(plane, normalised(azimuth + QStringLiteral(" + ") + turn));
    case DrawingPart::Tick:
      // No tick where the sign is 0: nullif gives no value, and so does the sum.
      return QStringLiteral("CASE WHEN %1 THEN %2 END")
          .arg(plane, normalised(QStringLiteral("%1 + 90 * nullif(%2, 0) + %3").arg(azimuth, dipSign(), turn)));
    case DrawingPart::Trend:
      return QStringLiteral("CASE WHEN %1 AND %2 THEN %3 WHEN %4 <> '' THEN %5 END")
          .arg(kAttitude, lineation, normalised(QStringLiteral("%1 + %2 + %3").arg(azimuth, trendTurnOf(kStrike), turn)), kTrend,
               normalised(QStringLiteral("%1 + %2 + %3").arg(azimuthOf(kTrend), trendTurnOf(kTrend), turn)));
    case DrawingPart::Dip:
      return QStringLiteral("CASE WHEN %1 AND %2 <> 0 THEN %3 END").arg(plane, dipSign(), kDip);
    case DrawingPart::Side:
      return QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(plane, dipSign());
  }
  return {};
}

// The coordinate system the map is drawn in: the map's own (QGIS's canvas, a print layout's
// map), else the project's; WGS 84's degrees in a drawing without either.
const QString kMapCrs = QStringLiteral("coalesce(@map_crs, @project_crs, 'EPSG:4326')");

// The screen angle of the ground direction `degrees` at the point in the system `crs` (an
// expression): the point and one 0.0001 degree of latitude (11 m) along the azimuth on the
// ellipsoid, d cos(a) north and d sin(a) M / (N cos(lat)) east (M / N = (1 - e2) / (1 - e2
// sin2(lat)), GRS 80's e2; Bessel's changes the angle by under 0.001 degree), transformed
// there as one line, whose direction is the screen's angle: right in any system, conformal
// or not. (The direction of true north plus the azimuth was up to 6 degrees off in degrees
// of longitude and latitude.)
QString alongGround(const QString& degrees, const StyleFrame& frame, const QString& crs) {
  const QString layerCrs = QStringLiteral("'EPSG:%1'").arg(frame.layerEpsg);
  const QString eastScale =
      QStringLiteral("0.99330562 / (1 - 0.00669438 * sin(radians($y)) ^ 2) / cos(radians($y))");
  return QStringLiteral(
             "line_interpolate_angle(transform(make_line($geometry, affine_transform(project(make_point(0, 0), 0.0001, "
             "radians(%1)), $x, $y, 0, %2, 1)), %3, %4), 0)")
      .arg(degrees, eastScale, layerCrs, crs);
}

}  // namespace

QString drawingExpression(DrawingPart part, const StyleFrame& frame) { return partOf(part, frame); }

QString markExpression() {
  return QStringLiteral("CASE WHEN %1 OR %2 <> '' THEN '' ELSE %3 END").arg(kAttitude, kTrend, glyphOf());
}

QString drawnFromTexts() {
  QStringList texts;
  for (const char* c : kDrawnFromTexts) texts << QStringLiteral("\"%1\"").arg(QLatin1String(c));
  return QStringLiteral("concat(%1)").arg(texts.join(QStringLiteral(", char(%1), ").arg(int(kDrawnFromSeparator))));
}

QString storedDrawingHolds(const StyleFrame& frame) {
  if (!frame.fieldPrints) return {};
  // (Three SHA-1 prints of the texts a point and a drawing cost QGIS more than the drawing.)
  return QStringLiteral("(\"map_src\" = %1)").arg(drawnFromTexts());
}

QString turnedAngle(const QString& degrees, const StyleFrame& frame) {
  const QString ground = alongGround(degrees, frame, kMapCrs);
  if (frame.projectEpsg == 0) return ground;
  // In the grid the export drew for, a field added: the transform costs QGIS some 10 us an
  // angle, and a grid that keeps angles turns every direction at a point alike.
  // (The map's system asked for as it is, the project's only without one: a coalesce of the
  // two at every angle cost QGIS a third of the drawing.)
  return QStringLiteral(
             "CASE WHEN (@map_crs = '%1' OR (@map_crs IS NULL AND @project_crs = '%1')) AND \"grid_turn\" IS NOT NULL "
             "THEN (%2) + \"grid_turn\" ELSE %3 END")
      .arg(QStringLiteral("EPSG:%1").arg(frame.projectEpsg), degrees, ground);
}

QString gridTurnExpression(const StyleFrame& frame) {
  if (frame.projectEpsg == 0) return {};
  return alongGround(QStringLiteral("0"), frame, QStringLiteral("'EPSG:%1'").arg(frame.projectEpsg));
}

}  // namespace vantrel::gis
