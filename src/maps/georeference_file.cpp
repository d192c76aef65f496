/*
 * Reads and writes a sheet's one-line .set file. The path is looked up only for a safe name, and
 * the first line is split into fields. Field 1 decides the form. Both forms come back as four
 * corner entries, and writing always gives the 16-field form.
 */
#include "maps/georeference_file.h"

#include "core/paths.h"
#include "core/textfile.h"

namespace vantrel {

QString georeferencePath(const QString& folder, const QString& sheetName) {
  if (!isSafeComponent(sheetName)) return {};
  return findCaseInsensitive(folder, sheetName + QStringLiteral(".set"));
}

int readGeoreferenceFields(const QString& path, FieldArray& fields) {
  fields.clear();
  if (path.isEmpty() || !fileExists(path)) return 0;
  const auto lines = readLines(path);
  if (!lines || lines->isEmpty()) return 0;
  return csv_split(lines->first(), fields);
}

bool isCurrentGeoreferenceForm(const FieldArray& fields) {
  const QString f1 = fields[1].toUpper();
  return f1 == QLatin1String("E") || f1 == QLatin1String("W");
}

std::optional<SheetGeoreference> readSheetGeoreference(const QString& path) {
  FieldArray f(50);
  if (readGeoreferenceFields(path, f) == 0) return std::nullopt;
  f[1] = f[1].toUpper();
  SheetGeoreference g;
  if (isCurrentGeoreferenceForm(f)) {
    for (int i = 0; i < 4; ++i) {
      auto& e = g.entries[static_cast<size_t>(i)];
      // Fields count from 1: entry i takes fields 4i+1 to 4i+4, so entry 3 is fields 13–16.
      e = {f[4 * i + 1], f[4 * i + 2], f[4 * i + 3], f[4 * i + 4]};
    }
  } else {
    static const char* const kLetters[4] = {"E", "N", "E", "N"};
    for (int i = 0; i < 4; ++i) {
      auto& e = g.entries[static_cast<size_t>(i)];
      // Three fields per entry here: entry 1 is N with fields 4, 5 and 6.
      e = {QLatin1String(kLetters[i]), f[3 * i + 1], f[3 * i + 2], f[3 * i + 3]};
    }
  }
  return g;
}

bool writeSheetGeoreference(const QString& path, const SheetGeoreference& geo, QString* error) {
  QStringList parts;
  // Four entries of letter, degrees, minutes and seconds give the 16 fields.
  for (const auto& e : geo.entries) parts << e.letter << e.degrees << e.minutes << e.seconds;
  return writeLines(path, {parts.join(QLatin1Char(','))}, error);
}

}  // namespace vantrel
