#pragma once
// The survey taken to the field: one folder that QField (or QGIS) opens as it is, with the
// project, the GeoPackage whose point, line and area layers are editable through forms
// offering the program's choices, and the registered sheets as an offline base map. Every
// exported point carries its identity (file, line, registration and measurement number)
// and two fingerprints, so that the import can tell what changed on which side.
#include "gis/survey_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantrel::gis {

// The fingerprint of a point line as its bytes stand in the file.
QString lineFingerprint(const QByteArray& raw);

// What the field may change of a point, as the layer holds it.
struct EditableValues {
  QString stratum, target, strike, dip, memo, photo;
  std::vector<double> x, y;
};
// The fingerprint of those values, one short print a field ("stratum", "target",
// "strike_txt", "dip_txt", "memo", "photo", "position"): the export writes it, the import
// compares the values it reads with it to see which fields the field edited.
QString editFingerprint(const EditableValues& v);
// The prints one by one, in the order above.
QStringList fieldPrints(const EditableValues& v);
extern const char* const kEditableNames[];
// The fields of `v` whose print differs from that in `fingerprint` (every field when the
// fingerprint is not one).
QStringList editedFields(const EditableValues& v, const QString& fingerprint);

// The kinds of target the point panel offers, in the current language and then the other.
QStringList targetChoices();
// The same, English first or Japanese first.
QStringList targetChoices(bool english);
// The symbols a point made in the field may take, as the point panel's list has them: the
// marks and the text word, English first or Japanese first, then the other language.
QStringList pointSymbolChoices(bool english);
// Whether kinds of target are mostly English; none when neither language has more.
std::optional<bool> kindsInEnglish(const QStringList& targets);
// The stratum surfaces of the data folder (souzyo.dat), as the point panel lists them.
QStringList stratumChoices(const QString& dataFolder);
// The strata the form offers: those of the data folder in the panel's order, then every other
// stratum the survey's points name.
QStringList surveyStrata(const QString& dataFolder, const Survey& survey);

// The style of an observation layer with its form: value lists for the target and the
// stratum, text for the strike, dip and memo, a photo taken with the phone, and the
// identity fields shown but not editable.
QString fieldFormQml(const Layer& layer, const QString& styleQml, const QStringList& targets, const QStringList& strata);

// The table of the GeoPackage listing every exported point (identity, layer, file, line,
// number, line fingerprint, the prints of its editable values as exported): a point missing
// from the layers was deleted in the field, and a layer is found by the identities it holds.
inline constexpr const char* kExportedTable = "exported";

// The names of the folder's files.
inline constexpr const char* kFieldBaseName = "survey";

struct FieldPackageResult {
  bool ok = false;
  QString error;  // in the current language
  QStringList written;
  QString note;  // an earlier package stopped half-way and put right (WriteResult::note)
  QString refreshed;  // what became of an earlier package there (WriteResult::refreshed)
};
// Writes `survey` (read from `req`, in the datum it is in) into `folder` as <survey>.gpkg,
// <survey>.qgz and <survey>_sheets/. An existing package is replaced only when `replace`, and
// never while it holds features not yet imported (pending_field_work.h): those are named.
FieldPackageResult writeFieldPackage(ExportRequest req, const Survey& survey, const QString& folder, bool replace);

}  // namespace vantrel::gis
