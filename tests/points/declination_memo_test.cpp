#include "core/igrf.h"
#include "points/declination_memo.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QFile>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using namespace vantrel;

TEST(DeclinationMemo, SameValuesAsTheModelAndFreshOnesWhenTheFileChanges) {
  test::TempHome home;
  const QString shipped = QCoreApplication::applicationDirPath() + "/igrf10.coef";  // copied beside the tests
  ASSERT_TRUE(QFile::exists(shipped)) << shipped.toStdString();
  const QString path = home.file("igrf10.coef");
  ASSERT_TRUE(QFile::copy(shipped, path));
  DeclinationMemo memo;
  DeclinationFn d = memo.forDrawing(path);
  const auto a = d(35.7, 139.8), b = d(43.0, 141.3);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a, modFunction::GetDeclinationFrom(path, 35.7, 139.8));
  EXPECT_EQ(b, modFunction::GetDeclinationFrom(path, 43.0, 141.3));
  EXPECT_EQ(d(35.7, 139.8), a);
  EXPECT_EQ(memo.size(), 2u);
  const quint64 generation = memo.generation();
  memo.forDrawing(path);
  EXPECT_EQ(memo.size(), 2u) << "an unchanged file keeps the values";
  EXPECT_EQ(memo.generation(), generation);
  // Without a name the memo uses the program folder's model.
  ASSERT_EQ(modFunction::igrfCoefficientPath(), path);
  EXPECT_EQ(memo.forDrawing()(35.7, 139.8), a);

  // The file edited in place, its size and time kept: new values.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  ASSERT_TRUE(bytes.contains(",2026.0,"));
  ASSERT_TRUE(test::rewriteKeepingSizeAndTime(path, QByteArray(bytes).replace(",2026.0,", ",2031.0,")));
  d = memo.forDrawing(path);
  EXPECT_EQ(memo.size(), 0u);
  const auto later = d(35.7, 139.8);
  ASSERT_TRUE(later);
  EXPECT_NE(later, a);
  EXPECT_EQ(later, modFunction::GetDeclinationFrom(path, 35.7, 139.8));
  const quint64 edited = memo.generation();
  EXPECT_NE(edited, generation);
  ASSERT_TRUE(test::rewriteKeepingSizeAndTime(path, bytes));
  EXPECT_EQ(memo.forDrawing(path)(35.7, 139.8), a);
  EXPECT_NE(memo.generation(), edited);

  // A missing model gives no declination, and is not taken from the values kept before.
  const quint64 beforeRemoval = memo.generation();
  QFile::remove(path);
  d = memo.forDrawing(path);
  EXPECT_EQ(memo.size(), 0u);
  EXPECT_NE(memo.generation(), beforeRemoval) << "readings made with the dropped values must follow";
  EXPECT_FALSE(d(35.7, 139.8).has_value());
}

// Declinations prepared ahead are the ones the drawing's function gives and keeps: the
// same values as one by one, computed once (a point kept already, or twice in the list, is
// not computed again), and none without a model.
TEST(DeclinationMemo, PreparedValuesAreTheFunctionsOwn) {
  test::TempHome home;
  const QString path = home.file("igrf10.coef");
  ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/igrf10.coef", path));
  DeclinationMemo memo;
  DeclinationFn d = memo.forDrawing(path);
  const auto kept = d(35.0, 139.0);
  std::vector<modFunction::DeclinationModel::LatLon> points{{35.0, 139.0}, {35.1, 139.2}, {35.2, 139.3},
                                                           {35.1, 139.2}, {90, 0},       {35.3, 139.4}};
  memo.prepare(points);
  EXPECT_EQ(memo.size(), 5u);
  for (const auto& p : points)
    EXPECT_EQ(d(p.latitude, p.longitude), modFunction::GetDeclinationFrom(path, p.latitude, p.longitude));
  EXPECT_EQ(d(35.0, 139.0), kept);
  EXPECT_EQ(memo.size(), 5u) << "every value was prepared";

  QFile::remove(path);
  d = memo.forDrawing(path);
  memo.prepare(points);
  EXPECT_FALSE(d(35.1, 139.2).has_value());
}

// Positions are kept by their value: a zero of either sign is one position, a position that
// is not a number is never kept (and has no declination), and thousands of positions kept
// all come back as the model gives them.
TEST(DeclinationMemo, KeepsEachPositionOnceByItsValue) {
  test::TempHome home;
  const QString path = home.file("igrf10.coef");
  ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/igrf10.coef", path));
  const modFunction::DeclinationModel model(path);
  DeclinationMemo memo;
  DeclinationFn d = memo.forDrawing(path);
  struct Case {
    double lat, lon;
    size_t sizeAfter;
  };
  const Case cases[] = {
      {0.0, 0.0, 1}, {-0.0, 0.0, 1}, {0.0, -0.0, 1}, {NAN, 139.0, 1}, {35.0, NAN, 1}, {35.0, 139.0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon);
    const auto got = d(c.lat, c.lon);
    EXPECT_EQ(got, model.at(c.lat, c.lon));
    EXPECT_EQ(memo.size(), c.sizeAfter);
  }
  std::vector<modFunction::DeclinationModel::LatLon> many;
  for (int i = 0; i < 5000; ++i) many.push_back({30 + i * 0.002, 130 + (i % 97) * 0.1});
  memo.prepare(many);
  EXPECT_EQ(memo.size(), 2u + many.size());
  for (const auto& p : many) ASSERT_EQ(d(p.latitude, p.longitude), model.at(p.latitude, p.longitude));
  EXPECT_EQ(memo.size(), 2u + many.size());
}

// A drawing asks for the prepared positions in their order, found without a look-up; asked
// in any other order (a position twice, one left out, all backwards, one never prepared, or
// after a second preparation that made the table grow), every answer is still the model's.
TEST(DeclinationMemo, AnswersInAnyOrderOfAsking) {
  test::TempHome home;
  const QString path = home.file("igrf10.coef");
  ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/igrf10.coef", path));
  const modFunction::DeclinationModel model(path);
  std::vector<modFunction::DeclinationModel::LatLon> points;
  for (int i = 0; i < 40; ++i) points.push_back({34 + i * 0.01, 138 + (i % 7) * 0.03});
  points.push_back({90, 0});  // no declination
  points.push_back(points[3]);  // twice in the list
  const size_t n = points.size();
  std::vector<size_t> inOrder(n), backwards(n), twiceEach, everyOther;
  for (size_t i = 0; i < n; ++i) {
    inOrder[i] = i;
    backwards[i] = n - 1 - i;
    twiceEach.insert(twiceEach.end(), {i, i});
    if (i % 2 == 0) everyOther.push_back(i);
  }
  const struct {
    const char* what;
    std::vector<size_t> asked;
  } orders[] = {{"in order", inOrder}, {"backwards", backwards}, {"each twice", twiceEach}, {"every other", everyOther}};
  for (const auto& o : orders) {
    SCOPED_TRACE(o.what);
    DeclinationMemo memo;
    DeclinationFn d = memo.forDrawing(path);
    const auto before = d(35.5, 139.5);  // kept before the preparation
    memo.prepare(points);
    for (size_t i : o.asked)
      ASSERT_EQ(d(points[i].latitude, points[i].longitude), model.at(points[i].latitude, points[i].longitude)) << i;
    EXPECT_EQ(d(36.0, 140.0), model.at(36.0, 140.0)) << "never prepared";
    EXPECT_EQ(d(35.5, 139.5), before);
    // A second drawing: the table grows, and the positions found before are found again.
    d = memo.forDrawing(path);
    std::vector<modFunction::DeclinationModel::LatLon> more = points;
    for (int i = 0; i < 300; ++i) more.push_back({33 + i * 0.003, 137.5});
    memo.prepare(more);
    for (const auto& p : more) ASSERT_EQ(d(p.latitude, p.longitude), model.at(p.latitude, p.longitude));
  }
  // A position never prepared, asked halfway through the order, fills the table to its
  // growth: the rest of the order is still found, where the slots now lie.
  DeclinationMemo memo;
  DeclinationFn d = memo.forDrawing(path);
  std::vector<modFunction::DeclinationModel::LatLon> full(points.begin(), points.begin() + 32);
  memo.prepare(full);
  for (size_t i = 0; i < full.size(); ++i) {
    if (i == 16) {
      EXPECT_EQ(d(36.0, 140.0), model.at(36.0, 140.0)) << "never prepared";
    }
    ASSERT_EQ(d(full[i].latitude, full[i].longitude), model.at(full[i].latitude, full[i].longitude)) << i;
  }
}
