#include "core/basic_number.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVarLengthArray>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

// The number text as it was first written, through snprintf: the fast routines must give
// the same bytes for every value and every mask the program uses.
namespace reference {


// Decimal digits of |v| rounded to `sig` significant digits: digits without trailing
// zeros and the power of ten of the first digit.
struct Decimal {
  std::string digits;  // empty for zero
  int exp10 = 0;       // value = 0.d1d2d3... * 10^(exp10 + 1)
};

Decimal toDecimal(double v, int sig) {
  Decimal d;
  v = std::fabs(v);
  if (v == 0 || !std::isfinite(v)) return d;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", sig - 1, v);
  // buf: d.ddddde[+-]xx
  std::string s(buf);
  size_t e = s.find('e');
  std::string mant = s.substr(0, e);
  d.exp10 = std::atoi(s.c_str() + e + 1);
  for (char c : mant)
    if (c >= '0' && c <= '9') d.digits.push_back(c);
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exp10 = 0;
  return d;
}

QString plainText(double v, int sig, bool leadingZero) {
  if (std::isnan(v)) return QStringLiteral("NaN");
  if (std::isinf(v)) return v < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");
  // Whole numbers with no more digits than the precision print as they are (most numbers
  // of the data files: colours, counts, sizes); this skips the decimal expansion.
  if (std::fabs(v) < (sig >= 15 ? 1e15 : 1e7) && v == std::trunc(v))
    return QString::number(static_cast<qlonglong>(v));
  Decimal d = toDecimal(v, sig);
  if (d.digits.empty()) return QStringLiteral("0");
  std::string out;
  if (v < 0) out.push_back('-');
  const int n = static_cast<int>(d.digits.size());
  if (d.exp10 >= sig || d.exp10 < -4) {
    out.push_back(d.digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(d.digits, 1, std::string::npos);
    }
    char eb[16];
    std::snprintf(eb, sizeof eb, "E%c%02d", d.exp10 < 0 ? '-' : '+', std::abs(d.exp10));
    out.append(eb);
  } else if (d.exp10 < 0) {
    if (leadingZero) out.push_back('0');
    out.push_back('.');
    out.append(static_cast<size_t>(-d.exp10 - 1), '0');
    out.append(d.digits);
  } else {
    const int intDigits = d.exp10 + 1;
    if (n <= intDigits) {
      out.append(d.digits);
      out.append(static_cast<size_t>(intDigits - n), '0');
    } else {
      out.append(d.digits, 0, static_cast<size_t>(intDigits));
      out.push_back('.');
      out.append(d.digits, static_cast<size_t>(intDigits), std::string::npos);
    }
  }
  return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString withBlanks(const QString& t) {
  return t.startsWith(QLatin1Char('-')) ? t + QLatin1Char(' ') : QLatin1Char(' ') + t + QLatin1Char(' ');
}


QString printForm(double v) { return withBlanks(plainText(v, 15, false)); }
QString printFormSingle(float v) { return withBlanks(plainText(static_cast<double>(v), 7, false)); }
QString numberText(double v) { return plainText(v, 15, true); }
QString numberTextSingle(float v) { return plainText(static_cast<double>(v), 7, true); }

QString formatMask(double v, const QString& mask) {
  const qsizetype point = mask.indexOf(QLatin1Char('.'));
  const QString intMask = point < 0 ? mask : mask.left(point);
  const int decimals = point < 0 ? 0 : static_cast<int>(mask.size() - point - 1);
  const int minIntDigits = static_cast<int>(intMask.count(QLatin1Char('0')));
  if (!std::isfinite(v)) return plainText(v, 15, true);

  // Round half away from zero on the 15-digit decimal form of the value.
  Decimal d = toDecimal(v, 15);
  std::string intDigits, fracDigits;
  if (!d.digits.empty()) {
    // Place the digits on a fixed grid: integer part and `decimals` fraction digits + 1.
    std::string all;  // digits from 10^max(exp10,0) down to 10^-(decimals+1)
    const int top = d.exp10 > 0 ? d.exp10 : 0;
    for (int p = top; p >= -(decimals + 1); --p) {
      const int idx = d.exp10 - p;  // index into d.digits
      all.push_back(idx >= 0 && idx < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(idx)] : '0');
    }
    const bool roundUp = all.back() >= '5';
    all.pop_back();
    if (roundUp) {
      int i = static_cast<int>(all.size()) - 1;
      while (i >= 0 && all[static_cast<size_t>(i)] == '9') all[static_cast<size_t>(i--)] = '0';
      if (i >= 0) ++all[static_cast<size_t>(i)];
      else all.insert(all.begin(), '1');
    }
    const size_t nInt = all.size() - static_cast<size_t>(decimals);
    intDigits = all.substr(0, nInt);
    fracDigits = all.substr(nInt);
    size_t z = 0;
    while (z < intDigits.size() && intDigits[z] == '0') ++z;
    intDigits.erase(0, z);
  } else {
    fracDigits.assign(static_cast<size_t>(decimals), '0');
  }
  if (static_cast<int>(intDigits.size()) < minIntDigits)
    intDigits.insert(0, static_cast<size_t>(minIntDigits) - intDigits.size(), '0');
  const bool nonZero = intDigits.find_first_not_of('0') != std::string::npos ||
                       fracDigits.find_first_not_of('0') != std::string::npos;
  std::string out;
  if (v < 0 && nonZero) out.push_back('-');
  out += intDigits;
  if (decimals > 0) {
    out.push_back('.');
    out += fracDigits;
  }
  return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace reference

namespace {

// Values of every kind the files hold: ordinary measurements, whole numbers, halves at
// each decimal place (the rounding edge), tiny and huge magnitudes, and raw bit patterns.
double randomValue(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> kind(0, 7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> sign(0, 1);
  const double s = sign(rng) ? -1.0 : 1.0;
  switch (kind(rng)) {
    case 0: return s * unit(rng) * 100000.0;
    case 1: return s * std::floor(unit(rng) * 1e9);
    case 2: {
      const int places = std::uniform_int_distribution<int>(0, 12)(rng);
      const double scale = std::pow(10.0, places);
      return s * (std::floor(unit(rng) * 1e6) + 0.5) / scale;
    }
    case 3: return s * std::pow(10.0, std::uniform_real_distribution<double>(-30, 30)(rng));
    case 4: return s * std::round(unit(rng) * 1e6) / 1000.0;
    case 5: return s * std::nextafter(std::round(unit(rng) * 1e5) / 100.0 + 0.005, s > 0 ? 1e9 : -1e9);
    case 6: {
      double v;
      do {
        const std::uint64_t bits = rng();
        std::memcpy(&v, &bits, sizeof v);
      } while (!std::isfinite(v));
      return v;
    }
    default: return s * (std::floor(unit(rng) * 1e15) + unit(rng));
  }
}

}  // namespace

TEST(NumberTextFast, SameBytesAsTheSnprintfRoutineOverAMillionValues) {
  // Every mask the program formats with, plus a few that reach the carry and the zero edge.
  const QStringList masks = {
      QStringLiteral("#####0.#0"),      QStringLiteral("########0.###0"),  QStringLiteral("#######0.###0"),
      QStringLiteral("############0.#0"), QStringLiteral("######0.#0"),    QStringLiteral("#####0.####0"),
      QStringLiteral("00.00000"),       QStringLiteral("00.##0"),          QStringLiteral("00"),
      QStringLiteral("#0"),             QStringLiteral("##0.0"),           QStringLiteral("##0.#0"),
      QStringLiteral("#######0"),       QStringLiteral("###########0.##########0"), QStringLiteral("###"),
      QStringLiteral("000"),            QStringLiteral("0.0"),             QStringLiteral("#"),
  };
  std::mt19937_64 rng(20261212);
  const std::vector<double> fixed = {0.0, -0.0, 0.5, -0.5, 0.05, 9.95, 99.995, 1e15, 1e15 - 1, 1e-5, 1e-4,
                                     123456789012345.6, 0.1, 1.0 / 3, 2.0 / 3, 1e300, -1e-300,
                                     std::numeric_limits<double>::denorm_min(), 1e7, 1e7 - 0.5};
  int mismatches = 0;
  for (int i = 0; i < 1000000 && mismatches < 10; ++i) {
    const double v = i < static_cast<int>(fixed.size()) ? fixed[static_cast<size_t>(i)] : randomValue(rng);
    const float f = static_cast<float>(v);
    const QString& mask = masks[i % masks.size()];
    const auto check = [&](const QString& got, const QString& want, const char* what) {
      if (got == want) return;
      ++mismatches;
      ADD_FAILURE() << what << " of " << std::hexfloat << v << ": " << got.toStdString() << " against "
                    << want.toStdString();
    };
    check(vantrel::numberText(v), reference::numberText(v), "numberText");
    check(vantrel::printForm(v), reference::printForm(v), "printForm");
    check(vantrel::formatMask(v, mask), reference::formatMask(v, mask), mask.toLatin1().constData());
    if (i % 4 == 0 && std::isfinite(f)) {
      check(vantrel::numberTextSingle(f), reference::numberTextSingle(f), "numberTextSingle");
      check(vantrel::printFormSingle(f), reference::printFormSingle(f), "printFormSingle");
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Numbers of a few decimal places (coordinates, readings) are written from their short
// decimal form: of every length and magnitude, at the rounding edges and one step beside
// them, the same bytes as the snprintf routine.
TEST(NumberTextFast, ShortDecimalsAsTheSnprintfRoutine) {
  const QStringList masks = {QStringLiteral("######0.#0"), QStringLiteral("#######0.###0"), QStringLiteral("0.0"),
                             QStringLiteral("#0")};
  std::mt19937_64 rng(13975041);
  int mismatches = 0;
  for (int i = 0; i < 400000 && mismatches < 10; ++i) {
    const int places = static_cast<int>(rng() % 16);
    const int digits = 1 + static_cast<int>(rng() % 17);
    const double m = std::floor(std::uniform_real_distribution<double>(0, 1)(rng) * std::pow(10.0, digits));
    double v = (rng() % 2 ? -m : m) / std::pow(10.0, places);
    if (i % 5 == 0) v = std::nextafter(v, rng() % 2 ? 1e300 : -1e300);
    if (i % 7 == 0) v += (v < 0 ? -0.005 : 0.005);
    const auto check = [&](const QString& got, const QString& want, const char* what) {
      if (got == want) return;
      ++mismatches;
      ADD_FAILURE() << what << " of " << std::hexfloat << v << ": " << got.toStdString() << " against "
                    << want.toStdString();
    };
    check(vantrel::printForm(v), reference::printForm(v), "printForm");
    check(vantrel::numberText(v), reference::numberText(v), "numberText");
    const QString& mask = masks[i % masks.size()];
    check(vantrel::formatMask(v, mask), reference::formatMask(v, mask), mask.toLatin1().constData());
  }
  EXPECT_EQ(mismatches, 0);
}
