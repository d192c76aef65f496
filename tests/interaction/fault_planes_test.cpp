#include "interaction/fault_planes.h"
#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/csv.h"
#include "core/textfile.h"
#include "maps/map_canvas.h"
#include "maps/primitives.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

using namespace vantrel;

namespace {
void writeFlt(const test::TempHome& home, const QString& name, const QByteArray& text) {
  test::writeFileBytes(home.file(QStringLiteral("data/chisou_men/") + name), text);
}
}  // namespace

TEST(FaultPlanes, ReadsEveryLineAsAPlane) {
  test::TempHome home;
  programState().data_folder = home.file("data");
  programState().current_sheet = "533946";
  writeFlt(home, "533946.flt",
           "1,255,0,0,3,12,15,20,\r\n"
           "\r\n"
           "7,0,128,255,4,1,2,3,4\r\n"
           "x,300,-5,12.6,5,1,2,3,4,5,6\r\n"
           "0,1,2,3,2,9,8\r\n");
  FaultPlanes planes;
  planes.planes.resize(3);  // what an earlier reading left
  ASSERT_EQ(heimen_r(planes), 5);
  const FaultPlane& a = planes.planes[0];
  EXPECT_EQ(a.flag, 1);
  EXPECT_EQ(a.red, 255);
  EXPECT_EQ(a.n, 3);
  EXPECT_EQ(a.corners[0], "12");
  EXPECT_EQ(a.corners[2], "20");
  EXPECT_EQ(a.corners[3], "");
  EXPECT_EQ(planes.planes[1].n, 0);  // the empty line
  EXPECT_EQ(planes.planes[2].n, 4);
  EXPECT_EQ(planes.planes[2].blue, 255);
  const FaultPlane& d = planes.planes[3];  // out-of-range values held, too many corners dropped
  EXPECT_EQ(d.flag, 0);
  EXPECT_EQ(d.red, 255);
  EXPECT_EQ(d.green, 0);
  EXPECT_EQ(d.blue, 12);
  EXPECT_EQ(d.n, 0);
  EXPECT_EQ(planes.planes[4].n, 2);
}

TEST(FaultPlanes, MissingFilesGiveNoPlanesAndLongFilesStopAtTheLimit) {
  test::TempHome home;
  programState().data_folder = home.file("data");
  programState().current_sheet = "533946";
  FaultPlanes planes;
  planes.planes.resize(2);
  EXPECT_EQ(heimen_r(planes), 0);
  writeFlt(home, "533946.flt", "");
  EXPECT_EQ(heimen_r(planes), 0);
  QByteArray many;
  for (int i = 0; i < 1200; ++i) many += "1,0,0,0,3,1,2,3\r\n";
  writeFlt(home, "533946.FLT", many);  // the name is found without regard to case
  QFile::remove(home.file("data/chisou_men/533946.flt"));
  EXPECT_EQ(heimen_r(planes), FaultPlanes::kMaxPlanes);
  EXPECT_EQ(home.prompter.asked.size(), 0u);
}

// Every full redraw reads the file again: an edit that keeps the size and the time is
// read, and the planes equal those of the file's bytes read in a fresh folder.
TEST(FaultPlanes, EachReadGivesTheFilesPresentPlanes) {
  test::TempHome home, other;
  programState().current_sheet = "533946";
  const QByteArray first = "1,255,0,0,3,12,15,20\r\n0,0,9,0,4,1,2,3,4\r\n";
  const QByteArray second = "1,255,0,0,3,12,16,20\r\n0,0,9,0,4,1,2,3,5\r\n";
  const auto planesOf = [](const FaultPlanes& f) {
    QStringList s;
    for (const FaultPlane& p : f.planes)
      s << QStringLiteral("%1 %2 %3 %4 %5 %6").arg(p.flag).arg(p.red).arg(p.green).arg(p.blue).arg(p.n).arg(
               QStringList(p.corners.begin(), p.corners.end()).join(QLatin1Char('/')));
    return s;
  };
  const auto freshRead = [&](const QByteArray& bytes) {
    writeFlt(other, "533946.flt", bytes);
    programState().data_folder = other.file("data");
    FaultPlanes f;
    heimen_r(f);
    programState().data_folder = home.file("data");
    return planesOf(f);
  };
  writeFlt(home, "533946.flt", first);
  const QStringList fromFirst = freshRead(first), fromSecond = freshRead(second);
  ASSERT_NE(fromFirst, fromSecond);
  FaultPlanes planes;
  ASSERT_EQ(heimen_r(planes), 2);
  EXPECT_EQ(planesOf(planes), fromFirst);
  planes.planes[0].red = 1;  // what the table held is dropped by the next read
  ASSERT_EQ(heimen_r(planes), 2);
  EXPECT_EQ(planesOf(planes), fromFirst);
  ASSERT_TRUE(test::rewriteKeepingSizeAndTime(home.file("data/chisou_men/533946.flt"), second));
  ASSERT_EQ(heimen_r(planes), 2);
  EXPECT_EQ(planesOf(planes), fromSecond);
  EXPECT_EQ(planes.planes[1].corners[3], "5");
}

// The file cut into lines and fields as splitLines and csv_split cut them: whatever the
// line ends, blanks and field counts, the planes are those of the lines those give.
TEST(FaultPlanes, LinesAndFieldsAsTheSplittersCutThem) {
  test::TempHome home;
  programState().data_folder = home.file("data");
  programState().current_sheet = "533946";
  QByteArray wide = "1,2,3,4,3,7,8,9";
  for (int i = 0; i < 60; ++i) wide += ",5";
  const QByteArray cases[] = {
      "1,255,0,0,3,12,15,20",                               // no line end
      "1,2,3,4,3,5,6,7\r2,3,4,5,4,8,9,10,11\n0,0,0,0,3,1,2,3\r\n",  // CR, LF, CR LF
      "\r\n\r\n\n\r1,0,0,0,3,4,5,6\r\r\n",                    // empty lines, a CR before CR LF
      " 1 , 7 ,8 ,9, 3 , 12 ,13, 14 ,\r\n",                  // blanks kept in the corners
      wide + "\r\n" + wide.left(wide.size() - 2) + "\r\n",       // more fields than the array holds
      ",,,,,,,,\r\n,\r\n3\r\n1,2,3,4,3,\x93\xfa,\x96\x7b,7\r\n",  // empty fields, code page 932 text
  };
  for (const QByteArray& bytes : cases) {
    writeFlt(home, "533946.flt", bytes);
    std::vector<FaultPlane> expected;
    FieldArray f(50);
    for (const QString& line : splitLines(fromCp932(bytes))) {
      csv_split(line, f);
      FaultPlane p;
      p.flag = val(f[1]);
      p.red = static_cast<int>(std::clamp(val(f[2]), 0.0, 255.0));
      p.green = static_cast<int>(std::clamp(val(f[3]), 0.0, 255.0));
      p.blue = static_cast<int>(std::clamp(val(f[4]), 0.0, 255.0));
      const double n = std::nearbyint(val(f[5]));
      if (n >= 1 && n <= 4) {
        p.n = static_cast<int>(n);
        for (int j = 0; j < p.n; ++j) p.corners[static_cast<size_t>(j)] = f[6 + j];
      }
      expected.push_back(p);
    }
    FaultPlanes planes;
    ASSERT_EQ(heimen_r(planes), static_cast<int>(expected.size())) << bytes.toStdString();
    for (size_t i = 0; i < expected.size(); ++i) {
      const FaultPlane &a = planes.planes[i], &b = expected[i];
      EXPECT_EQ(a.flag, b.flag) << bytes.toStdString() << " plane " << i;
      EXPECT_EQ(std::tie(a.red, a.green, a.blue, a.n), std::tie(b.red, b.green, b.blue, b.n)) << bytes.toStdString() << " plane " << i;
      EXPECT_EQ(a.corners, b.corners) << bytes.toStdString() << " plane " << i;
    }
  }
}

TEST(FaultPlanes, TrianglesNeedThreeLoadedCorners) {
  const std::map<int, QPointF> points = {{1, {0, 0}}, {2, {10, 0}}, {3, {0, 10}}};
  const PointPosition pos = [&](int i) -> std::optional<QPointF> {
    auto it = points.find(i);
    if (it == points.end()) return std::nullopt;
    return it->second;
  };
  FaultPlane p;
  p.n = 3;
  p.corners = {"1", "2", "3", ""};
  auto t = planeTriangle(p, pos);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ((*t)[1], QPointF(10, 0));
  p.corners[1] = "2.4";  // a whole number by rounding
  EXPECT_TRUE(planeTriangle(p, pos).has_value());
  p.corners[1] = "4";  // no such point
  EXPECT_FALSE(planeTriangle(p, pos).has_value());
  p.corners[1] = "abc";
  EXPECT_FALSE(planeTriangle(p, pos).has_value());
  p.corners[1] = "2";
  p.n = 2;
  EXPECT_FALSE(planeTriangle(p, pos).has_value());
}

TEST(FaultPlanes, DrawsFilledPolygonsWithBlackOutlinesInPlaneOrder) {
  MapCanvas canvas;
  canvas.ensureImageSize(QSize(300, 300));
  canvas.Cls();
  MapView view;
  view.axis_mode = 1;  // Y grows downwards: canvas pixel = 50 + metres / 2 at scale 1
  view.view_scale = 1;
  std::map<int, QPointF> points = {{12, {0, 0}}, {15, {200, 0}}, {20, {0, 200}}, {21, {80, 80}},
                                   {22, {280, 80}}, {23, {280, 280}}, {24, {80, 280}}, {30, {400, 400}}};
  const PointPosition pos = [&](int i) -> std::optional<QPointF> {
    auto it = points.find(i);
    if (it == points.end()) return std::nullopt;
    return it->second;
  };
  FaultPlanes planes;
  FaultPlane red;
  red.red = 255;
  red.n = 3;
  red.corners = {"12", "15", "20", ""};
  FaultPlane blue;
  blue.blue = 255;
  blue.n = 4;
  blue.corners = {"21", "22", "23", "24"};
  FaultPlane missing;  // names a point that is not loaded: not drawn
  missing.green = 255;
  missing.n = 3;
  missing.corners = {"30", "99", "12", ""};
  planes.planes = {red, blue, missing};
  heimen_out(canvas, view, planes, pos);
  const QImage img = canvas.snapshot();
  auto at = [&](int x, int y) { return QColor(img.pixel(x, y)); };
  EXPECT_EQ(at(60, 70), QColor(255, 0, 0));   // inside the triangle only
  EXPECT_EQ(at(100, 50), QColor(0, 0, 0));    // its edge from point 12 to point 15
  EXPECT_EQ(at(140, 60), QColor(0, 0, 0));    // its edge from point 15 to point 20
  EXPECT_EQ(at(95, 95), QColor(0, 0, 255));   // the later plane lies on top
  EXPECT_EQ(at(150, 150), QColor(0, 0, 255));
  EXPECT_EQ(at(90, 150), QColor(0, 0, 0));    // the outline closes from corner 4 to corner 1
  EXPECT_EQ(at(230, 230), QColor(255, 255, 255));
  EXPECT_EQ(at(40, 40), QColor(255, 255, 255));
}

// Planes that are not drawn (no corners, a corner not loaded, a corner that is no number)
// before and between drawn ones: each drawn plane takes its own corners, and the picture
// is the drawing of the drawn planes alone.
TEST(FaultPlanes, PlanesAfterOnesNotDrawnTakeTheirOwnCorners) {
  std::map<int, QPointF> points = {{12, {0, 0}}, {15, {200, 0}}, {20, {0, 200}}, {21, {80, 80}},
                                   {22, {280, 80}}, {23, {280, 280}}, {24, {80, 280}}};
  const PointPosition pos = [&](int i) -> std::optional<QPointF> {
    auto it = points.find(i);
    if (it == points.end()) return std::nullopt;
    return it->second;
  };
  auto plane = [](int r, int g, int b, int n, std::array<QString, 4> corners) {
    FaultPlane p;
    p.red = r;
    p.green = g;
    p.blue = b;
    p.n = n;
    p.corners = corners;
    return p;
  };
  const FaultPlane red = plane(255, 0, 0, 3, {"12", "15", "20", ""});
  const FaultPlane blue = plane(0, 0, 255, 4, {"21", "22", "23", "24"});
  const FaultPlane none = plane(0, 255, 0, 0, {"21", "22", "23", ""});
  const FaultPlane unloaded = plane(0, 255, 0, 4, {"21", "99", "23", "24"});
  const FaultPlane unread = plane(0, 255, 0, 3, {"x", "15", "20", ""});
  auto draw = [&](std::vector<FaultPlane> list) {
    MapCanvas canvas;
    canvas.ensureImageSize(QSize(300, 300));
    canvas.Cls();
    MapView view;
    view.axis_mode = 1;
    view.view_scale = 1;
    FaultPlanes planes;
    planes.planes = std::move(list);
    heimen_out(canvas, view, planes, pos);
    return canvas.snapshot();
  };
  const QImage alone = draw({red, blue});
  EXPECT_EQ(QColor(alone.pixel(60, 70)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(alone.pixel(150, 150)), QColor(0, 0, 255));
  EXPECT_EQ(draw({none, unloaded, red, unread, blue, none}), alone);
  EXPECT_EQ(draw({unread, red, unloaded, none, blue}), alone);
}

// Planes of one to four corners, self-crossing ones among them, drawn again and again as
// a pan moves them by whole and half pixels, near and across the picture's edges, with
// either fill rule and in the mask mode: the planes written from their kept pixels are
// the planes the painter draws.
TEST(FaultPlanes, PlanesDrawnAgainAfterAPanAreThePaintersPixels) {
  unsigned seed = 99;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) & 0xFFFF);
  };
  std::map<int, QPointF> points;
  for (int i = 1; i <= 60; ++i) points[i] = QPointF(next() % 700 - 120, next() % 520 - 100);
  const PointPosition pos = [&](int i) -> std::optional<QPointF> {
    auto it = points.find(i);
    if (it == points.end()) return std::nullopt;
    return it->second;
  };
  FaultPlanes planes;
  for (int t = 0; t < 80; ++t) {
    FaultPlane p;
    p.red = next() % 256;
    p.green = next() % 256;
    p.blue = next() % 256;
    p.n = t % 4 + 1;
    for (int j = 0; j < p.n; ++j) p.corners[static_cast<size_t>(j)] = QString::number(next() % 60 + 1);
    planes.planes.push_back(p);
  }
  struct Case {
    Qt::FillRule rule;
    int mode;
  };
  for (const Case c : {Case{Qt::OddEvenFill, kDrawCopyPen}, Case{Qt::WindingFill, kDrawCopyPen},
                       Case{Qt::OddEvenFill, kDrawMaskPen}}) {
    auto draw = [&](bool shortcuts) {
      drawing_shortcuts() = shortcuts;
      std::vector<QImage> out;
      for (double pan : {0.0, 150.0, 0.0, 157.5, 150.0, -600.0, 0.0}) {
        MapCanvas canvas;
        canvas.ensureImageSize(QSize(300, 220));
        canvas.Cls();
        canvas.hDC().setFillRule(c.rule);
        canvas.hDC().setDrawMode(c.mode);
        MapView view;
        view.axis_mode = 1;
        view.view_scale = 1;
        view.pan_x = pan;
        view.pan_y = pan / 2;
        heimen_out(canvas, view, planes, pos);
        out.push_back(canvas.snapshot());
      }
      drawing_shortcuts() = true;
      return out;
    };
    const std::vector<QImage> painter = draw(false), kept = draw(true);
    for (size_t i = 0; i < painter.size(); ++i) {
      EXPECT_NE(painter[i].pixel(150, 110) | painter[i].pixel(60, 60), 0xFFFFFFFFu);
      EXPECT_EQ(painter[i], kept[i]) << "rule " << c.rule << " mode " << c.mode << " drawing " << i;
    }
  }
}
