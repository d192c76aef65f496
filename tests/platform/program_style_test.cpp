#include "platform/program_style.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QProxyStyle>
#include <QStyle>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vantrel {
namespace {

// Whether an image format plugin is mapped into this process.
bool imagePluginLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

QImage pixels(const QIcon& icon, const QSize& size, QIcon::Mode mode) { return icon.pixmap(size, 1.0, mode).toImage(); }

// The style changes no picture: the extension button's icon, taken when drawn, is the
// platform style's own at every size and mode, and the other icons are its own as well.
TEST(ProgramStyle, IconsAreThePlatformStylesOwn) {
  useProgramStyle();
  QStyle* style = QApplication::style();
  ASSERT_TRUE(isProgramStyle(style));
  useProgramStyle();
  EXPECT_EQ(QApplication::style(), style) << "made once";
  QStyle* base = static_cast<QProxyStyle*>(style)->baseStyle();
  for (const QStyle::StandardPixmap which :
       {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton, QStyle::SP_MessageBoxWarning}) {
    const QIcon ours = style->standardIcon(which), theirs = base->standardIcon(which);
    ASSERT_FALSE(ours.isNull()) << which;
    EXPECT_EQ(ours.availableSizes(), theirs.availableSizes()) << which;
    for (const QSize size : {QSize(8, 8), QSize(16, 16), QSize(13, 27), QSize(64, 64)})
      for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
        EXPECT_EQ(pixels(ours, size, mode), pixels(theirs, size, mode)) << which << " " << size.width() << "x" << size.height();
    EXPECT_EQ(ours.actualSize(QSize(32, 32)), theirs.actualSize(QSize(32, 32))) << which;
    // Copied before it was drawn, it still draws.
    const QIcon copy = style->standardIcon(which);
    QIcon second(copy);
    EXPECT_EQ(pixels(second, QSize(16, 16), QIcon::Normal), pixels(theirs, QSize(16, 16), QIcon::Normal)) << which;
  }
}

// A main window with its menu bar, made in a process of its own (this test run again): with
// the program's style no image format plugin is loaded; with Qt's own, the menu bar loads
// them all (what the style spares the start).
TEST(ProgramStyle, AMenuBarLoadsNoImagePlugin) {
  const QByteArray child = qgetenv("VANTREL_TEST_STYLE_CHILD");
  if (!child.isEmpty()) {
    if (child == "program") useProgramStyle();
    {
      QMainWindow w;
      w.menuBar()->addMenu(QStringLiteral("File"));
      w.resize(400, 300);
    }
    std::printf("%s\n", imagePluginLoaded() ? "loaded" : "none");
    std::fflush(stdout);
    std::_Exit(0);
  }
  for (const char* which : {"program", "qt"}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTREL_TEST_STYLE_CHILD"), QString::fromLatin1(which));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ProgramStyle.AMenuBarLoadsNoImagePlugin")});
    ASSERT_TRUE(p.waitForFinished(60000)) << which;
    const QByteArray said = p.readAllStandardOutput();
    const bool program = QByteArray(which) == "program";
    EXPECT_TRUE(said.contains(program ? "none\n" : "loaded\n")) << which << ": " << said.toStdString();
  }
}

}  // namespace
}  // namespace vantrel
