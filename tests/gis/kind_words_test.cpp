// The words of a point's kind mean one thing everywhere: the symbol the point panel offers in
// either language is read as the kind it names by the map, the observation and the GIS
// export; an enclosure ("囲み") is no line for any of them.
#include "core/cp932.h"
#include "gis/survey_export.h"
#include "points/kind_words.h"
#include "points/observation.h"
#include "points/point_drawing.h"
#include "points/point_record.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>

#include <gtest/gtest.h>

#include <optional>

using namespace vantrel;

namespace {

struct KindCase {
  const char* symbol;
  int vertices;
  const char* kind;      // as the observation and the export name it
  bool mapLine, mapArea;  // what the map draws beside the point
  const char* layer;     // the export's layer, "" when the line is left out
};

const KindCase kKindCases[] = {
    {"線", 2, "line", true, false, "lines"},
    {"Line", 2, "line", true, false, "lines"},
    {"範囲", 3, "area", false, true, "areas"},
    {"Area", 3, "area", false, true, "areas"},
    {"文字", 0, "text", false, false, "points"},
    {"Word", 0, "text", false, false, "points"},
    {"○", 0, "mark", false, false, "points"},
    {"filled rhombic", 0, "mark", false, false, "points"},
    // The map draws no line for an enclosure: the export and the observation take it as a
    // mark where the map shows one, and keep its vertices as any symbol's when it has two.
    {"囲み", 1, "mark", false, false, "points"},
    {"囲み", 3, "line", false, false, "lines"},
    {"線", 1, "line", true, false, ""},
};

QString kindLine(const KindCase& c, int n) {
  PointRecord r;
  r.boundary = 1;
  r.x = 13950000 + n;
  r.y = 3550000;
  r.number = QStringLiteral("K%1").arg(n);
  r.symbol = QString::fromUtf8(c.symbol);
  for (int v = 0; v < c.vertices; ++v) {
    r.vx.push_back(13950000 + 100 * v);
    r.vy.push_back(3550000 + (v % 2) * 100 + (v / 2) * 50);
  }
  return formatPointLine(r);
}

TEST(KindWords, EveryOutputReadsTheKindTheWordNames) {
  test::TempHome home;
  QDir().mkpath(home.file("data/chisou_men"));
  const QString path = home.file("data/chisou_men/kinds.csv");
  QByteArray bytes;
  for (size_t i = 0; i < std::size(kKindCases); ++i) bytes += toCp932(kindLine(kKindCases[i], static_cast<int>(i))) + "\r\n";
  test::writeFileBytes(path, bytes);

  gis::ExportRequest req;
  req.dataFolder = home.file("data");
  req.pointFiles = {path};
  req.clinometer = req.routes = false;
  req.declination = [](double, double) { return std::optional<double>(0.0); };
  const gis::Survey s = gis::collectSurvey(req);
  auto layerOf = [&](qsizetype line) -> QString {
    const int lineField = gis::fieldIndex(gis::LayerKind::Observations, "line");
    for (const gis::Layer& l : s.layers)
      for (const gis::Feature& f : l.features)
        if (std::get<long long>(f.values[static_cast<size_t>(lineField)]) == line) return l.name;
    return {};
  };

  for (size_t i = 0; i < std::size(kKindCases); ++i) {
    const KindCase& c = kKindCases[i];
    const std::string name = std::string(c.symbol) + " with " + std::to_string(c.vertices) + " vertices";
    const PointRecord rec = parsePointLine(kindLine(c, static_cast<int>(i))).rec;
    EXPECT_EQ(kindName(readObservation(rec).kind), QString::fromLatin1(c.kind)) << name;
    EXPECT_EQ(isLineSymbol(rec.symbol), c.mapLine) << name;
    EXPECT_EQ(isAreaSymbol(rec.symbol), c.mapArea) << name;
    EXPECT_EQ(layerOf(static_cast<qsizetype>(i) + 1), QString::fromLatin1(c.layer)) << name;
  }
}

// The panel's list in each language: every word it offers is read as what it offers.
TEST(KindWords, ThePanelsSymbolsAreReadAsTheKindTheyOffer) {
  for (const bool japanese : {true, false}) {
    const QStringList list = symbolList(japanese);
    ASSERT_EQ(list.size(), 13);
    for (qsizetype i = 0; i < list.size(); ++i) {
      PointRecord r;
      r.boundary = 1;
      r.symbol = list[i];
      if (i == 10 || i == 11) r.vx = r.vy = {1, 2, 3};
      const char* want = i < 10 ? "mark" : i == 10 ? "area" : i == 11 ? "line" : "text";
      EXPECT_EQ(kindName(readObservation(r).kind), QString::fromLatin1(want)) << list[i].toStdString();
      EXPECT_EQ(isMarkWord(list[i]), i < 10) << list[i].toStdString();
    }
    EXPECT_EQ(list[10], japanese ? QString::fromUtf8("範囲") : QStringLiteral("Area"));
  }
}

}  // namespace
