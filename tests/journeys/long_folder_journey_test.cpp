// Journey: a survey kept deep in the disk (a path of about 300 characters through Japanese
// folder names). The windows show its folders cut to their width, and every file the day
// reads or writes is in the whole folder; the settings keep the whole path.
#include "day.h"

#include "devices/route_choice.h"

using namespace vantrel;
using namespace vantrel::journey;

namespace {

// Where a path label shows more than its width or lies beyond its window; "" when it fits.
QString outOfRoom(const PathLabel* l) {
  const QWidget* top = l->window();
  const QRect r(l->mapTo(top, QPoint(0, 0)), l->size());
  if (!top->rect().contains(r)) return l->objectName() + QStringLiteral(" beyond its window");
  const int need = l->fontMetrics().horizontalAdvance(l->text());
  if (need > l->contentsRect().width())
    return QStringLiteral("%1 needs %2 px, has %3").arg(l->objectName()).arg(need).arg(l->contentsRect().width());
  return QString();
}

class LongFolderJourney : public Day {};

TEST_F(LongFolderJourney, EveryWindowWorksInTheWholeFolderAndShowsItCut) {
  const QString survey = test::makeLongFolder(data("surveys"));
  ASSERT_GE(survey.size(), 300);
  QDir().mkpath(survey + "/chisou_men/gps");
  ASSERT_TRUE(writeLines(survey + "/chisou_men/gps/PDA1_20080301.txt", {"x"}));

  frm_main& m = firstStart(japaneseWords());
  basicSettings(japaneseWords(), survey, "points");
  const QStringList settei = cp932Lines(program("settei.ini"));
  ASSERT_EQ(settei.size(), 27);
  EXPECT_EQ(settei[2], survey) << "the data folder is kept whole";
  EXPECT_EQ(settei[24], survey) << "the map folder is kept whole";
  EXPECT_EQ(m.Label11->path(), survey);
  EXPECT_NE(m.Label11->text(), survey);
  EXPECT_EQ(outOfRoom(m.Label11), QString());

  // The boring window makes its new point file in the whole folder.
  BoringR* b = openBorings();
  EXPECT_EQ(b->Label3->path(), survey + "/chisou_men");
  EXPECT_EQ(outOfRoom(b->Label3), QString());
  typeInto(b->Text1, "borings");
  click(b->Command1);
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_TRUE(QFileInfo(survey + "/chisou_men/borings.csv").isFile());
  closeByTitleBar(b);

  // The route window keeps its choice there.
  chooseMenu({m.menu_keiro}, m.mnu_Mobrix);
  auto* r = taskWindow<frm_keiro>("frm_keiro");
  ASSERT_TRUE(r && r->isVisible());
  EXPECT_EQ(r->Label2->path(), survey + "/chisou_men");
  EXPECT_EQ(outOfRoom(r->Label2), QString());
  chooseRow(r->File1, "PDA1_20080301.txt");
  click(r->Command1);
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(cp932Lines(survey + "/chisou_men/keiro_out.dat"), QStringList{"PDA1_20080301.txt"});
  closeByTitleBar(r);

  // The next start reads the whole folder back.
  endProgram();
  frm_main& again = startProgram();
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(again.Label11->path(), survey);
  EXPECT_EQ(QDir::cleanPath(programState().data_folder), QDir::cleanPath(survey));
  EXPECT_EQ(cp932Lines(program("settei.ini")), settei) << "the settings file is as it was";
}

}  // namespace
