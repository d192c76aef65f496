// The map's mouse modes on the real main window, driven by QMouseEvents sent to the canvas:
// the rectangle zoom, the section line and danmen.dat, the range pick into the 3D panel
// and the export window, opening a point's link (with a stand-in viewer that records its
// arguments and folder), the pointer readout, line and area input, and the geologic map
// of a model drawn with the points.
#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/program_folder.h"
#include "interaction/dms.h"
#include "interaction/section_file.h"
#include "pda/chikeizu_sel.h"
#include "platform/opener.h"
#include "platform/twips.h"
#include "points/point_panel.h"
#include "points/point_record.h"
#include "points/point_table.h"
#include "shell_fixture.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtEndian>

#include <cstring>

using namespace vantrel;

namespace {

// One unit is 1/100000 of a degree, so {13981000, 3571000} means 139.81 E, 35.71 N.
struct Place {
  double x, y;  // degrees x 100000
};

// Each test replaces the document opener and the program launcher with recorders. As a result,
// clicks on links open nothing: opened collects the URLs and launched collects the program paths.
class MapModes : public test::ShellTest {
 protected:
  // Set by ready(); pointFile() and the memo path in the link test depend on it, so ready() must
  // run first.
  QString maps;
  QList<QUrl> opened;
  QStringList launched;  // every program start asked for

  void SetUp() override {
    // Returning true reports the document as opened, so the window treats the open as having
    // succeeded.
    setDocumentOpenHook([this](const QUrl& u) {
      opened << u;
      return true;
    });
    setLaunchObserver([this](const QString& program, const QStringList&) { launched << program; });
  }
  // Clears both hooks, so lambdas that capture this fixture are not called after it is gone.
  void TearDown() override {
    setDocumentOpenHook(nullptr);
    setLaunchObserver(nullptr);
  }

  QString pointFile() const { return maps + "/chisou_men/points.csv"; }

  // A record with boundary 1 at the given position. It uses "○" as its symbol unless the caller
  // names another, such as 範囲 for an area.
  static PointRecord point(Place p, const QString& link, const QString& number, const QString& symbol = "○") {
    PointRecord r;
    r.boundary = 1;
    r.x = p.x;
    r.y = p.y;
    r.number = number;
    r.link = link;
    r.symbol = symbol;
    return r;
  }
  // Each record is formatted, converted to CP932 and ended with CRLF, and the whole file is
  // written at once. An empty list leaves an empty points.csv.
  void writePoints(const std::vector<PointRecord>& records) {
    QByteArray bytes;
    for (const PointRecord& r : records) bytes += toCp932(formatPointLine(r)) + "\r\n";
    test::writeFileBytes(pointFile(), bytes);
  }

  // Settings saved on a first start (Japanese), sheet 533946 opened on a 1000 x 800 canvas.
  frm_main& ready(const std::vector<PointRecord>& records = {}, const char* language = "Japanese") {
    // The folder and its points.csv are written before the start, so the start reads these records
    // into the point table.
    maps = makeMapFolder("maps", {"points.csv"});
    writePoints(records);
    frm_main& m = startWithSheet533946(maps, QStringLiteral("533946"), language);
    openSheetOnCanvas(m, QStringLiteral("533946"));
    EXPECT_EQ(programState().current_sheet, QString("533946"));
    // Clears what the start asked, so messages() holds only what the test itself causes.
    home.prompter.asked.clear();
    return m;
  }

  // The canvas pixel of a map position.
  QPoint pixelOf(frm_main& m, Place p) { return ShellTest::pixelOf(m, p.x, p.y); }
  // The map position under a pixel.
  Place placeOf(frm_main& m, QPoint at) {
    // Converts the pixel to twips and asks map_view.henkan_M. X and Y are the map position; mx and
    // my (the metre values the readout shows) are discarded.
    double X = 0, Y = 0, mx = 0, my = 0;
    m.map_view.henkan_M(pxToTwips(at.x()), pxToTwips(at.y()), X, Y, mx, my);
    return {X, Y};
  }

  // Sends the event straight to the canvas with canvas-local coordinates, so no window hit-testing
  // or mouse grab is involved (compare TopLevelMouse).
  void send(frm_main& m, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), m.Picture1->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(m.Picture1, &e);
  }
  void move(frm_main& m, QPoint at, Qt::MouseButtons held = Qt::NoButton) {
    send(m, QEvent::MouseMove, at, Qt::NoButton, held);
  }
  // The pointer moves there, then one click.
  void click(frm_main& m, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // The pointer moves there first, so the canvas sees the position before the press, as it does
    // with a real mouse.
    move(m, at);
    send(m, QEvent::MouseButtonPress, at, button, button);
    send(m, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
  }
  // Press, then two moves with the left button held (midpoint, then end), then release. For
  // (500,400) to (300,300) the midpoint is (400,350).
  void drag(frm_main& m, QPoint from, QPoint to) {
    move(m, from);
    send(m, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    move(m, (from + to) / 2, Qt::LeftButton);
    move(m, to, Qt::LeftButton);
    send(m, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  // The text of one status-bar panel; the readout test checks panels 1, 2, 3 and 5 to 8.
  QString status(frm_main& m, int panel) { return m.StatusPanel[static_cast<size_t>(panel)]->text(); }
};

// Waits, without sleeping, until a file appears in its folder (at most 30 s).
bool waitForFile(const QString& path) {
  if (QFileInfo::exists(path)) return true;
  // Watches the parent folder, because a watcher on a path that does not exist yet reports
  // nothing.
  QFileSystemWatcher watcher({QFileInfo(path).absolutePath()});
  QEventLoop loop;
  QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
    if (QFileInfo::exists(path)) loop.quit();
  });
  // The single shot ends the loop after 30 s, so a viewer that never writes its record fails the
  // test instead of hanging it.
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  // Checks again before exec, because the file may have appeared between the first check and the
  // watcher starting.
  if (!QFileInfo::exists(path)) loop.exec();
  return QFileInfo::exists(path);
}

// Resolves links and relative parts so folder paths compare equal. It returns an empty string for
// a path that does not exist.
QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// A copy of the stand-in viewer at `path`; its record is path + ".log".
void installStandIn(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
  QFile::remove(path);
  ASSERT_TRUE(QFile::copy(STAND_IN_VIEWER, path)) << path.toStdString();
  // Owner read, write and execute, so the copy can be started as a program.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace

// The rectangle is 300 px wide (100 to 400) on a 1000 px canvas, so the scale grows by 1000/300,
// about 3.33. Its first corner then lands at the canvas's top-left.
TEST_F(MapModes, RectangleZoomFromArmingToTheNewScaleThenDragPanningAgain) {
  frm_main& m = ready();
  const double s0 = m.map_view.view_scale;
  m.Command19->click();
  // DragRectMode is 1 when armed, 2 after the first corner and 0 after the second.
  EXPECT_EQ(m.map_mouse.DragRectMode, 1);

  const QPoint a(100, 120), b(400, 320);
  const Place corner = placeOf(m, a);
  click(m, a);
  EXPECT_EQ(m.map_mouse.DragRectMode, 2);
  EXPECT_TRUE(m.kakudai.visible);
  // (50,60) lies above-left of the corner at (100,120), so the width is clamped to 0 rather than
  // going negative.
  move(m, QPoint(50, 60));
  EXPECT_EQ(m.kakudai.width, 0) << "it never grows to the left of or above its corner";
  move(m, b);
  // 400 - 100 = 300 px wide and 320 - 120 = 200 px high, stored in twips.
  EXPECT_EQ(m.kakudai.width, pxToTwips(300));
  EXPECT_EQ(m.kakudai.height, pxToTwips(200));
  click(m, b);
  EXPECT_EQ(m.map_mouse.DragRectMode, 0);
  EXPECT_FALSE(m.kakudai.visible);
  EXPECT_NEAR(m.map_view.view_scale, s0 * 1000 / 300, 1e-9) << "the rectangle's width fills the canvas";
  const QPoint now = pixelOf(m, corner);
  EXPECT_NEAR(now.x(), 0, 1) << "the corner comes to the canvas's top-left";
  EXPECT_NEAR(now.y(), 0, 1);
  EXPECT_TRUE(m.Picture1->isVisible());

  // A left drag pans again.
  const int h = m.HScroll1->value(), v = m.VScroll1->value();
  // Once the zoom is done a left drag is a pan again. Dragging 200 px left and 100 px up raises
  // the scroll values by 600 and 300.
  const double panX = m.map_view.pan_x;
  drag(m, QPoint(500, 400), QPoint(300, 300));
  EXPECT_EQ(m.HScroll1->value(), h + 600);
  EXPECT_EQ(m.VScroll1->value(), v + 300);
  EXPECT_NE(m.map_view.pan_x, panX);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

// The same modes driven as the user drives them: events given to the top-level window the
// window system shows, which finds the canvas under the pointer and keeps the press's grab.
class TopLevelMouse : public MapModes {
 protected:
  // Activates the window first so the QTest events reach it, then returns its native window
  // handle.
  QWindow* window(frm_main& m) {
    m.activateWindow();
    return m.windowHandle();
  }
  // Converts a canvas pixel to main-window coordinates, which is what QTest's window functions
  // expect.
  static QPoint onWindow(frm_main& m, QPoint canvasPixel) { return m.Picture1->mapTo(&m, canvasPixel); }
  void click(frm_main& m, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseMove(window(m), onWindow(m, at));
    QTest::mouseClick(window(m), button, Qt::NoModifier, onWindow(m, at));
  }
  void drag(frm_main& m, QPoint from, QPoint to) {
    QTest::mouseMove(window(m), onWindow(m, from));
    QTest::mousePress(window(m), Qt::LeftButton, Qt::NoModifier, onWindow(m, from));
    QTest::mouseMove(window(m), onWindow(m, (from + to) / 2));
    QTest::mouseMove(window(m), onWindow(m, to));
    QTest::mouseRelease(window(m), Qt::LeftButton, Qt::NoModifier, onWindow(m, to));
  }
  // A snapshot of both pan offsets and both scroll values; the defaulted == compares all four at
  // once.
  struct View {
    double panX, panY;
    int h, v;
    bool operator==(const View&) const = default;
  };
  static View view(const frm_main& m) {
    return {m.map_view.pan_x, m.map_view.pan_y, m.HScroll1->value(), m.VScroll1->value()};
  }
};

TEST_F(TopLevelMouse, TheFirstDragAfterARectangleZoomPans) {
  frm_main& m = ready();
  ASSERT_NE(window(m), nullptr);
  // Guards the premise: if another widget covered this spot, the window would route the events
  // elsewhere.
  ASSERT_EQ(QApplication::widgetAt(m.mapToGlobal(onWindow(m, QPoint(400, 300)))), m.Picture1);
  const double s0 = m.map_view.view_scale;
  m.Command19->click();
  click(m, QPoint(100, 120));
  ASSERT_EQ(m.map_mouse.DragRectMode, 2);
  // The pointer moves to the second corner before the click, so the rectangle is sized when the
  // click ends the zoom.
  QTest::mouseMove(window(m), onWindow(m, QPoint(400, 320)));
  click(m, QPoint(400, 320));
  // Uses the canvas's real width rather than 1000, because the top-level window lays the canvas
  // out.
  ASSERT_NEAR(m.map_view.view_scale, s0 * m.Picture1->width() / 300, 1e-9) << "the zoom took place";

  const View zoomed = view(m);
  drag(m, QPoint(500, 400), QPoint(300, 300));
  const View panned = view(m);
  EXPECT_EQ(panned.h, zoomed.h + 600) << "the first drag pans by a fifth of its length";
  EXPECT_EQ(panned.v, zoomed.v + 300);
  EXPECT_NE(panned.panX, zoomed.panX);
  // And so does the next one.
  drag(m, QPoint(300, 300), QPoint(500, 400));
  // Dragging back along the same path returns the scroll values to their zoomed state.
  EXPECT_EQ(view(m).h, zoomed.h);
  EXPECT_EQ(view(m).v, zoomed.v);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

TEST_F(TopLevelMouse, TheFirstEndOfASectionLineLeavesTheMapWhereItIs) {
  frm_main& m = ready();
  // A press somewhere else first, which an ordinary click leaves as the last pan start.
  click(m, QPoint(700, 600));
  const View before = view(m);
  m.Command25->click();
  click(m, QPoint(100, 100));
  EXPECT_EQ(m.map_mouse.SectionLineMode, 2);
  // The ordinary click before this left a press at (700,600). The first end's click must not be
  // taken as a drag from there.
  EXPECT_EQ(view(m), before) << "the click is no drag";
  click(m, QPoint(300, 200));
  EXPECT_EQ(m.map_mouse.SectionLineMode, 0);
  EXPECT_EQ(view(m), before);
  // A left drag still pans.
  drag(m, QPoint(500, 400), QPoint(300, 300));
  EXPECT_EQ(view(m).h, before.h + 600);
}

TEST_F(MapModes, ModesThatNeedTheMapWaitForASheet) {
  frm_main& m = start();
  m.Command19->click();
  m.Command25->click();
  EXPECT_EQ(m.map_mouse.DragRectMode, 0);
  EXPECT_EQ(m.map_mouse.SectionLineMode, 0);
  // Two identical messages, one for each mode button pressed without a sheet.
  EXPECT_EQ(messages(), QStringList(2, "Please open a map sheet first."));
  // The export window opens from its button and arms the pick for the map to come.
  home.prompter.asked.clear();
  m.Command38->click();
  EXPECT_EQ(programState().range_select_mode, 1);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
  QWidget* sel = m.windows().window("chikeizu_sel", false);
  ASSERT_NE(sel, nullptr);
  EXPECT_FALSE(sel->isHidden());
  // The pick writes into the window through the RangePickSink interface; a window without it would
  // receive no corners.
  EXPECT_NE(dynamic_cast<RangePickSink*>(sel), nullptr) << "the pick writes into its labels";
}

TEST_F(MapModes, SectionLineByTwoClicksWritesDanmenAndOpensNoLink) {
  const Place b{13981000, 3571000};
  // The point carrying a web link sits at the line's second end. That placement shows the ending
  // click opens no link.
  frm_main& m = ready({point(b, "http://example.com/a", "p*1")});
  m.Command25->click();
  EXPECT_EQ(m.map_mouse.SectionLineMode, 1);

  const QPoint a(200, 300), bp = pixelOf(m, b);
  const Place pa = placeOf(m, a), pb = placeOf(m, bp);
  click(m, a);
  EXPECT_EQ(m.map_mouse.SectionLineMode, 2);
  EXPECT_TRUE(m.danmen_sen.visible);
  move(m, QPoint(500, 500));
  // x1 stays at the first click (200 px) while x2 and y2 follow the pointer to (500,500).
  EXPECT_EQ(m.danmen_sen.x1, pxToTwips(200));
  EXPECT_EQ(m.danmen_sen.x2, pxToTwips(500)) << "the second end follows the pointer";
  EXPECT_EQ(m.danmen_sen.y2, pxToTwips(500));
  click(m, bp);
  EXPECT_EQ(m.map_mouse.SectionLineMode, 0);
  EXPECT_FALSE(m.danmen_sen.visible);
  // danmen.dat holds the map positions under both clicks, in the form produced by danmenBytes.
  EXPECT_EQ(test::fileBytes(file("danmen.dat")), danmenBytes(pa.x, pa.y, pb.x, pb.y));
  EXPECT_EQ(m.SectionStartX, pa.x);
  EXPECT_EQ(m.SectionEndY, pb.y);
  EXPECT_TRUE(opened.isEmpty()) << "the click that ends the line opens no link";

  // A right click after the first end point leaves the file and the line as they were.
  const QByteArray before = test::fileBytes(file("danmen.dat"));
  m.Command25->click();
  click(m, QPoint(600, 100));
  // A right click after the first end cancels the line, leaving danmen.dat and SectionStart/End as
  // they were.
  click(m, QPoint(650, 150), Qt::RightButton);
  // Hides the popup menu in case the right click opened it, so it does not stay open into later
  // steps.
  m.mnuPopup1->hide();
  EXPECT_EQ(m.map_mouse.SectionLineMode, 0);
  EXPECT_FALSE(m.danmen_sen.visible);
  EXPECT_EQ(test::fileBytes(file("danmen.dat")), before);
  EXPECT_EQ(m.SectionStartX, pa.x) << "the line drawn stays the one in the file";
  EXPECT_EQ(m.SectionEndX, pb.x);

  // The next start draws the line from the file again.
  frm_main& again = start();
  again.show();
  again.Form_Activate();
  EXPECT_NEAR(again.SectionEndX, pb.x, 1e-6) << "15 significant digits in the file";
  EXPECT_NEAR(again.SectionStartY, pa.y, 1e-6);
}

namespace {
// Stands in for the region export window: records what the pick writes into its labels.
class ExportWindow : public QWidget, public RangePickSink {
 public:
  // Indexed by the corner index the pick passes, which must be 0 to 3. calls counts every write,
  // so the test can see how many labels one click filled.
  std::array<DmsTexts, 4> labels;
  int calls = 0;
  void setRangeCorner(int index, const DmsTexts& t) override {
    labels[static_cast<size_t>(index)] = t;
    ++calls;
  }
};
}  // namespace

TEST_F(MapModes, RangePickFillsThe3DPanelAndTheExportWindow) {
  frm_main& m = ready();
  ExportWindow* exportWindow = nullptr;
  m.windows().add("chikeizu_sel", [&](QWidget*) { return exportWindow = new ExportWindow; });
  // A real window made before goes; the stand-in takes its place.
  delete m.windows().window("chikeizu_sel", false);

  // 3D panel alone: corners into G_do, G_fun, G_byo; the pick starts again after each.
  m.Command5->click();
  EXPECT_EQ(programState().range_select_mode, 1);
  const QPoint a(150, 200), b(450, 400);
  const Place pa = placeOf(m, a), pb = placeOf(m, b);
  click(m, a);
  EXPECT_EQ(programState().range_select_mode, 2);
  move(m, b);
  EXPECT_EQ(m.kakudai.width, pxToTwips(300));
  click(m, b);
  EXPECT_EQ(programState().range_select_mode, 1);
  EXPECT_TRUE(m.kakudai.visible) << "the rectangle marks the picked range";
  const struct {
    int index;
    double value;
  } rows[] = {{0, pa.y}, {1, pa.x}, {2, pb.y}, {3, pb.x}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.index);
    const DmsTexts t = dmsTexts(r.value);
    EXPECT_EQ(m.G_do[static_cast<size_t>(r.index)]->text(), t.degrees);
    EXPECT_EQ(m.G_fun[static_cast<size_t>(r.index)]->text(), t.minutes);
    EXPECT_EQ(m.G_byo[static_cast<size_t>(r.index)]->text(), t.seconds);
    // Converting the texts back with dmsValue lands within 0.015 Place units of the picked value.
    EXPECT_NEAR(dmsValue(m.G_do[static_cast<size_t>(r.index)]->text(), m.G_fun[static_cast<size_t>(r.index)]->text(),
                         m.G_byo[static_cast<size_t>(r.index)]->text()),
                r.value, 0.015);
  }
  EXPECT_EQ(m.rangePick().first.lon, pa.x);
  EXPECT_EQ(m.rangePick().second.lat, pb.y);
  EXPECT_EQ(m.G_do[1]->text(), "139") << "the sheet lies at 139 degrees east";

  // The export window: its labels take longitude first; the pick stays at 3.
  m.Command38->click();
  ASSERT_NE(exportWindow, nullptr);
  EXPECT_EQ(programState().range_select_mode, 1);
  click(m, a);
  move(m, QPoint(100, 100));
  EXPECT_EQ(m.kakudai.width, 0) << "the range rectangle collapses left of its corner";
  click(m, QPoint(100, 100));
  // (100,100) lies above-left of the corner at (150,200), so the rectangle collapses and the click
  // is not taken as a second corner.
  EXPECT_EQ(programState().range_select_mode, 2) << "a collapsed rectangle gives no second corner";
  // Two calls so far: the first corner wrote its longitude and latitude labels; the collapsed
  // click wrote none.
  EXPECT_EQ(exportWindow->calls, 2);
  click(m, b);
  // With the export window open, the second corner leaves the mode at 3 rather than re-arming it.
  EXPECT_EQ(programState().range_select_mode, 3);
  // The export window takes longitude first, the reverse of the 3D panel's rows.
  EXPECT_EQ(exportWindow->labels[0], dmsTexts(pa.x));
  EXPECT_EQ(exportWindow->labels[1], dmsTexts(pa.y));
  EXPECT_EQ(exportWindow->labels[2], dmsTexts(pb.x));
  EXPECT_EQ(exportWindow->labels[3], dmsTexts(pb.y));

  // "領域キャンセル" of the export window reaches the pick through RangePickControl.
  auto* control = dynamic_cast<RangePickControl*>(&m);
  ASSERT_NE(control, nullptr);
  // restartRangePick re-arms the pick at mode 1 and hides the rectangle, the same as the window's
  // cancel button.
  control->restartRangePick();
  EXPECT_EQ(programState().range_select_mode, 1);
  EXPECT_FALSE(m.kakudai.visible);

  // Closing both windows ends the pick, so that a click opens links again.
  exportWindow->hide();
  // With the export window hidden, this click brings the mode to 0, so clicks on points open links
  // again.
  m.Command48->click();
  EXPECT_EQ(programState().range_select_mode, 0);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

TEST_F(MapModes, TheExportWindowShowsTheCornersPickedOnTheMap) {
  frm_main& m = ready();
  m.Command38->click();
  // qobject_cast gives null unless the window really is a chikeizu_sel, which the ASSERT then
  // reports.
  auto* sel = qobject_cast<chikeizu_sel*>(m.windows().window("chikeizu_sel", false));
  ASSERT_NE(sel, nullptr);
  const QPoint a(150, 200), b(450, 400);
  const Place pa = placeOf(m, a), pb = placeOf(m, b);
  click(m, a);
  move(m, b);
  click(m, b);
  const struct {
    size_t row;
    double value;
  } rows[] = {{0, pa.x}, {1, pa.y}, {2, pb.x}, {3, pb.y}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    const DmsTexts t = dmsTexts(r.value);
    EXPECT_EQ(sel->Do[r.row]->text(), t.degrees);
    EXPECT_EQ(sel->Fun[r.row]->text(), t.minutes);
    EXPECT_EQ(sel->Byo[r.row]->text(), t.seconds);
  }
  // Its "領域キャンセル" hides the rectangle and arms the pick again.
  QTest::mouseClick(sel->Command5, Qt::LeftButton);
  EXPECT_EQ(programState().range_select_mode, 1);
  EXPECT_FALSE(m.kakudai.visible);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

TEST_F(MapModes, ClickingAPointOpensItsLink) {
  const QString viewerFolder = file("viewer");
  const QString program = home.path();
  // bv lives in the folder that ZozuvoRur.set names. The other two viewers are listed in
  // ViewerPrograms.set relative to the program folder (home).
  installStandIn(viewerFolder + "/bv");
  installStandIn(file("viewers/view3d"));
  installStandIn(file("viewers/timeseries"));
  writeLines(file("ZozuvoRur.set"), {viewerFolder});
  writeLines(file("ViewerPrograms.set"), {"bv", "viewers/view3d", "viewers/timeseries"});

  struct Case {
    const char* name;
    QString link;
    QString log;       // the stand-in's record, "" when no program starts
    QStringList args;  // what it records
    QString folder;
    QString url;  // what the document opener gets, "" when nothing
    QString local = {};  // the folder handed over in readpass.dat, "" when not checked
  };
  const QString memo = "memo.txt";
  // Model folders linked in either form: a link written on the other system ("C:\\..."),
  // found by its tail beneath a folder holding the data folder, and one written here ("/...").
  for (const char* f : {"models/m1", "models/m2", "models/水位1", "models/水位2"}) {
    QDir().mkpath(file(QString::fromUtf8(f)) + "/chisou_men");
    writeLines(file(QString::fromUtf8(f)) + "/chisou_men/zahyo.dat", {"13975000", "3572000", "13977000", "3570000"});
  }
  // Paths that are no model: a file, and a folder of documents.
  const QString notModel[] = {file("notes/passwd"), file("documents")};
  test::writeFileBytes(notModel[0], "root:x:0:0\n");
  QDir().mkpath(notModel[1] + "/chisou_men");
  const QString m1 = file("models/m1"), m2 = file("models/m2");
  const QString w1 = file(QString::fromUtf8("models/水位1")), w2 = file(QString::fromUtf8("models/水位2"));
  // A boring log gets its last backslash turned into '/' before being passed on. The .XML case
  // starts bv in the viewer folder and the .bor case starts it in the current folder. Web links
  // have their scheme lower-cased before reaching the opener.
  const std::vector<Case> cases = {
      {"boring log .XML", "C:\\logs\\b1.XML", viewerFolder + "/bv.log", {"C:\\logs/b1.XML"}, viewerFolder, ""},
      {"boring log .bor", "D:\\logs\\b2.bor", viewerFolder + "/bv.log", {"D:\\logs/b2.bor"}, QDir::currentPath(), ""},
      {"web address", "http://example.com/a", "", {}, "", "http://example.com/a"},
      {"https in capitals", "HTTPS://Example.com/B", "", {}, "", "https://example.com/B"},
      {"document of the data folder", memo, "", {}, "", ""},
      {"3D model", "C:\\models\\m1", file("viewers/view3d.log"), {}, program, "", m1},
      {"water-level model", QString::fromUtf8("C:\\models\\水位1"), file("viewers/timeseries.log"), {w1}, program, "", w1},
      {"3D model with /", m2, file("viewers/view3d.log"), {}, program, "", m2},
      {"water-level model with /", w2, file("viewers/timeseries.log"), {w2}, program, "", w2},
  };
  std::vector<PointRecord> records;
  // One point per case, 800 units apart on the 3571000 row: case k sits at 13976000 + 800k, so the
  // 3D model (case 5) is at 13980000.
  for (size_t k = 0; k < cases.size(); ++k)
    records.push_back(point({13976000 + 800.0 * static_cast<double>(k), 3571000}, cases[k].link, QString("p*%1").arg(k)));
  // The two non-model paths get their own row at 3570000, so clicks on the first row never hit
  // them.
  for (size_t k = 0; k < 2; ++k)
    records.push_back(point({13976000 + 800.0 * static_cast<double>(k), 3570000}, notModel[k], QString("q*%1").arg(k)));
  frm_main& m = ready(records);
  // The memo goes into the map folder that ready() created, beside points.csv.
  test::writeFileBytes(maps + "/" + memo, "memo");
  ASSERT_EQ(pointTable().count(), static_cast<int>(cases.size()) + 2);

  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    opened.clear();
    // Removes an older record, so waitForFile only succeeds once this click's viewer has written.
    if (!c.log.isEmpty()) QFile::remove(c.log);
    // The click lands 2 units north of the point, so a hit need not be exact.
    const QPoint at = pixelOf(m, {13976000 + 800.0 * static_cast<double>(k), 3571002});
    click(m, at);
    if (!c.log.isEmpty()) {
      // The viewer runs as a separate process and writes its record some time after the click.
      ASSERT_TRUE(waitForFile(c.log));
      QStringList expected{"folder=" + canonical(c.folder)};
      for (const QString& a : c.args) expected << "arg=" + a;
      EXPECT_EQ(QString::fromUtf8(test::fileBytes(c.log)).split('\n', Qt::SkipEmptyParts), expected);
    }
    if (!c.url.isEmpty()) {
      EXPECT_EQ(opened, QList<QUrl>{QUrl(c.url)});
    }
    if (c.link == memo) {
      EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(maps + "/" + memo)});
    }
    if (c.log.isEmpty() && c.url.isEmpty() && c.link != memo) {
      EXPECT_TRUE(opened.isEmpty());
    }
    // A click either started a viewer or left Shape2 visible on the map.
    EXPECT_TRUE(m.markers.Shape2.visible || !c.log.isEmpty());
    if (!c.local.isEmpty()) {
      // readpass.dat is CP932 with four CRLF lines: the model's chisou_men path, "grid,0", "1",
      // and the model folder.
      EXPECT_EQ(fromCp932(test::fileBytes(file("readpass.dat"))), c.local + "/chisou_men\r\ngrid,0\r\n1\r\n" + c.local + "\r\n");
    }
  }
  // Only the .bor case writes boring_out.tmp, with the same path it passed as the argument.
  EXPECT_EQ(test::fileBytes(viewerFolder + "/boring_out.tmp"), QByteArray("D:\\logs/b2.bor\r\n"));
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();

  // Missing programs and a viewer folder that is not set are told, in the user's language.
  QFile::remove(file("viewers/view3d"));
  // Case 5 is the 3D model, whose viewer program was just removed.
  click(m, pixelOf(m, {13976000 + 800.0 * 5, 3571002}));
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages()[0].startsWith(QString::fromUtf8("3D ビューアが見つかりません"))) << messages()[0].toStdString();
  // With no viewer folder set, clicking the .XML boring log (case 0) names ZozuvoRur.set in the
  // message.
  m.boring_viewer_folder.clear();
  click(m, pixelOf(m, {13976000, 3571002}));
  ASSERT_EQ(messages().size(), 2);
  EXPECT_TRUE(messages()[1].contains("ZozuvoRur.set"));
  // A document that is not there.
  QFile::remove(maps + "/" + memo);
  // Case 4 is the memo, whose file was just removed.
  click(m, pixelOf(m, {13976000 + 800.0 * 4, 3571002}));
  ASSERT_EQ(messages().size(), 3);
  EXPECT_TRUE(messages()[2].contains(QString::fromUtf8("ファイルが見つかりません。")));
  // A model folder that is not on this machine is named; no viewer starts.
  ASSERT_TRUE(QDir(m2).removeRecursively());
  // Case 7 links m2 by its '/' path; the folder is gone, so the message names it.
  click(m, pixelOf(m, {13976000 + 800.0 * 7, 3571002}));
  ASSERT_EQ(messages().size(), 4);
  EXPECT_TRUE(messages()[3].contains(m2)) << messages()[3].toStdString();

  // A path that is no model folder starts no viewer: what it is is said instead.
  installStandIn(file("viewers/view3d"));
  QFile::remove(file("viewers/view3d.log"));
  const char* said[] = {"リンク先はファイルで、3Dモデルのフォルダではありません: ",
                        "リンク先のフォルダは3Dモデルではありません (chisou_men/zahyo.dat がありません): "};
  // Cleared so that only starts from the two clicks below are counted.
  launched.clear();
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(notModel[k].toStdString());
    home.prompter.asked.clear();
    click(m, pixelOf(m, {13976000 + 800.0 * static_cast<double>(k), 3570002}));
    ASSERT_EQ(messages().size(), 1);
    // Each message is the description, the path, then the link repeated in brackets on a second
    // line.
    EXPECT_EQ(messages()[0], QString::fromUtf8(said[k]) + notModel[k] + QString::fromUtf8("\n(リンク: ") + notModel[k] + ")");
  }
  EXPECT_EQ(launched, QStringList{}) << "a viewer was started";
}

TEST_F(MapModes, PointerReadoutInBothLanguagesAndTheHoveredPoint) {
  const Place p1{13978000, 3572000}, p2{13980000, 3572000};
  frm_main& m = ready({point(p1, "", "a*1"), point(p2, "", "b*2")});
  const QPoint at(420, 330);
  double MX = 0, MY = 0, mx = 0, my = 0;
  // Computes the expected values with the same conversion the window uses, so the readout checks
  // do not depend on the sheet's scale.
  m.map_view.henkan_M(pxToTwips(at.x()), pxToTwips(at.y()), MX, MY, mx, my);
  move(m, at);
  // Panels 2 and 3 show metres and panels 5 and 6 show decimal degrees (MX/100000). Panels 7 and 8
  // show degrees, minutes and seconds.
  EXPECT_EQ(status(m, 2), "X=" + formatMask(mx, "########0.#0") + " m");
  EXPECT_EQ(status(m, 3), "Y=" + formatMask(my, "########0.#0") + " m");
  EXPECT_EQ(status(m, 5), "X=" + formatMask(MX / 100000, "########0.########0") + QString::fromUtf8("(度)"));
  EXPECT_EQ(status(m, 6), "Y=" + formatMask(MY / 100000, "########0.########0") + QString::fromUtf8("(度)"));
  EXPECT_EQ(status(m, 7), dmsReadout(MX, QString::fromUtf8("東経"), true));
  EXPECT_EQ(status(m, 8), dmsReadout(MY, QString::fromUtf8("北緯"), true));
  EXPECT_TRUE(status(m, 7).startsWith(QString::fromUtf8("東経139度")));
  EXPECT_EQ(status(m, 1), QString::fromUtf8("表示区域"));
  // ClickMapX keeps the map position of the last move.
  EXPECT_EQ(m.map_mouse.ClickMapX, MX);

  m.menu_English_Click();
  // After the switch the readout is only refreshed by the next move.
  move(m, at);
  EXPECT_EQ(status(m, 5), "X=" + formatMask(MX / 100000, "########0.########0") + "Deg");
  EXPECT_EQ(status(m, 7), dmsReadout(MX, "E", false));
  EXPECT_EQ(status(m, 8), dmsReadout(MY, "N", false));
  // The sheet lies near 35.71 N, so the latitude readout starts with N35.
  EXPECT_TRUE(status(m, 8).startsWith("N35:"));

  // With the left button held the readout stays; the kept position follows.
  move(m, QPoint(10, 10), Qt::LeftButton);
  EXPECT_EQ(status(m, 7), dmsReadout(MX, "E", false));
  EXPECT_NE(m.map_mouse.ClickMapX, MX);

  // The point under the pointer becomes the selected one, with the crosshair.
  move(m, pixelOf(m, p2));
  // SelectedPoint counts records from 1, so p2, the second record, gives 2.
  EXPECT_EQ(m.Frame22->SelectedPoint, 2);
  EXPECT_EQ(m.Picture1->cursor().shape(), Qt::CrossCursor);
  move(m, QPoint(5, 5));
  EXPECT_EQ(m.Frame22->SelectedPoint, 2) << "leaving every point keeps it";
  EXPECT_NE(m.Picture1->cursor().shape(), Qt::CrossCursor);
  // While the point panel edits a point, hovering never retargets it, on any page.
  m.Frame22->show();
  // A visible panel with Frame6 hidden is the editing state in which hovering must not change the
  // selection.
  m.Frame22->Frame6->hide();
  move(m, pixelOf(m, p1));
  EXPECT_EQ(m.Frame22->SelectedPoint, 2);
  EXPECT_NE(m.Picture1->cursor().shape(), Qt::CrossCursor);
}

TEST_F(MapModes, LineAndAreaInputByClicks) {
  const Place p{13981000, 3569000};
  frm_main& m = ready({point(p, "", "a*1", QString::fromUtf8("範囲"))});
  PointPanel& panel = *m.Frame22;
  // Record 1 is the only point; pointTable() is indexed from 1, as SelectedPoint is.
  panel.SelectedPoint = 1;
  panel.show();
  panel.Frame6->hide();
  panel.setMarkColour(0, 0, 255);

  struct Step {
    QPoint at;
    Qt::MouseButton button;
    // VertexCount after the click; lineOn is LineInputOn after it.
    int vertices;  // VertexCount after the click
    int lineOn;
  };
  struct Case {
    const char* name;
    const char* symbol;
    std::vector<Step> steps;
  };
  const QPoint v1(100, 100), v2(300, 100), v3(300, 300), v4(200, 300), cross(200, 50);
  // The fifth click's segment from v4 (200,300) to cross (200,50) crosses v1–v2 on y=100 at x=200.
  // An area (範囲) closes there with VertexCount 0; a line (線) takes it as a fifth vertex.
  const Case cases[] = {
      {"area closes where it crosses itself", "範囲",
       {{v1, Qt::LeftButton, 1, 1}, {v2, Qt::LeftButton, 2, 1}, {v3, Qt::LeftButton, 3, 1}, {v4, Qt::LeftButton, 4, 1},
        {cross, Qt::LeftButton, 0, 0}}},
      {"a line goes on over itself", "線",
       {{v1, Qt::LeftButton, 1, 1}, {v2, Qt::LeftButton, 2, 1}, {v3, Qt::LeftButton, 3, 1}, {v4, Qt::LeftButton, 4, 1},
        {cross, Qt::LeftButton, 5, 1}}},
      {"right clicks take vertices back until the input ends", "線",
       {{v1, Qt::LeftButton, 1, 1}, {v2, Qt::LeftButton, 2, 1}, {v3, Qt::LeftButton, 3, 1}, {v4, Qt::RightButton, 2, 1},
        {v4, Qt::RightButton, 1, 1}, {v4, Qt::RightButton, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel.Combo1->setEditText(QString::fromUtf8(c.symbol));
    // Empties the point's vertex lists before each case, so an earlier case's line does not carry
    // over.
    pointTable().at(1).vx.clear();
    pointTable().at(1).vy.clear();
    panel.Command6->click();  // "線(囲み)開始"
    ASSERT_EQ(m.map_mouse.LineInputOn, 1);
    ASSERT_EQ(m.map_mouse.VertexCount, 0);
    for (const Step& s : c.steps) {
      click(m, s.at, s.button);
      EXPECT_EQ(m.map_mouse.VertexCount, s.vertices);
      EXPECT_EQ(m.map_mouse.LineInputOn, s.lineOn);
      if (s.vertices > 0) {
        // Segment kakomi[n-1] is the rubber segment ending at the n-th vertex clicked.
        const LineControl& seg = m.kakomi[static_cast<size_t>(s.vertices - 1)];
        EXPECT_TRUE(seg.visible);
        EXPECT_EQ(seg.x2, pxToTwips(s.at.x())) << "the newest segment ends at the pointer";
      }
    }
    // Right clicks during line input remove vertices instead of opening the popup menu.
    EXPECT_FALSE(m.mnuPopup1->isVisible()) << "line input keeps the right click";
    panel.Command31->click();  // "線終了"
    EXPECT_EQ(m.map_mouse.VertexCount, 0);
    for (const LineControl& seg : m.kakomi) EXPECT_FALSE(seg.visible) << "no rubber segment is left over";
  }
}

TEST_F(MapModes, AreaClosedAtACrossingIsTheEditedPointsVertexList) {
  frm_main& m = ready({point({13981000, 3569000}, "", "a*1", QString::fromUtf8("範囲"))});
  PointPanel& panel = *m.Frame22;
  panel.SelectedPoint = 1;
  panel.show();
  panel.Combo1->setEditText(QString::fromUtf8("範囲"));
  panel.Command6->click();
  const QPoint v1(100, 100), v2(300, 100), v3(300, 300), v4(200, 300), cross(200, 50), crossing(200, 100);
  for (QPoint at : {v1, v2, v3, v4, cross}) click(m, at);
  // The ring starts and ends at the crossing (200,100). v1 lies outside the closed loop and is
  // dropped, leaving 5 vertices.
  const std::vector<QPoint> ring{crossing, v2, v3, v4, crossing};
  const PointEntry& e = pointTable().at(1);
  ASSERT_EQ(e.vertexCount(), 5);
  for (size_t i = 0; i < ring.size(); ++i) {
    const Place q = placeOf(m, ring[i]);
    EXPECT_NEAR(e.vx[i], q.x, 1e-6) << i;
    EXPECT_NEAR(e.vy[i], q.y, 1e-6) << i;
  }
  // Closing the area hides every rubber segment that was drawn.
  for (int k = 0; k < 5; ++k) EXPECT_FALSE(m.kakomi[static_cast<size_t>(k)].visible);
  // The 138th vertex is refused with a message, the others stay.
  panel.Command6->click();
  // Sets the count straight to the limit rather than clicking that many times.
  m.map_mouse.VertexCount = kVerticesPerLine;  // as many as the input takes
  click(m, QPoint(600, 600));
  EXPECT_EQ(m.map_mouse.VertexCount, kVerticesPerLine);
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages()[0].startsWith(QString::fromUtf8("これ以上囲み線を入力できません。"))) << messages()[0].toStdString();
}

TEST_F(MapModes, LineInputStopsWhereTheSaveStopsSoTheLineIsKept) {
  frm_main& m = ready({point({13981000, 3569000}, "", "a*1")});
  PointPanel& panel = *m.Frame22;
  panel.SelectedPoint = 1;
  panel.show();
  panel.Command6->click();
  // Thirty columns 30 px apart, rows 130 px apart, odd columns 40 px lower. For example i = 31
  // gives (70, 230).
  auto at = [](int i) { return QPoint(40 + (i % 30) * 30, 60 + (i / 30) * 130 + (i % 2) * 40); };
  // Three clicks past the limit; the count stops at kVerticesPerLine and a message names the
  // limit.
  for (int i = 0; i < kVerticesPerLine + 3; ++i) click(m, at(i));
  EXPECT_EQ(m.map_mouse.VertexCount, kVerticesPerLine);
  ASSERT_FALSE(messages().isEmpty());
  EXPECT_TRUE(messages().last().contains(QString::number(kVerticesPerLine))) << messages().last().toStdString();
  const qsizetype asked = messages().size();
  panel.Command31->click();  // "線終了"
  // Ending the line at the limit asks nothing more, because input stopped where saving stops.
  EXPECT_EQ(messages().size(), asked) << "the line is not refused at its end";
  const PointEntry& e = pointTable().at(1);
  ASSERT_EQ(e.vertexCount(), kVerticesPerLine);
  const Place last = placeOf(m, at(kVerticesPerLine - 1));
  EXPECT_NEAR(e.vx.back(), last.x, 1e-6);
  EXPECT_NEAR(e.vy.back(), last.y, 1e-6);
}

TEST_F(MapModes, TheModelsGeologicMapIsDrawnWithThePoints) {
  // A model of 2000 x 2000 units east of 139.77 E, one triangle over its north-west half.
  const QString model = file("models/m1");
  auto put = [&](const QString& name, const QByteArray& b) { test::writeFileBytes(model + "/" + name, b); };
  // Copies the 4 bytes of an int or float into a quint32 and stores it little-endian, so the
  // binary files match on any host.
  auto le = [](auto v) {
    QByteArray b(4, 0);
    quint32 u = 0;
    std::memcpy(&u, &v, 4);
    qToLittleEndian(u, b.data());
    return b;
  };
  put("chisou_men/grid/m.gxy", "0,0,1000,1000,\r\n");
  put("chisou_men/zahyo.dat", "13977000\r\n3572000\r\n13979000\r\n3570000\r\n");
  put("chisou_men/chisou_no.dat", "s,1,1,x,0,0,1\r\n");
  put("chisou_men/polygon/Polygon_top_max.dat", "1\r\n1000\r\n1000\r\n");
  put("chisou_men/polygon/Polygon_top_col_b.dat", le(qint32(0)) + le(qint32(1)));
  put("chisou_men/polygon/Polygon_top_para_b.dat", le(qint32(0)) + le(qint32(0)));
  put("chisou_men/polygon/Polygon_top_X_b.dat", le(0.f) + le(-500.f) + le(500.f) + le(-500.f));
  put("chisou_men/polygon/Polygon_top_Y_b.dat", le(0.f) + le(-500.f) + le(-500.f) + le(500.f));
  // Written with backslashes, as a link made on the other system would be, so it is found through
  // the model folder's tail.
  QString link = model;
  link.replace('/', '\\');
  frm_main& m = ready({point({13982000, 3568000}, link, "m*1")});
  const QImage shot = m.Picture1->snapshot();
  // Both spots lie inside the model's extent: inside is in its north-west half, under the
  // triangle, and outside is in the south-east half.
  const QPoint inside = pixelOf(m, {13977400, 3571600}), outside = pixelOf(m, {13978600, 3570400});
  ASSERT_TRUE(shot.rect().contains(inside));
  EXPECT_EQ(shot.pixel(inside), qRgb(0, 0, 230)) << "the sheet's grey through the blue of slot 1";
  EXPECT_EQ(shot.pixel(outside), qRgb(230, 230, 230));
  // The canvas's draw mode is back to copy-pen after the map and points are drawn.
  EXPECT_EQ(m.Picture1->hDC().drawMode(), kDrawCopyPen);
}
