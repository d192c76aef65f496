/*
 * Decides the program's language from Language.set. Only the word "Japanese" in any letter case
 * selects Japanese; a missing, empty or unreadable file falls back to English. takeFolderLanguage
 * also stores the result in the shared program state.
 */
#include "state/program_language.h"

#include "core/program_folder.h"
#include "core/textfile.h"
#include "state/program_state.h"

namespace vantrel {

QString languageOfWord(const QString& word) {
  return word.trimmed().compare(QLatin1String("Japanese"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Japanese")
                                                                                      : QStringLiteral("English");
}

QString folderLanguage() {
  const QString path = programFile(QStringLiteral("Language.set"));
  if (!fileExists(path)) return languageOfWord(QString());
  auto r = ItemReader::open(path);
  return languageOfWord(r ? r->next() : QString());
}

QString takeFolderLanguage() { return programState().language_mode = folderLanguage(); }

}  // namespace vantrel
