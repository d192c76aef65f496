#include "platform/prompter.h"
#include "shell/frm_main.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  vantrel::QtPrompter dialogs;
  vantrel::setDefaultPrompter(&dialogs);
  vantrel::frm_main w;
  w.show();
  return QApplication::exec();
}
