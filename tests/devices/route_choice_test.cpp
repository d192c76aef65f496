// The route windows store the files chosen in their lists in keiro_out.dat and
// keiro_out2.dat, and show the stored choice when they open.
#include "devices/route_choice.h"
#include "points/route_logs.h"

#include "core/textfile.h"
#include "support/test_env.h"
#include "state/program_state.h"
#include "state/user_folder.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

// Each test runs in a temporary home. The data folder is placed under it, with chisou_men as the
// folder holding the stored lists.
class RouteWindows : public ::testing::Test {
 protected:
  test::TempHome home;
  QString data() const { return home.file(QStringLiteral("data")); }
  QString listFolder() const { return data() + "/chisou_men"; }
};

TEST_F(RouteWindows, MobrixChoiceIsStoredAndShownAgain) {
  // Only the .txt files appear in the list, and d.csv is left out.
  for (const char* n : {"a.txt", "b.txt", "c.txt", "d.csv"}) test::writeFileBytes(listFolder() + "/gps/" + n, "1,2,0\r\n");
  // The stored list holds a duplicate, a name differing only in case, and a missing file. Only the
  // exact existing name is selected, and only once.
  test::writeFileBytes(listFolder() + "/keiro_out.dat", "b.txt\r\nb.txt\r\nC.TXT\r\ngone.txt\r\n");
  frm_keiro w(data());
  EXPECT_EQ(w.windowTitle(), QStringLiteral("経路データ表示選択設定"));
  EXPECT_EQ(w.Label2->path(), listFolder());
  EXPECT_EQ(w.File1->names(), (QStringList{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(w.File1->selectedNames(), QStringList{"b.txt"}) << "exact names only, once";
  w.show();
  // Control-click adds a.txt to the selection. Command1 then writes the selected names in list
  // order.
  QTest::mouseClick(w.File1->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    w.File1->visualItemRect(w.File1->item(0)).center());
  QTest::mouseClick(w.Command1, Qt::LeftButton);
  EXPECT_EQ(test::fileBytes(listFolder() + "/keiro_out.dat"), QByteArray("a.txt\r\nb.txt\r\n"));
  // The map's route drawing reads the same list.
  EXPECT_EQ(mobrixRouteFiles(data()), (QStringList{listFolder() + "/gps/a.txt", listFolder() + "/gps/b.txt"}));
  // Saving after Command3 writes an empty list, so Command3 leaves no name selected.
  QTest::mouseClick(w.Command3, Qt::LeftButton);
  QTest::mouseClick(w.Command1, Qt::LeftButton);
  EXPECT_EQ(test::fileBytes(listFolder() + "/keiro_out.dat"), QByteArray());
}

// A data folder deep in the disk: the window shows its list folder cut to its width, and reads
// and writes the list in the whole folder.
TEST_F(RouteWindows, ALongDataFolderIsShownCutAndUsedWhole) {
  const QString data = test::makeLongFolder(home.file("surveys"));
  const QString list = data + "/chisou_men";
  for (const char* n : {"a.txt", "b.txt"}) test::writeFileBytes(list + "/gps/" + n, "1,2,0\r\n");
  test::writeFileBytes(list + "/keiro_out.dat", "b.txt\r\n");
  frm_keiro w(data);
  w.show();
  EXPECT_EQ(w.File1->selectedNames(), QStringList{"b.txt"}) << "the stored choice is read from the whole folder";
  EXPECT_EQ(w.Label2->path(), list);
  EXPECT_EQ(w.Label2->toolTip(), list);
  // The label's text is shortened to fit its width, while path() and the tooltip keep the full
  // folder.
  EXPECT_NE(w.Label2->text(), list);
  EXPECT_LE(w.Label2->fontMetrics().horizontalAdvance(w.Label2->text()), w.Label2->contentsRect().width());
  EXPECT_TRUE(w.rect().contains(w.Label2->geometry()));

  QTest::mouseClick(w.File1->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    w.File1->visualItemRect(w.File1->item(0)).center());
  QTest::mouseClick(w.Command1, Qt::LeftButton);
  // Saving under the long folder raises no message.
  EXPECT_EQ(home.prompter.messages(), QStringList());
  EXPECT_EQ(test::fileBytes(list + "/keiro_out.dat"), QByteArray("a.txt\r\nb.txt\r\n"));
  EXPECT_EQ(mobrixRouteFiles(data), (QStringList{list + "/gps/a.txt", list + "/gps/b.txt"}));
}

TEST_F(RouteWindows, MissingRouteFolderListsNothing) {
  QDir().mkpath(listFolder());
  frm_keiro w(data());
  // A list folder without a gps folder gives an empty list and no error.
  EXPECT_EQ(w.File1->count(), 0);
}

TEST_F(RouteWindows, NoDataFolderWritesNoList) {
  // With no data folder, saving shows one message. It writes no list, not even relative to the
  // working folder.
  frm_keiroNMEA w{QString()};
  QTest::mouseClick(w.Command1, Qt::LeftButton);
  EXPECT_EQ(home.prompter.messages().size(), 1);
  EXPECT_FALSE(QFile::exists(QStringLiteral("chisou_men/keiro_out2.dat")));
}

TEST_F(RouteWindows, NmeaChoiceStoresFullPaths) {
  const QString logs = home.file(QStringLiteral("logs"));
  test::writeFileBytes(logs + "/walk.nmea", "$GPGGA\r\n");
  test::writeFileBytes(logs + "/other.nmea", "$GPGGA\r\n");
  QDir().mkpath(listFolder());
  // The NMEA list stores full paths, not names, since the logs may lie outside the data folder.
  test::writeFileBytes(listFolder() + "/keiro_out2.dat", (logs + "/walk.nmea\r\n").toUtf8());
  frm_keiroNMEA w(data());
  EXPECT_EQ(w.windowTitle(), QStringLiteral("GPS(NMEA形式)経路データ表示選択設定"));
  w.Dir1->setPath(logs);
  // Even the folder holding the stored file comes up with nothing selected after the change.
  EXPECT_TRUE(w.File1->selectedNames().isEmpty()) << "a change of folder drops the selection";
  ASSERT_TRUE(w.File1->selectName(QStringLiteral("walk.nmea")));
  QTest::mouseClick(w.Command1, Qt::LeftButton);
  EXPECT_EQ(test::fileBytes(listFolder() + "/keiro_out2.dat"), (logs + "/walk.nmea\r\n").toUtf8());
  EXPECT_EQ(nmeaLogFiles(data()), QStringList{logs + "/walk.nmea"});
  // fullPath joins the folder currently shown in Dir1 with the given name.
  EXPECT_EQ(w.fullPath(QStringLiteral("x")), logs + "/x");
}

TEST_F(RouteWindows, NmeaWindowOpensOnTheStoredChoiceInItsStartFolder) {
  // The window starts in the data folder and selects the stored choice there.
  programState().data_folder = data();
  test::writeFileBytes(data() + "/b.nmea", "x");
  test::writeFileBytes(data() + "/a.nmea", "x");
  ASSERT_EQ(userFolder(), data());
  QDir().mkpath(listFolder());
  test::writeFileBytes(listFolder() + "/keiro_out2.dat", (data() + "/b.nmea\r\n").toUtf8());
  frm_keiroNMEA w(data());
  EXPECT_EQ(w.File1->selectedNames(), QStringList{"b.nmea"});
}

}  // namespace
