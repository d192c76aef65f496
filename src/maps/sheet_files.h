#pragma once
// File steps of the sheet windows: two spellings of one file or folder are recognised by
// their canonical paths, and images are copied whole or not at all.
#include <QString>

namespace vantrel {

// True when both paths exist and name the same file or folder (links and "..", "//"
// resolved).
bool samePlace(const QString& a, const QString& b);

// Copies `source` over `target` through a temporary file renamed at the end, so the old
// target stays whole when anything fails. False with `error` set on failure.
bool copyFileReplacing(const QString& source, const QString& target, QString* error = nullptr);

}  // namespace vantrel
