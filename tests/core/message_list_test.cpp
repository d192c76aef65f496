#include "core/prompter.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

QStringList names(int n) {
  QStringList l;
  for (int i = 1; i <= n; ++i) l << QStringLiteral("f%1.bmp").arg(i);
  return l;
}

}  // namespace

// A message lists up to 15 names, one a line; beyond that the count of all of them.
TEST(MessageList, ListsFifteenNamesThenTheCount) {
  const struct {
    int count;
    QString expected;
  } cases[] = {
      {0, QString()},
      {1, QStringLiteral("f1.bmp")},
      {15, names(15).join(QLatin1Char('\n'))},
      {16, names(15).join(QLatin1Char('\n')) + QStringLiteral("\n... (全 16 件)")},
      {400, names(15).join(QLatin1Char('\n')) + QStringLiteral("\n... (全 400 件)")},
  };
  for (const auto& c : cases) EXPECT_EQ(messageList(names(c.count)), c.expected) << c.count;
}
