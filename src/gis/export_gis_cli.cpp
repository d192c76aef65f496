/*
 * Runs two commands without a window. export-gis writes chosen point files of a data folder as a
 * GeoPackage or shapefile, optionally with a project, or as a field package folder. export-sheets
 * writes the registered sheets into an existing folder. Each parses its arguments, refuses bad
 * input with status 2 and a message on standard error, and settles the datum to write and the
 * datum the survey was recorded in, loading the shift grid when they differ. export-gis then
 * collects and shifts the survey, checks for existing output, writes, and reports layers on
 * standard output and left-out records on standard error.
 */
#include "gis/export_gis_cli.h"

#include "core/argument_path.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"
#include "core/tky2jgd.h"
#include "gis/datum_shift.h"
#include "gis/export_refresh.h"
#include "gis/field_package.h"
#include "gis/sheet_export.h"
#include "gis/survey_export.h"
#include "state/basic_settings.h"
#include "state/bilingual.h"
#include "state/program_language.h"
#include "state/program_state.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#endif
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace vantrel {

namespace {

// Text goes out as UTF-8 bytes whatever the locale, with one line end added.
void printTo(FILE* to, const QString& text) {
  const QByteArray b = text.toUtf8();
  std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), to);
  std::fputc('\n', to);
}

// Lines of one kind on standard error at most; the rest are counted: a survey of a million
// records left out must not print a million lines.
constexpr qsizetype kMostLinesOfAKind = 100;

template <typename List, typename Text>
void printSome(const List& items, Text text) {
  qsizetype n = 0;
  for (const auto& item : items) {
    // Counting before comparing prints exactly 100 items: with 250 items there are 100 lines, then
    // "and 150 more".
    if (n++ == kMostLinesOfAKind) break;
    printTo(stderr, text(item));
  }
  const auto all = static_cast<qsizetype>(items.size());
  if (all > kMostLinesOfAKind) printTo(stderr, tr2("ほか %1 件", "and %1 more").arg(all - kMostLinesOfAKind));
}

// Each command sets this on entry, so refuse names the command that is running.
const char* g_command = "export-gis";
// The export was written, but some records were left out or written without an attitude.
constexpr int kExitIncomplete = 3;

// Status 2 means nothing was written; callers return this value directly.
int refuse(const QString& text) {
  printTo(stderr, QStringLiteral("vantrel %1: ").arg(QLatin1String(g_command)) + text);
  return 2;
}

// The datum of the survey (the settings'), and loads the program's grid when a conversion
// to `written` will need it.
gis::Datum surveyDatumFor(gis::Datum written) {
  // The settings' datum flag is preferred; with no settings or no flag, the program state's flag
  // is used.
  const std::optional<BasicSettings> settings = readBasicSettings();
  const auto flag = settings ? settings->datumFlag() : std::nullopt;
  const gis::Datum survey = gis::datumOfFlag(flag.value_or(programState().datum_flag));
  if (survey != written) {
    // The grid file is loaded only when the two datums differ and the file exists; otherwise
    // nothing is loaded here.
    modTky2jgd::fill_ellipsoid_table();
    modTky2jgd::tky2jgd_par_path = modTky2jgd::default_tky2jgd_par_path();
    if (QFileInfo(modTky2jgd::tky2jgd_par_path).isFile()) modTky2jgd::LoadParFile(modTky2jgd::tky2jgd_par_path);
  }
  return survey;
}

// "tokyo" or "jgd2000"; nothing for another text.
std::optional<gis::Datum> datumOfText(const QString& t) {
  // The match is exact, so "Tokyo" or "JGD2000" is refused.
  if (t == QLatin1String("tokyo")) return gis::Datum::Tokyo;
  if (t == QLatin1String("jgd2000")) return gis::Datum::Jgd2000;
  return std::nullopt;
}

QString usage() {
  return QStringLiteral(
      "usage: vantrel export-gis --data-folder DIR [--points NAME]... [--all] [--datum tokyo|jgd2000] "
      "-o OUT.gpkg|OUT.shp [--project] [--overwrite]\n"
      "       vantrel export-gis --data-folder DIR [--points NAME]... [--all] --field-package OUTDIR [--overwrite]\n"
      "  (--field-package: the folder for QField, in the datum of the survey: survey.qgz, survey.gpkg, survey_sheets/)\n"
      "exit status: 0 all written; 3 written, but records were left out or written without an attitude\n"
      "(named on standard error); 2 nothing written (bad arguments or a failed export)");
}

QString sheetsUsage() {
  return QStringLiteral("usage: vantrel export-sheets --data-folder DIR [--datum tokyo|jgd2000] -o OUTDIR [--overwrite]");
}

// The language the program last ran in (Language.set), for the messages.
void takeLanguage() { takeFolderLanguage(); }

// The output is closed: what the process still holds (the survey's rows, GDAL's module,
// Qt) goes back to the system at once with the process, not piece by piece, some 30 ms
// for 15,000 rows. A sanitizer build still looks for leaks first: the survey is on the
// stack, reachable, so only memory truly lost is named.
[[noreturn]] void endProcessNow(int status) {
  // The streams are flushed by hand because std::_Exit flushes no stdio buffers and runs no
  // destructors or atexit handlers.
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  __lsan_do_leak_check();
#endif
#endif
  std::_Exit(status);
}

}  // namespace

int runExportGisCommand(int argc, char** argv, CommandEnd end) {
  // Paths and the program folder need an application object; no display is needed.
  std::unique_ptr<QCoreApplication> app;
  // An application object is made only when none exists, and it is destroyed when the command
  // returns normally.
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
  takeLanguage();
  g_command = "export-gis";

  QString dataFolder, out, datumText, dataShown, outShown, fieldFolder, fieldShown;
  bool dataLost = false, outLost = false, fieldLost = false;
  QStringList names;
  bool all = false, overwrite = false, project = false;
  // Options are read from index 2 on. An option given twice keeps its last value, except --points,
  // which adds each name.
  for (int i = 2; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    auto value = [&](QString& into) { return takeArgumentText(i, argc, argv, into); };
    // Folders and files are taken as the bytes the file system holds, whatever their code.
    auto place = [&](QString& into, QString& shown, bool& lost) {
      ArgumentPath p;
      if (!takeArgumentPath(i, argc, argv, p)) return false;
      into = p.path;
      shown = p.shown;
      lost = p.lost;
      return true;
    };
    QString v;
    if (a == QLatin1String("--data-folder")) {
      if (!place(dataFolder, dataShown, dataLost)) return refuse(tr2("--data-folder にフォルダがありません\n", "--data-folder needs a folder\n") + usage());
    } else if (a == QLatin1String("--points")) {
      if (!value(v)) return refuse(tr2("--points に名前がありません\n", "--points needs a name\n") + usage());
      names << v;
    } else if (a == QLatin1String("--all")) {
      all = true;
    } else if (a == QLatin1String("--datum")) {
      if (!value(datumText)) return refuse(tr2("--datum に値がありません\n", "--datum needs a value\n") + usage());
    } else if (a == QLatin1String("-o")) {
      if (!place(out, outShown, outLost)) return refuse(tr2("-o に出力名がありません\n", "-o needs an output\n") + usage());
    } else if (a == QLatin1String("--overwrite")) {
      overwrite = true;
    } else if (a == QLatin1String("--project")) {
      project = true;
    } else if (a == QLatin1String("--field-package")) {
      if (!place(fieldFolder, fieldShown, fieldLost))
        return refuse(tr2("--field-package にフォルダがありません\n", "--field-package needs a folder\n") + usage());
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      printTo(stdout, usage());
      return 0;
    } else {
      return refuse(tr2("知らないオプションです: ", "unknown option: ") + a + QLatin1Char('\n') + usage());
    }
  }
  // The checks run in a fixed order: data folder given, data folder present, field folder
  // nameable, then the output.
  if (dataFolder.isEmpty()) return refuse(tr2("--data-folder がありません\n", "--data-folder is missing\n") + usage());
  if (dataLost || !QFileInfo(dataFolder).isDir())
    return refuse(tr2("データフォルダがありません: ", "the data folder does not exist: ") + dataShown);
  if (fieldLost)
    return refuse(tr2("このフォルダは作れません: ", "no folder of this name can be made: ") + fieldShown);
  if (!fieldFolder.isEmpty()) {
    // The field package fixes its own output name and datum, so -o, --project and --datum are
    // refused beside it.
    if (!out.isEmpty() || project || !datumText.isEmpty())
      return refuse(tr2("--field-package は -o、--project、--datum と一緒に使えません\n",
                        "--field-package goes without -o, --project and --datum\n") + usage());
    // The GeoPackage goes inside the field folder under kFieldBaseName, which per the usage text
    // is survey.gpkg.
    out = joinPath(fieldFolder, QLatin1String(gis::kFieldBaseName) + QStringLiteral(".gpkg"));
  }
  if (out.isEmpty()) return refuse(tr2("-o がありません\n", "-o is missing\n") + usage());
  if (outLost)
    return refuse(tr2("この出力名のファイルは作れません(フォルダがないか、名前を UTF-8 で書けません): ",
                      "no file of this output name can be made (no such folder, or a name UTF-8 cannot spell): ") +
                  outShown);

  gis::ExportRequest req;
  req.dataFolder = QFileInfo(dataFolder).absoluteFilePath();
  req.output = QFileInfo(out).absoluteFilePath();
  // The format comes from the extension, with letter case ignored: out.GPKG is a GeoPackage, and
  // out.txt is refused.
  if (out.endsWith(QLatin1String(".gpkg"), Qt::CaseInsensitive)) req.format = gis::Format::GeoPackage;
  else if (out.endsWith(QLatin1String(".shp"), Qt::CaseInsensitive)) req.format = gis::Format::Shapefile;
  else return refuse(tr2("出力名は .gpkg か .shp で終わる名前にして下さい: ", "the output must end in .gpkg or .shp: ") + out);

  const std::optional<BasicSettings> settings = readBasicSettings();
  const auto flag = settings ? settings->datumFlag() : std::nullopt;
  if (datumText.isEmpty()) {
    // The field package is in the survey's own datum: what comes back needs no shift.
    req.datum = gis::datumOfFlag(flag.value_or(programState().datum_flag));
  } else if (const auto d = datumOfText(datumText)) {
    req.datum = *d;
  } else {
    return refuse(tr2("--datum は tokyo か jgd2000 です: ", "--datum is tokyo or jgd2000: ") + datumText);
  }
  // The survey's positions are in the datum of the settings; --datum names the one written.
  const gis::Datum surveyDatum = surveyDatumFor(req.datum);
  // A field package never trips this check: --project is refused beside it, and its output is
  // .gpkg.
  if (project && req.format != gis::Format::GeoPackage)
    return refuse(tr2("--project は GeoPackage (.gpkg) の書き出しで使えます", "--project goes with a GeoPackage (.gpkg) output"));
  req.project = project;
  // The photo window's memos are in the map folder of the settings when that is the
  // folder named (the data folder follows the map folder); another data folder keeps its
  // own.
  if (settings && settings->has(3)) {
    const QString mapFolder = settings->at(3).trimmed();
    const QString settingsData = settings->dataFolder();
    // Canonical paths are compared, so a relative path or a link to the settings' data folder
    // counts as the same folder.
    if (!settingsData.isEmpty() && QFileInfo(settingsData).canonicalFilePath() == QFileInfo(req.dataFolder).canonicalFilePath())
      req.mapFolder = mapFolder;
  }
  // Without a match, the memos are looked for in the data folder itself.
  if (req.mapFolder.isEmpty()) req.mapFolder = req.dataFolder;

  const QString chisou = findCaseInsensitive(req.dataFolder, QStringLiteral("chisou_men"));
  // --all collects every point file first; each --points name is then added unless the same path
  // is already listed.
  if (all) req.pointFiles = gis::pointFilesOf(req.dataFolder);
  for (const QString& n : names) {
    // Names are given without extension: --points north becomes north.csv, which must be a single
    // path part before it is looked up case-insensitively in chisou_men.
    const QString file = n + QStringLiteral(".csv");
    if (!isSafeComponent(file))
      return refuse(tr2("観測点ファイルの名前に使えません: ", "not a point file name: ") + n);
    const QString path = findCaseInsensitive(chisou, file);
    if (!QFileInfo(path).isFile())
      return refuse(tr2("観測点ファイルがありません: ", "no such point file: ") + joinPath(chisou, file));
    if (!req.pointFiles.contains(path)) req.pointFiles << path;
  }
  if (req.pointFiles.isEmpty()) {
    // With --all, the message names the empty chisou_men folder; otherwise it asks for point files
    // to be named.
    if (all) return refuse(tr2("観測点ファイルがありません: ", "there is no point file in ") + chisou);
    return refuse(tr2("--points NAME か --all で観測点ファイルを指定して下さい\n",
                      "name the point files with --points NAME or --all\n") + usage());
  }
  // One layer per geometry, with the file in a column.
  req.layout = gis::PointLayers::OneLayer;

  req.surveyDatum = surveyDatum;

  req.fieldIdentity = !fieldFolder.isEmpty();
  // GDAL loads while the survey is read.
  gis::GdalWarmUp gdal;
  gis::Survey survey = gis::collectSurvey(req);
  gdal.wait();
  // The survey carries the datum it was read in. When that differs from the one to write, every
  // position is shifted, and one failure ends the command with nothing written.
  if (survey.datum != req.datum) {
    const gis::DatumShift shift = gis::shiftSurvey(survey, req.datum);
    if (!shift.ok) return refuse(shift.error);
    printTo(stderr, tr2("%1から%2に変換しました: 格子 (TKY2JGD.par) %3 点、3パラメータ変換 %4 点",
                        "converted from the %1 to the %2: %3 positions by the grid (TKY2JGD.par), %4 by the "
                        "three-parameter shift")
                        .arg(gis::datumName(surveyDatum), gis::datumName(req.datum))
                        .arg(shift.byGrid)
                        .arg(shift.byFormula));
  }
  // This is set before existingOutputs, so the project file is among the outputs checked for.
  if (!fieldFolder.isEmpty()) req.project = true;
  const QStringList existing = gis::existingOutputs(req, survey);
  // Without --overwrite, an existing output always refuses; the plan only adds what an overwrite
  // would keep and what it would replace.
  if (!existing.isEmpty() && !overwrite) {
    // What --overwrite would keep of what is there, and what it would not. Field work not yet
    // imported is refused here, and by the write's own plan with --overwrite.
    const gis::RefreshPlan plan = gis::planRefresh(req, survey);
    if (!plan.error.isEmpty()) return refuse(plan.error);
    const QString then = plan.text(false);
    return refuse(tr2("出力先にファイルがあります (置き換えるには --overwrite): ",
                      "the output exists (give --overwrite to replace it): ") + existing.join(QStringLiteral(", ")) +
                  (then.isEmpty() ? QString() : QLatin1Char('\n') + then));
  }
  QString refreshed;
  if (!fieldFolder.isEmpty()) {
    // The field package is written into the folder itself; its refreshed text, like that of the
    // plain write, is printed once below.
    const gis::FieldPackageResult w = gis::writeFieldPackage(req, survey, fieldFolder, overwrite);
    if (!w.ok) return refuse(w.error);
    if (!w.note.isEmpty()) printTo(stderr, w.note);
    refreshed = w.refreshed;
  } else {
    // Nothing reads the rows' values after this.
    const gis::WriteResult w = gis::writeSurveyOnce(req, survey, overwrite);
    if (!w.ok) return refuse(w.error);
    if (!w.note.isEmpty()) printTo(stderr, w.note);
    refreshed = w.refreshed;
  }
  if (!refreshed.isEmpty()) printTo(stderr, refreshed);

  // Standard output gets one line per layer: its name, a tab, and its feature count.
  for (const gis::Layer& l : survey.layers) printTo(stdout, QStringLiteral("%1\t%2").arg(l.name).arg(l.features.size()));
  printSome(survey.skipped, [](const gis::Skipped& s) { return tr2("書き出せません: ", "not exported: ") + gis::skippedText(s); });
  printSome(survey.unreadableFiles, [](const QString& f) { return tr2("読めません: ", "cannot be read: ") + f; });
  printSome(survey.unread, [](const gis::Unread& u) { return tr2("姿勢を読めません: ", "attitude not read: ") + gis::unreadText(u); });
  printSome(survey.unturned,
            [](const gis::Unread& u) { return tr2("真北に直せません: ", "not turned to true north: ") + gis::unreadText(u); });
  // The totals follow the capped lists, so the full count is seen even when lines were cut at 100.
  if (!survey.skipped.empty())
    printTo(stderr, tr2("書き出せなかった記録: %1 件", "records not exported: %1").arg(survey.skipped.size()));
  if (!survey.unturned.empty())
    printTo(stderr, tr2("真北に直せない姿勢: %1 件", "attitudes not turned to true north: %1").arg(survey.unturned.size()));
  if (!survey.unread.empty())
    printTo(stderr, tr2("読めない姿勢: %1 件", "attitudes not read: %1").arg(survey.unread.size()));
  // Written, but not all of it: a status of its own, apart from a failure (2).
  const int status =
      !survey.skipped.empty() || !survey.unread.empty() || !survey.unreadableFiles.isEmpty() ? kExitIncomplete : 0;
  // Status 3 comes from skipped records, unread attitudes or unreadable files; attitudes not
  // turned to true north are reported but leave the status at 0. With EndsProcess, the function
  // never returns.
  if (end == CommandEnd::EndsProcess) endProcessNow(status);
  return status;
}

}  // namespace vantrel

namespace vantrel {

// Arguments are parsed as for export-gis, but each path is kept whole as an ArgumentPath, and -o
// names a folder that must already exist.
int runExportSheetsCommand(int argc, char** argv) {
  std::unique_ptr<QCoreApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
  takeLanguage();
  g_command = "export-sheets";
  QString datumText;
  ArgumentPath dataFolder, out;
  bool overwrite = false;
  for (int i = 2; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    auto value = [&](QString& into) { return takeArgumentText(i, argc, argv, into); };
    // Folders are taken as the bytes the file system holds, whatever their code.
    auto place = [&](ArgumentPath& into) { return takeArgumentPath(i, argc, argv, into); };
    if (a == QLatin1String("--data-folder")) {
      if (!place(dataFolder)) return refuse(tr2("--data-folder にフォルダがありません\n", "--data-folder needs a folder\n") + sheetsUsage());
    } else if (a == QLatin1String("--datum")) {
      if (!value(datumText)) return refuse(tr2("--datum に値がありません\n", "--datum needs a value\n") + sheetsUsage());
    } else if (a == QLatin1String("-o")) {
      if (!place(out)) return refuse(tr2("-o に出力フォルダがありません\n", "-o needs an output folder\n") + sheetsUsage());
    } else if (a == QLatin1String("--overwrite")) {
      overwrite = true;
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      printTo(stdout, sheetsUsage());
      return 0;
    } else {
      return refuse(tr2("知らないオプションです: ", "unknown option: ") + a + QLatin1Char('\n') + sheetsUsage());
    }
  }
  if (dataFolder.path.isEmpty()) return refuse(tr2("--data-folder がありません\n", "--data-folder is missing\n") + sheetsUsage());
  if (dataFolder.lost || !QFileInfo(dataFolder.path).isDir())
    return refuse(tr2("データフォルダがありません: ", "the data folder does not exist: ") + dataFolder.shown);
  if (out.path.isEmpty()) return refuse(tr2("-o がありません\n", "-o is missing\n") + sheetsUsage());
  if (out.lost || !QFileInfo(out.path).isDir())
    return refuse(tr2("出力先フォルダがありません: ", "the output folder does not exist: ") + out.shown);

  gis::SheetsRequest req;
  req.dataFolder = QFileInfo(dataFolder.path).absoluteFilePath();
  req.outputFolder = QFileInfo(out.path).absoluteFilePath();
  const std::optional<BasicSettings> settings = readBasicSettings();
  const auto flag = settings ? settings->datumFlag() : std::nullopt;
  // Without --datum the sheets are written in the survey's own datum, so surveyDatumFor loads no
  // grid.
  if (datumText.isEmpty()) req.datum = gis::datumOfFlag(flag.value_or(programState().datum_flag));
  else if (const auto d = datumOfText(datumText)) req.datum = *d;
  else return refuse(tr2("--datum は tokyo か jgd2000 です: ", "--datum is tokyo or jgd2000: ") + datumText);
  req.surveyDatum = surveyDatumFor(req.datum);

  const gis::SheetScan scan = gis::registeredSheets(req.dataFolder);
  // Sheets the scan could not use are named, but they neither stop the export nor change its
  // status.
  for (const QString& p : scan.problems) printTo(stderr, tr2("書き出せません: ", "not exported: ") + p);
  QStringList existing;
  for (const QString& f : gis::sheetOutputFiles(req, scan))
    if (QFileInfo::exists(findCaseInsensitive(req.outputFolder, QFileInfo(f).fileName()))) existing << f;
  if (!existing.isEmpty() && !overwrite)
    return refuse(tr2("出力先にファイルがあります (置き換えるには --overwrite): ",
                      "the output exists (give --overwrite to replace it): ") + existing.join(QStringLiteral(", ")));
  const gis::WriteResult w = gis::writeSheets(req, scan, overwrite);
  if (!w.ok) return refuse(w.error);
  if (!w.note.isEmpty()) printTo(stderr, w.note);
  // Standard output lists every file written, one per line.
  for (const QString& f : w.written) printTo(stdout, f);
  // Unlike export-gis, this returns normally, with 0 on success.
  return 0;
}

}  // namespace vantrel
