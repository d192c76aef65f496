#pragma once
// The four corner rows shared by the sheet registration and corner editing windows: a
// letter box KIGO(i) and the boxes DO_IN(i), FUN_IN(i), BYO_IN(i) for degrees, minutes and
// seconds. Row 0 is the upper-left longitude, 1 the upper-left latitude, 2 the lower-right
// longitude, 3 the lower-right latitude (the entry order of the georeference file).
#include "maps/georeference_file.h"

#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <array>

namespace vantrel {

struct CornerRows {
  std::array<QComboBox*, 4> KIGO{};
  std::array<QLineEdit*, 4> DO_IN{};
  std::array<QLineEdit*, 4> FUN_IN{};
  std::array<QLineEdit*, 4> BYO_IN{};

  // Creates the sixteen boxes on `parent`, row i at tops[i] twips, the letter box at `left`.
  // The letter boxes start empty, with no item chosen.
  void build(QWidget* parent, double left, const std::array<double, 4>& tops);
  // The twelve number boxes row by row (degrees, minutes, seconds of row 0, then row 1 ...).
  std::array<QLineEdit*, 12> numberBoxes() const;
  // The letter items: "E", "W" for rows 0 and 2, "N", "S" for rows 1 and 3.
  void addLetterItems();
  // The boxes as the georeference file's four entries, texts as typed.
  SheetGeoreference georeference() const;
  // Puts the four entries into the boxes.
  void show(const SheetGeoreference& geo);
};

// What is wrong with the corners, in the current language; "" when they describe a sheet:
// each letter is E or W (longitudes) or N or S (latitudes), in either case; degrees,
// minutes and seconds are numbers (0 to 180 or 90, minutes and seconds below 60, the whole
// angle within 180 or 90 degrees); the upper-left corner lies north-west of the lower-right.
QString cornerProblem(const SheetGeoreference& geo);

}  // namespace vantrel
