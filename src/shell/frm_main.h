#pragma once
// The main window: menus, tool buttons, the map canvas area, sheet lists and panels.
#include <QMainWindow>

namespace vantrel {

class frm_main : public QMainWindow {
  Q_OBJECT
 public:
  explicit frm_main(QWidget* parent = nullptr);
  ~frm_main() override;
};

}  // namespace vantrel
