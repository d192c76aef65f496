/*
 * Tests how surface node grids are written to grid files and clipped by fault-plane triangles into
 * cell files. The node grid, its frame and the program state's data folder and sheet together
 * choose the file data/chisou_men/<grid_folder>/<sheet>.GXY and its lines. One grid is shared by
 * the whole binary and zeroed by freshGrid before each use. Several tests pin the faster writer
 * and clipper against slow reference versions kept here. refIn and referenceLines scan every cell
 * of every triangle, and linesNodeByNode formats each number on its own. Other tests pin them
 * against golden files from the test data folder.
 */
#include "sections/fault_plane_clip.h"
#include "sections/surface_node_grid.h"
#include "core/basic_number.h"
#include "core/textfile.h"
#include "maps/map_view.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <stdexcept>

using namespace vantrel;

namespace {

// VANTREL_TEST_DATA is the test data folder set for the build.
QByteArray golden(const char* name) { return test::fileBytes(QStringLiteral(VANTREL_TEST_DATA "/") + name); }

// One grid per test binary, cleared for each test.
SurfaceNodeGrid& sharedGrid() {
  // Created on first use and never deleted, so every test of the binary works on the same grid.
  static auto* g = new SurfaceNodeGrid;
  return *g;
}

// Zeroes layer 0 of all four arrays over every node index; other layers keep whatever earlier
// tests wrote. Writing here makes layer 0 held.
SurfaceNodeGrid& freshGrid() {
  SurfaceNodeGrid& g = sharedGrid();
  for (int j = 0; j < SurfaceNodeGrid::kNodes; ++j)
    for (int i = 0; i < SurfaceNodeGrid::kNodes; ++i) {
      g.Z(i, j, 0) = 0;
      g.Z2(i, j, 0) = 0;
      g.done(i, j, 0) = 0;
      g.node_flag(i, j, 0) = 0;
    }
  g.current_layer = 0;
  g.grid_folder.clear();
  g.grid_name.clear();
  return g;
}

}  // namespace

TEST(SurfaceNodeGrid, IndexRangesAndCellCounts) {
  SurfaceNodeGrid& g = freshGrid();
  MapView view;
  view.view_x0 = 1;
  view.view_y0 = 2;
  view.view_width = 300;
  view.view_height = 400;
  // grid_nx and grid_ny have not been set, so the frame is not usable.
  EXPECT_FALSE(gridFrameOf(view).usable());
  view.frame.grid_nx = view.frame.grid_ny = 100;
  const GridFrame f = gridFrameOf(view);
  EXPECT_TRUE(f.usable());
  EXPECT_EQ(f.x0, 1);
  EXPECT_EQ(f.height, 400);
  EXPECT_EQ(f.ny, 100);
  // Fields are x0, y0, width, height, nx, ny; nx 300 is refused here, while 100 was usable above.
  EXPECT_FALSE((GridFrame{0, 0, 1, 1, 300, 100}.usable()));
  // Index 300 and layer 36 are the highest that Z accepts; 301 and layer 37 throw.
  g.Z(300, 300, 36) = 7;
  EXPECT_EQ(g.Z(300, 300, 36), 7);
  g.Z(300, 300, 36) = 0;
  EXPECT_THROW(g.Z(301, 0, 0), std::out_of_range);
  EXPECT_THROW(g.Z2(0, -1, 0), std::out_of_range);
  EXPECT_THROW(g.done(0, 0, 37), std::out_of_range);
}

// A layer is allocated when first written; until then it reads as zeros, and reading it
// (or checking whether it is filled) allocates nothing.
TEST(SurfaceNodeGrid, OnlyTheLayersWrittenAreHeld) {
  // A local grid, not the shared one, so it starts with no layer held.
  SurfaceNodeGrid g;
  // Reads through c take the const overloads, which return 0 for a missing layer without
  // allocating it.
  const SurfaceNodeGrid& c = g;
  EXPECT_EQ(g.layersHeld(), 0);
  EXPECT_EQ(c.Z(300, 300, 36), 0);
  EXPECT_EQ(c.Z2(5, 7, 3), 0);
  EXPECT_EQ(c.node_flag(0, 0, 0), 0);
  EXPECT_THROW(c.Z(0, 301, 0), std::out_of_range);
  EXPECT_THROW(c.node_flag(0, 0, -1), std::out_of_range);
  g.current_layer = 3;
  // The check reads current_layer 3 through the const grid and allocates nothing.
  EXPECT_TRUE(layerIsUnfilled(c, GridFrame{0, 0, 10, 10, 100, 100}));
  EXPECT_EQ(g.layersHeld(), 0);

  g.Z(5, 7, 3) = 2.5;
  g.node_flag(300, 300, 36) = -1;
  // One write in layer 3 and one in layer 36 hold two layers.
  EXPECT_EQ(g.layersHeld(), 2);
  EXPECT_EQ(c.Z(5, 7, 3), 2.5);
  EXPECT_EQ(c.Z2(5, 7, 3), 0);
  EXPECT_EQ(c.Z(7, 5, 3), 0);
  EXPECT_EQ(c.Z(5, 7, 4), 0);
  // done is read through the non-const grid, in layer 3, which is already held, so the count stays
  // 2.
  EXPECT_EQ(g.done(5, 7, 3), 0);
  EXPECT_EQ(c.node_flag(300, 300, 36), -1);
  EXPECT_EQ(c.node_flag(300, 300, 35), 0);
  // Layer 3 now has a nonzero height, so it no longer counts as unfilled.
  EXPECT_FALSE(layerIsUnfilled(c, GridFrame{0, 0, 10, 10, 100, 100}));
  EXPECT_EQ(g.layersHeld(), 2);
}

TEST(GridFile, SmallGridMatchesTheLayoutByteForByte) {
  test::TempHome home;
  programState().data_folder = home.file(QStringLiteral("data"));
  programState().current_sheet = QStringLiteral("533946");
  SurfaceNodeGrid& g = freshGrid();
  g.Z(1, 1, 0) = 101.5;
  g.Z2(1, 1, 0) = 101.5;
  g.Z(2, 1, 0) = -12.34567;
  g.node_flag(3, 3, 0) = 1;
  QString error;
  // nx = ny = 2 gives 3×3 nodes at indices 1 to 3; the cells are 50 wide and 25 high.
  ASSERT_EQ(Grid_W(g, GridFrame{0.5, 20, 100, 50, 2, 2}, &error), GridWriteResult::Written) << error.toStdString();
  // An empty grid_folder is set to "grid" by the write.
  EXPECT_EQ(g.grid_folder, "grid");
  const QString path = home.file(QStringLiteral("data/chisou_men/grid/533946.GXY"));
  EXPECT_EQ(test::fileBytes(path), golden("small.GXY"));
  // Written nodes are marked done; index 0 and nodes past nx + 1 are not written.
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(g.done(i, j, 0), 1) << i << "," << j;
  EXPECT_EQ(g.done(0, 1, 0), 0);
  EXPECT_EQ(g.done(4, 1, 0), 0);
  EXPECT_EQ(g.done(1, 4, 0), 0);
}

TEST(GridFile, HundredCellsHeaderAndSecondNode) {
  test::TempHome home;
  programState().data_folder = home.file(QStringLiteral("data"));
  programState().current_sheet = QStringLiteral("s");
  SurfaceNodeGrid& g = freshGrid();
  const QStringList lines = gridFileLines(g, GridFrame{0, 0, 16800, 18500, 100, 100});
  // 101 × 101 node lines plus the header = 10202.
  ASSERT_EQ(lines.size(), 10202);
  // Node counts nx + 1 and ny + 1, then the width and the height.
  EXPECT_EQ(lines[0], " 101 , 101 , 16800 , 18500 , ");
  // The second node is i = 2: x = 16800 / 100 = 168. Each line ends with the done flag 1.
  EXPECT_TRUE(lines[2].startsWith(" 0 , 168 , 0 ,")) << lines[2].toStdString();
  EXPECT_TRUE(lines[2].endsWith(", 1 "));
  EXPECT_EQ(lines[102], " 0 , 0 , 185 ,0.0000,0.0000,0.0000, 1 ");  // first node of row 2
  EXPECT_EQ(lines.last(), " 0 , 16800 , 18500 ,0.0000,0.0000,0.0000, 1 ");
}

TEST(GridFile, NamesAndFolders) {
  struct Case {
    const char* sheet;
    const char* gridName;
    const char* file;  // expected file in chisou_men/grid, or nullptr for none
  };
  // A grid_name overrides the sheet as the file stem, and .GXY is added to it. An empty or blank
  // sheet writes nothing.
  const Case cases[] = {
      {"533946", "", "533946.GXY"},
      {"533946", "533946.bmp", "533946.bmp.GXY"},
      {"5339 ", "", "5339 .GXY"},  // trailing blanks pass the test and stay in the name
      {"", "alt", nullptr},
      {"   ", "alt", nullptr},
  };
  for (const Case& c : cases) {
    test::TempHome home;
    programState().data_folder = home.file(QStringLiteral("data"));
    programState().current_sheet = QString::fromUtf8(c.sheet);
    SurfaceNodeGrid& g = freshGrid();
    g.grid_name = QString::fromUtf8(c.gridName);
    const GridWriteResult r = Grid_W(g, GridFrame{0, 0, 10, 10, 1, 1});
    const QDir gridDir(home.file(QStringLiteral("data/chisou_men/grid")));
    if (!c.file) {
      EXPECT_EQ(r, GridWriteResult::NoSheet) << c.sheet;
      // NoSheet creates no grid folder either.
      EXPECT_FALSE(gridDir.exists());
      continue;
    }
    EXPECT_EQ(r, GridWriteResult::Written) << c.sheet;
    EXPECT_EQ(gridDir.entryList(QDir::Files), QStringList{QString::fromUtf8(c.file)});
  }
}

TEST(GridFile, ReplacesAnOldFileAndReportsAFailedWrite) {
  test::TempHome home;
  programState().data_folder = home.file(QStringLiteral("data"));
  programState().current_sheet = QStringLiteral("533946");
  const QString path = home.file(QStringLiteral("data/chisou_men/grid/533946.GXY"));
  test::writeFileBytes(path, "old contents that are longer than the new grid file would ever be\r\n");
  SurfaceNodeGrid& g = freshGrid();
  ASSERT_EQ(Grid_W(g, GridFrame{0, 0, 10, 10, 1, 1}), GridWriteResult::Written);
  // The longer old file is replaced whole; nx = ny = 1 gives the header " 2 , 2 , 10 , 10 , ".
  EXPECT_TRUE(test::fileBytes(path).startsWith(" 2 , 2 , 10 , 10 , \r\n"));

  // The grid folder is a file: the write fails, says so, and the data folder is untouched.
  programState().current_sheet = QStringLiteral("other");
  // The grid folder's name is taken by a file, so the folder cannot be made.
  g.grid_folder = QStringLiteral("blocked");
  test::writeFileBytes(home.file(QStringLiteral("data/chisou_men/blocked")), "x");
  QString error;
  EXPECT_EQ(Grid_W(g, GridFrame{0, 0, 10, 10, 1, 1}, &error), GridWriteResult::Failed);
  // The message names the file that could not be written.
  EXPECT_TRUE(error.contains(QStringLiteral("other.GXY"))) << error.toStdString();
  EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("data/chisou_men/blocked"))), "x");
}

TEST(GridFile, SameBytesLeaveTheFileAloneAndChangedOnesReplaceIt) {
  test::TempHome home;
  programState().data_folder = home.file(QStringLiteral("data"));
  programState().current_sheet = QStringLiteral("533946");
  const QString path = home.file(QStringLiteral("data/chisou_men/grid/533946.GXY"));
  const auto inode = [&path] {
    // 0 stands for a file that stat cannot find.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  SurfaceNodeGrid& g = freshGrid();
  const GridFrame frame{0, 0, 10, 10, 2, 2};
  ASSERT_EQ(Grid_W(g, frame), GridWriteResult::Written);
  const QByteArray first = test::fileBytes(path);
  const ino_t firstInode = inode();
  ASSERT_NE(firstInode, ino_t{0});

  // A save replaces the file by a rename, so a new inode shows a write.
  ASSERT_EQ(Grid_W(g, frame), GridWriteResult::Written);
  // The same bytes again: the file is not replaced and keeps its inode.
  EXPECT_EQ(inode(), firstInode);
  EXPECT_EQ(test::fileBytes(path), first);

  g.Z(2, 2, 0) = 12.5;
  ASSERT_EQ(Grid_W(g, frame), GridWriteResult::Written);
  // A changed height replaces the file by a rename, giving it a new inode.
  EXPECT_NE(inode(), firstInode);
  EXPECT_NE(test::fileBytes(path), first);
  EXPECT_TRUE(test::fileBytes(path).contains("12.5"));
}

// A repeated write of the same nodes goes by the file's bytes, never by its time: an edit
// that keeps the size and the time is written over, a user's grid put in its place is kept,
// and the nodes are marked written as by any write.
TEST(GridFile, AnEditKeepingSizeAndTimeIsSeenByTheNextWrite) {
  test::TempHome home;
  programState().data_folder = home.file(QStringLiteral("data"));
  programState().current_sheet = QStringLiteral("533946");
  const QString path = home.file(QStringLiteral("data/chisou_men/grid/533946.GXY"));
  SurfaceNodeGrid& g = freshGrid();
  const GridFrame frame{0, 0, 10, 10, 2, 2};
  ASSERT_EQ(Grid_W(g, frame), GridWriteResult::Written);
  const QByteArray written = test::fileBytes(path);
  // Cleared to show that a write leaving the file alone still marks the node done.
  g.done(1, 1, 0) = 0;
  ASSERT_EQ(Grid_W(g, frame), GridWriteResult::Written);
  EXPECT_EQ(g.done(1, 1, 0), 1);
  EXPECT_EQ(test::fileBytes(path), written);

  // The header's width (" 10 ") changed: no node holds data, so the file is written over.
  const qsizetype width = written.indexOf(" 10 ");
  ASSERT_GT(width, 0);
  // "10" becomes "11" in the width field; the size stays the same and rewriteKeepingSizeAndTime
  // restores the old time.
  ASSERT_TRUE(test::rewriteKeepingSizeAndTime(path, QByteArray(written).replace(width + 1, 2, "11")));
  // The file differs from what the grid would write but holds no heights, so it is written over.
  EXPECT_EQ(Grid_W(g, frame), GridWriteResult::Written);
  EXPECT_EQ(test::fileBytes(path), written);

  // The first node's height (fourth field) given a digit other than 0: a user's grid.
  const qsizetype node = written.indexOf("\r\n") + 2;
  qsizetype field = node;
  for (int comma = 0; comma < 3; ++comma) field = written.indexOf(',', field) + 1;
  // The first '0' of the height field, "0.0000", becomes "7.0000".
  const qsizetype digit = written.indexOf('0', field);
  ASSERT_LT(digit, written.indexOf(',', field));
  const QByteArray users = QByteArray(written).replace(digit, 1, "7");
  ASSERT_TRUE(test::rewriteKeepingSizeAndTime(path, users));
  EXPECT_EQ(Grid_W(g, frame), GridWriteResult::Kept) << "an unfilled layer never blanks a grid with data";
  EXPECT_EQ(test::fileBytes(path), users);

  // Node (3, 3) is the last for nx = ny = 2. Filling it fills the layer, so the user's grid is
  // replaced.
  g.Z(3, 3, 0) = 4.25;  // the last node
  ASSERT_EQ(Grid_W(g, frame), GridWriteResult::Written);
  EXPECT_TRUE(test::fileBytes(path).contains("4.25"));
  EXPECT_FALSE(test::fileBytes(path).contains(",7"));
}

TEST(CellFile, LineOfTheExample) {
  // Indices, four heights to four decimals, then the remaining two fields as given.
  EXPECT_EQ(cellFileLine(12, 40, 101.5, 102, 103.25, 100, 0, 3),
            " 12 , 40 ,101.5000,102.0000,103.2500,100.0000, 0 , 3 ");
  // -0.00004 prints as 0.0000 with no sign; 1234567.12345 rounds to .1235; 9.99995 rounds up to
  // 10.0000.
  EXPECT_EQ(cellFileLine(1, 1, -0.00004, 1234567.12345, 0, 9.99995, 36, 1000),
            " 1 , 1 ,0.0000,1234567.1235,0.0000,10.0000, 36 , 1000 ");
}

namespace {
// Heights 100i + j + 0.123456789 on nodes 1 to 5; Z2 is -1, so the clip is seen overwriting it.
void fillHeights(SurfaceNodeGrid& g) {
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= 5; ++i) {
      g.Z(i, j, 0) = 100 * i + j + 0.123456789;
      g.Z2(i, j, 0) = -1;
    }
}
}  // namespace

TEST(CellFile, ThreePlanesMatchTheGoldenFileAndClipTheGrid) {
  test::TempHome home;
  programState().data_folder = home.file(QStringLiteral("data"));
  programState().current_sheet = QStringLiteral("533946");
  SurfaceNodeGrid& g = freshGrid();
  fillHeights(g);
  // The frame below is 40 by 40 with 4 cells, so nodes sit every 10 at indices 1 to 5. Triangle 1
  // holds the six nodes with x + y ≤ 20, and triangle 3 holds (40,40), (40,30) and (30,40).
  // Triangle 4 lies within the cell 10–20 by 20–30.
  const std::vector<std::optional<PlaneTriangle>> planes = {
      PlaneTriangle{0, 0, 20, 0, 0, 20},     // covers six nodes in the south-west
      std::nullopt,                          // a plane without a usable triangle keeps its number
      PlaneTriangle{40, 40, 40, 25, 25, 40},  // clockwise, reaches the last row and column
      PlaneTriangle{12, 22, 14, 22, 12, 24},  // inside one cell, on no node
  };
  const FaultClipResult r = clipGridToFaultPlanes(g, GridFrame{0, 0, 40, 40, 4, 4}, planes);
  ASSERT_TRUE(r.clipped);
  // writeCellFile creates the missing grid folder.
  ASSERT_TRUE(writeCellFile(r.cellBytes));  // the grid folder does not exist yet
  EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("data/chisou_men/grid/533946.nor"))),
            golden("three_planes.nor"));

  // Nodes inside a triangle keep their height at single precision, in Z and Z2; the rest are 0.
  const int inside[][2] = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {1, 3}, {5, 5}, {5, 4}, {4, 5}};
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= 5; ++i) {
      bool in = false;
      for (const auto& n : inside) in = in || (n[0] == i && n[1] == j);
      // Inside: the height rounded to float, as in the rule; outside: 0.
      const double expect = in ? static_cast<double>(static_cast<float>(100 * i + j + 0.123456789)) : 0.0;
      EXPECT_EQ(g.Z(i, j, 0), expect) << i << "," << j;
      EXPECT_EQ(g.Z2(i, j, 0), expect) << i << "," << j;
    }
}

TEST(CellFile, SinglePrecisionAndTwoPlanesOnOneCell) {
  SurfaceNodeGrid& g = freshGrid();
  g.Z(1, 1, 0) = 123.456789012;
  // A single 10 by 10 cell; both triangles contain node (0,0), so the cell is listed once for each
  // plane.
  const std::vector<std::optional<PlaneTriangle>> planes = {PlaneTriangle{-1, -1, 5, -1, -1, 5},
                                                            PlaneTriangle{0, 0, 1, 0, 0, 1}};
  const FaultClipResult r = clipGridToFaultPlanes(g, GridFrame{0, 0, 10, 10, 1, 1}, planes);
  // 123.456789012 stored as a float reads back as 123.456787109375.
  EXPECT_EQ(g.Z(1, 1, 0), 123.456787109375);
  ASSERT_EQ(r.cellLines().size(), 2);
  EXPECT_TRUE(r.cellLines()[0].endsWith(", 1 "));
  EXPECT_TRUE(r.cellLines()[1].endsWith(", 2 "));
}

TEST(CellFile, UnusableCellCountsChangeNothing) {
  SurfaceNodeGrid& g = freshGrid();
  g.Z(1, 1, 0) = 5;
  // ny is 100 but nx is 0, so the clip neither runs nor touches the heights.
  const FaultClipResult r = clipGridToFaultPlanes(g, GridFrame{0, 0, 10, 10, 0, 100}, {PlaneTriangle{0, 0, 1, 0, 0, 1}});
  EXPECT_FALSE(r.clipped);
  EXPECT_TRUE(r.cellLines().isEmpty());
  EXPECT_EQ(g.Z(1, 1, 0), 5);
}

namespace {
// The clip as the redraw states it, node by node over the whole grid, without shortcuts.
int refIn(double px, double py, double ax, double ay, double bx, double by, double cx, double cy) {
  // By the sign of the cross product, gives 1 or -1 for the side of the line from (x1,y1) to
  // (x2,y2). Gives 2 when the point lies on that segment and 0 when it is collinear but outside
  // it.
  auto ccw = [](double x1, double y1, double x2, double y2, double x, double y) {
    const double dx1 = x2 - x1, dy1 = y2 - y1, dx2 = x - x1, dy2 = y - y1;
    if (dx2 * dy1 < dx1 * dy2) return 1;
    if (dx2 * dy1 > dx1 * dy2) return -1;
    if (dx1 * dx2 >= 0 && dy1 * dy2 >= 0 && dx2 * dx2 + dy2 * dy2 <= dx1 * dx1 + dy1 * dy1) return 2;
    return 0;
  };
  const int a = ccw(ax, ay, bx, by, px, py), b = ccw(bx, by, cx, cy, px, py), c = ccw(cx, cy, ax, ay, px, py);
  // A point is inside when it is on an edge or on the same nonzero side of all three. A triangle
  // whose corners are collinear therefore holds only the points on its segments.
  return (a == 2 || b == 2 || c == 2 || (a == b && b == c && a != 0)) ? 1 : 0;
}
// For each plane in turn, rows then columns, it counts the cell's four corners that lie in the
// triangle. When none does, it counts the triangle's corners inside either half of the cell, cut
// along the diagonal from (xa,ya) to (xb,yb). Only cells with i ≤ nx and j ≤ ny are listed, with
// the plane's number t + 1.
QStringList referenceLines(const SurfaceNodeGrid& g, const GridFrame& f, const std::vector<PlaneTriangle>& tris) {
  QStringList out;
  const int nx = static_cast<int>(f.nx), ny = static_cast<int>(f.ny);
  const double dx = f.width / f.nx, dy = f.height / f.ny;
  for (size_t t = 0; t < tris.size(); ++t) {
    const PlaneTriangle& v = tris[t];
    for (int j = 1; j <= ny + 1; ++j)
      for (int i = 1; i <= nx + 1; ++i) {
        const double xa = f.x0 + (i - 1) * dx, xb = f.x0 + i * dx, ya = f.y0 + (j - 1) * dy, yb = f.y0 + j * dy;
        auto in = [&](double x, double y) { return refIn(x, y, v.x1, v.y1, v.x2, v.y2, v.x3, v.y3); };
        int hits = in(xa, ya) + in(xa, yb) + in(xb, yb) + in(xb, ya);
        if (hits == 0) {
          const double vx[3] = {v.x1, v.x2, v.x3}, vy[3] = {v.y1, v.y2, v.y3};
          for (int m = 0; m < 3; ++m) hits += refIn(vx[m], vy[m], xa, ya, xa, yb, xb, yb);
          for (int m = 0; m < 3; ++m) hits += refIn(vx[m], vy[m], xa, ya, xb, yb, xb, ya);
        }
        if (hits >= 1 && i <= nx && j <= ny)
          out.append(cellFileLine(i, j, g.Z(i, j, 0), g.Z(i, j + 1, 0), g.Z(i + 1, j + 1, 0), g.Z(i + 1, j, 0), 0,
                                  static_cast<int>(t + 1)));
      }
  }
  return out;
}
}  // namespace

TEST(CellFile, AgreesWithTheWholeGridScanForRandomPlanes) {
  SurfaceNodeGrid& g = freshGrid();
  for (int j = 1; j <= 24; ++j)
    for (int i = 1; i <= 38; ++i) g.Z(i, j, 0) = i * 1.5 - j * 0.25;
  // A height of -2300 over 23 cells gives dy = -100, so the rows run downwards; dx = 3700 / 37 =
  // 100.
  const GridFrame frame{-500, 1200, 3700, -2300, 37, 23};  // a frame growing downwards as well
  QRandomGenerator rng(42);
  std::vector<PlaneTriangle> tris;
  for (int t = 0; t < 60; ++t) {
    auto x = [&] { return -700 + rng.bounded(4100.0); };
    auto y = [&] { return 1400 - rng.bounded(2700.0); };
    // Sides of at most 40 against cells of 100.
    const double size = t % 3 == 0 ? 40 : 2000;  // small ones fall inside single cells
    const double x1 = x(), y1 = y();
    tris.push_back({x1, y1, x1 + rng.bounded(size), y1 - rng.bounded(size), x1 - rng.bounded(size), y1 + rng.bounded(size)});
  }
  // Nodes exactly on edges: a triangle through grid nodes.
  tris.push_back({-500, 1200, -400, 1200, -500, 1100});
  const QStringList expected = referenceLines(g, frame, tris);
  std::vector<std::optional<PlaneTriangle>> planes(tris.begin(), tris.end());
  const FaultClipResult r = clipGridToFaultPlanes(g, frame, planes);
  // Enough cells to be a real comparison.
  EXPECT_GT(expected.size(), 100);
  EXPECT_EQ(r.cellLines(), expected);
  EXPECT_EQ(r.cellBytes, linesBytes(expected));
}

// Triangles that touch cells only at their edges and corners, or miss them by the least
// step a double can take: the cells listed are those of the whole grid scan.
TEST(CellFile, TrianglesOnAndBesideCellEdgesAgreeWithTheWholeGridScan) {
  SurfaceNodeGrid& g = freshGrid();
  for (int j = 1; j <= 11; ++j)
    for (int i = 1; i <= 9; ++i) g.Z(i, j, 0) = i * 3.25 + j;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double past = std::nextafter(30.0, 100.0), short30 = std::nextafter(30.0, 0.0);
  struct Case {
    const char* what;
    GridFrame frame;
    PlaneTriangle tri;
  };
  // up has 10 by 10 cells; down has dy = -10; odd has cells of 0.1 by 0.11.
  const GridFrame up{0, 0, 80, 100, 8, 10}, down{1000, -500, 80, -100, 8, 10}, odd{0.1, 0.7, 0.8, 1.1, 8, 10};
  const Case cases[] = {
      {"a corner on a node", up, {30, 40, 33, 41, 31, 44}},
      {"a corner on a cell edge", up, {30, 45, 26, 47, 27, 43}},
      {"an edge along a cell edge", up, {30, 42, 30, 48, 27, 45}},
      {"a corner one step past a cell edge", up, {past, 45, 33, 47, 34, 43}},
      {"a corner one step short of a cell edge", up, {short30, 45, 26, 47, 27, 43}},
      {"a point on a node", up, {30, 40, 30, 40, 30, 40}},
      {"a point on a cell edge", up, {35, 50, 35, 50, 35, 50}},
      {"a point inside a cell", up, {35, 55, 35, 55, 35, 55}},
      {"a segment on a cell edge", up, {32, 50, 38, 50, 35, 50}},
      {"a corner on the grid's last node", up, {80, 100, 78, 97, 77, 99}},
      {"a corner just outside the grid", up, {std::nextafter(80.0, 100.0), 100, 83, 103, 84, 101}},
      {"on a frame growing downwards", down, {1030, -540, 1033, -541, 1031, -544}},
      {"beside a node of a frame growing downwards", down, {1030, std::nextafter(-540.0, 0.0), 1026, -538, 1027, -536}},
      {"a frame of tenths", odd, {0.1 + 3 * 0.1, 0.7 + 4 * 0.11, 0.45, 1.2, 0.41, 1.19}},
      {"a corner that is not a number", up, {35, 55, nan, 56, 36, 57}},
  };
  for (const Case& c : cases) {
    const std::vector<PlaneTriangle> tris = {c.tri};
    const QStringList expected = referenceLines(g, c.frame, tris);
    const FaultClipResult r = clipGridToFaultPlanes(g, c.frame, {c.tri});
    EXPECT_EQ(r.cellLines(), expected) << c.what;
    EXPECT_EQ(r.cellBytes, linesBytes(expected)) << c.what;
    // Refilled after each case, since the clip zeroed the nodes outside the triangle and rounded
    // those inside.
    for (int j = 1; j <= 11; ++j)
      for (int i = 1; i <= 9; ++i) g.Z(i, j, 0) = i * 3.25 + j;  // the clip zeroed the nodes outside
  }
}

// Every full redraw clips the clipped layer again with the same triangles. Each clip of a
// run, repeated, after a height changed or a triangle moved, gives the lines of the whole
// grid scan and the heights of the rule: kept at single precision inside, 0 outside.
TEST(CellFile, RepeatedClipsAgreeWithTheWholeGridScan) {
  SurfaceNodeGrid& g = freshGrid();
  const GridFrame frame{0, 0, 300, 200, 30, 20};
  // Nodes 1 to 31 by 1 to 21, every 10 units from 0.
  for (int j = 1; j <= 21; ++j)
    for (int i = 1; i <= 31; ++i) g.Z(i, j, 0) = i * 10.1 + j * 0.37;
  std::vector<PlaneTriangle> tris = {{5, 5, 140, 10, 20, 150}, {160, 190, 290, 60, 280, 195}, {101, 101, 102, 101, 101, 102}};
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"first", [] {}},
      {"again: the heights were clipped", [] {}},
      {"again, nothing changed", [] {}},
      {"a height inside changed", [&] { g.Z(3, 3, 0) = 77.125; }},
      {"again", [] {}},
      {"a triangle moved a little", [&] { tris[0].x2 += 1e-9; }},
      {"a height outside set, a triangle gone", [&] {
         g.Z(30, 2, 0) = 5;
         tris.pop_back();
       }},
  };
  for (const Step& st : steps) {
    st.change();
    // Expected lines and heights are taken before the clip, since the clip rewrites the heights.
    const QStringList expected = referenceLines(g, frame, tris);
    std::vector<double> heights;
    for (int j = 1; j <= 21; ++j)
      for (int i = 1; i <= 31; ++i) {
        bool in = false;
        for (const PlaneTriangle& v : tris)
          in = in || refIn((i - 1) * 10.0, (j - 1) * 10.0, v.x1, v.y1, v.x2, v.y2, v.x3, v.y3) == 1;
        // A node keeps its height, rounded to float, when refIn puts it inside any triangle;
        // otherwise it gets 0.
        heights.push_back(in ? static_cast<double>(static_cast<float>(g.Z(i, j, 0))) : 0.0);
      }
    const FaultClipResult r = clipGridToFaultPlanes(g, frame, {tris.begin(), tris.end()});
    ASSERT_TRUE(r.clipped) << st.what;
    EXPECT_GT(r.cellLines().size(), 20) << st.what;
    EXPECT_EQ(r.cellLines(), expected) << st.what;
    size_t n = 0;
    for (int j = 1; j <= 21; ++j)
      for (int i = 1; i <= 31; ++i, ++n) {
        ASSERT_EQ(g.Z(i, j, 0), heights[n]) << st.what << " " << i << "," << j;
        ASSERT_EQ(g.Z2(i, j, 0), heights[n]) << st.what << " " << i << "," << j;
      }
  }
}

TEST(GridFile, OneFileForEitherCaseAndAUsersGridIsNeverBlanked) {
  test::TempHome home;
  programState().data_folder = home.file(QStringLiteral("data"));
  programState().current_sheet = QStringLiteral("533946");
  const QDir gridDir(home.file(QStringLiteral("data/chisou_men/grid")));
  const QString lower = home.file(QStringLiteral("data/chisou_men/grid/533946.gxy"));
  // A header with only one node line, so neither file matches what the grid writes.
  const QByteArray zeros = " 2 , 2 , 10 , 10 , \r\n 0 , 0 , 0 ,0.0000,0.0000,0.0000, 1 \r\n";
  const QByteArray data = " 2 , 2 , 10 , 10 , \r\n 0 , 0 , 0 ,12.5000,12.5000,12.5000, 1 \r\n";
  struct Case {
    const char* what;
    QByteArray existing;
    double z;  // height put into node (1, 1) before the write
    GridWriteResult result;
    bool replaced;
  };
  // Replaced when the existing file holds no heights or the grid holds some; kept otherwise, a
  // file not in grid form included.
  const Case cases[] = {
      {"an unfilled grid replaces an unfilled .gxy", zeros, 0, GridWriteResult::Written, true},
      {"an unfilled grid keeps a .gxy with heights", data, 0, GridWriteResult::Kept, false},
      {"an unfilled grid keeps a file of another form", "not a grid\r\nat all\r\n", 0, GridWriteResult::Kept, false},
      {"a filled grid replaces a .gxy with heights", data, 3.5, GridWriteResult::Written, true},
  };
  for (const Case& c : cases) {
    test::writeFileBytes(lower, c.existing);
    SurfaceNodeGrid& g = freshGrid();
    g.Z(1, 1, 0) = c.z;
    g.Z2(1, 1, 0) = c.z;
    EXPECT_EQ(Grid_W(g, GridFrame{0, 0, 10, 10, 1, 1}), c.result) << c.what;
    // Never a second file beside the lower-case one.
    EXPECT_EQ(gridDir.entryList(QDir::Files), QStringList{QStringLiteral("533946.gxy")}) << c.what;
    const QByteArray now = test::fileBytes(lower);
    EXPECT_EQ(now != c.existing, c.replaced) << c.what;
    if (c.replaced) {
      EXPECT_TRUE(now.startsWith(" 2 , 2 , 10 , 10 , \r\n")) << c.what;
    }
  }
}

namespace {

// The grid file's lines as each node was formatted before: every number of every node
// formatted on its own.
QStringList linesNodeByNode(SurfaceNodeGrid& grid, const GridFrame& frame) {
  // Every number of every node is formatted on its own, with no reuse between nodes.
  const QString mask = QStringLiteral("########0.###0");
  const int ni = static_cast<int>(frame.nx), nj = static_cast<int>(frame.ny), k = grid.current_layer;
  const double dx = frame.width / frame.nx, dy = frame.height / frame.ny;
  const QString comma = QStringLiteral(",");
  QStringList lines;
  lines.append(printForm(frame.nx + 1) + comma + printForm(frame.ny + 1) + comma + printForm(frame.width) + comma +
               printForm(frame.height) + comma + QLatin1Char(' '));
  for (int j = 1; j <= nj + 1; ++j)
    for (int i = 1; i <= ni + 1; ++i) {
      const double x = frame.x0 + (i - 1) * dx, y = frame.y0 + (j - 1) * dy;
      const QString z = formatMask(grid.Z(i, j, k), mask);
      // done is set before the line is built, so each line prints 1 as its last field.
      grid.done(i, j, k) = 1;
      lines.append(printForm(double(grid.node_flag(i, j, k))) + comma + printForm(x) + comma + printForm(y) + comma + z +
                   comma + z + comma + formatMask(grid.Z2(i, j, k), mask) + comma + printForm(double(grid.done(i, j, k))));
    }
  return lines;
}

}  // namespace

// Texts formatted once per column, row or run of equal values give the lines node by node
// formatting gives, and the file a write leaves holds their bytes, each line ended by CR LF:
// unfilled grids, runs of equal heights, -0, flags, odd frames.
TEST(GridFile, TheFileHoldsTheLinesOfEveryNodeFormattedOnItsOwn) {
  test::TempHome home;
  programState().data_folder = home.file(QStringLiteral("data"));
  programState().current_sheet = QStringLiteral("533946");
  const QString path = home.file(QStringLiteral("data/chisou_men/grid/533946.GXY"));
  std::mt19937 rng(4747);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 24; ++round) {
    // Removed so that every round writes rather than comparing against the last round's file.
    QFile::remove(path);
    SurfaceNodeGrid& g = freshGrid();
    const GridFrame frame{pick(-50000, 50000) / 7.0, pick(-50000, 50000) / 3.0, pick(1, 40000) / 1.5,
                          pick(1, 40000) / 2.5, double(pick(1, round < 20 ? 40 : 299)), double(pick(1, 40))};
    // 0 leaves the grid unfilled; 1 gives runs of five equal heights; 2 gives random heights with
    // Z2 scaled by 1e12 in every seventh column; 3 gives 0 and -0 with flags.
    const int fill = round % 4;
    for (int j = 1; j <= int(frame.ny) + 1; ++j)
      for (int i = 1; i <= int(frame.nx) + 1; ++i) {
        if (fill == 1) g.Z(i, j, 0) = g.Z2(i, j, 0) = (i / 5) * 12.25;
        if (fill == 2) {
          g.Z(i, j, 0) = pick(-100000, 100000) / 37.0;
          g.Z2(i, j, 0) = pick(-100000, 100000) / 41.0 * (i % 7 ? 1 : 1e12);
        }
        if (fill == 3) {
          g.Z(i, j, 0) = (i + j) % 3 ? -0.0 : 0.0;
          g.node_flag(i, j, 0) = (i * j) % 4 == 0;
        }
      }
    QString error;
    ASSERT_EQ(Grid_W(g, frame, &error), GridWriteResult::Written) << error.toStdString();
    // The reference also marks every node done, so its done fields match the file's.
    EXPECT_EQ(test::fileBytes(path), linesBytes(linesNodeByNode(g, frame))) << "round " << round << " fill " << fill;
    for (int j = 1; j <= int(frame.ny) + 1; ++j) EXPECT_EQ(g.done(1, j, 0), 1);
    EXPECT_EQ(gridFileLines(g, frame), linesNodeByNode(g, frame)) << "round " << round << " fill " << fill;
  }
}

// An unfilled grid and a grid file holding exactly what it would write: the file stays and
// the nodes are marked done; beside a file with heights it keeps the file and marks nothing.
TEST(GridFile, AnUnfilledGridBesideItsOwnBytesWritesNothingAndBesideHeightsMarksNothing) {
  test::TempHome home;
  programState().data_folder = home.file(QStringLiteral("data"));
  programState().current_sheet = QStringLiteral("533946");
  const QString path = home.file(QStringLiteral("data/chisou_men/grid/533946.GXY"));
  const GridFrame frame{0, 0, 10, 10, 1, 1};
  SurfaceNodeGrid& first = freshGrid();
  ASSERT_EQ(Grid_W(first, frame), GridWriteResult::Written);
  const QByteArray written = test::fileBytes(path);
  ASSERT_TRUE(written.startsWith(" 2 , 2 , 10 , 10 , \r\n"));
  SurfaceNodeGrid& again = freshGrid();
  QString error;
  EXPECT_EQ(Grid_W(again, frame, &error), GridWriteResult::Written) << error.toStdString();
  // A write that leaves identical bytes still marks the nodes done.
  EXPECT_EQ(again.done(2, 2, 0), 1);
  EXPECT_EQ(test::fileBytes(path), written);
  const QByteArray heights = " 2 , 2 , 10 , 10 , \r\n 0 , 0 , 0 ,12.5000,12.5000,12.5000, 1 \r\n";
  test::writeFileBytes(path, heights);
  SurfaceNodeGrid& beside = freshGrid();
  // The unfilled grid beside a file with heights keeps the file and leaves every done flag at 0.
  EXPECT_EQ(Grid_W(beside, frame), GridWriteResult::Kept);
  EXPECT_EQ(beside.done(1, 1, 0), 0) << "a kept file leaves the nodes unmarked";
  EXPECT_EQ(test::fileBytes(path), heights);
}
