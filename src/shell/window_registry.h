#pragma once
// The task windows the menus and buttons open, by name. Each is created on its first use,
// shown not modal, and shown again on later uses. registerTaskWindows() in
// task_windows.cpp is the one place where a new window is added.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>

namespace vantrel {

class WindowRegistry {
 public:
  using Factory = std::function<QWidget*(QWidget* mainWindow)>;
  explicit WindowRegistry(QWidget* mainWindow = nullptr) : main_(mainWindow) {}
  void setMainWindow(QWidget* w) { main_ = w; }

  void add(const QString& name, Factory factory);
  bool has(const QString& name) const;
  // The window of that name; created hidden when `create` and it does not exist yet.
  // nullptr when no factory is registered.
  QWidget* window(const QString& name, bool create = true);
  // Created on first use, shown not modal and raised; nullptr when not registered.
  QWidget* show(const QString& name);
  // True when the window exists and is shown.
  bool isShown(const QString& name) const;
  // The registered names, in order.
  QStringList names() const;
  // Tells every task window made so far, shown or hidden, that the program's language has
  // changed: each receives a QEvent::LanguageChange and sets its captions again.
  void languageChanged();

 private:
  struct Entry {
    Factory factory;
    QPointer<QWidget> window;
  };
  QWidget* main_;
  std::map<QString, Entry> entries_;
};

// Adds every task window that has been built to the registry.
void registerTaskWindows(WindowRegistry& registry);

}  // namespace vantrel
