// Names that code page 932 cannot hold, named character by character.
#include "core/cp932.h"

#include <gtest/gtest.h>

using namespace vantrel;

// Checks that cp932Unfit names each character code page 932 lacks once, in order of first
// appearance and joined by ", " ("éèé" gives "é, è"), that a surrogate pair such as 𠮷 counts as
// one character, and that text the page holds, including half-width kana, 髙 and empty text, gives
// nothing; then that cp932Refusal's text contains the unfit character with either flag.
TEST(Cp932Unfit, NamesEachCharacterThatCannotBeStoredOnce) {
  const struct {
    const char* text;
    const char* unfit;
  } cases[] = {
      {"砂層", ""},       {"Sand 1", ""},     {"ｻﾝﾄﾞ", ""},        {"该层", "该, 层"},
      {"𠮷田層", "𠮷"},   {"Café", "é"},      {"éèé", "é, è"},    {"髙橋", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cp932Unfit(QString::fromUtf8(c.text)), QString::fromUtf8(c.unfit)) << c.text;
  EXPECT_TRUE(cp932Refusal(QString::fromUtf8("该层"), QString::fromUtf8("该"), false).contains(QString::fromUtf8("该")));
  EXPECT_TRUE(cp932Refusal("x", QString::fromUtf8("é"), true).contains(QString::fromUtf8("é")));
}
