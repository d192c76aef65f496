// The basic settings settei.ini through the one reader every window uses, with every value
// a window takes from it.
#include "fuzz_target.h"

#include "core/basic_number.h"
#include "state/basic_settings.h"

using namespace vantrel;

VANTREL_FUZZ_TARGET(settings) {
  fuzz::setUp();
  const QString path = fuzz::writeInput(QStringLiteral("settei.ini"), fuzz::bytesOf(data, size));
  const auto s = readBasicSettings(path);
  if (!s) return 0;
  for (int n = 0; n <= 28; ++n) {
    s->at(n);
    s->option(n);
  }
  s->datumFlag();
  s->pointFileNames();
  for (int n = 19; n <= 24; ++n) val(s->at(n));
  return 0;
}
