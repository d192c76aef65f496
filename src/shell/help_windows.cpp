/*
 * Runs the Help menu's manual window and About box, and switches Qt's own texts between languages.
 * showManual finds or makes the owner's single ManualWindow, which reads the chosen language's
 * Markdown page through ManualText, a QTextBrowser whose Markdown loads pass through
 * joinWrappedJapanese before the document is built. Link clicks are handled by the window itself:
 * web addresses go to the desktop, en.md or ja.md switches the page, and a fragment scrolls to the
 * heading whose headingAnchor matches. english_ and loaded_ together decide whether setLanguage
 * reads the page again. useQtTranslations keeps at most one installed translator in a
 * function-static pointer and removes it on every call.
 */
#include "shell/help_windows.h"

#include "core/program_folder.h"
#include "platform/prompter.h"
#include "platform/screen_fit.h"
#include "shell/program_info.h"

#include <QApplication>
#include <QDesktopServices>
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTextBlock>
#include <QLibraryInfo>
#include <QTextBrowser>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>

namespace vantrel {

QString manualFolder() { return shippedFolder() + QStringLiteral("/manual"); }

QString manualFile(bool english) {
  return manualFolder() + (english ? QStringLiteral("/en.md") : QStringLiteral("/ja.md"));
}

QString headingAnchor(const QString& heading) {
  QString out;
  // Trimmed and lower-cased first, then each character goes through on its own: "Step 2: Maps!"
  // becomes "step-2-maps", and two spaces in a row give two dashes, as runs are not merged.
  for (const QChar c : heading.trimmed().toLower()) {
    if (c == QLatin1Char(' ')) out += QLatin1Char('-');
    else if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c.isMark()) out += c;
  }
  return out;
}

namespace {

// Full-width text, which Japanese writes without spaces between words.
bool wide(QChar c) {
  // Surrogate halves fall in none of these ranges, so a character outside the Basic Multilingual
  // Plane never counts as wide.
  const char16_t u = c.unicode();
  return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
         (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// The manual's pages, read as the browser reads them, with wrapped Japanese lines joined.
class ManualText : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int type, const QUrl& name) override {
    QVariant read = QTextBrowser::loadResource(type, name);
    if (type != QTextDocument::MarkdownResource) return read;
    // The base loader may return bytes, as from a file, or a string; either is made text before
    // joining.
    const QString text = read.userType() == QMetaType::QByteArray ? QString::fromUtf8(read.toByteArray()) : read.toString();
    // Returning text means the browser builds the document from the joined Markdown, not from the
    // file as stored.
    return joinWrappedJapanese(text);
  }
};

}  // namespace

QString joinWrappedJapanese(const QString& markdown) {
  const QStringList lines = markdown.split(QLatin1Char('\n'));
  QStringList out;
  bool fenced = false, joinNext = false;
  for (const QString& line : lines) {
    const QString trimmed = line.trimmed();
    // The toggle happens before the join test below, so every line inside a fence, and the fence
    // lines themselves, leave joinNext false.
    if (trimmed.startsWith(QLatin1String("```"))) fenced = !fenced;
    // Example: "用意" then "  します" chops the spaces after "用意" and appends the trimmed "します", giving
    // "用意します"; out.last() stays the line joined onto, so a paragraph wrapped over many lines
    // becomes one.
    if (joinNext && !trimmed.isEmpty() && wide(trimmed.front())) {
      QString& before = out.last();
      while (!before.isEmpty() && before.back().isSpace()) before.chop(1);
      before += trimmed;
    } else {
      out << line;
    }
    // A paragraph or list item's line that ends in a wide character may go on in the next (an
    // indented code block follows text only after a blank line); a heading is one line.
    const QString last = out.last().trimmed();
    // Worked out from the possibly merged last line, so a blank line or a heading ends the
    // joining.
    joinNext = !fenced && !last.isEmpty() && !last.startsWith(QLatin1Char('#')) && wide(last.back());
  }
  return out.join(QLatin1Char('\n'));
}

ManualWindow::ManualWindow(bool english, QWidget* owner) : QWidget(owner, Qt::Window), english_(english) {
  setObjectName(QStringLiteral("ManualWindow"));
  // Closing destroys the window, so showManual's search makes a new one next time.
  setAttribute(Qt::WA_DeleteOnClose);
  Text1 = new ManualText(this);
  Text1->setObjectName(QStringLiteral("Text1"));
  // Web addresses open in the desktop's browser; the manual's own headings scroll; the
  // other language's page opens here.
  Text1->setOpenLinks(false);
  connect(Text1, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
      QDesktopServices::openUrl(url);
      return;
    }
    // Only the file name of the path is compared, so "ja.md" and "../manual/ja.md#x" switch alike.
    const QString file = QFileInfo(url.path()).fileName();
    if (file == QLatin1String("en.md") || file == QLatin1String("ja.md")) {
      english_ = file == QLatin1String("en.md");
      // Without clearing loaded_, setLanguage would see the language it was just given as
      // unchanged and skip the read.
      loaded_ = false;
      setLanguage(english_);
    }
    // A fragment with no matching heading leaves the view where it was.
    if (url.hasFragment()) showHeading(url.fragment());
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Text1);
  resize(820, 760);
  setLanguage(english);
}

void ManualWindow::setLanguage(bool english) {
  setWindowTitle(english ? QStringLiteral("Vantrel manual") : QStringLiteral("Vantrel マニュアル"));
  // The title is set on every call; the page is read on the first call and on a change of
  // language.
  if (loaded_ && english == english_) return;
  english_ = english;
  loaded_ = true;
  // Read through its address, so the pictures are found beside the page.
  Text1->setSource(QUrl::fromLocalFile(manualFile(english)), QTextDocument::MarkdownResource);
}

bool ManualWindow::showHeading(const QString& anchor) {
  // Blocks are walked in order, so with two headings of the same anchor the first wins.
  for (QTextBlock b = Text1->document()->begin(); b.isValid(); b = b.next()) {
    if (b.blockFormat().headingLevel() == 0 || headingAnchor(b.text()) != anchor) continue;
    QTextCursor at(b);
    Text1->setTextCursor(at);
    // The heading at the top of the view, not merely somewhere in it.
    Text1->verticalScrollBar()->setValue(static_cast<int>(Text1->document()->documentLayout()->blockBoundingRect(b).top()));
    return true;
  }
  return false;
}

ManualWindow* showManual(QWidget* owner, bool english) {
  // The owner's direct child is reused whatever its language; setLanguage below switches it.
  ManualWindow* shown = owner->findChild<ManualWindow*>(QString(), Qt::FindDirectChildrenOnly);
  // Checked before any reuse, so a missing page gives the message and nullptr even while a window
  // is open.
  if (!QFile::exists(manualFile(english))) {
    prompter().message(english ? QStringLiteral("The manual is not installed:\n%1").arg(manualFile(english))
                               : QStringLiteral("マニュアルがインストールされていません:\n%1").arg(manualFile(english)),
                       QStringLiteral("Vantrel"), MsgButtons::Ok, MsgIcon::Warning);
    return nullptr;
  }
  if (!shown) {
    shown = new ManualWindow(english, owner);
    // On the owner's screen, over the owner: a window manager may put it below the edge.
    fitToScreen(shown, true);
  }
  shown->setLanguage(english);
  shown->show();
  shown->raise();
  shown->activateWindow();
  return shown;
}

QString aboutText(bool english) {
  return QStringLiteral("Vantrel %1\n\n%2\n\n%3\n\n%4")
      .arg(programVersion(),
           english ? QStringLiteral("Geological field mapping on scanned topographic maps.")
                   : QStringLiteral("地形図上で地質調査のデータを整理するプログラムです。"),
           programLicence(english),
           (english ? QStringLiteral("Built with Qt %1, running on Qt %2.") : QStringLiteral("Qt %1 で作成、Qt %2 で動作中。"))
               .arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion())));
}

void showAbout(bool english) {
  prompter().message(aboutText(english), english ? QStringLiteral("About Vantrel") : QStringLiteral("Vantrel について"),
                     MsgButtons::Ok, MsgIcon::Information);
}

bool useQtTranslations(bool japanese) {
  // Holds the one translator this function installed, so the next call can remove and delete it.
  static QTranslator* installed = nullptr;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  // The old translator is already gone, so English leaves Qt's built-in texts; a failed Japanese
  // load also leaves none installed.
  if (!japanese) return true;
  auto* t = new QTranslator;
  // Searches Qt's translations folder for qtbase files named after the Japanese locale, such as
  // qtbase_ja_JP.qm, then qtbase_ja.qm.
  if (!t->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return false;
  }
  QCoreApplication::installTranslator(t);
  installed = t;
  return true;
}

}  // namespace vantrel
