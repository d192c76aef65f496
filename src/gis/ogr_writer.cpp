// The survey's layers through GDAL/OGR: a GeoPackage (with the QGIS layer style in
// layer_styles) or a set of shapefiles (with .prj, .cpg and a .qml beside the points). The
// files are written by the GDAL module (ogr/ogr_module.cpp), loaded at the first export.
#include "core/folders.h"
#include "core/paths.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "gis/datum_shift.h"
#include "gis/export_folder.h"
#include "gis/export_refresh.h"
#include "gis/project_merge.h"
#include "gis/qgis_project.h"
#include "gis/sheet_export.h"
#include "gis/ogr/ogr_api.h"
#include "gis/survey_export.h"
#include "platform/gdal_module.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/stat.h>

namespace vantrel::gis {

namespace {

bool isShp(const QString& output) { return output.endsWith(QLatin1String(".shp"), Qt::CaseInsensitive); }

// OUT.shp: the folder and the base "OUT" of the set.
QString shapeBase(const QString& output) {
  const QFileInfo fi(output);
  QString name = fi.fileName();
  if (isShp(name)) name.chop(4);
  return name;
}

QString layerFileBase(const ExportRequest& req, const Layer& l) {
  return shapeBase(req.output) + QLatin1Char('_') + l.name;
}

// OUT.gpkg: the project OUT.qgz and the sheets' folder OUT_sheets beside it.
QString projectPath(const ExportRequest& req) {
  const QFileInfo fi(req.output);
  return joinPath(fi.absolutePath(), fi.completeBaseName() + QStringLiteral(".qgz"));
}
QString sheetsFolderName(const ExportRequest& req) { return QFileInfo(req.output).completeBaseName() + QStringLiteral("_sheets"); }

// Every name the export gives its layers, in either language.
QStringList ownNames(const Survey& survey, const SheetScan& sheets) {
  QStringList out;
  for (const Layer& l : survey.layers)
    for (const bool english : {true, false}) {
      const QString caption = layerCaption(l.name, english);
      out << l.name << caption << caption + (english ? QStringLiteral(" (labels)") : QStringLiteral(" (ラベル)"))
          << caption + (english ? QStringLiteral(" (no symbol value)") : QStringLiteral(" (記号の値なし)"));
    }
  for (const RegisteredSheet& s : sheets.sheets) out << s.name;
  return out;
}

// The new project into `target`: as it is over a project QGIS never saved, else the one there
// with the export's layers made anew (merge_project.h), with what QGIS keeps beside it.
QString mergeIntoProject(const QString& target, const ProjectArchive& old, const QByteArray& fresh, const QStringList& names) {
  QString why;
  const QString oldText = QString::fromUtf8(old.qgs);
  const auto contents = projectContents(oldText, &why);
  const QString title = QFileInfo(target).completeBaseName();
  if (contents && !contents->savedInQgis) return writeProjectFile(target, title, fresh);
  const auto merged = contents ? mergeProject(oldText, QString::fromUtf8(fresh), names, &why) : std::nullopt;
  if (!merged)
    return tr2("QGIS プロジェクトを読めません: ", "The QGIS project cannot be read: ") + why;
  QString inner = QString::fromUtf8(old.qgsName);
  inner.chop(4);
  return writeProjectFile(target, inner, merged->toUtf8(), old.others);
}

// The project of the survey and the sheets, written into `work`.
QString writeProject(const ExportRequest& req, const Survey& survey, const StyleFrame& frame, const SheetScan& sheets,
                     const QString& work, const ProjectArchive* old) {
  const QString title = QFileInfo(req.output).completeBaseName();
  const QString gpkgName = QFileInfo(req.output).fileName();
  const QString sheetsName = sheetsFolderName(req);
  std::vector<ProjectLayer> layers;
  ProjectExtent extent;
  // The map's order, top first: observation points, their lines and areas, the clinometer
  // records, the routes, then the sheets under everything.
  auto rank = [](const Layer& l) {
    if (l.kind == LayerKind::Observations) return l.geometry == Geometry::Point ? 0 : l.geometry == Geometry::Line ? 1 : 2;
    return l.kind == LayerKind::Clinometer ? 3 : 4;
  };
  std::vector<const Layer*> order;
  for (const Layer& l : survey.layers) order.push_back(&l);
  std::stable_sort(order.begin(), order.end(), [&](const Layer* a, const Layer* b) { return rank(*a) < rank(*b); });
  // The survey is drawn in the UTM zone of its middle, true to ground distances there; the
  // layers stay in their geographic system (QField edits them there).
  ProjectExtent degrees;
  for (const Layer* l : order)
    for (const Feature& f : l->features)
      for (size_t k = 0; k < f.x.size(); ++k) degrees.add(f.x[k], f.y[k]);
  const int layerEpsg = epsgOf(req.datum);
  // The zone the points' grid angles were turned to, when they were.
  const ProjectedZone zone =
      survey.middle ? projectedZoneOf(layerEpsg, (*survey.middle)[0], (*survey.middle)[1])
                    : projectedZoneOf(layerEpsg, degrees.empty ? 139.0 : (degrees.xmin + degrees.xmax) / 2,
                                      degrees.empty ? 35.0 : (degrees.ymin + degrees.ymax) / 2);
  for (const Layer* l : order) {
    ProjectLayer p;
    // Named in the survey's language; the table keeps its name.
    p.name = layerCaption(l->name, frame.english);
    p.table = l->name;
    p.source = QStringLiteral("./%1|layername=%2").arg(gpkgName, l->name);
    p.geometry = l->geometry == Geometry::Point ? QStringLiteral("Point")
                 : l->geometry == Geometry::Line ? QStringLiteral("Line")
                                                 : QStringLiteral("Polygon");
    if (l->styled) {
      // The points in layers of their table, each read only for what it draws
      // (ObservationStyle): the labels over them from 1:25,000 in, the points' symbols, and
      // (in the project) under them the points whose drawing was not written.
      ProjectLayer labels = p;
      labels.role = QStringLiteral("labels");
      labels.name = p.name + (frame.english ? QStringLiteral(" (labels)") : QStringLiteral(" (ラベル)"));
      labels.qml = observationStyleQml(frame, ObservationStyle::Labels);
      labels.minScale = kObservationLabelScale;
      labels.drawingOnly = true;
      layers.push_back(labels);
      const QString symbols = observationStyleQml(frame, ObservationStyle::Symbols);
      p.qml = req.projectStyle ? req.projectStyle(*l, symbols) : symbols;
      layers.push_back(p);
      // The points without a drawing, a layer of their own found by the index on map_sym; in
      // the field package the layer of the symbols draws them (whether a stored drawing
      // still holds is known only by reading every point).
      if (!frame.fieldPrints) {
        ProjectLayer undrawn = p;
        undrawn.role = QStringLiteral("undrawn");
        undrawn.name = p.name + (frame.english ? QStringLiteral(" (no symbol value)") : QStringLiteral(" (記号の値なし)"));
        undrawn.source = p.source + QStringLiteral("|subset=\"map_sym\" IS NULL OR \"map_sym\" = ''");
        const QString fallback = observationStyleQml(frame, ObservationStyle::Undrawn);
        undrawn.qml = req.projectStyle ? req.projectStyle(*l, fallback) : fallback;
        layers.push_back(undrawn);
      }
    } else {
      const QString style = layerStyleQml(*l, frame);
      p.qml = req.projectStyle ? req.projectStyle(*l, style) : style;
      layers.push_back(p);
    }
    for (const Feature& f : l->features)
      for (size_t k = 0; k < f.x.size(); ++k) {
        double x = 0, y = 0;
        zonePosition(zone, f.x[k], f.y[k], x, y);
        extent.add(x, y);
      }
  }
  if (!sheets.sheets.empty()) {
    const QString folder = joinPath(work, sheetsName);
    if (!makeFolders(folder))
      return tr2("シートのフォルダを作れません: ", "The sheets' folder cannot be made: ") + folder;
    const Datum from = req.surveyDatum.value_or(req.datum);
    for (const RegisteredSheet& s : sheets.sheets) {
      const QString error = writeSheetTiff(s, from, req.datum, joinPath(folder, s.name + QStringLiteral(".tif")));
      if (!error.isEmpty()) return error;
      ProjectLayer p;
      p.name = s.name;
      p.table = s.name;
      p.raster = true;
      p.source = QStringLiteral("./%1/%2.tif").arg(sheetsName, s.name);
      layers.push_back(p);
    }
  }
  const QString target = joinPath(work, QFileInfo(projectPath(req)).fileName());
  const QByteArray fresh = projectXml(title, {zone.epsg, crsWkt(zone.epsg)}, {layerEpsg, crsWkt(layerEpsg)}, layers, extent);
  if (!old) return writeProjectFile(target, title, fresh);
  return mergeIntoProject(target, *old, fresh, ownNames(survey, sheets));
}

}  // namespace

namespace {
WriteResult writeSurvey(const ExportRequest& req, const Survey& survey, Survey* release, bool replace);
}  // namespace

struct GdalWarmUp::State {
  std::thread thread;
};

GdalWarmUp::GdalWarmUp() : state_(new State) {
  const bool japanese = programState().japanese();
  // The module is looked for beside the program: Qt finds and keeps the program's path at
  // its first asking, unguarded, so it is asked here before the thread does, not by both
  // at once (the reading asks too, for the declination model).
  if (QCoreApplication::instance()) QCoreApplication::applicationDirPath();
  state_->thread = std::thread([japanese] {
    QString why;
    // A module that cannot be had is said by the write that needs it.
    if (const auto prepare = reinterpret_cast<PrepareFunction>(gdalModuleFunction(kPrepareName, japanese, &why)))
      prepare();
  });
}

GdalWarmUp::~GdalWarmUp() {
  wait();
  delete state_;
}

void GdalWarmUp::wait() {
  if (state_->thread.joinable()) state_->thread.join();
}

QStringList outputFiles(const ExportRequest& req, const Survey& survey) {
  if (req.format == Format::GeoPackage) {
    QStringList out{QFileInfo(req.output).absoluteFilePath()};
    if (!req.project) return out;
    out << projectPath(req);
    const QString folder = joinPath(QFileInfo(req.output).absolutePath(), sheetsFolderName(req));
    for (const RegisteredSheet& s : registeredSheets(req.dataFolder).sheets) out << joinPath(folder, s.name + QStringLiteral(".tif"));
    return out;
  }
  const QString folder = QFileInfo(req.output).absolutePath();
  QStringList out;
  for (const Layer& l : survey.layers) {
    const QString base = joinPath(folder, layerFileBase(req, l));
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) out << base + QLatin1String(ext);
    if (layerHasStyle(l)) out << base + QStringLiteral(".qml");
  }
  return out;
}

QString exportOlderFolder(const ExportRequest& req) {
  return olderFolderOf(req.travellingFolder.isEmpty() ? req.output : req.travellingFolder);
}

namespace {
// The folder the working folder is made in; "" with `why` set when a travelling folder's
// files could not be moved from beside it in one step (it is on a disk of its own).
QString workParent(const ExportRequest& req, QString* why) {
  if (req.travellingFolder.isEmpty()) return QFileInfo(req.output).absolutePath();
  const QString parent = QFileInfo(req.travellingFolder).absolutePath();
  struct stat above {}, inside {};
  if (::stat(QFile::encodeName(parent).constData(), &above) != 0 ||
      ::stat(QFile::encodeName(req.travellingFolder).constData(), &inside) != 0 || above.st_dev != inside.st_dev) {
    *why = tr2("野外用のフォルダは、作業用のファイルを置くその上のフォルダと同じディスクに置いて下さい: ",
               "The folder for the field must be on the same disk as the folder above it, where the export keeps its "
               "working files: ") +
           req.travellingFolder;
    return {};
  }
  return parent;
}
}  // namespace

QStringList existingOutputs(const ExportRequest& req, const Survey& survey) {
  QStringList out;
  for (const QString& f : outputFiles(req, survey)) {
    const QFileInfo fi(f);
    const QString onDisk = findCaseInsensitive(fi.absolutePath(), fi.fileName());
    if (QFileInfo::exists(onDisk)) out << onDisk;
  }
  return out;
}

WriteResult writeSurvey(const ExportRequest& req, const Survey& survey, bool replace) {
  return writeSurvey(req, survey, nullptr, replace);
}

WriteResult writeSurveyOnce(const ExportRequest& req, Survey& survey, bool replace) {
  return writeSurvey(req, survey, &survey, replace);
}

namespace {

// The files SQLite keeps beside a database: its write-ahead log, the log's index and the
// journal of a save stopped half-way. The log and the journal are part of what it holds.
const char* const kSideFiles[] = {"-wal", "-shm", "-journal"};

// The side files of `package` there, as named on disk.
QStringList sideFilesOf(const QString& package) {
  QStringList out;
  for (const char* side : kSideFiles)
    if (const QFileInfo fi(package + QLatin1String(side)); fi.exists() || fi.isSymLink()) out << fi.filePath();
  return out;
}

// A database and what of it lies beside it: `withIndex` copies the log's index too (a copy
// kept as the file was); without it the copy is one SQLite opens as the file holds it.
bool copyWithLog(const QString& from, const QString& to, bool withIndex, QStringList* copied = nullptr) {
  if (!QFile::copy(from, to)) return false;
  for (const char* side : kSideFiles) {
    const QString log = from + QLatin1String(side);
    if ((!withIndex && qstrcmp(side, "-shm") == 0) || !QFileInfo(log).isFile() || QFileInfo(log).isSymLink()) continue;
    if (!QFile::copy(log, to + QLatin1String(side))) return false;
    if (copied) *copied << QLatin1String(side);
  }
  return true;
}

// What is there and stays, taken into the working folder: the package there as the one the
// survey's layers are written into, and the older files the plan keeps a copy of (each a
// new file of the set). "" or why not.
QString takeInOlder(const RefreshPlan& plan, const ExportRequest& req, const QString& work, const QString& target, OgrJob& job,
                    std::vector<FileReplacement>& kept) {
  const QString folder = QFileInfo(req.output).absolutePath();
  const QString package = findCaseInsensitive(folder, QFileInfo(req.output).fileName());
  const QString cannot = tr2("元のファイルを写せません: ", "The file there cannot be copied: ");
  if (plan.packageThere) {
    if (!copyWithLog(package, target, false)) return cannot + package;
    job.update = true;
    job.dropTables = plan.dropTables + plan.takenTables;
    job.dropTriggers = plan.droppedTriggers;
  }
  auto keep = [&](const QString& from, const QString& name) {
    // Set aside whole: the package with its log, the log's index and its journal.
    const QString to = joinPath(work, name);
    QStringList sides;
    if (!copyWithLog(from, to, true, &sides)) return false;
    for (const QString& side : QStringList{QString()} + sides)
      kept.push_back({to + side, joinPath(folder, name + side), joinPath(folder, name + side)});
    return true;
  };
  if (!plan.packageCopy.isEmpty() && !keep(package, plan.packageCopy)) return cannot + package;
  const QString project = findCaseInsensitive(folder, QFileInfo(projectPath(req)).fileName());
  if (!plan.projectCopy.isEmpty() && !keep(project, plan.projectCopy)) return cannot + project;
  return {};
}

}  // namespace

namespace {

// Why GDAL's writing stopped, in the current language.
QString ogrFailureText(const OgrOutcome& written) {
  switch (written.failed) {
    case OgrStep::Done:
      break;
    case OgrStep::CoordinateSystem:
      return tr2("座標系を作れません: ", "The coordinate system cannot be made: ") + written.detail;
    case OgrStep::Driver:
      return tr2("GDALのドライバーがありません", "GDAL has no driver for the format");
    case OgrStep::Create:
      return tr2("出力を作れません: ", "The output cannot be created: ") + written.detail;
    case OgrStep::Layer:
      return tr2("レイヤー %1 を書き込めません: ", "The layer %1 could not be written: ").arg(written.layer) + written.detail;
    case OgrStep::Styles:
      return tr2("レイヤースタイルを書き込めません: ", "The layer style could not be written: ") + written.detail;
    case OgrStep::Finish:
      return tr2("出力を書き終えられません: ", "The output could not be finished: ") + written.detail;
  }
  return {};
}

// What goes with the layers GDAL wrote into `work`: the shapefiles' styles, or the project
// (merged into the one there that QGIS saved) and the package's own tables. "" or why not.
QString writeBesideLayers(const ExportRequest& req, const Survey& survey, const StyleFrame& frame, const RefreshPlan& plan,
                          const QString& work, const QString& target) {
  const bool gpkg = req.format == Format::GeoPackage;
  QString error;
  if (!gpkg) {
    for (const Layer& l : survey.layers) {
      const QByteArray qml = layerStyleQml(l, frame).toUtf8();
      if (qml.isEmpty()) continue;
      if (!writeBytes(joinPath(work, layerFileBase(req, l) + QStringLiteral(".qml")), qml, &error)) return error;
    }
    return {};
  }
  if (req.project) {
    std::optional<ProjectArchive> old;
    if (plan.projectThere) {
      QString why;
      const QString folder = QFileInfo(req.output).absolutePath();
      old = readProjectArchive(findCaseInsensitive(folder, QFileInfo(projectPath(req)).fileName()), &why);
      if (!old) return tr2("QGIS プロジェクトを読めません: ", "The QGIS project cannot be read: ") + why;
    }
    if (const QString e = writeProject(req, survey, frame, registeredSheets(req.dataFolder), work, old ? &*old : nullptr); !e.isEmpty())
      return e;
  }
  if (req.finishGeoPackage) return req.finishGeoPackage(target);
  return {};
}

// The written files of `targets`, each from the working folder to its place (the GeoPackage
// from `target`), the folders it needs made (named in `made`). "" or why not.
QString fileSetOf(const ExportRequest& req, const QStringList& targets, const QString& work, const QString& target,
                  std::vector<FileReplacement>& set, QStringList& made) {
  const QString folder = QFileInfo(req.output).absolutePath();
  const bool gpkg = req.format == Format::GeoPackage;
  for (const QString& to : targets) {
    // Each file under the same name in the working folder (the GeoPackage as out.gpkg).
    const QString relative = QDir(folder).relativeFilePath(to);
    const QString from = gpkg && to == targets.front() ? target : joinPath(work, relative);
    const QString toFolder = QFileInfo(to).absolutePath();
    if (relative.contains(QLatin1Char('/')) && !QFileInfo(toFolder).isDir()) {
      if (!makeFolders(toFolder)) return tr2("フォルダを作れません: ", "The folder cannot be made: ") + toFolder;
      made << toFolder;
    }
    if (!QFileInfo::exists(from)) return tr2("書き出したファイルが見つかりません: ", "A written file is missing: ") + from;
    // An older output spelt in another case is the one replaced, not kept beside.
    const QString old = findCaseInsensitive(toFolder, QFileInfo(to).fileName());
    set.push_back({from, to, old});
    // The older package's log, index and journal go with it: left beside the new file, SQLite
    // would play them into it.
    if (gpkg && to == targets.front()) {
      set.back().alsoOlder = sideFilesOf(to);
      for (const QString& side : sideFilesOf(old))
        if (!set.back().alsoOlder.contains(side)) set.back().alsoOlder << side;
    }
  }
  return {};
}

WriteResult writeSurvey(const ExportRequest& req, const Survey& survey, Survey* release, bool replace) {
  WriteResult res;
  auto fail = [&](const QString& e) {
    // What was put right of an earlier export is told too, and once.
    res.error = res.note.isEmpty() || e == res.note ? e : res.note + QStringLiteral("\n") + e;
    return res;
  };
  if (survey.layers.empty())
    return fail(tr2("書き出すものがありません (観測点ファイル、記録ファイル、経路のどれもありません)。",
                    "There is nothing to export (no point file, record file or route)."));
  if (req.format == Format::Shapefile && !isShp(req.output))
    return fail(tr2("シェープファイルの出力名は .shp で終わる名前にして下さい: ",
                    "A shapefile output name must end in .shp: ") + req.output);
  // An earlier export to this place that a crash stopped half-way is put right first.
  const FileSetRecovery earlier = recoverFileSet(exportOlderFolder(req), !programState().japanese());
  res.note = recoveryText(earlier, !programState().japanese());
  if (recoveryBlocks(earlier)) return fail(res.note);
  const QStringList existing = existingOutputs(req, survey);
  if (!existing.isEmpty() && !replace)
    return fail(tr2("出力先にファイルがあります。上書きしませんでした:\n", "The output already exists; it was not replaced:\n") +
                messageList(existing, !programState().japanese()));
  // What the user added to an earlier export there stays (export_refresh.h).
  const RefreshPlan plan = existing.isEmpty() ? RefreshPlan{} : planRefresh(req, survey);
  if (!plan.error.isEmpty()) return fail(plan.error);
  // Positions are written in the datum they are in: never under another datum's name.
  if (survey.datum != req.datum)
    return fail(tr2("位置が%1のままです。%2として書き出せません。", "The positions are in the %1; they cannot be written as %2.")
                    .arg(datumName(survey.datum), datumName(req.datum)));
  const QString folder = QFileInfo(req.output).absolutePath();
  if (!QFileInfo(folder).isDir())
    return fail(tr2("出力先フォルダがありません: ", "The output folder does not exist: ") + folder);

  QString noModule;
  const auto writeOgr = reinterpret_cast<OgrWriteFunction>(
      gdalModuleFunction(kOgrWriteName, programState().japanese(), &noModule));
  if (!writeOgr) return fail(noModule);
  QString apart;
  const QString workIn = workParent(req, &apart);
  if (workIn.isEmpty()) return fail(apart);
  // An older version worked in the folder itself: what a kill left there goes, not to the phone.
  if (!req.travellingFolder.isEmpty()) removeLeftExportFolders(req.travellingFolder);
  ExportFolder work(workIn);
  if (!work.isValid())
    return fail(tr2("%1 に一時フォルダを作れません: ", "No temporary folder can be made in %1: ").arg(workIn) + work.errorString());

  const bool gpkg = req.format == Format::GeoPackage;
  const QString target = gpkg ? joinPath(work.path(), QStringLiteral("out.gpkg")) : work.path();
  OgrJob job;
  job.survey = &survey;
  job.release = release;
  job.geopackage = gpkg;
  job.target = target;
  job.shapeBase = shapeBase(req.output);
  job.epsg = epsgOf(req.datum);
  job.fieldsOf = &fieldsOf;
  job.indexDrawing = req.project;
  job.japanese = programState().japanese();
  // The styles' frame in the datum written.
  StyleFrame frame = survey.frame;
  frame.layerEpsg = epsgOf(req.datum);
  frame.fieldPrints = req.fieldIdentity;
  // The project's grid (writeProject's zone), the one every point's grid_turn is for.
  frame.projectEpsg = projectedZoneOf(frame.layerEpsg, frame.lon, frame.lat).epsg;
  if (gpkg) {
    for (const Layer& l : survey.layers) job.styleQml.push_back(layerStyleQml(l, frame).toUtf8());
    // To the second, as the style table keeps it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    job.styleTime = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC);
  }
  std::vector<FileReplacement> kept;
  if (const QString e = takeInOlder(plan, req, work.path(), target, job, kept); !e.isEmpty()) return fail(e);
  OgrOutcome written;
  writeOgr(&job, &written);
  if (written.failed != OgrStep::Done) return fail(ogrFailureText(written));
  if (const QString e = writeBesideLayers(req, survey, frame, plan, work.path(), target); !e.isEmpty()) return fail(e);

  // Every file is in the temporary folder: now they take their names, as one set.
  const QStringList targets = outputFiles(req, survey);
  std::vector<FileReplacement> set;
  QStringList madeFolders;
  if (const QString e = fileSetOf(req, targets, work.path(), target, set, madeFolders); !e.isEmpty()) return fail(e);
  set.insert(set.end(), kept.begin(), kept.end());
  const bool english = !programState().japanese();
  const FileSetOutcome replaced = replaceFileSet(set, exportOlderFolder(req), english);
  if (!replaced.ok) {
    if (replaced.restored)
      for (const QString& made : madeFolders) QDir().rmdir(made);
    return fail(fileSetFailureText(replaced, english));
  }
  res.written = targets;
  for (const FileReplacement& k : kept) res.written << k.to;
  res.refreshed = plan.text();
  res.ok = true;
  return res;
}
}  // namespace

}  // namespace vantrel::gis
