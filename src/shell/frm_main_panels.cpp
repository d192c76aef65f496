// The floating panels of the main window: dragging, the basic-frame panel's open and
// close buttons, the 3D panel's controls and the point panel's two lists.
#include "shell/frm_main.h"

#include "platform/twips.h"

#include <QMouseEvent>

#include <algorithm>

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
  Solidum3D = control<QGroupBox>(central, QStringLiteral("Solidum3D"), 5760, 720, 4575, 11400);
  Solidum3D->setTitle(QStringLiteral("Ｓｏｌｉｄｕｍ３Ｄモデル登録"));
  Label26 = label(Solidum3D, QStringLiteral("Label26"), QStringLiteral("モデル作成先フォルダ"), 120, 300, 4095, 255);
  Drive9 = control<DriveList>(Solidum3D, QStringLiteral("Drive9"), 120, 600, 4335, 330);
  Dir9 = control<FolderList>(Solidum3D, QStringLiteral("Dir9"), 120, 960, 4335, 1800);
  Label25 = label(Solidum3D, QStringLiteral("Label25"), QStringLiteral("モデル名"), 120, 2880, 1200, 255);
  Text11 = control<QLineEdit>(Solidum3D, QStringLiteral("Text11"), 1320, 2850, 3135, 315);
  Command3 = button(Solidum3D, QStringLiteral("Command3"), QStringLiteral("既成モデルの緯度経度読み取り"), 120, 3300, 4335, 375);
  // The existing-model chooser lies over the folder lists while it is open.
  Frame1 = control<QGroupBox>(Solidum3D, QStringLiteral("Frame1"), 60, 200, 4455, 3900);
  Frame1->setTitle(QStringLiteral("既成モデル選択"));
  Drive1 = control<DriveList>(Frame1, QStringLiteral("Drive1"), 120, 300, 4215, 330);
  Dir1 = control<FolderList>(Frame1, QStringLiteral("Dir1"), 120, 660, 4215, 2550);
  Command51 = button(Frame1, QStringLiteral("Command51"), QStringLiteral("座標読取り実行"), 120, 3300, 2040, 375);
  Command52 = button(Frame1, QStringLiteral("Command52"), QStringLiteral("閉じる"), 2280, 3300, 2040, 375);
  Frame1->setAutoFillBackground(true);
  Frame1->hide();

  Label32 = label(Solidum3D, QStringLiteral("Label32"), QStringLiteral("左上座標"), 120, 4200, 4335, 255);
  Label33 = label(Solidum3D, QStringLiteral("Label33"), QStringLiteral("右下座標"), 120, 5220, 4335, 255);
  // Rows top to bottom: 0 upper-left latitude, 1 upper-left longitude, 2 and 3 the lower-right
  // ones; the map interaction wiring puts the corner boxes G_do, G_fun, G_byo beside each label.
  const double rowTop[4] = {4500, 4860, 5520, 5880};
  const int labelOf[4] = {0, 2, 1, 3};
  const char* caption[4] = {"緯度", "経度", "緯度", "経度"};
  for (int row = 0; row < 4; ++row) {
    const double t = rowTop[row];
    Label12[labelOf[row]] = label(Solidum3D, QStringLiteral("Label12(%1)").arg(labelOf[row]),
                                  QString::fromUtf8(caption[row]), 240, t + 30, 960, 255);
  }
  Label35 = label(Solidum3D, QStringLiteral("Label35"), QStringLiteral("マウスでモデル作成範囲を指定して下さい。"), 120, 6300,
                  4335, 480);
  Label35->setWordWrap(true);
  Label31 = label(Solidum3D, QStringLiteral("Label31"), QStringLiteral("グリッド数"), 120, 6870, 1500, 255);
  Text15 = control<QLineEdit>(Solidum3D, QStringLiteral("Text15"), 1680, 6840, 1200, 315);
  Text15->setText(QStringLiteral("30"));
  Check4 = control<QCheckBox>(Solidum3D, QStringLiteral("Check4"), 120, 7260, 4335, 300);
  Check4->setText(QStringLiteral("範囲内の観測点をコピーする"));
  Check11 = control<QCheckBox>(Solidum3D, QStringLiteral("Check11"), 120, 7620, 4335, 300);
  Check11->setText(QStringLiteral("地形を標高点で作成する。"));
  Command21 = button(Solidum3D, QStringLiteral("Command21"), QStringLiteral("設定範囲表示"), 120, 8040, 4335, 375);
  Command47 = button(Solidum3D, QStringLiteral("Command47"), QStringLiteral("3Dモデル作成"), 120, 8580, 2100, 435);
  Command2 = button(Solidum3D, QStringLiteral("Command2"), QStringLiteral("地図画像のみ登録"), 2340, 8580, 2100, 435);
  Command48 = button(Solidum3D, QStringLiteral("Command48"), QStringLiteral("中止"), 2340, 9180, 2100, 435);
  Frame11 = control<QGroupBox>(Solidum3D, QStringLiteral("Frame11"), 120, 9720, 4335, 1560);
  Frame11->setAutoFillBackground(true);  // it may lie over the settings (fitSolidum3D)
  Label14 = label(Frame11, QStringLiteral("Label14"), QString(), 120, 240, 4095, 255);
  Label16 = label(Frame11, QStringLiteral("Label16"), QString(), 120, 540, 4095, 255);
  Command49 = button(Frame11, QStringLiteral("Command49"), QStringLiteral("作成待ちを中止"), 120, 960, 2400, 375);
  Frame11->hide();
  Solidum3D->hide();
  connect(Command48, &QPushButton::clicked, this, &frm_main::Command48_Click);
  makeDraggable(Solidum3D);
}

void frm_main::fitSolidum3D() {
  const bool waiting = Frame11->isVisibleTo(Solidum3D);
  const int room = Solidum3D->parentWidget() ? Solidum3D->parentWidget()->height() : 0;
  const int margin = twipsToPx(120);
  // The wait frame's own place is below 中止. Where the screen has no room for it there, it
  // lies over the model's settings (a model being made no longer reads them), 中止 in reach.
  placeTwips(Frame11, 120, 9720, 4335, 1560);
  int needed = (waiting ? static_cast<QWidget*>(Frame11) : Command48)->geometry().bottom() + 1 + margin;
  if (waiting && room > 0 && needed > room) {
    placeTwips(Frame11, 120, 6300, 4335, 1560);
    Frame11->raise();
    needed = Command48->geometry().bottom() + 1 + margin;
  }
  Solidum3D->resize(Solidum3D->width(), std::min(twipsToPx(11400), needed));
  keepInsideParent(Solidum3D);
}

void frm_main::showModelWait() {
  Frame11->show();
  fitSolidum3D();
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
  keepInsideParent(kihon_waku);
  kihon_waku->show();
  kihon_waku->raise();
}

void frm_main::Command20_Click() { kihon_waku->hide(); }

void frm_main::Command48_Click() {
  // The wait goes on: its end is still announced.
  Solidum3D->hide();
  kakudai.visible = false;
  Picture1->update();
  // With nothing left to receive it, the range pick ends.
  if (!windows_.isShown(QStringLiteral("chikeizu_sel"))) mapInteraction->endRangePick();
}

}  // namespace vantrel
