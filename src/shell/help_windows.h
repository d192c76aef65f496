#pragma once
// Our own Help menu's windows: the manual (the README shipped with the program, rendered)
// and the About box (version, licence). Captions in both languages.
#include <QWidget>

class QTextBrowser;

namespace vantrel {

// Where the shipped manual lies: manual/README.md in the shipped folder (share/vantrel of
// an installed program, the build's bin/ otherwise).
QString manualFile();

class ManualWindow : public QWidget {
  Q_OBJECT
 public:
  ManualWindow(bool english, QWidget* owner);
  void setLanguage(bool english);
  QTextBrowser* Text1 = nullptr;
};

// The manual window of `owner` (it closes with it), made or raised; nullptr (after a
// message) when the manual is not there.
ManualWindow* showManual(QWidget* owner, bool english);

// The About box through the prompter: name, version, licence, Qt's version.
void showAbout(bool english);
// The About box's text.
QString aboutText(bool english);

// Qt's own texts (the buttons of message boxes, file dialogs) in the program's language:
// Qt's Japanese translation installed for Japanese, removed for English. False when the
// Japanese was asked for and Qt's translation is not installed (qt6-translations-l10n).
bool useQtTranslations(bool japanese);

}  // namespace vantrel
