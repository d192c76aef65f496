// What the clinometer sends: the bytes cut into chunks as a port delivers them, the end
// marker, the check that an answer is made of records, the record table built from it and
// read back as the window lists it. The same bytes as RSPORT.dat, read by the window.
#include "fuzz_target.h"

#include "core/cp932.h"
#include "core/textfile.h"
#include "devices/receive_buffer.h"
#include "devices/record_list.h"
#include "devices/record_table.h"
#include "devices/tiltrak_read2.h"

#include <memory>

using namespace vantrel;
using namespace vantrel::tiltrak;

VANTREL_FUZZ_TARGET(tiltrak_stream) {
  fuzz::setUp();
  const QByteArray bytes = fuzz::bytesOf(data, size);
  ReceiveBuffer buffer;
  // The first byte decides the chunk size, as a port hands over what has come.
  const qsizetype chunk = size > 0 ? 1 + data[0] % 64 : 1;
  for (qsizetype at = 0; at < bytes.size(); at += chunk) {
    if (!buffer.append(bytes.mid(at, chunk))) break;
    if (buffer.hasEnd()) break;
  }
  const QByteArray answer = buffer.answer();
  answerLooksLikeRecords(answer);
  for (const QString& line : keptLines(fromCp932(answer))) looksLikeRecord(line);
  if (buildRecordTable(answer, QStringLiteral("-7.5"))) {
    if (const auto table = readLines(tablePath())) tiltrakOutRows(*table);
  }

  // RSPORT.dat through the window's own reading at its start.
  static auto* window = [] {
    auto* w = new Tiltrak_Read2;
    w->serialDeviceList = [] { return QStringList{QStringLiteral("/dev/vantrel-fuzz-port")}; };
    return w;
  }();
  writeBytes(fuzz::home() + QStringLiteral("/RSPORT.dat"), bytes);
  window->Form_Load();
  for (const QString& line : fromCp932(bytes).split(QStringLiteral("\r\n"))) tiltrakPortNumber(line);
  return 0;
}
