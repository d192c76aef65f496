// The floating panels of the main window: dragging, the basic-frame panel's open and
// close buttons, the 3D panel's controls and the point panel's two lists.
#include "shell/frm_main.h"

#include "platform/twips.h"

#include <QMouseEvent>

namespace vantrel {

namespace {
template <typename W>
W* control(QWidget* parent, const QString& name, double l, double t, double w, double h) {
  auto* c = new W(parent);
  c->setObjectName(name);
  placeTwips(c, l, t, w, h);
  return c;
}

QLabel* label(QWidget* parent, const QString& name, const QString& text, double l, double t, double w, double h) {
  auto* c = control<QLabel>(parent, name, l, t, w, h);
  c->setText(text);
  return c;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text, double l, double t, double w, double h) {
  auto* c = control<QPushButton>(parent, name, l, t, w, h);
  c->setText(text);
  return c;
}

// The mouse buttons held, as the button argument of a mouse-move handler: 1 left, 2 right, 4 middle.
int buttonMask(Qt::MouseButtons b) {
  return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}
int shiftMask(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}
}  // namespace

void frm_main::buildSolidum3D() {
  Solidum3D = control<QGroupBox>(central, QStringLiteral("Solidum3D"), 5760, 720, 4575, 10335);
  Solidum3D->setTitle(QStringLiteral("Ｓｏｌｉｄｕｍ３Ｄモデル登録"));
  Frame1 = control<QGroupBox>(Solidum3D, QStringLiteral("Frame1"), 120, 240, 4335, 4200);
  Frame1->setTitle(QStringLiteral("既成モデル選択"));
  Label26 = label(Frame1, QStringLiteral("Label26"), QStringLiteral("モデル作成先フォルダ"), 120, 300, 4095, 255);
  Drive9 = control<DriveList>(Frame1, QStringLiteral("Drive9"), 120, 600, 4095, 330);
  Dir9 = control<FolderList>(Frame1, QStringLiteral("Dir9"), 120, 960, 4095, 1800);
  Label25 = label(Frame1, QStringLiteral("Label25"), QStringLiteral("モデル名"), 120, 2880, 1200, 255);
  Text11 = control<QLineEdit>(Frame1, QStringLiteral("Text11"), 1320, 2850, 2895, 315);
  Command3 = button(Frame1, QStringLiteral("Command3"), QStringLiteral("既成モデルの緯度経度読み取り"), 120, 3300, 4095, 375);

  Label32 = label(Solidum3D, QStringLiteral("Label32"), QStringLiteral("左上緯度経度"), 120, 4560, 4335, 255);
  Label12[0] = label(Solidum3D, QStringLiteral("Label12(0)"), QStringLiteral("緯度"), 240, 4860, 1800, 255);
  Label12[2] = label(Solidum3D, QStringLiteral("Label12(2)"), QStringLiteral("経度"), 2280, 4860, 1800, 255);
  Label33 = label(Solidum3D, QStringLiteral("Label33"), QStringLiteral("右下緯度経度"), 120, 5280, 4335, 255);
  Label12[1] = label(Solidum3D, QStringLiteral("Label12(1)"), QStringLiteral("緯度"), 240, 5580, 1800, 255);
  Label12[3] = label(Solidum3D, QStringLiteral("Label12(3)"), QStringLiteral("経度"), 2280, 5580, 1800, 255);
  Label35 = label(Solidum3D, QStringLiteral("Label35"), QStringLiteral("マウスでモデル作成範囲を指定して下さい。"), 120, 6000,
                  4335, 480);
  Label35->setWordWrap(true);
  Label31 = label(Solidum3D, QStringLiteral("Label31"), QStringLiteral("グリッド数"), 120, 6600, 1500, 255);
  Text15 = control<QLineEdit>(Solidum3D, QStringLiteral("Text15"), 1680, 6570, 1200, 315);
  Check4 = control<QCheckBox>(Solidum3D, QStringLiteral("Check4"), 120, 7080, 4335, 300);
  Check4->setText(QStringLiteral("範囲内の観測点をコピーする"));
  Check11 = control<QCheckBox>(Solidum3D, QStringLiteral("Check11"), 120, 7440, 4335, 300);
  Check11->setText(QStringLiteral("地形を標高点で作成する"));
  Command21 = button(Solidum3D, QStringLiteral("Command21"), QStringLiteral("設定範囲表示"), 120, 7920, 4335, 375);
  Command47 = button(Solidum3D, QStringLiteral("Command47"), QStringLiteral("3Dモデル作成"), 120, 8520, 2100, 435);
  Command2 = button(Solidum3D, QStringLiteral("Command2"), QStringLiteral("地図画像のみ登録"), 2340, 8520, 2100, 435);
  Command48 = button(Solidum3D, QStringLiteral("Command48"), QStringLiteral("中止"), 2340, 9240, 2100, 435);
  Solidum3D->hide();
  connect(Command48, &QPushButton::clicked, this, &frm_main::Command48_Click);
  makeDraggable(Solidum3D);
}

void frm_main::makeDraggable(QWidget* panel) {
  // A floating panel covers the map beneath it.
  panel->setAutoFillBackground(true);
  panel->installEventFilter(this);
}

bool frm_main::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseMove) {
    if (auto* panel = qobject_cast<QWidget*>(watched)) {
      auto* me = static_cast<QMouseEvent*>(e);
      const QPointF p = me->position();
      panelMouseMove(panel, buttonMask(me->buttons()), shiftMask(me->modifiers()), pxToTwips(p.x()), pxToTwips(p.y()));
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

void frm_main::panelMouseMove(QWidget* panel, int button, int /*shift*/, double x, double y) {
  if (!panel) return;
  const double left = pxToTwips(panel->x()) + x;
  const double top = pxToTwips(panel->y()) + y;
  // Only the left button alone drags; the corner jumps to the pointer.
  if (button != 1) return;
  panel->move(twipsToPx(left), panel->y());
  panel->move(panel->x(), twipsToPx(top));
}

void frm_main::Command24_Click() {
  const int top = pxToTwips(Frame2->y()) + 50;
  const int left = pxToTwips(Frame2->x()) + 50;
  placeTwips(kihon_waku, left, top, pxToTwips(kihon_waku->width()), pxToTwips(kihon_waku->height()));
  kihon_waku->show();
  kihon_waku->raise();
}

void frm_main::Command20_Click() { kihon_waku->hide(); }

void frm_main::Command48_Click() {
  Solidum3D->hide();
  // With nothing left to receive it, the range pick ends.
  if (!windows_.isShown(QStringLiteral("chikeizu_sel"))) mapInteraction->endRangePick();
}

}  // namespace vantrel
