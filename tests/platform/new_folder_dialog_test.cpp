// The real prompter's folder dialog for a folder that may be new: the user types a name into
// the dialog's name box and presses Enter or clicks Choose. A new name in a folder that exists
// is taken as it is (the caller makes the folder), an existing folder too; a name under a
// folder that is not there is not taken (Choose stays greyed, Enter is refused).
#include "platform/new_folder_dialog.h"
#include "platform/prompter.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

// Asks through the real prompter, types `name` into the dialog and presses Enter or clicks
// Choose, as a user does; a message the dialog shows instead is closed and the dialog
// cancelled, and so is a dialog whose Choose is greyed.
QString typeIntoFolderDialog(const QString& start, const QString& name, bool byChoose, bool* refused, bool* greyed) {
  QtPrompter real;
  setPrompter(&real);
  *refused = false;
  *greyed = false;
  QTimer poll;
  bool pressing = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      *refused = true;
      box->accept();
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog || !dialog->isVisible()) return;
    if (*refused) {
      dialog->reject();
      return;
    }
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return;
    if (edit->text() != name) {
      edit->setText(name);
      return;
    }
    // Pressed after this slot returns: the timer does not fire again inside its own slot,
    // so a message the key opens would otherwise wait for ever.
    if (pressing) return;
    pressing = true;
    QPushButton* choose = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open);
    if (byChoose && !choose->isEnabled()) {
      *greyed = true;
      dialog->reject();
      return;
    }
    QTimer::singleShot(0, edit, [edit, choose, byChoose, &pressing] {
      if (byChoose) QTest::mouseClick(choose, Qt::LeftButton);
      else QTest::keyClick(edit, Qt::Key_Return);
      pressing = false;
    });
  });
  poll.start(10);
  const QString chosen = chooseNewFolder(QStringLiteral("The folder for the field"), start);
  setPrompter(nullptr);
  return chosen;
}

TEST(NewFolderDialog, ANewFolderIsTakenByItsName) {
  test::TempHome home;
  const QString survey = home.file(QStringLiteral("survey"));
  ASSERT_TRUE(QDir().mkpath(survey + QStringLiteral("/old")));
  struct Case {
    const char* typed;
    QString expected;  // "" when the dialog does not take it
  };
  const Case cases[] = {
      {"field_may", survey + QStringLiteral("/field_may")},
      {"old", survey + QStringLiteral("/old")},
      {"no_such/field", QString()},
  };
  for (const bool byChoose : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.typed) + (byChoose ? ", Choose clicked" : ", Enter pressed"));
      bool refused = false, greyed = false;
      const QString chosen = typeIntoFolderDialog(survey, QString::fromUtf8(c.typed), byChoose, &refused, &greyed);
      EXPECT_EQ(chosen, c.expected);
      EXPECT_EQ(refused, !byChoose && c.expected.isEmpty());
      EXPECT_EQ(greyed, byChoose && c.expected.isEmpty()) << "Choose greyed";
      EXPECT_FALSE(QFileInfo::exists(survey + QStringLiteral("/field_may"))) << "the dialog made the folder itself";
    }
  }
}

}  // namespace
