#include "gis/export_gis_cli.h"

#include "core/argument_path.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"
#include "gis/survey_export.h"
#include "state/basic_settings.h"
#include "state/program_state.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>

namespace vantrel {

namespace {

QString tr2(const char* ja, const char* en) {
  return programState().japanese() ? QString::fromUtf8(ja) : QString::fromUtf8(en);
}

void printTo(FILE* to, const QString& text) {
  const QByteArray b = text.toUtf8();
  std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), to);
  std::fputc('\n', to);
}

int refuse(const QString& text) {
  printTo(stderr, QStringLiteral("vantrel export-gis: ") + text);
  return 2;
}

QString usage() {
  return QStringLiteral(
      "usage: vantrel export-gis --data-folder DIR [--points NAME]... [--all] [--datum tokyo|jgd2000] "
      "-o OUT.gpkg|OUT.shp [--overwrite]");
}

// The language the program last ran in (Language.set), for the messages.
void takeLanguage() {
  if (const auto lines = readLines(programFile(QStringLiteral("Language.set"))); lines && !lines->isEmpty()) {
    const QString l = lines->front().section(QLatin1Char(','), 0, 0).trimmed();
    if (l == QLatin1String("Japanese") || l == QLatin1String("English")) programState().language_mode = l;
  }
}

}  // namespace

int runExportGisCommand(int argc, char** argv) {
  // Paths and the program folder need an application object; no display is needed.
  std::unique_ptr<QCoreApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
  takeLanguage();

  QString dataFolder, out, datumText, dataShown, outShown;
  bool dataLost = false, outLost = false;
  QStringList names;
  bool all = false, overwrite = false;
  for (int i = 2; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    // Folders and files are taken as the bytes the file system holds, whatever their code.
    auto value = [&](QString& into) {
      if (i + 1 >= argc) return false;
      into = QString::fromLocal8Bit(argv[++i]);
      return true;
    };
    auto place = [&](QString& into, QString& shown, bool& lost) {
      if (i + 1 >= argc) return false;
      const ArgumentPath p = argumentPath(QByteArray(argv[++i]));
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
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      printTo(stdout, usage());
      return 0;
    } else {
      return refuse(tr2("知らないオプションです: ", "unknown option: ") + a + QLatin1Char('\n') + usage());
    }
  }
  if (dataFolder.isEmpty()) return refuse(tr2("--data-folder がありません\n", "--data-folder is missing\n") + usage());
  if (dataLost || !QFileInfo(dataFolder).isDir())
    return refuse(tr2("データフォルダがありません: ", "the data folder does not exist: ") + dataShown);
  if (out.isEmpty()) return refuse(tr2("-o がありません\n", "-o is missing\n") + usage());
  if (outLost)
    return refuse(tr2("この出力名のファイルは作れません(フォルダがないか、名前を UTF-8 で書けません): ",
                      "no file of this output name can be made (no such folder, or a name UTF-8 cannot spell): ") +
                  outShown);

  gis::ExportRequest req;
  req.dataFolder = QFileInfo(dataFolder).absoluteFilePath();
  req.output = QFileInfo(out).absoluteFilePath();
  if (out.endsWith(QLatin1String(".gpkg"), Qt::CaseInsensitive)) req.format = gis::Format::GeoPackage;
  else if (out.endsWith(QLatin1String(".shp"), Qt::CaseInsensitive)) req.format = gis::Format::Shapefile;
  else return refuse(tr2("出力名は .gpkg か .shp で終わる名前にして下さい: ", "the output must end in .gpkg or .shp: ") + out);

  const std::optional<BasicSettings> settings = readBasicSettings();
  if (datumText.isEmpty()) {
    const auto flag = settings ? settings->datumFlag() : std::nullopt;
    req.datum = gis::datumOfFlag(flag.value_or(programState().datum_flag));
  } else if (datumText == QLatin1String("tokyo")) {
    req.datum = gis::Datum::Tokyo;
  } else if (datumText == QLatin1String("jgd2000")) {
    req.datum = gis::Datum::Jgd2000;
  } else {
    return refuse(tr2("--datum は tokyo か jgd2000 です: ", "--datum is tokyo or jgd2000: ") + datumText);
  }
  // The memos are in the map folder of the settings.
  if (settings && settings->has(3)) req.mapFolder = settings->at(3).trimmed();

  const QString chisou = findCaseInsensitive(req.dataFolder, QStringLiteral("chisou_men"));
  if (all) req.pointFiles = gis::pointFilesOf(req.dataFolder);
  for (const QString& n : names) {
    const QString file = n + QStringLiteral(".csv");
    if (!isSafeComponent(file))
      return refuse(tr2("観測点ファイルの名前に使えません: ", "not a point file name: ") + n);
    const QString path = findCaseInsensitive(chisou, file);
    if (!QFileInfo(path).isFile())
      return refuse(tr2("観測点ファイルがありません: ", "no such point file: ") + joinPath(chisou, file));
    if (!req.pointFiles.contains(path)) req.pointFiles << path;
  }
  if (req.pointFiles.isEmpty()) {
    if (all) return refuse(tr2("観測点ファイルがありません: ", "there is no point file in ") + chisou);
    return refuse(tr2("--points NAME か --all で観測点ファイルを指定して下さい\n",
                      "name the point files with --points NAME or --all\n") + usage());
  }
  // One layer per geometry, with the file in a column.
  req.layout = gis::PointLayers::OneLayer;

  const gis::Survey survey = gis::collectSurvey(req);
  const QStringList existing = gis::existingOutputs(req, survey);
  if (!existing.isEmpty() && !overwrite)
    return refuse(tr2("出力先にファイルがあります (置き換えるには --overwrite): ",
                      "the output exists (give --overwrite to replace it): ") + existing.join(QStringLiteral(", ")));
  const gis::WriteResult w = gis::writeSurvey(req, survey, overwrite);
  if (!w.ok) return refuse(w.error);

  for (const gis::Layer& l : survey.layers) printTo(stdout, QStringLiteral("%1\t%2").arg(l.name).arg(l.features.size()));
  for (const gis::Skipped& s : survey.skipped) printTo(stderr, tr2("書き出せません: ", "not exported: ") + gis::skippedText(s));
  for (const QString& f : survey.unreadableFiles) printTo(stderr, tr2("読めません: ", "cannot be read: ") + f);
  if (!survey.skipped.empty())
    printTo(stderr, tr2("書き出せなかった記録: %1 件", "records not exported: %1").arg(survey.skipped.size()));
  return 0;
}

}  // namespace vantrel
