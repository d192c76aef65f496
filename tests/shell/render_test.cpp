// The main window drawn offscreen in each language. The images are written beside the test
// program (shell_render/*.png) so anyone can look at them.
#include "shell_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMenuBar>

using namespace vantrel;

namespace {

// An empty fixture, so these tests get their own suite name while using the ShellTest start-up and
// temporary home.
class Render : public test::ShellTest {};

// Holds one language's expected visible texts: menu bar titles, File menu entries in menu order,
// and the eight tooltips in the order the test reads them.
struct Expected {
  const char* language;
  QStringList bar;
  QStringList file;
  QStringList tips;  // Main_act(7), (8), (0), Command5, Command19, Command16, Command17, Command18
};

// Keeps only visible, non-separator actions in their menu order, so hidden entries do not count
// and the list comparison is order-sensitive.
QStringList visibleTexts(const QList<QAction*>& actions) {
  QStringList out;
  for (QAction* a : actions)
    if (a->isVisible() && !a->isSeparator()) out << a->text();
  return out;
}

}  // namespace

TEST_F(Render, MainWindowInEachLanguage) {
  const Expected cases[] = {
      {"English",
       {"file", "tool", "3D Setting", "Help"},
       // Our own GIS export sits under Image Save in both languages.
       {"BasicSetting", "Arbitrariness MAP Addition", "Image Save", "Export to GIS", "Import from GIS", "Language Set", "End"},
       {"Arbitrariness MAP Addition", "Topographical map latitude longitude change",
        "Preserve the range of the display. ", "It registers 3D model specifying the range. ",
        "The range of specification is expanded. ", "Expansion", "Reduction", "Return it to an initial size"}},
      {"Japanese",
       {QString::fromUtf8("ファイル"), QString::fromUtf8("ツール"), QString::fromUtf8("３D設定"),
        QString::fromUtf8("経路表示選択設定"), QString::fromUtf8("ヘルプ")},
       {QString::fromUtf8("基本設定"), QString::fromUtf8("Web地形図の取り込み"), QString::fromUtf8("数値地図CD追加"),
        QString::fromUtf8("任意地形図追加"), QString::fromUtf8("画像保存"), QString::fromUtf8("GISデータ書き出し"),
        QString::fromUtf8("GISから取り込み"), "Language Set",
        QString::fromUtf8("終了")},
       {QString::fromUtf8("画像登録"), QString::fromUtf8("画像登録情報編集"),
        QString::fromUtf8("表示画面範囲を保存します。"), QString::fromUtf8("範囲を指定してＳｏｌｉｄｕｍ３Ｄモデル登録"),
        QString::fromUtf8("範囲を指定して拡大"), QString::fromUtf8("拡大"), QString::fromUtf8("縮小"),
        QString::fromUtf8("初期の大きさに戻す")}},
  };
  // mkpath makes the folder if it is absent and succeeds if it already exists, so repeated runs
  // overwrite the same PNGs.
  const QString outDir = QCoreApplication::applicationDirPath() + "/shell_render";
  QDir().mkpath(outDir);
  for (const Expected& c : cases) {
    // Language.set is written before start(), so the window reads this language as it is built.
    writeText("Language.set", QByteArray(c.language) + "\r\n");
    frm_main& m = start();
    m.resize(1024, 768);
    m.show();
    m.Form_Activate();  // the first start: the settings panel comes up
    // Lets layout and pending paint events settle before the menus are read and the window is
    // grabbed.
    QApplication::processEvents();
    EXPECT_EQ(visibleTexts(m.menuBar()->actions()), c.bar) << c.language;
    EXPECT_EQ(visibleTexts(m.menu_file->actions()), c.file) << c.language;
    const QStringList tips = {m.Main_act[7]->toolTip(), m.Main_act[8]->toolTip(), m.Main_act[0]->toolTip(),
                              m.Command5->toolTip(),    m.Command19->toolTip(),   m.Command16->toolTip(),
                              m.Command17->toolTip(),   m.Command18->toolTip()};
    EXPECT_EQ(tips, c.tips) << c.language;

    const QImage image = m.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The grab is in device pixels: a 1024×768 window at a ratio of 2 gives a 2048×1536 image.
    EXPECT_EQ(image.size(), m.size() * m.devicePixelRatio());
    // The canvas area is blank white where no panel covers it.
    const QPoint inCanvas = m.Picture1->mapTo(&m, QPoint(m.Picture1->width() - 20, m.Picture1->height() - 20));
    EXPECT_EQ(image.pixelColor(inCanvas), QColor(Qt::white)) << c.language;
    EXPECT_TRUE(image.save(outDir + "/frm_main_" + QString::fromLatin1(c.language) + ".png"));
    // Hides this window before the loop starts the next language.
    m.hide();
  }
}

// The three picture buttons carry images of their own: each differs from the others, and a
// disabled one is drawn grey.
TEST_F(Render, PictureButtonsShowTheirImages) {
  frm_main& m = start();
  m.resize(1024, 768);
  m.show();
  QApplication::processEvents();
  QList<QImage> shots;
  // The order 7, 8, 0 matches the order of the first three tooltips in Expected.
  for (int i : {7, 8, 0}) {
    QToolButton* b = m.Main_act[static_cast<size_t>(i)];
    const QImage shot = b->grab().toImage();
    // The pixel at (1,1) is taken as the button's face colour; every pixel that differs from it
    // counts as ink.
    const QColor face = shot.pixelColor(1, 1);
    int inked = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) inked += shot.pixelColor(x, y) != face;
    // More than an eighth of the button must be ink: a 24×24 grab has 576 pixels and needs at
    // least 73 of them inked.
    EXPECT_GT(inked, shot.width() * shot.height() / 8) << "Main_act(" << i << ")";
    // Each shot is compared with every earlier one, so all three images differ pairwise.
    for (const QImage& other : shots) EXPECT_NE(shot, other) << "Main_act(" << i << ")";
    shots << shot;

    const QImage normal = b->icon().pixmap(16, QIcon::Normal).toImage();
    const QImage disabled = b->icon().pixmap(16, QIcon::Disabled).toImage();
    ASSERT_FALSE(normal.isNull());
    EXPECT_NE(normal, disabled) << "Main_act(" << i << ")";
    bool grey = true;
    for (int y = 0; y < disabled.height(); ++y)
      for (int x = 0; x < disabled.width(); ++x) {
        const QColor c = disabled.pixelColor(x, y);
        // Fully transparent pixels are skipped; a visible pixel counts as grey only when its red,
        // green and blue values are equal.
        if (c.alpha() > 0 && (c.red() != c.green() || c.green() != c.blue())) grey = false;
      }
    EXPECT_TRUE(grey) << "Main_act(" << i << ")";
  }
}
