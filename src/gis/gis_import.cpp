/*
 * Turns import changes into report text in the current language, and tells whether a result
 * changed anything. changeText builds one line per change: the kind, file, number, layer and
 * feature id, changed fields, detail, and the conflicting values with where each came from.
 * conflictText gives the same conflicts one a line, and both use the helpers valuesText and
 * sourcesText.
 */
#include "gis/gis_import.h"

#include "gis/import_parts.h"
#include "state/bilingual.h"

namespace vantrel::gis {

bool ImportResult::changedAnything() const {
  // Only Added, Changed, Deleted and ConflictTaken count as changes; a result holding only
  // Missing, Conflict, ConflictKept, GoneInProgram or Unreadable changed nothing.
  for (const ImportChange& c : changes)
    if (c.kind == ChangeKind::Added || c.kind == ChangeKind::Changed || c.kind == ChangeKind::Deleted ||
        c.kind == ChangeKind::ConflictTaken)
      return true;
  return false;
}

namespace {
// Declared here because changeText uses them before they are defined.
QString valuesText(const FieldDifference& d);
QString sourcesText(const FieldDifference& d);
}  // namespace

QString changeText(const ImportChange& c, bool planned) {
  QString what;
  switch (c.kind) {
    case ChangeKind::Added: what = tr2("追加", "added"); break;
    case ChangeKind::Changed: what = tr2("変更", "changed"); break;
    case ChangeKind::Deleted: what = tr2("削除", "deleted"); break;
    case ChangeKind::Missing: what = tr2("GISで削除済み (残しました)", "deleted in the GIS, kept"); break;
    case ChangeKind::Conflict:
      // In a plan a conflict is still to be asked about; in a result it was left as it was.
      what = planned ? tr2("両方で変更 (取り込みのときに尋ねます)", "changed on both sides (asked at the import)")
                     : tr2("両方で変更 (そのままにしました)", "changed on both sides, left as it is");
      break;
    case ChangeKind::ConflictTaken: what = tr2("両方で変更 (GISの方を取りました)", "changed on both sides, the GIS's taken"); break;
    case ChangeKind::ConflictKept: what = tr2("両方で変更 (プログラムの方を残しました)", "changed on both sides, the program's kept"); break;
    case ChangeKind::GoneInProgram: what = tr2("GISで変更、点ファイルにはもうありません", "changed in the GIS, no longer in the point file"); break;
    case ChangeKind::Unreadable: what = tr2("取り込めません", "not imported"); break;
  }
  QString s = what;
  if (!c.file.isEmpty()) s += QLatin1Char(' ') + c.file;
  if (!c.number.isEmpty()) s += QLatin1Char(' ') + c.number;
  // A feature id below zero is left out: "(points)" instead of "(points 12)".
  s += c.fid >= 0 ? QStringLiteral(" (%1 %2)").arg(c.layer).arg(c.fid) : QStringLiteral(" (%1)").arg(c.layer);
  if (!c.fields.isEmpty()) s += QStringLiteral(": ") + c.fields.join(QStringLiteral(", "));
  if (!c.detail.isEmpty()) s += QStringLiteral(": ") + c.detail;
  if (!c.conflicts.empty()) {
    QStringList values, sources;
    for (const FieldDifference& d : c.conflicts) {
      values << valuesText(d);
      // A conflict whose sources are not said adds only its values.
      if (const QString from = sourcesText(d); !from.isEmpty()) sources << d.field + QStringLiteral(": ") + from;
    }
    s += QStringLiteral(" [") + values.join(QStringLiteral("; ")) + QLatin1Char(']');
    if (!sources.isEmpty()) s += QStringLiteral(" (") + sources.join(QStringLiteral("; ")) + QLatin1Char(')');
  }
  return s;
}

namespace {

QString valuesText(const FieldDifference& d) {
  return tr2("%1: プログラム「%2」、GIS「%3」", "%1: program \"%2\", GIS \"%3\"").arg(d.field, shown(d.program), shown(d.gis));
}

QString sourcesText(const FieldDifference& d) {
  // Empty only when neither source is said; when one is said, the other is placed as it stands,
  // even empty.
  if (d.programFrom.isEmpty() && d.gisFrom.isEmpty()) return {};
  return tr2("プログラムの値は%1、GISの値は%2", "the program's value: %1; the GIS's value: %2").arg(d.programFrom, d.gisFrom);
}

}  // namespace

QString conflictText(const ImportChange& c) {
  QStringList lines;
  for (const FieldDifference& d : c.conflicts) {
    lines << valuesText(d);
    // Each conflict takes one line, and its sources, when said, a second line indented by two
    // spaces.
    if (const QString from = sourcesText(d); !from.isEmpty()) lines << QStringLiteral("  ") + from;
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace vantrel::gis
