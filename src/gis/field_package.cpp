#include "gis/field_package.h"

#include "core/folders.h"
#include "core/paths.h"
#include "core/csv.h"
#include "gis/field_identity.h"
#include "gis/gpkg_job.h"
#include "core/prompter.h"
#include "platform/gdal_module.h"
#include "points/kind_words.h"
#include "state/bilingual.h"
#include "state/program_state.h"
#include "strata/stratum_files.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QXmlStreamWriter>

namespace vantrel::gis {

namespace {

const char* const kKindsJapanese[] = {"地層境界面", "地層面", "線構造", "断層", "標高点", "その他"};
const char* const kKindsEnglish[] = {"Boundary", "Stratum", "Lineation", "Fault", "Altitude", "etc"};

// Fields the field sees but must not change: they say which line of which file a feature
// was, and what it held.
const char* const kIdentityFields[] = {"uid", "file", "line", "reg_no", "meas_no", "line_fp", "edit_fp"};
// Fields read from the line that the import does not write back: shown, not editable.
const char* const kDerivedFields[] = {"boundary", "elevation", "strike", "dip", "dip_dir", "trend_txt",
                                      "plunge_txt", "lin_trend", "lin_plunge", "north", "symbol", "size",
                                      "mark_color", "line_color", "link", "clino_val", "date_time", "vertices",
                                      "kind", "form", "strike_t", "dip_dir_t", "trend_t", "declin", "unread",
                                      "map_sym", "map_label", "map_strike", "map_tick", "map_trend", "map_dip",
                                      "grid_turn", "map_src", "local_time"};
// Fields a new feature takes as the point panel's new point does (its symbol and the text of
// a text point; the colours of a line or area); the import names an edit of them on a
// feature the program already has, as they are changed in the program only.
bool newFeatureField(const Layer& layer, QLatin1String f) {
  if (layer.geometry == Geometry::Point) return f == QLatin1String("symbol") || f == QLatin1String("meas_no");
  return f == QLatin1String("mark_color") || f == QLatin1String("line_color");
}

void option(QXmlStreamWriter& x, const QString& name, const QString& type, const QString& value) {
  x.writeStartElement(QStringLiteral("Option"));
  if (!name.isNull()) x.writeAttribute(QStringLiteral("name"), name);
  x.writeAttribute(QStringLiteral("type"), type);
  x.writeAttribute(QStringLiteral("value"), value);
  x.writeEndElement();
}

void valueMap(QXmlStreamWriter& x, const QString& field, const QStringList& choices) {
  x.writeStartElement(QStringLiteral("field"));
  x.writeAttribute(QStringLiteral("name"), field);
  x.writeAttribute(QStringLiteral("configurationFlags"), QStringLiteral("None"));
  x.writeStartElement(QStringLiteral("editWidget"));
  x.writeAttribute(QStringLiteral("type"), QStringLiteral("ValueMap"));
  x.writeStartElement(QStringLiteral("config"));
  x.writeStartElement(QStringLiteral("Option"));
  x.writeAttribute(QStringLiteral("type"), QStringLiteral("Map"));
  x.writeStartElement(QStringLiteral("Option"));
  x.writeAttribute(QStringLiteral("name"), QStringLiteral("map"));
  x.writeAttribute(QStringLiteral("type"), QStringLiteral("List"));
  for (const QString& c : choices) {
    x.writeStartElement(QStringLiteral("Option"));
    x.writeAttribute(QStringLiteral("type"), QStringLiteral("Map"));
    option(x, c, QStringLiteral("QString"), c);
    x.writeEndElement();
  }
  x.writeEndElement();
  x.writeEndElement();
  x.writeEndElement();
  x.writeEndElement();
  x.writeEndElement();
}

void simpleWidget(QXmlStreamWriter& x, const QString& field, const QString& type,
                  const std::vector<std::pair<QString, QString>>& intOptions = {}) {
  x.writeStartElement(QStringLiteral("field"));
  x.writeAttribute(QStringLiteral("name"), field);
  x.writeAttribute(QStringLiteral("configurationFlags"), QStringLiteral("None"));
  x.writeStartElement(QStringLiteral("editWidget"));
  x.writeAttribute(QStringLiteral("type"), type);
  x.writeStartElement(QStringLiteral("config"));
  x.writeStartElement(QStringLiteral("Option"));
  x.writeAttribute(QStringLiteral("type"), QStringLiteral("Map"));
  for (const auto& [name, value] : intOptions) option(x, name, QStringLiteral("int"), value);
  x.writeEndElement();
  x.writeEndElement();
  x.writeEndElement();
  x.writeEndElement();
}

// The form's parts, each the inside of the element of that name, so that they join the
// style's own (a layer reads one of each).
struct FormParts {
  QString fieldConfiguration, aliases, editable, defaults, constraints, preview;
};

QString fieldWidgets(const Layer& layer, bool english, const QStringList& targets, const QStringList& strata) {
  QString out;
  QXmlStreamWriter x(&out);
  valueMap(x, QStringLiteral("target"), targets);
  valueMap(x, QStringLiteral("stratum"), strata);
  if (layer.geometry == Geometry::Point) {
    // A mark or a text point, as the panel's symbol list offers them; the text of a text
    // point is its label, the part of the number after "*" (meas_no).
    valueMap(x, QStringLiteral("symbol"), pointSymbolChoices(english));
    simpleWidget(x, QStringLiteral("meas_no"), QStringLiteral("TextEdit"));
  } else {
    for (const char* f : {"mark_color", "line_color"}) simpleWidget(x, QLatin1String(f), QStringLiteral("Color"));
  }
  for (const char* f : {"strike_txt", "dip_txt"}) simpleWidget(x, QLatin1String(f), QStringLiteral("TextEdit"));
  simpleWidget(x, QStringLiteral("memo"), QStringLiteral("TextEdit"), {{QStringLiteral("IsMultiline"), QStringLiteral("1")}});
  // A photo taken with the phone, stored beside the project under a relative path.
  simpleWidget(x, QStringLiteral("photo"), QStringLiteral("ExternalResource"),
               {{QStringLiteral("DocumentViewer"), QStringLiteral("1")},
                {QStringLiteral("RelativeStorage"), QStringLiteral("1")},
                {QStringLiteral("StorageMode"), QStringLiteral("0")}});
  for (const char* f : kIdentityFields)
    if (!newFeatureField(layer, QLatin1String(f))) simpleWidget(x, QLatin1String(f), QStringLiteral("TextEdit"));
  return out;
}

FormParts formElements(const Layer& layer, const QStringList& targets, const QStringList& strata) {
  FormParts parts;
  const bool english = kindsInEnglish(targets.mid(0, 6)).value_or(false);
  parts.fieldConfiguration = fieldWidgets(layer, english, targets, strata);
  // What the new feature's own fields are for, in the survey's language.
  QXmlStreamWriter aliases(&parts.aliases);
  auto alias = [&](const char* f, const char* japanese, const char* englishName) {
    aliases.writeStartElement(QStringLiteral("alias"));
    aliases.writeAttribute(QStringLiteral("field"), QLatin1String(f));
    aliases.writeAttribute(QStringLiteral("index"), QString::number(fieldIndex(layer.kind, f)));
    aliases.writeAttribute(QStringLiteral("name"), english ? QString::fromUtf8(englishName) : QString::fromUtf8(japanese));
    aliases.writeEndElement();
  };
  if (layer.geometry == Geometry::Point) {
    alias("symbol", "記号 (新しい点: 印か文字)", "symbol (a new point: a mark or Word)");
    alias("meas_no", "文字 (新しい文字の点)", "text (a new Word point)");
  } else {
    alias("mark_color", "色 (新しい線・範囲の塗り)", "colour (a new line, an area's fill)");
    alias("line_color", "囲み線色 (新しい範囲)", "outline colour (a new area)");
  }
  QXmlStreamWriter x(&parts.editable);
  auto editable = [&](const char* f, bool yes) {
    x.writeStartElement(QStringLiteral("field"));
    x.writeAttribute(QStringLiteral("name"), QLatin1String(f));
    x.writeAttribute(QStringLiteral("editable"), yes ? QStringLiteral("1") : QStringLiteral("0"));
    x.writeEndElement();
  };
  for (const char* f : {"target", "stratum", "strike_txt", "dip_txt", "memo", "photo"}) editable(f, true);
  for (const char* f : kIdentityFields) editable(f, newFeatureField(layer, QLatin1String(f)));
  for (const char* f : kDerivedFields) editable(f, newFeatureField(layer, QLatin1String(f)));
  // The new point's kind: a plane of the stratum unless the field chooses otherwise; its
  // identity made where it is made, so that every copy of the package carries the same.
  QXmlStreamWriter d(&parts.defaults);
  auto defaultValue = [&](const char* field, const QString& expression) {
    d.writeStartElement(QStringLiteral("default"));
    d.writeAttribute(QStringLiteral("field"), QLatin1String(field));
    d.writeAttribute(QStringLiteral("expression"), expression);
    d.writeAttribute(QStringLiteral("applyOnUpdate"), QStringLiteral("0"));
    d.writeEndElement();
  };
  defaultValue("uid", QStringLiteral("uuid()"));
  defaultValue("target", QStringLiteral("'%1'").arg(targets.value(1)));
  // A feature duplicated in QGIS or QField copies every field; a unique uid makes them give
  // the copy a fresh one from the default, so the copy is a new feature and the original
  // keeps its identity.
  QXmlStreamWriter c(&parts.constraints);
  c.writeStartElement(QStringLiteral("constraint"));
  c.writeAttribute(QStringLiteral("field"), QStringLiteral("uid"));
  c.writeAttribute(QStringLiteral("constraints"), QStringLiteral("2"));
  c.writeAttribute(QStringLiteral("unique_strength"), QStringLiteral("1"));
  c.writeAttribute(QStringLiteral("notnull_strength"), QStringLiteral("0"));
  c.writeAttribute(QStringLiteral("exp_strength"), QStringLiteral("0"));
  c.writeEndElement();
  parts.preview = layer.geometry == Geometry::Point ? QStringLiteral("\"reg_no\"") : QStringLiteral("\"target\"");
  return parts;
}

// `qml` with `inside` added to its element `name` (made before </qgis> where it has none).
QString joined(QString qml, const QString& name, const QString& inside) {
  const QString close = QStringLiteral("</%1>").arg(name);
  const qsizetype at = qml.indexOf(close);
  if (at >= 0) return qml.insert(at, inside);
  const qsizetype end = qml.lastIndexOf(QLatin1String("</qgis>"));
  return qml.insert(end < 0 ? qml.size() : end, QStringLiteral("<%1>").arg(name) + inside + close + QLatin1Char('\n'));
}

}  // namespace

QString lineFingerprint(const QByteArray& raw) { return ShortPrint().add(QByteArrayView(raw)).digits(16); }

namespace {

}  // namespace

const char* const kEditableNames[] = {"stratum", "target", "strike_txt", "dip_txt", "memo", "photo", "position"};

QStringList fieldPrints(const EditableValues& v) {
  QStringList out;
  out.reserve(kEditableCount);
  for (const QString* s : {&v.stratum, &v.target, &v.strike, &v.dip, &v.memo, &v.photo})
    out << ShortPrint().add(QStringView(*s)).digits(kPrintLength);
  // Positions to a hundred-millionth of a degree: a text round trip must not count as a move.
  QByteArray b;
  for (size_t i = 0; i < v.x.size() && i < v.y.size(); ++i)
    b += QByteArray::number(v.x[i], 'f', 8) + ',' + QByteArray::number(v.y[i], 'f', 8) + ';';
  out << ShortPrint().add(QByteArrayView(b)).digits(kPrintLength);
  return out;
}

QString editFingerprint(const EditableValues& v) { return fieldPrints(v).join(QString()); }

QStringList editedFields(const EditableValues& v, const QString& fingerprint) {
  const QStringList prints = fieldPrints(v);
  QStringList out;
  for (qsizetype i = 0; i < prints.size(); ++i)
    if (fingerprint.size() != prints.size() * kPrintLength || fingerprint.mid(i * kPrintLength, kPrintLength) != prints[i])
      out << QLatin1String(kEditableNames[i]);
  return out;
}

QStringList targetChoices() { return targetChoices(programState().english()); }

QStringList pointSymbolChoices(bool english) {
  QStringList out;
  for (const bool e : {english, !english}) {
    for (const KindWord& k : kMarkWords) out << k.in(!e);
    out << kTextWord.in(!e);
  }
  return out;
}

QStringList targetChoices(bool english) {
  QStringList out;
  for (const char* k : english ? kKindsEnglish : kKindsJapanese) out << QString::fromUtf8(k);
  for (const char* k : english ? kKindsJapanese : kKindsEnglish) out << QString::fromUtf8(k);
  return out;
}

std::optional<bool> kindsInEnglish(const QStringList& targets) {
  // Made once: a point file's kinds are counted line by line.
  static const QStringList japaneseKinds = [] {
    QStringList out;
    for (const char* k : kKindsJapanese) out << QString::fromUtf8(k);
    return out;
  }();
  int japanese = 0, english = 0;
  for (const QString& t : targets) {
    for (const QString& k : japaneseKinds) japanese += t == k;
    for (const char* k : kKindsEnglish) english += t == QLatin1String(k);
  }
  if (japanese == english) return std::nullopt;
  return english > japanese;
}

QStringList stratumChoices(const QString& dataFolder) {
  QStringList out;
  const auto lines = readSouzyoLines(dataFolder, 40);
  if (!lines) return out;
  FieldArray fields(100);
  // The panel's order: the last surface first.
  for (qsizetype k = lines->size() - 1; k >= 0; --k) {
    csv_split(lines->at(k), fields);
    if (fields[3] != QLatin1String("Base") && !fields[3].isEmpty() && !out.contains(fields[3])) out << fields[3];
  }
  return out;
}

QString fieldFormQml(const Layer& layer, const QString& styleQml, const QStringList& targets, const QStringList& strata) {
  if (layer.kind != LayerKind::Observations) return styleQml;
  const FormParts form = formElements(layer, targets, strata);
  QString qml = styleQml;
  if (qml.lastIndexOf(QLatin1String("</qgis>")) < 0)
    qml = QStringLiteral("<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n<qgis>\n</qgis>\n");
  qml = joined(qml, QStringLiteral("fieldConfiguration"), form.fieldConfiguration);
  qml = joined(qml, QStringLiteral("aliases"), form.aliases);
  qml = joined(qml, QStringLiteral("editable"), form.editable);
  qml = joined(qml, QStringLiteral("defaults"), form.defaults);
  qml = joined(qml, QStringLiteral("constraints"), form.constraints);
  return joined(qml, QStringLiteral("previewExpression"), form.preview);
}

QStringList surveyStrata(const QString& dataFolder, const Survey& survey) {
  QStringList out = stratumChoices(dataFolder), named;
  for (const Layer& l : survey.layers) {
    if (l.kind != LayerKind::Observations) continue;
    const auto stratum = static_cast<size_t>(fieldIndex(l.kind, "stratum"));
    for (const Feature& f : l.features)
      if (f.values.size() > stratum && f.values.kind(stratum) == Row::Kind::Text) {
        const QString s = QString::fromUtf8(f.values.utf8(stratum));
        if (!out.contains(s) && !named.contains(s)) named << s;
      }
  }
  named.sort();
  return out + named;
}

namespace {

// Every exported point, so that one deleted in the field is seen as deleted, with the fields
// only a new feature takes (an edit of them on an exported one is named) and the print of
// each row as written.
GpkgTableWrite exportedTableOf(const Survey& survey, const QString& exportId) {
  GpkgTableWrite t;
  t.table = kExportedTable;
  t.createColumns = {"uid",     "layer",   "file",   "line",       "reg_no",     "meas_no",
                     "line_fp", "edit_fp", "symbol", "mark_color", "line_color", "row_fp"};
  auto text = [](const Value& v) -> std::optional<QString> {
    if (const auto* s = std::get_if<QString>(&v)) return *s;
    if (const auto* n = std::get_if<long long>(&v)) return QString::number(*n);
    return std::nullopt;
  };
  static const char* const columns[] = {"uid",     "layer",   "file",   "line",       "reg_no",    "meas_no",
                                        "line_fp", "edit_fp", "symbol", "mark_color", "line_color"};
  for (const Layer& l : survey.layers) {
    if (l.kind != LayerKind::Observations) continue;
    for (const Feature& f : l.features) {
      GpkgRow r;
      QStringList printed;
      for (const char* c : columns) {
        const std::optional<QString> v =
            QLatin1String(c) == QLatin1String("layer") ? std::optional<QString>(l.name)
                                                       : text(f.values[static_cast<size_t>(fieldIndex(l.kind, c))]);
        r.values.push_back({c, v});
        printed << v.value_or(QString());
      }
      r.values.push_back({"row_fp", exportedRowPrint(exportId, printed)});
      t.rows.push_back(std::move(r));
    }
  }
  return t;
}

}  // namespace

FieldPackageResult writeFieldPackage(ExportRequest req, const Survey& survey, const QString& folder, bool replace) {
  FieldPackageResult res;
  if (!QFileInfo(folder).isDir() && !makeFolders(folder)) {
    res.error = tr2("フォルダを作れません: ", "The folder cannot be made: ") + folder;
    return res;
  }
  // Without identity the way back could not tell one point from another.
  for (const Layer& l : survey.layers)
    if (l.kind == LayerKind::Observations && !l.features.empty() &&
        std::holds_alternative<std::monostate>(l.features.front().values[static_cast<size_t>(fieldIndex(l.kind, "line_fp"))])) {
      res.error = tr2("野外用の書き出しには点の識別が要ります (読み込みで省かれました)",
                      "The folder for the field needs each point's identity, which the reading left out");
      return res;
    }
  req.format = Format::GeoPackage;
  req.project = true;
  req.layout = PointLayers::OneLayer;
  // The folder goes to the phone and comes back: the export's working files and the older
  // files of a replacement wait beside it (by its real path), never in it.
  // A real path Qt cannot spell (bytes outside UTF-8) stays as it was named.
  const QString real = QFileInfo(folder).canonicalFilePath();
  req.travellingFolder = real.isEmpty() || real.contains(QChar::ReplacementCharacter) ? QFileInfo(folder).absoluteFilePath() : real;
  req.output = joinPath(req.travellingFolder, QLatin1String(kFieldBaseName) + QStringLiteral(".gpkg"));
  // Work done in the field and not yet taken in is never replaced: the export's plan of what
  // is there refuses it (export_refresh.h).
  // The form offers the survey's kinds first and makes new points in the survey's language,
  // whatever the program's language at the export.
  QStringList kinds;
  for (const Layer& l : survey.layers) {
    if (l.kind != LayerKind::Observations) continue;
    const int target = fieldIndex(l.kind, "target");
    for (const Feature& f : l.features)
      if (f.values.kind(static_cast<size_t>(target)) == Row::Kind::Text) kinds << std::get<QString>(f.values[static_cast<size_t>(target)]);
  }
  const QStringList targets = targetChoices(kindsInEnglish(kinds).value_or(programState().english())),
                    strata = surveyStrata(req.dataFolder, survey);
  req.projectStyle = [&](const Layer& l, const QString& style) { return fieldFormQml(l, style, targets, strata); };
  // Every exported point, so that one deleted in the field is seen as deleted: written into
  // the GeoPackage before the set takes its place, so the package is whole or not there.
  // The export's identity and the survey's, so that the import knows a package of another
  // survey and every row of the list as written.
  const QString exportId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString surveyId = surveyIdentity(req.dataFolder, true);
  QStringList pointFileNames;
  for (const QString& p : req.pointFiles) pointFileNames << QFileInfo(p).fileName();
  req.finishGeoPackage = [&survey, &req, exportId, surveyId, pointFileNames](const QString& geoPackage) -> QString {
    GpkgWriteJob job;
    job.path = geoPackage;
    job.tables.push_back(exportedTableOf(survey, exportId));
    GpkgTableWrite package;
    package.table = "package";
    package.createColumns = {"export_id", "survey_id", "data_folder", "point_files"};
    GpkgRow r;
    r.values = {{"export_id", exportId},
                {"survey_id", surveyId},
                {"data_folder", QFileInfo(req.dataFolder).absoluteFilePath()},
                {"point_files", pointFileNames.join(QStringLiteral(", "))}};
    package.rows.push_back(std::move(r));
    job.tables.push_back(std::move(package));
    // The record of the edits each copy of the package makes, kept by the package itself.
    GpkgTableWrite log;
    log.table = "edit_log";
    log.createColumns = {"copy", "layer", "feature", "op"};
    job.tables.push_back(std::move(log));
    for (const Layer& l : survey.layers)
      if (l.kind == LayerKind::Observations) job.loggedLayers << l.name;
    QString why;
    const auto write = reinterpret_cast<GpkgWriteFunction>(gdalModuleFunction(kGpkgWriteName, programState().japanese(), &why));
    QString detail;
    if (!write || !write(&job, &detail))
      return tr2("書き出した点の一覧を書き込めません: ", "The list of exported points could not be written: ") +
             (write ? detail : why);
    return {};
  };
  const WriteResult w = writeSurvey(req, survey, replace);
  if (!w.ok) {
    res.error = w.error;
    return res;
  }
  res.ok = true;
  res.written = w.written;
  res.note = w.note;
  res.refreshed = w.refreshed;
  return res;
}

}  // namespace vantrel::gis
