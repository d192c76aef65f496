#include "core/igrf.h"
#include "points/declination_memo.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QFile>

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

  // A missing model gives no declination, and is not taken from the values kept before.
  QFile::remove(path);
  d = memo.forDrawing(path);
  EXPECT_EQ(memo.size(), 0u);
  EXPECT_NE(memo.generation(), generation) << "readings made with the dropped values must follow";
  EXPECT_FALSE(d(35.7, 139.8).has_value());
}
