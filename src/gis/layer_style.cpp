// The QGIS layer style (QML) of the observation points: a strike line turned by the strike
// azimuth (right-hand rule), a short tick towards the dip direction, and the dip as label.
#include "gis/survey_export.h"

namespace vantrel::gis {

namespace {

// One simple marker of QGIS turned by a field: `shape` of `size` mm, its offset taken
// along the turn.
QString marker(const char* shape, double size, const char* offset, const char* angleField) {
  return QStringLiteral(
             "        <layer class=\"SimpleMarker\" enabled=\"1\" pass=\"0\" locked=\"0\">\n"
             "          <Option type=\"Map\">\n"
             "            <Option type=\"QString\" name=\"angle\" value=\"0\"/>\n"
             "            <Option type=\"QString\" name=\"color\" value=\"0,0,0,255\"/>\n"
             "            <Option type=\"QString\" name=\"horizontal_anchor_point\" value=\"1\"/>\n"
             "            <Option type=\"QString\" name=\"joinstyle\" value=\"miter\"/>\n"
             "            <Option type=\"QString\" name=\"name\" value=\"%1\"/>\n"
             "            <Option type=\"QString\" name=\"offset\" value=\"%3\"/>\n"
             "            <Option type=\"QString\" name=\"offset_unit\" value=\"MM\"/>\n"
             "            <Option type=\"QString\" name=\"outline_color\" value=\"0,0,0,255\"/>\n"
             "            <Option type=\"QString\" name=\"outline_style\" value=\"solid\"/>\n"
             "            <Option type=\"QString\" name=\"outline_width\" value=\"0.5\"/>\n"
             "            <Option type=\"QString\" name=\"outline_width_unit\" value=\"MM\"/>\n"
             "            <Option type=\"QString\" name=\"scale_method\" value=\"diameter\"/>\n"
             "            <Option type=\"QString\" name=\"size\" value=\"%2\"/>\n"
             "            <Option type=\"QString\" name=\"size_unit\" value=\"MM\"/>\n"
             "            <Option type=\"QString\" name=\"vertical_anchor_point\" value=\"1\"/>\n"
             "          </Option>\n"
             "          <data_defined_properties>\n"
             "            <Option type=\"Map\">\n"
             "              <Option type=\"QString\" name=\"name\" value=\"\"/>\n"
             "              <Option type=\"Map\" name=\"properties\">\n"
             "                <Option type=\"Map\" name=\"angle\">\n"
             "                  <Option type=\"bool\" name=\"active\" value=\"true\"/>\n"
             "                  <Option type=\"QString\" name=\"field\" value=\"%4\"/>\n"
             "                  <Option type=\"int\" name=\"type\" value=\"2\"/>\n"
             "                </Option>\n"
             "              </Option>\n"
             "              <Option type=\"QString\" name=\"type\" value=\"collection\"/>\n"
             "            </Option>\n"
             "          </data_defined_properties>\n"
             "        </layer>\n")
      .arg(QLatin1String(shape))
      .arg(size)
      .arg(QLatin1String(offset))
      .arg(QLatin1String(angleField));
}

}  // namespace

QString observationStyleQml() {
  // QGIS's "line" marker is upright at angle 0: turned by the strike it lies along the
  // strike; the tick, turned by the dip direction and moved along it, points down dip.
  return QStringLiteral(
             "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
             "<qgis version=\"3.28.0\" styleCategories=\"Symbology|Labeling\" labelsEnabled=\"1\">\n"
             "  <renderer-v2 type=\"singleSymbol\" symbollevels=\"0\" enableorderby=\"0\" forceraster=\"0\" "
             "referencescale=\"-1\">\n"
             "    <symbols>\n"
             "      <symbol type=\"marker\" name=\"0\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\" "
             "is_animated=\"0\" frame_rate=\"10\">\n") +
         marker("line", 6, "0,0", "strike") + marker("line", 2.5, "0,-1.25", "dip_dir") +
         QStringLiteral(
             "      </symbol>\n"
             "    </symbols>\n"
             "    <rotation/>\n"
             "    <sizescale/>\n"
             "  </renderer-v2>\n"
             "  <labeling type=\"simple\">\n"
             "    <settings calloutType=\"simple\">\n"
             "      <text-style fieldName=\"dip\" isExpression=\"0\" fontSize=\"8\" fontSizeUnit=\"Point\" "
             "textColor=\"0,0,0,255\" textOpacity=\"1\" fontWeight=\"50\" fontItalic=\"0\" namedStyle=\"Regular\" "
             "multilineHeight=\"1\" blendMode=\"0\" previewBkgrdColor=\"255,255,255,255\">\n"
             "        <text-buffer bufferDraw=\"1\" bufferSize=\"0.7\" bufferSizeUnits=\"MM\" "
             "bufferColor=\"255,255,255,255\" bufferOpacity=\"1\" bufferJoinStyle=\"128\" bufferNoFill=\"1\" "
             "bufferBlendMode=\"0\"/>\n"
             "      </text-style>\n"
             "      <text-format wrapChar=\"\" multilineAlign=\"0\" plussign=\"0\" decimals=\"0\" formatNumbers=\"0\" "
             "leftDirectionSymbol=\"&lt;\" rightDirectionSymbol=\"&gt;\" reverseDirectionSymbol=\"0\" "
             "placeDirectionSymbol=\"0\" addDirectionSymbol=\"0\"/>\n"
             "      <placement placement=\"1\" quadOffset=\"5\" xOffset=\"2.5\" yOffset=\"-1.5\" "
             "offsetUnits=\"MM\" offsetType=\"0\" dist=\"0\" distUnits=\"MM\" priority=\"5\" "
             "placementFlags=\"10\" rotationAngle=\"0\"/>\n"
             "      <rendering drawLabels=\"1\" obstacle=\"1\" displayAll=\"0\" upsidedownLabels=\"0\" "
             "limitNumLabels=\"0\" scaleVisibility=\"0\" fontLimitPixelSize=\"0\" mergeLines=\"0\"/>\n"
             "    </settings>\n"
             "  </labeling>\n"
             "  <layerGeometryType>0</layerGeometryType>\n"
             "</qgis>\n");
}

}  // namespace vantrel::gis
