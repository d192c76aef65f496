#pragma once
// The harness of the journeys: a fresh program folder and data folder, the real main window
// started offscreen and shown, and a user's hands. Every mouse and key event goes to the
// top-level window the user sees, at the place of the control (as the window system would
// deliver it); dialogs are answered through the scripted prompter. A step that cannot be
// done as a user would (a control hidden, covered or disabled) stops the journey saying so.
#include "shell/frm_main.h"
#include "support/test_env.h"

#include <QByteArray>
#include <QImage>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

class QComboBox;
class QListWidget;
class QTabBar;

namespace vantrel::journey {

// The files under a folder, relative name to bytes.
using Tree = std::map<QString, QByteArray>;
Tree treeOf(const QString& root);
// What differs between two trees, sorted: "+name" added, "~name" changed, "-name" removed.
QStringList changes(const Tree& before, const Tree& after);
// The lines of a CR LF file as code page 932 text; "" for a missing file.
QStringList cp932Lines(const QString& path);

class Journey : public ::testing::Test {
 protected:
  Journey();
  ~Journey() override;

  test::TempHome home;  // the program folder (VANTREL_HOME) and the dialogs' answers
  QTemporaryDir dataDir;
  std::unique_ptr<frm_main> main;

  QString program(const QString& name) const { return home.file(name); }
  QString data(const QString& name = QString()) const;
  // The point file of the data folder.
  QString pointFile(const QString& name) const { return data(QStringLiteral("chisou_men/") + name); }

  // ---- the program
  // A new start of the program: fresh program-wide state, the main window shown and active.
  frm_main& startProgram();
  // The close button of a window's title bar (the window system's close request).
  void closeByTitleBar(QWidget* top);
  // The program ended through the main window's title bar, its window gone.
  void endProgram();
  // A task window of the registry, once it has been opened.
  template <typename W>
  W* taskWindow(const char* name) {
    return qobject_cast<W*>(main->windows().window(QString::fromLatin1(name), false));
  }

  // ---- hands (all events to the top-level window that shows the control)
  void click(QWidget* control, Qt::MouseButton button = Qt::LeftButton, std::optional<QPoint> at = std::nullopt);
  void doubleClick(QWidget* control, QPoint at);
  // A press at `from`, the pointer moved in steps to `to` with the button held, a release.
  void drag(QWidget* control, QPoint from, QPoint to);
  // Clicks into a text box (or an editable list), selects what it holds and types `text`.
  void typeInto(QWidget* box, const QString& text);
  void pressKey(QWidget* anyControl, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
  void chooseRow(QListWidget* list, const QString& text);
  void doubleClickRow(QListWidget* list, const QString& text);
  void chooseTab(QTabBar* tabs, int index);
  // A choice of a drop-down list as the user makes it: the list opened by a click, the item
  // clicked in the list that opens.
  void chooseItem(QComboBox* combo, int index);
  // An item of a menu of the main window's menu bar (a submenu path is given outermost first).
  void chooseMenu(const QList<QMenu*>& path, QAction* item);
  // An item of a popup menu that is showing.
  void choosePopupItem(QMenu* popup, QAction* item);
  // The canvas pixel of a map position (degrees x 100000) on the open sheet.
  QPoint canvasPixel(double lon, double lat) const;

  // ---- what the user reads
  // Messages shown since the last call.
  QStringList newMessages();
  // The map as shown.
  QImage canvas() const;
  // Pixels that differ between two pictures within `radius` of `at`.
  static int changedNear(const QImage& a, const QImage& b, QPoint at, int radius);

  // ---- dialogs answered before the step that opens them
  void answerFolder(const QString& folder) { home.prompter.fileAnswers.push_back(folder); }
  void answerFile(const QString& file) { home.prompter.fileAnswers.push_back(file); }
  void answerMessage(MsgAnswer a) { home.prompter.messageAnswers.push_back(a); }
  void answerText(const QString& text) { home.prompter.textAnswers.push_back(text); }

  // ---- whole folders, for "nothing else changed"
  Tree everything() const;  // program folder and data folder ("home/..", "data/..")

 private:
  QWidget* ready(QWidget* control);
  // The place of `local` in `top`, when that point of the control is inside it and not covered.
  QPoint uncovered(QWidget* control, QWidget* top, QPoint local);
  void activate(QWidget* top);
  int seen_ = 0;
};

// Stops a journey at a step the user could not do.
[[noreturn]] void stepFailed(const QString& why);

// Pixels of a picture that are not white, every second row and column: enough to tell a
// drawing that gained or lost lines.
int inkedPixels(const QImage& img);

}  // namespace vantrel::journey
