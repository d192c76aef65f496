#include "points/point_panel_fields.h"

#include <QEvent>
#include <QLineEdit>

namespace vantrel {

void Text14_GotFocus(PointPanel& panel, int index) {
  if (index < 0 || index >= static_cast<int>(panel.Text14.size())) return;
  panel.Text14[static_cast<size_t>(index)]->setEnabled(true);
  // Entering a field never blanks the height: a value typed, or read from the point, stays
  // what Save writes. It is blanked only when the user changes the target (below).
  panel.Text14[2]->setEnabled(true);
}

void Text14_KeyDown(PointPanel& panel, int index, int /*keyCode*/, int /*shift*/) { Text14_GotFocus(panel, index); }

void Combo7_UserChange(PointPanel& panel) {
  // Only the English word is compared, as the panel always did.
  if (panel.Combo7->currentText() == QLatin1String("Boundary")) {
    panel.Text14[2]->clear();
    panel.Text14[2]->setEnabled(false);
  } else {
    panel.Text14[2]->setEnabled(true);
  }
}

namespace {
class Text14Filter : public QObject {
 public:
  explicit Text14Filter(PointPanel& panel) : QObject(&panel), panel_(panel) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::FocusIn && e->type() != QEvent::KeyPress) return false;
    for (size_t i = 0; i < panel_.Text14.size(); ++i)
      if (watched == panel_.Text14[i]) Text14_GotFocus(panel_, static_cast<int>(i));
    return false;
  }

 private:
  PointPanel& panel_;
};
}  // namespace

void installText14Handlers(PointPanel& panel) {
  auto* filter = new Text14Filter(panel);
  for (QLineEdit* t : panel.Text14)
    if (t) t->installEventFilter(filter);
  // A choice from the list or typing (never a text set by the program: opening a point or
  // refilling the lists).
  QObject::connect(panel.Combo7, &QComboBox::activated, &panel, [&panel] { Combo7_UserChange(panel); });
  if (QLineEdit* edit = panel.Combo7->lineEdit())
    QObject::connect(edit, &QLineEdit::textEdited, &panel, [&panel] { Combo7_UserChange(panel); });
}

}  // namespace vantrel
