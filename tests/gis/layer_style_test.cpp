// The layer styles read back: every drawing the export names in `map_sym` has its category,
// drawn with the map's shapes (the inverted triangles upside down, the horizontal bed's
// cross for a strike without dip), turned by the angle fields the export writes, in the map's
// colours (the mark colour, the lineation's blue); the labels a layer of their own in a
// project, by scale in the layer's own style; the other layers take the point's colours.
#include "gis/survey_export.h"
#include "points/observation.h"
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
  QString kind, shape, colour, fixedAngle;
  std::map<QString, QString> fields, expressions;  // data-defined property -> field or expression
};
struct LabelRule {
  QString description, text, colourField, scale, filter, offsetField;
};
struct ParsedStyle {
  QString renderer, attribute;
  std::map<QString, int> categories;  // value -> symbol
  std::map<int, std::vector<SymbolLayer>> symbols;
  std::vector<LabelRule> labels;
};

ParsedStyle parse(const QString& qml) {
  ParsedStyle out;
  QXmlStreamReader xml(qml);
  int symbol = -1;
  SymbolLayer* layer = nullptr;
  LabelRule* label = nullptr;
  bool dataDefined = false;
  QString property;  // the data-defined property being read
  while (!xml.atEnd()) {
    xml.readNext();
    const auto n = xml.name();
    if (xml.isEndElement()) {
      if (n == QLatin1String("symbol")) symbol = -1;
      if (n == QLatin1String("layer")) layer = nullptr;
      if (n == QLatin1String("rule")) label = nullptr;
      if (n == QLatin1String("data_defined_properties") || n == QLatin1String("dd_properties")) dataDefined = false;
      continue;
    }
    if (!xml.isStartElement()) continue;
    const auto a = xml.attributes();
    const QString name = a.value("name").toString(), value = a.value("value").toString();
    if (n == QLatin1String("renderer-v2")) {
      out.renderer = a.value("type").toString();
      out.attribute = a.value("attr").toString();
    } else if (n == QLatin1String("category")) {
      out.categories[a.value("value").toString()] = a.value("symbol").toInt();
    } else if (n == QLatin1String("symbol")) {
      symbol = name.toInt();
    } else if (n == QLatin1String("layer") && symbol >= 0) {
      out.symbols[symbol].push_back({a.value("class").toString(), {}, {}, {}, {}, {}});
      layer = &out.symbols[symbol].back();
    } else if (n == QLatin1String("rule") && a.hasAttribute("filter") && !a.hasAttribute("symbol")) {
      out.labels.push_back({a.value("description").toString(), {}, {}, a.value("scalemaxdenom").toString(), a.value("filter").toString(), {}});
      label = &out.labels.back();
    } else if (n == QLatin1String("text-style") && label) {
      label->text = a.value("fieldName").toString();
    } else if (n == QLatin1String("data_defined_properties") || n == QLatin1String("dd_properties")) {
      dataDefined = true;
    } else if (n == QLatin1String("Option") && dataDefined) {
      if (a.value("type") == QLatin1String("Map")) property = name;
      else if (name == QLatin1String("field")) {
        if (layer) layer->fields[property] = value;
        else if (label && property == QLatin1String("Color")) label->colourField = value;
        else if (label && property == QLatin1String("OffsetXY")) label->offsetField = value;
      } else if (name == QLatin1String("expression") && layer) layer->expressions[property] = value;
    } else if (n == QLatin1String("Option") && layer) {
      if (name == QLatin1String("name")) layer->shape = value;
      if (name == QLatin1String("outline_color")) layer->colour = value;
      if (name == QLatin1String("angle")) layer->fixedAngle = value;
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

}  // namespace

TEST(LayerStyle, EachDrawingOfTheMapItsCategoryTurnedByTheGridAngles) {
  struct Case {
    PointRecord rec;
    const char* mapSym;
    const char* form;
  };
  const Case cases[] = {
      {record("地層面", "N30E", "45E", "○"), "strike_dip", "inclined"},
      {record("地層面", "N30E", "90", "○"), "strike_dip", "vertical"},
      {record("地層面", "N30E", "120E", "○"), "strike_dip", "overturned"},
      {record("地層面", "N30E", "0", "○"), "cross", "horizontal"},
      // A strike without dip: the map's horizontal-bed cross, and named as such.
      {record("地層面", "N30E", "", "○"), "cross", "strike_only"},
      {record("地層面", "N30E", "45E", "○", "N60E"), "strike_dip+lin", "inclined"},
      {record("地層面", "N30E", "", "○", "N60E"), "cross+lin", "strike_only"},
      {record("線構造", "N60W", "30", "○"), "lineation", ""},
      {record("", "", "", "▼"), "▼", ""},
      {record("", "", "", "filled inverted triangle"), "▼", ""},
      {record("", "", "", "▽"), "▽", ""},
      {record("", "", "", ""), "○", ""},
      {record("", "N3OE", "45E", "○"), "unreadable", ""},
      {record("", "", "", "文字"), "text", ""},
  };
  const ParsedStyle project = parse(observationStyleQml(141.0));
  const ParsedStyle plain = parse(observationStyleQml());
  EXPECT_EQ(project.renderer, "categorizedSymbol");
  EXPECT_EQ(project.attribute, "map_sym");
  for (const Case& c : cases) {
    const Observation o = readObservation(c.rec, {[](double, double) { return std::optional<double>(0.0); }, nullptr});
    const QString sym = mapSymbolOf(o, c.rec);
    SCOPED_TRACE(sym.toStdString());
    EXPECT_EQ(sym, QString::fromUtf8(c.mapSym));
    EXPECT_EQ(formText(o), QString::fromUtf8(c.form));
    ASSERT_TRUE(project.categories.count(sym)) << "no category";
    ASSERT_TRUE(plain.categories.count(sym)) << "no category";
    // In a project the symbols are turned by the fields on its grid, read as they are (an
    // inverted triangle half a turn more).
    for (const SymbolLayer& l : project.symbols.at(project.categories.at(sym))) {
      if (l.fields.count("angle")) {
        EXPECT_TRUE(l.fields.at("angle") == "strike_g" || l.fields.at("angle") == "dip_dir_g" ||
                    l.fields.at("angle") == "trend_g" || l.fields.at("angle") == "north_g")
            << l.fields.at("angle").toStdString();
      }
      if (l.expressions.count("angle")) {
        EXPECT_EQ(l.expressions.at("angle"), QStringLiteral("\"north_g\" + %1").arg(l.fixedAngle));
      }
    }
  }
  // The inverted triangles upside down (to the grid's true north in a project), the filled one
  // filled in the mark colour.
  for (const char* glyph : {"▽", "▼"}) {
    const auto& layers = project.symbols.at(project.categories.at(QString::fromUtf8(glyph)));
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].shape, "triangle");
    EXPECT_EQ(layers[0].fixedAngle, "180");
    ASSERT_TRUE(layers[0].expressions.count("angle"));
    EXPECT_EQ(layers[0].expressions.at("angle"), "\"north_g\" + 180");
    const auto& plainLayers = plain.symbols.at(plain.categories.at(QString::fromUtf8(glyph)));
    EXPECT_EQ(plainLayers[0].fixedAngle, "180");
    EXPECT_TRUE(plainLayers[0].expressions.empty() && !plainLayers[0].fields.count("angle"));
    EXPECT_EQ(layers[0].fields.count("fillColor"), QStringView(QString::fromUtf8(glyph)) == u"▼" ? 1u : 0u) << glyph;
  }
}

// The map's colours: strike lines, dip ticks, crosses and marks in the mark colour, the
// lineation's arrow blue, the dip label in the mark colour; lines in the mark colour, areas
// filled with it and outlined in the line colour.
TEST(LayerStyle, ColoursAsTheMapDrawsThem) {
  const ParsedStyle s = parse(observationStyleQml(141.0));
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
  const ParsedStyle labels = parse(observationLabelsQml());
  bool dip = false;
  for (const LabelRule& r : labels.labels)
    if (r.description == "dip") {
      dip = true;
      EXPECT_EQ(r.text, "dip_txt");
      EXPECT_EQ(r.colourField, "mark_color");
    }
  EXPECT_TRUE(dip);

  Layer lines;
  lines.kind = LayerKind::Observations;
  lines.geometry = Geometry::Line;
  Layer areas = lines;
  areas.geometry = Geometry::Area;
  struct Drawn {
    const Layer& layer;
    const char* outline;
    const char* fillFrom;  // the field the fill colour is made from ("" for none)
  };
  for (const Drawn& d : {Drawn{lines, "mark_color", ""}, Drawn{areas, "line_color", "\"mark_color\""}}) {
    const ParsedStyle p = parse(layerStyleQml(d.layer));
    ASSERT_FALSE(p.symbols.empty());
    const SymbolLayer& first = p.symbols.begin()->second.front();
    ASSERT_TRUE(first.fields.count("outlineColor"));
    EXPECT_EQ(first.fields.at("outlineColor"), d.outline);
    if (*d.fillFrom) {
      ASSERT_TRUE(first.expressions.count("fillColor"));
      EXPECT_TRUE(first.expressions.at("fillColor").contains(QLatin1String(d.fillFrom)))
          << first.expressions.at("fillColor").toStdString();
    }
  }
}

// Labels: the registration number as the map shows it and the dip, every one, from
// 1:25,000 in; in a project a layer of labels alone (its scale range set by the project),
// the points' own style without them.
TEST(LayerStyle, LabelsTheMapsNumberByScale) {
  const ParsedStyle plain = parse(observationStyleQml());
  const ParsedStyle project = parse(observationStyleQml(141.0));
  const ParsedStyle labels = parse(observationLabelsQml());
  EXPECT_TRUE(project.labels.empty());
  EXPECT_EQ(labels.renderer, "nullSymbol");
  for (const ParsedStyle* s : {&plain, &labels}) {
    std::map<QString, LabelRule> by;
    for (const LabelRule& r : s->labels) by[r.description] = r;
    ASSERT_TRUE(by.count("point number") && by.count("dip"));
    EXPECT_EQ(by.at("point number").text, "map_label");
    // Every point, a text point too: the map writes its number label and no other text there.
    EXPECT_EQ(by.at("point number").filter, "");
    EXPECT_EQ(s->labels.size(), 2u);
    // The dip where the map writes it.
    EXPECT_EQ(by.at("dip").offsetField, "dip_pos");
    if (s == &plain) {
      EXPECT_EQ(by.at("point number").scale, "25000");
      EXPECT_EQ(by.at("dip").scale, "25000");
    }
  }
  EXPECT_EQ(kObservationLabelScale, 25000);
  // The map's label: the registration number, or its part after a dash.
  PointRecord r = record("地層面", "N30E", "45E", "○");
  for (const auto& [number, shown] : std::vector<std::pair<const char*, const char*>>{{"R12*3", "R12"}, {"A-12*3", "12"}, {"77", "77"}}) {
    r.number = QString::fromUtf8(number);
    EXPECT_EQ(mapLabelOf(r), QString::fromUtf8(shown)) << number;
  }
}
