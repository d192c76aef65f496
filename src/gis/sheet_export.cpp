/*
 * Turns each registered sheet of a data folder into a GeoTIFF through a function loaded from the
 * GDAL module. registeredSheets finds every .set that has an image beside it and reads its corner
 * texts into degrees. writeSheetTiff hands that function the image and tie points placed by the
 * datum shift, and retries once with a plain BMP copy. writeSheets first recovers an interrupted
 * earlier export, then writes every sheet into a temporary folder and swaps the set into place
 * only when all of them were written.
 */
#include "gis/sheet_export.h"

#include "core/basic_number.h"
#include "core/paths.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "gis/datum_shift.h"
#include "gis/export_folder.h"
#include "gis/ogr/ogr_api.h"
#include "maps/georeference_file.h"
#include "maps/sheet_corners.h"
#include "platform/gdal_module.h"
#include "platform/image_io.h"
#include "platform/imaging.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vantrel::gis {

namespace {

// "N354500.000" / "E1393730.000": hemisphere letter, degrees, minutes, seconds.
double degreesOf(const QString& t, int degreeDigits) {
  // Degrees, minutes and seconds follow the letter. "N354500.000" with 2 degree digits reads 35 +
  // 45/60 + 0 = 35.75; "E1393730.000" with 3 reads 139 + 37/60 + 30/3600 = 139.625.
  const double d = val(t.mid(1, degreeDigits)), m = val(t.mid(1 + degreeDigits, 2)), s = val(t.mid(3 + degreeDigits));
  const double v = d + m / 60 + s / 3600;
  const QString letter = t.left(1).toUpper();
  return letter == QLatin1String("W") || letter == QLatin1String("S") ? -v : v;
}

}  // namespace

SheetScan registeredSheets(const QString& dataFolder) {
  SheetScan scan;
  // A blank or missing folder gives an empty scan with no problems listed.
  if (dataFolder.isEmpty() || !QFileInfo(dataFolder).isDir()) return scan;
  // QDir::Name sorting is what puts the sheets in name order.
  const QStringList names = QDir(dataFolder).entryList(QDir::Files, QDir::Name);
  for (const QString& n : names) {
    if (!n.endsWith(QLatin1String(".set"), Qt::CaseInsensitive)) continue;
    const QString base = n.chopped(4);
    // A bare ".set", or a name isSafeComponent rejects, is dropped without being listed among the
    // problems.
    if (base.isEmpty() || !isSafeComponent(base)) continue;
    // The image may be spelt in any case, for example SHEET.BMP beside sheet.set.
    const QString image = findCaseInsensitive(dataFolder, base + QStringLiteral(".bmp"));
    // Only a .set beside its image is a sheet's: the folder's other settings are not.
    if (!QFileInfo::exists(image) || QFileInfo(image).isDir()) continue;
    FieldArray f(50);
    const int count = readGeoreferenceFields(joinPath(dataFolder, n), f);
    if (count < georeferenceFieldsNeeded(f)) {
      scan.problems << tr2("%1: 四隅の座標が足りません", "%1: the corners are incomplete").arg(n);
      continue;
    }
    const SheetCorners c = cornersFromGeoreference(f);
    RegisteredSheet s;
    s.name = base;
    s.image = image;
    // Longitudes carry three degree digits and latitudes two.
    s.west = degreesOf(c.ul_lon, 3);
    s.north = degreesOf(c.ul_lat, 2);
    s.east = degreesOf(c.lr_lon, 3);
    s.south = degreesOf(c.lr_lat, 2);
    // Rejects non-finite values, a sheet with no width or height, and degrees beyond ±90 or ±180.
    if (!(std::isfinite(s.west) && std::isfinite(s.east) && std::isfinite(s.north) && std::isfinite(s.south)) ||
        s.west == s.east || s.north == s.south || std::abs(s.north) > 90 || std::abs(s.south) > 90 ||
        std::abs(s.west) > 180 || std::abs(s.east) > 180) {
      scan.problems << tr2("%1: 四隅の座標が正しくありません", "%1: the corners are not valid").arg(n);
      continue;
    }
    scan.sheets.push_back(s);
  }
  return scan;
}

QString writeSheetTiff(const RegisteredSheet& sheet, Datum from, Datum to, const QString& target) {
  QString noModule;
  const auto write =
      reinterpret_cast<SheetWriteFunction>(gdalModuleFunction(kSheetWriteName, programState().japanese(), &noModule));
  // With no module function, its loader's message is the reason returned.
  if (!write) return noModule;
  SheetJob job;
  job.image = sheet.image;
  job.target = target;
  job.epsg = epsgOf(to);
  // When the datum does not change, the corners are not shifted, so the image stays a rectangle of
  // the target system.
  job.rectangle = from == to;
  // The corners alone where nothing moves them; else a grid of tie points, each shifted.
  const int steps = job.rectangle ? 1 : 6;
  for (int j = 0; j <= steps; ++j) {
    for (int i = 0; i <= steps; ++i) {
      SheetTiePoint t;
      // For example, i = 3 of 6 gives u = 0.5, so the point's longitude lies halfway between west
      // and east.
      t.u = static_cast<double>(i) / steps;
      t.v = static_cast<double>(j) / steps;
      t.lon = sheet.west + (sheet.east - sheet.west) * t.u;
      t.lat = sheet.north + (sheet.south - sheet.north) * t.v;
      // A single point that cannot be shifted abandons the sheet before anything is written.
      if (!shiftPosition(from, to, t.lon, t.lat))
        return tr2("地形図 %1 の位置は%2から%3に変換できません。", "The sheet %1 cannot be converted from the %2 to the %3.")
            .arg(sheet.name, datumName(from), datumName(to));
      job.tiePoints.push_back(t);
    }
  }
  SheetOutcome out;
  write(&job, &out);
  if (!out.ok) {
    // A picture the program reads but GDAL does not (some BMP headers): GDAL is handed a
    // plain copy of its pixels, made beside the target and removed afterwards.
    QString readError;
    const QImage picture = loadImage(sheet.image, &readError);
    const QString plain = target + QStringLiteral(".pixels.bmp");
    if (!picture.isNull() && imaging::saveBmp(picture.convertToFormat(QImage::Format_RGB888), plain)) {
      job.image = plain;
      // The outcome is cleared so that only the retry's result counts.
      out = SheetOutcome{};
      write(&job, &out);
      // The copy is removed whether or not the retry succeeds.
      QFile::remove(plain);
    } else if (out.detail.isEmpty()) {
      // With no copy made and no word from GDAL, the image loader's error becomes the reason.
      out.detail = readError;
    }
  }
  if (!out.ok) {
    // A blank detail is replaced by a message that names the image.
    const QString why = out.detail.trimmed().isEmpty()
                            ? tr2("画像を読めません (%1)", "the picture cannot be read (%1)").arg(sheet.image)
                            : out.detail;
    return tr2("地形図 %1 をGeoTIFFにできません: ", "The sheet %1 could not be written as a GeoTIFF: ").arg(sheet.name) +
           why;
  }
  return {};
}

QStringList sheetOutputFiles(const SheetsRequest& req, const SheetScan& scan) {
  QStringList out;
  // The names follow scan.sheets index by index, and writeSheets pairs targets[i] with sheets[i]
  // on that basis.
  for (const RegisteredSheet& s : scan.sheets) out << joinPath(req.outputFolder, s.name + QStringLiteral(".tif"));
  return out;
}

WriteResult writeSheets(const SheetsRequest& req, const SheetScan& scan, bool replace) {
  WriteResult res;
  auto fail = [&](const QString& e) {
    // What was put right of an earlier export is told too, and once.
    res.error = res.note.isEmpty() || e == res.note ? e : res.note + QStringLiteral("\n") + e;
    return res;
  };
  if (scan.sheets.empty())
    return fail(tr2("登録された地形図 (<名前>.set と画像) がありません: ", "There is no registered sheet (<name>.set with its image) in ") +
                req.dataFolder);
  if (!QFileInfo(req.outputFolder).isDir())
    return fail(tr2("出力先フォルダがありません: ", "The output folder does not exist: ") + req.outputFolder);
  // The sheets' older files wait in <output>/.sheets.older while the newer ones take their names.
  const QString olderFolder = olderFolderOf(joinPath(req.outputFolder, QStringLiteral("sheets")));
  const bool english = !programState().japanese();
  // An earlier export that stopped midway is put right first. When recoveryBlocks says it cannot
  // be, nothing is written.
  const FileSetRecovery earlier = recoverFileSet(olderFolder, english);
  res.note = recoveryText(earlier, english);
  if (recoveryBlocks(earlier)) return fail(res.note);
  const QStringList targets = sheetOutputFiles(req, scan);
  QStringList existing;
  for (const QString& t : targets)
    if (const QString old = findCaseInsensitive(req.outputFolder, QFileInfo(t).fileName()); QFileInfo::exists(old)) existing << old;
  if (!existing.isEmpty() && !replace)
    return fail(tr2("出力先にファイルがあります。上書きしませんでした:\n", "The output already exists; it was not replaced:\n") +
                messageList(existing, !programState().japanese()));
  ExportFolder work(req.outputFolder);
  if (!work.isValid())
    return fail(tr2("出力先に一時フォルダを作れません: ", "No temporary folder can be made in the output folder: ") +
                work.errorString());
  // The corners are read in the survey's datum when one is given, and otherwise in the output
  // datum, which means no shift.
  const Datum from = req.surveyDatum.value_or(req.datum);
  for (size_t i = 0; i < scan.sheets.size(); ++i) {
    const QString error =
        writeSheetTiff(scan.sheets[i], from, req.datum, joinPath(work.path(), QFileInfo(targets[i]).fileName()));
    // The first sheet that fails stops the export, and no existing file has been touched yet.
    if (!error.isEmpty()) return fail(error);
  }
  // The sheets replace the older ones as one set; an older one spelt in another case goes.
  std::vector<FileReplacement> set;
  for (const QString& to : targets)
    set.push_back({joinPath(work.path(), QFileInfo(to).fileName()), to,
                   findCaseInsensitive(req.outputFolder, QFileInfo(to).fileName())});
  const FileSetOutcome replaced = replaceFileSet(set, olderFolder, english);
  if (!replaced.ok) return fail(fileSetFailureText(replaced, english));
  res.written = targets;
  res.ok = true;
  return res;
}

}  // namespace vantrel::gis
