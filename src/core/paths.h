#pragma once
// Paths: joined with '/', stored paths split at both '\' and '/', names looked up without
// regard to case, and names from users or files checked to be one safe path component.
#include <QString>
#include <QStringList>

namespace vantrel {

// Joins parts with '/', without doubling separators.
QString joinPath(const QString& a, const QString& b);
template <typename... Rest>
QString joinPath(const QString& a, const QString& b, const Rest&... rest) {
  return joinPath(joinPath(a, b), rest...);
}
// Splits a stored path at '\' and '/', dropping empty parts (a drive "C:" stays a part).
QStringList splitPath(const QString& path);
// The last part of a stored path, whichever separator it uses.
QString lastPathPart(const QString& path);
// A stored path with '\' turned into '/'.
QString toSlashes(const QString& path);
// A stored path (a link of a point, a model folder) as a path on this machine. "/" paths are
// taken as they are; a path of the other system ("C:\a\b\model2") loses its drive and is
// looked for as "/a/b/model2", then by its tail ("b/model2", then "model2") beneath `near`
// and each folder holding it, so that a survey copied whole keeps its links; when none is
// there, "/a/b/model2". A relative path is taken beneath `near`.
QString localPath(const QString& stored, const QString& near);
// Looks `name` up in `folder` without regard to case; an exact match wins. Returns the
// full path of the entry found, or the joined path when nothing matches.
QString findCaseInsensitive(const QString& folder, const QString& name);
// True when `name` can be used as one path component: not empty, no '/', '\', no ".."
// or ".", no control character, no drive colon.
bool isSafeComponent(const QString& name);
// Files of `folder` ending in `suffix` (any letter case) whose names the file system holds
// in bytes that are not UTF-8, such as Shift-JIS names copied from another system: no file
// list shows them and they cannot be opened by name. Each name is decoded as code page 932.
QStringList namesNotInUtf8(const QString& folder, const QString& suffix);

}  // namespace vantrel
