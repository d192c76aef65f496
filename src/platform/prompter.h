#pragma once
// The Qt implementation of the dialog seam: real message boxes and file, folder, colour
// and text dialogs.
#include "core/prompter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QFontMetrics>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vantrel {

// Where a file or folder dialog opens: the folder asked for, or the home folder when none
// is given (Qt would take the working folder, which may be a source tree).
QString dialogStartFolder(const QString& folder);

// Sets up a file dialog as every dialog of the program is: Qt's own; a save dialog adds the
// chosen filter's extension to a name typed without one (never a second one).
void prepareFileDialog(QFileDialog& dialog, QFileDialog::AcceptMode accept, QFileDialog::FileMode mode);

// Whether message boxes name their buttons in Japanese ("はい", "いいえ", "キャンセル"), asked
// when each box opens; the main window tells it the program's language. Unset: English.
void setJapaneseButtons(std::function<bool()> japanese);
// The caption of a message box's button in the language asked for.
QString buttonCaption(QMessageBox::StandardButton button, bool japanese);

// A message's text as a box shows it on a screen whose text room is `room`: long unbroken
// runs (paths) get break opportunities. A text taller than the room is shown as its first
// lines (through a line ending with a colon, else the first line) and the rest as `details`,
// which the box shows open as a scrolling list above its buttons; a first line alone taller
// than half the room is cut to what fits with "…", and `details` is then the whole text.
struct FittedMessage {
  QString shown;
  QString details;
};
FittedMessage fitMessage(const QString& text, const QFontMetrics& metrics, const QSize& room);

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
