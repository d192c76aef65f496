// The QGIS layer styles (QML) of the survey's layers, drawn as the map draws them. The
// observation points go by rules on the attitude attributes: `kind` (plane, lineation,
// plane_lin, text, mark, unreadable, none) and `form` (inclined, horizontal, vertical,
// overturned). Symbols are turned by the true-north `strike_t`, `dip_dir_t` and `trend_t`,
// and a rule that turns a symbol holds only where its angle is there, so no symbol is
// turned by an empty strike. Colours come from each point's own colours; labels (the dip,
// the plunge, the point's number) show from 1:25,000 and 1:10,000 in, without a halo (the
// halo is most of a label's drawing) and at most 1,000 of each in one view, so a survey of
// thousands of points draws about as fast as without them.
#include "gis/survey_export.h"

#include <QStringList>

namespace vantrel::gis {

namespace {

QString esc(const QString& s) { return s.toHtmlEscaped(); }

QString option(const char* name, const QString& value) {
  return QStringLiteral("<Option type=\"QString\" name=\"%1\" value=\"%2\"/>").arg(QLatin1String(name), esc(value));
}

// Data-defined properties: key ("angle", "fillColor", "outlineColor", "name") to expression.
QString dataDefined(const std::vector<std::pair<const char*, QString>>& props) {
  QString out = QStringLiteral("<data_defined_properties><Option type=\"Map\">") + option("name", QString()) +
                QStringLiteral("<Option type=\"Map\" name=\"properties\">");
  for (const auto& [key, expression] : props)
    out += QStringLiteral("<Option type=\"Map\" name=\"%1\"><Option type=\"bool\" name=\"active\" value=\"true\"/>")
               .arg(QLatin1String(key)) +
           option("expression", expression) + QStringLiteral("<Option type=\"int\" name=\"type\" value=\"3\"/></Option>");
  return out + QStringLiteral("</Option>") + option("type", QStringLiteral("collection")) +
         QStringLiteral("</Option></data_defined_properties>");
}

const QString kLineColour = QStringLiteral("coalesce(\"line_color\", '#000000')");
const QString kMarkColour = QStringLiteral("coalesce(\"mark_color\", '#000000')");

struct Marker {
  QString shape;
  double size = 2;
  QString offset = QStringLiteral("0,0");
  QString angle;                 // expression; "" for upright
  QString stroke = kLineColour;  // expression
  QString fill;                  // expression; "" for none
  double strokeWidth = 0.4;
  QString shapeExpression;  // "" for the fixed shape
};

QString markerLayer(const Marker& m) {
  std::vector<std::pair<const char*, QString>> props;
  if (!m.angle.isEmpty()) props.emplace_back("angle", m.angle);
  props.emplace_back("outlineColor", m.stroke);
  if (!m.fill.isEmpty()) props.emplace_back("fillColor", m.fill);
  if (!m.shapeExpression.isEmpty()) props.emplace_back("name", m.shapeExpression);
  return QStringLiteral("<layer class=\"SimpleMarker\" enabled=\"1\" pass=\"0\" locked=\"0\"><Option type=\"Map\">") +
         option("angle", QStringLiteral("0")) +
         option("color", m.fill.isEmpty() ? QStringLiteral("0,0,0,0") : QStringLiteral("0,0,0,255")) +
         option("horizontal_anchor_point", QStringLiteral("1")) + option("joinstyle", QStringLiteral("miter")) +
         option("name", m.shape) + option("offset", m.offset) + option("offset_unit", QStringLiteral("MM")) +
         option("outline_color", QStringLiteral("0,0,0,255")) + option("outline_style", QStringLiteral("solid")) +
         option("outline_width", QString::number(m.strokeWidth)) + option("outline_width_unit", QStringLiteral("MM")) +
         option("scale_method", QStringLiteral("diameter")) + option("size", QString::number(m.size)) +
         option("size_unit", QStringLiteral("MM")) + option("vertical_anchor_point", QStringLiteral("1")) +
         QStringLiteral("</Option>") + dataDefined(props) + QStringLiteral("</layer>");
}

QString lineLayer(const QString& colour, double width, const char* style = "solid") {
  return QStringLiteral("<layer class=\"SimpleLine\" enabled=\"1\" pass=\"0\" locked=\"0\"><Option type=\"Map\">") +
         option("capstyle", QStringLiteral("round")) + option("joinstyle", QStringLiteral("round")) +
         option("line_color", QStringLiteral("0,0,0,255")) + option("line_style", QLatin1String(style)) +
         option("line_width", QString::number(width)) + option("line_width_unit", QStringLiteral("MM")) +
         QStringLiteral("</Option>") + dataDefined({{"outlineColor", colour}}) + QStringLiteral("</layer>");
}

QString fillLayer(const QString& fill, const QString& stroke) {
  return QStringLiteral("<layer class=\"SimpleFill\" enabled=\"1\" pass=\"0\" locked=\"0\"><Option type=\"Map\">") +
         option("color", QStringLiteral("0,0,0,80")) + option("outline_color", QStringLiteral("0,0,0,255")) +
         option("outline_style", QStringLiteral("solid")) + option("outline_width", QStringLiteral("0.4")) +
         option("outline_width_unit", QStringLiteral("MM")) + option("style", QStringLiteral("solid")) +
         QStringLiteral("</Option>") + dataDefined({{"fillColor", fill}, {"outlineColor", stroke}}) +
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

struct LabelRule {
  QString description, filter, expression;
  int maxScale = 25000;  // shown from 1:maxScale in
  // Placement around the point: quadrant 0-8 (2 upper right, 8 lower right) and offsets.
  int quadrant = 2;
  double dx = 2, dy = -1.5;
  QString colour = QStringLiteral("0,0,0,255");
};

QString labelRules(const std::vector<LabelRule>& rules) {
  QString out = QStringLiteral("<labeling type=\"rule-based\"><rules key=\"{labels}\">");
  for (size_t i = 0; i < rules.size(); ++i) {
    const LabelRule& r = rules[i];
    out += QStringLiteral("<rule key=\"{label%1}\" description=\"%2\" filter=\"%3\" scalemaxdenom=\"%4\" "
                          "scalemindenom=\"1\"><settings calloutType=\"simple\">")
               .arg(i)
               .arg(esc(r.description), esc(r.filter))
               .arg(r.maxScale) +
           QStringLiteral(
               "<text-style fieldName=\"%1\" isExpression=\"1\" fontSize=\"8\" fontSizeUnit=\"Point\" textColor=\"%2\" "
               "textOpacity=\"1\" fontWeight=\"50\" fontItalic=\"0\" namedStyle=\"Regular\" multilineHeight=\"1\" "
               "blendMode=\"0\" previewBkgrdColor=\"255,255,255,255\"><text-buffer bufferDraw=\"0\" bufferSize=\"0.7\" "
               "bufferSizeUnits=\"MM\" bufferColor=\"255,255,255,255\" bufferOpacity=\"1\" bufferJoinStyle=\"128\" "
               "bufferNoFill=\"1\" bufferBlendMode=\"0\"/></text-style>")
               .arg(esc(r.expression), r.colour) +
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
               "<rendering drawLabels=\"1\" obstacle=\"0\" displayAll=\"0\" upsidedownLabels=\"0\" limitNumLabels=\"1\" maxNumLabels=\"1000\" "
               "scaleVisibility=\"0\" fontLimitPixelSize=\"0\" mergeLines=\"0\"/></settings></rule>");
  }
  return out + QStringLiteral("</rules></labeling>");
}

QString document(const QString& renderer, const QString& labeling, int geometryType) {
  return QStringLiteral(
             "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
             "<qgis version=\"3.22.0\" styleCategories=\"Symbology|Labeling\" labelsEnabled=\"%1\">\n")
             .arg(labeling.isEmpty() ? 0 : 1) +
         renderer + QLatin1Char('\n') + labeling + QLatin1Char('\n') +
         QStringLiteral("<layerGeometryType>%1</layerGeometryType>\n</qgis>\n").arg(geometryType);
}

// The strike line and the dip tick of an inclined plane (also the base of the others).
QString strikeLine(const QString& strike) {
  return markerLayer({QStringLiteral("line"), 6, QStringLiteral("0,0"), strike, kLineColour, {}, 0.5, {}});
}
QString dipTick(const QString& dipDirection, double length = 2.5) {
  return markerLayer({QStringLiteral("line"), length, QStringLiteral("0,%1").arg(-length / 2), dipDirection, kLineColour,
                      {}, 0.5, {}});
}

// The symbols the map draws for the named marks, by the `symbol` field.
QString markShape() {
  return QStringLiteral(
      "CASE WHEN \"symbol\" IN ('○','circle','●','filled circle','◎') THEN 'circle' "
      "WHEN \"symbol\" IN ('△','triangle','▲','filled triangle') THEN 'triangle' "
      "WHEN \"symbol\" IN ('▽','inverted triangle','▼','filled inverted triangle') THEN 'triangle' "
      "WHEN \"symbol\" IN ('□','square','■','filled square') THEN 'square' "
      "WHEN \"symbol\" IN ('◇','rhombic','◆','filled rhombic') THEN 'diamond' "
      "WHEN \"symbol\" IN ('×') THEN 'cross2' WHEN \"symbol\" IN ('＋') THEN 'cross' ELSE 'circle' END");
}

}  // namespace

QString observationStyleQml() {
  const QString strike = QStringLiteral("\"strike_t\""), dipDir = QStringLiteral("\"dip_dir_t\""),
                trend = QStringLiteral("\"trend_t\"");
  const QString planeKinds = QStringLiteral("\"kind\" IN ('plane','plane_lin')");
  const QString turned = QStringLiteral(" AND \"strike_t\" IS NOT NULL AND \"dip_dir_t\" IS NOT NULL");
  const QString lineationArrow =
      markerLayer({QStringLiteral("line"), 6, QStringLiteral("0,-3"), trend, kLineColour, {}, 0.5, {}}) +
      markerLayer({QStringLiteral("filled_arrowhead"), 2.2, QStringLiteral("6,0"),
                   QStringLiteral("\"trend_t\" - 90"), kLineColour, kLineColour, 0.2, {}});
  const std::vector<Rule> rules = {
      {QStringLiteral("inclined"), planeKinds + QStringLiteral(" AND \"form\" = 'inclined'") + turned,
       strikeLine(strike) + dipTick(dipDir)},
      // A horizontal bed is a cross, turned by its strike as the map turns it (upright
      // when there is none).
      {QStringLiteral("horizontal"),
       planeKinds + QStringLiteral(" AND \"form\" = 'horizontal' AND \"strike_t\" IS NOT NULL"),
       markerLayer({QStringLiteral("cross"), 4, QStringLiteral("0,0"), strike, kLineColour, {}, 0.5, {}})},
      {QStringLiteral("horizontal, no strike"),
       planeKinds + QStringLiteral(" AND \"form\" = 'horizontal' AND \"strike_t\" IS NULL"),
       markerLayer({QStringLiteral("cross"), 4, QStringLiteral("0,0"), {}, kLineColour, {}, 0.5, {}})},
      // The map draws a vertical bed as an inclined one, labelled 90.
      {QStringLiteral("vertical"), planeKinds + QStringLiteral(" AND \"form\" = 'vertical'") + turned,
       strikeLine(strike) + dipTick(dipDir)},
      {QStringLiteral("overturned"), planeKinds + QStringLiteral(" AND \"form\" = 'overturned'") + turned,
       strikeLine(strike) + dipTick(dipDir) +
           markerLayer({QStringLiteral("semi_circle"), 1.6, QStringLiteral("0,-2.5"), dipDir, kLineColour, {}, 0.4, {}})},
      {QStringLiteral("lineation"),
       QStringLiteral("\"kind\" IN ('lineation','plane_lin') AND \"trend_t\" IS NOT NULL"), lineationArrow},
      {QStringLiteral("mark"), QStringLiteral("\"kind\" = 'mark'"),
       markerLayer({QStringLiteral("circle"), 2.5, QStringLiteral("0,0"), {}, kMarkColour,
                    QStringLiteral("CASE WHEN \"symbol\" IN ('●','filled circle','▲','filled triangle','■','filled "
                                   "square','◆','filled rhombic','▼','filled inverted triangle') THEN ") +
                        kMarkColour + QStringLiteral(" ELSE '0,0,0,0' END"),
                    0.4, markShape()})},
      // A text point is its text: a small dot, the text as its label.
      {QStringLiteral("text"), QStringLiteral("\"kind\" = 'text'"),
       markerLayer({QStringLiteral("circle"), 0.8, QStringLiteral("0,0"), {}, kMarkColour, kMarkColour, 0.2, {}})},
      // An attitude that cannot be read: a hollow grey square, never a turned symbol.
      {QStringLiteral("unreadable attitude"), QStringLiteral("\"kind\" = 'unreadable'"),
       markerLayer({QStringLiteral("square"), 2.2, QStringLiteral("0,0"), {}, QStringLiteral("'128,128,128,255'"), {}, 0.4, {}})},
      // Everything else (no attitude, or a plane whose strike is missing): a plain dot.
      {QStringLiteral("other"), QStringLiteral("ELSE"),
       markerLayer({QStringLiteral("circle"), 1.2, QStringLiteral("0,0"), {}, kMarkColour, kMarkColour, 0.2, {}})},
  };
  const std::vector<LabelRule> labels = {
      // The dip as written ("45E", "30SW"), as the map labels it.
      {QStringLiteral("dip"),
       planeKinds + QStringLiteral(" AND \"form\" IN ('inclined','vertical','overturned') AND \"dip\" IS NOT NULL"),
       QStringLiteral("coalesce(\"dip_txt\", to_string(round(\"dip\")))"), 25000, 2, 2.5, -1.5},
      {QStringLiteral("plunge"), QStringLiteral("\"kind\" IN ('lineation','plane_lin') AND \"lin_plunge\" IS NOT NULL"),
       QStringLiteral("round(\"lin_plunge\")"), 25000, 6, 2.5, 1.5},
      {QStringLiteral("text"), QStringLiteral("\"kind\" = 'text'"), QStringLiteral("coalesce(\"target\", \"symbol\")"), 50000,
       5, 0, 0},
      {QStringLiteral("point number"), QStringLiteral("\"meas_no\" IS NOT NULL AND \"kind\" <> 'text'"),
       QStringLiteral("\"meas_no\""), 10000, 0, -2.5, -1.5, QStringLiteral("60,60,60,255")},
  };
  return document(ruleRenderer("marker", rules), labelRules(labels), 0);
}

QString layerStyleQml(const Layer& layer) {
  switch (layer.kind) {
    case LayerKind::Observations:
      if (layer.geometry == Geometry::Point) return observationStyleQml();
      if (layer.geometry == Geometry::Line)
        return document(ruleRenderer("line", {{QStringLiteral("line"), QStringLiteral("ELSE"), lineLayer(kLineColour, 0.5)}}),
                        {}, 1);
      return document(
          ruleRenderer("fill", {{QStringLiteral("area"), QStringLiteral("ELSE"),
                                 fillLayer(QStringLiteral("set_color_part(") + kMarkColour + QStringLiteral(", 'alpha', 80)"),
                                           kLineColour)}}),
          {}, 2);
    case LayerKind::Clinometer: {
      // The clinometer's measurements: the attitude it read, in dark green, with its dip.
      const QString green = QStringLiteral("'0,110,60,255'");
      const std::vector<Rule> rules = {
          {QStringLiteral("plane"), QStringLiteral("\"strike\" IS NOT NULL AND \"dip_dir\" IS NOT NULL"),
           markerLayer({QStringLiteral("line"), 5, QStringLiteral("0,0"), QStringLiteral("\"strike\""), green, {}, 0.5, {}}) +
               markerLayer({QStringLiteral("line"), 2, QStringLiteral("0,-1"), QStringLiteral("\"dip_dir\""), green, {}, 0.5, {}})},
          {QStringLiteral("lineation"), QStringLiteral("\"lin_trend\" IS NOT NULL"),
           markerLayer({QStringLiteral("line"), 5, QStringLiteral("0,-2.5"), QStringLiteral("\"lin_trend\""), green, {}, 0.5, {}}) +
               markerLayer({QStringLiteral("filled_arrowhead"), 2, QStringLiteral("5,0"),
                            QStringLiteral("\"lin_trend\" - 90"), green, green, 0.2, {}})},
          {QStringLiteral("record"), QStringLiteral("ELSE"),
           markerLayer({QStringLiteral("triangle"), 2, QStringLiteral("0,0"), {}, green, {}, 0.4, {}})},
      };
      const std::vector<LabelRule> labels = {
          {QStringLiteral("dip"), QStringLiteral("\"dip\" IS NOT NULL"), QStringLiteral("round(\"dip\")"), 25000, 2, 2, -1.5,
           QStringLiteral("0,110,60,255")},
          {QStringLiteral("plunge"), QStringLiteral("\"lin_plunge\" IS NOT NULL"), QStringLiteral("round(\"lin_plunge\")"),
           25000, 6, 2, 1.5, QStringLiteral("0,110,60,255")},
      };
      return document(ruleRenderer("marker", rules), labelRules(labels), 0);
    }
    case LayerKind::Routes:
      return document(ruleRenderer("line", {{QStringLiteral("route"), QStringLiteral("ELSE"),
                                             lineLayer(QStringLiteral("'230,120,0,255'"), 0.6, "dash")}}),
                      {}, 1);
  }
  return {};
}

}  // namespace vantrel::gis
