// The SD card's files: a point file of the card listed row by row and imported as points and
// as a stratum surface (Chiso.txt of the same bytes giving the colours), the imported point
// file read back, and the route logs copied. Every point line the import writes is read
// back whole by the point-file reader.
#include "fuzz_target.h"

#include "core/cp932.h"
#include "pda/pda_import.h"
#include "points/point_record.h"
#include "points/point_table.h"

#include <QFile>

using namespace vantrel;
using namespace vantrel::pda_import;

VANTREL_FUZZ_TARGET(sd_card) {
  fuzz::setUp();
  const QByteArray bytes = fuzz::bytesOf(data, size);
  const QString card = fuzz::home() + QStringLiteral("/PDA1");
  fuzz::writeInput(QStringLiteral("PDA1/chisou/a.csv"), bytes);
  fuzz::writeInput(QStringLiteral("PDA1/settei/CHISO.TXT"), bytes);
  fuzz::writeInput(QStringLiteral("PDA1/settei/20080101.txt"), bytes);

  const CardListing listing = listCardPoints(cardPath(card, QStringLiteral("chisou")), {QStringLiteral("a.csv")});
  QString problem;
  const ColourTable colours = readColourTable(cardPath(cardPath(card, QStringLiteral("settei")), QStringLiteral("chiso.txt")), &problem);
  QStringList lines;
  for (const CardRow& row : listing.rows) lines << row.text;
  // Every line too, as a chosen row would be, not only the listed ones.
  for (const QString& l : fromCp932(bytes).split(QStringLiteral("\r\n"))) lines << l;

  // Each point line the import writes is read back whole by the point-file reader: every
  // vertex it declares, nothing lost.
  QStringList written, readBack;
  for (const QString& l : lines) {
    // The card reader cuts lines at every CR and LF, so no row it gives holds one.
    if (l.contains(QLatin1Char('\r')) || l.contains(QLatin1Char('\n'))) continue;
    const QString pointLine = pointLineOf(l, cardFolderName(card), colours, nullptr);
    if (pointLine.isEmpty()) continue;
    const ParsedPoint back = parsePointLine(pointLine);
    written << pointLine;
    readBack << (back.loss == LineLoss::None && !back.countBounded ? pointLine
                                                                   : QStringLiteral("read back with a loss: ") + pointLine);
  }
  fuzz::requireSame("sd_card", QStringLiteral("imported point line"), written, readBack);

  const QString dest = fuzz::home() + QStringLiteral("/data/chisou_men/card.csv");
  QFile::remove(dest);
  importPoints(dest, lines, cardFolderName(card), colours);
  importPoints(dest, lines, cardFolderName(card), colours);  // again: all duplicates
  PointTable table;
  chisoumen_read(table, 1, {dest});
  for (const PointEntry& e : table.entries()) formatPointLine(e);

  importSurface(fuzz::home() + QStringLiteral("/data/chisou_men/S.csv"), fuzz::home() + QStringLiteral("/data/chisou_men/S.par"),
                QStringLiteral("S"), lines);
  importRoutes(cardPath(card, QStringLiteral("settei")), {QStringLiteral("20080101.txt")}, QStringLiteral("PDA1"),
               fuzz::home() + QStringLiteral("/data/gps"));
  return 0;
}
