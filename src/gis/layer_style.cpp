// The QGIS layer styles (QML) of the survey's layers, drawn as the map draws them. The
// observation points go by the field `map_sym`, which names what the map draws at each point
// (a categorized renderer: one look-up a point, no rule evaluated), in the map's colours and
// at its size (the strike line 50 of the map's canvas units, half a pixel each at 96 dots an
// inch). Symbols are turned by the azimuths the export (or the form, whenever a feature
// changes) wrote from the point's texts, taken along the ground into the project's own
// coordinate system at each point; a point whose `map_sym` is empty (or, in the field package,
// whose stored drawing is no longer that of its texts) is drawn from its texts as QGIS reads
// them. Labels (the map's number and
// the dip, in one label so that they are shown or left out together) show from 1:25,000 in,
// placed by QGIS clear of one another.
#include "gis/layer_style_expressions.h"
#include "gis/survey_export.h"
#include "points/kind_words.h"

#include <QStringList>

namespace vantrel::gis {

namespace {

QString esc(const QString& s) { return s.toHtmlEscaped(); }

// The parts one after another in a string made once: a style runs to hundreds of kilobytes,
// and every copy of a chain of `+` is a fresh block the system must hand over page by page.
QString joined(std::initializer_list<QString> parts) {
  qsizetype size = 0;
  for (const QString& p : parts) size += p.size();
  QString out;
  out.reserve(size);
  for (const QString& p : parts) out += p;
  return out;
}

QString option(const char* name, const QString& value) {
  return QStringLiteral("<Option type=\"QString\" name=\"%1\" value=\"%2\"/>").arg(QLatin1String(name), esc(value));
}

QString num(double v) { return QString::number(v, 'g', 12); }

// A data-defined property: a field's value (read as it is, no expression to evaluate) or an
// expression.
struct Property {
  const char* key;  // "angle", "fillColor", "outlineColor", "name", "size", "enabled", "Color"
  QString field, expression;
};
Property byField(const char* key, const QString& field) { return {key, field, {}}; }
Property byExpression(const char* key, const QString& expression) { return {key, {}, expression}; }

QString properties(const std::vector<Property>& props, const char* element) {
  QString out = QStringLiteral("<%1><Option type=\"Map\">").arg(QLatin1String(element)) + option("name", QString()) +
                QStringLiteral("<Option type=\"Map\" name=\"properties\">");
  for (const Property& p : props) {
    out += QStringLiteral("<Option type=\"Map\" name=\"%1\"><Option type=\"bool\" name=\"active\" value=\"true\"/>")
               .arg(QLatin1String(p.key));
    if (!p.field.isEmpty())
      out += option("field", p.field) + QStringLiteral("<Option type=\"int\" name=\"type\" value=\"2\"/></Option>");
    else out += option("expression", p.expression) + QStringLiteral("<Option type=\"int\" name=\"type\" value=\"3\"/></Option>");
  }
  return joined({out, QStringLiteral("</Option>"), option("type", QStringLiteral("collection")),
                 QStringLiteral("</Option></%1>").arg(QLatin1String(element))});
}

// The map's canvas unit in millimetres, its marks' lengths and the pen it draws them with
// (two pixels).
constexpr double kUnit = kMapUnitMm;
constexpr double kStrikeLength = 50 * kUnit, kTickLength = 15 * kUnit, kArrowLength = 50 * kUnit;
constexpr double kPen = 2 * 25.4 / 96;
// The map's size 2 mark (a half-size of 10 canvas units).
constexpr double kMarkSize = 20 * kUnit;
constexpr int kLabelScale = kObservationLabelScale;
const QString kMarkColour = QStringLiteral("mark_color");
// The map's lineation arrows are blue whatever the point's colours.
const QString kArrowBlue = QStringLiteral("0,0,255,255");
const QString kClear = QStringLiteral("0,0,0,0");

struct Marker {
  QString shape;
  double size = 2;
  QString offset = QStringLiteral("0,0");
  QString angle;        // expression; "" for the fixed angle
  QString strokeField;  // field of the stroke colour; "" for `stroke`
  QString fillField;    // field of the fill colour; "" for `fill`
  double strokeWidth = kPen;
  QString stroke = QStringLiteral("0,0,0,255");
  QString fill = kClear;
  double fixedAngle = 0;
  QString strokeStyle = QStringLiteral("solid");
  std::vector<Property> more;  // other data-defined properties (enabled, name, size, fill)
};

Marker make(const QString& shape, double size, const QString& offset = QStringLiteral("0,0"), const QString& angle = {},
            const QString& strokeField = {}, const QString& fillField = {}, double strokeWidth = kPen) {
  Marker m;
  m.shape = shape;
  m.size = size;
  m.offset = offset;
  m.angle = angle;
  m.strokeField = strokeField;
  m.fillField = fillField;
  m.strokeWidth = strokeWidth;
  return m;
}

QString markerLayer(const Marker& m) {
  std::vector<Property> props = m.more;
  if (!m.angle.isEmpty()) props.push_back(byExpression("angle", m.angle));
  if (!m.strokeField.isEmpty()) props.push_back(byField("outlineColor", m.strokeField));
  if (!m.fillField.isEmpty()) props.push_back(byField("fillColor", m.fillField));
  return joined({QStringLiteral("<layer class=\"SimpleMarker\" enabled=\"1\" pass=\"0\" locked=\"0\"><Option type=\"Map\">"),
                 option("angle", num(m.fixedAngle)), option("color", m.fill), option("horizontal_anchor_point", QStringLiteral("1")),
                 option("joinstyle", QStringLiteral("miter")), option("name", m.shape), option("offset", m.offset),
                 option("offset_unit", QStringLiteral("MM")), option("outline_color", m.stroke), option("outline_style", m.strokeStyle),
                 option("outline_width", num(m.strokeWidth)), option("outline_width_unit", QStringLiteral("MM")),
                 option("scale_method", QStringLiteral("diameter")), option("size", num(m.size)),
                 option("size_unit", QStringLiteral("MM")), option("vertical_anchor_point", QStringLiteral("1")),
                 QStringLiteral("</Option>"), properties(props, "data_defined_properties"), QStringLiteral("</layer>")});
}

QString lineLayer(const QString& colourField, const QString& colour, double width, const char* style = "solid") {
  std::vector<Property> props;
  if (!colourField.isEmpty()) props.push_back(byField("outlineColor", colourField));
  return QStringLiteral("<layer class=\"SimpleLine\" enabled=\"1\" pass=\"0\" locked=\"0\"><Option type=\"Map\">") +
         option("capstyle", QStringLiteral("round")) + option("joinstyle", QStringLiteral("round")) +
         option("line_color", colour) + option("line_style", QLatin1String(style)) + option("line_width", num(width)) +
         option("line_width_unit", QStringLiteral("MM")) + QStringLiteral("</Option>") +
         properties(props, "data_defined_properties") + QStringLiteral("</layer>");
}

QString fillLayer(const QString& fillExpression, const QString& strokeField) {
  return QStringLiteral("<layer class=\"SimpleFill\" enabled=\"1\" pass=\"0\" locked=\"0\"><Option type=\"Map\">") +
         option("color", QStringLiteral("0,0,0,80")) + option("outline_color", QStringLiteral("0,0,0,255")) +
         option("outline_style", QStringLiteral("solid")) + option("outline_width", num(kPen)) +
         option("outline_width_unit", QStringLiteral("MM")) + option("style", QStringLiteral("solid")) +
         QStringLiteral("</Option>") +
         properties({byExpression("fillColor", fillExpression), byField("outlineColor", strokeField)}, "data_defined_properties") +
         QStringLiteral("</layer>");
}

QString symbol(const char* type, int name, const QString& layers) {
  return joined({QStringLiteral("<symbol type=\"%1\" name=\"%2\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\">")
                     .arg(QLatin1String(type))
                     .arg(name),
                 layers, QStringLiteral("</symbol>")});
}

struct Rule {
  QString label, filter;
  QString symbolLayers;
};

QString ruleRenderer(const char* type, const std::vector<Rule>& rules) {
  QString out = QStringLiteral(
      "<renderer-v2 type=\"RuleRenderer\" symbollevels=\"0\" enableorderby=\"0\" forceraster=\"0\" "
      "referencescale=\"-1\"><rules key=\"{root}\">");
  QStringList symbols;
  for (size_t i = 0; i < rules.size(); ++i) {
    out += QStringLiteral("<rule key=\"{rule%1}\" label=\"%2\" filter=\"%3\" symbol=\"%1\"/>")
               .arg(i)
               .arg(esc(rules[i].label), esc(rules[i].filter));
    symbols << symbol(type, static_cast<int>(i), rules[i].symbolLayers);
  }
  return joined({out, QStringLiteral("</rules><symbols>"), symbols.join(QString()), QStringLiteral("</symbols></renderer-v2>")});
}

struct Category {
  QString value, label;
  QString symbolLayers;
};

// `attribute`: a field's name or an expression.
QString categorizedRenderer(const QString& attribute, const std::vector<Category>& categories) {
  QString out = QStringLiteral(
                    "<renderer-v2 type=\"categorizedSymbol\" attr=\"%1\" symbollevels=\"0\" enableorderby=\"0\" "
                    "forceraster=\"0\" referencescale=\"-1\"><categories>")
                    .arg(esc(attribute));
  QStringList symbols;
  for (size_t i = 0; i < categories.size(); ++i) {
    out += QStringLiteral("<category render=\"true\" symbol=\"%1\" value=\"%2\" label=\"%3\"/>")
               .arg(i)
               .arg(esc(categories[i].value), esc(categories[i].label));
    symbols << symbol("marker", static_cast<int>(i), categories[i].symbolLayers);
  }
  return joined({out, QStringLiteral("</categories><symbols>"), symbols.join(QString()), QStringLiteral("</symbols></renderer-v2>")});
}

// The map writes its labels in bold in this face (where the machine has no such font, both
// the map and QGIS take the one the system puts in its place).
const QString kLabelFace = QStringLiteral("ＭＳ ゴシック");
// The map's number label: 20 canvas units high (LK's height, 1.05 times its size).
constexpr double kLabelSize = 20 * 1.05 * kUnit;

struct Label {
  QString text;  // an expression
  QString colour = QStringLiteral("0,0,0,255");
  // A line or area is labelled at its first vertex, as the map writes its number there.
  bool atFirstVertex = false;
};

// One label a feature, from 1:kLabelScale in, placed by QGIS around the point in the map's
// order of preference (upper right first, where the map writes its number) and left out where
// it would cover another: QGIS's own placement, so that every label shown can be read.
QString labeling(const Label& l) {
  const QString generator = l.atFirstVertex ? QStringLiteral(" geometryGenerator=\"start_point($geometry)\" "
                                                             "geometryGeneratorEnabled=\"1\" geometryGeneratorType=\"PointGeometry\"")
                                            : QString();
  return QStringLiteral("<labeling type=\"simple\"><settings calloutType=\"simple\">") +
         QStringLiteral(
             "<text-style fieldName=\"%1\" isExpression=\"1\" fontFamily=\"%2\" fontSize=\"%3\" fontSizeUnit=\"MM\" "
             "textColor=\"%4\" textOpacity=\"1\" fontWeight=\"75\" fontItalic=\"0\" namedStyle=\"Bold\" capitalization=\"0\" "
             "allowHtml=\"0\" multilineHeight=\"1\" blendMode=\"0\" previewBkgrdColor=\"255,255,255,255\"><text-buffer "
             "bufferDraw=\"0\" bufferSize=\"0.7\" bufferSizeUnits=\"MM\" bufferColor=\"255,255,255,255\" bufferOpacity=\"1\" "
             "bufferJoinStyle=\"128\" bufferNoFill=\"1\" bufferBlendMode=\"0\"/></text-style>")
             .arg(esc(l.text), esc(kLabelFace), num(kLabelSize), l.colour) +
         QStringLiteral(
             "<text-format wrapChar=\"\" multilineAlign=\"0\" plussign=\"0\" decimals=\"0\" formatNumbers=\"0\" "
             "leftDirectionSymbol=\"&lt;\" rightDirectionSymbol=\"&gt;\" reverseDirectionSymbol=\"0\" "
             "placeDirectionSymbol=\"0\" addDirectionSymbol=\"0\"/>") +
         QStringLiteral(
             "<placement placement=\"6\" predefinedPositionOrder=\"TR,TL,BR,BL,R,L,TSR,BSR\" dist=\"%1\" distUnits=\"MM\" "
             "offsetType=\"1\" quadOffset=\"4\" xOffset=\"0\" yOffset=\"0\" offsetUnits=\"MM\" priority=\"5\" "
             "placementFlags=\"10\" rotationAngle=\"0\"%2/>")
             .arg(num(4 * kUnit), generator) +
         QStringLiteral(
             "<rendering drawLabels=\"1\" obstacle=\"1\" obstacleFactor=\"1\" obstacleType=\"0\" displayAll=\"0\" "
             "upsidedownLabels=\"0\" limitNumLabels=\"0\" maxNumLabels=\"2000\" scaleVisibility=\"1\" scaleMin=\"1\" "
             "scaleMax=\"%1\" fontLimitPixelSize=\"0\" mergeLines=\"0\" labelPerPart=\"0\"/>")
             .arg(kLabelScale) +
         properties({}, "dd_properties") + QStringLiteral("</settings></labeling>");
}

QString document(const QString& renderer, const QString& labels, const QString& fields, int geometryType) {
  return joined({QStringLiteral("<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
                                "<qgis version=\"3.22.0\" styleCategories=\"Symbology|Labeling|Fields|Forms\" labelsEnabled=\"%1\">\n")
                     .arg(labels.isEmpty() ? 0 : 1),
                 renderer, QStringLiteral("\n"), labels, QStringLiteral("\n"), fields,
                 QStringLiteral("<layerGeometryType>%1</layerGeometryType>\n</qgis>\n").arg(geometryType)});
}

QString tr(const StyleFrame& frame, const char* japanese, const char* english) {
  return QString::fromUtf8(frame.english ? english : japanese);
}

// The strike line through the point (the map's 25 each way), in the mark colour.
Marker strikeLine(const QString& angle) { return make(QStringLiteral("line"), kStrikeLength, QStringLiteral("0,0"), angle, kMarkColour); }
// The dip tick (the map's 15) from the point towards the dip: moved half its length along
// its own direction.
Marker dipTick(const QString& angle) {
  return make(QStringLiteral("line"), kTickLength, QStringLiteral("0,%1").arg(num(-kTickLength / 2)), angle, kMarkColour);
}
// A horizontal bed: the strike line and the bar across it, both 50 long.
Marker crossMark(const QString& angle) { return make(QStringLiteral("cross"), kStrikeLength, QStringLiteral("0,0"), angle, kMarkColour); }
// The lineation arrow: a shaft of 50 from the point along the trend and its head at the far
// end (the map's barbs reach 10 back), in the map's blue. Both turn by the same angle.
std::vector<Marker> lineationArrow(const QString& angle) {
  Marker shaft = make(QStringLiteral("line"), kArrowLength, QStringLiteral("0,%1").arg(num(-kArrowLength / 2)), angle);
  shaft.stroke = kArrowBlue;
  constexpr double head = 10 * kUnit;
  Marker tip = make(QStringLiteral("triangle"), head, QStringLiteral("0,%1").arg(num(-(kArrowLength - head / 2))), angle);
  tip.stroke = tip.fill = kArrowBlue;
  tip.strokeWidth = kPen / 2;
  return {shaft, tip};
}

QString layers(const std::vector<Marker>& markers) {
  QStringList out;
  for (const Marker& m : markers) out << markerLayer(m);
  return out.join(QString());
}

// The map's marks, by their glyph: the shape, whether filled, turned upside down.
struct MarkGlyph {
  const char16_t* glyph;
  const char* shape;
  bool filled;
  double angle;
  double scale = 1;  // of the map's size
};
const MarkGlyph kMarkGlyphs[] = {
    {u"○", "circle", false, 0},   {u"◎", "circle", false, 0},  {u"×", "cross2", false, 0},
    {u"△", "triangle", false, 0}, {u"□", "square", false, 0},  {u"◇", "diamond", false, 0, 1.3},
    {u"▽", "triangle", false, 180}, {u"●", "circle", true, 0}, {u"▲", "triangle", true, 0, 1.2},
    {u"■", "square", true, 0},    {u"◆", "diamond", true, 0, 1.3}, {u"▼", "triangle", true, 180},
    {u"＋", "cross", false, 0},   {u"Y", "arrowhead", false, 90},
};

// The mark's size as the map draws it: the point's size (2 where it has none) times 10 units.
QString markSize(double scale) {
  return QStringLiteral("CASE WHEN coalesce(\"size\", 0) = 0 THEN 2 ELSE abs(\"size\") END * %1").arg(num(10 * kUnit * scale));
}

// A mark upright to true north (`turn`), as the map draws its marks upright on the sheet.
QString markGlyph(const MarkGlyph& g, const QString& turn) {
  // A circle turns to nothing.
  const bool round = QLatin1String(g.shape) == QLatin1String("circle");
  Marker m = make(QLatin1String(g.shape), kMarkSize * g.scale, QStringLiteral("0,0"),
                  round ? QString() : (g.angle == 0 ? turn : QStringLiteral("%1 + %2").arg(turn).arg(g.angle)), kMarkColour,
                  g.filled ? kMarkColour : QString());
  m.fixedAngle = g.angle;
  m.more = {byExpression("size", markSize(g.scale))};
  QString out = markerLayer(m);
  if (QStringView(g.glyph) == u"◎") {
    m.more = {byExpression("size", markSize(0.5))};
    out += markerLayer(m);
  }
  if (QStringView(g.glyph) == u"Y") {
    // The arms from the arrowhead, the stem down from the point.
    Marker stem = make(QStringLiteral("line"), kMarkSize / 2, QStringLiteral("0,%1").arg(num(kMarkSize / 4)), turn, kMarkColour);
    out += markerLayer(stem);
  }
  return out;
}

// A point the map draws no mark at but still labels (a text point): a marker that draws
// nothing, so that the point is drawn and labelled.
QString invisibleMarker() {
  Marker m = make(QStringLiteral("circle"), 0.8, QStringLiteral("0,0"), {}, {}, {}, 0);
  m.stroke = m.fill = kClear;
  m.strokeStyle = QStringLiteral("no");
  return markerLayer(m);
}
Marker dot() { return make(QStringLiteral("circle"), 1.2, QStringLiteral("0,0"), {}, kMarkColour, kMarkColour, 0.2); }

// A point whose map_sym is empty (added by a tool that ignored the form): every piece of the
// map's drawing, each shown where QGIS's reading of the point's texts asks for it.
QString fallbackSymbol(const StyleFrame& frame) {
  const auto angleOf = [&](DrawingPart part) { return drawingExpression(part, frame); };
  const auto when = [](const QString& condition) { return byExpression("enabled", condition); };
  std::vector<Marker> out;
  // (QGIS copies every expression at every drawing: each is written as short as it can be,
  // the tick a layer for each side, turned from the strike.)
  const QString strikeAngle = angleOf(DrawingPart::Strike), side = angleOf(DrawingPart::Side);
  Marker strike = strikeLine(turnedAngle(strikeAngle, frame));
  strike.more = {when(QStringLiteral("%1 IS NOT NULL").arg(strikeAngle))};
  out = {strike};
  for (const int way : {1, -1}) {
    Marker tick = dipTick(turnedAngle(QStringLiteral("%1 %2 90").arg(strikeAngle, way > 0 ? QStringLiteral("+") : QStringLiteral("-")), frame));
    tick.more = {when(QStringLiteral("%1 = %2").arg(side).arg(way))};
    out.push_back(tick);
  }
  // The horizontal bed's bar: a plane the map draws no tick at.
  Marker bar = crossMark(turnedAngle(strikeAngle, frame));
  bar.more = {when(QStringLiteral("%1 IS NOT NULL AND %2 = 0").arg(strikeAngle, side))};
  out.push_back(bar);
  for (Marker m : lineationArrow(turnedAngle(angleOf(DrawingPart::Trend), frame))) {
    m.more = {when(QStringLiteral("%1 IS NOT NULL").arg(angleOf(DrawingPart::Trend)))};
    out.push_back(m);
  }
  // The marks by one marker whose shape, fill and turn follow the glyph.
  const QString glyph = QStringLiteral("(%1)").arg(markExpression());
  QString shape = QStringLiteral("CASE"), glyphs, filled;
  for (const MarkGlyph& g : kMarkGlyphs) {
    const QString each = QString::fromUtf16(g.glyph);
    shape += QStringLiteral(" WHEN %1 = '%2' THEN '%3'").arg(glyph, each, QLatin1String(g.shape));
    glyphs += (glyphs.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1Char('\'') + each + QLatin1Char('\'');
    if (g.filled) filled += (filled.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1Char('\'') + each + QLatin1Char('\'');
  }
  Marker mark = make(QStringLiteral("circle"), kMarkSize, QStringLiteral("0,0"),
                     turnedAngle(QStringLiteral("0"), frame) +
                         QStringLiteral(" + CASE WHEN %1 IN ('▽', '▼') THEN 180 WHEN %1 = 'Y' THEN 90 ELSE 0 END").arg(glyph),
                     kMarkColour);
  mark.more = {when(QStringLiteral("%1 IN (%2)").arg(glyph, glyphs)), byExpression("name", shape + QStringLiteral(" END")),
               byExpression("size", markSize(1)),
               byExpression("fillColor", QStringLiteral("CASE WHEN %1 IN (%2) THEN coalesce(\"mark_color\", '#000000') ELSE '0,0,0,0' END")
                                             .arg(glyph, filled))};
  out.push_back(mark);
  Marker other = dot();
  other.more = {when(QStringLiteral("%1 = 'dot'").arg(glyph))};
  out.push_back(other);
  return layers(out);
}

std::vector<Category> observationCategories(const StyleFrame& frame, bool fallback) {
  const QString turn = turnedAngle(QStringLiteral("0"), frame);
  const auto turned = [&](const char* field) { return turnedAngle(QStringLiteral("\"%1\"").arg(QLatin1String(field)), frame); };
  const QString strikeDip = layers({strikeLine(turned("map_strike")), dipTick(turned("map_tick"))});
  const QString cross = markerLayer(crossMark(turned("map_strike")));
  const QString arrow = layers(lineationArrow(turned("map_trend")));
  std::vector<Category> out = {
      {QStringLiteral("strike_dip"), tr(frame, "走向傾斜", "strike and dip"), strikeDip},
      {QStringLiteral("strike_dip+lin"), tr(frame, "走向傾斜と線構造", "strike and dip, lineation"), strikeDip + arrow},
      {QStringLiteral("cross"), tr(frame, "水平層、傾斜のない走向", "horizontal bed, or strike without dip"), cross},
      {QStringLiteral("cross+lin"), tr(frame, "水平層と線構造", "horizontal bed, lineation"), cross + arrow},
      {QStringLiteral("lineation"), tr(frame, "線構造", "lineation"), arrow},
      {QStringLiteral("text"), tr(frame, "文字", "text"), invisibleMarker()},
      {QStringLiteral("dot"), tr(frame, "その他", "other"), markerLayer(dot())},
  };
  for (const MarkGlyph& g : kMarkGlyphs)
    out.push_back({QString::fromUtf16(g.glyph), QString::fromUtf16(g.glyph), markGlyph(g, turn)});
  // No value (QGIS gives the empty category the features whose field is empty).
  if (fallback)
    out.push_back({QString(), tr(frame, "走向傾斜から描く点 (記号の値なし)", "drawn from its strike and dip (no symbol value)"),
                   fallbackSymbol(frame)});
  return out;
}

// The points' label: the map's number and, at a strike-and-dip mark, the dip as the map
// writes it; a point without map_sym takes the dip from QGIS's reading of its texts. Plain
// text in one colour: the dip in its mark's colour (HTML) cost QGIS a third more time at
// 1:20,000 than all the labels otherwise.
QString observationLabelText(const StyleFrame& frame) {
  // A text point added in the field has no map_label yet: its text (meas_no), which the
  // import makes its label.
  const QString number = QStringLiteral("coalesce(\"map_label\", CASE WHEN coalesce(\"symbol\", '') IN ('%1', '%2') THEN "
                                        "nullif(trim(\"meas_no\"), '') END)")
                             .arg(kTextWord.in(true), kTextWord.in(false));
  const auto spaced = [&](const QString& dip) {
    return QStringLiteral("CASE WHEN %1 IS NOT NULL THEN CASE WHEN %2 IS NOT NULL THEN ' ' ELSE '' END || %1 ELSE '' END")
        .arg(dip, number);
  };
  const QString holds = storedDrawingHolds(frame);
  return QStringLiteral("concat(%1, CASE WHEN \"map_sym\" <> ''%2 THEN %3 ELSE %4 END)")
      .arg(number, holds.isEmpty() ? QString() : QStringLiteral(" AND ") + holds, spaced(QStringLiteral("\"map_dip\"")),
           spaced(QStringLiteral("(%1)").arg(drawingExpression(DrawingPart::Dip, frame))));
}

// The fields the map's drawing is read into, computed by QGIS from the texts whenever a
// feature is made or changed (through the form, the attribute table or a move).
QString drawingDefaults(const StyleFrame& frame) {
  const std::pair<const char*, DrawingPart> fields[] = {{"map_sym", DrawingPart::Symbol},
                                                        {"map_strike", DrawingPart::Strike},
                                                        {"map_tick", DrawingPart::Tick},
                                                        {"map_trend", DrawingPart::Trend},
                                                        {"map_dip", DrawingPart::Dip}};
  QString out = QStringLiteral("<defaults>");
  for (const auto& [field, part] : fields)
    out += QStringLiteral("<default field=\"%1\" expression=\"%2\" applyOnUpdate=\"1\"/>")
               .arg(QLatin1String(field), esc(drawingExpression(part, frame)));
  // What the drawing was read from, with it (the field package tells a stale one by it).
  out += QStringLiteral("<default field=\"map_src\" expression=\"%1\" applyOnUpdate=\"1\"/>").arg(esc(drawnFromTexts()));
  // A point added or moved in the field turns on its own grid_turn too.
  if (const QString turn = gridTurnExpression(frame); !turn.isEmpty())
    out += QStringLiteral("<default field=\"grid_turn\" expression=\"%1\" applyOnUpdate=\"1\"/>").arg(esc(turn));
  return out + QStringLiteral("</defaults>\n");
}

// What QGIS shows of the dates: the device's wall clock with its offset (local_time, named
// in the survey's language), not date_time, which a GeoPackage holds in UTC and QGIS would
// show as such.
QString dateFields(const StyleFrame& frame) {
  return QStringLiteral("<fieldConfiguration><field name=\"date_time\" configurationFlags=\"None\"><editWidget "
                        "type=\"Hidden\"><config><Option/></config></editWidget></field></fieldConfiguration>\n"
                        "<aliases><alias field=\"local_time\" name=\"%1\"/></aliases>\n")
      .arg(esc(tr(frame, "日時 (現地時刻)", "date and time (local)")));
}

QString observationPointsQml(const StyleFrame& frame, ObservationStyle part) {
  const QString fields = drawingDefaults(frame) + dateFields(frame);
  const QString holds = storedDrawingHolds(frame);
  if (part == ObservationStyle::Undrawn)
    return document(QStringLiteral("<renderer-v2 type=\"singleSymbol\" symbollevels=\"0\" enableorderby=\"0\" forceraster=\"0\" "
                                   "referencescale=\"-1\"><symbols>") +
                        symbol("marker", 0, fallbackSymbol(frame)) + QStringLiteral("</symbols></renderer-v2>"),
                    {}, fields, 0);
  const Label label{observationLabelText(frame)};
  if (part == ObservationStyle::Labels) {
    // An invisible mark of the strike line's size: QGIS places the labels clear of it, and
    // of one another, without reading the points' angles.
    Marker room = make(QStringLiteral("square"), kStrikeLength, QStringLiteral("0,0"), {}, {}, {}, 0);
    room.stroke = room.fill = kClear;
    room.strokeStyle = QStringLiteral("no");
    return document(QStringLiteral("<renderer-v2 type=\"singleSymbol\" symbollevels=\"0\" enableorderby=\"0\" forceraster=\"0\" "
                                   "referencescale=\"-1\"><symbols>") +
                        symbol("marker", 0, markerLayer(room)) + QStringLiteral("</symbols></renderer-v2>"),
                    labeling(label), {}, 0);
  }
  const bool whole = part == ObservationStyle::Whole;
  // A stale drawing counts as none: the empty category, drawn from the texts. In the field
  // package that category is in this layer, so that whether a point's drawing holds is asked
  // once a point, by the one layer that draws it.
  const QString category = holds.isEmpty() ? QStringLiteral("map_sym") : QStringLiteral("CASE WHEN %1 THEN \"map_sym\" END").arg(holds);
  return document(categorizedRenderer(category, observationCategories(frame, whole || !holds.isEmpty())),
                  whole ? labeling(label) : QString(), fields, 0);
}

QString clinometerQml(const StyleFrame& points) {
  // The clinometer's measurements: the attitude it read, in dark green, with its dip. (Its
  // records have no grid_turn: turned along the ground.)
  StyleFrame frame = points;
  frame.projectEpsg = 0;
  const QString green = QStringLiteral("0,110,60,255");
  auto marker = [&](const char* shape, double size, const QString& offset, const char* field) {
    Marker m = make(QLatin1String(shape), size, offset,
                    field ? turnedAngle(QStringLiteral("\"%1\"").arg(QLatin1String(field)), frame) : QString());
    m.stroke = green;
    return markerLayer(m);
  };
  const std::vector<Rule> rules = {
      {tr(frame, "面", "plane"), QStringLiteral("\"strike\" IS NOT NULL AND \"dip_dir\" IS NOT NULL"),
       marker("line", kStrikeLength, QStringLiteral("0,0"), "strike") +
           marker("line", kTickLength, QStringLiteral("0,%1").arg(num(-kTickLength / 2)), "dip_dir")},
      {tr(frame, "線構造", "lineation"), QStringLiteral("\"lin_trend\" IS NOT NULL"),
       marker("arrow", kArrowLength, QStringLiteral("0,%1").arg(num(-kArrowLength / 2)), "lin_trend")},
      {tr(frame, "記録", "record"), QStringLiteral("ELSE"), marker("triangle", kMarkSize, QStringLiteral("0,0"), nullptr)},
  };
  Label label{QStringLiteral("coalesce(to_string(round(\"dip\")), to_string(round(\"lin_plunge\")))"), green};
  return document(ruleRenderer("marker", rules), labeling(label), dateFields(frame), 0);
}

}  // namespace

QString observationStyleQml(const StyleFrame& frame, ObservationStyle part) { return observationPointsQml(frame, part); }

QString layerStyleQml(const Layer& layer, const StyleFrame& frame) {
  // Lines and areas: the map's number label at the first vertex, where the map writes it.
  Label number{QStringLiteral("\"map_label\""), QStringLiteral("0,0,0,255"), true};
  switch (layer.kind) {
    case LayerKind::Observations:
      if (layer.geometry == Geometry::Point) return observationPointsQml(frame, ObservationStyle::Whole);
      if (layer.geometry == Geometry::Line)
        // The map draws a line in its mark colour.
        return document(ruleRenderer("line", {{tr(frame, "線", "line"), QStringLiteral("ELSE"),
                                               lineLayer(kMarkColour, QStringLiteral("0,0,0,255"), kPen)}}),
                        labeling(number), {}, 1);
      // The map fills an area with its mark colour and outlines it in its line colour (seen
      // through here, so that the sheet shows).
      return document(
          ruleRenderer("fill", {{tr(frame, "範囲", "area"), QStringLiteral("ELSE"),
                                 fillLayer(QStringLiteral("set_color_part(coalesce(\"mark_color\", '#000000'), 'alpha', 80)"),
                                           QStringLiteral("line_color"))}}),
          labeling(number), {}, 2);
    case LayerKind::Clinometer:
      return clinometerQml(frame);
    case LayerKind::Routes:
      return document(ruleRenderer("line", {{tr(frame, "経路", "route"), QStringLiteral("ELSE"),
                                             lineLayer({}, QStringLiteral("230,120,0,255"), 0.6, "dash")}}),
                      {}, {}, 1);
  }
  return {};
}

bool layerHasStyle(const Layer& layer) {
  switch (layer.kind) {
    case LayerKind::Observations:
    case LayerKind::Clinometer:
    case LayerKind::Routes:
      return true;
  }
  return false;
}

QString layerCaption(const QString& table, bool english) {
  if (english) return table;
  static const std::pair<const char*, const char*> names[] = {
      {"points", "地点"}, {"lines", "線"}, {"areas", "範囲"}, {"clinometer", "クリノメーター記録"}, {"routes", "経路"}};
  for (const auto& [name, japanese] : names) {
    const QString n = QLatin1String(name);
    if (table == n) return QString::fromUtf8(japanese);
    // A point file's own layers: "<file>_points".
    if (table.endsWith(QLatin1Char('_') + n)) return table.left(table.size() - n.size()) + QString::fromUtf8(japanese);
  }
  return table;
}

}  // namespace vantrel::gis
