// Code page 932 text and the field splitters every reader uses.
#include "fuzz_target.h"

#include "core/cp932.h"
#include "core/csv.h"

#include <stdexcept>

using namespace vantrel;

VANTREL_FUZZ_TARGET(cp932_csv) {
  fuzz::setUp();
  const QByteArray bytes = fuzz::bytesOf(data, size);
  bool ok = false;
  QString text = fromCp932(bytes, &ok);
  toCp932(text);
  FieldArray fields(300);
  csv_split(text, fields);
  FieldArray blanks(60);
  try {
    space_split(text, blanks);
  } catch (const std::out_of_range&) {
    // more parts than the array holds: told by the throw
  }
  const int start = size > 0 ? static_cast<int>(data[0]) - 8 : 1;
  const int length = size > 1 ? static_cast<int>(data[1]) - 8 : 0;
  QString copy = text;
  ansi_len(copy);
  try {
    copy = text;
    ansi_mid(copy, start, length);
  } catch (const std::invalid_argument&) {
    // a start below 1 or a negative length
  }
  // The quoted-field reader: fields until the end marker, at most one per character.
  const QString end = basCsvSeparate::endMarker();
  for (qsizetype i = 0; i <= text.size() + 1; ++i)
    if (basCsvSeparate::CsvNextField(text, i > 0) == end) break;
  return 0;
}
