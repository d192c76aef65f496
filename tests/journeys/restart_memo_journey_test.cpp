// A day ends with a sheet open; the next start shows that sheet at once, as it was left
// (and says why not when the sheet is gone meanwhile). With the English captions the point's
// memo and photos are reached from the point panel as with the Japanese ones, in a window of
// the program's language, and the memo opens above that window.
#include "day.h"

#include "platform/opener.h"
#include "points/photo_window.h"

#include <QFile>
#include <QPushButton>
#include <QUrl>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

class RestartJourney : public Day {};

const std::array<Corner, 4> kCoast{{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}};

TEST_F(RestartJourney, TheSheetThatWasOpenOpensAgainAtTheNextStart) {
  struct Case {
    const char* what;
    bool sheetRemoved;  // the sheet's files are gone before the next start
  };
  const Case cases[] = {{"the sheet is there", false}, {"the sheet was removed meanwhile", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frm_main& m = startOnSheet("coast", kCoast);
    ASSERT_EQ(programState().current_sheet, QStringLiteral("coast"));
    ASSERT_GT(inkedPixels(m.Picture1->image()), 0);
    endProgram();
    if (c.sheetRemoved) {
      ASSERT_TRUE(QFile::remove(data("coast.BMP")) || QFile::remove(data("coast.bmp")));
      ASSERT_TRUE(QFile::remove(data("coast.set")));
    }
    frm_main& again = startProgram();
    const QStringList told = newMessages();
    if (c.sheetRemoved) {
      ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
      EXPECT_TRUE(told[0].startsWith(QString::fromUtf8("前回の終了時に開いていた地形図「coast」を開けません"))) << told[0].toStdString();
    } else {
      EXPECT_EQ(told, QStringList{});
    }
    if (c.sheetRemoved) {
      EXPECT_EQ(programState().current_sheet, QString());
      EXPECT_EQ(again.List2Text(), QString());
    } else {
      EXPECT_EQ(programState().current_sheet, QStringLiteral("coast")) << "the sheet did not open again";
      EXPECT_EQ(again.List2Text(), QStringLiteral("coast")) << "the sheet list does not show it chosen";
      EXPECT_GT(inkedPixels(again.Picture1->image()), 0) << "the map is blank until the sheet is clicked";
    }
    endProgram();
    // The next case starts from nothing.
    QDir(data()).removeRecursively();
    QDir().mkpath(data());
    for (const char* f : {"settei.ini", "open_sheet.txt", "Language.set"}) QFile::remove(program(QString::fromLatin1(f)));
  }
}

TEST_F(RestartJourney, TheMemoIsReachedWithEitherLanguagesCaptions) {
  struct Case {
    const char* language;
    QString caption;     // the panel's button
    QString title;       // the memo and photo window
    QString memoButton;  // its button that opens the memo
    QString noName;      // what it says when Register finds no point name
  };
  const Case cases[] = {{"English", QStringLiteral("Memo and photos..."), QStringLiteral("Photos and memo of a point"),
                         QStringLiteral("Memo"), QStringLiteral("Please enter the point name.")},
                        {"Japanese", QString::fromUtf8("メモ・写真..."), QString::fromUtf8("画像とテキストの登録"),
                         QString::fromUtf8("メモ入力"), QString::fromUtf8("地点名称を必ず入力して下さい。")}};
  QList<QUrl> opened;
  setDocumentOpenHook([&](const QUrl& u) {
    opened << u;
    return true;  // the desktop's editor opens it
  });
  frm_main& m = startOnSheet("coast", kCoast);
  newPoint(canvasPixel(13975500, 3566000), m.mnu_sinki, {"12", "sandstone", "bedding", "N30E", "45E", ""});
  newMessages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    if (QString::fromLatin1(c.language) == QLatin1String("English")) chooseMenu({m.menu_file, m.menu_Language}, m.menu_English);
    else chooseMenu({m.menu_file, m.menu_Language}, m.menu_Japanese);
    click(m.Picture1, Qt::RightButton, canvasPixel(13975500, 3566000));
    choosePopupItem(m.mnuPopup1, m.mnu_henkou);
    PointPanel& panel = *m.Frame22;
    ASSERT_TRUE(panel.isVisible());
    auto* memo = panel.Frame6->findChild<QPushButton*>(QStringLiteral("MemoButton"));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isVisible()) << "no way to the memo with these captions";
    EXPECT_EQ(memo->text(), c.caption);
    click(memo);
    auto* photos = taskWindow<frm_sel_picture>("frm_sel_picture");
    ASSERT_TRUE(photos && photos->isVisible()) << "the memo and photo window did not open";
    EXPECT_EQ(photos->media_point_name, panel.Text14[7]->text());
    // The window, its memo and its messages in the program's language.
    EXPECT_EQ(photos->windowTitle(), c.title);
    EXPECT_EQ(photos->Command7->text(), c.memoButton);
    opened.clear();
    click(photos->Command7);
    ASSERT_EQ(opened.size(), 1) << "the memo did not open";
    EXPECT_TRUE(opened[0].toLocalFile().endsWith("/image/" + panel.Text14[7]->text() + ".txt")) << opened[0].toString().toStdString();
    typeInto(photos->Text1, "");
    click(photos->Command5);
    EXPECT_EQ(newMessages(), QStringList{c.noName});
    closeByTitleBar(photos);
    click(panel.Command22);
  }
  setDocumentOpenHook(nullptr);
}

}  // namespace
