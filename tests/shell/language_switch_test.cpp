// A language chosen in the running program shows every caption a fresh start in that
// language shows, and the Language Set menu ticks the language in force.
#include "shell_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>
#include <QWindow>

using namespace vantrel;

namespace {

class LanguageSwitch : public test::ShellTest {};

// A stable name for every object under the window: object names where given, else the
// class and the place among its siblings.
QString pathOf(const QObject* o, const QObject* root) {
  QStringList parts;
  for (; o && o != root; o = o->parent()) {
    QString part = o->objectName();
    if (part.isEmpty() && o->parent()) {
      part = QString::fromLatin1(o->metaObject()->className()) + QLatin1Char('#') +
             QString::number(o->parent()->children().indexOf(const_cast<QObject*>(o)));
    }
    parts.prepend(part);
  }
  return parts.join(QLatin1Char('/'));
}

// What the user can read or reach on the main window: texts, titles, tool tips, tab texts,
// and which controls and menu items are shown and enabled.
QMap<QString, QString> captionsOf(frm_main& m) {
  QMap<QString, QString> out;
  out[QStringLiteral("window title")] = m.windowTitle();
  QList<QObject*> all = m.findChildren<QObject*>();
  for (QObject* o : all) {
    const QString at = pathOf(o, &m);
    if (auto* w = qobject_cast<QWidget*>(o)) {
      out[at + QStringLiteral(" tip")] = w->toolTip();
      out[at + QStringLiteral(" hidden")] = w->isHidden() ? QStringLiteral("yes") : QStringLiteral("no");
      out[at + QStringLiteral(" enabled")] = w->isEnabled() ? QStringLiteral("yes") : QStringLiteral("no");
      if (auto* b = qobject_cast<QAbstractButton*>(o)) out[at + QStringLiteral(" text")] = b->text();
      if (auto* l = qobject_cast<QLabel*>(o)) out[at + QStringLiteral(" text")] = l->text();
      if (auto* g = qobject_cast<QGroupBox*>(o)) out[at + QStringLiteral(" title")] = g->title();
      if (auto* t = qobject_cast<QTabBar*>(o))
        for (int i = 0; i < t->count(); ++i) out[at + QStringLiteral(" tab %1").arg(i)] = t->tabText(i);
    } else if (auto* a = qobject_cast<QAction*>(o)) {
      out[at + QStringLiteral(" text")] = a->text();
      out[at + QStringLiteral(" tip")] = a->toolTip();
      out[at + QStringLiteral(" visible")] = a->isVisible() ? QStringLiteral("yes") : QStringLiteral("no");
      out[at + QStringLiteral(" enabled")] = a->isEnabled() ? QStringLiteral("yes") : QStringLiteral("no");
      if (a->isCheckable()) out[at + QStringLiteral(" ticked")] = a->isChecked() ? QStringLiteral("yes") : QStringLiteral("no");
    }
  }
  return out;
}

// The differences of two caption maps, one line each.
QStringList differences(const QMap<QString, QString>& want, const QMap<QString, QString>& got) {
  QStringList out;
  for (auto it = want.begin(); it != want.end(); ++it) {
    if (!got.contains(it.key())) out << it.key() + QStringLiteral(": missing");
    else if (got[it.key()] != it.value())
      out << it.key() + QStringLiteral(": \"") + got[it.key()] + QStringLiteral("\", a fresh start shows \"") +
                 it.value() + QLatin1Char('"');
  }
  for (auto it = got.begin(); it != got.end(); ++it)
    if (!want.contains(it.key())) out << it.key() + QStringLiteral(": not on a fresh start");
  return out;
}

// A left click at a widget's point, sent to the window it is shown in.
void clickIn(QWidget* w, QPoint at) {
  QWidget* top = w->window();
  ASSERT_TRUE(top->windowHandle()) << "not shown: " << w->objectName().toStdString();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, at));
}

// File > Language Set > the language's item, chosen with the mouse as a user does.
void chooseByMenu(frm_main& m, QAction* language) {
  QMenuBar* bar = m.menuBar();
  clickIn(bar, bar->actionGeometry(m.menu_file->menuAction()).center());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m.menu_file));
  clickIn(m.menu_file, m.menu_file->actionGeometry(m.menu_Language->menuAction()).center());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m.menu_Language));
  clickIn(m.menu_Language, m.menu_Language->actionGeometry(language).center());
  QApplication::processEvents();
}

const char* const kLanguages[] = {"English", "Japanese"};

}  // namespace

TEST_F(LanguageSwitch, EveryCaptionEqualsAFreshStart) {
  for (const char* from : kLanguages) {
    const QString to = QString::fromLatin1(from) == QLatin1String("English") ? QStringLiteral("Japanese")
                                                                          : QStringLiteral("English");
    SCOPED_TRACE(std::string(from) + " to " + to.toStdString());
    writeText("Language.set", to.toLatin1() + "\r\n");
    frm_main& fresh = start();
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    const QMap<QString, QString> want = captionsOf(fresh);

    writeText("Language.set", QByteArray(from) + "\r\n");
    frm_main& m = start();
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    chooseByMenu(m, to == QLatin1String("English") ? m.menu_English : m.menu_Japanese);
    ASSERT_EQ(programState().language_mode, to);
    const QStringList diff = differences(want, captionsOf(m));
    EXPECT_TRUE(diff.isEmpty()) << diff.join(QLatin1Char('\n')).toStdString();
  }
}

TEST_F(LanguageSwitch, TheMenuTicksTheLanguageInForce) {
  struct Case {
    QByteArray file;
    bool english, japanese;
  };
  for (const Case& c : {Case{"English\r\n", true, false}, Case{"Japanese\r\n", false, true}, Case{"", true, false},
                        Case{"Deutsch\r\n", true, false}}) {
    SCOPED_TRACE(c.file.toStdString());
    writeText("Language.set", c.file);
    frm_main& m = start();
    EXPECT_EQ(m.menu_English->isChecked(), c.english);
    EXPECT_EQ(m.menu_Japanese->isChecked(), c.japanese);
  }
  writeText("Language.set", "English\r\n");
  frm_main& m = start();
  m.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
  chooseByMenu(m, m.menu_Japanese);
  EXPECT_TRUE(m.menu_Japanese->isChecked());
  EXPECT_FALSE(m.menu_English->isChecked());
  chooseByMenu(m, m.menu_English);
  EXPECT_TRUE(m.menu_English->isChecked());
  EXPECT_FALSE(m.menu_Japanese->isChecked());
}
