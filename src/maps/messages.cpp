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

}  // namespace vantrel
