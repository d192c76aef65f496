// Journey: the geologist's structure on the stereonet. Records downloaded from the
// clinometer are plotted from the clinometer window's button; the survey's points and a
// stereonet plot file are added in the stereonet window reached from the tool menu; the
// numbers are copied and the picture saved; the language changes; no source file changes.
#include "day.h"

#include "core/igrf.h"
#include "core/textfile.h"
#include "devices/tiltrak_read2.h"
#include "platform/modules.h"
#include "stereonet/attitude_lines.h"
#include "stereonet/frm_stereonet.h"
#include "stereonet/stereonet_output.h"
#include "tiltrak_simulator.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTimer>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

class StereonetJourney : public Day {};

TEST_F(StereonetJourney, RecordsPointsAndPlotFileOnOneNetSavedAndCopied) {
  firstStart(japaneseWords());
  basicSettings(japaneseWords(), data(), QStringLiteral("points"));
  newMessages();
  // The survey so far: three bedding planes, one with a two-letter dip, one unreadable.
  ASSERT_TRUE(writeLines(pointFile(QStringLiteral("points.csv")),
                         {test::attitudeLine(13945000, 3539000, "A層", "層理", "N30E", "45SE"),
                          test::attitudeLine(13945100, 3539100, "A層", "層理", "N40E", "50SE"),
                          test::attitudeLine(13945200, 3539200, "B層", "層理", "N30E", "4x5")}));

  // The clinometer's memory: planes, every fifth record a lineation, and record 3 one too.
  std::vector<std::string> memory;
  for (int i = 1; i <= 12; ++i) memory.push_back(tiltrak_sim::Simulator::recordLine(i));
  memory[2] = "3,L,N10E,30E,3,S20W,25N,2008/10/26 02:30:00,1,0,0,V,,,,";
  Tiltrak_Read2* clino = download(memory);
  chooseTab(clino->TabStrip1, 1);
  // Nothing selected: the button says what to do.
  click(clino->CommandStereonet);
  EXPECT_EQ(newMessages(), QStringList{QStringLiteral("ステレオネットに表示する記録を選択して下さい。")});
  click(clino->Command19);  // select all
  click(clino->CommandStereonet);
  auto* net = taskWindow<frm_Stereonet>("frm_Stereonet");
  ASSERT_TRUE(net && net->isVisible()) << "the stereonet window opens";
  ASSERT_EQ(net->entries().size(), 1u);
  const auto& records = net->entries()[0].source;
  EXPECT_EQ(records.name, QStringLiteral("Tiltrak"));
  EXPECT_EQ(records.planes.size(), 12u);
  EXPECT_EQ(records.lineations.size(), 3u);  // records 3, 5 and 10
  EXPECT_EQ(net->StatsTable->rowCount(), 2);  // poles and lineations of the records
  EXPECT_EQ(newMessages(), QStringList{});
  // A stereonet plot file with a line another program spoiled.
  const QString plotFile = data(QStringLiteral("structure.txt"));
  ASSERT_TRUE(writeLines(plotFile, {QStringLiteral("30\t40\tL\t001\t{Star\t20\t-1\t4\t0\t-1\tRGB[0,0,255]\tRGB[0,0,0]}"),
                                    QStringLiteral("thirty\tforty"),
                                    QStringLiteral("210\t60\tL\t002\t{Rect\t12\t-1\t4\t0\t-1\tRGB[0,128,0]\tRGB[0,0,0]}")}));
  const Tree before = everything();

  // The survey's points, from the window reached from the tool menu.
  chooseMenu({main->menu_tool}, main->menu_stereonet);
  EXPECT_TRUE(net->isVisible());
  const int inkBefore = inkedPixels(net->View->picture());
  click(net->AddPoints);
  // The point that cannot be read is named by its line.
  EXPECT_EQ(newMessages(),
            QStringList{QStringLiteral("1 点の姿勢が読めないため描いていません:\npoints.csv 3行目: 傾斜「4x5」が読めません")});
  ASSERT_EQ(net->entries().size(), 2u);
  const auto& points = net->entries()[1].source;
  ASSERT_EQ(points.planes.size(), 2u);
  // N30E 45SE dips to the south-east, in true north as the map draws it.
  const auto declination = modFunction::GetDeclination(35.39, 139.45);
  ASSERT_TRUE(declination);
  EXPECT_NEAR(points.planes[0].dipDirection, 120 + *declination, 1e-9);
  EXPECT_EQ(points.unreadable, 1);
  EXPECT_GT(inkedPixels(net->View->picture()), inkBefore);
  EXPECT_TRUE(net->Status->text().contains(QStringLiteral("読めない姿勢 1 件"))) << net->Status->text().toStdString();

  answerFile(plotFile);
  click(net->AddPlotFile);
  const QStringList said = newMessages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].contains(QStringLiteral("structure.txt: 行 2"))) << said[0].toStdString();
  ASSERT_EQ(net->entries().size(), 3u);
  EXPECT_EQ(net->entries()[2].source.planes.size(), 2u);

  // Density shading on: more of the net is inked.
  const int inkNoContours = inkedPixels(net->View->picture());
  click(net->Contours);
  EXPECT_GT(inkedPixels(net->View->picture()), inkNoContours);

  // The numbers copied as a table.
  click(net->CopyStats);
  const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(copied.size(), 1 + net->StatsTable->rowCount());
  EXPECT_TRUE(copied[0].startsWith(QStringLiteral("データ元\t種類\tn\t平均")));
  EXPECT_TRUE(copied.last().startsWith(QStringLiteral("structure.txt\t面構造の極\t2\t")));

  // The picture saved under a name typed without its extension.
  answerFile(data(QStringLiteral("net")));
  click(net->SavePicture);
  EXPECT_EQ(QImage(data(QStringLiteral("net.png"))).size(), stereonet::kPrintPixels);
  EXPECT_EQ(newMessages(), QStringList{});

  // Printing goes through its seam.
  int printed = 0;
  stereonet::setPrintSeam([&](stereonet::Plotter&, QWidget* parent) {
    ++printed;
    EXPECT_EQ(parent, net);
    return true;
  });
  click(net->PrintPicture);
  stereonet::setPrintSeam({});
  EXPECT_EQ(printed, 1);

  // The real printing, from its module: Qt's print dialog opens above the stereonet window;
  // cancelled, nothing is printed and nothing is said but the status line.
  QWidget* dialogParent = nullptr;
  QTimer::singleShot(0, [&] {
    if (QWidget* d = QApplication::activeModalWidget()) {
      dialogParent = d->parentWidget();
      QTest::keyClick(d, Qt::Key_Escape);
    }
  });
  click(net->PrintPicture);
  EXPECT_EQ(dialogParent, net);
  EXPECT_EQ(net->Status->text(), QStringLiteral("印刷しませんでした。"));
  EXPECT_EQ(newMessages(), QStringList{});
  // Without the module the print says why.
  setModuleCandidatesForTests(kPrintModule, {data(QStringLiteral("libvantrel_print.so"))});
  click(net->PrintPicture);
  setModuleCandidatesForTests(kPrintModule, {});
  const QStringList noModule = newMessages();
  ASSERT_EQ(noModule.size(), 1);
  EXPECT_TRUE(noModule[0].startsWith(QStringLiteral("印刷のモジュールを読み込めません: "))) << noModule[0].toStdString();
  EXPECT_EQ(net->Status->text(), QStringLiteral("印刷しませんでした。"));

  // A file given by another part of the program, through the registry and the invokable.
  QWidget* shown = main->windows().show(QStringLiteral("frm_Stereonet"));
  bool added = false;
  ASSERT_TRUE(QMetaObject::invokeMethod(shown, "addPlotFile", Q_RETURN_ARG(bool, added),
                                        Q_ARG(QString, data(QStringLiteral("missing.txt")))));
  EXPECT_FALSE(added);
  EXPECT_EQ(newMessages(), QStringList{QStringLiteral("ステレオネットファイルを読めません: ") + data(QStringLiteral("missing.txt"))});

  // The stereonet read its sources and wrote only the picture.
  EXPECT_EQ(changes(before, everything()), QStringList{QStringLiteral("+data/net.png")});

  // English: the menu item and the window's captions follow.
  chooseMenu({main->menu_file, main->menu_Language}, main->menu_English);
  newMessages();
  EXPECT_EQ(main->menu_stereonet->text(), QStringLiteral("Stereonet"));
  chooseMenu({main->menu_tool}, main->menu_stereonet);
  EXPECT_EQ(net->windowTitle(), QStringLiteral("Stereonet"));
  EXPECT_EQ(net->AddPoints->text(), QStringLiteral("Add points"));
  EXPECT_EQ(net->StatsTable->horizontalHeaderItem(0)->text(), QStringLiteral("Source"));

}

TEST_F(StereonetJourney, NothingToPlotIsSaidAndNothingIsWritten) {
  firstStart(japaneseWords());
  basicSettings(japaneseWords(), data(), QStringLiteral("empty"));
  newMessages();
  chooseMenu({main->menu_tool}, main->menu_stereonet);
  auto* net = taskWindow<frm_Stereonet>("frm_Stereonet");
  ASSERT_TRUE(net && net->isVisible());
  EXPECT_EQ(net->Status->text(), QStringLiteral("データ元がありません。点, ステレオネットファイル, 記録を追加して下さい。"));
  const Tree before = everything();

  // A point file with no attitude in it.
  click(net->AddPoints);
  EXPECT_EQ(newMessages(),
            QStringList{QStringLiteral("描ける姿勢のある点がありません (点ファイルと絞り込みを確かめて下さい)。")});
  // Points inside a range asked for before any range was picked on the map.
  click(net->InRange);
  ASSERT_TRUE(net->InRange->isChecked());
  const size_t sources = net->entries().size();
  click(net->AddPoints);
  const QStringList noRange = newMessages();
  ASSERT_EQ(noRange.size(), 1);
  EXPECT_TRUE(noRange[0].startsWith(QStringLiteral("範囲が指定されていません。"))) << noRange[0].toStdString();
  EXPECT_EQ(net->entries().size(), sources);

  // A file that is no stereonet plot file at all.
  const QString letter = data(QStringLiteral("letter.txt"));
  ASSERT_TRUE(writeLines(letter, {QStringLiteral("Dear colleague,"), QStringLiteral("the samples are on their way.")}));
  const Tree withLetter = everything();
  answerFile(letter);
  click(net->AddPlotFile);
  EXPECT_EQ(newMessages(), QStringList{QStringLiteral("ステレオネットファイルとして読める行がありません: ") + letter});
  EXPECT_EQ(net->entries().size(), sources);

  // Two selections of records are two sources, told apart.
  net->addRecordLines({QStringLiteral("7,P,N30E,45SE,0,  ,  ,2008/06/05 14:03,A,0,0,N23E,45SE,0,  ,  ,-7,,,,,-7")},
                      QStringLiteral("Tiltrak"));
  net->addRecordLines({QStringLiteral("8,P,N40E,40SE,0,  ,  ,2008/06/05 14:04,A,0,0,N33E,40SE,0,  ,  ,-7,,,,,-7")},
                      QStringLiteral("Tiltrak"));
  EXPECT_EQ(net->entries()[sources].source.name, QStringLiteral("Tiltrak"));
  EXPECT_EQ(net->entries()[sources + 1].source.name, QStringLiteral("Tiltrak (2)"));

  // A picture asked for in a format the window cannot write: said, nothing written.
  answerFile(data(QStringLiteral("net.bmp")));
  click(net->SavePicture);
  const QStringList refused = newMessages();
  ASSERT_EQ(refused.size(), 1);
  EXPECT_TRUE(refused[0].contains(QStringLiteral(".png, .svg, .pdf"))) << refused[0].toStdString();
  // A save dialog closed without a name does nothing.
  answerFile(QString());
  click(net->SavePicture);
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(changes(withLetter, everything()), QStringList{});
  EXPECT_EQ(changes(before, withLetter), QStringList{QStringLiteral("+data/letter.txt")});
}

TEST_F(StereonetJourney, PointsInsideARangePickedOnTheMap) {
  frm_main& m = startOnSheet("coast",
                             {{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}});
  newMessages();
  ASSERT_TRUE(writeLines(pointFile(QStringLiteral("points.csv")),
                         {test::attitudeLine(13975200, 3566500, "A層", "層理", "N30E", "45SE"),
                          test::attitudeLine(13975300, 3566400, "A層", "層理", "N40E", "50SE"),
                          test::attitudeLine(13975800, 3565700, "A層", "層理", "N10W", "30W")}));
  chooseMenu({m.menu_tool}, m.menu_stereonet);
  auto* net = taskWindow<frm_Stereonet>("frm_Stereonet");
  ASSERT_TRUE(net && net->isVisible());
  click(net->PickRange);
  EXPECT_TRUE(net->InRange->isChecked());
  // The range's corners clicked on the map: the two points to the north-west inside it.
  click(m.Picture1, Qt::LeftButton, canvasPixel(13975100, 3566600));
  click(m.Picture1, Qt::LeftButton, canvasPixel(13975500, 3566200));
  ASSERT_TRUE(m.rangePick().second.set) << "the map took the range";
  click(net->AddPoints);
  EXPECT_EQ(newMessages(), QStringList{});
  ASSERT_EQ(net->entries().size(), 1u);
  const auto& inRange = net->entries()[0].source;
  EXPECT_TRUE(inRange.name.endsWith(QStringLiteral("[範囲内]"))) << inRange.name.toStdString();
  ASSERT_EQ(inRange.planes.size(), 2u);
  // N40E 50SE, in true north as the map draws it.
  const auto declination = modFunction::GetDeclination(35.664, 139.753);
  ASSERT_TRUE(declination);
  EXPECT_NEAR(inRange.planes[1].dipDirection, 130 + *declination, 1e-9);
  // Without the range: all three.
  click(net->InRange);
  click(net->AddPoints);
  ASSERT_EQ(net->entries().size(), 2u);
  EXPECT_EQ(net->entries()[1].source.planes.size(), 3u);
}

}  // namespace
