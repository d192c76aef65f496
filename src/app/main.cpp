#include "platform/process_memory.h"
#include "platform/prompter.h"
#include "shell/frm_main.h"
#include "stereonet/stereonet_cli.h"

#include <QApplication>

#include <cstring>

int main(int argc, char** argv) {
  vantrel::keepFreedMemory();
  // The stereonet command draws without a window (and without a display).
  if (argc > 1 && std::strcmp(argv[1], "stereonet") == 0) return runStereonetCommand(argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  vantrel::QtPrompter dialogs;
  vantrel::setDefaultPrompter(&dialogs);
  vantrel::frm_main w;
  w.show();
  return QApplication::exec();
}
