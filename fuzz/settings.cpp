// The basic settings settei.ini through the one reader every window uses, with every value
// a window takes from it; no value read holds a line end. Written back as the settings panel's save writes the values it
// shows, the same values are read. The input's lines taken as the values themselves (any
// text a box or a folder may hold), written and read, come back exactly too.
#include "fuzz_target.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/textfile.h"
#include "state/basic_settings.h"

using namespace vantrel;

namespace {

// The input's lines as the values of lines 1 to 27, written as the panel writes them.
void valuesComeBack(const QByteArray& bytes) {
  QStringList values = splitLines(fromCp932(bytes)).mid(0, 27);
  while (values.size() < 27) values << QString();
  // What the panel refuses before writing: no line can hold a line end (none here, the
  // lines were split at them), nor code page 932 other characters.
  if (basicSettingsUnfitLine(values) != 0) return;
  const QString path = fuzz::home() + QStringLiteral("/values.ini");
  if (!writeLines(path, basicSettingsLines(values))) return;
  const auto again = readBasicSettings(path);
  QStringList back;
  for (int n = 1; again && n <= 27; ++n) back << again->at(n);
  fuzz::requireSame("settings", QStringLiteral("values.ini"), values, back);
}

}  // namespace

VANTREL_FUZZ_TARGET(settings) {
  fuzz::setUp();
  valuesComeBack(fuzz::bytesOf(data, size));
  const QString path = fuzz::writeInput(QStringLiteral("settei.ini"), fuzz::bytesOf(data, size));
  const auto s = readBasicSettings(path);
  if (!s) return 0;
  // No value read holds a line end: no line of the file could write it back.
  for (int n = 1; n <= s->count; ++n)
    if (s->at(n).contains(QLatin1Char('\n')) || s->at(n).contains(QLatin1Char('\r')))
      fuzz::requireSame("settings", QStringLiteral("a value read with a line end, line %1").arg(n), QString(), s->at(n));
  for (int n = 0; n <= 28; ++n) {
    s->at(n);
    s->option(n);
  }
  s->datumFlag();
  s->pointFileNames();
  for (int n = 19; n <= 24; ++n) val(s->at(n));

  // Values the panel can hold: no control characters (a folder list or a text box gives
  // none; a stray line end would end the item wherever it stands).
  QStringList values;
  for (int n = 1; n <= s->count; ++n) values << s->at(n);
  for (const QString& v : values)
    for (QChar c : v)
      if (c.unicode() < 0x20 || c.unicode() == 0x7F) return 0;
  if (!writeLines(path, basicSettingsLines(values))) return 0;  // a value code page 932 cannot hold
  const auto again = readBasicSettings(path);
  QStringList back;
  for (int n = 1; again && n <= again->count; ++n) back << again->at(n);
  fuzz::requireSame("settings", QStringLiteral("settei.ini"), values, back);
  return 0;
}
