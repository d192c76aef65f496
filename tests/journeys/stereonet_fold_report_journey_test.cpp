// Journey: a fold survey of two strata put into a report. The stereonet is opened from the
// main window's Tools menu, each stratum's bedding added as a source of its own, every bed
// unfolded beside the original with the β-axis on; the table and the figure name each
// source and each turned copy, with a fold axis of its own that this test computes from the
// bedding it wrote. The picture is saved, the cursor then reads the net on the screen, and
// the saved picture holds its whole legend down to the density key. Real events on the
// windows the user sees.
#include "day.h"

#include "core/textfile.h"
#include "stereonet/attitude_lines.h"
#include "stereonet/frm_stereonet.h"
#include "stereonet/stereonet_output.h"

#include <QImage>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>

#include <array>
#include <cmath>
#include <numbers>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

// ---- the test's own geometry: x east, y north, z down; a line by trend and plunge.
using V3 = std::array<double, 3>;
constexpr double kRad = std::numbers::pi / 180;

V3 foldVec(double trend, double plunge) {
  return {std::cos(plunge * kRad) * std::sin(trend * kRad), std::cos(plunge * kRad) * std::cos(trend * kRad),
          std::sin(plunge * kRad)};
}
double foldDot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 foldCross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
V3 foldUnit(V3 v) {
  const double n = std::sqrt(foldDot(v, v));
  return {v[0] / n, v[1] / n, v[2] / n};
}
V3 foldDown(V3 v) { return v[2] < 0 ? V3{-v[0], -v[1], -v[2]} : v; }
// Angle between two axes (undirected), degrees.
double foldAngle(const V3& a, const V3& b) {
  return std::acos(std::min(1.0, std::abs(foldDot(foldUnit(a), foldUnit(b))))) / kRad;
}
// Rodrigues: v turned by `deg` about the unit axis k.
V3 foldTurn(const V3& v, const V3& k, double deg) {
  const double c = std::cos(deg * kRad), s = std::sin(deg * kRad), d = foldDot(k, v);
  const V3 x = foldCross(k, v);
  return {v[0] * c + x[0] * s + k[0] * d * (1 - c), v[1] * c + x[1] * s + k[1] * d * (1 - c),
          v[2] * c + x[2] * s + k[2] * d * (1 - c)};
}
// The pole of a bed given as a strike azimuth (the dip to its right) and a dip.
V3 foldPole(int strike, int dip) { return foldVec(strike + 270.0, 90.0 - dip); }

// The fold axis as the β construction defines it: every two beds meet in a line, and the axis
// is the direction those lines gather about (the largest eigenvector of their orientation
// tensor, by power iteration). Beds within a degree of each other meet in no line.
V3 foldBeta(const std::vector<V3>& poles) {
  double t[3][3] = {};
  for (size_t i = 0; i < poles.size(); ++i)
    for (size_t j = i + 1; j < poles.size(); ++j) {
      const V3 x = foldCross(poles[i], poles[j]);
      if (std::sqrt(foldDot(x, x)) < std::sin(1.0 * kRad)) continue;
      const V3 u = foldUnit(x);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t[r][c] += u[r] * u[c];
    }
  V3 v{0.3, 0.5, 0.8};
  for (int it = 0; it < 500; ++it)
    v = foldUnit({t[0][0] * v[0] + t[0][1] * v[1] + t[0][2] * v[2], t[1][0] * v[0] + t[1][1] * v[1] + t[1][2] * v[2],
                  t[2][0] * v[0] + t[2][1] * v[1] + t[2][2] * v[2]});
  return foldDown(v);
}

// A "trend/plunge" text of the program as a direction; none when it is no such text.
std::optional<V3> foldRead(const QString& text) {
  const auto m = QRegularExpression(QStringLiteral("^([0-9.]+)/([0-9.]+)")).match(text);
  if (!m.hasMatch()) return std::nullopt;
  return foldVec(m.captured(1).toDouble(), m.captured(2).toDouble());
}

// Bedding of a fold about `axis`: poles spread along the girdle normal to it, tilted off it by
// up to `scatter` degrees by a fixed sequence, written as whole degrees as a field book has them.
std::vector<std::pair<int, int>> foldBedding(const V3& axis, int n, double scatter, unsigned seed) {
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) & 0xffffff) / 16777216.0;
  };
  const V3 u = foldUnit(foldCross(axis, V3{0, 0, 1})), w = foldCross(axis, u);
  std::vector<std::pair<int, int>> out;
  while (static_cast<int>(out.size()) < n) {
    const double th = (next() - 0.5) * 150 * kRad, e = std::tan((next() - 0.5) * 2 * scatter * kRad);
    const V3 pole = foldDown(foldUnit({std::cos(th) * u[0] + std::sin(th) * w[0] + e * axis[0],
                                       std::cos(th) * u[1] + std::sin(th) * w[1] + e * axis[1],
                                       std::cos(th) * u[2] + std::sin(th) * w[2] + e * axis[2]}));
    const double plunge = std::asin(std::min(1.0, pole[2])) / kRad;
    const double trend = std::atan2(pole[0], pole[1]) / kRad;
    const int dip = static_cast<int>(std::lround(90 - plunge));
    if (dip < 1 || dip > 89) continue;
    out.push_back({static_cast<int>(std::lround(trend + 90 + 360)) % 360, dip});  // strike = dip direction - 90
  }
  return out;
}

class StereonetFoldReportJourney : public Day {
 protected:
  // Moves the pointer over the net's view to a pixel of it, as the window system delivers it.
  QString readoutAt(frm_Stereonet* net, QPointF at) {
    QWidget* top = net->window();
    QTest::mouseMove(top->windowHandle(), net->View->mapTo(top, at.toPoint()));
    QCoreApplication::processEvents();
    return net->Readout->text();
  }
  int column(frm_Stereonet* net, const QString& header) {
    for (int c = 0; c < net->StatsTable->columnCount(); ++c)
      if (net->StatsTable->horizontalHeaderItem(c)->text() == header) return c;
    return -1;
  }
};

TEST_F(StereonetFoldReportJourney, TwoStrataUnfoldedBesideTheOriginalsSavedAndReadBack) {
  firstStart(englishWords());
  basicSettings(englishWords(), data(), QStringLiteral("points"));
  newMessages();
  // A survey of 200 beds: two strata folded about axes 16 degrees apart, the lower one's
  // bedding scattered more.
  const V3 axisUpper = foldVec(65.5, 14.7), axisLower = foldVec(79.1, 25.4);
  const auto upper = foldBedding(axisUpper, 100, 2.0, 11u), lower = foldBedding(axisLower, 100, 7.0, 29u);
  QStringList lines;
  double x = 13945000;
  for (const auto& [beds, stratum] : {std::make_pair(&upper, "Upper"), std::make_pair(&lower, "Lower")})
    for (const auto& [strike, dip] : *beds)
      lines << test::attitudeLine(x += 10, 3539000, stratum, "bedding", QString::asprintf("%03d", strike).toLatin1().constData(),
                                  QByteArray::number(dip).constData());
  ASSERT_TRUE(writeLines(pointFile(QStringLiteral("points.csv")), lines));

  // The stereonet from the main window's Tools menu; the attitudes as measured, each stratum
  // added as a source of its own.
  chooseMenu({main->menu_tool}, main->menu_stereonet);
  auto* net = taskWindow<frm_Stereonet>("frm_Stereonet");
  ASSERT_TRUE(net && net->isVisible());
  chooseTab(net->OptionPages->tabBar(), 0);
  chooseItem(net->NorthChoice, 1);
  ASSERT_EQ(net->north(), stereonet::North::Magnetic);
  for (const char* stratum : {"Upper", "Lower"}) {
    const int i = net->StratumFilter->findData(QString::fromLatin1(stratum));
    ASSERT_GE(i, 0) << stratum;
    chooseItem(net->StratumFilter, i);
    click(net->AddPoints);
  }
  EXPECT_EQ(newMessages(), QStringList{});
  ASSERT_EQ(net->entries().size(), 2u);
  const QString nameUpper = net->entries()[0].source.name, nameLower = net->entries()[1].source.name;
  EXPECT_TRUE(nameUpper.contains(QStringLiteral("Upper"))) << nameUpper.toStdString();
  EXPECT_TRUE(nameLower.contains(QStringLiteral("Lower"))) << nameLower.toStdString();
  ASSERT_EQ(net->entries()[0].source.planes.size(), 100u);
  ASSERT_EQ(net->entries()[1].source.planes.size(), 100u);

  // The density shaded; β on and the beds unfolded about 30/40 beside the originals.
  click(net->Contours);
  chooseTab(net->OptionPages->tabBar(), 1);
  click(net->BetaAxis);
  ASSERT_TRUE(net->KeepOriginal->isChecked()) << "the turned copy is shown beside the original by default";
  chooseItem(net->TurnChoice, 1);
  typeInto(net->TurnValue, QStringLiteral("30/40"));
  pressKey(net->TurnValue, Qt::Key_Return);
  EXPECT_EQ(newMessages(), QStringList{});
  const QString copyUpper = nameUpper + QStringLiteral(" (unfolded 30/40)"), copyLower = nameLower + QStringLiteral(" (unfolded 30/40)");

  // The fold axes as this test makes them: from the bedding it wrote, and for the copies from
  // the same beds turned about the strike line 030 until the bed 30/40 lies flat.
  const V3 strikeLine = foldVec(30, 0);
  const double flat = std::abs(foldTurn(foldPole(30, 40), strikeLine, 40)[2]) > 0.9999 ? 40 : -40;
  auto poles = [&](const std::vector<std::pair<int, int>>& beds, bool unfolded) {
    std::vector<V3> out;
    for (const auto& [strike, dip] : beds)
      out.push_back(unfolded ? foldTurn(foldPole(strike, dip), strikeLine, flat) : foldPole(strike, dip));
    return out;
  };
  const V3 want[] = {foldBeta(poles(upper, false)), foldBeta(poles(lower, false)), foldBeta(poles(upper, true)),
                     foldBeta(poles(lower, true))};
  const QString names[] = {nameUpper, nameLower, copyUpper, copyLower};
  // The survey's axes are what the bedding was made about; a fold axis of both strata
  // together would be several degrees off each.
  ASSERT_LT(foldAngle(want[0], axisUpper), 1.5);
  ASSERT_LT(foldAngle(want[1], axisLower), 4.0);

  // The table: a row per source, the copies named so, each with its own fold axis and cone.
  ASSERT_EQ(net->StatsTable->rowCount(), 4);
  const int betaColumn = column(net, QStringLiteral("β-axis")), coneColumn = column(net, QStringLiteral("β cone"));
  ASSERT_GE(betaColumn, 0);
  ASSERT_GE(coneColumn, 0);
  double cone[4] = {};
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(names[r].toStdString());
    EXPECT_EQ(net->StatsTable->item(r, 0)->text(), names[r]);
    const QString beta = net->StatsTable->item(r, betaColumn)->text();
    const auto shown = foldRead(beta);
    ASSERT_TRUE(shown) << beta.toStdString();
    EXPECT_LT(foldAngle(*shown, want[r]), 0.15) << beta.toStdString();
    const auto m = QRegularExpression(QStringLiteral("^([0-9.]+)° x ([0-9.]+)°$")).match(net->StatsTable->item(r, coneColumn)->text());
    ASSERT_TRUE(m.hasMatch()) << net->StatsTable->item(r, coneColumn)->text().toStdString();
    cone[r] = m.captured(1).toDouble();
    // The axis the stratum was folded about is near: a 95 % cone misses it one time in
    // twenty (this survey's upper stratum lies just outside its cone), twice the cone's larger
    // half-angle holds it whatever the draw. (The cone's coverage itself is tried on 1,200
    // simulated folds in the stereonet's own tests.)
    const V3 truth = r % 2 == 0 ? axisUpper : axisLower;
    EXPECT_LE(foldAngle(*shown, r < 2 ? truth : foldTurn(truth, strikeLine, flat)), 2 * cone[r]);
    // The figure says the same axis of the same source.
    const QString onFigure = QStringLiteral("× β-axis of %1: %2, cone ").arg(names[r], beta);
    EXPECT_EQ(std::count_if(net->plotter().legendLines().begin(), net->plotter().legendLines().end(),
                            [&](const QString& l) { return l.startsWith(onFigure); }),
              1)
        << onFigure.toStdString() << "\n" << net->plotter().legendLines().join(QLatin1Char('\n')).toStdString();
  }
  // A turned copy is the same bedding turned whole: its cone is the original's; the stratum
  // scattered more has the wider cone.
  EXPECT_NEAR(cone[2], cone[0], 0.11);
  EXPECT_NEAR(cone[3], cone[1], 0.11);
  EXPECT_GT(cone[1], cone[0] * 1.5);
  // The figure lists each source, each copy said to be one.
  const QStringList window = net->plotter().legendLines();
  for (const QString& n : names) {
    const qsizetype at = window.indexOf(n + QStringLiteral(": 100 planes, 0 lineations"));
    ASSERT_GE(at, 0) << n.toStdString() << "\n" << window.join(QLatin1Char('\n')).toStdString();
    const bool copy = n.contains(QStringLiteral("(unfolded"));
    EXPECT_EQ(at + 1 < window.size() && window[at + 1] == QStringLiteral("a turned copy"), copy) << n.toStdString();
  }
  EXPECT_FALSE(net->plotter().legendCut());

  // Where a direction lies on the net on the screen, as this test projects it (equal area:
  // r = R √2 sin((90 - plunge) / 2)).
  const auto onScreen = [&](const V3& v) {
    const V3 d = foldDown(foldUnit(v));
    const double t = std::atan2(d[0], d[1]), r = net->View->netRadius() * std::sqrt(2.0) * std::sin((std::numbers::pi / 2 - std::asin(d[2])) / 2);
    return net->View->netCentre() + QPointF(r * std::sin(t), -r * std::cos(t));
  };
  // The upper stratum's poles are still seen where its density is shaded, now that the copies
  // make hundreds of marks: the poles turned off and on change the picture at each of them.
  chooseTab(net->OptionPages->tabBar(), 0);
  const QImage withPoles = net->View->picture();
  click(net->Poles);
  const QImage withoutPoles = net->View->picture();
  click(net->Poles);
  ASSERT_TRUE(net->Poles->isChecked());
  int seen = 0;
  for (const V3& pole : poles(upper, false)) seen += changedNear(withPoles, withoutPoles, onScreen(pole).toPoint(), 1) > 0;
  EXPECT_GE(seen, 90) << "of the upper stratum's 100 poles";

  // Saved as a picture for the report.
  const QString saved = data(QStringLiteral("fold report.png"));
  answerFile(saved);
  click(net->SavePicture);
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(net->Status->text(), QStringLiteral("The picture is saved: ") + saved);

  // The saved picture's legend: every line the window's has, none cut, and the density key at
  // its foot (the last item, drawn only when all above it found room) read from the file's
  // pixels under each of its numbers.
  const QImage picture(saved);
  ASSERT_EQ(picture.size(), stereonet::kPrintPixels);
  EXPECT_EQ(net->plotter().legendLines(), window);
  EXPECT_FALSE(net->plotter().legendCut());
  const auto& key = net->plotter().keyLabels();
  ASSERT_GE(key.size(), 2u);
  EXPECT_EQ(key.front().second, QStringLiteral("2")) << "the automatic contours start at 2 sigma";
  std::vector<QRgb> bands;
  for (const auto& [rect, label] : key) {
    SCOPED_TRACE(label.toStdString());
    const QRect r = rect.toAlignedRect();
    ASSERT_TRUE(picture.rect().contains(r)) << "the key lies inside the saved picture";
    EXPECT_GT(r.right(), net->View->width()) << "the key's place is the saved picture's";
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int xx = r.left(); xx <= r.right(); ++xx) ink += qGray(picture.pixel(xx, y)) < 100;
    EXPECT_GT(ink, 3) << "the number is written";
    const QColor band = picture.pixelColor(r.left() + std::max(3, r.width() / 2), r.top() - 6);
    EXPECT_NE(band, QColor(Qt::white));
    EXPECT_GT(band.saturation() + std::abs(band.lightness() - 128), 20) << band.name().toStdString();
    bands.push_back(band.rgb());
  }
  for (size_t b = 1; b < bands.size(); ++b) EXPECT_NE(bands[b], bands[b - 1]) << "bands " << b - 1 << " and " << b;

  // After the save the cursor reads the net on the screen: its centre is the vertical, a
  // point just outside its rim no direction, and the upper stratum's fold axis where this
  // test projects it.
  const QPointF c = net->View->netCentre();
  const double radius = net->View->netRadius();
  ASSERT_GT(radius, 100);
  ASSERT_LT(c.x() + radius + 12, net->View->width());
  // (The pointer stands on whole pixels: within half a degree of the vertical.)
  const QString atCentre = readoutAt(net, c);
  const auto vertical = QRegularExpression(QStringLiteral("^Cursor: [0-9]{3}\\.[0-9]/([0-9.]+) \\(the plane of this pole: "
                                                          "dip direction/dip [0-9]{3}\\.[0-9]/([0-9.]+)\\)$"))
                            .match(atCentre);
  ASSERT_TRUE(vertical.hasMatch()) << atCentre.toStdString();
  EXPECT_GE(vertical.captured(1).toDouble(), 89.5) << atCentre.toStdString();
  EXPECT_LE(vertical.captured(2).toDouble(), 0.5) << atCentre.toStdString();
  EXPECT_FALSE(readoutAt(net, c + QPointF(radius + 10, 0)).contains(QStringLiteral("Cursor")));
  EXPECT_FALSE(readoutAt(net, c + QPointF(0, -radius - 10)).contains(QStringLiteral("Cursor")));
  const QString atAxis = readoutAt(net, onScreen(want[0]));
  const auto read = foldRead(atAxis.mid(atAxis.indexOf(QLatin1Char(' ')) + 1));
  ASSERT_TRUE(read) << atAxis.toStdString();
  EXPECT_LT(foldAngle(*read, want[0]), 0.6) << atAxis.toStdString();
}

}  // namespace
