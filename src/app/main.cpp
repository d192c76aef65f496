#include "platform/process_memory.h"
#include "platform/prompter.h"
#include "shell/command_line_file.h"
#include "shell/frm_main.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
  vantrel::keepFreedMemory();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  // The menu entry's name: the desktop matches the window to its entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.vantrel.Vantrel"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.vantrel.Vantrel")));
  vantrel::QtPrompter dialogs;
  vantrel::setDefaultPrompter(&dialogs);
  vantrel::frm_main w;
  w.show();
  // A file the desktop hands over (the menu entry's %f): a point file or a stereonet file.
  if (const QStringList args = QApplication::arguments(); args.size() > 1) vantrel::openCommandLineFile(w, args.at(1));
  return QApplication::exec();
}
