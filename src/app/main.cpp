#include "core/argument_path.h"
#include "core/program_folder.h"
#include "core/textfile.h"
#include "gis/export_gis_cli.h"
#include "gis/import_gis_cli.h"
#include "platform/process_memory.h"
#include "platform/program_style.h"
#include "platform/prompter.h"
#include "shell/command_line_file.h"
#include "shell/frm_main.h"
#include "shell/program_info.h"
#include "shell/later_copy.h"
#include "shell/later_start.h"
#include "shell/single_instance.h"
#include "state/program_language.h"
#include "stereonet/stereonet_cli.h"

#include <QApplication>
#include <QIcon>

#include <string_view>

namespace {

// The language of the program folder (Language.set), read by the one rule, before any
// window is made.
bool englishFolder() { return vantrel::folderLanguage() != QLatin1String("Japanese"); }

}  // namespace

int main(int argc, char** argv) {
  // The commands run without a window, before anything needs a display.
  if (const auto status = vantrel::runInfoOption(argc, argv, englishFolder())) return *status;
  if (argc > 1 && std::string_view(argv[1]) == "export-sheets") return vantrel::runExportSheetsCommand(argc, argv);
  vantrel::keepFreedMemory();
  // The import too builds its plan from thousands of small rows: under the same settings.
  if (argc > 1 && std::string_view(argv[1]) == "import-gis") return vantrel::runImportGisCommand(argc, argv);
  // The export holds the survey's rows whole before writing them: freed and taken again
  // while they are built, they stay with the process rather than being faulted in anew.
  if (argc > 1 && std::string_view(argv[1]) == "export-gis") return vantrel::runExportGisCommand(argc, argv, vantrel::CommandEnd::EndsProcess);
  if (argc > 1 && std::string_view(argv[1]) == "stereonet") return vantrel::stereonet::runStereonetCommand(argc, argv);
  QApplication app(argc, argv);
  vantrel::useProgramStyle();
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  // The menu entry's name: the desktop matches the window to its entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.vantrel.Vantrel"));
  // The windows' icon from the desktop's icon theme. Finding it reads the theme's folders,
  // some 10 ms: the main window takes it with the rest of the work its first view does not
  // need.
  const auto takeIcon = [] { QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.vantrel.Vantrel"))); };
  vantrel::QtPrompter dialogs;
  vantrel::setDefaultPrompter(&dialogs);
  // One copy per program folder: a second one brings the first to the front and ends.
  vantrel::SingleInstance instance(vantrel::programFolder());
  vantrel::frm_main* shown = nullptr;
  // A file the desktop hands over (the menu entry's %f): a point file or a stereonet file,
  // taken as the bytes the file system holds.
  const vantrel::ArgumentPath givenPath = argc > 1 ? vantrel::argumentPath(QByteArray(argv[1])) : vantrel::ArgumentPath{};
  const QString given = givenPath.path;
  // An option Qt did not take is no file name: said on the terminal, not in a message box.
  if (const auto status = vantrel::refuseUnknownOption(given, englishFolder())) return *status;
  if (!instance.claim([&shown](const vantrel::LaterCopyRequest& request) {
        if (shown) vantrel::answerLaterCopy(*shown, request);
      })) {
    // The folder's lock held by what this user cannot take: said, and no copy starts.
    if (!instance.blocked().isEmpty()) {
      takeIcon();
      vantrel::prompter().message(vantrel::SingleInstance::blockedMessage(vantrel::programFolder(), englishFolder()),
                                  QStringLiteral("Vantrel"), vantrel::MsgButtons::Ok, vantrel::MsgIcon::Critical);
      return 1;
    }
    // The file goes to the running copy; what of this start it cannot take (its own serial
    // ports, a folder, a name it would read as another file) is said here and on stderr.
    const vantrel::LaterStart later{QByteArray(argv[1] ? argv[1] : ""), givenPath,
                                    qEnvironmentVariable("VANTREL_SERIAL_PORTS")};
    return vantrel::startAsLaterCopy(instance, later, englishFolder(), stderr, takeIcon);
  }
  vantrel::frm_main w;
  shown = &w;
  w.whenFirstQuiet(takeIcon);
  w.show();
  if (!given.isEmpty()) vantrel::openCommandLineFileAtStart(w, given);
  return QApplication::exec();
}
