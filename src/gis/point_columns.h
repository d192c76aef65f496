#pragma once
// The point line's fields and the observation layers' columns, one table for both ways: the
// export writes each column from the point's record by it, and a feature new to the program
// (added or duplicated in the field) becomes a line by it, every column read back into its
// field. A field that goes out through a column and has no way back says so here, so that
// none can be written and silently lost.
#include "gis/survey_export.h"

#include <QHash>
#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace vantrel {
struct PointRecord;
}

namespace vantrel::gis {

// Texts most records of a survey share (a day's dates, the few colours): made once each.
class SharedTexts {
 public:
  // The device's text as UTC (the text itself when it is no date) and as local time.
  const std::pair<QString, QString>& date(const QString& deviceText);
  QString colour(const std::array<double, 3>& rgb);

 private:
  QHash<QString, std::pair<QString, QString>> dates_;
  QHash<quint32, QString> colours_;
};

// "#RRGGBB" of a record's red, green and blue.
QString colourText(const std::array<double, 3>& rgb);
// A colour as the export writes it ("#RRGGBB", or "#AARRGGBB" as some tools keep it) into
// red, green and blue; false when the text is none.
bool readColour(const QString& text, std::array<double, 3>& into);

// Why a column's text is not taken back into a new feature's line.
enum class ColumnBack {
  Taken,      // read into the field
  Program,    // given by the program (the registration number)
  Device,     // the clinometer's values: no clinometer measured what the field made
};

struct PointColumn {
  const char* column;  // its name in fieldsOf(LayerKind::Observations)
  int field;           // the point line's field it carries (1-based)
  ColumnBack back;
  // The column's value of a record.
  Value (*write)(const PointRecord& r, SharedTexts& shared);
  // The column's text (as a package gives it back) into a record; null unless Taken.
  void (*read)(const QString& text, PointRecord& r);
  int longest;  // the longest text a line takes (0: a number, checked when read)
};

// Every point-line field a column carries, in the order of the line.
const std::vector<PointColumn>& pointColumns();
// The column's index in fieldsOf(LayerKind::Observations).
int columnIndex(const PointColumn& c);

}  // namespace vantrel::gis
