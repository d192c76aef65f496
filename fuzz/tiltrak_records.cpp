// Clinometer record files: the rows and lines of the record list, true north, the saved,
// spreadsheet and stereonet lines, the records carried into a point table, the $GPRMC fixes
// of the same bytes matched to the records, and the NMEA export of the list lines.
#include "fuzz_target.h"

#include "core/cp932.h"
#include "devices/nmea_matching.h"
#include "devices/record_exports.h"
#include "devices/record_list.h"
#include "devices/registration.h"
#include "points/point_table.h"

#include <QColor>
#include <QRegularExpression>

using namespace vantrel;
using namespace vantrel::tiltrak;

VANTREL_FUZZ_TARGET(tiltrak_records) {
  fuzz::setUp();
  const QStringList lines =
      fromCp932(fuzz::bytesOf(data, size)).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  const RecordList list = tiltrakOutRows(lines);
  tiltrakOut2Rows(list.lines, true, QStringLiteral("-7.5"));
  tiltrakOut2Rows(list.lines, false, QStringLiteral("abc"));
  std::vector<ClinoRecord> records;
  for (int i = 0; i < list.lines.size(); ++i) {
    const QString& l = list.lines[i];
    savedRecordLine(l, QStringLiteral("-7.5"));
    spreadsheetLine(l, true, QStringLiteral("6"));
    stereonetLine(l, i % 2 == 1, stereonetMark(QStringLiteral("●")), QStringLiteral("3"), Qt::red, Qt::black);
    fieldCount(l);
    if (auto r = recordFromListLine(l)) records.push_back(*r);
    if (i < list.rows.size()) fileNumber(list.rows[i]);
  }
  PointTable table;
  registerRecords(table, records);

  GpsFixTable fixes;
  fixes.addLines(lines, 9);
  fixes.addLines(lines, -1e300);
  int matched = 0;
  matchRecordLines(lines, fixes, &matched);
  nmeaExport(list.lines, 9, 1.5);
  nmeaExport(list.lines, 1e300, -1e300);
  return 0;
}
