// The walk over a window's controls shared by the start-up benchmark's dump of the main
// window and its Qt-only peer: the controls a program makes, depth first in the order they
// were made, leaving out the parts Qt makes inside its own controls (a scroll area's
// viewport and bars, a combo box's editor and list, a status bar's grip, a menu bar's
// extension button), which the peer's controls make again by themselves.
#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace startpeer {

// The Qt class the peer builds for a control: the nearest one of these in its ancestry.
inline const char* controlKind(const QWidget* w) {
  static const char* const kinds[] = {
      "QMainWindow", "QStatusBar", "QMenuBar",  "QMenu",      "QGroupBox",   "QListWidget",  "QComboBox",
      "QLineEdit",   "QScrollBar", "QCheckBox", "QRadioButton", "QToolButton", "QPushButton", "QLabel",
      "QFrame",      "QWidget"};
  for (const QMetaObject* m = w->metaObject(); m; m = m->superClass())
    for (const char* k : kinds)
      if (qstrcmp(m->className(), k) == 0) return k;
  return "QWidget";
}

inline bool madeByQt(const QWidget* w) {
  const char* cls = w->metaObject()->className();
  return w->objectName().startsWith(QLatin1String("qt_")) || qstrcmp(cls, "QSizeGrip") == 0 ||
         QByteArray(cls).contains("Private");
}

// Calls `visit(control, parentIndex)` for `root` (parent -1) and every control under it;
// indexes count the visits from 0.
inline void walkControls(QWidget* root, const std::function<void(QWidget*, int)>& visit) {
  int next = 0;
  std::function<void(QWidget*, int)> go = [&](QWidget* w, int parent) {
    const int self = next++;
    visit(w, parent);
    const QByteArray kind = controlKind(w);
    if (kind == "QComboBox" || kind == "QListWidget") return;  // their insides are Qt's
    for (QObject* o : w->children()) {
      auto* c = qobject_cast<QWidget*>(o);
      if (c && !madeByQt(c)) go(c, self);
    }
  };
  go(root, -1);
}

// Hidden by the program (hide() or setVisible(false)), not merely not shown yet.
inline bool hiddenByProgram(const QWidget* w) {
  return w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden);
}

// One line per control: its kind, name, its parent's name, and whether it is a window of
// its own or was hidden, sorted (the order of siblings follows their stacking, which
// showing the window may change), for telling whether the peer still builds what the main
// window builds.
inline QByteArray controlSignature(QWidget* root) {
  QList<QByteArray> lines;
  walkControls(root, [&lines](QWidget* w, int parent) {
    QByteArray s = controlKind(w);
    s += ' ' + w->objectName().toUtf8();
    if (parent >= 0) s += " in " + w->parentWidget()->objectName().toUtf8();
    if (parent >= 0 && w->isWindow()) s += " window";
    if (parent >= 0 && hiddenByProgram(w)) s += " hidden";
    lines << s;
  });
  std::sort(lines.begin(), lines.end());
  return lines.join('\n') + '\n';
}

}  // namespace startpeer
