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

// A message lists up to 15 names, one a line; beyond that the count of all of them, in the
// message's language.
TEST(MessageList, ListsFifteenNamesThenTheCountInTheMessagesLanguage) {
  const struct {
    int count;
    bool english;
    QString expected;
  } cases[] = {
      {0, true, QString()},
      {1, false, QStringLiteral("f1.bmp")},
      {15, true, names(15).join(QLatin1Char('\n'))},
      {16, false, names(15).join(QLatin1Char('\n')) + QStringLiteral("\n... (全 16 件)")},
      {400, false, names(15).join(QLatin1Char('\n')) + QStringLiteral("\n... (全 400 件)")},
      {16, true, names(15).join(QLatin1Char('\n')) + QStringLiteral("\n... (16 in all)")},
      {30, true, names(15).join(QLatin1Char('\n')) + QStringLiteral("\n... (30 in all)")},
  };
  for (const auto& c : cases) EXPECT_EQ(messageList(names(c.count), c.english), c.expected) << c.count << c.english;
}
