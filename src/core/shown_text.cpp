/*
 * Rewrites text one character at a time: line ends, tabs, C0 and C1 controls, DEL and
 * direction-changing marks become backslash escapes, and every other character passes through
 * unchanged.
 */
#include "core/shown_text.h"

namespace vantrel {

namespace {

bool turnsDirection(char16_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F; }

}  // namespace

QString shownSafely(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    if (c == u'\n') out += QStringLiteral("\\n");
    else if (c == u'\r') out += QStringLiteral("\\r");
    else if (c == u'\t') out += QStringLiteral("\\t");
    else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
      out += QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0'));
    else if (turnsDirection(c)) out += QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'));
    else out += ch;
  }
  return out;
}

}  // namespace vantrel
