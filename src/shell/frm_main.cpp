#include "shell/frm_main.h"

namespace vantrel {

frm_main::frm_main(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frm_main"));
  setWindowTitle(QStringLiteral("Vantrel"));
  resize(1024, 768);
}

frm_main::~frm_main() = default;

}  // namespace vantrel
