// The import's checks of what a feature brings, at their edges: a position against the
// registered sheets (a mis-tap or a GPS fix at 0/0 is named, a point just off a sheet taken),
// and a memo kept in two files split back into its parts only where the parts can be told
// apart (a part holding a blank line cannot).
#include "gis/import_parts.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::gis;

TEST(ImportValues, APositionFarFromEverySheetIsNamed) {
  programState().language_mode = QStringLiteral("English");
  SheetScan scan;
  RegisteredSheet sheet;
  sheet.west = 139.75;
  sheet.east = 139.7666;
  sheet.north = 35.6666;
  sheet.south = 35.6555;
  scan.sheets.push_back(sheet);
  const Checks checks{{}, &scan, {}};
  const struct {
    double x, y;
    bool named;
  } cases[] = {
      {139.76, 35.66, false},         // on the sheet
      {139.7666 + 0.049, 35.66, false},  // just off it
      {139.7666 + 0.051, 35.66, true},   // past the margin
      {0, 0, true},                   // a GPS fix at 0/0
      {139.76, 35.6555 - 0.06, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
    EditableValues v;
    v.x = {c.x};
    v.y = {c.y};
    const QString why = valueProblem(v, {FPosition}, QString(), checks);
    EXPECT_EQ(!why.isEmpty(), c.named) << why.toStdString();
    if (c.named) {
      EXPECT_TRUE(why.contains("farther than 0.05 degrees from every registered sheet")) << why.toStdString();
    }
  }
}

TEST(ImportValues, AMemoInTwoFilesIsSplitOnlyWhereItsPartsCanBeToldApart) {
  programState().language_mode = QStringLiteral("English");
  test::TempHome home;
  const QString a = home.file("image/7.txt"), b = home.file("chisou_men/txt/7.txt");
  const struct {
    const char* what;
    QStringList parts;  // as the two files hold them
    QString edited;     // the field's memo
    QStringList written;  // each file's new text; empty: named
  } cases[] = {
      {"each part edited apart", {"first", "second"}, "first!\n\nsecond!", {"first!", "second!"}},
      // Split at its blank line the edit reads as two parts, the second file's text moved.
      {"a part holding a blank line", {"one\n\ntwo", "three"}, "one\n\ntwo and three", {}},
      {"a part lost in the field", {"first", "second"}, "first and second", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoParts m;
    m.paths = {a, b};
    m.texts = c.parts;
    m.joined = c.parts.join("\n\n");
    QString problem;
    const std::vector<MemoWrite> w = placeMemo(m, c.edited, home.path(), QStringLiteral("7"), &problem);
    if (c.written.isEmpty()) {
      EXPECT_TRUE(w.empty());
      EXPECT_TRUE(problem.contains("cannot be told apart")) << problem.toStdString();
      continue;
    }
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].path, a);
    EXPECT_EQ(w[0].text, c.written[0]);
    EXPECT_EQ(w[1].path, b);
    EXPECT_EQ(w[1].text, c.written[1]);
  }
}
