#include "gis/pending_field_work.h"

#include "core/prompter.h"
#include "gis/gis_import.h"
#include "state/bilingual.h"
#include "state/program_state.h"

namespace vantrel::gis {

PendingFieldWork pendingFieldWork(const QString& dataFolder, const QString& gpkgPath, const QString& pointFile) {
  ImportRequest req;
  req.dataFolder = dataFolder;
  req.gpkg = gpkgPath;
  req.newPointsFile = pointFile;
  ImportPlan plan = planImport(req);
  // Another survey's package is planned as its import would take it: every feature new.
  if (!plan.ok && !plan.copyFailed && !plan.otherSurvey.isEmpty()) {
    req.otherSurvey = true;
    plan = planImport(req);
  }
  PendingFieldWork out;
  if (!plan.ok) {
    out.error = plan.error;
    out.copyFailed = plan.copyFailed;
    return out;
  }
  out.ok = true;
  out.otherSurvey = plan.otherSurvey;
  for (const ImportChange& c : plan.changes) {
    // What the import would write (new features, edits, memos, photos, and what is asked
    // about), and what it cannot read of a feature: each the field's work, lost with the
    // package. A point deleted in the field stays listed as missing at every import, and a
    // field equal on both sides only marks the record: no work still to take in.
    const bool pending = c.kind == ChangeKind::Added || c.kind == ChangeKind::Changed || c.kind == ChangeKind::Conflict ||
                         (c.kind == ChangeKind::Unreadable && c.fid >= 0);
    if (pending) out.features << changeText(c, true);
  }
  return out;
}

QString pendingFieldWorkText(const QString& gpkgPath, const PendingFieldWork& pending) {
  if (pending.features.isEmpty()) return {};
  const bool english = !programState().japanese();
  const QString elsewhere = tr2("先に取り込むか (ファイル > GISから取り込み)、別のフォルダに書き出して下さい。",
                                "Import it first (File > Import from GIS), or export into another folder.");
  return tr2("野外用フォルダに、まだ取り込んでいない野外の作業があります (何も書き出していません): ",
             "The folder for the field holds field work not yet imported (nothing was written): ") +
         gpkgPath + QLatin1Char('\n') + (pending.otherSurvey.isEmpty() ? QString() : pending.otherSurvey + QLatin1Char('\n')) +
         messageList(pending.features, english) + QLatin1Char('\n') + elsewhere;
}

}  // namespace vantrel::gis
