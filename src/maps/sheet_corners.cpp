/*
 * Builds the four corner texts of a sheet from each source. Catalogue numbers, quarter-sheet codes
 * and georeference fields all pass through dms, which joins a hemisphere letter with the degrees,
 * minutes and seconds formatted by masks. Longitude degrees take the mask "000" everywhere except
 * in the 1:50,000 catalogue, which uses "00" for all four.
 */
#include "maps/sheet_corners.h"

#include "core/basic_number.h"
#include "core/mesh_code.h"
#include "maps/georeference_file.h"

namespace vantrel {

namespace {

QString dms(const QString& letter, double d, double m, double s, const char* degreeMask) {
  return letter + formatMask(d, QLatin1String(degreeMask)) + formatMask(m, QStringLiteral("00")) +
         formatMask(s, QStringLiteral("00.##0"));
}

QString dmsFields(const QString& letter, const FieldArray& f, int first, const char* degreeMask) {
  return dms(letter, val(f[first]), val(f[first + 1]), val(f[first + 2]), degreeMask);
}

}  // namespace

SheetCorners cornersFromCatalogue25000(const ZumeiRow& row) {
  const QString n = QStringLiteral("N"), e = QStringLiteral("E");
  return {n + row.zumei_corner[0], e + row.zumei_corner[1], n + row.zumei_corner[2], e + row.zumei_corner[3]};
}

SheetCorners cornersFromCatalogue50000(const ZumeiRow& row) {
  const auto& v = row.zumei_dms;
  const QString n = QStringLiteral("N"), e = QStringLiteral("E");
  return {dms(n, v[0], v[1], v[2], "00"), dms(e, v[3], v[4], v[5], "00"), dms(n, v[6], v[7], v[8], "00"),
          dms(e, v[9], v[10], v[11], "00")};
}

SheetCorners cornersOfQuarterSheet(const QString& code) {
  float south = 0, west = 0;
  mesh_corner_get(code, south, west);
  // The quarter sheet spans 150 by 225 of the units mesh_corner_get gives; sec_to_dms splits each
  // pair, so north goes with east and south with west, and the result below reorders them.
  const float north = south + 150, east = west + 225;
  float nd, nm, ns, ed, em, es, sd, sm, ss, wd, wm, ws;
  sec_to_dms(north, east, nd, nm, ns, ed, em, es);
  sec_to_dms(south, west, sd, sm, ss, wd, wm, ws);
  const QString n = QStringLiteral("N"), e = QStringLiteral("E");
  return {dms(n, nd, nm, ns, "00"), dms(e, wd, wm, ws, "000"), dms(n, sd, sm, ss, "00"), dms(e, ed, em, es, "000")};
}

SheetCorners cornersFromGeoreference(const FieldArray& f) {
  // The current form carries a hemisphere letter in fields 1, 5, 9 and 13, each followed by its
  // three numbers; the older form has no letters, so N and E are fixed and the numbers start at
  // field 1 with a longitude.
  if (isCurrentGeoreferenceForm(f)) {
    return {dmsFields(f[5].toUpper(), f, 6, "00"), dmsFields(f[1].toUpper(), f, 2, "000"),
            dmsFields(f[13].toUpper(), f, 14, "00"), dmsFields(f[9].toUpper(), f, 10, "000")};
  }
  const QString n = QStringLiteral("N"), e = QStringLiteral("E");
  return {dmsFields(n, f, 4, "00"), dmsFields(e, f, 1, "000"), dmsFields(n, f, 10, "00"), dmsFields(e, f, 7, "000")};
}

// Lets a caller check the field count before reading corners from fields that may be absent.
int georeferenceFieldsNeeded(const FieldArray& fields) { return isCurrentGeoreferenceForm(fields) ? 16 : 12; }

}  // namespace vantrel
