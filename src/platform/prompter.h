#pragma once
// The Qt implementation of the dialog seam: real message boxes and file, folder, colour
// and text dialogs.
#include "core/prompter.h"

#include <QPointer>
#include <QWidget>

namespace vantrel {

class QtPrompter : public Prompter {
 public:
  MsgAnswer message(const QString& text, const QString& title, MsgButtons buttons, MsgIcon icon) override;
  QString openFile(const QString& title, const QString& folder, const QString& filter) override;
  QString saveFile(const QString& title, const QString& folder, const QString& filter) override;
  QString chooseFolder(const QString& title, const QString& folder) override;
  std::optional<QColor> chooseColor(const QColor& initial) override;
  std::optional<QString> inputText(const QString& prompt, const QString& title, const QString& initial) override;

  // The window a dialog asked now belongs to: the active window; while none is active (just
  // after another dialog closed) the window of the last dialog; else a visible window that
  // stays on top, else any visible window.
  QWidget* askingWindow() const;
  // Parents `dialog` to `parent` and keeps it on top when any shown window stays on top,
  // so that it never opens beneath one.
  static void placeAbove(QWidget* dialog, QWidget* parent);

 private:
  QWidget* parentForNext();
  QPointer<QWidget> lastParent_;
};

}  // namespace vantrel
