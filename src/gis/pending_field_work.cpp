#include "gis/pending_field_work.h"

#include "gis/gis_import.h"

namespace vantrel::gis {

PendingFieldWork pendingFieldWork(const QString& dataFolder, const QString& gpkgPath, const QString& pointFile) {
  ImportRequest req;
  req.dataFolder = dataFolder;
  req.gpkg = gpkgPath;
  req.newPointsFile = pointFile;
  req.dryRun = true;
  // A point changed on both sides is asked about nothing here: it counts as not yet taken.
  const ImportResult r = importGeoPackage(req, [](const ImportChange&) { return ConflictChoice::Leave; });
  PendingFieldWork out;
  if (!r.ok) {
    out.error = r.error;
    return out;
  }
  out.ok = true;
  for (const ImportChange& c : r.changes) {
    // A point deleted in the field and kept by an earlier import stays listed as missing at
    // every import: it is no work still to take in.
    const bool pending = c.kind == ChangeKind::Added || c.kind == ChangeKind::Changed || c.kind == ChangeKind::Conflict ||
                         (c.kind == ChangeKind::Unreadable && c.fid >= 0);
    if (pending) out.features << changeText(c);
  }
  return out;
}

}  // namespace vantrel::gis
