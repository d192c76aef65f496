// A feature's values packed in one block: every kind of value read back as it went in, the
// texts' bytes as the writer takes them, and changes of one value among the others; a
// feature's positions, one held in place and more in a block.
#include "gis/survey_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace vantrel::gis;

namespace {

QString highSurrogateAlone() { return QString::fromUtf8("𠮷").left(1); }

struct Case {
  const char* what;
  Value value;
  Row::Kind kind;
};

std::vector<Case> cases() {
  return {
      {"null", Value{}, Row::Kind::Null},
      {"zero", Value{0LL}, Row::Kind::Integer},
      {"negative integer", Value{-1234567890123LL}, Row::Kind::Integer},
      {"largest integer", Value{std::numeric_limits<long long>::max()}, Row::Kind::Integer},
      {"real", Value{-123.456}, Row::Kind::Real},
      {"tiny real", Value{std::numeric_limits<double>::denorm_min()}, Row::Kind::Real},
      {"empty text", Value{QString()}, Row::Kind::Text},
      {"ascii", Value{QStringLiteral("N30E")}, Row::Kind::Text},
      {"japanese", Value{QString::fromUtf8("砂岩層")}, Row::Kind::Text},
      {"outside the basic plane", Value{QString::fromUtf8("𠮷野家 a é")}, Row::Kind::Text},
      {"a lone surrogate", Value{QStringLiteral("x") + highSurrogateAlone()}, Row::Kind::Text},
  };
}

// The value as it reads back from a row (a lone surrogate as Qt's UTF-8 gives it).
Value expected(const Value& v) {
  if (const auto* s = std::get_if<QString>(&v)) return QString::fromUtf8(s->toUtf8());
  return v;
}

TEST(FeatureRow, EveryKindOfValueReadsBackAmongOthers) {
  const std::vector<Case> all = cases();
  std::vector<Value> values;
  for (const Case& c : all) values.push_back(c.value);
  // The same values again, so that each text lies behind others.
  for (const Case& c : all) values.push_back(c.value);
  const Row row(values);
  ASSERT_EQ(row.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const Case& c = all[i % all.size()];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(row.kind(i), c.kind);
    EXPECT_TRUE(row[i] == expected(c.value));
    if (const auto* s = std::get_if<QString>(&c.value)) {
      // The writer's bytes: Qt's UTF-8 of the text, ended by a zero.
      const QByteArray utf8 = s->toUtf8();
      ASSERT_EQ(row.utf8Size(i), static_cast<size_t>(utf8.size()));
      EXPECT_EQ(QByteArray(row.utf8(i), utf8.size() + 1), utf8 + '\0');
    }
  }
  EXPECT_TRUE(row.values() == [&] {
    std::vector<Value> e;
    for (const Value& v : values) e.push_back(expected(v));
    return e;
  }());
  EXPECT_THROW(row.at(values.size()), std::out_of_range);
  EXPECT_TRUE(Row().empty());
}

TEST(FeatureRow, SetChangesOneValueAndKeepsTheOthers) {
  const std::vector<Case> all = cases();
  for (const Case& before : all) {
    for (const Case& after : all) {
      SCOPED_TRACE(std::string(before.what) + " to " + after.what);
      Row row{Value{QStringLiteral("first")}, before.value, Value{2.5}, Value{QString::fromUtf8("最後")}};
      row.set(1, after.value);
      EXPECT_EQ(row.kind(1), after.kind);
      EXPECT_TRUE(row[1] == expected(after.value));
      EXPECT_TRUE(row[0] == Value{QStringLiteral("first")});
      EXPECT_TRUE(row[2] == Value{2.5});
      EXPECT_TRUE(row[3] == Value{QString::fromUtf8("最後")});
      EXPECT_EQ(QByteArray(row.utf8(3)), QByteArray("最後"));
    }
  }
}

TEST(FeatureRow, SeveralChangesAtOnceKeepTheRest) {
  Row row{Value{QStringLiteral("a")}, Value{}, Value{3LL}, Value{QString::fromUtf8("地層")}, Value{4.5}};
  row.set({{1, Value{QStringLiteral("new")}}, {3, Value{}}, {4, Value{QStringLiteral("first")}}, {4, Value{7LL}}});
  EXPECT_TRUE(row[0] == Value{QStringLiteral("a")});
  EXPECT_TRUE(row[1] == Value{QStringLiteral("new")});
  EXPECT_TRUE(row[2] == Value{3LL});
  EXPECT_EQ(row.kind(3), Row::Kind::Null);
  // The last change of a value counts.
  EXPECT_TRUE(row[4] == Value{7LL});
  EXPECT_EQ(QByteArray(row.utf8(1)), QByteArray("new"));
}

TEST(FeatureRow, ValuesPastSixtyFourKibibytesReadBack) {
  // A long memo moves every later value past what two bytes can point at.
  for (const qsizetype length : {qsizetype{65530}, qsizetype{65536}, qsizetype{200000}}) {
    SCOPED_TRACE(length);
    const QString memo(length, QLatin1Char('m'));
    const QString after = QString::fromUtf8("後の値");
    Row row{Value{memo}, Value{after}, Value{-2.25}, Value{9LL}, Value{}};
    EXPECT_TRUE(row[0] == Value{memo});
    EXPECT_TRUE(row[1] == Value{after});
    EXPECT_EQ(row.utf8Size(1), static_cast<size_t>(after.toUtf8().size()));
    EXPECT_TRUE(row[2] == Value{-2.25});
    EXPECT_TRUE(row[3] == Value{9LL});
    EXPECT_EQ(row.kind(4), Row::Kind::Null);
    // Back under the mark once the memo is gone, and over it again.
    row.set(0, Value{QStringLiteral("short")});
    EXPECT_TRUE(row[1] == Value{after});
    EXPECT_TRUE(row[3] == Value{9LL});
    row.set(4, Value{memo});
    EXPECT_TRUE(row[4] == Value{memo});
    EXPECT_TRUE(row[2] == Value{-2.25});
    const Row copy = row;
    EXPECT_TRUE(copy.values() == row.values());
  }
}

TEST(FeatureAxis, HoldsWhatWasPushedThroughCopiesAndMoves) {
  for (const size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{17}}) {
    SCOPED_TRACE(n);
    Axis a;
    std::vector<double> expected;
    for (size_t k = 0; k < n; ++k) {
      a.push_back(135.5 + static_cast<double>(k));
      expected.push_back(135.5 + static_cast<double>(k));
    }
    ASSERT_EQ(a.size(), n);
    EXPECT_EQ(a.empty(), n == 0);
    EXPECT_TRUE(std::vector<double>(a.begin(), a.end()) == expected);
    EXPECT_THROW(a.at(n), std::out_of_range);
    Axis copy = a;
    if (n > 0) copy[0] = -1;  // a copy is apart
    EXPECT_TRUE(std::vector<double>(a.begin(), a.end()) == expected);
    Axis moved = std::move(a);
    EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): a moved axis says it is empty
    EXPECT_TRUE(std::vector<double>(moved.begin(), moved.end()) == expected);
    copy = moved;
    EXPECT_TRUE(copy == moved);
    if (n > 0) {
      EXPECT_EQ(moved.front(), expected.front());
      EXPECT_EQ(moved.back(), expected.back());
      moved.pop_back();
      EXPECT_EQ(moved.size(), n - 1);
      EXPECT_FALSE(copy == moved);
    }
    a = {1.0, 2.0};  // a moved-from axis takes values again
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(a.at(1), 2.0);
  }
}

TEST(FeatureRow, CopiesAreApartAndAMovedRowIsEmpty) {
  Row a{Value{1LL}, Value{QStringLiteral("a")}};
  Row b = a;
  b.set(1, Value{QStringLiteral("changed")});
  EXPECT_TRUE(a[1] == Value{QStringLiteral("a")});
  EXPECT_TRUE(b[1] == Value{QStringLiteral("changed")});
  Row c = std::move(b);
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move): a moved row says it is empty
  EXPECT_EQ(c.size(), 2u);
  EXPECT_TRUE(c[1] == Value{QStringLiteral("changed")});
}

}  // namespace
