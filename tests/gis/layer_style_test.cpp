// The layer styles read back: every drawing the map makes at a point, read as the map reads
// the point (an attitude the observation cannot read too), has its category, drawn with the
// map's shapes at the map's size, turned by the azimuths the export wrote plus the direction
// of true north in the project's coordinate system, in the map's colours; a point without a
// drawing is drawn from its texts; the fields the drawing is read into are computed again by
// QGIS whenever a feature changes; one label a point (number and dip together) placed by
// QGIS, lines and areas labelled by their number; the legend in the survey's language.
// (What QGIS makes of these expressions is held to the map in qgis_render_test.cpp.)
#include "gis/survey_export.h"
#include "points/point_record.h"
#include "state/program_state.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

using namespace vantrel;
using namespace vantrel::gis;

namespace {

struct SymbolLayer {
  QString kind, shape, colour, fixedAngle, size;
  std::map<QString, QString> fields, expressions;  // data-defined property -> field or expression
};
struct Labels {
  QString text, placement, displayAll, scaleMax, generator;
};
struct ParsedStyle {
  QString renderer, attribute;
  std::map<QString, int> categories;  // value -> symbol
  std::map<QString, QString> legend;  // value -> label
  std::map<int, std::vector<SymbolLayer>> symbols;
  std::optional<Labels> labels;
  std::map<QString, std::pair<QString, QString>> defaults;  // field -> expression, applyOnUpdate
  std::map<QString, QString> widgets, aliases;
};

void readStart(QXmlStreamReader& xml, ParsedStyle& out, int& symbol, SymbolLayer*& layer, bool& dataDefined, QString& property,
               QString& field) {
  const auto n = xml.name();
  const auto a = xml.attributes();
  const QString name = a.value("name").toString(), value = a.value("value").toString();
  if (n == QLatin1String("renderer-v2")) {
    out.renderer = a.value("type").toString();
    out.attribute = a.value("attr").toString();
  } else if (n == QLatin1String("category")) {
    out.categories[a.value("value").toString()] = a.value("symbol").toInt();
    out.legend[a.value("value").toString()] = a.value("label").toString();
  } else if (n == QLatin1String("symbol")) {
    symbol = name.toInt();
  } else if (n == QLatin1String("layer") && symbol >= 0) {
    out.symbols[symbol].push_back({a.value("class").toString(), {}, {}, {}, {}, {}, {}});
    layer = &out.symbols[symbol].back();
  } else if (n == QLatin1String("text-style")) {
    out.labels = Labels{a.value("fieldName").toString(), {}, {}, {}, {}};
  } else if (n == QLatin1String("placement") && out.labels) {
    out.labels->placement = a.value("placement").toString();
    out.labels->generator = a.value("geometryGenerator").toString();
  } else if (n == QLatin1String("rendering") && out.labels) {
    out.labels->displayAll = a.value("displayAll").toString();
    out.labels->scaleMax = a.value("scaleMax").toString();
  } else if (n == QLatin1String("default")) {
    out.defaults[a.value("field").toString()] = {a.value("expression").toString(), a.value("applyOnUpdate").toString()};
  } else if (n == QLatin1String("field") && !a.value("name").isEmpty()) {
    field = a.value("name").toString();
  } else if (n == QLatin1String("editWidget")) {
    out.widgets[field] = a.value("type").toString();
  } else if (n == QLatin1String("alias")) {
    out.aliases[a.value("field").toString()] = a.value("name").toString();
  } else if (n == QLatin1String("data_defined_properties") || n == QLatin1String("dd_properties")) {
    dataDefined = true;
  } else if (n == QLatin1String("Option") && dataDefined) {
    if (a.value("type") == QLatin1String("Map")) property = name;
    else if (name == QLatin1String("field") && layer) layer->fields[property] = value;
    else if (name == QLatin1String("expression") && layer) layer->expressions[property] = value;
  } else if (n == QLatin1String("Option") && layer) {
    if (name == QLatin1String("name")) layer->shape = value;
    if (name == QLatin1String("outline_color")) layer->colour = value;
    if (name == QLatin1String("angle")) layer->fixedAngle = value;
    if (name == QLatin1String("size")) layer->size = value;
  }
}

ParsedStyle parse(const QString& qml) {
  ParsedStyle out;
  QXmlStreamReader xml(qml);
  int symbol = -1;
  SymbolLayer* layer = nullptr;
  bool dataDefined = false;
  QString property, field;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      readStart(xml, out, symbol, layer, dataDefined, property, field);
    } else if (xml.isEndElement()) {
      const auto n = xml.name();
      if (n == QLatin1String("symbol")) symbol = -1;
      if (n == QLatin1String("layer")) layer = nullptr;
      if (n == QLatin1String("data_defined_properties") || n == QLatin1String("dd_properties")) dataDefined = false;
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return out;
}

PointRecord record(const char* target, const char* strike, const char* dip, const char* symbol, const char* f22 = "") {
  PointRecord r;
  r.boundary = 1;
  r.x = 13975000;
  r.y = 3575000;
  r.target = QString::fromUtf8(target);
  r.strike = QString::fromUtf8(strike);
  r.dip = QString::fromUtf8(dip);
  r.symbol = QString::fromUtf8(symbol);
  r.f22 = QString::fromUtf8(f22);
  r.f19 = QStringLiteral("1");
  return r;
}

StyleFrame frame(bool english = false) {
  StyleFrame f;
  f.layerEpsg = 4612;
  f.lon = 139.75;
  f.lat = 35.75;
  f.declination = std::array<double, 3>{-7.5, 0.3, -0.2};
  f.english = english;
  return f;
}

}  // namespace

// What the map draws, as it reads the point; each drawing has its category, turned by the
// exported azimuth plus true north's direction in the project's system.
TEST(LayerStyle, EachDrawingOfTheMapItsCategoryTurnedToTrueNorthInTheProject) {
  struct Case {
    PointRecord rec;
    const char* sym;
    std::optional<double> strike, tick, trend;
    const char* dip;
  };
  const Case cases[] = {
      {record("地層面", "N30E", "45E", "○"), "strike_dip", 30, 120, {}, "45E"},
      {record("地層面", "N30E", "45w", "○"), "strike_dip", 30, 300, {}, "45W"},
      {record("地層面", "S30W", "45", "○"), "strike_dip", 30, 120, {}, "45"},
      {record("地層面", "120", "45SW", "○"), "strike_dip", 120, 210, {}, "45SW"},
      {record("地層面", "N30E", "0", "○"), "cross", 30, {}, {}, ""},
      {record("地層面", "N30E", "", "○"), "cross", 30, {}, {}, ""},
      {record("地層面", "N30E", "45E", "○", "N60E"), "strike_dip+lin", 30, 120, 60, "45E"},
      {record("線構造", "N60W", "30", "○"), "lineation", {}, {}, 300, ""},
      {record("線構造", "S60E", "30", "○"), "lineation", {}, {}, 120, ""},
      // The map reads "N3OE" as far as it can: a strike of 3.
      {record("地層面", "N3OE", "40E", "○"), "strike_dip", 3, 93, {}, "40E"},
      {record("", "", "", "▼"), "▼", {}, {}, {}, ""},
      {record("", "", "", "filled inverted triangle"), "▼", {}, {}, {}, ""},
      {record("", "", "", ""), "○", {}, {}, {}, ""},
      {record("", "", "", "文字"), "text", {}, {}, {}, ""},
      {record("", "", "", "what"), "dot", {}, {}, {}, ""},
  };
  const ParsedStyle s = parse(observationStyleQml(frame()));
  EXPECT_EQ(s.renderer, "categorizedSymbol");
  EXPECT_EQ(s.attribute, "map_sym");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rec.strike.toStdString() + " " + c.rec.dip.toStdString() + " " + c.rec.symbol.toStdString());
    // A magnetic reading turned by the declination the map applies, as it draws it.
    for (const double declination : {0.0, -7.0}) {
      const MapDrawing d = mapDrawingOf(c.rec, declination);
      EXPECT_EQ(d.sym, QString::fromUtf8(c.sym));
      auto near = [&](std::optional<double> got, std::optional<double> want) {
        ASSERT_EQ(got.has_value(), want.has_value());
        if (want) {
          EXPECT_NEAR(std::remainder(*got - (*want + declination), 360.0), 0, 1e-9);
        }
      };
      near(d.strike, c.strike);
      near(d.tick, c.tick);
      near(d.trend, c.trend);
      EXPECT_EQ(d.dip, QString::fromUtf8(c.dip));
    }
    const QString sym = QString::fromUtf8(c.sym);
    ASSERT_TRUE(s.categories.count(sym)) << "no category";
    for (const SymbolLayer& l : s.symbols.at(s.categories.at(sym))) {
      if (!l.expressions.count("angle")) continue;
      // The exported azimuth read as it is, taken along the ground from the point into the
      // project's system (@project_crs).
      const QString angle = l.expressions.at("angle");
      EXPECT_TRUE(angle.contains("@project_crs") && angle.contains("$x")) << angle.toStdString();
      const bool field = angle.contains("radians(\"map_strike\")") || angle.contains("radians(\"map_tick\")") ||
                         angle.contains("radians(\"map_trend\")");
      EXPECT_EQ(field, l.shape == "line" || l.shape == "cross" || (l.shape == "triangle" && l.fixedAngle == "0"))
          << l.shape.toStdString() << " " << angle.left(40).toStdString();
    }
  }
  // The inverted triangles upside down, upright to true north; the filled one filled.
  for (const char* glyph : {"▽", "▼"}) {
    const auto& layers = s.symbols.at(s.categories.at(QString::fromUtf8(glyph)));
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].shape, "triangle");
    EXPECT_EQ(layers[0].fixedAngle, "180");
    EXPECT_TRUE(layers[0].expressions.at("angle").endsWith(" + 180"));
    EXPECT_EQ(layers[0].fields.count("fillColor"), QStringView(QString::fromUtf8(glyph)) == u"▼" ? 1u : 0u) << glyph;
    // At the point's own size, as the map draws it (2 where it has none).
    EXPECT_TRUE(layers[0].expressions.at("size").contains("\"size\""));
  }
}

// The map's size: the strike line 50 canvas units, half a pixel each at 96 dots an inch
// (6.6 mm); the dip tick 15, the lineation arrow 50, marks 20 at size 2.
TEST(LayerStyle, SymbolsAtTheMapsSize) {
  EXPECT_NEAR(50 * kMapUnitMm, 50 * 0.5 * 25.4 / 96, 1e-12);
  const ParsedStyle s = parse(observationStyleQml(frame()));
  const auto& strikeDip = s.symbols.at(s.categories.at("strike_dip"));
  ASSERT_EQ(strikeDip.size(), 2u);
  EXPECT_NEAR(strikeDip[0].size.toDouble(), 6.615, 0.001);
  EXPECT_NEAR(strikeDip[1].size.toDouble(), 15 * kMapUnitMm, 1e-9);
  EXPECT_NEAR(s.symbols.at(s.categories.at("lineation"))[0].size.toDouble(), 50 * kMapUnitMm, 1e-9);
  EXPECT_NEAR(s.symbols.at(s.categories.at("□"))[0].size.toDouble(), 20 * kMapUnitMm, 1e-9);
}

// A point whose drawing is not written (added by a tool that ignored the form) falls into the
// empty category, drawn from QGIS's reading of its texts: strike line, tick, bar, arrow, mark
// and dot, each where the reading asks for it, never nothing. In a project that category is a
// layer of its own (found by the index on map_sym), but in the field package, where a stale
// drawing (map_src no longer the texts) counts as none, the points' one
// layer holds it, so that no second layer reads every point again.
TEST(LayerStyle, APointWithoutDrawingIsDrawnFromItsTexts) {
  StyleFrame field = frame();
  field.fieldPrints = true;
  struct Case {
    const char* name;
    StyleFrame frame;
    ObservationStyle part;
    bool empty;  // the empty category drawn here
  };
  const Case cases[] = {{"on its own", frame(), ObservationStyle::Whole, true},
                        {"project's symbols", frame(), ObservationStyle::Symbols, false},
                        {"field package's symbols", field, ObservationStyle::Symbols, true},
                        {"field package on its own", field, ObservationStyle::Whole, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedStyle s = parse(observationStyleQml(c.frame, c.part));
    EXPECT_EQ(s.attribute.contains("map_src"), c.frame.fieldPrints) << s.attribute.left(80).toStdString();
    ASSERT_EQ(s.categories.count(QString()), c.empty ? 1u : 0u);
    if (!c.empty) continue;
    const auto& layers = s.symbols.at(s.categories.at(QString()));
    ASSERT_GE(layers.size(), 6u);
    for (const SymbolLayer& l : layers) {
      ASSERT_TRUE(l.expressions.count("enabled")) << l.shape.toStdString();
      EXPECT_TRUE(l.expressions.at("enabled").contains("\"strike_txt\"") && l.expressions.at("enabled").contains("\"dip_txt\""));
    }
  }
}

// The fields of the drawing: computed by QGIS from the texts, again whenever the feature
// changes, by the same expressions the empty category reads.
TEST(LayerStyle, TheDrawingsFieldsFollowTheTextsWheneverAFeatureChanges) {
  const ParsedStyle s = parse(observationStyleQml(frame()));
  for (const char* f : {"map_sym", "map_strike", "map_tick", "map_trend", "map_dip"}) {
    SCOPED_TRACE(f);
    ASSERT_TRUE(s.defaults.count(QLatin1String(f)));
    EXPECT_EQ(s.defaults.at(QLatin1String(f)).second, "1");
    const QString e = s.defaults.at(QLatin1String(f)).first;
    // Each reads the texts it is drawn from (the trend's only where a lineation can be).
    EXPECT_TRUE(e.contains("\"strike_txt\"") && e.contains("\"dip_txt\"")) << e.left(80).toStdString();
    const bool trend = QLatin1String(f) == QLatin1String("map_sym") || QLatin1String(f) == QLatin1String("map_trend");
    EXPECT_EQ(e.contains("\"trend_txt\""), trend) << e.left(80).toStdString();
    // Turned by the declination written, else the survey's, unless read to true north.
    if (QLatin1String(f) != QLatin1String("map_sym") && QLatin1String(f) != QLatin1String("map_dip")) {
      EXPECT_TRUE(e.contains("\"declin\"") && e.contains("-7.5") && e.contains("\"north\" = 'true'"));
    }
  }
}

// One label a point (the number and the dip together), placed by QGIS around the point and
// left out where it would cover another, from 1:25,000 in; lines and areas by their number at
// their first vertex; the dates shown as the device's local time.
TEST(LayerStyle, LabelsPlacedByQgisNumberAndDipTogether) {
  const ParsedStyle points = parse(observationStyleQml(frame()));
  ASSERT_TRUE(points.labels);
  EXPECT_TRUE(points.labels->text.contains("\"map_label\"") && points.labels->text.contains("\"map_dip\""));
  EXPECT_EQ(points.labels->placement, "6");
  EXPECT_EQ(points.labels->displayAll, "0");
  EXPECT_EQ(points.labels->scaleMax, QString::number(kObservationLabelScale));
  EXPECT_EQ(points.widgets.at("date_time"), "Hidden");
  EXPECT_FALSE(points.aliases.at("local_time").isEmpty());
  Layer lines;
  lines.kind = LayerKind::Observations;
  lines.geometry = Geometry::Line;
  Layer areas = lines;
  areas.geometry = Geometry::Area;
  for (const Layer* l : {&lines, &areas}) {
    const ParsedStyle p = parse(layerStyleQml(*l, frame()));
    ASSERT_TRUE(p.labels);
    EXPECT_EQ(p.labels->text, "\"map_label\"");
    EXPECT_EQ(p.labels->generator, "start_point($geometry)");
    EXPECT_EQ(p.labels->displayAll, "0");
  }
  // The map's label: the registration number, or its part after a dash.
  PointRecord r = record("地層面", "N30E", "45E", "○");
  for (const auto& [number, shown] : std::vector<std::pair<const char*, const char*>>{{"R12*3", "R12"}, {"A-12*3", "12"}, {"77", "77"}}) {
    r.number = QString::fromUtf8(number);
    EXPECT_EQ(mapLabelOf(r), QString::fromUtf8(shown)) << number;
  }
}

// The map's colours: strike lines, dip ticks, crosses and marks in the mark colour, the
// lineation's arrow blue; lines in the mark colour, areas filled with it and outlined in the
// line colour.
TEST(LayerStyle, ColoursAsTheMapDrawsThem) {
  const ParsedStyle s = parse(observationStyleQml(frame()));
  struct Case {
    const char* category;
    size_t layer;
    const char* colourField;  // "" for the fixed colour
    const char* fixedColour;
  };
  const Case cases[] = {
      {"strike_dip", 0, "mark_color", ""}, {"strike_dip", 1, "mark_color", ""}, {"cross", 0, "mark_color", ""},
      {"lineation", 0, "", "0,0,255,255"}, {"strike_dip+lin", 2, "", "0,0,255,255"}, {"▼", 0, "mark_color", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.category) + " layer " + std::to_string(c.layer));
    const auto& layers = s.symbols.at(s.categories.at(QString::fromUtf8(c.category)));
    ASSERT_LT(c.layer, layers.size());
    const SymbolLayer& l = layers[c.layer];
    if (*c.colourField) {
      ASSERT_TRUE(l.fields.count("outlineColor"));
      EXPECT_EQ(l.fields.at("outlineColor"), c.colourField);
    } else {
      EXPECT_FALSE(l.fields.count("outlineColor"));
      EXPECT_EQ(l.colour, c.fixedColour);
    }
  }
  Layer lines;
  lines.kind = LayerKind::Observations;
  lines.geometry = Geometry::Line;
  Layer areas = lines;
  areas.geometry = Geometry::Area;
  const ParsedStyle l = parse(layerStyleQml(lines, frame()));
  EXPECT_EQ(l.symbols.begin()->second.front().fields.at("outlineColor"), "mark_color");
  const ParsedStyle a = parse(layerStyleQml(areas, frame()));
  EXPECT_EQ(a.symbols.begin()->second.front().fields.at("outlineColor"), "line_color");
  EXPECT_TRUE(a.symbols.begin()->second.front().expressions.at("fillColor").contains("\"mark_color\""));
}

// The legend and the layers' names in the survey's language.
TEST(LayerStyle, LegendAndLayerNamesInTheSurveysLanguage) {
  struct Case {
    bool english;
    const char* strikeDip;
    const char* points;
    const char* perFile;
  };
  for (const Case& c : {Case{false, "走向傾斜", "地点", "pts_地点"}, Case{true, "strike and dip", "points", "pts_points"}}) {
    const ParsedStyle s = parse(observationStyleQml(frame(c.english)));
    EXPECT_EQ(s.legend.at("strike_dip"), QString::fromUtf8(c.strikeDip));
    EXPECT_EQ(layerCaption(QStringLiteral("points"), c.english), QString::fromUtf8(c.points));
    EXPECT_EQ(layerCaption(QStringLiteral("pts_points"), c.english), QString::fromUtf8(c.perFile));
  }
}

// A shapefile export names a style file beside each layer's files exactly where it writes one.
TEST(LayerStyle, AStyleFileIsNamedWhereOneIsWritten) {
  for (const LayerKind kind : {LayerKind::Observations, LayerKind::Clinometer, LayerKind::Routes})
    for (const Geometry g : {Geometry::Point, Geometry::Line, Geometry::Area}) {
      Layer l;
      l.name = QStringLiteral("pts_points");
      l.kind = kind;
      l.geometry = g;
      EXPECT_EQ(layerHasStyle(l), !layerStyleQml(l, frame()).isEmpty()) << static_cast<int>(kind) << " " << static_cast<int>(g);
    }
}
