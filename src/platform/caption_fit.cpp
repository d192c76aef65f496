#include "platform/caption_fit.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <map>
#include <vector>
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

namespace {

// The captions waiting for their first showing; the filter fits one at its show event.
class DeferredFits : public QObject {
 public:
  std::vector<QPointer<QWidget>> waiting;

  void fit(QWidget* control) {
    control->removeEventFilter(this);
    std::erase_if(waiting, [control](const QPointer<QWidget>& w) { return !w || w == control; });
    fitCaption(control);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show && watched->isWidgetType()) fit(static_cast<QWidget*>(watched));
    return false;
  }
};

DeferredFits& deferredFits() {
  static DeferredFits* fits = new DeferredFits;  // lives as long as the widgets it watches
  return *fits;
}

}  // namespace

void fitCaptionWhenShown(QWidget* control) {
  if (!control) return;
  if (control->isVisible()) {
    fitCaption(control);
    return;
  }
  DeferredFits& d = deferredFits();
  d.waiting.emplace_back(control);
  control->installEventFilter(&d);
}

void fitDeferredCaptions() {
  DeferredFits& d = deferredFits();
  while (!d.waiting.empty()) {
    QPointer<QWidget> control = d.waiting.front();
    if (control) d.fit(control);
    else d.waiting.erase(d.waiting.begin());
  }
}

}  // namespace vantrel
