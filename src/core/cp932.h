#pragma once
// Conversion between QString and the Japanese Windows code page 932 (Shift-JIS).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace vantrel {

// Characters the code page lacks become one '?' byte.
QByteArray toCp932(const QString& text);
// The same bytes appended to `out`.
void appendCp932(QByteArray& out, QStringView text);
// The same followed by the byte `end` (none when it is 0), as a writer of fields ends each.
void appendCp932(QByteArray& out, QStringView text, char end);
// The same bytes written at `out`, which has room for two bytes a UTF-16 unit; returns
// their end, or null (having written part of them) when a character needs the converter,
// which appendCp932 then uses.
char* writeCp932(char* out, QStringView text);
// Bytes that are not valid code page 932 become '?'.
QString fromCp932(const QByteArray& bytes);
// The same, and `ok` tells whether every byte was valid code page 932.
QString fromCp932(const QByteArray& bytes, bool* ok);
QString fromCp932(QByteArrayView bytes, bool* ok);
// Whether fromCp932 would find every byte valid, without making the text.
bool cp932Readable(QByteArrayView bytes);
// Opens the converters of both directions now (the system loads its code-page module, some
// milliseconds): the first text a window converts then does not wait for it. Any thread.
void openCp932Converters();

// The characters of `text` that code page 932 cannot hold (or would give back as another
// character), each once, in the order met; "" when the whole text fits.
QString cp932Unfit(const QString& text);
// The refusal of a name that does not fit: "[name] ... 该, 𠮷" in Japanese or English.
QString cp932Refusal(const QString& name, const QString& unfit, bool english);

}  // namespace vantrel
