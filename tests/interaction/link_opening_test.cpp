// Opening a point's link from a map click: which point a click reaches, and where the
// outside viewers are set.
#include "interaction/link_opening.h"
#include "interaction/map_interaction.h"

#include "core/program_folder.h"
#include "core/textfile.h"
#include "platform/opener.h"
#include "support/test_env.h"

#include <QApplication>
#include <QUrl>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// The host of a map with points at given places; a web link on each.
struct LinkHost : MapInteractionHost {
  // The overrides below hand these members back by reference, so MapInteraction reads and writes
  // these very objects; the tests set view.frame and points and read marks.Shape2 afterwards.
  MapView view;
  MapMarkers marks;
  CanvasShape band;
  LineControl line;
  KakomiArray area;
  DeviceContext dc;
  std::vector<QPointF> points;
  std::vector<QString> links;  // the points' links; a web link each when empty
  QString folder;              // the data folder
  MapView& mapView() override { return view; }
  MapMarkers& markers() override { return marks; }
  CanvasShape& kakudai() override { return band; }
  LineControl& danmen_sen() override { return line; }
  KakomiArray& kakomi() override { return area; }
  void repaintCanvas(const QRect&) override {}
  void redrawLight() override {}
  DeviceContext& hDC() override { return dc; }
  void refreshCanvas() override {}
  void setSectionStart(double, double) override {}
  void setSectionEnd(double, double) override {}
  QPointF sectionStart() const override { return {}; }
  QPointF sectionEnd() const override { return {}; }
  int pointCount() const override { return static_cast<int>(points.size()); }
  // Points are numbered from 1: point i is points[i - 1], and at() throws for 0 or an index past
  // the count rather than reading outside the vector.
  QPointF pointPosition(int i) const override { return points.at(static_cast<size_t>(i - 1)); }
  QString pointLink(int i) const override {
    // With links empty each point's URL ends in its own number, which is how the cases tell whose
    // link opened; a non-empty links needs one entry per point, indexed the same 1-based way.
    return links.empty() ? QStringLiteral("http://example.com/%1").arg(i) : links.at(static_cast<size_t>(i - 1));
  }
  int selectedPoint() const override { return 0; }
  void setSelectedPoint(int) override {}
  bool pointPanelShown() const override { return false; }
  bool positionPageShown() const override { return false; }
  bool setPointVertices(int, const std::vector<double>&, const std::vector<double>&) override { return false; }
  QString chosenSymbol() const override { return {}; }
  QString areaSymbolWord() const override { return {}; }
  int swatchColour() const override { return 0; }
  std::optional<QPointF> segmentCrossing(QPointF, QPointF, QPointF, QPointF) override { return std::nullopt; }
  bool solidumShown() const override { return false; }
  void setSolidumCorner(int, const DmsTexts&) override {}
  RangePickSink* shownExportWindow() override { return nullptr; }
  void setStatusText(int, const QString&) override {}
  void setCrosshair(bool) override {}
  QString upperLeftLonText() const override { return {}; }
  QString upperLeftLatText() const override { return {}; }
  // The text-link test sets this to the temporary home, so a relative link such as "note1.txt" is
  // looked up there.
  QString dataFolder() const override { return folder; }
  QString boringViewerFolder() const override { return {}; }
  void setLinkCaption(const QString&) override {}
};

class LinkClick : public ::testing::Test {
 protected:
  test::TempHome home;
  LinkHost host;
  MapMouseState state;
  // map is built from state and host, so it must stay declared after them; members are initialised
  // in declaration order.
  MapInteraction map{state, host};
  QList<QUrl> opened;

  void SetUp() override {
    // A sheet 7500 units wide: a click reaches a point within 75.
    host.view.frame.frame_lon_w = 13975000;
    // 13982500 - 13975000 gives the 7500-unit width.
    host.view.frame.frame_lon_e = 13982500;
    host.points = {{13976000, 3567000}, {13979000, 3568000}};
    // The hook records each URL meant for the desktop and reports success, so no real program
    // starts; TearDown removes it so later tests see no hook.
    setDocumentOpenHook([this](const QUrl& u) {
      opened << u;
      return true;
    });
  }
  void TearDown() override { setDocumentOpenHook(nullptr); }

  // The click is stored in ClickMapX/Y before openLink runs, so the test can ask nearestPoint
  // about the very same spot afterwards.
  void click(double x, double y) {
    state.ClickMapX = x;
    state.ClickMapY = y;
    map.openLink(x, y);
  }
};

TEST_F(LinkClick, OnlyAClickNearAPointOpensItsLink) {
  const struct {
    const char* where;
    double dx, dy;
    int point;  // whose link opens, 0 none
  } cases[] = {
      {"on the first point", 0, 0, 1},      {"74 east of it", 74, 0, 1},
      {"74 south-west of it", -52, -52, 1}, {"76 north of it", 0, 76, 0},
      {"far from both", 1500, 500, 0},      {"far beyond the sheet", -1e6, 2e6, 0},
  };
  // Distances from the first point: (74, 0) is 74 and (-52, -52) is about 73.5, both inside the
  // reach of 75; (0, 76) is 76, just outside.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    opened.clear();
    // Hidden before every click, so its state afterwards shows whether this click placed the
    // marker.
    host.marks.Shape2.visible = false;
    click(host.points[0].x() + c.dx, host.points[0].y() + c.dy);
    EXPECT_EQ(map.nearestPoint(state.ClickMapX, state.ClickMapY), c.point);
    if (c.point == 0) {
      EXPECT_TRUE(opened.isEmpty());
      EXPECT_FALSE(host.marks.Shape2.visible) << "no marker without a point";
    } else {
      EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("http://example.com/%1").arg(c.point))});
      EXPECT_TRUE(host.marks.Shape2.visible);
    }
  }
  // Between two points within reach, the nearer wins.
  host.points.push_back({13976060, 3567000});
  opened.clear();
  // The click is 40 from point 1 and 20 from the new point 3; both lie within 75, and point 3 is
  // expected to open.
  click(13976040, 3567000);
  EXPECT_EQ(opened, QList<QUrl>{QUrl("http://example.com/3")});
}

// A point's field note on a desktop with no program for text and no editor set: it used to
// end in "関連付けが指定されていません。"; now it opens in our own editor window.
TEST_F(LinkClick, ATextLinkWithNoProgramOpensInOurWindow) {
  // PATH is pointed at a folder nothing is written to and VISUAL and EDITOR are unset, so no
  // outside editor can be found; the old values are saved and put back before any ASSERT can leave
  // the test early.
  const QByteArray oldPath = qgetenv("PATH"), oldVisual = qgetenv("VISUAL"), oldEditor = qgetenv("EDITOR");
  const bool hadVisual = qEnvironmentVariableIsSet("VISUAL"), hadEditor = qEnvironmentVariableIsSet("EDITOR");
  qputenv("PATH", home.file("no-programs").toLocal8Bit());
  qunsetenv("VISUAL");
  qunsetenv("EDITOR");
  setDocumentOpenHook([this](const QUrl& u) {
    opened << u;
    // A false result tells openLink the desktop could not open the file, which sends it to the
    // fallback window.
    return false;  // the desktop has no program for it
  });
  host.folder = home.path();
  // The file is written as Note1.TXT while the link says note1.txt; the expected URL is the
  // Note1.TXT path, so the name must be matched regardless of case.
  writeLines(home.file("Note1.TXT"), {QStringLiteral("露頭の記録")});
  host.links = {QStringLiteral("note1.txt"), QStringLiteral("http://example.com/2")};
  click(host.points[0].x(), host.points[0].y());
  qputenv("PATH", oldPath);
  if (hadVisual) qputenv("VISUAL", oldVisual);
  if (hadEditor) qputenv("EDITOR", oldEditor);
  EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(home.file("Note1.TXT"))}) << "the desktop was asked first";
  EXPECT_TRUE(home.prompter.messages().isEmpty()) << home.prompter.messages().join("\n").toStdString();
  QWidget* note = nullptr;
  // Scans every top-level window and keeps the last visible one named TextNoteWindow.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "TextNoteWindow" && w->isVisible()) note = w;
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->windowTitle().contains("Note1.TXT"));
  // The window is deleted here so it does not stay open for the tests that follow.
  delete note;
}

TEST(ViewerPrograms, MissingOrEmptyLinesKeepTheDefaults) {
  test::TempHome home;
  // The default 3D viewer that an absent, empty or blank second line falls back to.
  const QString opengl = programFile("opengl");
  const struct {
    const char* name;
    QStringList lines;  // empty: no file
    QString boring, viewer3d, timeSeries;
  } cases[] = {
      {"no file", {}, "", opengl, ""},
      {"empty second line", {"bv.exe", "", "ts/run"}, "bv.exe", opengl, programFile("ts/run")},
      {"blank second line", {"bv.exe", "   "}, "bv.exe", opengl, ""},
      {"relative and absolute", {"bv.exe", "v\\3d", "/opt/ts"}, "bv.exe", programFile("v/3d"), "/opt/ts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before each case so that the "no file" case, or any case writing fewer lines, never
    // reads what an earlier case wrote.
    QFile::remove(programFile("ViewerPrograms.set"));
    if (!c.lines.isEmpty()) {
      ASSERT_TRUE(writeLines(programFile("ViewerPrograms.set"), c.lines));
    }
    // Per the cases: line one is kept as written, a relative line two or three is resolved through
    // programFile with backslashes turned to slashes, and an absolute path is kept as it is.
    const ViewerPrograms v = readViewerPrograms();
    EXPECT_EQ(v.boringViewerName, c.boring);
    EXPECT_EQ(v.viewer3d, c.viewer3d);
    EXPECT_EQ(v.timeSeriesViewer, c.timeSeries);
  }
}

}  // namespace
}  // namespace vantrel
