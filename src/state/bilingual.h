#pragma once
// The one picker of a text in Japanese or English: every window and command says things in
// both languages, and picks here which one to show.
#include "state/program_state.h"

#include <QString>

namespace vantrel {

// `ja` when `japanese`, else `en` (both UTF-8).
inline QString tr2(bool japanese, const char* ja, const char* en) { return QString::fromUtf8(japanese ? ja : en); }
// `ja` or `en` by the program's language (programState().japanese()).
inline QString tr2(const char* ja, const char* en) { return tr2(programState().japanese(), ja, en); }
inline QString tr2(const QString& ja, const QString& en) { return programState().japanese() ? ja : en; }

}  // namespace vantrel
