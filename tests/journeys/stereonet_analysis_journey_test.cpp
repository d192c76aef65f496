// Journey: a season's structural analysis in the stereonet window. A bed and a lineation on
// it are unfolded and shown beside the originals, two data are picked for the angle between
// them, the cursor is read, contour lines, a small circle, the beta axis and the statistics
// on the figure are drawn, and a bad rotation is said. Every step is a real event on the
// window the user sees.
#include "day.h"

#include "core/textfile.h"
#include "stereonet/frm_stereonet.h"
#include "stereonet/stereonet_cli.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

using namespace vantrel;
using namespace vantrel::journey;
using namespace vantrel::stereonet;

namespace {

class StereonetAnalysisJourney : public Day {
 protected:
  // Where a line is drawn on the view (its picture is in the view's own pixels offscreen).
  QPoint onView(frm_Stereonet* net, const Line& l) {
    const Point2 q = project(l, net->plotter().options().net);
    const QPointF c = net->View->netCentre();
    const double r = net->View->netRadius();
    return QPoint(qRound(c.x() + q.x * r), qRound(c.y() - q.y * r));
  }
};

TEST_F(StereonetAnalysisJourney, UnfoldPickReadAndDrawOnTheFigure) {
  firstStart(englishWords());
  basicSettings(englishWords(), data(), QStringLiteral("points"));
  newMessages();
  // The bed strikes 030 and dips 40; a lineation on it pitches 30 from its strike
  // (053.86/18.75 as measured, 060 once the bed lies flat).
  const QString bed = data(QStringLiteral("bed.txt")), lin = data(QStringLiteral("lineation.txt"));
  ASSERT_TRUE(writeLines(bed, {QStringLiteral("30\t40")}));
  ASSERT_TRUE(writeLines(lin, {QStringLiteral("53.8586547984586\t18.7472372510375")}));
  chooseMenu({main->menu_tool}, main->menu_stereonet);
  auto* net = taskWindow<frm_Stereonet>("frm_Stereonet");
  ASSERT_TRUE(net && net->isVisible());
  answerFile(bed);
  click(net->AddPlotFile);
  answerFile(lin);
  click(net->AddPlotFile);
  click(net->AsLineations);  // the file just added is chosen: read as trend/plunge
  ASSERT_EQ(net->entries().size(), 2u);
  ASSERT_EQ(net->entries()[1].source.lineations.size(), 1u);
  EXPECT_EQ(newMessages(), QStringList{});

  // Unfolded beside the original: four sources drawn, the copies after the originals.
  chooseTab(net->OptionPages->tabBar(), 1);
  chooseItem(net->TurnChoice, 1);
  typeInto(net->TurnValue, QStringLiteral("30/40"));
  pressKey(net->TurnValue, Qt::Key_Return);
  const auto& drawn = net->plotter().sources();
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[2].name, QStringLiteral("bed.txt (unfolded 30/40)"));
  ASSERT_EQ(drawn[2].planes.size(), 1u);
  EXPECT_NEAR(drawn[2].planes[0].dip, 0, 1e-9);
  ASSERT_EQ(drawn[3].lineations.size(), 1u);
  EXPECT_NEAR(drawn[3].lineations[0].trend, 60, 1e-6);
  EXPECT_NEAR(drawn[3].lineations[0].plunge, 0, 1e-6);
  // The rotated data alone.
  click(net->KeepOriginal);
  EXPECT_EQ(net->plotter().sources().size(), 2u);
  click(net->KeepOriginal);
  ASSERT_EQ(net->plotter().sources().size(), 4u);

  // The cursor over the net reads the line under it.
  QWidget* top = net->window();
  const QPoint at = onView(net, Line{120, 40});
  QTest::mouseMove(top->windowHandle(), net->View->mapTo(top, at));
  QCoreApplication::processEvents();
  const auto m = QRegularExpression(QStringLiteral("Cursor: ([0-9.]+)/([0-9.]+)")).match(net->Readout->text());
  ASSERT_TRUE(m.hasMatch()) << net->Readout->text().toStdString();
  EXPECT_NEAR(m.captured(1).toDouble(), 120, 1.0);
  EXPECT_NEAR(m.captured(2).toDouble(), 40, 1.0);

  // Two picks: the bed's pole (300/50) and its unfolded pole (vertical) are 40 apart; a
  // click a few pixels off a datum takes the datum.
  click(net->View, Qt::LeftButton, onView(net, Line{300, 50}) + QPoint(2, -1));
  EXPECT_TRUE(net->Readout->text().contains(QStringLiteral("First pick: 300.0/50.0"))) << net->Readout->text().toStdString();
  click(net->View, Qt::LeftButton, onView(net, Line{0, 90}) + QPoint(-1, 2));
  EXPECT_TRUE(net->Readout->text().contains(QStringLiteral(": 40.0°"))) << net->Readout->text().toStdString();
  // The lineation and its unfolded copy: cos a = cos 18.75 cos (60 - 53.86) = 0.9415,
  // a = 19.7.
  click(net->View, Qt::LeftButton, onView(net, Line{53.8586547984586, 18.7472372510375}));
  click(net->View, Qt::LeftButton, onView(net, Line{60, 1}));  // just inside the primitive
  EXPECT_TRUE(net->Readout->text().contains(QStringLiteral(": 19.7°"))) << net->Readout->text().toStdString();

  // A small circle of 20 degrees about the bed's pole passes through 300/70.
  typeInto(net->SmallCircleValue, QStringLiteral("300/50/20"));
  pressKey(net->SmallCircleValue, Qt::Key_Return);
  const QImage withCircle = net->View->picture();
  const QPoint through = onView(net, Line{300, 70});
  bool circleInk = false;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const QColor c = withCircle.pixelColor(through + QPoint(dx, dy));
      circleInk = circleInk || (c.red() < 90 && c.green() > 70 && c.blue() > 120);
    }
  EXPECT_TRUE(circleInk) << "the small circle is drawn through 300/70";
  click(net->ClearSmallCircles);
  EXPECT_TRUE(net->plotter().options().smallCircles.empty());

  // The statistics written on the figure: the legend gains their lines.
  const int before = inkedPixels(net->View->picture());
  click(net->StatsOnFigure);
  EXPECT_GT(inkedPixels(net->View->picture()), before);
  // The beta axis of the planes: the bed and its unfolded copy meet in its strike line.
  click(net->BetaAxis);
  EXPECT_TRUE(net->plotter().options().betaAxis);
  // Density with labelled contour lines: the choices under it open with it.
  EXPECT_FALSE(net->ContourLines->isEnabled());
  chooseTab(net->OptionPages->tabBar(), 0);
  click(net->Contours);
  chooseTab(net->OptionPages->tabBar(), 1);
  ASSERT_TRUE(net->ContourLines->isEnabled());
  click(net->ContourLines);
  click(net->Smooth);
  EXPECT_TRUE(net->plotter().options().contourLines);
  EXPECT_TRUE(net->plotter().options().exponential);
  chooseItem(net->DensityOf, 1);
  EXPECT_TRUE(net->plotter().options().lineationDensity);
  // A smaller counting cone: 2 sigma, typed.
  ASSERT_TRUE(net->KambSigma->isEnabled());
  typeInto(net->KambSigma, QStringLiteral("2"));
  pressKey(net->KambSigma, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(net->plotter().options().kambSigma, 2.0);
  // Levels of one's own; a level that is no number is said and the levels chosen meanwhile.
  typeInto(net->ContourLevels, QStringLiteral("1,2.5"));
  pressKey(net->ContourLevels, Qt::Key_Return);
  EXPECT_EQ(net->plotter().options().levels, (std::vector<double>{1, 2.5}));
  typeInto(net->ContourLevels, QStringLiteral("1,two"));
  pressKey(net->ContourLevels, Qt::Key_Return);
  EXPECT_TRUE(net->plotter().options().levels.empty());
  EXPECT_TRUE(net->Status->text().contains(QStringLiteral("Give the contour levels"))) << net->Status->text().toStdString();
  typeInto(net->ContourLevels, QStringLiteral("auto"));
  pressKey(net->ContourLevels, Qt::Key_Return);
  EXPECT_FALSE(net->Status->text().contains(QStringLiteral("contour levels")));

  // A rotation that cannot be read is said, and the data stay as they were.
  chooseItem(net->TurnChoice, 2);
  typeInto(net->TurnValue, QStringLiteral("40/15"));
  pressKey(net->TurnValue, Qt::Key_Return);
  EXPECT_EQ(net->Status->text(), QStringLiteral("Give the axis and angle as trend/plunge/angle (for example 40/15/30)."));
  EXPECT_EQ(net->plotter().sources().size(), 2u);
  typeInto(net->TurnValue, QStringLiteral("0/90/90"));
  pressKey(net->TurnValue, Qt::Key_Return);
  ASSERT_EQ(net->plotter().sources().size(), 4u);
  EXPECT_NEAR(net->plotter().sources()[3].lineations[0].trend, 53.8586547984586 + 90, 1e-6);
  EXPECT_EQ(newMessages(), QStringList{});

  // Japanese: the new captions follow.
  chooseMenu({main->menu_file, main->menu_Language}, main->menu_Japanese);
  newMessages();
  chooseMenu({main->menu_tool}, main->menu_stereonet);
  EXPECT_EQ(net->ContourLines->text(), QStringLiteral("等密度線"));
  EXPECT_EQ(net->TurnChoice->itemText(1), QStringLiteral("層理を水平に (走向/傾斜)"));
}

TEST_F(StereonetAnalysisJourney, TheStatisticsSavedAsTheCommandsCsv) {
  firstStart(englishWords());
  basicSettings(englishWords(), data(), QStringLiteral("points"));
  newMessages();
  chooseMenu({main->menu_tool}, main->menu_stereonet);
  auto* net = taskWindow<frm_Stereonet>("frm_Stereonet");
  ASSERT_TRUE(net && net->isVisible());
  // Nothing plotted yet: said, and no dialog opens.
  click(net->SaveStats);
  ASSERT_EQ(newMessages(), QStringList{QStringLiteral("There are no statistics to save: add a source first.")});
  const auto saveDialogs = [&] {
    return std::count_if(home.prompter.asked.begin(), home.prompter.asked.end(),
                         [](const auto& a) { return a.kind == QLatin1String("saveFile"); });
  };
  EXPECT_EQ(saveDialogs(), 0);

  // A bed (its pole 300/50) and two lineations of a second file.
  const QString bed = data(QStringLiteral("bed.txt")), lin = data(QStringLiteral("lin.txt"));
  ASSERT_TRUE(writeLines(bed, {QStringLiteral("30\t40")}));
  ASSERT_TRUE(writeLines(lin, {QStringLiteral("100\t60"), QStringLiteral("80\t60")}));
  answerFile(bed);
  click(net->AddPlotFile);
  answerFile(lin);
  click(net->AddPlotFile);
  click(net->AsLineations);
  ASSERT_EQ(net->StatsTable->rowCount(), 2);
  // The table shows the fabric too: the single bed has no K.
  const int kColumn = net->StatsTable->columnCount() - 5;
  ASSERT_GT(kColumn, 0);
  EXPECT_EQ(net->StatsTable->horizontalHeaderItem(kColumn)->text(), QStringLiteral("K"));
  EXPECT_EQ(net->StatsTable->item(0, kColumn)->text(), QStringLiteral("-"));

  // A name typed without its extension: the dialog adds ".csv".
  answerFile(data(QStringLiteral("season")));
  click(net->SaveStats);
  EXPECT_EQ(newMessages(), QStringList{});
  const auto linesOf = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                       : QStringList{};
  };
  const QStringList saved = linesOf(data(QStringLiteral("season.csv")));
  ASSERT_EQ(saved.size(), 3) << saved.join(QLatin1Char('\n')).toStdString();
  // One datum: no spread (a95, k), no e2 or e3, no K or C, no fold axis (and no sample of
  // planes); a plot file's trends in whatever north the file has.
  EXPECT_EQ(saved[1], QStringLiteral("bed.txt,poles,1,300.0,50.0,,,300.0,50.0,,,,,1.0000,0.0000,0.0000,,,1.0000,0.0000,0.0000"
                                     ",,,,,fewer_than_4_planes,,as in the file"));
  // 100/60 and 080/60: the mean 090/60.4 (as the command's --stats says).
  EXPECT_TRUE(saved[2].startsWith(QStringLiteral("lin.txt,lineations,2,90.0,60.4,"))) << saved[2].toStdString();
  EXPECT_TRUE(net->Status->text().contains(QStringLiteral("season.csv"))) << net->Status->text().toStdString();

  // The command's --stats-csv on the same files: the same header and numbers; only the
  // source is named by its path there.
  const QString commandCsv = data(QStringLiteral("command.csv"));
  std::vector<QByteArray> args{"vantrel", "stereonet", "--stats-csv", commandCsv.toLocal8Bit(), bed.toLocal8Bit(),
                               "--lineations", lin.toLocal8Bit()};
  std::vector<char*> argv;
  for (QByteArray& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ASSERT_EQ(runStereonetCommand(static_cast<int>(args.size()), argv.data()), 0);
  const QStringList fromCommand = linesOf(commandCsv);
  ASSERT_EQ(fromCommand.size(), saved.size());
  EXPECT_EQ(fromCommand[0], saved[0]);
  for (int i = 1; i < saved.size(); ++i)
    EXPECT_EQ(fromCommand[i].section(QLatin1Char(','), 1), saved[i].section(QLatin1Char(','), 1)) << i;

  // A folder that does not exist: said, nothing written.
  answerFile(data(QStringLiteral("no such folder/season.csv")));
  click(net->SaveStats);
  const QStringList refused = newMessages();
  ASSERT_EQ(refused.size(), 1);
  EXPECT_TRUE(refused[0].startsWith(QStringLiteral("The statistics cannot be saved: "))) << refused[0].toStdString();
  // A dialog closed without a name writes nothing and says nothing.
  answerFile(QString());
  click(net->SaveStats);
  EXPECT_EQ(newMessages(), QStringList{});

  // In Japanese the button and the dialog speak it.
  chooseMenu({main->menu_file, main->menu_Language}, main->menu_Japanese);
  newMessages();
  chooseMenu({main->menu_tool}, main->menu_stereonet);
  EXPECT_EQ(net->SaveStats->text(), QStringLiteral("CSV保存..."));
  answerFile(QString());
  click(net->SaveStats);
  ASSERT_FALSE(home.prompter.asked.empty());
  EXPECT_EQ(home.prompter.asked.back().title, QStringLiteral("統計を CSV で保存"));
}

}  // namespace
