#include "platform/process_memory.h"
#include "platform/prompter.h"
#include "shell/frm_main.h"

#include <QApplication>

int main(int argc, char** argv) {
  vantrel::keepFreedMemory();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  vantrel::QtPrompter dialogs;
  vantrel::setDefaultPrompter(&dialogs);
  vantrel::frm_main w;
  w.show();
  return QApplication::exec();
}
