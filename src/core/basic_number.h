#pragma once
// Number text in the forms the data files use: the print form with its blanks, the plain
// text of a number, format masks such as "######0.#0", and the value of a text.
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace vantrel {

// Print form of a double: " 5 ", "-2.5 ", " .25 " (15 significant digits, no 0 before
// the point of a magnitude below 1, exponent form outside 1E-4 .. 1E15).
QString printForm(double v);
// Print form of a single-precision value (7 significant digits).
QString printFormSingle(float v);
// Print form of an option value: "True" or "False" (no blanks).
QString printForm(bool b);
// The text of a number inside a line (no blanks): "5", "-2.5", "0.25".
QString numberText(double v);
// The same for a single-precision value.
QString numberTextSingle(float v);
// A number through a format mask: "0" a digit always shown, "#" a digit shown only when
// significant; every place after the point is written, the value rounded to them.
QString formatMask(double v, const QString& mask);

// The same texts written as ASCII bytes at `out`, for writers that build a file's bytes
// directly; each returns the end of what it wrote.
constexpr int kPrintFormRoom = 34;  // room the print form needs
char* writePrintForm(char* out, double v);
// A mask read once: the zeros before its point and the places after it.
struct NumberMask {
  int minIntDigits = 0;
  int decimals = 0;
};
NumberMask numberMask(QStringView mask);
int maskRoom(NumberMask mask);  // room a number through the mask needs
char* writeFormatMask(char* out, double v, NumberMask mask);
// Value of a text: the longest leading number (blanks ignored, "&H" hex and "&O" octal
// accepted), 0 when there is none.
double val(QStringView text);
// A number field in its usual form: blanks, an optional '-', up to fifteen digits with at
// most one point, blanks. True with val's value for such a text; false for any other text
// (an empty one, an exponent, a '+', more digits), which is read the long way.
bool plainDecimal(QStringView text, double& value);
// The same on bytes (ASCII or code page 932: other bytes are no part of such a number).
bool plainDecimal(QByteArrayView text, double& value);

}  // namespace vantrel
