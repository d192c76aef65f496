#include "shell/help_windows.h"

#include "core/program_folder.h"
#include "platform/prompter.h"
#include "shell/program_info.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLibraryInfo>
#include <QTextBrowser>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>

namespace vantrel {

QString manualFile() { return shippedFolder() + QStringLiteral("/manual/README.md"); }

ManualWindow::ManualWindow(bool english, QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("ManualWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  Text1 = new QTextBrowser(this);
  Text1->setObjectName(QStringLiteral("Text1"));
  // Web addresses open in the desktop's browser; the manual's own anchors scroll; links to
  // files of the source tree lead nowhere here and are left alone.
  Text1->setOpenLinks(false);
  connect(Text1, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) QDesktopServices::openUrl(url);
    else if (url.hasFragment() && url.path().isEmpty()) Text1->scrollToAnchor(url.fragment());
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Text1);
  QFile f(manualFile());
  if (f.open(QIODevice::ReadOnly)) Text1->setMarkdown(QString::fromUtf8(f.readAll()));
  resize(820, 640);
  setLanguage(english);
}

void ManualWindow::setLanguage(bool english) {
  setWindowTitle(english ? QStringLiteral("Vantrel manual") : QStringLiteral("Vantrel マニュアル"));
}

ManualWindow* showManual(QWidget* owner, bool english) {
  ManualWindow* shown = owner->findChild<ManualWindow*>(QString(), Qt::FindDirectChildrenOnly);
  if (!QFile::exists(manualFile())) {
    prompter().message(english ? QStringLiteral("The manual is not installed:\n%1").arg(manualFile())
                               : QStringLiteral("マニュアルがインストールされていません:\n%1").arg(manualFile()),
                       QStringLiteral("Vantrel"), MsgButtons::Ok, MsgIcon::Warning);
    return nullptr;
  }
  if (!shown) shown = new ManualWindow(english, owner);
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
  static QTranslator* installed = nullptr;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  if (!japanese) return true;
  auto* t = new QTranslator;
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
