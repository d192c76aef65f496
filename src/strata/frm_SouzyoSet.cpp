// frm_SouzyoSet: building the window, opening, captions, resizing, scrolling and the drags.
#include "strata/frm_SouzyoSet.h"

#include "core/folders.h"
#include "core/paths.h"
#include "core/prompter.h"
#include "platform/file_lists.h"
#include "platform/screen_fit.h"
#include "platform/twips.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace vantrel {

namespace {
// Turns a UTF-8 literal into a QString; the Japanese captions of this window are written as UTF-8
// literals and pass through here.
QString u(const char* s) { return QString::fromUtf8(s); }

// The fifteen attribute kinds that open() adds, in this order, to the attribute panel's combo
// Combo2; the order of the array is the order of the list.
const char* const kKinds[] = {"堆積", "堆積(厚)", "浸食", "浸食(厚)", "挟み層", "自由面", "地形面", "海水面",
                              "貫入", "断層",  "活断層", "変形",     "亀裂面", "法面",   "基底"};
// The eight choices that open() adds to each row's hidden Heitanritsu combo; the visible
// Heitanritsu2 combo is given 1 to 8 instead.
const char* const kFlatness[] = {"1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0", "10.0"};

// Creates a child widget of `parent` and places it through placeTwips with the left, top, width
// and height as given, all in twips as the rest of the window's layout is. Qt's parent ownership
// deletes it with the window.
template <typename W>
W* make(QWidget* parent, double left, double top, double width, double height) {
  auto* w = new W(parent);
  placeTwips(w, left, top, width, height);
  return w;
}
// A label with its text, placed like any other widget made by make().
QLabel* label(QWidget* parent, const QString& text, double left, double top, double width, double height) {
  auto* l = make<QLabel>(parent, left, top, width, height);
  l->setText(text);
  return l;
}
// A push button with its caption, placed like any other widget made by make().
QPushButton* button(QWidget* parent, const QString& text, double left, double top, double width, double height) {
  auto* b = make<QPushButton>(parent, left, top, width, height);
  b->setText(text);
  return b;
}
// Heading style: white centred text on a background named by a style-sheet colour word ("green",
// "red", "blue"). The widget must fill its own background for the colour to show.
void colourHeading(QLabel* l, const char* background) {
  l->setAutoFillBackground(true);
  l->setStyleSheet(QStringLiteral("color: white; background: %1;").arg(QLatin1String(background)));
  l->setAlignment(Qt::AlignCenter);
}
}  // namespace

// A plain rectangle painted in one colour with a black frame: the colour sample of a surface row.
SurfaceSwatch::SurfaceSwatch(QWidget* parent) : QWidget(parent) {}

// update() only schedules a repaint, so several colour changes in a row are drawn once.
void SurfaceSwatch::setFillColor(const QColor& c) {
  color_ = c;
  update();
}

// The frame is drawn on the rectangle shrunk by one pixel at the right and bottom, so that those
// two edges fall inside the widget and are not cut off.
void SurfaceSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), color_);
  p.setPen(Qt::black);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The build steps run in order: the menu, the lists, the rows and then the panels. The focus hook
// needs Picture2, which is made by buildRows(), and open() fills widgets that all the build steps
// have made, so it runs last.
frm_SouzyoSet::frm_SouzyoSet(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frm_SouzyoSet"));
  setWindowFlag(Qt::Window);
  // Each opening rebuilds the window from the files; closing discards what was not saved.
  setAttribute(Qt::WA_DeleteOnClose);
  // 1. Above the other windows, like a tool palette.
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowTitle(u("地層面組み合わせ登録設定"));
  client_ = new QWidget(this);
  setCentralWidget(client_);
  buildMenu();
  buildLists();
  buildRows();
  buildPanels();
  // The size is 16770 by 10020 twips of client area, plus the menu bar's own height, so that the
  // twips layout below the bar keeps its full height.
  resize(twipsToPx(16770), twipsToPx(10020) + menuBar()->sizeHint().height());
  move(twipsToPx(285), twipsToPx(750));
  // A row control that gets the focus below or above the row area's view scrolls it in.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // Only a control inside the scrolled row widget Picture2 brings a row into view; focus moving
    // anywhere else leaves the scroll as it is.
    if (now && Picture2->isAncestorOf(now)) showRowOf(now);
  });
  open();
}

// Picture2 is moved up inside Picture1 by scrolling, so `-Picture2->y()` is the height hidden
// above the view. Example: a control at top 500 and 25 high, with shown 0 and room 300, ends at
// 525, past 300. The offset becomes 525 - 300 + 4 = 229, a 4-pixel margin below the control.
void frm_SouzyoSet::showRowOf(QWidget* control) {
  const int top = control->mapTo(Picture2, QPoint(0, 0)).y();
  const int shown = -Picture2->y();  // the part of Picture2 above the view
  const int room = Picture1->height();
  int offset = shown;
  if (top < shown) offset = top - 4;
  else if (top + control->height() > shown + room) offset = top + control->height() - room + 4;
  if (offset == shown) return;
  // A control near the top could give a negative offset (its top minus 4); the scroll value never
  // goes below 0.
  offset = std::max(offset, 0);
  // The bar's value moves the rows by half of it (VScroll1_Change).
  VScroll1->setValue(std::min(VScroll1->maximum(), 2 * pxToTwips(offset)));
}

// The three File actions, which Language_set() retitles later; each one is wired to its handler
// here.
void frm_SouzyoSet::buildMenu() {
  menu_file = menuBar()->addMenu(u("ファイル"));
  menu_copy = menu_file->addAction(u("他のモデルの地層面設定コピー"));
  menu_w = menu_file->addAction(u("保存"));
  menu_close = menu_file->addAction(u("閉じる"));
  connect(menu_copy, &QAction::triggered, this, &frm_SouzyoSet::menu_copy_Click);
  connect(menu_w, &QAction::triggered, this, &frm_SouzyoSet::menu_w_Click);
  connect(menu_close, &QAction::triggered, this, &frm_SouzyoSet::menu_close_Click);
}

// Builds the two surface lists, the buttons between and below them, and the column headings of the
// row area. Every position is in twips relative to the client widget.
void frm_SouzyoSet::buildLists() {
  QWidget* c = client_;
  Label3[0] = label(c, u("未登録面"), 120, 480, 1815, 255);
  Label3[1] = label(c, u("モデル作成登録面"), 2640, 480, 1935, 255);
  colourHeading(Label3[0], "green");
  colourHeading(Label3[1], "green");
  // List1 holds the surfaces not registered. It is shorter than List2 so that the new, attribute
  // and delete buttons fit below it.
  List1 = make<QListWidget>(c, 120, 720, 1815, 7035);
  List1->setObjectName(QStringLiteral("List1"));
  // List2 holds the registered surfaces in their order; a drag in it reorders them through
  // eventFilter() and moveRegistered().
  List2 = make<QListWidget>(c, 2640, 720, 1935, 8385);
  List2->setObjectName(QStringLiteral("List2"));
  List2->setStyleSheet(QStringLiteral("QListWidget { color: blue; }"));
  List2->setToolTip(u("ドラッグで順序を変更します。"));
  // A drag moves the entry to where it is dropped; the drop saves once.
  List2->viewport()->installEventFilter(this);

  Command1 = button(c, QStringLiteral("->"), 2040, 960, 495, 615);
  Command1->setToolTip(u("選択位置の上に挿入されます。"));
  Command28 = button(c, QStringLiteral("<-"), 2040, 1800, 495, 615);
  Command28->setToolTip(u("登録を削除します。"));
  Command15 = button(c, QStringLiteral("<<<"), 2040, 3000, 495, 495);
  Command15->setToolTip(u("すべての面を未登録にします。"));
  Command17 = button(c, u("⇒"), 2040, 5520, 495, 495);
  Command17->setToolTip(u("最下層に追加します。"));
  Command27 = button(c, u("面新規作成"), 120, 7800, 1815, 495);
  Command14 = button(c, u("面属性設定"), 120, 8400, 1815, 495);
  Command3 = button(c, u("面削除"), 120, 9480, 1815, 495);
  Command29 = button(c, u("保存"), 240, 0, 1695, 420);
  Command2 = button(c, u("詳細設定"), 2640, 0, 1935, 420);
  Command2->setToolTip(u("面属性、面表示色、断層の設定画面を表示します。"));
  Command16 = button(c, u("詳細設定画面閉じる"), 5160, 0, 2415, 420);

  connect(Command1, &QPushButton::clicked, this, &frm_SouzyoSet::Command1_Click);
  connect(Command28, &QPushButton::clicked, this, &frm_SouzyoSet::Command28_Click);
  connect(Command15, &QPushButton::clicked, this, &frm_SouzyoSet::Command15_Click);
  connect(Command17, &QPushButton::clicked, this, &frm_SouzyoSet::Command17_Click);
  connect(Command27, &QPushButton::clicked, this, &frm_SouzyoSet::Command27_Click);
  connect(Command14, &QPushButton::clicked, this, &frm_SouzyoSet::Command14_Click);
  connect(Command3, &QPushButton::clicked, this, &frm_SouzyoSet::Command3_Click);
  connect(Command29, &QPushButton::clicked, this, &frm_SouzyoSet::Command29_Click);
  connect(Command2, &QPushButton::clicked, this, &frm_SouzyoSet::Command2_Click);
  connect(Command16, &QPushButton::clicked, this, &frm_SouzyoSet::Command16_Click);

  // Column headings above the row area, which sits at left 4680.
  Label4 = label(c, u("番号"), 5160, 360, 615, 255);
  Label5 = label(c, u("面データ"), 5760, 360, 1935, 255);
  Label15[0] = label(c, u("堆積上面属性"), 7800, 360, 1335, 255);
  Label15[1] = label(c, u("浸食不可"), 9240, 120, 495, 450);
  Label15[1]->setWordWrap(true);
  Label6 = label(c, QStringLiteral("R"), 10680, 360, 495, 255);
  Label8 = label(c, QStringLiteral("G"), 11160, 360, 495, 255);
  Label10 = label(c, QStringLiteral("B"), 11640, 360, 495, 255);
  colourHeading(Label6, "red");
  colourHeading(Label8, "green");
  colourHeading(Label10, "blue");
  Label28 = label(c, u("色"), 12240, 360, 495, 255);
  Label29 = label(c, u("加重平均"), 13440, 240, 495, 405);
  Label29->setWordWrap(true);
  // Two characters a line, so that the heading's three lines need not be cut to two.
  Label7[0] = label(c, u("平坦率 "), 14040, 120, 360, 495);
  Label7[0]->setWordWrap(true);
  Label7[1] = label(c, u("亀裂面線幅 "), 14400, 240, 615, 375);
  Label7[1]->setWordWrap(true);
  Label7[2] = label(c, u("法面入力 "), 15240, 240, 495, 375);
  Label7[2]->setWordWrap(true);
  // These five headings wrap their words and are set to three quarters of the usual font size so
  // that their lines fit the narrow columns.
  for (QLabel* l : {Label15[1], Label29, Label7[0], Label7[1], Label7[2]}) {
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.75);
    l->setFont(f);
  }
}

// Picture1 is the fixed view and Picture2, three times its height, holds every row and is moved
// inside the view. The scroll bar runs from 0 to 32767; VScroll1_Change moves the rows by half of
// the value.
void frm_SouzyoSet::buildRows() {
  Picture1 = make<QWidget>(client_, 4680, 720, 11455, 8415);
  Picture1->setAutoFillBackground(true);
  Picture2 = make<QWidget>(Picture1, 0, 0, 11455, 3 * 8415);
  VScroll1 = make<QScrollBar>(client_, 15960, 720, 255, 8415);
  VScroll1->setOrientation(Qt::Vertical);
  VScroll1->setRange(0, 32767);
  VScroll1->setSingleStep(300);
  VScroll1->setPageStep(1200);
  connect(VScroll1, &QScrollBar::valueChanged, this, &frm_SouzyoSet::VScroll1_Change);

  QWidget* p = Picture2;
  // 3. Row i at top 300 + 550 i.
  for (int i = 0; i < kSurfaceRows; ++i) {
    // Example: row 10 (i = 9) sits at top 300 + 550 × 9 = 5250 twips, 375 high, so each row leaves
    // 175 twips of gap before the next one.
    const double y = 300 + 550.0 * i;
    const double h = 375;
    Label1[i] = label(p, QString::number(i + 1), 50, y, 300, h);
    Label1[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Text1[i] = make<QLineEdit>(p, 500, y, 375, h);
    Text1[i]->setEnabled(false);
    Label2[i] = label(p, QString(), 1000, y, 2000, h);
    Combo1[i] = make<QComboBox>(p, 3100, y, 1500, h);
    Combo1[i]->setEditable(true);
    QFont f = Combo1[i]->font();
    f.setPointSize(9);
    Combo1[i]->setFont(f);
    // The wire-frame box sits right after the combo (3100 + 1500 + 50 = 4650 twips), and the fault
    // button sits 230 twips further on.
    WireFrame[i] = make<QCheckBox>(p, 3100 + 1500 + 50, y, 375, h);
    WireFrame[i]->setTristate(true);
    Command11[i] = button(p, u("断層設定"), 3100 + 1500 + 50 + 230, y, 975, h);
    Text2[i] = make<QLineEdit>(p, 5880, y, 495, h);
    Text3[i] = make<QLineEdit>(p, 6430, y, 495, h);
    Text4[i] = make<QLineEdit>(p, 6980, y, 495, h);
    // The R, G and B fields take at most three characters, enough for 0 to 255.
    for (QLineEdit* t : {Text2[i], Text3[i], Text4[i]}) t->setMaxLength(3);
    Shape1[i] = make<SurfaceSwatch>(p, 7480, y, 495, h);
    Command8[i] = button(p, u("色参照"), 7980, y, 735, h);
    suii_sw[i] = make<QCheckBox>(p, 8800, y, 255, h);
    suii_sw[i]->setTristate(true);
    // The box starts checked on rows 1 to 21 (i from 0 to 20) and unchecked on every row after
    // them.
    suii_sw[i]->setCheckState(i <= 20 ? Qt::Checked : Qt::Unchecked);
    Text17[i] = make<QLineEdit>(p, 9100, y, 400, h);
    // Heitanritsu is made without any placement and is kept hidden; only Heitanritsu2 is shown in
    // the row.
    Heitanritsu[i] = new QComboBox(p);
    Heitanritsu[i]->setEditable(true);
    Heitanritsu[i]->hide();
    Heitanritsu2[i] = make<QComboBox>(p, 9600, y, 735, h);
    Heitanritsu2[i]->setEditable(true);
    nori_sw[i] = make<QCheckBox>(p, 10600, y, 255, h);
    nori_sw[i]->setTristate(true);
    // Each lambda captures its own `i` by value, so a row's button calls the handler with that
    // row's index.
    connect(Command11[i], &QPushButton::clicked, this, [this, i] { Command11_Click(i); });
    connect(Command8[i], &QPushButton::clicked, this, [this, i] { Command8_Click(i); });
  }
}

// Each panel is a group box that starts hidden and fills its own background, so it covers the
// controls behind it when shown. Each "cancel" button is wired straight to hide(), and hiding
// leaves the panel's fields as they were.
void frm_SouzyoSet::buildPanels() {
  QWidget* c = client_;
  auto panel = [&](const QString& caption, double l, double t, double w, double h) {
    auto* g = make<QGroupBox>(c, l, t, w, h);
    g->setTitle(caption);
    g->setAutoFillBackground(true);
    g->hide();
    return g;
  };
  const QString xm = u("X（ｍ）"), ym = u("Y（ｍ）"), zm = u("Z（ｍ）");

  // Fault panel.
  Frame2 = panel(u("断層による移動量"), 11160, 1200, 4095, 8655);
  Frame2->installEventFilter(this);
  Command9 = button(Frame2, u("決定"), 240, 360, 975, 495);
  Command10 = button(Frame2, u("中止"), 1440, 360, 975, 495);
  label(Frame2, u("断層上面側"), 240, 1080, 2000, 300);
  // Text6 is shared between two panels. Entries 0 to 2 are the upper side's X, Y and Z (tops 1440,
  // 1920, 2400), entries 3 to 5 are the lower side's (tops 4680, 5160, 5640), and entries 6 to 8
  // belong to the deformation panel below.
  for (int k = 0; k < 6; ++k) {
    const double top = (k < 3 ? 1440 : 4680) + 480.0 * (k % 3);
    label(Frame2, k % 3 == 0 ? xm : k % 3 == 1 ? ym : zm, 240, top, 855, 375);
    Text6[k] = make<QLineEdit>(Frame2, 1200, top, 1455, 375);
  }
  label(Frame2, u("移動量ファイル名"), 240, 2960, 2400, 300);
  Text9 = make<QLineEdit>(Frame2, 240, 3300, 3615, 375);
  label(Frame2, u("断層下面側"), 240, 4320, 2000, 300);
  label(Frame2, u("移動量ファイル名"), 240, 6200, 2400, 300);
  Text18 = make<QLineEdit>(Frame2, 240, 6540, 3615, 375);
  label(Frame2, u("Z↑ Y↗ X→"), 2760, 1440, 1215, 375);
  connect(Command9, &QPushButton::clicked, this, &frm_SouzyoSet::Command9_Click);
  connect(Command10, &QPushButton::clicked, Frame2, &QWidget::hide);

  // Deformation panel.
  Frame6 = panel(u("変形開始面の選択"), 10560, 1440, 4215, 5655);
  Command23 = button(Frame6, u("決定"), 240, 360, 975, 495);
  Command24 = button(Frame6, u("中止"), 1440, 360, 975, 495);
  label(Frame6, u("変形開始面"), 240, 1080, 2000, 300);
  Combo3 = make<QComboBox>(Frame6, 240, 1440, 3615, 375);
  Combo3->setEditable(true);
  label(Frame6, u("移動量"), 240, 2160, 2000, 300);
  for (int k = 6; k < 9; ++k) {
    const double top = 2520 + 480.0 * (k - 6);
    label(Frame6, k == 6 ? xm : k == 7 ? ym : zm, 240, top, 855, 375);
    Text6[k] = make<QLineEdit>(Frame6, 1200, top, 1455, 375);
  }
  label(Frame6, u("Z↑ Y↗ X→"), 2760, 2520, 1215, 375);
  connect(Command23, &QPushButton::clicked, this, &frm_SouzyoSet::Command23_Click);
  connect(Command24, &QPushButton::clicked, Frame6, &QWidget::hide);

  // Active-fault panel: one row per surface row, scrolled. It opens inside the window.
  Frame7 = panel(u("活断層による移動量"), 240, 600, 13935, 9300);
  Command25 = button(Frame7, u("決定"), 240, 300, 975, 420);
  Command26 = button(Frame7, u("中止"), 1440, 300, 975, 420);
  label(Frame7, u("Z↑ Y↗ X→"), 2640, 300, 1215, 375);
  // The left edge of each column in Frame7. The heading labels use these values directly, while
  // the rows inside the scroll area use them minus 120, because the area itself starts at left
  // 120.
  const double col[] = {240, 2280, 3360, 4440, 5520, 7560, 8640, 9720, 10800};
  label(Frame7, u("面名称"), col[0], 840, 1935, 300);
  label(Frame7, u("断層上面側"), col[1], 720, 3000, 255);
  label(Frame7, u("変形GXYファイル名"), col[4], 840, 1935, 300);
  label(Frame7, u("断層下面側"), col[5], 720, 3000, 255);
  label(Frame7, u("変形GXYファイル名"), col[8], 840, 1935, 300);
  for (int k = 0; k < 3; ++k) {
    const QString h = k == 0 ? QStringLiteral("X(m)") : k == 1 ? QStringLiteral("Y(m)") : QStringLiteral("Z(m)");
    label(Frame7, h, col[1 + k], 960, 975, 255);
    label(Frame7, h, col[5 + k], 960, 975, 255);
  }
  frame7Area_ = make<QScrollArea>(Frame7, 120, 1260, 13695, 7920);
  // The row widget is made without a parent; setWidget() below hands it to the scroll area, which
  // then owns it. Its height is 60 + 400 twips per row.
  auto* rows = new QWidget;
  rows->resize(twipsToPx(13400), twipsToPx(60 + 400.0 * kSurfaceRows));
  for (int i = 0; i < kSurfaceRows; ++i) {
    const double y = 60 + 400.0 * i;
    Label23[i] = label(rows, QString(), col[0] - 120, y, 1935, 375);
    Text10[i] = make<QLineEdit>(rows, col[1] - 120, y, 975, 375);
    Text11[i] = make<QLineEdit>(rows, col[2] - 120, y, 975, 375);
    Text12[i] = make<QLineEdit>(rows, col[3] - 120, y, 975, 375);
    Combo4[i] = make<QComboBox>(rows, col[4] - 120, y, 1935, 375);
    Text13[i] = make<QLineEdit>(rows, col[5] - 120, y, 975, 375);
    Text14[i] = make<QLineEdit>(rows, col[6] - 120, y, 975, 375);
    Text16[i] = make<QLineEdit>(rows, col[7] - 120, y, 975, 375);
    Combo5[i] = make<QComboBox>(rows, col[8] - 120, y, 1935, 375);
    Combo4[i]->setEditable(true);
    Combo5[i]->setEditable(true);
  }
  frame7Area_->setWidget(rows);
  connect(Command25, &QPushButton::clicked, this, &frm_SouzyoSet::Command25_Click);
  connect(Command26, &QPushButton::clicked, Frame7, &QWidget::hide);

  // Attribute panel.
  Frame3 = panel(u("面属性の設定"), 240, 2160, 4335, 3495);
  Label9 = label(Frame3, u("新規面名称"), 240, 480, 1575, 375);
  Text15 = make<QLineEdit>(Frame3, 1920, 480, 2175, 375);
  Label17 = label(Frame3, u("属性"), 240, 960, 1575, 375);
  Combo2 = make<QComboBox>(Frame3, 1920, 960, 2175, 360);
  Combo2->setEditable(true);
  Command12 = button(Frame3, u("登録"), 1440, 2640, 975, 495);
  Command13 = button(Frame3, u("中止"), 2640, 2640, 855, 495);
  connect(Command12, &QPushButton::clicked, this, &frm_SouzyoSet::Command12_Click);
  connect(Command13, &QPushButton::clicked, Frame3, &QWidget::hide);

  // Copy panel: the folder of the other model.
  Frame5 = panel(u("他のモデルの地層面設定コピー"), 5280, 1560, 4335, 6855);
  Drive1 = make<DriveList>(Frame5, 240, 360, 3855, 375);
  Dir1 = make<FolderList>(Frame5, 240, 840, 3855, 4935);
  Command21 = button(Frame5, u("COPY実行"), 240, 6000, 1695, 495);
  Command22 = button(Frame5, u("中止"), 2400, 6000, 1695, 495);
  connect(Drive1, &DriveList::changed, this, &frm_SouzyoSet::Drive1_Change);
  connect(Command21, &QPushButton::clicked, this, &frm_SouzyoSet::Command21_Click);
  connect(Command22, &QPushButton::clicked, Frame5, &QWidget::hide);
}

// Fills the combos with their defaults, then runs chisou_set_r() and fileset(), warns about oddly
// named surface files, makes the grid folder and lists its files, and finally sets the captions.
void frm_SouzyoSet::open() {
  const ProgramState& st = programState();
  // The data folder as it stood when this window opened.
  loadedFolder_ = st.data_folder;
  // 4.
  for (int i = 0; i < kSurfaceRows; ++i) {
    // Each row's attribute combo gets one entry, the sediment word in the program's language,
    // which is also its shown text.
    const QString word = st.japanese() ? u("堆積") : QStringLiteral("Sediment");
    Combo1[i]->addItem(word);
    Combo1[i]->setEditText(word);
  }
  // 5.
  for (const char* k : kKinds) Combo2->addItem(u(k));
  // The kinds are always listed in Japanese; only the text shown at first follows the language.
  Combo2->setEditText(st.japanese() ? u("堆積") : QStringLiteral("Sediment"));
  // 6.
  for (int i = 0; i < kSurfaceRows; ++i) {
    for (const char* v : kFlatness) Heitanritsu[i]->addItem(QLatin1String(v));
    Heitanritsu[i]->setEditText(QString());
    for (int v = 1; v <= 8; ++v) Heitanritsu2[i]->addItem(QString::number(v));
    Heitanritsu2[i]->setEditText(QString());
  }
  // 7, 8.
  chisou_set_r();
  fileset();
  // A .par named in Shift-JIS bytes (copied as it was from another system) is listed nowhere
  // and its surface would be saved with default attributes: it is named here.
  if (!st.data_folder.isEmpty()) {
    if (const QStringList odd = namesNotInUtf8(chisouMenFolder(st.data_folder), QStringLiteral(".par")); !odd.isEmpty())
      tell(QStringLiteral("chisou_men に名前が UTF-8 でない面ファイルが %1 件あり、読めません(シフトJISの名前のまま"
                          "コピーされたファイルです)。ファイル名を付け直して下さい:\n  ")
                   .arg(odd.size()) +
               odd.join(QStringLiteral("\n  ")),
           QStringLiteral("chisou_men holds %1 surface file(s) whose names are not UTF-8 and cannot be read (Shift-JIS "
                          "names copied as they were). Please rename them:\n  ")
                   .arg(odd.size()) +
               odd.join(QStringLiteral("\n  ")));
  }
  // 10.
  setWindowTitle(tr2("地層面組み合わせ登録設定", "Stratum Setting"));
  // 11, 12, 13.
  if (!st.data_folder.isEmpty()) makeFolders(joinPath(chisouMenFolder(st.data_folder), QStringLiteral("grid")));
  fillGridLists();
  // 14.
  Language_set();
}

// Each active-fault row's two combos are given an empty first entry, so a row can name no file,
// followed by the base names of the .gxy files in the grid folder. With no data folder only the
// empty entry is given. The shown text is left blank in every case.
void frm_SouzyoSet::fillGridLists() {
  const QString data = programState().data_folder;
  const QStringList names =
      data.isEmpty() ? QStringList() : baseNamesWithExtension(joinPath(chisouMenFolder(data), QStringLiteral("grid")), QStringLiteral("gxy"));
  for (int j = 0; j < kSurfaceRows; ++j) {
    for (QComboBox* c : {Combo4[j], Combo5[j]}) {
      c->clear();
      c->addItem(QString());
      c->addItems(names);
      c->setEditText(QString());
    }
  }
}

// The captions follow the program's language word; the window never changes that word,
// so opening it leaves the main window and the other windows in the language they show.
void frm_SouzyoSet::Language_set() {
  const bool en = programState().english();
  auto pick = [](const char* ja, const char* enText) { return tr2(ja, enText); };
  menu_file->setTitle(pick("ファイル", "File"));
  menu_copy->setText(pick("他のモデルの地層面設定コピー", "Another Model Setting Stratum Copy"));
  menu_w->setText(pick("保存", "Save"));
  menu_close->setText(pick("閉じる", "Close"));
  Label3[0]->setText(pick("未登録面", "Unregistration"));
  Label3[1]->setText(pick("登録面", "Registration"));
  Command29->setText(pick("保存", "Save"));
  Command2->setText(pick("詳細設定", "Details"));
  Command16->setText(pick("詳細設定画面閉じる", "Details Close"));
  Command27->setText(pick("面新規作成", "New Stratum"));
  Command14->setText(u("面属性設定"));
  Command14->setVisible(!en);
  Command3->setText(pick("面削除", "Delete"));
  Label4->setText(QStringLiteral("NO"));
  Label5->setText(pick("面データ", "Stratum"));
  Label15[0]->setText(pick("堆積上面属性", "Attribute"));
  Label28->setText(pick("色", "Color"));
  for (int i = 0; i < kSurfaceRows; ++i) {
    Command8[i]->setText(pick("色参照", "Color"));
    Command11[i]->setText(pick("変位設定", "Trans"));
  }
  Frame3->setTitle(pick("面属性の設定", "Atribute Setting"));
  Label9->setText(pick("新規面名称", "New Stratum"));
  Label17->setText(pick("属性", "Atribute"));
  Command12->setText(pick("登録", "Save"));
  Command13->setText(pick("中止", "Cansel"));
  Frame5->setTitle(pick("他のモデルの地層面設定コピー", "Another Model Setting Stratum Copy"));
  Command21->setText(pick("COPY実行", "Copy"));
  Command22->setText(pick("中止", "Cansel"));
}

// changeEvent() hides List2 while the window is minimised. The first resize after that shows it
// again and returns without laying the rows out again. Any other resize puts Picture1 back at its
// twips place, keeps Picture2 at three times its height and keeps the scroll bar as tall as the
// view.
void frm_SouzyoSet::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (List2->isHidden()) {
    List2->show();
    return;
  }
  placeTwips(Picture1, 4680, 720, 11455, 8415);
  Picture2->resize(Picture1->width(), 3 * Picture1->height());
  VScroll1->resize(VScroll1->width(), Picture1->height());
}

// A language switch retitles the window and its controls. Of the window-state changes, minimising
// hides List2, and leaving the minimised state shows it again.
void frm_SouzyoSet::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) {
    // The program's language was switched while the window is open.
    setWindowTitle(tr2("地層面組み合わせ登録設定", "Stratum Setting"));
    Language_set();
    return;
  }
  if (e->type() != QEvent::WindowStateChange) return;
  if (isMinimized()) {
    List2->hide();
  } else if (List2->isHidden()) {
    List2->show();
  }
}

// Example: one page step (1200) moves the rows up 600 twips, a little more than the 550 between
// two rows.
void frm_SouzyoSet::VScroll1_Change(int value) {
  // The rows move up by half the scroll value.
  Picture2->move(0, twipsToPx(-value / 2.0));
}

// Widens the window to 15690 twips so that the row area's columns show.
void frm_SouzyoSet::Command2_Click() {
  resize(twipsToPx(15690), height());
  // Never wider than the screen: what does not fit is scrolled to.
  fitToScreen(this);
}
// Narrows the window to 4770 twips, which keeps only the lists: List2 ends at 2640 + 1935 = 4575
// twips.
void frm_SouzyoSet::Command16_Click() { resize(twipsToPx(4770), height()); }

// The pointer position in Frame2's mouse-move event is relative to Frame2, so adding it to the
// panel's position moves the panel's corner to the pointer. Every mouse move on Frame2 is
// consumed, whether or not the button is held.
bool frm_SouzyoSet::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Frame2 && e->type() == QEvent::MouseMove) {
    // The panel's corner follows the pointer while the left button alone is held.
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->buttons() == Qt::LeftButton) {
      const QPoint p = me->position().toPoint();
      Frame2->move(Frame2->pos() + p);
    }
    return true;
  }
  if (watched == List2->viewport()) {
    if (e->type() == QEvent::MouseButtonPress) {
      auto* me = static_cast<QMouseEvent*>(e);
      // A press with any other button, or on empty space below the entries (where indexAt gives
      // row -1), starts no drag.
      dragFrom_ = me->button() == Qt::LeftButton ? List2->indexAt(me->position().toPoint()).row() : -1;
    } else if (e->type() == QEvent::MouseButtonRelease && dragFrom_ >= 0) {
      auto* me = static_cast<QMouseEvent*>(e);
      const int from = dragFrom_;
      dragFrom_ = -1;
      const QModelIndex at = List2->indexAt(me->position().toPoint());
      // A drop below the last entry moves the entry to the end of the list.
      const int to = at.isValid() ? at.row() : List2->count() - 1;
      if (to != from) {
        moveRegistered(from, to);
        // The release is consumed only when the entry moved; otherwise the list handles it as a
        // plain click.
        return true;
      }
    } else if (e->type() == QEvent::MouseMove && dragFrom_ >= 0) {
      // While dragging the pointer shows where the entry would go; nothing is saved yet.
      const QModelIndex at = List2->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
      List2->viewport()->setCursor(at.isValid() && at.row() != dragFrom_ ? Qt::DragMoveCursor : Qt::ArrowCursor);
    }
    // The drag cursor is cleared on every release, whether or not anything moved.
    if (e->type() == QEvent::MouseButtonRelease) List2->viewport()->unsetCursor();
  }
  return QMainWindow::eventFilter(watched, e);
}

// Indices out of range, or equal to each other, leave the list as it is. Without a data folder the
// new order is only shown and not saved; after a successful save, chisou_set_w(), the moved entry
// is selected again.
void frm_SouzyoSet::moveRegistered(int from, int to) {
  List2->viewport()->unsetCursor();
  if (from < 0 || from >= List2->count() || to < 0 || to >= List2->count() || from == to) return;
  QListWidgetItem* it = List2->takeItem(from);
  List2->insertItem(to, it);
  List2->setCurrentRow(to);
  if (programState().data_folder.isEmpty()) return;
  if (chisou_set_w()) List2->setCurrentRow(to);
}

}  // namespace vantrel
