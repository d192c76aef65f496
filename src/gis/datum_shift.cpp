/*
 * Moves survey positions between the Tokyo datum and JGD2000 with one forward shift, tokyoToJgd.
 * That shift uses the grid's interpolated shift where the grid gives one, uses the three-parameter
 * formula where it does not, and refuses positions outside the converted area. shiftPosition
 * applies it as is when converting from Tokyo. For the other direction it searches for the Tokyo
 * position whose forward shift lands on the given one. shiftSurvey runs shiftPosition over every
 * vertex of every feature, counts grid and formula shifts, and stops at the first position that
 * fails.
 */
#include "gis/datum_shift.h"

#include "core/tky2jgd.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <cmath>

namespace vantrel::gis {

namespace {

// The area the program converts: whole degrees 20-46 N, 120-154 E (as its point conversion).
bool inArea(double lon, double lat) {
  // Whole degrees are compared: latitude 46.9 floors to 46 and is inside, while 47.0 is outside;
  // NaN and infinity are always outside.
  return std::isfinite(lon) && std::isfinite(lat) && std::floor(lat) >= 20 && std::floor(lat) <= 46 &&
         std::floor(lon) >= 120 && std::floor(lon) <= 154;
}

bool tokyoToJgd(double lon, double lat, double& outLon, double& outLat, bool* grid) {
  if (!inArea(lon, lat)) return false;
  const auto [dB, dL] = modTky2jgd::InterpolateShift(lat, lon);
  // A value of -9999 in either part means the grid gave no shift here, so the three-parameter
  // formula is used instead.
  if (dB != -9999 && dL != -9999) {
    // The grid's shifts are in seconds of arc, hence the division by 3600 to get degrees.
    outLon = lon + dL / 3600;
    outLat = lat + dB / 3600;
    if (grid) *grid = true;
    return true;
  }
  if (grid) *grid = false;
  return modTky2jgd::Tky2Jgd3Param(lat, lon, outLat, outLon);
}

}  // namespace

bool shiftPosition(Datum from, Datum to, double& lon, double& lat, bool* grid) {
  if (from == to) return true;
  double outLon = 0, outLat = 0;
  if (from == Datum::Tokyo) {
    if (!tokyoToJgd(lon, lat, outLon, outLat, grid)) return false;
  } else {
    // The Tokyo position whose shift lands on this one: the shift (some 10") changes so
    // little over its own length that a few steps reach a millionth of a second.
    double tLon = lon, tLat = lat;
    // At most eight steps are taken; a position that has not settled by then is still accepted if
    // it lies in the area.
    for (int i = 0; i < 8; ++i) {
      double jLon = 0, jLat = 0;
      if (!tokyoToJgd(tLon, tLat, jLon, jLat, grid)) return false;
      const double eLon = lon - jLon, eLat = lat - jLat;
      tLon += eLon;
      tLat += eLat;
      if (std::abs(eLon) < 1e-11 && std::abs(eLat) < 1e-11) break;
    }
    if (!inArea(tLon, tLat)) return false;
    outLon = tLon;
    outLat = tLat;
  }
  lon = outLon;
  lat = outLat;
  return true;
}

QString datumName(Datum d) {
  return d == Datum::Jgd2000 ? tr2("世界測地系 JGD2000", "JGD2000") : tr2("日本測地系", "Tokyo datum");
}

DatumShift shiftSurvey(Survey& survey, Datum to) {
  DatumShift out;
  if (survey.datum == to) return out;
  // Only the copy is shifted and moved in at the end, which is what leaves the survey untouched
  // when a position fails.
  std::vector<Layer> shifted = survey.layers;
  for (Layer& l : shifted) {
    for (Feature& f : l.features) {
      for (size_t k = 0; k < f.x.size(); ++k) {
        bool grid = false;
        if (!shiftPosition(survey.datum, to, f.x[k], f.y[k], &grid)) {
          // The message names the feature's first value when that value is text, and otherwise the
          // layer's name.
          const Value first = f.values.empty() ? Value{} : f.values.front();
          const auto* file = std::get_if<QString>(&first);
          out.ok = false;
          out.error = tr2("%1 の位置 (経度 %2, 緯度 %3) は%4から%5に変換できません。変換できるのは北緯20〜46度、"
                          "東経120〜154度です。何も書き出しませんでした。",
                          "The position %2, %3 (longitude, latitude) of %1 cannot be converted from the %4 to the %5: "
                          "the conversion covers 20 to 46 degrees north, 120 to 154 degrees east. Nothing was written.")
                          .arg(file ? *file : l.name)
                          .arg(f.x[k], 0, 'f', 6)
                          .arg(f.y[k], 0, 'f', 6)
                          .arg(datumName(survey.datum), datumName(to));
          return out;
        }
        (grid ? out.byGrid : out.byFormula)++;
      }
    }
  }
  survey.layers = std::move(shifted);
  survey.datum = to;
  return out;
}

}  // namespace vantrel::gis
