// The survey's layers through GDAL/OGR: a GeoPackage (with the QGIS layer style in
// layer_styles) or a set of shapefiles (with .prj, .cpg and a .qml beside the points). The
// files are written by the GDAL module (ogr/ogr_module.cpp), loaded at the first export.
#include "core/paths.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "gis/datum_shift.h"
#include "gis/export_folder.h"
#include "gis/ogr_job.h"
#include "gis/survey_export.h"
#include "platform/gdal_module.h"
#include "state/program_state.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vantrel::gis {

namespace {

QString tr2(const char* ja, const char* en) {
  return programState().japanese() ? QString::fromUtf8(ja) : QString::fromUtf8(en);
}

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

// Gives `from` the name `to`, replacing a file there (one rename: never half a file).
bool replaceFile(const QString& from, const QString& to, QString* why) {
  if (!QFileInfo::exists(to)) return moveFile(from, to, why);
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
  if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

}  // namespace

QStringList outputFiles(const ExportRequest& req, const Survey& survey) {
  if (req.format == Format::GeoPackage) return {QFileInfo(req.output).absoluteFilePath()};
  const QString folder = QFileInfo(req.output).absolutePath();
  QStringList out;
  for (const Layer& l : survey.layers) {
    const QString base = joinPath(folder, layerFileBase(req, l));
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) out << base + QLatin1String(ext);
    if (l.styled) out << base + QStringLiteral(".qml");
  }
  return out;
}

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
  WriteResult res;
  auto fail = [&](const QString& e) {
    res.error = e;
    return res;
  };
  if (survey.layers.empty())
    return fail(tr2("書き出すものがありません (観測点ファイル、記録ファイル、経路のどれもありません)。",
                    "There is nothing to export (no point file, record file or route)."));
  if (req.format == Format::Shapefile && !isShp(req.output))
    return fail(tr2("シェープファイルの出力名は .shp で終わる名前にして下さい: ",
                    "A shapefile output name must end in .shp: ") + req.output);
  const QStringList existing = existingOutputs(req, survey);
  if (!existing.isEmpty() && !replace)
    return fail(tr2("出力先にファイルがあります。上書きしませんでした:\n", "The output already exists; it was not replaced:\n") +
                messageList(existing));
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
  ExportFolder work(folder);
  if (!work.isValid())
    return fail(tr2("出力先に一時フォルダを作れません: ", "No temporary folder can be made in the output folder: ") +
                work.errorString());

  const bool gpkg = req.format == Format::GeoPackage;
  const QString target = gpkg ? joinPath(work.path(), QStringLiteral("out.gpkg")) : work.path();
  QString error;
  OgrJob job;
  job.survey = &survey;
  job.geopackage = gpkg;
  job.target = target;
  job.shapeBase = shapeBase(req.output);
  job.epsg = epsgOf(req.datum);
  job.fieldsOf = &fieldsOf;
  if (gpkg) {
    job.styleQml = observationStyleQml().toUtf8();
    job.styleTime = QDateTime::currentDateTimeUtc();
  }
  OgrOutcome written;
  writeOgr(&job, &written);
  switch (written.failed) {
    case OgrStep::Done:
      break;
    case OgrStep::CoordinateSystem:
      return fail(tr2("座標系を作れません: ", "The coordinate system cannot be made: ") + written.detail);
    case OgrStep::Driver:
      return fail(tr2("GDALのドライバーがありません", "GDAL has no driver for the format"));
    case OgrStep::Create:
      return fail(tr2("出力を作れません: ", "The output cannot be created: ") + written.detail);
    case OgrStep::Layer:
      return fail(tr2("レイヤー %1 を書き込めません: ", "The layer %1 could not be written: ").arg(written.layer) +
                  written.detail);
    case OgrStep::Styles:
      return fail(tr2("レイヤースタイルを書き込めません: ", "The layer style could not be written: ") + written.detail);
    case OgrStep::Finish:
      return fail(tr2("出力を書き終えられません: ", "The output could not be finished: ") + written.detail);
  }
  if (!gpkg) {
    const QByteArray qml = observationStyleQml().toUtf8();
    for (const Layer& l : survey.layers) {
      if (!l.styled) continue;
      if (!writeBytes(joinPath(work.path(), layerFileBase(req, l) + QStringLiteral(".qml")), qml, &error))
        return fail(error);
    }
  }

  // Every file is in the temporary folder: now each takes its name.
  const QStringList targets = outputFiles(req, survey);
  for (const QString& to : targets) {
    const QString from =
        gpkg ? target : joinPath(work.path(), QFileInfo(to).fileName());
    if (!QFileInfo::exists(from))
      return fail(tr2("書き出したファイルが見つかりません: ", "A written file is missing: ") + from);
    // An older output spelt in another case is the one replaced, not kept beside.
    const QString old = findCaseInsensitive(QFileInfo(to).absolutePath(), QFileInfo(to).fileName());
    QString why;
    if (!replaceFile(from, to, &why))
      return fail(tr2("ファイルを置き換えられません: ", "The file could not be replaced: ") + to + QStringLiteral("\n") + why);
    if (old != to && QFileInfo::exists(old)) QFile::remove(old);
    res.written << to;
  }
  res.ok = true;
  return res;
}

}  // namespace vantrel::gis
