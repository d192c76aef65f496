// The record of edits a field package keeps of itself (its triggers log into `edit_log`), read
// for the import: which copy it is and when it last changed each feature.
#include "gis/import_parts.h"

namespace vantrel::gis {

namespace {

const GpkgTable* tableNamed(const GpkgContent& content, const QString& name) {
  for (const GpkgTable& t : content.tables)
    if (t.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
  return nullptr;
}

}  // namespace

EditLog readEditLog(const GpkgContent& content) {
  EditLog log;
  const GpkgTable* t = tableNamed(content, QStringLiteral("edit_log"));
  if (!t) return log;
  // Every layer of the export read (the layers whose features carry the export's prints) must
  // still log its edits.
  for (const GpkgTable& l : content.tables)
    if (l.geometryType != QLatin1String("None") && l.fields.contains(QLatin1String("edit_fp")) &&
        !content.loggedTables.contains(l.name, Qt::CaseInsensitive))
      return log;
  const auto col = [&](const char* name) { return t->fields.indexOf(QLatin1String(name)); };
  const qsizetype copy = col("copy"), layer = col("layer"), feature = col("feature"), op = col("op");
  if (copy < 0 || layer < 0 || feature < 0 || op < 0) return log;
  auto value = [](const GpkgFeature& f, qsizetype i) { return f.values[static_cast<size_t>(i)].value_or(QString()); };
  for (const GpkgFeature& f : t->features) {
    // The sequence is the log's key; one copy's log holds one identity.
    const QString id = normalIdentity(value(f, copy));
    if (id.isEmpty() || (!log.copy.isEmpty() && id != log.copy)) return EditLog{};
    log.copy = id;
    log.last = std::max(log.last, static_cast<long long>(f.fid));
    if (value(f, op) != QLatin1String("update")) continue;
    bool ok = false;
    const long long fid = value(f, feature).toLongLong(&ok);
    if (!ok) continue;
    long long& newest = log.changedAt[value(f, layer) + QLatin1Char('\t') + QString::number(fid)];
    newest = std::max(newest, static_cast<long long>(f.fid));
  }
  log.kept = true;
  return log;
}

}  // namespace vantrel::gis
