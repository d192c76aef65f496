// Boring logs: the same bytes as an exchange XML file and as a .BOR log, through the header
// readers, the listing (cache, list line, filters) and a registration into a point file.
#include "fuzz_target.h"

#include "borings/boring_header.h"
#include "borings/boring_listing.h"
#include "borings/boring_registration.h"

using namespace vantrel;

VANTREL_FUZZ_TARGET(boring_logs) {
  fuzz::setUp();
  const QByteArray bytes = fuzz::bytesOf(data, size);
  const QString folder = fuzz::home() + QStringLiteral("/logs");
  // The same bytes go under both names, so each format's reader sees the whole input.
  fuzz::writeInput(QStringLiteral("logs/B-1.XML"), bytes);
  fuzz::writeInput(QStringLiteral("logs/B-1.BOR"), bytes);
  for (LogFormat format : {LogFormat::Xml, LogFormat::Bor}) {
    const QString name = format == LogFormat::Xml ? QStringLiteral("B-1.XML") : QStringLiteral("B-1.BOR");
    const LogScan scan = scanLogs(format, folder, {name});
    LogFilters filters;
    // Every filter is switched on, with an elevation range as wide as a double allows.
    filters.on = filters.byElevation = filters.byLength = filters.byAddress = filters.byName = true;
    filters.elevationFrom = QStringLiteral("-1e300");
    filters.elevationTo = QStringLiteral("1e300");
    filters.lengthTo = QStringLiteral("999");
    for (const LogCacheEntry& e : scan.entries) {
      // The results are dropped; only a crash or an abort counts.
      listLineFileName(listLine(e));
      passesFilters(e, filters);
    }
    BoringLogHeader h;
    BorLineStore store;
    int datum = -1;
    // A position, and a record line from it, is asked only of a header that read as LogRead::Read.
    // logPosition may give none, and then no line is made.
    if (readLogHeader(format, folder + QLatin1Char('/') + name, h, store, &datum) == LogRead::Read)
      if (const auto pos = logPosition(h)) boringRecordLine(*pos, h.borehole_name, name, {});
  }
  const QString target = fuzz::home() + QStringLiteral("/data/chisou_men/bor.csv");
  // Both calls register into the same point file. The second takes only the XML log and other
  // arguments, so it runs over whatever the first may have written.
  registerBoringLogs({QStringLiteral("B-1.XML"), QStringLiteral("B-1.BOR")}, folder, target, false, 1, {});
  registerBoringLogs({QStringLiteral("B-1.XML")}, folder, target, true, 0, {});
  registeredNames(bytes);
  return 0;
}
