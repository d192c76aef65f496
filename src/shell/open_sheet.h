#pragma once
// Our own: the sheet open when the program ended, kept in the program folder's
// open_sheet.txt (code page 932), so the next start opens it again.
#include <QString>

namespace vantrel {

// The sheet kept at the last end; "" when none.
QString rememberedSheet();
// Keeps `sheet` for the next start; "" forgets the last one.
void rememberSheet(const QString& sheet);

}  // namespace vantrel
