/*
 * Runs the import from the command line, without a window. It reads the arguments, checks the data
 * folder, the point-file name and the conflict and numbering choices, and takes the datum and map
 * folder from the basic settings. It can set aside a half-done change first, then calls
 * importGeoPackage with one fixed conflict choice. It prints the outcome, problems to standard
 * error and plain changes to standard output, and ends with status 0, 3 or 2.
 */
#include "gis/import_gis_cli.h"

#include "core/argument_path.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/shown_text.h"
#include "core/textfile.h"
#include "gis/gis_import.h"
#include "gis/import_parts.h"
#include "points/point_file_keeper.h"
#include "state/basic_settings.h"
#include "state/bilingual.h"
#include "state/program_language.h"
#include "state/program_state.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace vantrel {

namespace {

// The text goes out as UTF-8 bytes with one newline added, whatever the terminal's locale.
void printTo(FILE* to, const QString& text) {
  const QByteArray b = text.toUtf8();
  std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), to);
  std::fputc('\n', to);
}

QString usage() {
  return QStringLiteral(
      "usage: vantrel import-gis --data-folder DIR --points NAME IN.gpkg [--dry-run]\n"
      "       [--on-conflict keep-program|take-gis] [--delete-missing] [--numbering date|sheet]\n"
      "       [--other-survey] [--set-aside]\n"
      "  --points NAME: the point file new points go into\n"
      "  --other-survey: take a package exported from another survey, its features as new points\n"
      "  --set-aside: first set aside an earlier change left half-done that cannot be finished or undone\n"
      "    (its newer files kept under set_aside in the data folder, the point files as they are)\n"
      "exit status: 0 imported; 3 imported, but something is named on standard error (a conflict left,\n"
      "a point deleted in the GIS kept, a feature not read, a file not written); 2 nothing imported");
}

// Every refusal carries the command's prefix and ends with status 2, the "nothing imported" status
// the usage text gives.
int refuse(const QString& text) {
  printTo(stderr, QStringLiteral("vantrel import-gis: ") + text);
  return 2;
}

void takeLanguage() { takeFolderLanguage(); }

}  // namespace

int runImportGisCommand(int argc, char** argv) {
  // An application object is made only when none exists, so the command also runs inside a program
  // that already has one; the unique_ptr destroys it on return.
  std::unique_ptr<QCoreApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
  takeLanguage();

  QString points, conflictText, numberingText;
  ArgumentPath dataFolder, gpkg;
  bool dryRun = false, deleteMissing = false, otherSurvey = false, setAside = false;
  // Arguments start at index 2 because argv[1] is the command's own name.
  for (int i = 2; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    auto value = [&](QString& into) { return takeArgumentText(i, argc, argv, into); };
    if (a == QLatin1String("--data-folder")) {
      // Folders and files are taken as the bytes the file system holds, whatever their code.
      if (!takeArgumentPath(i, argc, argv, dataFolder))
        return refuse(tr2("--data-folder にフォルダがありません\n", "--data-folder needs a folder\n") + usage());
    } else if (a == QLatin1String("--points")) {
      if (!value(points)) return refuse(tr2("--points に名前がありません\n", "--points needs a name\n") + usage());
    } else if (a == QLatin1String("--on-conflict")) {
      if (!value(conflictText)) return refuse(tr2("--on-conflict に値がありません\n", "--on-conflict needs a value\n") + usage());
    } else if (a == QLatin1String("--numbering")) {
      if (!value(numberingText)) return refuse(tr2("--numbering に値がありません\n", "--numbering needs a value\n") + usage());
    } else if (a == QLatin1String("--dry-run")) {
      dryRun = true;
    } else if (a == QLatin1String("--delete-missing")) {
      deleteMissing = true;
    } else if (a == QLatin1String("--other-survey")) {
      otherSurvey = true;
    } else if (a == QLatin1String("--set-aside")) {
      setAside = true;
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      printTo(stdout, usage());
      return 0;
    } else if (a.startsWith(QLatin1Char('-')) || !gpkg.path.isEmpty()) {
      return refuse(tr2("知らない引数です: ", "unknown argument: ") + a + QLatin1Char('\n') + usage());
    } else {
      gpkg = argumentPath(QByteArray(argv[i]));
    }
  }
  if (dataFolder.path.isEmpty()) return refuse(tr2("--data-folder がありません\n", "--data-folder is missing\n") + usage());
  if (dataFolder.lost || !QFileInfo(dataFolder.path).isDir())
    return refuse(tr2("データフォルダがありません: ", "the data folder does not exist: ") + dataFolder.shown);
  if (points.isEmpty()) return refuse(tr2("--points がありません\n", "--points is missing\n") + usage());
  if (gpkg.path.isEmpty()) return refuse(tr2("GeoPackage がありません\n", "the GeoPackage is missing\n") + usage());

  gis::ImportRequest req;
  req.dataFolder = QFileInfo(dataFolder.path).absoluteFilePath();
  req.gpkg = QFileInfo(gpkg.path).absoluteFilePath();
  req.dryRun = dryRun;
  req.deleteMissing = deleteMissing;
  req.otherSurvey = otherSurvey;
  // The name gets its ".csv" before the check, so "--points north" names north.csv, and the whole
  // file name must pass isSafeComponent.
  const QString file = points + QStringLiteral(".csv");
  if (!isSafeComponent(file)) return refuse(tr2("観測点ファイルの名前に使えません: ", "not a point file name: ") + points);
  const QString chisou = findCaseInsensitive(req.dataFolder, QStringLiteral("chisou_men"));
  if (!QFileInfo(chisou).isDir()) return refuse(tr2("chisou_men フォルダがありません: ", "there is no chisou_men folder in ") + req.dataFolder);
  // The folder is matched without regard to case, so an existing file named NORTH.CSV is the one
  // new points go into.
  req.newPointsFile = findCaseInsensitive(chisou, file);
  // With no --on-conflict every conflict is left as it is, and is later reported on standard
  // error.
  gis::ConflictChoice onConflict = gis::ConflictChoice::Leave;
  if (conflictText == QLatin1String("keep-program")) onConflict = gis::ConflictChoice::KeepProgram;
  else if (conflictText == QLatin1String("take-gis")) onConflict = gis::ConflictChoice::TakeGis;
  else if (!conflictText.isEmpty())
    return refuse(tr2("--on-conflict は keep-program か take-gis です: ", "--on-conflict is keep-program or take-gis: ") + conflictText);
  // "date" or no value keeps the request's own numbering; only "sheet" changes it.
  if (numberingText == QLatin1String("sheet")) req.numbering = NumberingScheme::BySheetCode;
  else if (!numberingText.isEmpty() && numberingText != QLatin1String("date"))
    return refuse(tr2("--numbering は date か sheet です: ", "--numbering is date or sheet: ") + numberingText);

  const std::optional<BasicSettings> settings = readBasicSettings();
  // The datum comes from the settings' flag when they give one, else from the program state.
  const auto flag = settings ? settings->datumFlag() : std::nullopt;
  req.datum = gis::datumOfFlag(flag.value_or(programState().datum_flag));
  // The map folder is taken from the settings' fourth field only when their data folder resolves
  // to the same canonical path as the one asked for; otherwise it stays empty and importRoots
  // holds the data folder alone.
  if (settings && settings->has(3)) {
    const QString settingsData = settings->dataFolder();
    if (!settingsData.isEmpty() && QFileInfo(settingsData).canonicalFilePath() == QFileInfo(req.dataFolder).canonicalFilePath())
      req.mapFolder = settings->at(3).trimmed();
  }

  // A dry run writes nothing, so it sets nothing aside. A failed setting-aside refuses with its
  // own text, and a successful one prints its text as a note and goes on.
  if (setAside && !dryRun) {
    bool aside = false;
    const QString said = setAsidePointFiles(chisou, gis::importRoots(req.dataFolder, req.mapFolder), &aside);
    if (!aside) return refuse(said);
    if (!said.isEmpty()) printTo(stderr, said);
  }
  // The resolver ignores the change it is given, so every conflict of the run gets the same
  // choice.
  const gis::ImportResult r = gis::importGeoPackage(req, [onConflict](const gis::ImportChange&) { return onConflict; });
  // What the package holds (layer names, values, file names) is printed with its control
  // characters escaped: one change, one line, and no escape reaches the terminal.
  if (!r.ok && r.unsettled)
    return refuse(shownSafely(r.error) + tr2("\n脇に置くには --set-aside を付けてもう一度実行して下さい",
                                             "\nTo set it aside, run the import again with --set-aside"));
  // Any other failure ends with status 2 and the error shown with its control characters escaped.
  if (!r.ok) return refuse(shownSafely(r.error));
  // What is said of the package's files (edits perhaps left behind) comes first.
  for (const QString& n : r.notes) printTo(stderr, shownSafely(n));
  // Notes alone already make the status 3.
  bool named = !r.notes.isEmpty();
  for (const gis::ImportChange& c : r.changes) {
    // Only these four kinds count as problems: each goes to standard error and makes the status 3,
    // while every other kind goes to standard output.
    const bool problem = c.kind == gis::ChangeKind::Unreadable || c.kind == gis::ChangeKind::Conflict ||
                         c.kind == gis::ChangeKind::Missing || c.kind == gis::ChangeKind::GoneInProgram;
    named = named || problem;
    // In a dry run each line is marked, since the changes were only computed and not written.
    printTo(problem ? stderr : stdout, (dryRun ? tr2("(試行) ", "(dry run) ") : QString()) + shownSafely(gis::changeText(c)));
  }
  for (const QString& e : r.keeperErrors) printTo(stderr, tr2("書き込めません: ", "not written: ") + shownSafely(e));
  // New features outside every registered sheet are reported but do not change the exit status.
  if (r.outsideSheets > 0)
    printTo(stderr, tr2("登録した図面の外に出る新しい点・線・範囲: %1", "new points, lines or areas outside every registered sheet: %1").arg(r.outsideSheets));
  // With no change and no note, an empty list means nothing to change, while a list that is not
  // empty (conflicts left, say) means the point file stayed as it was.
  if (!r.changedAnything() && r.notes.isEmpty())
    printTo(stdout, r.changes.empty() ? tr2("変更はありません", "nothing to change") : tr2("観測点ファイルは変わっていません", "the point file was not changed"));
  // Status 3 when anything was named or a file could not be written, else 0.
  return named || !r.keeperErrors.isEmpty() ? 3 : 0;
}

}  // namespace vantrel
