// Number text: the value of any text (val), and the texts of any double read back as the
// number they were written from.
#include "fuzz_target.h"

#include "core/basic_number.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace vantrel;

namespace {

// The text holds 15 (7) significant digits: it must read back within their rounding.
void roundTrip(const QString& text, double v, double tolerance) {
  const double back = val(text);
  if (!std::isfinite(back)) std::abort();
  if (std::abs(v) < 1e-290) return;  // few digits left in subnormal numbers
  if (std::abs(back - v) > tolerance * std::abs(v)) std::abort();
}

}  // namespace

VANTREL_FUZZ_TARGET(number_text) {
  fuzz::setUp();
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  val(text);
  if (size < 8) return 0;
  double v = 0;
  std::memcpy(&v, data, sizeof v);
  const QString mask = QString::fromLatin1(reinterpret_cast<const char*>(data) + 8, static_cast<qsizetype>(std::min<size_t>(size - 8, 40)));
  formatMask(v, mask);
  const float f = static_cast<float>(v);
  if (!std::isfinite(v)) {
    numberText(v);
    printForm(v);
    return 0;
  }
  roundTrip(numberText(v), v, 1e-14);
  roundTrip(printForm(v), v, 1e-14);
  if (std::isfinite(f)) {
    roundTrip(numberTextSingle(f), f, 1e-6);
    roundTrip(printFormSingle(f), f, 1e-6);
  }
  return 0;
}
