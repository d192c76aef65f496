/*
 * Chooses the text of a message by the program's language and shows it through the prompter as a
 * warning with one OK button; refuseDottedSheetName uses both to turn down names that contain a
 * dot.
 */
#include "maps/messages.h"

#include "platform/prompter.h"
#include "state/program_state.h"

namespace vantrel {

QString inLanguage(const QString& japanese, const QString& english) {
  return programState().japanese() ? japanese : english;
}

void showMessage(const QString& japanese, const QString& english) {
  prompter().message(inLanguage(japanese, english), QString(), MsgButtons::Ok, MsgIcon::Warning);
}

bool refuseDottedSheetName(const QString& name) {
  // A dot anywhere in the name counts. An empty name passes and shows nothing.
  if (!name.contains(QLatin1Char('.'))) return false;
  showMessage(QStringLiteral("「%1」は地形図の名前に使えません。地形図の名前は画像ファイル名の最初の「.」までなので、"
                             "「.」を含まない名前にして下さい。何も書き込んでいません。")
                  .arg(name),
              QStringLiteral("\"%1\" cannot be used as the name of a map sheet: a sheet's name ends at the first \".\" "
                             "of its image file's name, so it cannot hold \".\". Nothing was written.")
                  .arg(name));
  return true;
}

}  // namespace vantrel
