#pragma once
// Conversion between QString and the Japanese Windows code page 932 (Shift-JIS).
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace vantrel {

// Characters the code page lacks become one '?' byte.
QByteArray toCp932(const QString& text);
// The same bytes appended to `out`.
void appendCp932(QByteArray& out, QStringView text);
// Bytes that are not valid code page 932 become '?'.
QString fromCp932(const QByteArray& bytes);
// The same, and `ok` tells whether every byte was valid code page 932.
QString fromCp932(const QByteArray& bytes, bool* ok);

}  // namespace vantrel
