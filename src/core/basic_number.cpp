#include "core/basic_number.h"

#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vantrel {
namespace {

// Decimal digits of |v| rounded to `sig` significant digits: digits without trailing
// zeros and the power of ten of the first digit. std::to_chars rounds the exact binary
// value as printf's "%.*e" does, without its locale and format parsing.
struct Decimal {
  char digits[24];  // not terminated; n == 0 for zero
  int n = 0;
  int exp10 = 0;  // value = 0.d1d2d3... * 10^(exp10 + 1)
};

constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// m and k for a value that is the double nearest to m / 10^k for an integer m of at most
// fifteen digits (most numbers of the files: coordinates with two places). Every decimal
// of fifteen significant digits survives the way to a double and back (DBL_DIG), so such
// a value rounds to exactly those digits, as the long way below finds them. False when no
// such m and k were found. shortDecimal gives the digits.
bool shortScaled(double v, unsigned long long& m, int& k) {
  if (!(v >= 1e-4 && v < 1e15)) return false;
  for (k = 1; k < 16; ++k) {
    const double scaled = v * kPowers[k];
    if (scaled >= 1e15) return false;
    // The nearest integer or one beside it: the check below takes only the right one.
    m = static_cast<unsigned long long>(scaled + 0.5);
    if (static_cast<double>(m) / kPowers[k] == v) return m != 0;
  }
  return false;
}

bool shortDecimal(double v, Decimal& d) {
  unsigned long long m = 0;
  int k = 0;
  if (!shortScaled(v, m, k)) return false;
  const int len = static_cast<int>(std::to_chars(d.digits, d.digits + sizeof d.digits, m).ptr - d.digits);
  d.n = len;
  d.exp10 = len - 1 - k;
  while (d.n > 0 && d.digits[d.n - 1] == '0') --d.n;
  return true;
}

Decimal toDecimal(double v, int sig) {
  Decimal d;
  v = std::fabs(v);
  if (v == 0 || !std::isfinite(v)) return d;
  if (sig == 15 && shortDecimal(v, d)) return d;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, sig - 1);
  const int keep = sig;
  // Near the largest double, rounding up can give a text that reads back as infinity:
  // such a value is cut to its first digits instead.
  if (v > 1e307) {
    double back = 0;
    if (std::from_chars(buf, r.ptr, back).ec == std::errc::result_out_of_range)
      r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, sig + 4);
  }
  // buf: d.dddde[+-]xx
  const char* p = buf;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9' && d.n < keep) d.digits[d.n++] = *p;
  int ex = 0;
  const bool negExp = p + 1 < r.ptr && p[1] == '-';
  for (const char* q = p + 2; q < r.ptr; ++q) ex = ex * 10 + (*q - '0');
  d.exp10 = negExp ? -ex : ex;
  while (d.n > 0 && d.digits[d.n - 1] == '0') --d.n;
  if (d.n == 0) d.exp10 = 0;
  return d;
}

// Appends the decimal digits of a non-negative int.
char* putInt(char* out, int v) {
  return std::to_chars(out, out + 12, v).ptr;
}

// The plain text of a number written at `out` (room for kPlainChars bytes); returns its
// length.
constexpr int kPlainChars = 32;
static_assert(kPrintFormRoom >= kPlainChars + 2);

int plainChars(char* const out, double v, int sig, bool leadingZero) {
  if (std::isnan(v)) return static_cast<int>(std::copy_n("NaN", 3, out) - out);
  if (std::isinf(v)) return v < 0 ? static_cast<int>(std::copy_n("-Inf", 4, out) - out)
                                  : static_cast<int>(std::copy_n("Inf", 3, out) - out);
  char* o = out;
  // Whole numbers with no more digits than the precision print as they are (most numbers
  // of the data files: colours, counts, sizes); this skips the decimal expansion.
  if (std::fabs(v) < (sig >= 15 ? 1e15 : 1e7) && v == std::trunc(v))
    return static_cast<int>(std::to_chars(o, out + kPlainChars, static_cast<long long>(v)).ptr - out);
  const Decimal d = toDecimal(v, sig);
  if (d.n == 0) {
    *o++ = '0';
    return 1;
  }
  if (v < 0) *o++ = '-';
  const int n = d.n;
  if (d.exp10 >= sig || d.exp10 < -4) {
    *o++ = d.digits[0];
    if (n > 1) {
      *o++ = '.';
      o = std::copy(d.digits + 1, d.digits + n, o);
    }
    *o++ = 'E';
    *o++ = d.exp10 < 0 ? '-' : '+';
    const int ae = std::abs(d.exp10);
    if (ae < 10) *o++ = '0';
    o = putInt(o, ae);
  } else if (d.exp10 < 0) {
    if (leadingZero) *o++ = '0';
    *o++ = '.';
    o = std::fill_n(o, -d.exp10 - 1, '0');
    o = std::copy(d.digits, d.digits + n, o);
  } else {
    const int intDigits = d.exp10 + 1;
    if (n <= intDigits) {
      o = std::copy(d.digits, d.digits + n, o);
      o = std::fill_n(o, intDigits - n, '0');
    } else {
      o = std::copy(d.digits, d.digits + intDigits, o);
      *o++ = '.';
      o = std::copy(d.digits + intDigits, d.digits + n, o);
    }
  }
  return static_cast<int>(o - out);
}

QString plainText(double v, int sig, bool leadingZero) {
  char out[kPlainChars];
  return QString::fromLatin1(out, plainChars(out, v, sig, leadingZero));
}

// The print form: a blank before a number without a sign and one after every number.
int printChars(char* const out, double v, int sig) {
  char* o = out + 1;
  const int n = plainChars(o, v, sig, false);
  if (*o == '-') {
    std::copy(o, o + n, out);
    out[n] = ' ';
    return n + 1;
  }
  out[0] = ' ';
  out[n + 1] = ' ';
  return n + 2;
}

}  // namespace

int maskRoom(NumberMask mask) {
  // A sign, 309 digits of the largest double and one of a carry, the point.
  return std::max(kPlainChars, 312 + mask.minIntDigits + mask.decimals);
}

char* writeFormatMask(char* const out, double v, NumberMask mask) {
  const int decimals = mask.decimals;
  const int minIntDigits = mask.minIntDigits;
  if (!std::isfinite(v)) return out + plainChars(out, v, 15, true);

  // A short decimal with no more places than the mask: nothing to round.
  unsigned long long m = 0;
  int k = 0;
  if (shortScaled(std::fabs(v), m, k) && k <= decimals) {
    static constexpr unsigned long long kWhole[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull,
                                                    1000000ull, 10000000ull, 100000000ull, 1000000000ull,
                                                    10000000000ull, 100000000000ull, 1000000000000ull,
                                                    10000000000000ull, 100000000000000ull, 1000000000000000ull};
    const unsigned long long whole = m / kWhole[k], fraction = m % kWhole[k];
    char* o = out;
    if (v < 0) *o++ = '-';
    char digits[24];
    const int nInt = whole == 0 ? 0 : static_cast<int>(std::to_chars(digits, digits + sizeof digits, whole).ptr - digits);
    if (nInt < minIntDigits) o = std::fill_n(o, minIntDigits - nInt, '0');
    o = std::copy(digits, digits + nInt, o);
    if (decimals > 0) {
      *o++ = '.';
      char* const f = o;
      o = std::fill_n(o, decimals, '0');
      for (int p = 0; p < k; ++p) f[p] = static_cast<char>('0' + fraction / kWhole[k - 1 - p] % 10);
    }
    return o;
  }

  // Round half away from zero on the 15-digit decimal form of the value.
  const Decimal d = toDecimal(v, 15);
  // all: digits from 10^max(exp10,0) down to 10^-(decimals+1), with room for a carry.
  QVarLengthArray<char, 400> all;
  size_t intStart = 0, nInt = 0;  // the integer digits: all[intStart, intStart + nInt)
  if (d.n > 0) {
    const int top = d.exp10 > 0 ? d.exp10 : 0;
    all.resize(top + decimals + 3);
    std::fill(all.begin(), all.end(), '0');
    char* a = all.data() + 1;  // all[0] takes a carry out of the top digit
    for (int p = top, k = 0; p >= -(decimals + 1); --p, ++k) {
      const int idx = d.exp10 - p;  // index into d.digits
      if (idx >= 0 && idx < d.n) a[k] = d.digits[idx];
    }
    const int last = top + decimals + 1;  // index in a of the digit below the last place
    const bool roundUp = a[last] >= '5';
    size_t len = static_cast<size_t>(last) + 1;  // 1 for the carry place
    if (roundUp) {
      int i = last - 1;
      while (i >= 0 && a[i] == '9') a[i--] = '0';
      if (i >= 0) ++a[i];
      else all[0] = '1';
    }
    // With a carry the digits start at all[0], else at all[1].
    const size_t begin = all[0] == '1' ? 0 : 1;
    const size_t end = len;  // one past the last kept digit (all[len] is the dropped one)
    nInt = end - begin - static_cast<size_t>(decimals);
    intStart = begin;
    size_t z = 0;
    while (z < nInt && all[intStart + z] == '0') ++z;
    intStart += z;
    nInt -= z;
  }
  char* o = out;
  const char* intDigits = all.data() + intStart;
  const char* fracDigits = intDigits + nInt;
  bool nonZero = false;
  for (const char* c = intDigits; c < fracDigits + (d.n > 0 ? decimals : 0); ++c)
    if (*c != '0') nonZero = true;
  if (v < 0 && nonZero) *o++ = '-';
  if (static_cast<int>(nInt) < minIntDigits) o = std::fill_n(o, minIntDigits - static_cast<int>(nInt), '0');
  o = std::copy(intDigits, intDigits + nInt, o);
  if (decimals > 0) {
    *o++ = '.';
    if (d.n > 0) o = std::copy(fracDigits, fracDigits + decimals, o);
    else o = std::fill_n(o, decimals, '0');
  }
  return o;
}

QString printForm(double v) {
  char out[kPlainChars + 2];
  return QString::fromLatin1(out, printChars(out, v, 15));
}
QString printFormSingle(float v) {
  char out[kPlainChars + 2];
  return QString::fromLatin1(out, printChars(out, static_cast<double>(v), 7));
}
QString printForm(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
QString numberText(double v) { return plainText(v, 15, true); }
QString numberTextSingle(float v) { return plainText(static_cast<double>(v), 7, true); }

char* writePrintForm(char* out, double v) {
  // Small whole numbers (colours, counts, sizes), as plainChars writes them.
  if (v >= 0 && v < 1e9) {
    const auto whole = static_cast<unsigned>(v);
    if (static_cast<double>(whole) == v) {
      *out++ = ' ';
      out = std::to_chars(out, out + 10, whole).ptr;
      *out++ = ' ';
      return out;
    }
  }
  return out + printChars(out, v, 15);
}

NumberMask numberMask(QStringView mask) {
  const qsizetype point = mask.indexOf(QLatin1Char('.'));
  NumberMask m;
  m.decimals = point < 0 ? 0 : static_cast<int>(mask.size() - point - 1);
  for (qsizetype i = 0, e = point < 0 ? mask.size() : point; i < e; ++i)
    if (mask[i] == QLatin1Char('0')) ++m.minIntDigits;
  return m;
}

QString formatMask(double v, const QString& mask) {
  const NumberMask m = numberMask(mask);
  QVarLengthArray<char, 400> buf(maskRoom(m));
  return QString::fromLatin1(buf.data(), writeFormatMask(buf.data(), v, m) - buf.data());
}

namespace {

// Up to fifteen digits form an exact integer and the power of ten is exact, so one
// division rounds as strtod does.
double exactDecimal(unsigned long long digits, int fraction, bool negative) {
  const double v = fraction > 0 ? static_cast<double>(digits) / kPowers[fraction] : static_cast<double>(digits);
  return negative ? -v : v;
}

}  // namespace

namespace {

template <class Char>
bool plainDecimalOf(const Char* c, const Char* const end, double& value) {
  while (c != end && (*c == Char(' ') || *c == Char('\t'))) ++c;
  const bool negative = c != end && *c == Char('-');
  if (negative) ++c;
  // The digits before the point and after it, each run in a loop of its own.
  unsigned long long m = 0;
  const Char* const first = c;
  if constexpr (sizeof(Char) == 1 && std::endian::native == std::endian::little) {
    // Eight digits at once (the whole part of a coordinate).
    if (end - c >= 8) {
      std::uint64_t w;
      std::memcpy(&w, c, 8);
      if (((w & 0xF0F0F0F0F0F0F0F0ull) | (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ==
          0x3333333333333333ull) {
        w -= 0x3030303030303030ull;
        w = w * 10 + (w >> 8);
        w = (((w & 0x000000FF000000FFull) * 0x000F424000000064ull) +
             (((w >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >> 32;
        m = w;
        c += 8;
      }
    }
  }
  for (; c != end && static_cast<unsigned>(*c - Char('0')) < 10; ++c) m = m * 10 + static_cast<unsigned>(*c - Char('0'));
  qsizetype count = c - first;
  int fraction = -1;
  if (c != end && *c == Char('.')) {
    const Char* const point = ++c;
    for (; c != end && static_cast<unsigned>(*c - Char('0')) < 10; ++c) m = m * 10 + static_cast<unsigned>(*c - Char('0'));
    count += c - point;
    fraction = static_cast<int>(std::min<qsizetype>(c - point, 16));
  }
  while (c != end && (*c == Char(' ') || *c == Char('\t'))) ++c;
  if (c != end || count == 0 || count > 15) return false;
  value = exactDecimal(m, fraction, negative);
  return true;
}

}  // namespace

bool plainDecimal(QStringView text, double& value) {
  return plainDecimalOf(text.utf16(), text.utf16() + text.size(), value);
}

bool plainDecimal(QByteArrayView text, double& value) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  return plainDecimalOf(b, b + text.size(), value);
}

double val(QStringView text) {
  // Most numbers in files are a few digits with a point between blanks: read straight from
  // the text. Anything else (signs, blanks within, exponents) takes the long way, which
  // gives a short decimal the same one exact division.
  if (double plain = 0; plainDecimal(text, plain)) return plain;
  // Blanks, tabs and line feeds are ignored anywhere, as the reader of the print form does.
  QVarLengthArray<char, 64> s;
  s.reserve(text.size());
  for (QChar c : text) {
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
      continue;
    s.push_back(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '\x7f');
  }
  const qsizetype size = s.size();
  qsizetype i = 0;
  if (size >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    // Sixteen hex digits fill 64 bits: the digits are gathered unsigned and taken as a
    // two's-complement value, so no signed product can overflow.
    unsigned long long u = 0;
    size_t n = 0;
    for (i = 2; i < size && n < 16; ++i, ++n) {
      const char c = s[i];
      int dv;
      if (c >= '0' && c <= '9') dv = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f') dv = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F') dv = c - 'A' + 10;
      else break;
      if (dv >= base) break;
      u = u * static_cast<unsigned>(base) + static_cast<unsigned>(dv);
    }
    long long r = static_cast<long long>(u);
    // Four or fewer hex digits form a 16-bit value, eight or fewer a 32-bit one.
    if (base == 16 && n <= 4 && r > 0x7FFF) r -= 0x10000;
    else if (base == 16 && n <= 8 && r > 0x7FFFFFFF) r -= 0x100000000LL;
    return static_cast<double>(r);
  }
  // The number is gathered in place at the front of `s`: it is never longer than what it
  // was read from. A "d" exponent becomes "e"; a "+" sign is dropped.
  qsizetype o = 0;
  if (i < size && s[i] == '-') s[o++] = s[i++];
  else if (i < size && s[i] == '+') ++i;
  bool digits = false;
  while (i < size && s[i] >= '0' && s[i] <= '9') s[o++] = s[i++], digits = true;
  if (i < size && s[i] == '.') {
    s[o++] = s[i++];
    while (i < size && s[i] >= '0' && s[i] <= '9') s[o++] = s[i++], digits = true;
  }
  if (!digits) return 0;
  if (i < size && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    qsizetype j = i + 1;
    const qsizetype mark = o;
    s[o++] = 'e';
    if (j < size && (s[j] == '+' || s[j] == '-')) s[o++] = s[j++];
    bool expDigits = false;
    while (j < size && s[j] >= '0' && s[j] <= '9') s[o++] = s[j++], expDigits = true;
    if (!expDigits) o = mark;
  }
  // A number with more after it ("12abc") is read the same way when it is short.
  {
    qsizetype k = 0;
    const bool negative = o > 0 && s[0] == '-';
    if (negative) ++k;
    unsigned long long m = 0;
    int count = 0, fraction = -1;
    for (; k < o && count <= 15; ++k) {
      const char c = s[k];
      if (c >= '0' && c <= '9') {
        m = m * 10 + static_cast<unsigned>(c - '0');
        ++count;
        if (fraction >= 0) ++fraction;
      } else if (c == '.' && fraction < 0) {
        fraction = 0;
      } else {
        break;
      }
    }
    if (k == o && count <= 15) return exactDecimal(m, fraction, negative);
  }
  // from_chars rounds correctly as strtod does; out of range (overflow to infinity,
  // underflow to zero) it leaves the value unset, so strtod gives those.
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + o, v);
  if (r.ec == std::errc() && r.ptr == s.data() + o) return v;
  s.resize(o);
  s.push_back('\0');
  return std::strtod(s.data(), nullptr);
}

}  // namespace vantrel
