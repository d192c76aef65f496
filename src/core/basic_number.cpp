#include "core/basic_number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vantrel {
namespace {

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

}  // namespace

QString printForm(double v) { return withBlanks(plainText(v, 15, false)); }
QString printFormSingle(float v) { return withBlanks(plainText(static_cast<double>(v), 7, false)); }
QString printForm(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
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

double val(QStringView text) {
  // Blanks, tabs and line feeds are ignored anywhere, as the reader of the print form does.
  std::string s;
  s.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) {
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
      continue;
    s.push_back(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '\x7f');
  }
  size_t i = 0;
  if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    long long r = 0;
    size_t n = 0;
    for (i = 2; i < s.size() && n < 16; ++i, ++n) {
      const char c = s[i];
      int dv;
      if (c >= '0' && c <= '9') dv = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f') dv = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F') dv = c - 'A' + 10;
      else break;
      if (dv >= base) break;
      r = r * base + dv;
    }
    // Four or fewer hex digits form a 16-bit value, eight or fewer a 32-bit one.
    if (base == 16 && n <= 4 && r > 0x7FFF) r -= 0x10000;
    else if (base == 16 && n <= 8 && r > 0x7FFFFFFF) r -= 0x100000000LL;
    return static_cast<double>(r);
  }
  std::string num;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) num.push_back(s[i++]);
  bool digits = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') { num.push_back(s[i++]); digits = true; }
  if (i < s.size() && s[i] == '.') {
    num.push_back(s[i++]);
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { num.push_back(s[i++]); digits = true; }
  }
  if (!digits) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    size_t j = i + 1;
    std::string ex = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ex.push_back(s[j++]);
    bool expDigits = false;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') { ex.push_back(s[j++]); expDigits = true; }
    if (expDigits) num += ex;
  }
  return std::strtod(num.c_str(), nullptr);
}

}  // namespace vantrel
