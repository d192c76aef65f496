#pragma once
// Our own Help menu's windows: the user's manual (Markdown with its pictures, in the
// program's language) and the About box (version, licence). Captions in both languages.
#include <QWidget>

class QTextBrowser;

namespace vantrel {

// The folder of the shipped manual: manual/ in the shipped folder (share/vantrel of an
// installed program, the build's bin/ otherwise), holding en.md, ja.md and pictures/.
QString manualFolder();
// The manual's page in one language.
QString manualFile(bool english);

// The anchor a Markdown heading is linked by: lower case, spaces as "-", punctuation
// other than "-" and "_" dropped, letters of any script kept ("## 最初の地図" -> "最初の地図").
QString headingAnchor(const QString& heading);

// The manual's Markdown as the window shows it: a line break between two Japanese
// characters (kana, kanji, their punctuation and full-width forms) joins the two lines with
// nothing between them, as Markdown would put a space there ("用意\nします" is "用意します").
// Japanese paragraphs may so be wrapped anywhere in the source. Code blocks stay as written.
QString joinWrappedJapanese(const QString& markdown);

class ManualWindow : public QWidget {
  Q_OBJECT
 public:
  ManualWindow(bool english, QWidget* owner);
  // The title and the page follow the language; the page is read again only when it changes.
  void setLanguage(bool english);
  // Scrolls to the heading whose anchor is `anchor`; false when none has it.
  bool showHeading(const QString& anchor);
  QTextBrowser* Text1 = nullptr;

 private:
  bool english_ = true;
  bool loaded_ = false;
};

// The manual window of `owner` (it closes with it), made or raised, placed on the owner's
// screen; nullptr (after a message) when the manual is not there.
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
