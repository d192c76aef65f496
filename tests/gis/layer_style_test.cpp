// The layer styles read back: the points' rules evaluated on a row of each kind and form
// (the rule filters are plain SQL, so GDAL's SQLite dialect evaluates them): each kind is
// drawn by its own rule, and no rule that turns a symbol by a field draws a row where that
// field is empty. The labels are scale-dependent; the other layers take the point's colours.
#include "gis/survey_export.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

using namespace vantrel::gis;

namespace {

struct StyleRule {
  QString label, filter;
  int symbol = -1;
};
struct ParsedStyle {
  std::vector<StyleRule> rules;
  std::map<int, QSet<QString>> angleFields;  // symbol -> fields its angles are turned by
  std::vector<std::pair<QString, int>> labelScales;  // label rule -> largest scale denominator shown
  QStringList colourExpressions;
};

ParsedStyle parse(const QString& qml) {
  ParsedStyle out;
  QXmlStreamReader xml(qml);
  int symbol = -1;
  QString property;
  static const QRegularExpression field(QStringLiteral("\"(\\w+)\""));
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isEndElement() && xml.name() == QLatin1String("symbol")) symbol = -1;
    if (!xml.isStartElement()) continue;
    const auto a = xml.attributes();
    if (xml.name() == QLatin1String("rule") && a.hasAttribute("symbol"))
      out.rules.push_back({a.value("label").toString(), a.value("filter").toString(), a.value("symbol").toInt()});
    else if (xml.name() == QLatin1String("rule") && a.hasAttribute("scalemaxdenom"))
      out.labelScales.emplace_back(a.value("description").toString(), a.value("scalemaxdenom").toInt());
    if (xml.name() == QLatin1String("symbol")) symbol = a.value("name").toInt();
    if (xml.name() == QLatin1String("Option") && a.value("type") == QLatin1String("Map")) property = a.value("name").toString();
    if (xml.name() == QLatin1String("Option") && a.value("name") == QLatin1String("expression")) {
      const QString e = a.value("value").toString();
      if (property == QLatin1String("angle")) {
        for (auto m = field.globalMatch(e); m.hasNext();) out.angleFields[symbol] << m.next().captured(1);
      } else if (property.endsWith(QLatin1String("Color"))) {
        out.colourExpressions << e;
      }
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return out;
}

struct Row {
  const char *kind, *form;
  std::optional<double> strike, dipDir, trend;
  QSet<QString> drawnBy;
};

}  // namespace

TEST(LayerStyle, EachKindItsRuleAndNoSymbolTurnedByAnEmptyAngle) {
  const ParsedStyle style = parse(observationStyleQml());
  ASSERT_FALSE(style.rules.empty());

  const std::vector<Row> rows = {
      {"plane", "inclined", 30, 120, {}, {"inclined"}},
      {"plane", "inclined", {}, {}, {}, {"other"}},  // a strike that is not there turns nothing
      {"plane", "horizontal", 0, 90, {}, {"horizontal"}},
      {"plane", "horizontal", {}, {}, {}, {"horizontal, no strike"}},
      {"plane", "vertical", 10, 100, {}, {"vertical"}},
      {"plane", "vertical", {}, {}, {}, {"other"}},
      {"plane", "overturned", 200, {}, {}, {"other"}},
      {"plane", "overturned", 200, 290, {}, {"overturned"}},
      {"lineation", "", {}, {}, 40, {"lineation"}},
      {"lineation", "", {}, {}, {}, {"other"}},
      {"plane_lin", "inclined", 30, 120, 150, {"inclined", "lineation"}},
      {"plane_lin", "inclined", 30, 120, {}, {"inclined"}},
      {"text", "", {}, {}, {}, {"text"}},
      {"mark", "", {}, {}, {}, {"mark"}},
      {"unreadable", "", {}, {}, {}, {"unreadable attitude"}},
      {"none", "", {}, {}, {}, {"other"}},
  };

  GDALAllRegister();
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("Memory");
  ASSERT_TRUE(memory);
  std::unique_ptr<GDALDataset> ds(memory->Create("rows", 0, 0, 0, GDT_Unknown, nullptr));
  OGRLayer* layer = ds->CreateLayer("points", nullptr, wkbNone, nullptr);
  for (const char* f : {"kind", "form"}) {
    OGRFieldDefn d(f, OFTString);
    layer->CreateField(&d);
  }
  for (const char* f : {"strike_t", "dip_dir_t", "trend_t", "row"}) {
    OGRFieldDefn d(f, OFTReal);
    layer->CreateField(&d);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    OGRFeature f(layer->GetLayerDefn());
    f.SetField("kind", rows[i].kind);
    f.SetField("form", rows[i].form);
    if (rows[i].strike) f.SetField("strike_t", *rows[i].strike);
    if (rows[i].dipDir) f.SetField("dip_dir_t", *rows[i].dipDir);
    if (rows[i].trend) f.SetField("trend_t", *rows[i].trend);
    f.SetField("row", static_cast<double>(i));
    ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
  }

  std::vector<QSet<QString>> drawn(rows.size());
  QString elseLabel;
  for (const StyleRule& r : style.rules) {
    if (r.filter == QLatin1String("ELSE")) {
      elseLabel = r.label;
      continue;
    }
    const QByteArray sql = ("SELECT row FROM points WHERE " + r.filter).toUtf8();
    OGRLayer* hits = ds->ExecuteSQL(sql.constData(), nullptr, "SQLITE");
    ASSERT_TRUE(hits) << sql.constData();
    while (OGRFeature* f = hits->GetNextFeature()) {
      const auto row = static_cast<size_t>(f->GetFieldAsDouble(0));
      drawn[row] << r.label;
      // A rule whose symbol is turned by a field draws no row where that field is empty.
      for (const QString& angle : style.angleFields.count(r.symbol) ? style.angleFields.at(r.symbol) : QSet<QString>{}) {
        const Row& src = rows[row];
        const bool empty = (angle == "strike_t" && !src.strike) || (angle == "dip_dir_t" && !src.dipDir) ||
                           (angle == "trend_t" && !src.trend);
        EXPECT_FALSE(empty) << r.label.toStdString() << " turns by an empty " << angle.toStdString() << " (row " << row << ")";
      }
      OGRFeature::DestroyFeature(f);
    }
    ds->ReleaseResultSet(hits);
  }
  ASSERT_FALSE(elseLabel.isEmpty()) << "a rule for everything else";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (drawn[i].isEmpty()) drawn[i] << elseLabel;
    EXPECT_EQ(drawn[i], rows[i].drawnBy) << rows[i].kind << " " << rows[i].form << " row " << i;
  }
  // Every turned symbol is turned by a true-north field.
  for (const auto& [symbol, fields] : style.angleFields)
    for (const QString& f : fields) EXPECT_TRUE(f.endsWith("_t")) << f.toStdString();
}

// Labels show only from a scale in (the dip and plunge from 1:25,000, the numbers from
// 1:10,000), so the full survey draws without them; colours are the points' own.
TEST(LayerStyle, LabelsByScaleAndColoursFromThePoints) {
  const ParsedStyle points = parse(observationStyleQml());
  std::map<QString, int> scales(points.labelScales.begin(), points.labelScales.end());
  ASSERT_TRUE(scales.count("dip") && scales.count("point number") && scales.count("plunge"));
  EXPECT_LE(scales.at("dip"), 25000);
  EXPECT_LE(scales.at("plunge"), 25000);
  EXPECT_LE(scales.at("point number"), 10000);
  for (const auto& [label, scale] : points.labelScales) EXPECT_GT(scale, 0) << label.toStdString();
  EXPECT_TRUE(points.colourExpressions.join(' ').contains("\"line_color\""));
  EXPECT_TRUE(points.colourExpressions.join(' ').contains("\"mark_color\""));

  struct Case {
    LayerKind kind;
    Geometry geometry;
    const char* colourField;  // "" for a colour of the layer's own
  };
  const Case cases[] = {{LayerKind::Observations, Geometry::Line, "line_color"},
                        {LayerKind::Observations, Geometry::Area, "mark_color"},
                        {LayerKind::Clinometer, Geometry::Point, ""},
                        {LayerKind::Routes, Geometry::Line, ""}};
  QSet<QString> seen;
  for (const Case& c : cases) {
    Layer l;
    l.kind = c.kind;
    l.geometry = c.geometry;
    const QString qml = layerStyleQml(l);
    const ParsedStyle parsed = parse(qml);
    EXPECT_FALSE(parsed.rules.empty()) << qml.toStdString();
    if (*c.colourField) {
      EXPECT_TRUE(parsed.colourExpressions.join(' ').contains(QStringLiteral("\"%1\"").arg(c.colourField)))
          << qml.toStdString();
    }
    seen << qml;
  }
  EXPECT_EQ(seen.size(), 4) << "each layer its own style";
}
