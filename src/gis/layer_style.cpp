// The QGIS layer styles (QML) of the survey's layers, drawn as the map draws them. The
// observation points are drawn by the field `map_sym`, which names what the map draws at
// each point (a categorized renderer: one look-up a point, no rule evaluated), in the map's
// colours: strike-and-dip marks, their dip and the marks in the point's mark colour, the
// lineation arrow in the map's blue. Symbols are turned by the true-north `strike_t` and
// `trend_t` (the magnetic reading where none could be turned, as the map draws it), less
// the grid's convergence in a projected project. Labels (the dip, the map's number label)
// show from 1:25,000 in, every one of them as the map shows every one, and the labelling
// is switched off by the scale range as a whole beyond it, so it costs nothing there.
#include "gis/survey_export.h"

#include <QRegularExpression>
#include <QStringList>

namespace vantrel::gis {

namespace {

QString esc(const QString& s) { return s.toHtmlEscaped(); }

QString option(const char* name, const QString& value) {
  return QStringLiteral("<Option type=\"QString\" name=\"%1\" value=\"%2\"/>").arg(QLatin1String(name), esc(value));
}

// A data-defined property: a field's value (read as it is, no expression to evaluate) or an
// expression.
struct Property {
  const char* key;  // "angle", "fillColor", "outlineColor", "name", "Color"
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
  return out + QStringLiteral("</Option>") + option("type", QStringLiteral("collection")) +
         QStringLiteral("</Option></%1>").arg(QLatin1String(element));
}

// Colours: the point's mark colour (a field), or a fixed one.
const QString kMarkColour = QStringLiteral("mark_color");
// The map's lineation arrows are blue whatever the point's colours.
const QString kArrowBlue = QStringLiteral("0,0,255,255");
// Canvas units of the map (strike line 50 long) to millimetres: the map's 0.5 pixel at 96 dpi,
// scaled so the strike line is 6 mm.
constexpr double kUnit = kMapUnitMm;
constexpr double kStrikeLength = 50 * kUnit, kTickLength = 15 * kUnit, kArrowLength = 50 * kUnit;
constexpr double kMarkWidth = 0.5;
constexpr int kLabelScale = kObservationLabelScale;

struct Marker {
  QString shape;
  double size = 2;
  QString offset = QStringLiteral("0,0");
  QString angle;        // expression; "" for the fixed angle
  QString strokeField;  // field of the stroke colour; "" for `stroke`
  QString fillField;    // field of the fill colour; "" for `fill`
  double strokeWidth = 0.4;
  QString stroke = QStringLiteral("0,0,0,255");
  QString fill = QStringLiteral("0,0,0,0");
  double fixedAngle = 0;
  QString strokeStyle = QStringLiteral("solid");
};

QString markerLayer(const Marker& m) {
  std::vector<Property> props;
  // A field alone is read as it is, without an expression to evaluate.
  static const QRegularExpression fieldAlone(QStringLiteral("^\"(\\w+)\"$"));
  if (const auto f = fieldAlone.match(m.angle); f.hasMatch()) props.push_back(byField("angle", f.captured(1)));
  else if (!m.angle.isEmpty()) props.push_back(byExpression("angle", m.angle));
  if (!m.strokeField.isEmpty()) props.push_back(byField("outlineColor", m.strokeField));
  if (!m.fillField.isEmpty()) props.push_back(byField("fillColor", m.fillField));
  return QStringLiteral("<layer class=\"SimpleMarker\" enabled=\"1\" pass=\"0\" locked=\"0\"><Option type=\"Map\">") +
         option("angle", QString::number(m.fixedAngle)) + option("color", m.fill) +
         option("horizontal_anchor_point", QStringLiteral("1")) + option("joinstyle", QStringLiteral("miter")) +
         option("name", m.shape) + option("offset", m.offset) + option("offset_unit", QStringLiteral("MM")) +
         option("outline_color", m.stroke) + option("outline_style", m.strokeStyle) +
         option("outline_width", QString::number(m.strokeWidth)) + option("outline_width_unit", QStringLiteral("MM")) +
         option("scale_method", QStringLiteral("diameter")) + option("size", QString::number(m.size)) +
         option("size_unit", QStringLiteral("MM")) + option("vertical_anchor_point", QStringLiteral("1")) +
         QStringLiteral("</Option>") + properties(props, "data_defined_properties") + QStringLiteral("</layer>");
}

QString lineLayer(const QString& colourField, const QString& colour, double width, const char* style = "solid") {
  std::vector<Property> props;
  if (!colourField.isEmpty()) props.push_back(byField("outlineColor", colourField));
  return QStringLiteral("<layer class=\"SimpleLine\" enabled=\"1\" pass=\"0\" locked=\"0\"><Option type=\"Map\">") +
         option("capstyle", QStringLiteral("round")) + option("joinstyle", QStringLiteral("round")) +
         option("line_color", colour) + option("line_style", QLatin1String(style)) +
         option("line_width", QString::number(width)) + option("line_width_unit", QStringLiteral("MM")) +
         QStringLiteral("</Option>") + properties(props, "data_defined_properties") + QStringLiteral("</layer>");
}

QString fillLayer(const QString& fillExpression, const QString& strokeField) {
  return QStringLiteral("<layer class=\"SimpleFill\" enabled=\"1\" pass=\"0\" locked=\"0\"><Option type=\"Map\">") +
         option("color", QStringLiteral("0,0,0,80")) + option("outline_color", QStringLiteral("0,0,0,255")) +
         option("outline_style", QStringLiteral("solid")) + option("outline_width", QStringLiteral("0.4")) +
         option("outline_width_unit", QStringLiteral("MM")) + option("style", QStringLiteral("solid")) +
         QStringLiteral("</Option>") +
         properties({byExpression("fillColor", fillExpression), byField("outlineColor", strokeField)}, "data_defined_properties") +
         QStringLiteral("</layer>");
}

QString symbol(const char* type, int name, const QString& layers) {
  return QStringLiteral("<symbol type=\"%1\" name=\"%2\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\">")
             .arg(QLatin1String(type))
             .arg(name) +
         layers + QStringLiteral("</symbol>");
}

struct Rule {
  QString label, filter;
  QString symbolLayers;
};

QString ruleRenderer(const char* type, const std::vector<Rule>& rules) {
  QString out = QStringLiteral(
      "<renderer-v2 type=\"RuleRenderer\" symbollevels=\"0\" enableorderby=\"0\" forceraster=\"0\" "
      "referencescale=\"-1\"><rules key=\"{root}\">");
  QString symbols;
  for (size_t i = 0; i < rules.size(); ++i) {
    out += QStringLiteral("<rule key=\"{rule%1}\" label=\"%2\" filter=\"%3\" symbol=\"%1\"/>")
               .arg(i)
               .arg(esc(rules[i].label), esc(rules[i].filter));
    symbols += symbol(type, static_cast<int>(i), rules[i].symbolLayers);
  }
  return out + QStringLiteral("</rules><symbols>") + symbols + QStringLiteral("</symbols></renderer-v2>");
}

struct Category {
  QString value, label;
  QString symbolLayers;
};

QString categorizedRenderer(const char* field, const std::vector<Category>& categories) {
  QString out = QStringLiteral(
                    "<renderer-v2 type=\"categorizedSymbol\" attr=\"%1\" symbollevels=\"0\" enableorderby=\"0\" "
                    "forceraster=\"0\" referencescale=\"-1\"><categories>")
                    .arg(QLatin1String(field));
  QString symbols;
  for (size_t i = 0; i < categories.size(); ++i) {
    out += QStringLiteral("<category render=\"true\" symbol=\"%1\" value=\"%2\" label=\"%3\"/>")
               .arg(i)
               .arg(esc(categories[i].value), esc(categories[i].label));
    symbols += symbol("marker", static_cast<int>(i), categories[i].symbolLayers);
  }
  return out + QStringLiteral("</categories><symbols>") + symbols + QStringLiteral("</symbols></renderer-v2>");
}

struct LabelRule {
  QString description, filter;
  QString text;  // a field, or an expression when `isExpression`
  bool isExpression = false;
  // Placement around the point: quadrant 0-8 (2 upper right, 5 right) and offsets.
  int quadrant = 2;
  double dx = 2, dy = -1.5;
  QString colourField;  // "" for `colour`
  QString colour = QStringLiteral("0,0,0,255");
  double size = 8;           // points, or millimetres with `sizeInMm`
  bool sizeInMm = false;
  QString offsetField;       // the offset "x,y" (mm) by field, else dx, dy
  bool capitals = false;     // written in capitals
};

// The map writes its labels in bold in this face (where the machine has no such font, both
// the map and QGIS take the one the system puts in its place).
const QString kLabelFace = QStringLiteral("ＭＳ ゴシック");

// Rule-based labels inside one rule that holds the scale range: beyond it QGIS prepares no
// labelling of the layer at all. Every label is drawn, over others too, as the map draws them.
QString labelRules(const std::vector<LabelRule>& rules, int maxScale) {
  // maxScale 0: at every scale (a layer of labels whose own scale range hides it).
  const QString range = maxScale > 0 ? QStringLiteral(" scalemaxdenom=\"%1\" scalemindenom=\"1\"").arg(maxScale) : QString();
  QString out = QStringLiteral("<labeling type=\"rule-based\"><rules key=\"{labels}\"><rule key=\"{labels-scale}\" "
                               "description=\"scale\"%1>")
                    .arg(range);
  for (size_t i = 0; i < rules.size(); ++i) {
    const LabelRule& r = rules[i];
    std::vector<Property> props;
    if (!r.colourField.isEmpty()) props.push_back(byField("Color", r.colourField));
    if (!r.offsetField.isEmpty()) props.push_back(byField("OffsetXY", r.offsetField));
    out += QStringLiteral("<rule key=\"{label%1}\" description=\"%2\" filter=\"%3\"%4><settings calloutType=\"simple\">")
               .arg(i)
               .arg(esc(r.description), esc(r.filter), range) +
           QStringLiteral(
               "<text-style fieldName=\"%1\" isExpression=\"%2\" fontFamily=\"%4\" fontSize=\"%5\" fontSizeUnit=\"%6\" capitalization=\"%7\" "
               "textColor=\"%3\" textOpacity=\"1\" fontWeight=\"75\" fontItalic=\"0\" namedStyle=\"Bold\" "
               "multilineHeight=\"1\" blendMode=\"0\" previewBkgrdColor=\"255,255,255,255\"><text-buffer bufferDraw=\"0\" "
               "bufferSize=\"0.7\" bufferSizeUnits=\"MM\" bufferColor=\"255,255,255,255\" bufferOpacity=\"1\" "
               "bufferJoinStyle=\"128\" bufferNoFill=\"1\" bufferBlendMode=\"0\"/></text-style>")
               .arg(esc(r.text))
               .arg(r.isExpression ? 1 : 0)
               .arg(r.colour, esc(kLabelFace), QString::number(r.size), r.sizeInMm ? QStringLiteral("MM") : QStringLiteral("Point"),
                    r.capitals ? QStringLiteral("1") : QStringLiteral("0")) +
           QStringLiteral(
               "<text-format wrapChar=\"\" multilineAlign=\"0\" plussign=\"0\" decimals=\"0\" formatNumbers=\"0\" "
               "leftDirectionSymbol=\"&lt;\" rightDirectionSymbol=\"&gt;\" reverseDirectionSymbol=\"0\" "
               "placeDirectionSymbol=\"0\" addDirectionSymbol=\"0\"/>") +
           QStringLiteral(
               "<placement placement=\"1\" quadOffset=\"%1\" xOffset=\"%2\" yOffset=\"%3\" offsetUnits=\"MM\" "
               "offsetType=\"0\" dist=\"0\" distUnits=\"MM\" priority=\"5\" placementFlags=\"10\" rotationAngle=\"0\"/>")
               .arg(r.quadrant)
               .arg(r.dx)
               .arg(r.dy) +
           QStringLiteral(
               "<rendering drawLabels=\"1\" obstacle=\"0\" displayAll=\"1\" upsidedownLabels=\"0\" limitNumLabels=\"0\" "
               "maxNumLabels=\"2000\" scaleVisibility=\"%1\" scaleMin=\"1\" scaleMax=\"%2\" fontLimitPixelSize=\"0\" "
               "mergeLines=\"0\"/>")
               .arg(maxScale > 0 ? 1 : 0)
               .arg(maxScale) +
           properties(props, "dd_properties") + QStringLiteral("</settings></rule>");
  }
  return out + QStringLiteral("</rule></rules></labeling>");
}

QString document(const QString& renderer, const QString& labeling, int geometryType) {
  return QStringLiteral(
             "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
             "<qgis version=\"3.22.0\" styleCategories=\"Symbology|Labeling\" labelsEnabled=\"%1\">\n")
             .arg(labeling.isEmpty() ? 0 : 1) +
         renderer + QLatin1Char('\n') + labeling + QLatin1Char('\n') +
         QStringLiteral("<layerGeometryType>%1</layerGeometryType>\n</qgis>\n").arg(geometryType);
}

// The strike line through the point (the map's 25 each way), in the mark colour.
QString strikeLine(const QString& strike) {
  return markerLayer({QStringLiteral("line"), kStrikeLength, QStringLiteral("0,0"), strike, kMarkColour, {}, kMarkWidth});
}
// The dip tick (the map's 15) from the point towards the dip, 90 degrees clockwise of the
// strike by the right-hand rule: moved half its length along its own direction.
QString dipTick(const QString& dipDirection) {
  return markerLayer(
      {QStringLiteral("line"), kTickLength, QStringLiteral("0,%1").arg(-kTickLength / 2), dipDirection, kMarkColour, {}, kMarkWidth});
}
// The lineation arrow: a shaft of 50 from the point along the trend and its head at the far
// end (the map's barbs reach 10 back), in the map's blue. Both turn by the same field.
QString lineationArrow(const QString& trend) {
  Marker shaft{QStringLiteral("line"), kArrowLength, QStringLiteral("0,%1").arg(-kArrowLength / 2), trend, {}, {}, kMarkWidth};
  shaft.stroke = kArrowBlue;
  constexpr double head = 10 * kUnit;
  Marker tip{QStringLiteral("triangle"), head, QStringLiteral("0,%1").arg(-(kArrowLength - head / 2)), trend, {}, {}, 0.2};
  tip.stroke = kArrowBlue;
  tip.fill = kArrowBlue;
  return markerLayer(shaft) + markerLayer(tip);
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
// The map's size 2 mark (a half-size of 10 canvas units).
constexpr double kMarkSize = 20 * kUnit;

// What turns a true-north azimuth into the grid's in a Transverse Mercator about the meridian:
// less the convergence at the point ($x, $y in the layer's degrees).
QString convergenceOf(std::optional<double> centralMeridian) {
  if (!centralMeridian) return {};
  return QStringLiteral(" - degrees(atan(tan(radians($x - (%1))) * sin(radians($y))))").arg(*centralMeridian, 0, 'g', 12);
}

// `upright`: in a project, the field of the grid's direction of true north ("" elsewhere):
// the map's marks stand upright to true north.
QString markGlyph(const MarkGlyph& g, const QString& upright) {
  // A circle turns to nothing.
  const bool round = QLatin1String(g.shape) == QLatin1String("circle");
  QString angle;
  if (!upright.isEmpty() && !round)
    angle = g.angle == 0 ? upright : QStringLiteral("%1 + %2").arg(upright).arg(g.angle);
  Marker m{QLatin1String(g.shape), kMarkSize * g.scale, QStringLiteral("0,0"), angle, kMarkColour, g.filled ? kMarkColour : QString(),
           0.4};
  m.fixedAngle = g.angle;
  QString out = markerLayer(m);
  if (QStringView(g.glyph) == u"◎") {
    m.size = kMarkSize / 2;
    out += markerLayer(m);
  }
  if (QStringView(g.glyph) == u"Y") {
    // The arms from the arrowhead, the stem down from the point.
    Marker stem{QStringLiteral("line"), kMarkSize / 2, QStringLiteral("0,%1").arg(kMarkSize / 4), upright, kMarkColour, {}, 0.4};
    out += markerLayer(stem);
  }
  return out;
}

// The points' labels, as the map writes them.
std::vector<LabelRule> observationLabels() {
  return {
      // The dip as written ("45E", "30SW"; in capitals, as the map writes it), in the mark colour,
      // where the map writes it by the dip tick (the text's top-left corner at `dip_pos`), one and
      // a half times the number's size.
      {QStringLiteral("dip"), QStringLiteral("\"map_sym\" IN ('strike_dip','strike_dip+lin')"), QStringLiteral("dip_txt"), false, 8, 0, 0,
       kMarkColour, {}, 30 * kMapUnitMm, true, QStringLiteral("dip_pos"), true},
      // The map's number label (the registration number) of every point, a text point's too
      // (the map writes no other text at a point): its top-left corner 20 right of the point
      // and 10 up, for the map's size 2.
      {QStringLiteral("point number"), QString(), QStringLiteral("map_label"), false, 8, 20 * kMapUnitMm, -10 * kMapUnitMm, {}, {},
       20 * kMapUnitMm, true, {}, false},
  };
}

}  // namespace

QString observationStyleQml(std::optional<double> centralMeridian) {
  // In a project the export drew, the angles on its grid (strike_g, dip_dir_g, trend_g) are read as
  // they are: an expression a point would cost several times the drawing of a symbol.
  const QString strike = centralMeridian ? QStringLiteral("\"strike_g\"") : QStringLiteral("coalesce(\"strike_t\", \"strike\")");
  const QString trend = centralMeridian ? QStringLiteral("\"trend_g\"") : QStringLiteral("coalesce(\"trend_t\", \"lin_trend\")");
  const QString dipDirection =
      centralMeridian ? QStringLiteral("\"dip_dir_g\"") : QStringLiteral("coalesce(\"strike_t\", \"strike\") + 90");
  const QString strikeDip = strikeLine(strike) + dipTick(dipDirection);
  const QString cross = markerLayer({QStringLiteral("cross"), kStrikeLength, QStringLiteral("0,0"), strike, kMarkColour, {}, kMarkWidth});
  const QString arrow = lineationArrow(trend);
  Marker invisible{QStringLiteral("circle"), 0.8, QStringLiteral("0,0"), {}, {}, {}, 0};
  invisible.stroke = invisible.fill = QStringLiteral("0,0,0,0");
  invisible.strokeStyle = QStringLiteral("no");
  std::vector<Category> categories = {
      {QStringLiteral("strike_dip"), QStringLiteral("strike and dip"), strikeDip},
      {QStringLiteral("strike_dip+lin"), QStringLiteral("strike and dip, lineation"), strikeDip + arrow},
      // A horizontal bed, or a strike without dip: the strike line and the bar across it.
      {QStringLiteral("cross"), QStringLiteral("horizontal bed, or strike without dip"), cross},
      {QStringLiteral("cross+lin"), QStringLiteral("horizontal bed, lineation"), cross + arrow},
      {QStringLiteral("lineation"), QStringLiteral("lineation"), arrow},
      // A text point is its label alone, as on the map: a marker that draws nothing, so that
      // the point is still drawn and labelled.
      {QStringLiteral("text"), QStringLiteral("text"), markerLayer(invisible)},
      // An attitude that cannot be read: a hollow grey square, never a turned symbol.
      {QStringLiteral("unreadable"), QStringLiteral("unreadable attitude"),
       markerLayer({QStringLiteral("square"), 2.2, QStringLiteral("0,0"), {}, {}, {}, 0.4, QStringLiteral("128,128,128,255")})},
      {QStringLiteral("dot"), QStringLiteral("other"), markerLayer({QStringLiteral("circle"), 1.2, QStringLiteral("0,0"), {}, kMarkColour, kMarkColour, 0.2})},
  };
  const QString upright = centralMeridian ? QStringLiteral("\"north_g\"") : QString();
  for (const MarkGlyph& g : kMarkGlyphs)
    categories.push_back({QString::fromUtf16(g.glyph), QString::fromUtf16(g.glyph), markGlyph(g, upright)});
  return document(categorizedRenderer("map_sym", categories), centralMeridian ? QString() : labelRules(observationLabels(), kLabelScale), 0);
}

QString observationLabelsQml() {
  return document(QStringLiteral("<renderer-v2 type=\"nullSymbol\"/>"), labelRules(observationLabels(), 0), 0);
}

QString layerStyleQml(const Layer& layer, std::optional<double> centralMeridian) {
  switch (layer.kind) {
    case LayerKind::Observations:
      if (layer.geometry == Geometry::Point) return observationStyleQml(centralMeridian);
      if (layer.geometry == Geometry::Line)
        // The map draws a line in its mark colour.
        return document(
            ruleRenderer("line", {{QStringLiteral("line"), QStringLiteral("ELSE"), lineLayer(kMarkColour, QStringLiteral("0,0,0,255"), 0.5)}}),
            {}, 1);
      // The map fills an area with its mark colour and outlines it in its line colour (seen
      // through here, so that the sheet shows).
      return document(
          ruleRenderer("fill", {{QStringLiteral("area"), QStringLiteral("ELSE"),
                                 fillLayer(QStringLiteral("set_color_part(coalesce(\"mark_color\", '#000000'), 'alpha', 80)"),
                                           QStringLiteral("line_color"))}}),
          {}, 2);
    case LayerKind::Clinometer: {
      // The clinometer's measurements: the attitude it read, in dark green, with its dip.
      const QString green = QStringLiteral("0,110,60,255");
      const QString turn = convergenceOf(centralMeridian);
      auto marker = [&](const char* shape, double size, const QString& offset, const QString& angle, double fixedAngle) {
        Marker m{QLatin1String(shape), size, offset, angle.isEmpty() ? QString() : angle + turn, {}, {}, 0.5};
        m.stroke = green;
        m.fixedAngle = fixedAngle;
        return markerLayer(m);
      };
      const std::vector<Rule> rules = {
          {QStringLiteral("plane"), QStringLiteral("\"strike\" IS NOT NULL AND \"dip_dir\" IS NOT NULL"),
           marker("line", 5, QStringLiteral("0,0"), QStringLiteral("\"strike\""), 0) +
               marker("line", 2, QStringLiteral("0,-1"), QStringLiteral("\"dip_dir\""), 0)},
          {QStringLiteral("lineation"), QStringLiteral("\"lin_trend\" IS NOT NULL"),
           marker("arrow", 5, QStringLiteral("0,-2.5"), QStringLiteral("\"lin_trend\""), 0)},
          {QStringLiteral("record"), QStringLiteral("ELSE"), marker("triangle", 2, QStringLiteral("0,0"), {}, 0)},
      };
      std::vector<LabelRule> labels = {
          {QStringLiteral("dip"), QStringLiteral("\"dip\" IS NOT NULL"), QStringLiteral("round(\"dip\")"), true, 2, 2,
           -1.5, {}, {}, 8, false, {}, false},
          {QStringLiteral("plunge"), QStringLiteral("\"lin_plunge\" IS NOT NULL"), QStringLiteral("round(\"lin_plunge\")"), true, 6, 2, 1.5, {}, {}, 8, false, {}, false},
      };
      for (LabelRule& l : labels) l.colour = green;
      return document(ruleRenderer("marker", rules), labelRules(labels, kLabelScale), 0);
    }
    case LayerKind::Routes:
      return document(ruleRenderer("line", {{QStringLiteral("route"), QStringLiteral("ELSE"),
                                             lineLayer({}, QStringLiteral("230,120,0,255"), 0.6, "dash")}}),
                      {}, 1);
  }
  return {};
}

}  // namespace vantrel::gis
