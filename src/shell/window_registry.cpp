/*
 * Keeps task windows by name. add stores a factory; window builds the widget on its first request
 * and holds it in a QPointer; show builds, fits and raises it. Because the pointer is guarded, a
 * window deleted elsewhere reads as null, and the next window or show call builds it again.
 */
#include "shell/window_registry.h"

#include "platform/screen_fit.h"

#include <QCoreApplication>
#include <QEvent>

namespace vantrel {

// Adding a name again replaces only its factory; a window already built stays.
void WindowRegistry::add(const QString& name, Factory factory) { entries_[name].factory = std::move(factory); }

bool WindowRegistry::has(const QString& name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.factory;
}

QWidget* WindowRegistry::window(const QString& name, bool create) {
  auto it = entries_.find(name);
  // An entry whose factory is empty counts as unregistered, even if it holds a window.
  if (it == entries_.end() || !it->second.factory) return nullptr;
  Entry& e = it->second;
  if (!e.window && create) {
    QWidget* w = e.factory(main_);
    if (w) {
      // A task window is a window of its own that closes with the main window.
      if (main_ && !w->parent()) w->setParent(main_);
      w->setWindowFlag(Qt::Window, true);
    }
    e.window = w;
  }
  return e.window;
}

QWidget* WindowRegistry::show(const QString& name) {
  QWidget* w = window(name, true);
  if (!w) return nullptr;
  // Fitted only while hidden, so a visible window the user has moved keeps its place.
  if (!w->isVisible()) fitToScreen(w);
  w->show();
  w->raise();
  w->activateWindow();
  return w;
}

QStringList WindowRegistry::names() const {
  QStringList out;
  // std::map keeps the QString keys sorted, so the names come out in that order.
  for (const auto& [name, e] : entries_)
    if (e.factory) out << name;
  return out;
}

void WindowRegistry::languageChanged() {
  for (auto& [name, e] : entries_) {
    if (!e.window) continue;
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers the event at once, so each window has its new captions before this
    // returns.
    QCoreApplication::sendEvent(e.window, &change);
  }
}

bool WindowRegistry::isShown(const QString& name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.window && !it->second.window->isHidden();
}

}  // namespace vantrel
