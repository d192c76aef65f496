/*
 * Builds the point panel and the link panel from widgets placed in twips. The point panel has
 * three pages (Position, File, View) stacked at one spot under a tab strip, and only one page
 * shows at a time. The tab handler, showPositionPage and the language switch place the shown page
 * and the Save and Close buttons again from the tab strip's current geometry. values() takes a
 * snapshot of every field and both colours. markOpened stores it, and changedSinceOpened compares
 * against it and also checks verticesEntered. Text13 and VScroll2 mirror each other with an offset
 * of one, and SpinSkipOnce can stop one write back.
 */
#include "points/point_panel.h"

#include "core/basic_number.h"
#include "platform/caption_fit.h"
#include "platform/twips.h"
#include "points/point_panel_fields.h"
#include "state/program_language.h"
#include "state/program_state.h"

#include <QPainter>

#include <cmath>

namespace vantrel {
namespace {

// Rows of the pages, in twips.
constexpr double kRowTop = 60;
// The pitch is 30 twips more than the height, which leaves a gap between rows. For example, row(2)
// = 60 + 2·330 = 720.
constexpr double kRowPitch = 330;
constexpr double kRowHeight = 300;
double row(int r) { return kRowTop + r * kRowPitch; }

// Page and button places relative to the tab strip.
constexpr double kPageDx = 50, kPageDy = 400;
// Offsets from the tab strip's top-left corner. The Save button sits at (left+150, top+4700) and
// the Close button at (left+2200, top+4700).
constexpr double kSaveDx = 150, kCloseDx = 2200, kButtonsDy = 4700;

// Each widget is created with its parent, which owns it in Qt, gets its object name, and is placed
// in twips.
template <typename W>
W* make(QWidget* parent, const char* name, double left, double top, double width, double height) {
  auto* w = new W(parent);
  w->setObjectName(QString::fromLatin1(name));
  placeTwips(w, left, top, width, height);
  return w;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, double left, double top, double width) {
  auto* l = make<QLabel>(parent, name, left, top, width, kRowHeight);
  l->setText(caption);
  return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, double left, double top,
                    double width) {
  auto* b = make<QPushButton>(parent, name, left, top, width, kRowHeight);
  b->setText(caption);
  return b;
}

QComboBox* combo(QWidget* parent, const char* name, double left, double top, double width) {
  auto* c = make<QComboBox>(parent, name, left, top, width, kRowHeight);
  // The combo is editable but typed text is not inserted as an item; it stays only as the edit
  // text that values() reads.
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  return c;
}

QColor rgbOf(const std::array<double, 3>& c) {
  auto comp = [](double v) {
    // Whole components; above 255 counts as 255.
    const double r = std::nearbyint(v);
    return static_cast<int>(r < 0 ? 0 : (r > 255 ? 255 : r));
  };
  return QColor(comp(c[0]), comp(c[1]), comp(c[2]));
}

}  // namespace

ColourSample::ColourSample(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::Box); }

// update() only schedules a repaint; the new colour appears at the next paintEvent.
void ColourSample::setFillColor(const QColor& c) {
  color_ = c;
  update();
}

void ColourSample::paintEvent(QPaintEvent* e) {
  {
    QPainter p(this);
    p.fillRect(rect(), color_);
  }
  QFrame::paintEvent(e);
}

PointLinkPanel::PointLinkPanel(QWidget* parent) : QGroupBox(parent) {
  setObjectName(QStringLiteral("Frame16"));
  setTitle(QStringLiteral("地点リンク設定"));
  // The link panel has a fixed layout and stays hidden until a caller shows it.
  placeTwips(this, 0, 0, 5200, 4600);
  Frame19 = make<QGroupBox>(this, "Frame19", 100, 250, 5000, 2700);
  Frame19->setTitle(QStringLiteral("登録ファイル選択"));
  Drive8 = make<DriveList>(Frame19, "Drive8", 100, 250, 4800, 300);
  Drive8->setText(QStringLiteral("..."));
  Dir8 = make<FolderList>(Frame19, "Dir8", 100, 600, 2350, 2000);
  File10 = make<FileList>(Frame19, "File10", 2550, 600, 2350, 2000);
  Frame20 = make<QGroupBox>(this, "Frame20", 100, 3000, 5000, 1000);
  Frame20->setTitle(QStringLiteral("リンクＵＲＬ入力"));
  Text12 = make<QLineEdit>(Frame20, "Text12", 100, 250, 4800, 300);
  Text12->setText(QStringLiteral("http://"));
  Label28 = label(Frame20, "Label28", QStringLiteral("(例) http://www.example.jp/index.html"), 100, 600, 4800);
  Command42 = button(this, "Command42", QStringLiteral("登録"), 1200, 4150, 1200);
  Command43 = button(this, "Command43", QStringLiteral("中止"), 2800, 4150, 1200);
  hide();
}

PointPanel::PointPanel(QWidget* parent) : QGroupBox(parent) {
  setObjectName(QStringLiteral("Frame22"));
  placeTwips(this, 0, 0, 5700, 5500);

  TabStrip1 = make<QTabBar>(this, "TabStrip1", 100, 250, 5500, 360);
  TabStrip1->addTab(QStringLiteral("Position"));
  TabStrip1->addTab(QStringLiteral("File"));
  TabStrip1->addTab(QStringLiteral("View"));
  TabStrip1->setExpanding(false);

  buildPositionPage();
  buildFilePage();
  buildViewPage();

  // The buttons are made at (0,0) and moved once the tab strip's geometry is known, the same way
  // the tab handler places them.
  Command9 = button(this, "Command9", QStringLiteral("保存"), 0, 0, 1200);
  Command22 = button(this, "Command22", QStringLiteral("閉じる"), 0, 0, 1200);
  const QRect tab = TabStrip1->geometry();
  const double tl = pxToTwips(tab.x()), tt = pxToTwips(tab.y());
  placeTwips(Command9, tl + kSaveDx, tt + kButtonsDy, 1200, kRowHeight + 60);
  placeTwips(Command22, tl + kCloseDx, tt + kButtonsDy, 1200, kRowHeight + 60);
  // All three pages share one spot and start hidden; only Frame6 is shown at first.
  for (QFrame* page : {Frame6, Frame4, Frame5}) {
    placeTwips(page, tl + kPageDx, tt + kPageDy, 5400, 4050);
    page->hide();
  }
  Frame6->show();

  connect(Text13, &QLineEdit::textChanged, this, [this] { Text13_Change(); });
  connect(VScroll2, &QScrollBar::valueChanged, this, [this] { VScroll2_Change(); });
  connect(TabStrip1, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });
  installText14Handlers(*this);
  // The samples show the panel's colours from the start (black until one is chosen).
  setMarkColour(0, 0, 0);
  setLineColour(0, 0, 0);
  hide();
}

void PointPanel::buildPositionPage() {
  Frame6 = make<QFrame>(this, "Frame6", 0, 0, 5400, 4050);
  QFrame* f = Frame6;
  const double l1 = 60, b1 = 1080, l2 = 2650, b2 = 3670, wb = 1450;
  Label60 = label(f, "Label60", QStringLiteral("登録番号"), l1, row(0), 1000);
  // Text14[7] sits in row 0. Indices 0 to 6 are filled by the loop further down.
  Text14[7] = make<QLineEdit>(f, "Text14_7", b1, row(0), wb, kRowHeight);
  Label29 = label(f, "Label29", QStringLiteral("走向傾斜計測番号"), l2, row(0), 1300);
  Text13 = make<QLineEdit>(f, "Text13", 3970, row(0), 900, kRowHeight);
  VScroll2 = make<QScrollBar>(f, "VScroll2", 4880, row(0), 250, kRowHeight);
  VScroll2->setOrientation(Qt::Vertical);
  // The bar runs 1..999 and starts at 999. Text13 shows the value minus one, so 0..998.
  VScroll2->setRange(1, 999);
  VScroll2->setSingleStep(1);
  VScroll2->setPageStep(1);
  VScroll2->setValue(999);

  Label20 = label(f, "Label20", QString(), l1, row(1), 2500);
  Label24 = label(f, "Label24", QStringLiteral("地点変更は右クリック"), l2, row(1), 2700);

  const char* const textNames[] = {"Text14_0", "Text14_1", "Text14_2", "Text14_3",
                                   "Text14_4", "Text14_5", "Text14_6"};
  const char* const labelNames[] = {"Label19_0", "Label19_1", "Label19_2", "Label19_3", "Label19_4",
                                    "Label19_5", "Label19_6", "Label19_7", "Label19_8"};
  const QString captions[] = {QStringLiteral("X(m)"), QStringLiteral("Y(m)"),   QStringLiteral("Z(m)"),
                              QStringLiteral("計測対象"), QStringLiteral("地層名"), QStringLiteral("線傾斜"),
                              QStringLiteral("走向"),     QStringLiteral("傾斜"),   QStringLiteral("線方向")};
  // Where each label and box sits: {row, second column}.
  const int labelRow[] = {2, 2, 3, 4, 4, 7, 5, 6, 7};
  const bool labelCol2[] = {false, true, false, true, false, true, false, false, false};
  for (int i = 0; i < 9; ++i)
    Label19[static_cast<size_t>(i)] = label(f, labelNames[i], captions[i], labelCol2[i] ? l2 : l1,
                                            row(labelRow[i]), 1000);
  // Each box shares a row with its label. For example, Label19[5] and Text14[4] both sit in row 7
  // of the second column, while Label19[8] and Text14[3] sit in row 7 of the first.
  const int textRow[] = {2, 2, 3, 7, 7, 5, 6};
  const bool textCol2[] = {false, true, false, false, true, false, false};
  for (int i = 0; i < 7; ++i)
    Text14[static_cast<size_t>(i)] =
        make<QLineEdit>(f, textNames[i], textCol2[i] ? b2 : b1, row(textRow[i]), wb, kRowHeight);

  Command36 = button(f, "Command36", QStringLiteral("ＧＰＳ計測位置読込"), l2, row(3), 2470);
  Combo6 = combo(f, "Combo6", b1, row(4), wb);
  Combo7 = combo(f, "Combo7", b2, row(4), wb);
  Label50 = label(f, "Label50", QStringLiteral("(入力例:N15W)"), l2, row(5), 2700);
  Label51 = label(f, "Label51", QStringLiteral("(入力例：30E)"), l2, row(6), 2700);
  Check7 = make<QCheckBox>(f, "Check7", l1, row(8), 2500, kRowHeight);
  Check7->setText(QStringLiteral("境界に使用する"));
  Check7->setChecked(true);
  Check1 = make<QCheckBox>(f, "Check1", l2, row(8), 2700, kRowHeight);
  Check1->setText(QStringLiteral("同標高点繰り返し入力"));
  Check9 = make<QCheckBox>(f, "Check9", l1, row(9), 5300, kRowHeight);
  Check9->setText(QStringLiteral("偏角補正済みデータ(偏角補正を行わない。)"));
  Command7 = button(f, "Command7", QStringLiteral("Shapeファイル作成"), l1, row(10), 2470);
  // Command7 starts disabled; applyJapaneseSet and applyEnglishSet change only whether it is
  // visible.
  Command7->setEnabled(false);
  Command40 = button(f, "Command40", QStringLiteral("他の地層面に追加"), l1, row(11), 2470);
  Combo2[0] = combo(f, "Combo2_0", l2, row(11), 2470);
}

void PointPanel::buildViewPage() {
  Frame5 = make<QFrame>(this, "Frame5", 0, 0, 5400, 4050);
  QFrame* f = Frame5;
  Command6 = button(f, "Command6", QStringLiteral("線(囲み)開始"), 60, row(0), 2400);
  Command31 = button(f, "Command31", QStringLiteral("線終了"), 2650, row(0), 2400);
  Label5 = label(f, "Label5", QStringLiteral("Mark"), 60, row(2), 1000);
  Combo1 = combo(f, "Combo1", 1080, row(2), 2400);
  Label8 = label(f, "Label8", QStringLiteral("Large"), 60, row(3), 1000);
  Combo3 = combo(f, "Combo3", 1080, row(3), 1200);
  Label6 = label(f, "Label6", QStringLiteral("Color"), 60, row(5), 1000);
  Command4 = button(f, "Command4", QStringLiteral("Select"), 1080, row(5), 1200);
  Shape1 = make<ColourSample>(f, "Shape1", 2400, row(5), 600, kRowHeight);
  Command8 = button(f, "Command8", QStringLiteral("囲み線色"), 1080, row(6), 1200);
  Shape4 = make<ColourSample>(f, "Shape4", 2400, row(6), 600, kRowHeight);
}

void PointPanel::buildFilePage() {
  Frame4 = make<QFrame>(this, "Frame4", 0, 0, 5400, 4050);
  QFrame* f = Frame4;
  Command23 = button(f, "Command23", QStringLiteral("メモ表示"), 60, row(0), 1800);
  Command23->hide();
  memo = label(f, "memo", QString(), 2000, row(0), 3300);
  memo->hide();
  Command15 = button(f, "Command15", QStringLiteral("テキスト・写真登録"), 60, row(1), 3000);
  Command41 = button(f, "Command41", QStringLiteral("ファイル登録　(3D登録）"), 60, row(2), 3000);
  Label2 = label(f, "Label2", QStringLiteral("登録ファイル"), 60, row(3), 1500);
  Label3 = make<PathLabel>(f, "Label3", 60, row(4), 5250, kRowHeight);
  Label3->setFrameShape(QFrame::Panel);
  Label36 = label(f, "Label36", QStringLiteral("画像ファイル名"), 60, row(5), 1500);
  Text17 = make<QLineEdit>(f, "Text17", 1600, row(5), 3000, kRowHeight);
  Command46 = button(f, "Command46", QStringLiteral("地形図切取り"), 60, row(7), 2400);
  Command12 = button(f, "Command12", QStringLiteral("切取り範囲拡大"), 2650, row(7), 2400);
  Command1 = button(f, "Command1", QStringLiteral("入力シート登録"), 60, row(8), 2400);
}

// The order is: the eight Text14 boxes, Text13, the four combos, the path, the two checks, then
// the mark and line colours. Colour parts use 17 significant digits so each double round-trips,
// and any change in a colour shows as a different value.
QStringList PointPanel::values() const {
  QStringList v;
  for (const QLineEdit* t : Text14) v << t->text();
  v << Text13->text() << Combo6->currentText() << Combo7->currentText() << Combo1->currentText()
    << Combo3->currentText() << Label3->path() << QString::number(Check7->isChecked())
    << QString::number(Check9->isChecked());
  for (const auto& c : {PanelMarkColour, PanelLineColour})
    for (double part : c) v << QString::number(part, 'g', 17);
  return v;
}

void PointPanel::markOpened() {
  openedValues_ = values();
  verticesEntered = false;
}

// Entered vertices count as a change even when every field matches the snapshot.
bool PointPanel::changedSinceOpened() const { return verticesEntered || values() != openedValues_; }

void PointPanel::startNewPoint() {
  for (int k = 0; k < 7; ++k)
    if (k != 2 || !Check1->isChecked()) Text14[static_cast<size_t>(k)]->clear();
  Text14[2]->setEnabled(true);
  Text13->clear();
  Combo6->setEditText(QString());
  Combo7->setEditText(QString());
  Combo1->setEditText(QString());
  Combo3->setEditText(QString());
  memo->clear();
  memo->hide();
  Command23->hide();  // no memo of its own yet
  Label3->setPath(QString());
  Check7->setChecked(true);
  Check9->setChecked(false);
  // The setters are used rather than the fields so that the samples repaint in black too.
  setMarkColour(0, 0, 0);
  setLineColour(0, 0, 0);
}

void PointPanel::setMarkColour(double r, double g, double b) {
  PanelMarkColour = {r, g, b};
  Shape1->setFillColor(rgbOf(PanelMarkColour));
}

void PointPanel::setLineColour(double r, double g, double b) {
  PanelLineColour = {r, g, b};
  Shape4->setFillColor(rgbOf(PanelLineColour));
}

void PointPanel::Text13_Change() {
  if (Text13->text().isEmpty()) return;
  // The spin holds 1..999; a number outside that is held at the nearest end.
  const double v = std::nearbyint(val(Text13->text()) + 1);
  VScroll2->setValue(v < 1 ? 1 : (v > 999 ? 999 : static_cast<int>(v)));
}

void PointPanel::VScroll2_Change() {
  // A nonzero SpinSkipOnce stops this one write back. It is cleared on every change of the bar.
  if (SpinSkipOnce == 0) Text13->setText(QString::number(VScroll2->value() - 1));
  SpinSkipOnce = 0;
}

void PointPanel::TabStrip1_Click() {
  Frame6->hide();
  Frame4->hide();
  Frame5->hide();
  // The buttons are placed again on each tab change, even when no page is chosen below.
  const QRect tab = TabStrip1->geometry();
  const double l = pxToTwips(tab.x()), t = pxToTwips(tab.y());
  placeTwips(Command9, l + kSaveDx, t + kButtonsDy, 1200, kRowHeight + 60);
  placeTwips(Command22, l + kCloseDx, t + kButtonsDy, 1200, kRowHeight + 60);
  QFrame* page = nullptr;
  const QString caption = TabStrip1->tabText(TabStrip1->currentIndex());
  // The File page is picked only while the program is in Japanese. In English the File tab leaves
  // every page hidden.
  if (caption == QLatin1String("Position")) page = Frame6;
  else if (caption == QLatin1String("File") && programState().japanese()) page = Frame4;
  else if (caption == QLatin1String("View")) page = Frame5;
  if (!page) return;
  placeTwips(page, l + kPageDx, t + kPageDy, 5400, 4050);
  page->show();
}

void PointPanel::selectFirstTab() {
  // The blocker keeps TabStrip1_Click from running. showPositionPage then places and shows Frame6
  // itself.
  const QSignalBlocker block(TabStrip1);
  TabStrip1->setCurrentIndex(0);
}

void PointPanel::showPositionPage() {
  Frame6->hide();
  Frame4->hide();
  Frame5->hide();
  TabStrip1->show();
  selectFirstTab();
  const QRect tab = TabStrip1->geometry();
  const double l = pxToTwips(tab.x()), t = pxToTwips(tab.y());
  placeTwips(Frame6, l + kPageDx, t + kPageDy, 5400, 4050);
  Frame6->show();
  Command9->show();
  Command22->show();
  placeTwips(Command9, l + kSaveDx, t + kButtonsDy, 1200, kRowHeight + 60);
  placeTwips(Command22, l + kCloseDx, t + kButtonsDy, 1200, kRowHeight + 60);
}

void PointPanel::applyJapaneseSet() {
  Label60->setText(QStringLiteral("登録番号"));
  Label29->setText(QStringLiteral("走向傾斜計測番号"));
  fitCaption(Label29);  // beside its box, a little narrower than the Japanese caption
  Command9->setText(QStringLiteral("保存"));
  Command22->setText(QStringLiteral("閉じる"));
  Label19[6]->setText(QStringLiteral("走向"));
  Label19[7]->setText(QStringLiteral("傾斜"));
  // The File page is the Japanese captions' own: it shows when its tab is the current one,
  // never over another page of a panel that is open at the switch.
  Frame4->hide();
  // The click handler runs again only when the File tab is current and the panel is visible, so
  // the File page shows in its place.
  if (TabStrip1->tabText(TabStrip1->currentIndex()) == QLatin1String("File") && isVisible()) TabStrip1_Click();
  Command7->setVisible(true);
}

void PointPanel::applyEnglishSet() {
  Label60->setText(QStringLiteral("RecordNo"));
  Label29->setText(QStringLiteral("TiltrakDataNo"));
  fitCaption(Label29);
  Command9->setText(QStringLiteral("Save"));
  Command22->setText(QStringLiteral("Close"));
  Command6->setText(QStringLiteral("Line Start"));
  Command31->setText(QStringLiteral("Line Stop"));
  Command8->setText(QStringLiteral("Color"));
  Label19[2]->setText(QStringLiteral("H(m)"));
  Label19[3]->setText(QStringLiteral("Type"));
  Label19[4]->setText(QStringLiteral("Stratum"));
  Label19[5]->setText(QStringLiteral("Plange"));
  Label19[6]->setText(QStringLiteral("Strike"));
  Label19[7]->setText(QStringLiteral("Dip"));
  Label19[8]->setText(QStringLiteral("Lineation"));
  Check9->setText(QStringLiteral("True North Data"));
  // In English the File page and Command7 are hidden; applyJapaneseSet shows Command7 again.
  Frame4->setVisible(false);
  Command7->setVisible(false);
}

void PointPanel::setFileCaption(const QString& fileName, const QString& language) {
  setTitle(QStringLiteral("地点登録ファイル<") + fileName + QLatin1Char('>'));
  // The Japanese title is set first and replaced only when languageOfWord gives "English" for
  // `language`.
  if (languageOfWord(language) == QLatin1String("English")) setTitle(QStringLiteral("PointRegistrationFile<") + fileName + QLatin1Char('>'));
}

}  // namespace vantrel
