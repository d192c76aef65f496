#include "gis/export_gis_cli.h"
#include "platform/process_memory.h"
#include "platform/prompter.h"
#include "shell/frm_main.h"

#include <QApplication>

#include <string_view>

int main(int argc, char** argv) {
  // The GIS export runs without a window, before anything needs a display.
  if (argc > 1 && std::string_view(argv[1]) == "export-gis") return vantrel::runExportGisCommand(argc, argv);
  vantrel::keepFreedMemory();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  vantrel::QtPrompter dialogs;
  vantrel::setDefaultPrompter(&dialogs);
  vantrel::frm_main w;
  w.show();
  return QApplication::exec();
}
