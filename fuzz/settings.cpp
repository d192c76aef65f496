// The basic settings settei.ini, item by item as the settings reader takes its 27 lines.
#include "fuzz_target.h"

#include "core/basic_number.h"
#include "core/textfile.h"

using namespace vantrel;

VANTREL_FUZZ_TARGET(settings) {
  fuzz::setUp();
  const QString path = fuzz::writeInput(QStringLiteral("settei.ini"), fuzz::bytesOf(data, size));
  auto opened = ItemReader::open(path);
  if (!opened) return 0;
  ItemReader& r = *opened;
  // Lines 1-17 are single items, 18 and 25-27 whole lines, 19-24 numbers and texts.
  for (int line = 1; line <= 27 && !r.atEnd(); ++line) {
    if (line == 18 || line >= 25)
      r.nextLine();
    else if (line >= 19)
      val(r.next());
    else
      r.next();
  }
  return 0;
}
