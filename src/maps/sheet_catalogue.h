#pragma once
// The sheet catalogues of the program folder: ZUMEI.CSV (1:25,000 sheets, corners as
// DDMMSS.s texts per datum) and map50000/50000.CSV (1:50,000 sheets, corners as degrees,
// minutes and seconds). zumei_read loads the one the settings choose into zumei_table;
// chikeizu_name_get turns an image file name into the name shown in the sheet lists.
#include <QString>

#include <array>
#include <vector>

namespace vantrel {

struct ZumeiRow {
  QString zumei_code;
  QString zumei_name;
  // North latitude, west longitude, south latitude, east longitude (ZUMEI.CSV only).
  std::array<QString, 4> zumei_corner;
  // Degrees, minutes, seconds of the north latitude, west longitude, south latitude and
  // east longitude (50000.CSV only).
  std::array<double, 12> zumei_dms{};
  // The row's corner fields were all present and numeric when it was read.
  bool corners_ok = false;
};

struct ZumeiTable {
  static constexpr int kCapacity = 5000;
  ZumeiTable() = default;
  // A table whose rows are made by its first load: the main window's, so that the start
  // does not clear 1.2 MB for a catalogue that may never be read.
  struct RowsAtFirstLoad {};
  explicit ZumeiTable(RowsAtFirstLoad) : rows() {}
  // Rows 1..kCapacity; index 0 is never filled. A load overwrites rows 1..count only.
  std::vector<ZumeiRow> rows = std::vector<ZumeiRow>(kCapacity + 1);
  int zumei_count = 0;

  // First row 1..zumei_count whose code equals the first six characters of `name`; 0 when none.
  int find(const QString& name) const;
};

// Which catalogue the basic settings choose (Option5(0) and Option5(1)).
struct CatalogueChoice {
  bool scale25000 = true;
  bool scale50000 = false;
};

// Sets language_mode from Language.set of the program folder, by the one rule of
// takeFolderLanguage (state/program_language.h).
void readLanguageSetting();

// Loads the chosen catalogue(s) into `table`; a missing or empty file leaves the table as
// it was. A catalogue longer than the table gives one message and keeps its first rows.
void zumei_read(ZumeiTable& table, const CatalogueChoice& choice);

// `name` loses its extension (when its first "." stands after the second character);
// `display` gets the catalogue name, with the quarter appended for an eight-character name,
// or the name itself when the code is not catalogued.
void chikeizu_name_get(const ZumeiTable& table, QString& name, QString& display);

}  // namespace vantrel
