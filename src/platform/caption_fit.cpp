#include "platform/caption_fit.h"

#include <QAbstractButton>
#include <QLabel>

namespace vantrel {
namespace {

bool fits(const QWidget* w) {
  if (const auto* l = qobject_cast<const QLabel*>(w))
    return l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width();
  return w->sizeHint().width() <= w->width();
}

}  // namespace

bool fitCaption(QWidget* control) {
  if (!control) return false;
  control->setFont(QFont());  // back to the inherited font
  const QFont base = control->font();
  if (base.pointSizeF() <= 0) return fits(control);
  const double floor = base.pointSizeF() * 0.8;
  QFont f = base;
  while (!fits(control) && f.pointSizeF() - 0.5 >= floor) {
    f.setPointSizeF(f.pointSizeF() - 0.5);
    control->setFont(f);
  }
  return fits(control);
}

}  // namespace vantrel
