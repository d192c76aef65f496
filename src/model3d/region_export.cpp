/*
 * Writes a model folder's files. exportPoints reads the point file and keeps the boundary and
 * altitude rows inside the range, turning their strike and dip by the declination. It writes
 * Topography.csv and a .par/.csv pair per stratum, then the boring lists and YOSHIKI.ini.
 * writeZahyo, writeModelFrame and writeModelSouzyo write the rest from the model_folder texts. A
 * failed write keeps only the first error, and the later writes still run.
 */
#include "model3d/region_export.h"

#include "core/basic_number.h"
#include "core/csv.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/strike_dip.h"
#include "core/textfile.h"
#include "points/observation.h"
#include "points/point_lines.h"
#include "points/point_record.h"
#include "strata/stratum_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <map>

namespace vantrel {

namespace {
bool isExportedTarget(const QString& t) {
  // The target field must match the Japanese or English name exactly, untrimmed.
  return t == QStringLiteral("地層境界面") || t == QStringLiteral("標高点") || t == QLatin1String("Boundary") ||
         t == QLatin1String("Altitude");
}

bool write(const QString& path, const QStringList& lines, QString* error) {
  QString why;
  if (writeLines(path, lines, &why)) return true;
  if (error && error->isEmpty()) *error = path + QStringLiteral(": ") + why;
  return false;
}

// Makes `folder` and deletes the files in it; errors are left to the writes that follow.
void makeEmpty(const QString& folder) {
  makeFolders(folder);
  QDir d(folder);
  // Only files are removed, hidden ones included; subfolders stay.
  for (const QString& f : d.entryList(QDir::Files | QDir::Hidden)) d.remove(f);
}
}  // namespace

QString& boring_data_type() {
  // One string is shared by every caller and is empty until set.
  static QString type;
  return type;
}

PointExportResult exportPoints(const PointExportInput& in) {
  PointExportResult res;
  const QString men = modelChisouMen(in.modelFolder);
  makeFolders(men);

  if (fileExists(in.pointFile)) {
    // The lines as the map and every other output read them.
    const PointFileText file = readPointFileText(in.pointFile);
    if (!file.ok()) {
      // Nothing is written for an unreadable point file, not even the boring lists; the error is
      // the file's path.
      res.error = in.pointFile;
      return res;
    }
    const QString fileName = QFileInfo(in.pointFile).fileName();
    QStringList topography;
    std::map<QString, QStringList> stratumRows;
    FieldArray f(300);
    for (size_t li = 0; li < file.lines.size(); ++li) {
      if (!file.decodable(li)) {
        res.undecodable << undecodableLineText(fileName, static_cast<qsizetype>(li) + 1);
        continue;
      }
      const QString line = file.text(li);
      csv_split(line, f);
      const double x = val(f[2]);
      const double y = val(f[3]);
      // An elevation of "0.00" becomes an empty z in the rows.
      if (f[4].trimmed() == QLatin1String("0.00")) f[4].clear();
      if (!isExportedTarget(f[6]) || !in.range.inside(x, y)) continue;
      // Field 19 marks a record whose strike and dip are already true-north: turning them
      // again would count the declination twice.
      if (!f[7].isEmpty() && val(f[19]) != 1) {
        QString why;
        // x and y are degrees times 100000, so 13950000 is passed as 139.5. A missing function or
        // value stops the export before any file is written, so files from an earlier run stay in
        // place.
        const auto d = in.declination ? in.declination(y / 100000, x / 100000, &why) : std::nullopt;
        if (!d) {
          res.error = why.isEmpty() ? QStringLiteral("declination") : why;
          return res;
        }
        double decl = *d;
        QString dip = f[8], strikeOut = f[7], dipOut = f[8];
        // The attitude as the map draws it (a bare azimuth's side letters, "45°SE"); one the
        // map's reading does not take keeps the notation's own reading, in capitals ("s30w" is
        // S30W there too).
        const Observation o = readObservation(parsePointLine(line).rec);
        if (o.hasPlane() && o.problems.isEmpty()) {
          // The strike as the notation reads it, so that the turn stays within 0..360.
          double strike = *o.strike;
          // The declination rounded to a tenth decides: strike 355 with a declination of 7.34
          // gives 355 + 7.3 = 362.3, so the strike becomes -5.
          if (strike + std::nearbyint(decl * 10) / 10 > 360) strike -= 360;
          solidumNotation(strike, std::abs(o.signedDip), decl, strikeOut, dipOut);
        } else {
          henkaku_hyouji_henkan_Solidum(f[7].toUpper(), dip, decl, strikeOut, dipOut);
        }
        f[7] = strikeOut;
        f[8] = dipOut;
      }
      // Every kept row goes to Topography.csv, including rows with no stratum, a refused stratum
      // or a stratum over capacity.
      const QString out = topographyLine(f[2], f[3], f[4], f[7], f[8], f[5], f[6]);
      topography << out;
      const QString stratum = f[5];
      if (stratum.isEmpty()) continue;
      if (!isSurfaceName(stratum)) {
        if (!res.refusedStrata.contains(stratum)) res.refusedStrata << stratum;
        continue;
      }
      if (!res.strata.contains(stratum)) {
        if (res.strata.size() >= kModelStrataCapacity) {
          // This counts rows, not names: each row of a name past the hundredth adds one.
          ++res.strataOverCapacity;
          continue;
        }
        res.strata << stratum;
      }
      stratumRows[stratum] << out;
    }
    res.rows = static_cast<int>(topography.size());
    write(joinPath(men, QStringLiteral("Topography.csv")), topography, &res.error);
    // std::map writes the stratum files in name order.
    for (const auto& [name, rows] : stratumRows) {
      write(joinPath(men, name + QStringLiteral(".par")), {stratumParLine(name)}, &res.error);
      write(joinPath(men, name + QStringLiteral(".csv")), rows, &res.error);
    }
  }

  // The boring lists are written even without a point file, and are empty when no entry lies in
  // the range. A single link containing .XML, in any case, makes the type XML.
  QStringList boring, borings;
  res.boringDataType = QStringLiteral("柱状ZENT");
  if (in.table) {
    for (const PointEntry& e : in.table->entries()) {
      if (!in.range.inside(e.x, e.y)) continue;
      boring << boringLine(e.link, e.x, e.y);
      borings << boringsLine(in.modelFolder, e.link, e.x, e.y);
      if (e.link.toUpper().contains(QLatin1String(".XML"))) res.boringDataType = QStringLiteral("XML");
    }
  }
  write(joinPath(in.modelFolder, QStringLiteral("BORING.TMP")), boring, &res.error);
  write(joinPath(in.modelFolder, QStringLiteral("BORINGS.TMP")), borings, &res.error);
  write(joinPath(men, QStringLiteral("YOSHIKI.ini")), {res.boringDataType}, &res.error);
  return res;
}

bool writeZahyo(const QString& modelFolder, const ModelRange& r, const QString& demFolder, bool wgs84,
                QString* error) {
  const QString men = modelChisouMen(modelFolder);
  makeFolders(men);
  if (!write(joinPath(men, QStringLiteral("zahyo.dat")), zahyoLines(r, demFolder, wgs84), error)) return false;
  // The result folders are emptied only after zahyo.dat is written, which removes an earlier
  // Polygon_top_max.dat.
  makeEmpty(joinPath(men, QStringLiteral("polygon")));
  makeEmpty(joinPath(men, QStringLiteral("grid")));
  return true;
}

QString demFolderSetting() {
  const QString path = programFile(QStringLiteral("dempath.dat"));
  if (!fileExists(path)) return QString();
  const auto lines = readLines(path);
  // The first line is returned untrimmed.
  return lines && !lines->isEmpty() ? lines->first() : QString();
}

QString modellerProgramPath() {
  const QString set = programFile(QStringLiteral("make3D.set"));
  if (fileExists(set)) {
    if (auto lines = readLines(set); lines && !lines->isEmpty() && !lines->first().trimmed().isEmpty())
      return lines->first().trimmed();
  }
  return programFile(QStringLiteral("make3D"));
}

bool writeModelFrame(const QString& modelFolder, const QString& grid, QString* error) {
  const QString men = modelChisouMen(modelFolder);
  if (!makeFolders(men)) {
    if (error) *error = men;
    return false;
  }
  bool ok = true;
  const QString danmen = programFile(QStringLiteral("danmen.dat"));
  if (fileExists(danmen)) {
    // A danmen.dat that cannot be read within kTextFileLimit is skipped without an error; a
    // readable one is copied byte for byte into both names.
    const FileRead src = readBoundedFile(danmen, kTextFileLimit);
    if (src.ok()) {
      const QByteArray& bytes = src.bytes;
      for (const char* name : {"danmen.dat", "danmen2.dat"}) {
        QString why;
        if (!writeBytes(joinPath(men, QString::fromLatin1(name)), bytes, &why)) {
          ok = false;
          if (error && error->isEmpty()) *error = why;
        }
      }
    }
  }
  const QString bunkatu = joinPath(men, QStringLiteral("bunkatu.dat"));
  // write comes before && ok, so each later file is still tried after a failure. An existing
  // bunkatu.dat or Solidum3D.set keeps its grid count.
  if (!fileExists(bunkatu)) ok = write(bunkatu, bunkatuLines(grid), error) && ok;
  const QString set = joinPath(men, QStringLiteral("Solidum3D.set"));
  if (!fileExists(set)) ok = write(set, {solidumSetLine(grid)}, error) && ok;
  ok = write(joinPath(men, QStringLiteral("hyosyaku.dat")), hyosyakuLines(), error) && ok;
  makeFolders(joinPath(men, QStringLiteral("DXF")));
  return ok;
}

bool writeModelSouzyo(const QString& modelFolder, const QString& dataFolder, const QStringList& strata,
                      bool japanese, QString* error) {
  makeFolders(modelChisouMen(modelFolder));
  const QString target = joinPath(modelChisouMen(modelFolder), QStringLiteral("souzyo.dat"));
  // A data souzyo.dat replaces the model's file. Without one, an existing model file is kept, and
  // only a missing one gets the default.
  if (const auto lines = readSouzyoLines(dataFolder, kModelStrataCapacity))
    return write(target, modelSouzyoLines(*lines, strata, japanese), error);
  if (fileExists(target)) return true;
  return write(target, defaultModelSouzyo(), error);
}

}  // namespace vantrel
