#pragma once
// The one seam for message boxes and file, folder, colour and text dialogs. The program
// installs the Qt one (platform/prompter.h) at start; tests install a scripted one that
// answers and records what was asked. It lives here so that any layer may ask.
#include <QColor>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace vantrel {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgAnswer { Ok, Cancel, Yes, No };

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual MsgAnswer message(const QString& text, const QString& title = QString(),
                            MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::Information) = 0;
  // File dialogs return "" when cancelled. `filter` is in Qt's form ("Images (*.bmp *.jpg)").
  virtual QString openFile(const QString& title, const QString& folder, const QString& filter) = 0;
  // A save dialog's answer carries the filter's extension when the user typed none
  // (withFilterExtension below).
  virtual QString saveFile(const QString& title, const QString& folder, const QString& filter) = 0;
  virtual QString chooseFolder(const QString& title, const QString& folder) = 0;
  virtual std::optional<QColor> chooseColor(const QColor& initial) = 0;
  // A line of text; nullopt when cancelled.
  virtual std::optional<QString> inputText(const QString& prompt, const QString& title,
                                           const QString& initial) = 0;
};

// The prompter in use: the one installed, else the default.
Prompter& prompter();
// Installs `p` (not owned); nullptr restores the default.
void setPrompter(Prompter* p);
// The default (not owned): the program sets the Qt one at start. Without one, a message
// gets its first button and every dialog is cancelled, so nothing ever blocks.
void setDefaultPrompter(Prompter* p);

// The extension a save dialog's filter names: the first pattern of its first filter
// ("CSV (*.CSV *.csv);;All (*)" gives ".CSV"); "" for "*", "*.*" or no pattern.
QString filterExtension(const QString& filter);
// A save dialog's answer with the extension of `filter` added when the name the user typed
// has none ("track" becomes "track.NME"); a name with an extension, or "", stays as it is.
QString withFilterExtension(const QString& path, const QString& filter);

// Names for a message, one a line: the first 15, then the count of all of them when there are
// more, in the message's language ("... (30 in all)", "... (全 30 件)").
QString messageList(const QStringList& items, bool english);

// Answers from queues filled by a test and records every question. With an empty queue a
// message gets its first button (Ok or Yes) and every dialog is cancelled.
class ScriptedPrompter : public Prompter {
 public:
  struct Asked {
    QString kind;  // "message", "openFile", "saveFile", "chooseFolder", "chooseColor", "inputText"
    QString text;  // the message or prompt
    QString title;
    MsgButtons buttons = MsgButtons::Ok;
    QString folder;  // where a file or folder dialog starts
  };
  std::deque<MsgAnswer> messageAnswers;
  std::deque<QString> fileAnswers;  // for openFile, saveFile and chooseFolder
  std::deque<std::optional<QColor>> colorAnswers;
  std::deque<std::optional<QString>> textAnswers;
  std::vector<Asked> asked;

  MsgAnswer message(const QString& text, const QString& title, MsgButtons buttons, MsgIcon icon) override;
  QString openFile(const QString& title, const QString& folder, const QString& filter) override;
  QString saveFile(const QString& title, const QString& folder, const QString& filter) override;
  QString chooseFolder(const QString& title, const QString& folder) override;
  std::optional<QColor> chooseColor(const QColor& initial) override;
  std::optional<QString> inputText(const QString& prompt, const QString& title, const QString& initial) override;

  // The texts of every message asked so far.
  QStringList messages() const;
};

}  // namespace vantrel
