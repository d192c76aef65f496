/*
 * Tests the number text helpers. printForm and printFormSingle write a sign slot that is blank for
 * positives, a trailing blank and no zero before the point. numberText drops those blanks and adds
 * the leading zero. formatMask formats against a '#'/'0' mask. val reads the longest leading
 * number, including &H and &O forms. plainDecimal is a fast path that must agree with val bit for
 * bit on the simple fields it accepts.
 */
#include "core/basic_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace vantrel;

// Doubles keep at most 15 significant digits, so 1/3 gives .333333333333333 and 0.1+0.2 gives .3.
// E notation starts at 1e15 and below 1e-4 (0.0001 stays plain, while 0.00001 gives 1E-05), with
// at least two exponent digits. -0 prints as " 0 ".
TEST(PrintForm, Doubles) {
  struct Case {
    double v;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, " 0 "},         {5, " 5 "},          {-5, "-5 "},           {2.5, " 2.5 "},
      {0.25, " .25 "},    {-0.25, "-.25 "},    {1.0 / 3, " .333333333333333 "},
      {123456789012345, " 123456789012345 "}, {1e15, " 1E+15 "},     {1.5e20, " 1.5E+20 "},
      {0.0001, " .0001 "}, {0.00001, " 1E-05 "}, {-2.5e-7, "-2.5E-07 "}, {138.9968578, " 138.9968578 "},
      {0.1 + 0.2, " .3 "}, {-0.0, " 0 "},       {255, " 255 "},        {-1000, "-1000 "},
      {999999999999999, " 999999999999999 "},   {-999999999999999, "-999999999999999 "},
      {14012345, " 14012345 "},
  };
  for (const auto& c : cases) EXPECT_EQ(printForm(c.v), QString::fromLatin1(c.text)) << c.v;
}

// Singles keep 7 significant digits, so 9999999 stays plain but 12345678 becomes 1.234568E+07.
// Booleans print with no blanks around them.
TEST(PrintForm, SinglesAndOptions) {
  EXPECT_EQ(printFormSingle(0.1f), " .1 ");
  EXPECT_EQ(printFormSingle(1234567.0f), " 1234567 ");
  EXPECT_EQ(printFormSingle(12345678.0f), " 1.234568E+07 ");
  EXPECT_EQ(printFormSingle(9999999.0f), " 9999999 ");
  EXPECT_EQ(printFormSingle(-20.0f), "-20 ");
  EXPECT_EQ(printFormSingle(-3.25f), "-3.25 ");
  EXPECT_EQ(printForm(true), "True");
  EXPECT_EQ(printForm(false), "False");
}

TEST(NumberText, NoBlanksAndLeadingZero) {
  EXPECT_EQ(numberText(5), "5");
  EXPECT_EQ(numberText(-0.5), "-0.5");
  EXPECT_EQ(numberText(0.5), "0.5");
  EXPECT_EQ(numberText(12.5), "12.5");
  EXPECT_EQ(numberText(1e20), "1E+20");
  EXPECT_EQ(numberTextSingle(0.1f), "0.1");
}

// '0' forces a digit and '#' before the point is optional, so 0 with "###" gives an empty text.
// Every symbol after the point gives a digit. Rounding is half away from zero on the decimal
// value: 2.675 is held a little below 2.675 in binary, yet gives 2.68, and -1.5 gives -2. A carry
// can widen the integer part (9.9996 to 10.000), and -0.001 loses its sign.
TEST(FormatMask, Cases) {
  struct Case {
    double v;
    const char* mask;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, "######0.#0", "0.00"},
      {5, "#####0.##0", "5.000"},
      {5, "######0.##0", "5.000"},
      {101.5, "#######0.###0", "101.5000"},
      {103.25, "#######0.###0", "103.2500"},
      {-12.34567, "########0.###0", "-12.3457"},
      {2.675, "0.00", "2.68"},
      {2.665, "0.00", "2.67"},
      {-0.001, "0.00", "0.00"},
      {9.9996, "00.##0", "10.000"},
      {5.5, "00.##0", "05.500"},
      {59.999996, "00.00000", "60.00000"},
      {7, "00", "07"},
      {123, "00", "123"},
      {0, "###", ""},
      {139, "###", "139"},
      {0, "#0", "0"},
      {30, "##0.#0", "30.00"},
      {0.5, ".00000000000000000", ".50000000000000000"},
      {1.234567890123456, "###########0.##########0", "1.23456789012"},
      {0.30000000000000004, "###########0.##########0", "0.30000000000"},
      {13500000.0, "############0.#0", "13500000.00"},
      {-1.5, "#0", "-2"},
      {99.5, "#0", "100"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatMask(c.v, QString::fromLatin1(c.mask)), QString::fromLatin1(c.text)) << c.v << " " << c.mask;
}

// Blanks anywhere are skipped, so "1 2 3" reads as 123. "&HFF" gives 255 but "&HFFFF" gives -1,
// while "&H100000000" stays positive. "1D2" takes D as an exponent and gives 100. A bare "1e"
// drops the incomplete exponent, and "N30E" has no leading number, so it gives 0.
TEST(Val, LongestLeadingNumber) {
  struct Case {
    const char* text;
    double v;
  };
  const std::vector<Case> cases = {
      {"", 0},        {"abc", 0},        {"12abc", 12},     {" 5 ", 5},        {"-2.5 ", -2.5},
      {" .25 ", 0.25}, {"-.5", -0.5},    {"1E+15", 1e15},   {"1.5e-3x", 1.5e-3}, {"1e", 1},
      {"3.", 3},      {"+7", 7},         {"1 2 3", 123},    {"&HFF", 255},     {"&H80", 128},
      {"&HFFFF", -1}, {"&O17", 15},      {"N30E", 0},       {"45W", 45},       {"1D2", 100},
      {".", 0},       {"-", 0},          {"2005.0", 2005},
      // Sixteen hex digits are a 64-bit two's-complement value; digits beyond are not read.
      {"&HFFFFFFFFFFFFFFFF", -1},          {"&H7FFFFFFFFFFFFFFF", 9223372036854775807.0},
      {"&H8000000000000000", -9223372036854775808.0}, {"&H1FFFFFFFFFFFFFFFF", 2305843009213693951.0},
      {"&H100000000", 4294967296.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(val(QString::fromLatin1(c.text)), c.v) << c.text;
}

// Decimal texts of up to twenty digits, with and without a point and a sign, read to the
// very double that a correctly rounding reader gives (the short ones take a quicker way).
TEST(Val, DecimalTextsReadToTheCorrectlyRoundedDouble) {
  // A fixed seed keeps the 4000 random texts the same on every run.
  unsigned seed = 2024;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::vector<std::string> texts = {"0", "-0", "0.1", "0.3", "-2.675", "13975041.67", "3574958.34", "999999999999999",
                                    "9999999999999999", "0.000000000000001", "123456789012345.6", "1.000000000000005"};
  for (int i = 0; i < 4000; ++i) {
    // One text in three is negative. Up to 11 whole and 11 fraction digits are added, and three
    // texts in four get a point.
    std::string t = next(3) == 0 ? "-" : "";
    const unsigned whole = next(12), fraction = next(12);
    for (unsigned k = 0; k < whole; ++k) t += static_cast<char>('0' + next(10));
    if (next(4) != 0) t += '.';
    for (unsigned k = 0; k < fraction && t.find('.') != std::string::npos; ++k) t += static_cast<char>('0' + next(10));
    // A text with no digit ("-", ".") gets a 7 so that each text is a number.
    if (t.find_first_of("0123456789") == std::string::npos) t += '7';
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    double want = 0;
    // std::from_chars rounds correctly, so it gives the reference double.
    std::from_chars(t.data(), t.data() + t.size(), want);
    // Blanks anywhere are no part of the number.
    std::string blanks = " ";
    for (char c : t) {
      if (next(3) == 0) blanks += ' ';
      else if (next(9) == 0) blanks += '\t';
      blanks += c;
    }
    // The plus form drops any minus, so its expected value is the absolute value, and -0 becomes
    // +0.
    std::string plus(1, '+');
    plus.append(t, t[0] == '-' ? 1 : 0);
    for (const std::string& text : {t, blanks, plus}) {
      const double expected = text[0] == '+' ? std::abs(want) : want;
      const double got = val(QString::fromStdString(text));
      // Comparing the bits tells -0 from 0 and catches a difference in the last bit.
      EXPECT_EQ(std::bit_cast<unsigned long long>(got), std::bit_cast<unsigned long long>(expected)) << text;
    }
  }
}

// The usual number field is read in one pass to val's value; any other text is left to
// the long way.
TEST(Val, PlainDecimalsAreTheUsualFieldsOnly) {
  // Accepted: blanks or tabs around the field, one optional minus, digits and at most one point,
  // up to 15 digits in all, leading zeros included. So 15-digit "0.00000000000001" passes and
  // 16-digit "0.000000000000001" fails. ':' and '/' sit just outside '0'..'9' and are refused.
  struct Case {
    const char* text;
    bool plain;
  };
  const std::vector<Case> cases = {
      {" 2 ", true},      {"13975041.67", true}, {"-0", true},        {"\t-3.5\t", true}, {"7.", true},
      {".25", true},      {"0", true},           {"123456789012345", true}, {"1234567890123456", false},
      {"", false},        {"  ", false},         {".", false},        {"-", false},     {"+7", false},
      {"1e5", false},     {"1 2", false},        {"- 5", false},      {"1.2.3", false}, {"12abc", false},
      {"&HFF", false},    {"１２", false},       {"--1", false},      {"0.00000000000001", true},
      {"0.000000000000001", false}, {"12345678", true}, {"99999999.5 ", true}, {"1234567:", false},
      {"1234567/", false}, {"/2345678", false}, {" 98765432109876", true}, {"12345678901234.5", true}, {"123456789012345.6", false}};
  for (const Case& c : cases) {
    double v = -1;
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(plainDecimal(text, v), c.plain) << c.text;
    double fromBytes = -1;  // the same read from the field's bytes
    // The byte overload must accept and refuse the same fields and give the same double.
    EXPECT_EQ(plainDecimal(QByteArrayView(c.text), fromBytes), c.plain) << c.text;
    if (c.plain) {
      EXPECT_EQ(std::bit_cast<unsigned long long>(v), std::bit_cast<unsigned long long>(val(text))) << c.text;
      EXPECT_EQ(std::bit_cast<unsigned long long>(fromBytes), std::bit_cast<unsigned long long>(v)) << c.text;
    }
  }
}

// printForm keeps 15 digits, so reading it back matches only to double tolerance, not bit for bit.
TEST(Val, RoundTripsThePrintForm) {
  for (double v : {0.0, 1.0, -1.0, 0.1, 123.456, -98765.4321, 1e-7, 6377397.155, 299.152813})
    EXPECT_DOUBLE_EQ(val(printForm(v)), v) << v;
}

// At the top of the double range the 15-digit text must not round up past the largest
// double, or it reads back as infinity.
TEST(Val, NumbersNearTheLargestDoubleReadBackFinite) {
  const double top = std::numeric_limits<double>::max();
  for (double v : {top, -top, std::nextafter(top, 0.0), 1.7976931348623e308, 1e308}) {
    for (const QString& t : {numberText(v), printForm(v)}) {
      const double back = val(t);
      EXPECT_TRUE(std::isfinite(back)) << t.toStdString();
      // Neither text has more than 15 digits, so the ratio is allowed an error of up to 1e-14.
      EXPECT_NEAR(back / v, 1.0, 1e-14) << t.toStdString();
    }
  }
  EXPECT_EQ(numberText(1e308), "1E+308");
  // Rounding the largest double to 15 digits would give 1.79769313486232E+308, which is above the
  // largest double, so the text is cut to 231.
  EXPECT_EQ(numberText(top), "1.79769313486231E+308");
}
