/*
 * Drives the program's windows as a user would: every click, drag and key goes to the top-level
 * QWindow only after the control is checked to be shown, enabled, in a window brought to the front
 * and not covered at the target point, and events are processed afterwards so the program reacts
 * before the next step. A failed check records a test failure and throws, ending the journey.
 * Journey owns the main window and resets program state on each start and on destruction. Prompter
 * messages are handed out once each through newMessages. Snapshots of the home and data folders
 * can be compared to name the files added, changed or removed.
 */
#include "journey.h"

#include "core/cp932.h"
#include "platform/twips.h"
#include "points/point_table.h"
#include "state/program_state.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <stdexcept>

namespace vantrel::journey {

namespace {

// Unnamed widgets fall back to their class name so failure texts still name something; null gives
// "(none)", which is what uncovered passes when childAt finds no widget.
QString nameOf(const QWidget* w) {
  if (!w) return QStringLiteral("(none)");
  QString n = w->objectName();
  if (n.isEmpty()) n = QString::fromLatin1(w->metaObject()->className());
  return n;
}

// Input is sent to the native window, so a top widget that has none cannot take clicks or keys and
// the step stops.
QWindow* windowOf(QWidget* top) {
  QWindow* win = top->windowHandle();
  if (!win) stepFailed(QStringLiteral("%1 has no window of its own").arg(nameOf(top)));
  return win;
}

// Processes the events pending now, once; it does not wait for timers that fire later.
void settle() { QCoreApplication::processEvents(); }

}  // namespace

// Samples every second pixel in each direction, a quarter of the image (a 10x10 image gives 25
// samples), and counts those that are not white, ignoring alpha.
int inkedPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2) n += (img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

// The failure is recorded with its reason before the throw, so the steps after it, which depend on
// this one, never run.
void stepFailed(const QString& why) {
  ADD_FAILURE() << why.toStdString();
  throw std::runtime_error(why.toStdString());
}

// Keys are paths relative to root, the slash after root stripped; a file that cannot be opened
// still appears, with placeholder bytes, so it is not mistaken for a removed file.
Tree treeOf(const QString& root) {
  Tree out;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    out[path.mid(root.size() + 1)] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  }
  return out;
}

// Marks "+" for new, "~" for changed bytes, "-" for gone; the result is sorted as whole strings,
// so for one name "+a" comes before "-a" and "~a".
QStringList changes(const Tree& before, const Tree& after) {
  QStringList out;
  for (const auto& [name, bytes] : after) {
    const auto old = before.find(name);
    if (old == before.end()) out << QStringLiteral("+") + name;
    else if (old->second != bytes) out << QStringLiteral("~") + name;
  }
  for (const auto& [name, bytes] : before)
    if (!after.count(name)) out << QStringLiteral("-") + name;
  out.sort();
  return out;
}

// Splits only on CRLF and drops a single trailing empty piece, so "a\r\nb\r\n" gives two lines and
// an empty file gives none.
QStringList cp932Lines(const QString& path) {
  QStringList out = fromCp932(test::fileBytes(path)).split(QStringLiteral("\r\n"));
  if (!out.isEmpty() && out.back().isEmpty()) out.removeLast();
  return out;
}

Journey::Journey() = default;

Journey::~Journey() {
  // A journey that stopped half-way may leave windows open: close them before the state goes.
  main.reset();
  resetProgramState();
}

// An empty name gives the data folder itself.
QString Journey::data(const QString& name) const {
  return name.isEmpty() ? dataDir.path() : dataDir.path() + QLatin1Char('/') + name;
}

// The old window is destroyed before the state is reset, the same order as the destructor; the
// window must be exposed and active before any step clicks into it.
frm_main& Journey::startProgram() {
  main.reset();
  resetProgramState();
  // A new start is a new process: nothing of the last test's or the last run's point table.
  pointTable().clear();
  main = std::make_unique<frm_main>();
  main->show();
  if (!QTest::qWaitForWindowExposed(main.get())) stepFailed(QStringLiteral("the main window was never shown"));
  activate(main.get());
  return *main;
}

// Closing through the QWindow is what the title bar's button does, so the widget's own close
// handling runs and may keep it open; callers check visibility when that matters, as endProgram
// does.
void Journey::closeByTitleBar(QWidget* top) {
  windowOf(top)->close();
  settle();
}

void Journey::endProgram() {
  closeByTitleBar(main.get());
  if (main->isVisible()) stepFailed(QStringLiteral("the main window stayed open after its close button"));
  main.reset();
  settle();
}

void Journey::activate(QWidget* top) {
  // A popup takes the clicks without being activated.
  if (top->windowType() == Qt::Popup || QApplication::activeWindow() == top) return;
  top->activateWindow();  // what the window system does when the user clicks into a window
  if (!QTest::qWaitForWindowActive(top, 5000))
    stepFailed(QStringLiteral("%1 could not be brought to the front").arg(nameOf(top)));
}

QWidget* Journey::ready(QWidget* control) {
  if (!control) stepFailed(QStringLiteral("the control does not exist"));
  if (!control->isVisible()) stepFailed(QStringLiteral("%1 is not shown").arg(nameOf(control)));
  if (!control->isEnabled()) stepFailed(QStringLiteral("%1 is greyed").arg(nameOf(control)));
  QWidget* top = control->window();
  activate(top);
  return top;
}

// Returns the point in top's coordinates. The widget found there must be the control or inside it;
// when nothing is found, the point passes only if the control is the top window itself.
QPoint Journey::uncovered(QWidget* control, QWidget* top, QPoint local) {
  if (!control->rect().contains(local))
    stepFailed(QStringLiteral("(%1, %2) lies outside %3").arg(local.x()).arg(local.y()).arg(nameOf(control)));
  const QPoint pos = control->mapTo(top, local);
  QWidget* hit = top->childAt(pos);
  if (hit ? !(hit == control || control->isAncestorOf(hit)) : control != top)
    stepFailed(QStringLiteral("%1 is covered by %2 at (%3, %4)").arg(nameOf(control), nameOf(hit)).arg(pos.x()).arg(pos.y()));
  return pos;
}

// Without a point, the control's centre is clicked.
void Journey::click(QWidget* control, Qt::MouseButton button, std::optional<QPoint> at) {
  QWidget* top = ready(control);
  const QPoint pos = uncovered(control, top, at.value_or(control->rect().center()));
  QTest::mouseClick(windowOf(top), button, Qt::NoModifier, pos);
  settle();
}

void Journey::doubleClick(QWidget* control, QPoint at) {
  QWidget* top = ready(control);
  QTest::mouseDClick(windowOf(top), Qt::LeftButton, Qt::NoModifier, uncovered(control, top, at));
  settle();
}

void Journey::drag(QWidget* control, QPoint from, QPoint to) {
  QWidget* top = ready(control);
  QWindow* win = windowOf(top);
  // The drag may end beyond the control, but it starts on a part the user can see.
  QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, uncovered(control, top, from));
  // Eight moves in equal steps: from (0,0) to (80,40) passes (10,5), (20,10) up to (80,40); only
  // the start point is checked for cover.
  for (int i = 1; i <= 8; ++i) {
    const QPoint p = from + (to - from) * i / 8;
    QTest::mouseMove(win, control->mapTo(top, p));
  }
  QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, control->mapTo(top, to));
  settle();
}

void Journey::pressKey(QWidget* anyControl, Qt::Key key, Qt::KeyboardModifiers mods) {
  QWidget* top = ready(anyControl);
  QTest::keyClick(windowOf(top), key, mods);
  settle();
}

// After the click, focus must be inside the box; Ctrl+A then Delete clears the old text. ASCII
// letters and digits carry their key code ('a' becomes Qt::Key_A), every other character goes as
// Key_unknown with its text only.
void Journey::typeInto(QWidget* box, const QString& text) {
  // An editable list takes keys in its text part; its arrow opens the list instead.
  auto* combo = qobject_cast<QComboBox*>(box);
  click(combo && combo->lineEdit() ? combo->lineEdit() : box);
  QWidget* top = box->window();
  QWidget* focus = top->focusWidget();
  if (!focus || !(focus == box || box->isAncestorOf(focus)))
    stepFailed(QStringLiteral("%1 took no keys after a click (%2 has them)").arg(nameOf(box), nameOf(focus)));
  pressKey(box, Qt::Key_A, Qt::ControlModifier);
  pressKey(box, Qt::Key_Delete);
  for (const QChar ch : text) {
    const ushort u = ch.toUpper().unicode();
    const auto key = u < 128 && ch.isLetterOrNumber() ? Qt::Key(u) : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, windowOf(top), key, QString(ch), Qt::NoModifier);
  }
  settle();
}

// Exactly one exact match is required; the row is scrolled into view so its rectangle lies in the
// viewport before its centre is clicked.
void Journey::chooseRow(QListWidget* list, const QString& text) {
  ready(list);  // the user looks at the list in a window brought to the front
  const auto items = list->findItems(text, Qt::MatchExactly);
  if (items.size() != 1) stepFailed(QStringLiteral("%1 lists \"%2\" %3 times").arg(nameOf(list), text).arg(items.size()));
  list->scrollToItem(items[0]);
  click(list->viewport(), Qt::LeftButton, list->visualItemRect(items[0]).center());
}

void Journey::doubleClickRow(QListWidget* list, const QString& text) {
  ready(list);
  const auto items = list->findItems(text, Qt::MatchExactly);
  if (items.size() != 1) stepFailed(QStringLiteral("%1 lists \"%2\" %3 times").arg(nameOf(list), text).arg(items.size()));
  list->scrollToItem(items[0]);
  doubleClick(list->viewport(), list->visualItemRect(items[0]).center());
}

void Journey::chooseTab(QTabBar* tabs, int index) { click(tabs, Qt::LeftButton, tabs->tabRect(index).center()); }

// The item is clicked in the open popup's own window, at its row's centre mapped from the view's
// viewport.
void Journey::chooseItem(QComboBox* combo, int index) {
  click(combo);
  QWidget* popup = QApplication::activePopupWidget();
  if (!popup) stepFailed(QStringLiteral("the list did not open"));
  auto* view = popup->findChild<QAbstractItemView*>();
  if (!view) stepFailed(QStringLiteral("the list holds no items"));
  const QRect r = view->visualRect(view->model()->index(index, 0));
  const QPoint at = view->viewport()->mapTo(popup, r.center());
  QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
  QCoreApplication::processEvents();
}

// The first menu's title is clicked in the menu bar; each menu in the path must then be open, and
// its next entry, the following submenu or finally the item, must be visible and enabled before it
// is clicked.
void Journey::chooseMenu(const QList<QMenu*>& path, QAction* item) {
  QMenuBar* bar = main->menuBar();
  const QRect title = bar->actionGeometry(path.front()->menuAction());
  if (title.isEmpty()) stepFailed(QStringLiteral("the menu %1 is not in the menu bar").arg(path.front()->title()));
  click(bar, Qt::LeftButton, title.center());
  for (int i = 0; i < path.size(); ++i) {
    QMenu* menu = path[i];
    if (!menu->isVisible()) stepFailed(QStringLiteral("the menu %1 did not open").arg(menu->title()));
    QAction* next = i + 1 < path.size() ? path[i + 1]->menuAction() : item;
    const QRect r = menu->actionGeometry(next);
    if (r.isEmpty() || !next->isVisible()) stepFailed(QStringLiteral("%1 is not in the menu %2").arg(next->text(), menu->title()));
    if (!next->isEnabled()) stepFailed(QStringLiteral("%1 is greyed").arg(next->text()));
    click(menu, Qt::LeftButton, r.center());
  }
}

void Journey::choosePopupItem(QMenu* popup, QAction* item) {
  if (!popup->isVisible()) stepFailed(QStringLiteral("the popup menu is not shown"));
  const QRect r = popup->actionGeometry(item);
  if (r.isEmpty() || !item->isVisible()) stepFailed(QStringLiteral("%1 is not in the popup menu").arg(item->text()));
  click(popup, Qt::LeftButton, r.center());
}

// The map view's conversion gives values that are scaled by 7.5 and passed through twipsToPx to
// reach canvas pixels.
QPoint Journey::canvasPixel(double lon, double lat) const {
  float px = 0, py = 0;
  main->map_view.henkan_px(lon, lat, px, py);
  return QPoint(twipsToPx(7.5 * px), twipsToPx(7.5 * py));
}

// Hands out only messages added since the last call and advances the count, so calling it once
// before a step discards older messages.
QStringList Journey::newMessages() {
  const QStringList all = home.prompter.messages();
  const QStringList out = all.mid(seen_);
  seen_ = all.size();
  return out;
}

QImage Journey::canvas() const { return main->Picture1->snapshot(); }

// Compares a square of side 2*radius+1 around the point, 169 pixels for radius 6; points outside
// either image are skipped, and alpha counts as a difference.
int Journey::changedNear(const QImage& a, const QImage& b, QPoint at, int radius) {
  int n = 0;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      const QPoint p = at + QPoint(dx, dy);
      if (a.rect().contains(p) && b.rect().contains(p) && a.pixel(p) != b.pixel(p)) ++n;
    }
  return n;
}

// The prefixes keep files of the two folders apart when both hold the same relative path.
Tree Journey::everything() const {
  Tree out;
  for (const auto& [name, bytes] : treeOf(home.path())) out[QStringLiteral("home/") + name] = bytes;
  for (const auto& [name, bytes] : treeOf(data())) out[QStringLiteral("data/") + name] = bytes;
  return out;
}

}  // namespace vantrel::journey
