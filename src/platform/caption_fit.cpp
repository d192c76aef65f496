#include "platform/caption_fit.h"

#include <QAbstractButton>
#include <QLabel>

#include <map>
#include <tuple>

namespace vantrel {
namespace {

bool fits(const QWidget* w) {
  if (const auto* l = qobject_cast<const QLabel*>(w))
    return l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width();
  return w->sizeHint().width() <= w->width();
}

// The size a control's caption came to, by text, inherited font and room: a language switch
// back fits the same caption again, and each size tried on the way loads a font. A control's
// sizes go with it.
using FitKey = std::tuple<QString, QString, int, int, int>;
std::map<const QWidget*, std::map<FitKey, double>>& fittedSizes() {
  static std::map<const QWidget*, std::map<FitKey, double>> sizes;
  return sizes;
}

QString captionOf(const QWidget* w) {
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  return {};
}

}  // namespace

bool fitCaption(QWidget* control) {
  if (!control) return false;
  control->setFont(QFont());  // back to the inherited font
  const QFont base = control->font();
  if (base.pointSizeF() <= 0) return fits(control);
  const FitKey key{captionOf(control), base.key(), control->width(), control->height(), control->contentsRect().width()};
  auto& all = fittedSizes();
  if (!all.count(control))
    QObject::connect(control, &QObject::destroyed, [control] { fittedSizes().erase(control); });
  auto& sizes = all[control];
  if (auto it = sizes.find(key); it != sizes.end()) {
    if (it->second != base.pointSizeF()) {
      QFont f = base;
      f.setPointSizeF(it->second);
      control->setFont(f);
    }
    return fits(control);
  }
  const double floor = base.pointSizeF() * 0.8;
  QFont f = base;
  while (!fits(control) && f.pointSizeF() - 0.5 >= floor) {
    f.setPointSizeF(f.pointSizeF() - 0.5);
    control->setFont(f);
  }
  sizes[key] = f.pointSizeF();
  return fits(control);
}

}  // namespace vantrel
