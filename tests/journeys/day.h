#pragma once
// The steps a geologist's day is made of, each done through the windows as a user would;
// the journeys are sequences of these steps with their checks.
#include "journey.h"

#include "core/textfile.h"
#include "state/program_state.h"

#include "borings/boring_window.h"
#include "devices/tiltrak_read2.h"
#include "maps/frm_gazou_get.h"
#include "points/point_panel.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include "tiltrak_simulator.h"
#include "support/wait_until.h"

namespace vantrel::journey {

// Captions and messages a journey meets, in one language.
struct Words {
  QString language;  // the line of Language.set
  QString pleaseSetUp;
  QString pointFileWhere;
  QString registered;
};

inline const Words& japaneseWords() {
  static const Words w{QStringLiteral("Japanese"), QStringLiteral("基本設定を行なって下さい"),
                       QStringLiteral("地点登録ファイルは,[地形図フォルダ」内の[chisou_men]の中に作成されます。"),
                       QStringLiteral("It completed it.")};
  return w;
}

inline const Words& englishWords() {
  static const Words w{QStringLiteral("English"), QStringLiteral("Please Do [BasicSetting]"),
                       QStringLiteral("Position File make in [chisou_men] Folder"), QStringLiteral("It completed it.")};
  return w;
}

// One sheet corner row of the registration window: letter, degrees, minutes, seconds.
struct Corner {
  const char* letter;
  const char* deg;
  const char* min;
  const char* sec;
};

// A point as typed into the point panel.
struct PointEntry {
  QString elevation, stratum, kind, strike, dip, measurement;
};

class Day : public Journey {
 protected:
  std::unique_ptr<tiltrak_sim::Simulator> sim;
  void TearDown() override { qunsetenv("VANTREL_SERIAL_PORTS"); }

  // The boring registration window. The Tools menu holds its entry hidden, as designed; the
  // window is shown through it.
  BoringR* openBorings() {
    main->menu_bor_touroku->trigger();
    QCoreApplication::processEvents();
    auto* w = taskWindow<BoringR>("BoringR");
    if (!w || !w->isVisible()) stepFailed("the boring registration window did not open");
    return w;
  }

  // The clinometer window from the Tools menu, its memory downloaded from the simulator
  // (which answers on a pseudo-terminal the window finds as its serial port).
  Tiltrak_Read2* download(const std::vector<std::string>& memory) {
    tiltrak_sim::Options o;
    o.memory = memory;
    sim = std::make_unique<tiltrak_sim::Simulator>(o);
    if (!sim->start()) stepFailed(QStringLiteral("no pseudo-terminal"));
    qputenv("VANTREL_SERIAL_PORTS", QByteArray::fromStdString(sim->devicePath()));
    chooseMenu({main->menu_tool}, main->menu_dc_read);
    auto* w = main->findChild<Tiltrak_Read2*>();
    if (!w || !w->isVisible()) stepFailed(QStringLiteral("the clinometer window did not open"));
    click(w->Command49);
    // The window's own timers talk to the device; the simulator answers what arrives.
    test::waitUntil(
        [&] {
          sim->pump();
          return w->List1->count() >= static_cast<int>(memory.size());
        },
        test::Work::LongRun);
    if (w->List1->count() != static_cast<int>(memory.size()))
      stepFailed(QStringLiteral("%1 records listed").arg(w->List1->count()));
    return w;
  }
  // Every record of the list registered as survey points.
  void registerRecords(Tiltrak_Read2* w) {
    chooseTab(w->TabStrip1, 1);
    click(w->Command19);  // select all
    click(w->Command24);  // register
  }

  // The 3D panel from its menu, the range picked by two clicks on the map, a model made
  // under `name` in `models` and waited for.
  void makeModel(QPoint upperLeft, QPoint lowerRight, const QString& models, const QString& name) {
    chooseMenu({main->menu_3D}, main->menu_3D_make);
    if (!main->Solidum3D->isVisible()) stepFailed(QStringLiteral("the 3D panel did not open"));
    click(main->Picture1, Qt::LeftButton, upperLeft);
    click(main->Picture1, Qt::LeftButton, lowerRight);
    answerFolder(models);
    click(main->Drive9);
    typeInto(main->Text11, name);
    if (!main->Check4->isChecked()) click(main->Check4);
    click(main->Command47);
    if (!test::waitUntil([&] { return !main->model_wait.running(); }, test::Work::Process)) stepFailed(QStringLiteral("the modeller never finished"));
  }

  // The language the program folder was set up with (Language.set), then the first start:
  // the program asks for the basic settings.
  frm_main& firstStart(const Words& words) {
    writeLines(program(QStringLiteral("Language.set")), {words.language});
    frm_main& m = startProgram();
    EXPECT_EQ(newMessages(), QStringList{words.pleaseSetUp});
    EXPECT_TRUE(m.Frame2->isVisible()) << "the settings panel is shown";
    return m;
  }

  // Basic settings: the data folder chosen, a new point file made and chosen, saved.
  void basicSettings(const Words& words, const QString& folder, const QString& pointFileName) {
    answerFolder(folder);
    click(main->Drive6);
    EXPECT_EQ(main->Dir10->path(), QDir::cleanPath(folder));
    typeInto(main->Text4, pointFileName);
    click(main->Command44);
    EXPECT_EQ(newMessages(), QStringList{words.pointFileWhere});
    chooseRow(main->File11, pointFileName + QStringLiteral(".csv"));
    click(main->Command10);
    EXPECT_FALSE(main->Frame2->isVisible()) << "Save closes the settings panel";
  }

  // A generated scan (colours that change across and down, a black cross at its middle) registered by its
  // corners into the data folder through the registration window, which is closed after.
  QString registerSheet(const Words& words, const QString& sheet, const std::array<Corner, 4>& corners,
                        const QString& into = QString()) {
    const QString scans = program(QStringLiteral("scans"));
    QDir().mkpath(scans);
    QImage scan(240, 160, QImage::Format_RGB32);
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 240; ++x) scan.setPixel(x, y, qRgb(x, 96 + y, 200));
    for (int i = 0; i < 240; ++i) scan.setPixel(i, 80, qRgb(0, 0, 0));
    for (int i = 0; i < 160; ++i) scan.setPixel(120, i, qRgb(0, 0, 0));
    EXPECT_TRUE(scan.save(scans + QLatin1Char('/') + sheet + QStringLiteral(".bmp"), "BMP"));

    click(main->Main_act[7]);
    auto* g = taskWindow<frmGazouGet>("frmGazouGet");
    if (!g) stepFailed(QStringLiteral("the registration window did not open"));
    answerFolder(scans);
    click(g->Drive1);
    chooseRow(g->File1, sheet + QStringLiteral(".bmp"));
    for (size_t i = 0; i < 4; ++i) {
      typeInto(g->KIGO[i], QString::fromLatin1(corners[i].letter));
      typeInto(g->DO_IN[i], QString::fromLatin1(corners[i].deg));
      typeInto(g->FUN_IN[i], QString::fromLatin1(corners[i].min));
      typeInto(g->BYO_IN[i], QString::fromLatin1(corners[i].sec));
    }
    answerFolder(into.isEmpty() ? data() : into);
    click(g->Drive2);
    click(g->Command2);
    EXPECT_EQ(newMessages(), QStringList{words.registered});
    closeByTitleBar(g);
    return scans;
  }

  // The sheet chosen in the main window's sheet list, on the canvas.
  void openSheet(const QString& sheet) {
    chooseRow(main->List2, sheet);
    EXPECT_EQ(programState().current_sheet, sheet);
  }

  // A first start in Japanese with the point file "points" and one registered sheet, open
  // on a main window of 1200 x 900.
  frm_main& startOnSheet(const QString& sheet, const std::array<Corner, 4>& corners) {
    frm_main& m = firstStart(japaneseWords());
    basicSettings(japaneseWords(), data(), "points");
    registerSheet(japaneseWords(), sheet, corners);
    m.Picture1->window()->resize(1200, 900);
    openSheet(sheet);
    return m;
  }

  // A right click on the map, "new point" from the popup, the panel filled in and saved.
  void newPoint(QPoint at, QAction* popupItem, const PointEntry& p) {
    click(main->Picture1, Qt::RightButton, at);
    choosePopupItem(main->mnuPopup1, popupItem);
    PointPanel& panel = *main->Frame22;
    if (!panel.isVisible()) stepFailed(QStringLiteral("the point panel did not open"));
    typeInto(panel.Text14[2], p.elevation);
    typeInto(panel.Combo6, p.stratum);
    typeInto(panel.Combo7, p.kind);
    typeInto(panel.Text14[5], p.strike);
    typeInto(panel.Text14[6], p.dip);
    typeInto(panel.Text13, p.measurement);
    click(panel.Command9);
  }
};

}  // namespace vantrel::journey
