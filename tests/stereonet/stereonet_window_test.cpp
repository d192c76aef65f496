// The stereonet window with two strata unfolded beside the originals and the β-axis on: each
// source and each copy has its own fold axis and colour, the density and the rose are of one
// source, a saved picture holds its whole legend, and the cursor and the picks still read the
// net on the screen after a save and a print. Real events on the window.
#include "attitude_lines.h"
#include "core/textfile.h"
#include "state/program_state.h"
#include "stereonet/frm_stereonet.h"
#include "stereonet/stereonet_output.h"
#include "support/test_env.h"

#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <QComboBox>

#include <cmath>
#include <set>

namespace vantrel::stereonet {
namespace {

// Planes of a fold about `axis`, the limbs up to 70 degrees either side, scattered a little
// by a fixed sequence.
std::vector<Plane> windowLimbs(Line axis, int n, unsigned seed) {
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) & 0xffffff) / 16777216.0;
  };
  std::vector<Plane> out;
  for (int i = 0; i < n; ++i) {
    Vec3 pole = rotate(toVector(Line{axis.trend + 90, 0}), axis, (next() - 0.5) * 140);
    pole = rotate(pole, Line{next() * 360, next() * 90}, (next() - 0.5) * 6);
    out.push_back(planeOfPole(toLine(pole)));
  }
  return out;
}

// The words of an SVG picture without the blanks (a line wraps at a blank, and letters of
// another font are a text of their own).
QString windowSvgWords(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QXmlStreamReader xml(&f);
  QStringList words;
  int inText = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("text")) ++inText;
    else if (xml.isEndElement() && xml.name() == QLatin1String("text")) --inText;
    else if (xml.isCharacters() && inText > 0) words << xml.text().toString();
  }
  return words.join(QString()).remove(QRegularExpression(QStringLiteral("\\s")));
}

void clickOn(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

TEST(StereonetWindow, TwoStrataUnfoldedBesideTheOriginalsForAReport) {
  test::TempHome home;
  programState().language_mode = QStringLiteral("English");
  const Line axis1{65.5, 14.7}, axis2{79.1, 25.4};
  const QString s1 = home.file(QStringLiteral("s1.txt")), s2 = home.file(QStringLiteral("s2.txt"));
  for (const auto& [path, axis, seed] : {std::make_tuple(s1, axis1, 3u), std::make_tuple(s2, axis2, 4u)}) {
    QStringList lines;
    for (const Plane& p : windowLimbs(axis, 40, seed))
      lines << QStringLiteral("%1\t%2").arg(normaliseAzimuth(p.dipDirection - 90), 0, 'f', 3).arg(p.dip, 0, 'f', 3);
    ASSERT_TRUE(writeLines(path, lines));
  }
  frm_Stereonet w;
  w.resize(1300, 780);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  home.prompter.fileAnswers = {s1, s2};
  clickOn(w.AddPlotFile);
  clickOn(w.AddPlotFile);
  ASSERT_EQ(w.entries().size(), 2u);
  // The density shown, β on, each bed unfolded beside the original.
  clickOn(w.Contours);
  QTest::mouseClick(w.OptionPages->tabBar(), Qt::LeftButton, {}, w.OptionPages->tabBar()->tabRect(1).center());
  ASSERT_EQ(w.OptionPages->currentIndex(), 1);
  clickOn(w.BetaAxis);
  clickOn(w.StatsOnFigure);
  ASSERT_TRUE(w.plotter().options().betaAxis && w.plotter().options().statsOnFigure);
  w.TurnChoice->setFocus();
  QTest::keyClick(w.TurnChoice, Qt::Key_Down);
  ASSERT_EQ(w.TurnChoice->currentIndex(), 1);
  QTest::keyClicks(w.TurnValue, QStringLiteral("30/40"));
  QTest::keyClick(w.TurnValue, Qt::Key_Return);
  EXPECT_EQ(home.prompter.messages(), QStringList{});
  const auto& drawn = w.plotter().sources();
  ASSERT_EQ(drawn.size(), 4u);

  // The table: a row per source, the copies named so, each with its own fold axis.
  ASSERT_EQ(w.StatsTable->rowCount(), 4);
  int betaColumn = -1;
  for (int c = 0; c < w.StatsTable->columnCount(); ++c)
    if (w.StatsTable->horizontalHeaderItem(c)->text() == QStringLiteral("β-axis")) betaColumn = c;
  ASSERT_GE(betaColumn, 0);
  const Line want[] = {axis1, axis2, toLine(unfold(toVector(axis1), 30, 40)), toLine(unfold(toVector(axis2), 30, 40))};
  const QString names[] = {QStringLiteral("s1.txt"), QStringLiteral("s2.txt"), QStringLiteral("s1.txt (unfolded 30/40)"),
                           QStringLiteral("s2.txt (unfolded 30/40)")};
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(w.StatsTable->item(r, 0)->text(), names[r]);
    const QStringList tp = w.StatsTable->item(r, betaColumn)->text().split(QLatin1Char('/'));
    ASSERT_EQ(tp.size(), 2) << w.StatsTable->item(r, betaColumn)->text().toStdString();
    const Vec3 a = toVector(Line{tp[0].toDouble(), tp[1].toDouble()}), b = toVector(want[r]);
    EXPECT_GT(std::abs(a.x * b.x + a.y * b.y + a.z * b.z), std::cos(2.5 * 3.141592653589793 / 180));
  }
  // The copies in colours of their own: neither the files' red marks nor another's.
  std::set<QRgb> taken{QColor(255, 0, 0).rgb(), w.plotter().colourOf(0).rgb(), w.plotter().colourOf(1).rgb()};
  for (size_t copy : {2u, 3u}) {
    EXPECT_TRUE(drawn[copy].turned);
    EXPECT_TRUE(taken.insert(w.plotter().colourOf(copy).rgb()).second) << copy;
  }
  // The density and the rose count one source: the first by default, then one chosen.
  EXPECT_EQ(w.plotter().roseCount(), 40);
  EXPECT_TRUE(w.plotter().legendLines().contains(QStringLiteral("Pole density of s1.txt (Kamb, σ)")))
      << w.plotter().legendLines().join(QLatin1Char('\n')).toStdString();
  w.DensitySource->setFocus();
  for (int i = 0; i < 3; ++i) QTest::keyClick(w.DensitySource, Qt::Key_Down);
  EXPECT_EQ(w.plotter().densitySourceIndex(), 3);
  EXPECT_EQ(w.plotter().roseCount(), 40);
  EXPECT_TRUE(w.plotter().legendLines().contains(QStringLiteral("Pole density of s2.txt (unfolded 30/40) (Kamb, σ)")));
  // The statistics on the figure carry the π-axis and the fabric, for each source.
  int withPi = 0;
  for (const QString& l : w.plotter().legendLines())
    withPi += l.contains(QStringLiteral(", π-axis (e3) ")) && l.contains(QStringLiteral(", K "));
  EXPECT_EQ(withPi, 4);

  // Saved as SVG: the picture holds every line of its legend, read back from the file.
  const QString svg = home.file(QStringLiteral("report.svg"));
  home.prompter.fileAnswers = {svg};
  clickOn(w.SavePicture);
  EXPECT_EQ(home.prompter.messages(), QStringList{});
  const QString words = windowSvgWords(svg);
  ASSERT_FALSE(words.isEmpty());
  EXPECT_FALSE(w.plotter().legendCut());
  ASSERT_GT(w.plotter().legendLines().size(), 12);
  for (const QString& line : w.plotter().legendLines()) EXPECT_TRUE(words.contains(QString(line).remove(QRegularExpression(QStringLiteral("\\s"))))) << line.toStdString();

  // After the save the cursor and the picks read the net on the screen.
  auto onView = [&](const Line& l) {
    const Point2 q = project(l, w.plotter().options().net);
    const QPointF c = w.View->netCentre();
    const double r = w.View->netRadius();
    return QPoint(qRound(c.x() + q.x * r), qRound(c.y() - q.y * r));
  };
  auto readAt = [&](const Line& l) {
    QTest::mouseMove(w.windowHandle(), w.View->mapTo(&w, onView(l)));
    QCoreApplication::processEvents();
    const auto m = QRegularExpression(QStringLiteral("Cursor: ([0-9.]+)/([0-9.]+)")).match(w.Readout->text());
    return m.hasMatch() ? Line{m.captured(1).toDouble(), m.captured(2).toDouble()} : Line{-1, -1};
  };
  const Line read = readAt(Line{120, 40});
  EXPECT_NEAR(read.trend, 120, 1.0);
  EXPECT_NEAR(read.plunge, 40, 1.0);
  const Line pole = poleOf(drawn[0].planes[0]);
  QTest::mouseClick(w.View, Qt::LeftButton, {}, onView(pole));
  EXPECT_TRUE(w.Readout->text().contains(
      QStringLiteral("First pick: %1/%2").arg(pole.trend, 5, 'f', 1, QLatin1Char('0')).arg(pole.plunge, 4, 'f', 1, QLatin1Char('0'))))
      << w.Readout->text().toStdString();
  // And after a print, drawn at the printer's size.
  setPrintSeam([](Plotter& plot, QWidget*) {
    QImage page(3508, 2480, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&page);
    plot.draw(p, QRectF(0, 0, 3508, 2480), true);
    return true;
  });
  clickOn(w.PrintPicture);
  setPrintSeam({});
  const Line again = readAt(Line{200, 60});
  EXPECT_NEAR(again.trend, 200, 1.0);
  EXPECT_NEAR(again.plunge, 60, 1.0);
}


// Writes the limbs of a fold about `axis` as a plot file.
void writeLimbs(const QString& path, Line axis, int n, unsigned seed) {
  QStringList lines;
  for (const Plane& p : windowLimbs(axis, n, seed))
    lines << QStringLiteral("%1\t%2").arg(normaliseAzimuth(p.dipDirection - 90), 0, 'f', 3).arg(p.dip, 0, 'f', 3);
  ASSERT_TRUE(writeLines(path, lines));
}

// A combo box's item chosen as the user does: opened by the keyboard, stepped to, taken.
void chooseByKeys(QComboBox* box, int index) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(box, Qt::Key_Down);
  ASSERT_EQ(box->currentIndex(), index);
}

void typeTurn(frm_Stereonet& w, const QString& value) {
  w.TurnValue->setFocus();
  w.TurnValue->selectAll();
  QTest::keyClicks(w.TurnValue, value);
  QTest::keyClick(w.TurnValue, Qt::Key_Return);
}

// Where a line lies on the net on the screen.
QPoint viewPoint(frm_Stereonet& w, const Line& l) {
  const Point2 q = project(l, w.plotter().options().net);
  const QPointF c = w.View->netCentre();
  const double r = w.View->netRadius();
  return QPoint(qRound(c.x() + q.x * r), qRound(c.y() - q.y * r));
}

// The window keeps what the user chose of a source whatever its name becomes, takes the same
// points added twice as one source, and says nothing of picks made on a net it no longer draws.
TEST(StereonetWindow, ChoicesFollowTheSourcesAndTheReadoutItsNet) {
  test::TempHome home;
  programState().language_mode = QStringLiteral("English");
  const QString a = home.file(QStringLiteral("a.txt")), b = home.file(QStringLiteral("b.txt"));
  writeLimbs(a, Line{65.5, 14.7}, 30, 3);
  writeLimbs(b, Line{79.1, 25.4}, 30, 4);
  QStringList points;
  for (int i = 0; i < 12; ++i)
    points << test::attitudeLine(13945000 + i * 10, 3539000, i % 2 ? "S1" : "S2", "bedding", i % 2 ? "030" : "300",
                                 QByteArray::number(20 + i).constData());
  const QString pointFile = home.file(QStringLiteral("points.csv"));
  ASSERT_TRUE(writeLines(pointFile, points));
  programState().point_file_path = pointFile;
  frm_Stereonet w;
  w.resize(1300, 780);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  home.prompter.fileAnswers = {a, b};
  clickOn(w.AddPlotFile);
  clickOn(w.AddPlotFile);
  // The points of stratum S1, added twice with the same filter: one source, read again.
  chooseByKeys(w.NorthChoice, 1);
  const int s1 = w.StratumFilter->findData(QStringLiteral("S1"));
  ASSERT_GE(s1, 0);
  chooseByKeys(w.StratumFilter, s1);
  clickOn(w.AddPoints);
  clickOn(w.AddPoints);
  ASSERT_EQ(w.entries().size(), 3u);
  EXPECT_EQ(w.SourceList->count(), 3);
  EXPECT_EQ(w.entries()[2].source.planes.size(), 6u);
  EXPECT_EQ(w.DensitySource->count(), 3);

  // Unfolded beside the originals, the density of b's copy chosen; a new unfolding value keeps
  // that choice, though the copy's name holds the value.
  clickOn(w.Contours);
  QTest::mouseClick(w.OptionPages->tabBar(), Qt::LeftButton, {}, w.OptionPages->tabBar()->tabRect(1).center());
  chooseByKeys(w.TurnChoice, 1);
  typeTurn(w, QStringLiteral("335/17"));
  ASSERT_EQ(w.DensitySource->count(), 6);
  chooseByKeys(w.DensitySource, 4);
  EXPECT_EQ(w.plotter().densitySourceIndex(), 4);
  for (const QString& value : {QStringLiteral("335/18"), QStringLiteral("10/5")}) {
    SCOPED_TRACE(value.toStdString());
    typeTurn(w, value);
    EXPECT_EQ(w.DensitySource->currentIndex(), 4);
    EXPECT_EQ(w.plotter().densitySourceIndex(), 4);
    EXPECT_TRUE(w.plotter().legendLines().contains(QStringLiteral("Pole density of b.txt (unfolded %1) (Kamb, σ)").arg(value)))
        << w.plotter().legendLines().join(QLatin1Char('\n')).toStdString();
  }
  // The points source, the third, can be chosen too.
  chooseByKeys(w.DensitySource, 2);
  EXPECT_EQ(w.plotter().densitySourceIndex(), 2);
  EXPECT_EQ(w.plotter().roseCount(), 6);

  // Two picks give their angle; another north reads every point again, and the readout no
  // longer speaks of picks on the net as it was.
  QTest::mouseClick(w.View, Qt::LeftButton, {}, viewPoint(w, poleOf(w.plotter().sources()[0].planes[0])));
  QTest::mouseClick(w.View, Qt::LeftButton, {}, viewPoint(w, poleOf(w.plotter().sources()[1].planes[0])));
  ASSERT_TRUE(w.Readout->text().contains(QStringLiteral("Between "))) << w.Readout->text().toStdString();
  QTest::mouseClick(w.OptionPages->tabBar(), Qt::LeftButton, {}, w.OptionPages->tabBar()->tabRect(0).center());
  chooseByKeys(w.NorthChoice, 0);
  EXPECT_EQ(w.Readout->text(), QString());
  EXPECT_TRUE(w.picks().empty());
  EXPECT_EQ(w.plotter().densitySourceIndex(), 2) << "the choice outlives the new reading too";
}

// On a 1024 x 768 screen the side panel stays where it is while the readout grows from
// nothing to the cursor's line and two picks: the click aimed at Print... finds it.
TEST(StereonetWindow, TheSidePanelKeepsItsPlaceAsTheReadoutGrows) {
  test::TempHome home;
  programState().language_mode = QStringLiteral("English");
  const QString a = home.file(QStringLiteral("a.txt"));
  writeLimbs(a, Line{65.5, 14.7}, 30, 3);
  frm_Stereonet w;
  w.resize(1024, 768);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  home.prompter.fileAnswers = {a};
  clickOn(w.AddPlotFile);
  QCoreApplication::processEvents();
  const QList<QWidget*> panel{w.StatsTable, w.CopyStats, w.SaveStats, w.SavePicture, w.PrintPicture, w.Readout, w.Status};
  auto places = [&] {
    std::vector<QRect> out;
    for (QWidget* c : panel) out.push_back(QRect(c->mapTo(&w, QPoint(0, 0)), c->size()));
    return out;
  };
  const std::vector<QRect> before = places();
  const QPoint print = w.PrintPicture->mapTo(&w, w.PrintPicture->rect().center());
  const std::vector<Plane>& planes = w.plotter().sources()[0].planes;
  // The cursor near the rim (its line the longest), then two picks, then the cursor again.
  QTest::mouseMove(w.windowHandle(), w.View->mapTo(&w, viewPoint(w, Line{123.4, 1.5})));
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.Readout->text().startsWith(QStringLiteral("Cursor: "))) << w.Readout->text().toStdString();
  EXPECT_EQ(places(), before);
  for (size_t k : {0u, 7u}) {
    QTest::mouseClick(w.View, Qt::LeftButton, {}, viewPoint(w, poleOf(planes[k])));
    EXPECT_EQ(places(), before) << w.Readout->text().toStdString();
  }
  QTest::mouseClick(w.View, Qt::LeftButton, {}, viewPoint(w, poleOf(planes[3])));
  QTest::mouseMove(w.windowHandle(), w.View->mapTo(&w, viewPoint(w, Line{300.7, 2.5})));
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.Readout->text().contains(QStringLiteral("First pick"))) << w.Readout->text().toStdString();
  EXPECT_GE(w.Readout->text().count(QLatin1Char('\n')), 1);
  EXPECT_EQ(places(), before);
  // Every line of the readout is seen whole in its place.
  EXPECT_GE(w.Readout->height(), w.Readout->heightForWidth(w.Readout->width()));
  int printed = 0;
  setPrintSeam([&](Plotter&, QWidget*) {
    ++printed;
    return true;
  });
  QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, print);
  setPrintSeam({});
  EXPECT_EQ(printed, 1) << "the click where Print... was found it";
}

// The buttons under the table stay where they are whatever the notes under them say: a
// note of one line, then the notes of lines and attitudes that could not be read and of levels
// that are no numbers (three lines and more at this width), every line of it there to be read.
TEST(StereonetWindow, TheButtonsStayWhereTheyAreWhateverTheNotesSay) {
  test::TempHome home;
  programState().language_mode = QStringLiteral("English");
  const QString a = home.file(QStringLiteral("a.txt"));
  writeLimbs(a, Line{65.5, 14.7}, 30, 3);
  QFile more(a);
  ASSERT_TRUE(more.open(QIODevice::Append));
  more.write("not an attitude\r\nnor this\r\n");
  more.close();
  frm_Stereonet w;
  w.resize(1024, 768);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.Status->setText(QStringLiteral("Ready."));
  QCoreApplication::processEvents();
  const QList<QWidget*> panel{w.StatsTable, w.CopyStats, w.SaveStats, w.SavePicture, w.PrintPicture};
  auto places = [&] {
    std::vector<QRect> out;
    for (QWidget* c : panel) out.push_back(QRect(c->mapTo(&w, QPoint(0, 0)), c->size()));
    return out;
  };
  const std::vector<QRect> before = places();
  home.prompter.fileAnswers = {a};
  clickOn(w.AddPlotFile);
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.Status->text().contains(QStringLiteral("could not be read"))) << w.Status->text().toStdString();
  EXPECT_EQ(places(), before) << w.Status->text().toStdString();
  // The note the window writes after points whose attitudes cannot be read, with levels that
  // are no numbers.
  w.Status->setText(w.Status->text() +
                    QStringLiteral(" 3 attitudes could not be read and are not plotted: points.csv line 12; points.csv "
                                   "line 40; points.csv line 41. Give the contour levels as numbers above 0 separated by "
                                   "commas (for example 2,4,6); they are chosen automatically meanwhile."));
  QCoreApplication::processEvents();
  const int lines = w.Status->heightForWidth(w.Status->width()) / w.Status->fontMetrics().lineSpacing();
  ASSERT_GE(lines, 3) << w.Status->text().toStdString();
  EXPECT_EQ(places(), before) << w.Status->text().toStdString();
  // Every line can be read: the note is as tall as its lines, in a pane that scrolls.
  EXPECT_GE(w.Status->height(), w.Status->heightForWidth(w.Status->width()));
  EXPECT_GE(w.Status->visibleRegion().boundingRect().height(), 3 * w.Status->fontMetrics().lineSpacing());
}

}  // namespace
}  // namespace vantrel::stereonet
