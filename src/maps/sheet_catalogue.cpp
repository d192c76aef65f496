/*
 * Loads the 1:25,000 and 1:50,000 sheet catalogues into a ZumeiTable and turns image file names
 * into the names shown in the sheet lists. zumei_read reads the folder language first, then hands
 * each chosen catalogue that exists to readCatalogue, which splits every line into fields and
 * passes them to a filler that picks that catalogue's columns. Rows are filled from index 1, so 0
 * from find means no match. When both catalogues are chosen, the second overwrites rows from 1 and
 * sets zumei_count to its own line count.
 */
#include "maps/sheet_catalogue.h"

#include "core/basic_number.h"
#include "core/csv.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"
#include "maps/messages.h"
#include "state/program_language.h"
#include "state/program_state.h"

#include <QRegularExpression>

#include <algorithm>

namespace vantrel {

namespace {

bool englishMode() { return programState().english(); }

// DDMMSS.s or DDDMMSS.s as the catalogue writes them.
bool cornerTextOk(const QString& t) {
  // Digits with an optional fraction after trimming; an empty text fails, so a row with a blank
  // corner is marked not ok.
  static const QRegularExpression re(QStringLiteral("^\\d+(\\.\\d*)?$"));
  return re.match(t.trimmed()).hasMatch();
}

bool numberFieldOk(const QString& t) {
  // Only the start is checked (sign, then digits with an optional fraction or a leading-dot
  // fraction); text after the number is not looked at.
  static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
  return re.match(t).hasMatch();
}

void reportTooLong(const QString& file) {
  const int cap = ZumeiTable::kCapacity;
  showMessage(QStringLiteral("%1 の行数が %2 を超えています。先頭の %2 行だけを使います。").arg(file).arg(cap),
              QStringLiteral("%1 has more than %2 lines; only the first %2 are used.").arg(file).arg(cap));
}

}  // namespace

int ZumeiTable::find(const QString& name) const {
  const QString code = name.left(6);
  // The scan stops at the smallest of the count, the capacity and the rows present, so a table
  // made with RowsAtFirstLoad and never loaded (no rows) gives n = -1 and returns 0.
  const int n = std::min({zumei_count, kCapacity, static_cast<int>(rows.size()) - 1});
  for (int i = 1; i <= n; ++i)
    if (rows[static_cast<size_t>(i)].zumei_code == code) return i;
  return 0;
}

void readLanguageSetting() { takeFolderLanguage(); }

namespace {
// Reads a catalogue into rows 1.. of the table, at most its capacity, one message past it.
template <typename FillRow>
void readCatalogue(const QString& path, const QString& shownName, ZumeiTable& table, FillRow fillRow) {
  auto lines = readLines(path);
  if (!lines) return;
  FieldArray f(150);
  // Gives a table made without rows its kCapacity + 1 rows on the first load; a table that has
  // them keeps its size.
  if (table.rows.size() < static_cast<size_t>(ZumeiTable::kCapacity) + 1) table.rows.resize(ZumeiTable::kCapacity + 1);
  int count = 0;
  for (const QString& line : *lines) {
    // Checked before a line is taken, so a file of exactly kCapacity lines loads whole with no
    // message; only a further line reports and stops.
    if (count == ZumeiTable::kCapacity) {
      reportTooLong(shownName);
      break;
    }
    ++count;
    // Set at every line, so the count always equals the rows this load has filled.
    table.zumei_count = count;
    csv_split(line, f);
    fillRow(table.rows[static_cast<size_t>(count)], f);
  }
}
}  // namespace

void zumei_read(ZumeiTable& table, const CatalogueChoice& choice) {
  readLanguageSetting();
  const bool english = englishMode();

  const QString zumei = programFile(QStringLiteral("ZUMEI.CSV"));
  if (choice.scale25000 && fileExists(zumei)) {
    const qint16 datum = programState().datum_flag;
    readCatalogue(zumei, QStringLiteral("ZUMEI.CSV"), table, [&](ZumeiRow& row, const FieldArray& f) {
      row.zumei_code = f[1];
      // In English mode the code itself serves as the name.
      row.zumei_name = english ? f[1] : f[2];
      // Datum 0 and 1 read different column groups; for any other datum the corners keep what the
      // row held and corners_ok ends false.
      if (datum == 0) row.zumei_corner = {f[13], f[14], f[8], f[9]};
      else if (datum == 1) row.zumei_corner = {f[15], f[16], f[10], f[11]};
      row.corners_ok = (datum == 0 || datum == 1);
      for (const QString& t : row.zumei_corner) row.corners_ok = row.corners_ok && cornerTextOk(t);
    });
  }

  const QString map50000 = joinPath(programFolder(), QStringLiteral("map50000"), QStringLiteral("50000.CSV"));
  if (choice.scale50000 && fileExists(map50000)) {
    // Column of each of the twelve values, in the order of zumei_dms.
    static constexpr int kFields[12] = {12, 13, 14, 15, 16, 17, 24, 25, 26, 27, 28, 29};
    readCatalogue(map50000, QStringLiteral("50000.CSV"), table, [](ZumeiRow& row, const FieldArray& f) {
      row.zumei_code = f[1];
      row.zumei_name = f[2];
      row.corners_ok = true;
      for (int k = 0; k < 12; ++k) {
        row.zumei_dms[static_cast<size_t>(k)] = val(f[kFields[k]]);
        row.corners_ok = row.corners_ok && numberFieldOk(f[kFields[k]]);
      }
      // Clears corner texts a ZUMEI.CSV load may have left in the same row.
      row.zumei_corner = {};
    });
  }
}

void chikeizu_name_get(const ZumeiTable& table, QString& name, QString& display) {
  readLanguageSetting();
  display.clear();
  const qsizetype p = name.indexOf(QLatin1Char('.'));
  // A dot as first or second character is part of the name (p is 0-based here).
  if (p + 1 > 2) name = name.left(p);
  const int r = table.find(name);
  if (r == 0) {
    display = name;
    return;
  }
  const QString& base = table.rows[static_cast<size_t>(r)].zumei_name;
  display = base;
  // Only the endings 00, 50, 05 and 55 add a quarter (its Japanese word, or the two digits in
  // English mode); any other ending shows the base name alone.
  if (name.size() == 8) {
    const QString q = name.mid(6, 2);
    static const char* const kQuarters[4][2] = {
        {"00", "南西部"}, {"50", "北西部"}, {"05", "南東部"}, {"55", "北東部"}};
    for (const auto& k : kQuarters) {
      if (q == QLatin1String(k[0])) {
        display = base + (englishMode() ? q : QString::fromUtf8(k[1]));
        break;
      }
    }
  }
}

}  // namespace vantrel
