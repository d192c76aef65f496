#pragma once
// The small editor window of our own for a text file (a point's memo) when the desktop has
// no program for it and no $VISUAL/$EDITOR can be started: the text, Save and Close. The
// file is code page 932 with CR LF, saved atomically.
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vantrel {

class TextNoteWindow : public QWidget {
  Q_OBJECT
 public:
  // A window of its own above `above` (the window that asked), which hiding that window
  // neither hides nor closes.
  TextNoteWindow(const QString& path, bool english, QWidget* above = nullptr);
  QString path() const { return path_; }

  QLabel* Reason = nullptr;
  QPlainTextEdit* Text1 = nullptr;
  QPushButton* SaveButton = nullptr;
  QPushButton* CloseButton = nullptr;

  // Writes the text; false (after saying why) when it was not written.
  bool save();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QString path_;
  bool english_;
};

// The window for `path`, made or raised when it is open already, shown and active; a new one
// is kept above the window `above` (the one that asked, such as the photo window).
TextNoteWindow* showTextNoteWindow(const QString& path, bool english, QWidget* above = nullptr);

}  // namespace vantrel
