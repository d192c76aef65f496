// Clinometer record files: the rows and lines of the record list, true north, the saved,
// spreadsheet and stereonet lines, the records carried into a point table, the $GPRMC fixes
// of the same bytes matched to the records, and the NMEA export of the list lines. The
// records read, saved as a record file and read again are the same records.
#include "fuzz_target.h"

#include "core/cp932.h"
#include "devices/nmea_matching.h"
#include "devices/record_exports.h"
#include "devices/record_list.h"
#include "devices/record_table.h"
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

  // Read, saved as a record file and read again: the same records. The save rewrites the
  // true-north columns 12 to 17 from the declination box, so the rest is compared; a
  // lineation with only one of its two columns (6, 7) is no lineation, which the save
  // leaves out.
  QStringList saved{headerFor(QStringLiteral("Japanese"))};
  for (const QString& l : list.lines) saved << savedRecordLine(l, QStringLiteral("-7.5"));
  const auto kept = [](const QStringList& listLines) {
    QStringList out;
    for (const QString& l : listLines) {
      QStringList f = l.split(QLatin1Char(','));
      while (f.size() < 21) f << QString();
      if (f[5].trimmed().isEmpty() || f[6].trimmed().isEmpty()) f[5] = f[6] = QString();
      out << (f.mid(0, 11) + f.mid(17, 4)).join(QLatin1Char(','));
    }
    return out;
  };
  fuzz::requireSame("tiltrak_records", QStringLiteral("record file"), kept(list.lines), kept(tiltrakOutRows(saved).lines));

  GpsFixTable fixes;
  fixes.addLines(lines, 9);
  fixes.addLines(lines, -1e300);
  int matched = 0;
  matchRecordLines(lines, fixes, &matched);
  nmeaExport(list.lines, 9, 1.5);
  nmeaExport(list.lines, 1e300, -1e300);
  return 0;
}
