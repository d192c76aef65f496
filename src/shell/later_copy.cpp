#include "shell/later_copy.h"

#include "shell/command_line_file.h"
#include "shell/frm_main.h"

#include <QFile>

namespace vantrel {

void answerLaterCopy(frm_main& w, const LaterCopyRequest& request) {
  w.setWindowState((w.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  w.show();
  w.raise();
  w.activateWindow();
  const QString file = QFile::decodeName(request.file);
  switch (request.kind) {
    case LaterCopyRequest::Front: return;
    case LaterCopyRequest::Open: openCommandLineFile(w, file); return;
    // Told as what it is (a device, a FIFO, a folder, or not there), as one given at the start.
    case LaterCopyRequest::NotAFile: openCommandLineFile(w, file); return;
  }
}

}  // namespace vantrel
