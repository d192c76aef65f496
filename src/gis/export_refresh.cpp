#include "gis/export_refresh.h"

#include "core/paths.h"
#include "gis/field_package.h"
#include "gis/import_parts.h"
#include "gis/ogr/ogr_api.h"
#include "gis/pending_field_work.h"
#include "gis/project_merge.h"
#include "gis/qgis_project.h"
#include "platform/gdal_module.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace vantrel::gis {

namespace {

// The description of the style rows an export writes (the GDAL module's), by which its
// tables are known in a package.
const QString kOwnStyle = QStringLiteral("Vantrel: the map's symbols");

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
bool among(const QStringList& names, const QString& name) {
  return std::any_of(names.begin(), names.end(), [&](const QString& n) { return sameName(n, name); });
}

// A name for an older file beside the output, free of any file there: <base>_before_<time>.<ext>.
QString keptName(const QString& output, const QString& extension) {
  const QFileInfo fi(output);
  const QString stem = fi.completeBaseName() + QStringLiteral("_before_") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString name = stem + extension;
  for (int n = 2; QFileInfo::exists(findCaseInsensitive(fi.absolutePath(), name)); ++n)
    name = stem + QStringLiteral("-%1").arg(n) + extension;
  return name;
}

// What the package at `path` holds, looked at in a private copy (its log folded in): the
// user's package, its log and the log's index are never opened for writing, whatever the plan
// then says. False where the plan is made here: a failure of the disk or the system (the
// plan's error, nothing replaced) or a file that is no package (replaced, kept beside).
bool inventoryOf(const ExportRequest& req, const QString& path, GpkgInventory& held, RefreshPlan& plan) {
  QString why;
  const bool ja = programState().japanese();
  const auto inventory = reinterpret_cast<GpkgInventoryFunction>(gdalModuleFunction(kGpkgInventoryName, ja, &why));
  if (!inventory) {
    plan.error = why;
    return false;
  }
  const SettledPackage copy = settlePackageCopy(path);
  if (copy.path.isEmpty() && copy.systemFailure) {
    plan.error = copy.error;
    return false;
  }
  if (!copy.path.isEmpty() && inventory(&copy.path, &held, &why, ja)) return true;
  if (copy.path.isEmpty()) why = copy.error;
  // The disk or the system failed: nothing is said of the package, nothing replaces it.
  if (held.systemFailure) {
    plan.error = tr2("GeoPackage を読み終えられません (ディスクかシステムの誤り。何も書き出していません): ",
                     "Reading the GeoPackage there failed (a disk or system error; nothing was written): ") +
                 path + QStringLiteral(": ") + why;
    return false;
  }
  plan.packageUnreadable = why.isEmpty() ? QStringLiteral("?") : why;
  plan.packageCopy = keptName(req.output, QStringLiteral(".gpkg"));
  return false;
}

void planPackage(const ExportRequest& req, const Survey& survey, RefreshPlan& plan) {
  const QString path = findCaseInsensitive(QFileInfo(req.output).absolutePath(), QFileInfo(req.output).fileName());
  // A link at the place is replaced, never read through.
  if (!QFileInfo(path).isFile() || QFileInfo(path).isSymLink()) return;
  GpkgInventory held;
  const bool ja = programState().japanese();
  if (!inventoryOf(req, path, held, plan)) return;
  if (req.fieldIdentity) {
    // The field's work not yet imported is never replaced; a package the import cannot plan
    // is kept beside the new one, named with why.
    const PendingFieldWork pending = pendingFieldWork(req.dataFolder, path, req.pointFiles.value(0));
    // The package could not even be looked at (its copy not whole, or the disk or the system
    // failed as it was read): it is not replaced.
    if (pending.copyFailed) {
      plan.error = pending.error;
      return;
    }
    if (!pending.ok) {
      plan.packageUnreadable = pending.error.isEmpty() ? QStringLiteral("?") : pending.error;
      plan.packageCopy = keptName(req.output, QStringLiteral(".gpkg"));
      return;
    }
    plan.error = pendingFieldWorkText(path, pending);
    if (!plan.error.isEmpty()) return;
  }
  // A definition GDAL would run as it writes into the package (a view, a virtual table, a
  // generated column) is never written over: the package is made anew, the file kept beside.
  if (!held.foreignDefinitions.isEmpty()) {
    plan.packageUnreadable = tr2("GDAL が実行してしまう定義があります: ", "it holds definitions GDAL would run: ") +
                             held.foreignDefinitions.join(ja ? QStringLiteral("、") : QStringLiteral(", "));
    plan.packageCopy = keptName(req.output, QStringLiteral(".gpkg"));
    return;
  }
  plan.packageThere = true;
  QStringList survey_;
  for (const Layer& l : survey.layers) survey_ << l.name;
  auto own = [&](const QString& table) {
    if (sameName(table, QLatin1String(kExportedTable))) return true;
    // The field package's record of the survey it came from.
    if (req.fieldIdentity && sameName(table, QStringLiteral("package"))) return true;
    // Its record of the edits made on it (taken in by the import before any new export).
    if (req.fieldIdentity && sameName(table, QStringLiteral("edit_log"))) return true;
    return std::any_of(held.styles.begin(), held.styles.end(),
                       [&](const GpkgInventory::Style& s) { return sameName(s.table, table) && s.description == kOwnStyle; });
  };
  for (const GpkgInventory::Table& t : held.tables) {
    if (own(t.name)) {
      plan.dropTables << t.name;
      // Changed after the export wrote it: the export gives its layers the last_change of
      // their style rows' time; any later change of a layer gives it another. (A field
      // package's changes are the field's work: an import takes them into the point files,
      // and what it has not taken stops the export above.)
      if (req.fieldIdentity) continue;
      for (const GpkgInventory::Style& s : held.styles)
        if (sameName(s.table, t.name) && s.description == kOwnStyle) {
          const QDateTime written = QDateTime::fromString(s.updateTime, Qt::ISODateWithMs);
          const QDateTime changed = QDateTime::fromString(t.lastChange, Qt::ISODateWithMs);
          if (!written.isValid() || !changed.isValid() || changed != written) plan.changedLayers << t.name;
        }
    } else if (among(survey_, t.name)) {
      plan.takenTables << t.name;
    } else {
      plan.keptTables << t.name;
    }
  }
  plan.droppedTriggers = held.foreignTriggers;
  if (!plan.takenTables.isEmpty() || !plan.droppedTriggers.isEmpty() || !plan.changedLayers.isEmpty())
    plan.packageCopy = keptName(req.output, QStringLiteral(".gpkg"));
}

void planProject(const ExportRequest& req, RefreshPlan& plan) {
  const QFileInfo out(req.output);
  const QString path = findCaseInsensitive(out.absolutePath(), out.completeBaseName() + QStringLiteral(".qgz"));
  if (!req.project || !QFileInfo(path).isFile() || QFileInfo(path).isSymLink()) return;
  QString why;
  const auto archive = readProjectArchive(path, &why);
  const auto contents = archive ? projectContents(QString::fromUtf8(archive->qgs), &why) : std::nullopt;
  if (!contents) {
    plan.projectUnreadable = why.isEmpty() ? QStringLiteral("?") : why;
    plan.projectCopy = keptName(req.output, QStringLiteral(".qgz"));
    return;
  }
  plan.projectThere = true;
  plan.projectSaved = contents->savedInQgis;
  if (!plan.projectSaved) return;
  plan.keptLayers = contents->userLayers;
  plan.remadeLayers = contents->exportLayers;
  plan.projectCopy = keptName(req.output, QStringLiteral(".qgz"));
}

QString listed(const QStringList& names) { return names.join(programState().japanese() ? QStringLiteral("、") : QStringLiteral(", ")); }

}  // namespace

RefreshPlan planRefresh(const ExportRequest& req, const Survey& survey) {
  RefreshPlan plan;
  if (req.format != Format::GeoPackage) return plan;
  planPackage(req, survey, plan);
  if (plan.error.isEmpty()) planProject(req, plan);
  return plan;
}

namespace {

// Where the older file is kept: its name once written; before, only that it will be (the
// name is given by the time of the writing).
QString keptAs(const QString& copy, bool written) {
  if (written) return copy;
  const QFileInfo fi(copy);
  return fi.completeBaseName().section(QStringLiteral("_before_"), 0, 0) + QStringLiteral("_before_<") +
         tr2("日時", "time") + QStringLiteral(">.") + fi.suffix();
}

}  // namespace

QString RefreshPlan::text(bool written) const {
  QStringList lines;
  const QString packageKept = keptAs(packageCopy, written), projectKept = keptAs(projectCopy, written);
  if (!packageUnreadable.isEmpty())
    lines << (written ? tr2("GeoPackage をそのままでは読めないか取り込めないので (%1)、新しいファイルに置き換えました。元のファイルは %2 として残しました。",
                            "The GeoPackage there cannot be read or imported as it is (%1): a new one replaced it, the file as it was "
                            "is kept as %2.")
                      : tr2("GeoPackage をそのままでは読めないか取り込めないので (%1)、新しいファイルに置き換わります。元のファイルは %2 として残ります。",
                            "The GeoPackage there cannot be read or imported as it is (%1): a new one would replace it, the file as "
                            "it is would be kept as %2."))
                 .arg(packageUnreadable, packageKept);
  if (!projectUnreadable.isEmpty())
    lines << (written ? tr2("QGIS プロジェクトを読めないので (%1)、新しいファイルに置き換えました。元のファイルは %2 として残しました。",
                            "The QGIS project there cannot be read (%1): a new one replaced it, the file as it was is kept as %2.")
                      : tr2("QGIS プロジェクトを読めないので (%1)、新しいファイルに置き換わります。元のファイルは %2 として残ります。",
                            "The QGIS project there cannot be read (%1): a new one would replace it, the file as it is would be "
                            "kept as %2."))
                 .arg(projectUnreadable, projectKept);
  if (packageThere) {
    lines << tr2("GeoPackage: 調査のレイヤーとスタイルを作り直します。", "GeoPackage: the survey's layers and styles are made anew.");
    if (!keptTables.isEmpty())
      lines << tr2("  あなたが加えたレイヤー・表はそのまま残します: ", "  The layers and tables you added stay as they are: ") + listed(keptTables);
    if (!changedLayers.isEmpty())
      lines << tr2("  書き出し後に変更された調査のレイヤー (その変更は新しいファイルにありません): ",
                   "  The survey's layers changed since the export (those changes are not in the new file): ") + listed(changedLayers);
    if (!takenTables.isEmpty())
      lines << tr2("  調査のレイヤーと同じ名前のあなたの表 (新しいファイルにありません): ",
                   "  Your tables of the same name as a layer of the survey (not in the new file): ") + listed(takenTables);
    if (!droppedTriggers.isEmpty())
      lines << tr2("  トリガー (新しいファイルにありません): ", "  Triggers (not in the new file): ") + listed(droppedTriggers);
    if (!packageCopy.isEmpty())
      lines << (written ? tr2("  元のファイルは %1 として残しました。", "  The file as it was is kept as %1.")
                        : tr2("  元のファイルは %1 として残ります。", "  The file as it is would be kept as %1."))
                   .arg(packageKept);
  }
  if (projectThere && projectSaved) {
    lines << tr2("QGIS プロジェクト (QGIS で保存済み): あなたのレイヤー、グループ、座標系と設定は残します。",
                 "QGIS project (saved in QGIS): your layers, groups, coordinate system and settings stay.");
    if (!keptLayers.isEmpty()) lines << tr2("  あなたのレイヤー: ", "  Your layers: ") + listed(keptLayers);
    if (!remadeLayers.isEmpty())
      lines << tr2("  調査のレイヤーは作り直し、あなたが変えたスタイルや設定はなくなります: ",
                   "  The survey's own layers are made anew, with any style or setting you gave them: ") + listed(remadeLayers);
    lines << (written ? tr2("  元のプロジェクトは %1 として残しました。", "  The project as it was is kept as %1.")
                      : tr2("  元のプロジェクトは %1 として残ります。", "  The project as it is would be kept as %1."))
                 .arg(projectKept);
  } else if (projectThere) {
    lines << tr2("QGIS プロジェクト: QGIS で保存されていないので、そのまま作り直します。",
                 "QGIS project: never saved in QGIS, so it is made anew.");
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace vantrel::gis
