// The start-up benchmark's Qt-only peers, linked to Qt alone:
//   start_peer --empty          an empty QMainWindow, shown
//   start_peer --same-controls  a QMainWindow built with the main window's controls (kinds,
//                               nesting, places, captions, items, the hidden panels hidden),
//                               from the table that bench_start --dump-controls writes
//   start_peer --shown-controls the same without the controls that are hidden at the start
//                               (the hidden panels and what they hold): what Qt would cost
//                               for the window if those panels were built when first shown
//   start_peer --signature      prints the controls the same-controls window builds, as
//                               bench_start checks them against the main window's
#include "control_walk.h"
#include "window_controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using startpeer::Control;

// Row 0 describes the main window itself and every later row a control whose parent field is the
// index of an earlier row, so an index into this table is also an index into the list of widgets
// that build makes.
const Control kControls[] = {
#include "main_window_controls.inc"
};

QString text(const char* s) { return QString::fromUtf8(s); }

// A picture of the button's icon size, as the main window's picture buttons draw their own.
QIcon pictureIcon(int w, int h) {
  // The transparent fill and one-pixel inset leave a clear margin: for a 16×16 icon, drawRect(1,
  // 1, 13, 13) outlines pixels 1 to 14 on each side.
  QPixmap p(w, h);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setPen(Qt::black);
  painter.drawRect(1, 1, w - 3, h - 3);
  return QIcon(p);
}

// The row's numeric fields a to e mean different things for each kind, such as alignment and frame
// style for a label, icon width and height for a button, or range, value, page step and single
// step for a scroll bar. Every row gets a widget, and a kind not named here becomes a plain
// QWidget.
QWidget* make(const Control& c, QWidget* parent) {
  const QByteArray kind(c.kind);
  const unsigned f = c.flags;
  QWidget* w = nullptr;
  if (kind == "QLabel") {
    auto* l = new QLabel(text(c.text), parent);
    l->setAlignment(Qt::Alignment(c.a));
    l->setFrameStyle(c.b);
    l->setWordWrap((f & startpeer::kWordWrap) != 0);
    w = l;
  } else if (kind == "QPushButton" || kind == "QToolButton" || kind == "QCheckBox" || kind == "QRadioButton") {
    QAbstractButton* b = nullptr;
    if (kind == "QPushButton") {
      auto* pb = new QPushButton(parent);
      pb->setFlat((f & startpeer::kFlat) != 0);
      pb->setDefault((f & startpeer::kDefault) != 0);
      b = pb;
    } else if (kind == "QToolButton") {
      auto* tb = new QToolButton(parent);
      tb->setAutoRaise((f & startpeer::kAutoRaise) != 0);
      tb->setToolButtonStyle(Qt::ToolButtonStyle(c.c));
      b = tb;
    } else if (kind == "QCheckBox") {
      b = new QCheckBox(parent);
    } else {
      b = new QRadioButton(parent);
    }
    b->setText(text(c.text));
    if (f & startpeer::kCheckable) b->setCheckable(true);
    if (f & startpeer::kChecked) b->setChecked(true);
    // The icon is drawn at exactly the size it is shown at, so Qt never has to scale it.
    if (f & startpeer::kIcon) {
      b->setIconSize(QSize(c.a, c.b));
      b->setIcon(pictureIcon(c.a, c.b));
    }
    w = b;
  } else if (kind == "QGroupBox") {
    auto* g = new QGroupBox(text(c.text), parent);
    g->setFlat((f & startpeer::kFlat) != 0);
    if (f & startpeer::kCheckable) {
      g->setCheckable(true);
      g->setChecked((f & startpeer::kChecked) != 0);
    }
    w = g;
  } else if (kind == "QLineEdit") {
    auto* e = new QLineEdit(text(c.text), parent);
    e->setAlignment(Qt::Alignment(c.a));
    e->setMaxLength(c.c);
    e->setReadOnly((f & startpeer::kReadOnly) != 0);
    w = e;
  } else if (kind == "QComboBox") {
    auto* b = new QComboBox(parent);
    b->setEditable((f & startpeer::kEditable) != 0);
    // Items arrive as one newline-separated string; the index is set after they are added, so it
    // points at a row that already exists.
    if (*c.items) b->addItems(text(c.items).split(QLatin1Char('\n')));
    b->setCurrentIndex(c.a);
    if (f & startpeer::kEditable) b->setEditText(text(c.text));
    w = b;
  } else if (kind == "QListWidget") {
    auto* l = new QListWidget(parent);
    if (*c.items) l->addItems(text(c.items).split(QLatin1Char('\n')));
    l->setCurrentRow(c.a);
    w = l;
  } else if (kind == "QScrollBar") {
    auto* s = new QScrollBar((f & startpeer::kHorizontal) ? Qt::Horizontal : Qt::Vertical, parent);
    s->setRange(c.a, c.b);
    s->setValue(c.c);
    s->setPageStep(c.d);
    s->setSingleStep(c.e);
    w = s;
  } else if (kind == "QStatusBar") {
    w = new QStatusBar(parent);
  } else if (kind == "QMenuBar") {
    w = new QMenuBar(parent);
  } else if (kind == "QMenu") {
    w = new QMenu(text(c.text), parent);
  } else if (kind == "QFrame") {
    auto* fr = new QFrame(parent);
    fr->setFrameStyle(c.b);
    w = fr;
  } else {
    // A row flagged as its own window becomes a top-level widget even though it has a parent,
    // which is why build gives it no geometry.
    w = new QWidget(parent, (f & startpeer::kOwnWindow) ? Qt::Window : Qt::WindowFlags());
  }
  return w;
}

// Each item line is one of three forms: "@<row>" adds the menu built for that table row as a
// submenu (with "|h" at the end it is hidden); "-" adds a separator; anything else is
// "<letters>|<text>", where c means checkable, x checked, d disabled and h hidden. For example,
// "cx|Grid" gives a checkable, checked, enabled, visible action named Grid.
void fillMenu(QWidget* menuOrBar, const Control& c, const std::vector<QWidget*>& made) {
  for (const QString& line : text(c.items).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (line.startsWith(QLatin1Char('@'))) {
      auto* sub = qobject_cast<QMenu*>(made.at(line.mid(1).section(QLatin1Char('|'), 0, 0).toUInt()));
      QAction* a = nullptr;
      if (auto* bar = qobject_cast<QMenuBar*>(menuOrBar)) a = bar->addMenu(sub);
      else a = static_cast<QMenu*>(menuOrBar)->addMenu(sub);
      if (line.endsWith(QLatin1String("|h"))) a->setVisible(false);
      continue;
    }
    if (line == QLatin1String("-")) {
      // The separator is the action just added, so actions().last() is the same action.
      menuOrBar->addAction(new QAction(menuOrBar));
      menuOrBar->actions().last()->setSeparator(true);
      continue;
    }
    const qsizetype bar = line.indexOf(QLatin1Char('|'));
    const QString flags = line.left(bar);
    auto* a = new QAction(line.mid(bar + 1), menuOrBar);
    a->setCheckable(flags.contains(QLatin1Char('c')));
    a->setChecked(flags.contains(QLatin1Char('x')));
    a->setEnabled(!flags.contains(QLatin1Char('d')));
    a->setVisible(!flags.contains(QLatin1Char('h')));
    menuOrBar->addAction(a);
  }
}

// The main window with every control of the table, as the main window's constructor
// leaves it before it is shown.
void build(QMainWindow& window, bool hiddenToo) {
  std::vector<QWidget*> made{&window};
  // The made list takes one entry for every table row, with a null entry for each row that is
  // skipped, so made[i] always matches kControls[i].
  std::vector<bool> left(std::size(kControls), false);
  const Control& top = kControls[0];
  window.setObjectName(text(top.name));
  window.setWindowTitle(text(top.text));
  for (size_t i = 1; i < std::size(kControls); ++i) {
    const Control& c = kControls[i];
    // A control is left out when it is hidden itself or when its parent was left out. Because
    // parents come earlier in the table, one hidden panel drops everything beneath it.
    if (!hiddenToo && ((c.flags & startpeer::kHidden) || left[static_cast<size_t>(c.parent)])) {
      left[i] = true;
      made.push_back(nullptr);
      continue;
    }
    QWidget* parent = made.at(static_cast<size_t>(c.parent));
    QWidget* w = make(c, parent);
    w->setObjectName(text(c.name));
    if (*c.tip) w->setToolTip(text(c.tip));
    if (*c.font) {
      QFont font;
      font.fromString(text(c.font));
      w->setFont(font);
    }
    if (c.flags & startpeer::kIgnoredWidth) w->setSizePolicy(QSizePolicy::Ignored, w->sizePolicy().verticalPolicy());
    if (c.flags & startpeer::kAutoFill) w->setAutoFillBackground(true);
    if (c.flags & startpeer::kDisabled) w->setEnabled(false);
    // Only direct children of the window can become its status bar, its menu bar or its central
    // widget.
    if (parent == &window) {
      if (auto* bar = qobject_cast<QStatusBar*>(w)) window.setStatusBar(bar);
      else if (auto* menus = qobject_cast<QMenuBar*>(w)) window.setMenuBar(menus);
      else if (c.flags & startpeer::kCentral) window.setCentralWidget(w);
    }
    // The stretch factor comes from field e; a status part is placed by the status bar, not by
    // coordinates.
    if (c.flags & startpeer::kStatusPart) static_cast<QStatusBar*>(parent)->addWidget(w, c.e);
    // Menus, bars, status parts, separate windows and the central widget are placed by their
    // owner; every other control gets the fixed place and size recorded in its row.
    if (!(c.flags & (startpeer::kStatusPart | startpeer::kOwnWindow)) && !qobject_cast<QMenu*>(w) &&
        !qobject_cast<QMenuBar*>(w) && !qobject_cast<QStatusBar*>(w) && !(c.flags & startpeer::kCentral))
      w->setGeometry(c.x, c.y, c.w, c.h);
    // Hiding the control before the window is shown keeps it hidden when the window appears, while
    // its own children stay as they are.
    if (c.flags & startpeer::kHidden) w->hide();
    made.push_back(w);
  }
  // Menus are filled in a second pass because an "@" line can name a submenu whose row comes later
  // in the table.
  for (size_t i = 1; i < std::size(kControls); ++i)
    if (made[i] && (qstrcmp(kControls[i].kind, "QMenu") == 0 || qstrcmp(kControls[i].kind, "QMenuBar") == 0))
      fillMenu(made[i], kControls[i], made);
  // The window's size comes from row 0 and is applied last, after all the children exist.
  window.resize(top.w, top.h);
}

}  // namespace

int main(int argc, char** argv) {
  const char* role = argc > 1 ? argv[1] : "";
  QApplication app(argc, argv);
  QMainWindow window;
  // Any role except --empty builds the window, and only --shown-controls leaves out the hidden
  // controls. An unknown role or a missing one therefore builds the full window and shows it, just
  // as --same-controls does.
  if (std::strcmp(role, "--empty") != 0) build(window, std::strcmp(role, "--shown-controls") != 0);
  // The signature is taken from the built window before it is ever shown, and the program returns
  // without entering the event loop.
  if (std::strcmp(role, "--signature") == 0) {
    const QByteArray s = startpeer::controlSignature(&window);
    std::fwrite(s.constData(), 1, static_cast<size_t>(s.size()), stdout);
    return 0;
  }
  window.show();
  return QApplication::exec();
}
