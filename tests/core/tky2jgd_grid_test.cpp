// The ellipsoid table and the TKY2JGD.par grid loader.
#include "core/tky2jgd.h"
#include "support/test_env.h"

#include <QByteArray>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::modTky2jgd;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// Grid files in the published layout: a title, column titles, "code dB dL" lines, CR LF.
QByteArray parFile(const QByteArray& title, const QList<QByteArray>& rows) {
  QByteArray b = title + "\r\nMeshCode   dB(sec)   dL(sec)\r\n";
  for (const auto& r : rows) b += r + "\r\n";
  return b;
}

// The grid is global state (par_count and the par_* arrays). Clearing it when each test ends keeps
// one test's grid out of the next.
struct GridGuard {
  ~GridGuard() { clear_par_grid(); }
};

}  // namespace

TEST(EllipsoidTable, StartUpFillsBothRowsFromTheirOwnF) {
  // The table is emptied first so that every value must come from fill_ellipsoid_table. f and e2
  // are compared exactly with the doubles derived from F, with e2 = (2F - 1) / F / F. Rows are
  // indexed 1 and 2.
  ellipsoid_table = {};
  fill_ellipsoid_table();
  const EllipsoidRecord& b = ellipsoid_table[1];
  const EllipsoidRecord& g = ellipsoid_table[2];
  EXPECT_EQ(b.name, "Bessel");
  EXPECT_EQ(b.a, 6377397.155);
  EXPECT_EQ(b.F, 299.152813);
  EXPECT_EQ(b.f, 1.0 / 299.152813);
  EXPECT_EQ(b.e2, (2 * 299.152813 - 1) / 299.152813 / 299.152813);
  EXPECT_EQ(g.name, "GRS-80");
  EXPECT_EQ(g.a, 6378137.0);
  EXPECT_EQ(g.F, 298.257222101);
  EXPECT_EQ(g.f, 1.0 / 298.257222101);
  EXPECT_EQ(g.e2, (2 * 298.257222101 - 1) / 298.257222101 / 298.257222101);
  EXPECT_NEAR(g.e2, 0.00669438002290, 1e-14);
  EXPECT_NEAR(b.e2, 0.00667437223, 1e-11);
}

TEST(ParGrid, TitlesOnlyGiveNoRowsAndTheVersionIsTheFirstLine) {
  TempHome home;
  GridGuard guard;
  const QString p = home.file("TKY2JGD.par");
  writeFileBytes(p, parFile("JGD2000-TokyoDatum Ver.2.1.2  ", {}));
  ParLoadReport rep;
  // The title line is returned as the version with its trailing spaces removed.
  EXPECT_EQ(LoadParFile(p, &rep), "JGD2000-TokyoDatum Ver.2.1.2");
  EXPECT_EQ(rep.status, ParLoadStatus::Loaded);
  EXPECT_EQ(par_count, 0);
}

TEST(ParGrid, ReadsBlankOrCommaSeparatedRowsInFileOrder) {
  TempHome home;
  GridGuard guard;
  const QString p = home.file("TKY2JGD.par");
  // Rows may be separated by blanks or by commas with spaces around them, and exponent notation is
  // read. The blank line adds no row. Rows are stored from index 1 in file order, and the shifts
  // as float.
  writeFileBytes(p, parFile("t", {"53394611   11.86   -11.31", "53394610,12.5,-11.25", "", "  53394612 , 1e1 ,-3"}));
  ParLoadReport rep;
  LoadParFile(p, &rep);
  ASSERT_EQ(rep.status, ParLoadStatus::Loaded);
  ASSERT_EQ(par_count, 3);
  EXPECT_EQ(par_mesh_code[1], 53394611);
  EXPECT_EQ(par_dB[1], 11.86f);
  EXPECT_EQ(par_dL[1], -11.31f);
  EXPECT_EQ(par_mesh_code[2], 53394610);
  EXPECT_EQ(par_dB[2], 12.5f);
  EXPECT_EQ(par_mesh_code[3], 53394612);
  EXPECT_EQ(par_dB[3], 10.0f);
  EXPECT_EQ(par_dL[3], -3.0f);
}

TEST(ParGrid, MissingOrEmptyFileLeavesTheGridAsItWas) {
  TempHome home;
  GridGuard guard;
  const QString p = home.file("TKY2JGD.par");
  writeFileBytes(p, parFile("t", {"53394611 1 2"}));
  LoadParFile(p);
  ASSERT_EQ(par_count, 1);
  ParLoadReport rep;
  // A file that cannot be opened and an empty file both give NotOpened and an empty version. The
  // one-row grid from the earlier load stays.
  EXPECT_EQ(LoadParFile(home.file("nothing.par"), &rep), "");
  EXPECT_EQ(rep.status, ParLoadStatus::NotOpened);
  writeFileBytes(home.file("empty.par"), "");
  EXPECT_EQ(LoadParFile(home.file("empty.par"), &rep), "");
  EXPECT_EQ(rep.status, ParLoadStatus::NotOpened);
  EXPECT_EQ(par_count, 1);
  EXPECT_EQ(par_mesh_code[1], 53394611);
}

TEST(ParGrid, ALineWithoutThreeNumbersRejectsTheWholeFile) {
  struct Case {
    const char* row;
  };
  // The cases are too few or too many fields, a non-numeric or non-integer code, a code too large,
  // and a value that overflows or is NaN.
  const Case cases[] = {{"53394611 1.5"}, {"53394611 1.5 x"}, {"5339461a 1 2"}, {"53394611 1 2 3"},
                        {"53394611.5 1 2"}, {"99999999999 1 2"}, {"53394611 1e99 2"}, {"53394611 nan 2"}};
  TempHome home;
  GridGuard guard;
  const QString p = home.file("TKY2JGD.par");
  for (const Case& c : cases) {
    writeFileBytes(p, parFile("t", {"53394610 1 2"}));
    LoadParFile(p);
    ASSERT_EQ(par_count, 1);
    writeFileBytes(p, parFile("t", {"53394610 1 2", "53394620 1 2", c.row}));
    ParLoadReport rep;
    LoadParFile(p, &rep);
    EXPECT_EQ(rep.status, ParLoadStatus::BadLine) << c.row;
    EXPECT_EQ(rep.line, 5) << c.row;
    EXPECT_EQ(par_count, 0) << c.row;
    EXPECT_EQ(InterpolateShift(35.675, 139.7625).first, -9999) << c.row;
  }
}

TEST(ParGrid, MoreRowsThanTheCapacityLeaveTheGridEmpty) {
  TempHome home;
  GridGuard guard;
  const QString p = home.file("TKY2JGD.par");
  QByteArray b = "t\r\nc\r\n";
  b.reserve(20 * (par_capacity + 2));
  for (int i = 0; i < par_capacity; ++i) b += "53394611 1.25 -2\r\n";
  writeFileBytes(p, b);
  ParLoadReport rep;
  LoadParFile(p, &rep);
  EXPECT_EQ(rep.status, ParLoadStatus::Loaded);
  EXPECT_EQ(par_count, par_capacity);
  b += "53394612 1 2\r\n";
  writeFileBytes(p, b);
  LoadParFile(p, &rep);
  EXPECT_EQ(rep.status, ParLoadStatus::TooManyRows);
  // The extra row is line par_capacity + 3: two title lines, par_capacity good rows, then the
  // extra row. Exceeding the capacity empties the grid.
  EXPECT_EQ(rep.line, par_capacity + 3);
  EXPECT_EQ(par_count, 0);
}

TEST(ParGrid, DefaultPathIsFoundWhateverItsCase) {
  TempHome home;
  writeFileBytes(home.file("tky2jgd.PAR"), "x");
  // The file in the program folder is found even though its name differs in case from the default
  // name.
  EXPECT_EQ(default_tky2jgd_par_path(), home.file("tky2jgd.PAR"));
}
