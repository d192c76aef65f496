// A damaged point file (bytes that are no code page 932, a NUL, a line of 1 MB, a CR without
// its LF) read by every output of its points: the map, the stereonet, the GIS export, the 3D
// export and the field-terminal transfer show the same lines, and name the same lines, each
// with its file and line, in the same words.
#include "core/cp932.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "gis/survey_export.h"
#include "model3d/model_folder.h"
#include "model3d/region_export.h"
#include "pda/point_transfer.h"
#include "pda/sd_card.h"
#include "points/point_lines.h"
#include "points/point_table.h"
#include "state/program_state.h"
#include "stereonet/stereonet_sources.h"
#include "support/test_env.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace vantrel {
namespace {

// Line n of a point (1-based): its X, and a strike of N(10 n)E that the stereonet's dip
// direction gives back.
QByteArray damagedLine(int n, const QByteArray& link = {}) {
  return "1," + QByteArray::number(13950000 + 100 * n) + ",3550000,100,S," + toCp932(QString::fromUtf8("地層境界面")) +
         ",N" + QByteArray::number(10 * n) + "E,20,261211-" + QByteArray::number(100 + n) + "*1," + link +
         "," + toCp932(QString::fromUtf8("○")) + ",2,255,0,0,0,0,0,0,,,,,0,";
}

struct DamagedFile {
  QByteArray bytes;
  std::set<int> shown;  // lines (1-based) read as points
  std::set<int> named;  // lines named as no text
};

DamagedFile damagedFile() {
  DamagedFile d;
  QByteArray badTrail = damagedLine(2);
  badTrail.replace("S,", "S\x81\x7f,");  // a lead byte before a byte no character ends with
  QByteArray cutShort = damagedLine(7) + "\x82";  // a lead byte at the end of the line
  d.bytes = damagedLine(1) + "\r\n" + badTrail + "\r\n" + damagedLine(3, QByteArray("a\0b", 3)) + "\r\n" + damagedLine(4) +
            "\r" + damagedLine(5) + "\r\n" + damagedLine(6, QByteArray(1 << 20, 'x')) + "\r\n" + cutShort + "\r\n" +
            damagedLine(8) + "\r\n";
  d.shown = {1, 3, 4, 5, 6, 8};
  d.named = {2, 7};
  return d;
}

std::set<QString> namesOf(const std::set<int>& lines) {
  std::set<QString> out;
  for (int n : lines) out.insert(undecodableLineText(QStringLiteral("damaged.csv"), n));
  return out;
}

TEST(DamagedPointFile, EveryOutputShowsAndNamesTheSameLines) {
  const DamagedFile d = damagedFile();
  ASSERT_FALSE(cp932Readable(QByteArray("S\x81\x7f,")));
  for (const char* language : {"English", "Japanese"}) {
    SCOPED_TRACE(language);
    test::TempHome home;
    programState().language_mode = QString::fromLatin1(language);
    const QString data = home.file(QStringLiteral("data"));
    QDir().mkpath(data + QStringLiteral("/chisou_men"));
    const QString path = data + QStringLiteral("/chisou_men/damaged.csv");
    test::writeFileBytes(path, d.bytes);
    const std::set<QString> named = namesOf(d.named);

    // The map.
    PointTable table;
    chisoumen_read(table, 1, {path});
    std::set<int> map;
    for (const PointEntry& e : table.entries()) map.insert(static_cast<int>(e.fileLine) + 1);
    EXPECT_EQ(map, d.shown) << "map";
    const QString report = loadReportMessage(table.report);
    for (const QString& n : named) EXPECT_TRUE(report.contains(n)) << report.toStdString();
    EXPECT_EQ(report.count(undecodableReason()), static_cast<qsizetype>(named.size())) << report.toStdString();

    // The stereonet.
    const stereonet::Source s = stereonet::readPointFile(path, {}, stereonet::North::Magnetic);
    std::set<int> plotted;
    for (const stereonet::Plane& p : s.planes) plotted.insert(static_cast<int>(std::lround((p.dipDirection - 90) / 10)));
    EXPECT_EQ(plotted, d.shown) << "stereonet";
    EXPECT_EQ(std::set<QString>(s.problems.begin(), s.problems.end()), named) << "stereonet";

    // The GIS export.
    gis::ExportRequest req;
    req.dataFolder = data;
    req.pointFiles = {path};
    req.clinometer = req.routes = false;
    req.declination = [](double, double) { return std::optional<double>(0.0); };
    const gis::Survey survey = gis::collectSurvey(req);
    std::set<int> exported;
    const auto lineField = static_cast<size_t>(gis::fieldIndex(gis::LayerKind::Observations, "line"));
    for (const gis::Layer& l : survey.layers)
      for (const gis::Feature& f : l.features) exported.insert(static_cast<int>(std::get<long long>(f.values[lineField])));
    EXPECT_EQ(exported, d.shown) << "GIS export";
    std::set<QString> skipped;
    for (const gis::Skipped& k : survey.skipped) skipped.insert(gis::skippedText(k));
    EXPECT_EQ(skipped, named) << "GIS export";

    // The 3D export.
    PointExportInput in;
    in.modelFolder = home.file(QStringLiteral("model"));
    in.range.w = {139, 0, 0};
    in.range.e = {140, 0, 0};
    in.range.s = {35, 0, 0};
    in.range.n = {36, 0, 0};
    in.pointFile = path;
    in.declination = [](double, double, QString*) { return std::optional<double>(0.0); };
    const PointExportResult r = exportPoints(in);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    std::set<int> rows;
    for (const QString& row : readLines(joinPath(modelChisouMen(in.modelFolder), QStringLiteral("Topography.csv")))
                                  .value_or(QStringList()))
      rows.insert(static_cast<int>(std::lround((row.section(QLatin1Char(','), 1, 1).toDouble() - 13950000) / 100)));
    EXPECT_EQ(rows, d.shown) << "3D export";
    EXPECT_EQ(std::set<QString>(r.undecodable.begin(), r.undecodable.end()), named) << "3D export";

    // The field-terminal transfer.
    const pda::PdaDataSet card(home.file(QStringLiteral("card")));
    pda::CardWriter writer;
    const pda::TransferResult t = pda::transferPoints(path, card, writer);
    std::set<int> cards;
    for (const QString& f : QDir(card.pointFolder()).entryList(QDir::Files))
      cards.insert(f.section(QLatin1Char('_'), 1).section(QLatin1Char('.'), 0, 0).toInt() - 100);
    EXPECT_EQ(cards, d.shown) << "field terminal";
    EXPECT_EQ(std::set<QString>(t.undecodable.begin(), t.undecodable.end()), named) << "field terminal";
    EXPECT_TRUE(pda::transferMessage(t).contains(*named.begin()));
  }
}

}  // namespace
}  // namespace vantrel
