#include "platform/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>

namespace vantrel {

namespace {

QMargins measuredFrame(const QWidget* w) {
  if (!w || !w->isVisible() || !w->isWindow()) return {};
  const QRect f = w->frameGeometry(), g = w->geometry();
  return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

QScreen* screenFor(const QWidget* w) {
  if (const QWidget* p = w->parentWidget(); p && p->window()->isVisible()) return p->window()->screen();
  if (QScreen* s = w->screen()) return s;
  return QGuiApplication::primaryScreen();
}

// Keeps the scroll area over the whole window.
class FillWindow : public QObject {
 public:
  FillWindow(QWidget* window, QScrollArea* area) : QObject(area), area_(area) { window->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Resize) area_->setGeometry(static_cast<QWidget*>(watched)->rect());
    return false;
  }

 private:
  QScrollArea* area_;
};

// The size that holds every child where it was placed.
QSize extent(const QWidget* page) {
  const QRect r = page->childrenRect();
  return r.isNull() ? QSize() : QSize(r.right() + 1, r.bottom() + 1);
}

// A control that gets the focus (by a click, Tab or the program) is scrolled into the part of
// the page the scroll bars leave in view.
void followFocus(QScrollArea* area) {
  QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
    QWidget* page = area->widget();
    if (now && page && page->isAncestorOf(now)) area->ensureWidgetVisible(now, 4, 4);
  });
}

QScrollArea* newArea(QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setObjectName(QStringLiteral("fitScrollArea"));
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(false);
  followFocus(area);
  return area;
}

// The window's controls on a page of their design size inside a scroll area.
void makeScrollable(QWidget* w) {
  if (w->findChild<QScrollArea*>(QStringLiteral("fitScrollArea"), Qt::FindDirectChildrenOnly)) return;
  if (auto* main = qobject_cast<QMainWindow*>(w)) {
    QWidget* page = main->centralWidget();
    if (!page || qobject_cast<QScrollArea*>(page)) return;
    // The page has no size of its own before the window is laid out: the window's less its bars.
    int bars = 0;
    for (const QWidget* bar : {main->menuWidget(), static_cast<QWidget*>(main->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))})
      if (bar && !bar->isHidden()) bars += bar->sizeHint().height();
    const QSize design = QSize(w->width(), w->height() - bars).expandedTo(extent(page));
    main->takeCentralWidget();
    QScrollArea* area = newArea(nullptr);
    page->setMinimumSize(design);
    page->resize(design);
    area->setWidget(page);
    main->setCentralWidget(area);
    return;
  }
  const QSize design = w->size();
  auto* page = new QWidget;
  page->setObjectName(w->objectName() + QStringLiteral("_page"));
  for (QObject* o : w->children()) {
    auto* c = qobject_cast<QWidget*>(o);
    if (!c || c->isWindow()) continue;
    const bool hidden = c->isHidden();
    const QRect g = c->geometry();
    c->setParent(page);
    c->setGeometry(g);
    if (!hidden) c->show();
  }
  page->resize(design.expandedTo(extent(page)));
  QScrollArea* area = newArea(w);
  area->setWidget(page);
  area->setGeometry(w->rect());
  new FillWindow(w, area);
  area->show();
}

}  // namespace

QMargins windowFrameMargins(const QWidget* window) {
  QMargins m = measuredFrame(window);
  if (!m.isNull()) return m;
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    m = measuredFrame(other);
    if (!m.isNull()) return m;
  }
  return {6, 32, 6, 6};
}

void fitToScreen(QWidget* window, bool adaptsToSize) {
  if (!window || !window->isWindow()) return;
  const QScreen* screen = screenFor(window);
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QMargins frame = windowFrameMargins(window);
  const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
  if (room.isEmpty()) return;
  const bool tooLarge = window->width() > room.width() || window->height() > room.height();
  if (tooLarge) {
    if (!adaptsToSize) makeScrollable(window);
    window->resize(window->size().boundedTo(room));
  }
  // The frame goes onto the area: where the design put it, else centred over the window it
  // belongs to (a window manager may put a new window partly below the screen's edge).
  const QSize outer = window->size().grownBy(frame);
  QPoint at = window->pos();
  if (!window->testAttribute(Qt::WA_Moved)) {
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : area;
    at = over.center() - QPoint(outer.width() / 2, outer.height() / 2);
  }
  const int x = std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
  const int y = std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
  if (window->testAttribute(Qt::WA_Moved) && x == window->x() && y == window->y()) return;
  window->move(x, y);
}

}  // namespace vantrel
