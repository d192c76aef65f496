#pragma once
// Opening a document named by a point, a memo or an input sheet, with what the link label
// shows when it cannot be opened.
#include "platform/opener.h"

#include <QString>

#include <optional>

namespace vantrel {

// Opens `path` as a document or an http(s) URL through the opener. Returns nothing when it
// was opened, else the caption for the link label: the opener's usual failures in Japanese
// whatever the language, a refused program, launcher or other scheme in the current
// language (English when `english`).
std::optional<QString> Shell_file(const QString& path, bool english);
// The link label's caption for a refusal of the opener ("" for none).
QString shellFileCaption(OpenRefusal r, bool english);

}  // namespace vantrel
