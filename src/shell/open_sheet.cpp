#include "shell/open_sheet.h"

#include "core/program_folder.h"
#include "core/textfile.h"

#include <QFile>

namespace vantrel {
namespace {
QString keptIn() { return programFile(QStringLiteral("open_sheet.txt")); }
}  // namespace

QString rememberedSheet() {
  if (!fileExists(keptIn())) return {};
  const auto lines = readLines(keptIn(), 4096);
  return lines && !lines->isEmpty() ? lines->first().trimmed() : QString();
}

void rememberSheet(const QString& sheet) {
  // Only a convenience: a name the file cannot hold, or a full disk, keeps nothing.
  if (sheet.isEmpty()) QFile::remove(keptIn());
  else if (rememberedSheet() != sheet) writeLines(keptIn(), {sheet});
}

}  // namespace vantrel
