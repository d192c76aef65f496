/*
 * Implements the stereonet window. It collects sources of planes and lineations (points from the
 * point file, plot files and clinometer records), optionally turns them, and gives them to a
 * Plotter that draws the net and computes statistics; StereonetView shows the picture. Each source
 * is an Entry in entries_ that keeps what is needed to read it again. refresh rebuilds the plotted
 * list, the density choice and the source list from entries_; OptionsChanged then copies the
 * controls into the plot options, redraws, and refills the table and notes. settingUp_ silences
 * handlers while controls are set from code. Cursor moves and clicks on the view come back as
 * device-pixel points, which hover and pickAt map back to directions.
 */
#include "stereonet/frm_stereonet.h"

#include "core/prompter.h"
#include "core/textfile.h"
#include "interaction/range_pick.h"
#include "platform/screen_fit.h"
#include "state/bilingual.h"
#include "state/program_state.h"
#include "state/user_folder.h"
#include "stereonet/stereonet_output.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QPainter>
#include <QDoubleSpinBox>
#include <QScreen>
#include <QTabWidget>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel {

using namespace stereonet;

namespace stereonet {

StereonetView::StereonetView(Plotter& plot, QWidget* parent) : QWidget(parent), plot_(plot) {
  setObjectName(QStringLiteral("View"));
  setMinimumSize(420, 300);
  // The paint event draws a picture as large as the widget, so Qt need not clear the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void StereonetView::replot() {
  // A zero-sized widget would ask the plotter for an empty image, so the old picture is kept.
  if (width() <= 0 || height() <= 0) return;
  const qreal dpr = devicePixelRatioF();
  // Rendered in device pixels so it stays sharp. For example, 500 x 400 at ratio 2 asks for 1000 x
  // 800, and setting the ratio draws it back at 500 x 400.
  picture_ = plot_.image(QSize(qRound(width() * dpr), qRound(height() * dpr)));
  picture_.setDevicePixelRatio(dpr);
  // The centre and radius belong to the device-pixel image; this is why mouse positions are
  // multiplied by the ratio before they are compared with them.
  netCentre_ = plot_.netCentre();
  netRadius_ = plot_.netRadius();
  update();
}

void StereonetView::resizeEvent(QResizeEvent*) { replot(); }

// Scaled into the same device-pixel units as netCentre and netRadius.
void StereonetView::mouseMoveEvent(QMouseEvent* e) { emit hovered(e->position() * devicePixelRatioF()); }

void StereonetView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit picked(e->position() * devicePixelRatioF());
}

void StereonetView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A paint that comes before any resize still gets a picture.
  if (picture_.isNull()) replot();
  p.drawImage(QPointF(0, 0), picture_);
}

}  // namespace stereonet

namespace {
// Item data for "every stratum" and "every target"; addPointFile treats it like an empty choice,
// meaning no filter.
const QString kAll = QStringLiteral("*");
}

QString frm_Stereonet::pick(const char* japanese, const char* english) const {
  return tr2(japanese, english);
}

frm_Stereonet::frm_Stereonet(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frm_Stereonet"));
  // Laid out for any size: on a small screen it opens as large as the screen takes, so its
  // layout arranges the controls (a window too large would get a scrolled page instead).
  QSize size(1300, 780);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QMargins frame = windowFrameMargins(this);
    const QRect room = screen->availableGeometry().marginsRemoved(frame);
    // Bounded only downwards. For example, a 1024 x 768 screen with its frame and taskbar removed
    // shrinks the 1300 x 780 size to what is left.
    size = size.boundedTo(room.size());
  }
  resize(size);
  // Holds the handlers that check it silent until every control exists; it is cleared just before
  // the first Language_set.
  settingUp_ = true;
  auto* outer = new QHBoxLayout(this);
  View = new StereonetView(plot_, this);
  // The readout under the net, in a place of its own: as it grows and shrinks with the cursor
  // and the picks, nothing of the side panel moves under the next click.
  auto* netColumn = new QVBoxLayout;
  netColumn->addWidget(View, 1);
  Readout = new QLabel(this);
  Readout->setObjectName(QStringLiteral("Readout"));
  Readout->setWordWrap(true);
  netColumn->addWidget(Readout);
  outer->addLayout(netColumn, 1);
  auto* side = new QWidget(this);
  side->setFixedWidth(380);
  outer->addWidget(side);
  auto* col = new QVBoxLayout(side);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);  // tight enough for a 1024 x 768 screen with the table's row seen

  auto* sources = new QGroupBox(side);
  sources->setObjectName(QStringLiteral("SourcesBox"));
  auto* sl = new QVBoxLayout(sources);
  SourceList = new QListWidget(sources);
  SourceList->setObjectName(QStringLiteral("SourceList"));
  SourceList->setMaximumHeight(110);
  sl->addWidget(SourceList);
  auto* row = new QHBoxLayout;
  AddPoints = new QPushButton(sources);
  AddPlotFile = new QPushButton(sources);
  AddRecordFile = new QPushButton(sources);
  RemoveSource = new QPushButton(sources);
  for (QPushButton* b : {AddPoints, AddPlotFile, AddRecordFile, RemoveSource}) row->addWidget(b);
  sl->addLayout(row);
  auto* row2 = new QHBoxLayout;
  AsLineations = new QCheckBox(sources);
  row2->addWidget(AsLineations);
  sl->addLayout(row2);
  col->addWidget(sources);

  auto* points = new QGroupBox(side);
  points->setObjectName(QStringLiteral("PointsBox"));
  auto* pl = new QVBoxLayout(points);
  PointsLabel = new QLabel(points);
  PointsLabel->setWordWrap(true);
  pl->addWidget(PointsLabel);
  auto* row3 = new QHBoxLayout;
  InRange = new QCheckBox(points);
  PickRange = new QPushButton(points);
  row3->addWidget(InRange);
  row3->addWidget(PickRange);
  pl->addLayout(row3);
  auto* row4 = new QHBoxLayout;
  StratumFilter = new QComboBox(points);
  TargetFilter = new QComboBox(points);
  row4->addWidget(StratumFilter, 1);
  row4->addWidget(TargetFilter, 1);
  pl->addLayout(row4);
  col->addWidget(points);

  auto* display = new QWidget(side);
  display->setObjectName(QStringLiteral("DisplayBox"));
  auto* dl = new QGridLayout(display);
  NetLabel = new QLabel(display);
  NetChoice = new QComboBox(display);
  // Texts come from Language_set. The index is what counts: 0 is equal-area and 1 is equal-angle
  // in OptionsChanged.
  NetChoice->addItems({QString(), QString()});
  dl->addWidget(NetLabel, 0, 0);
  dl->addWidget(NetChoice, 0, 1);
  TenDegreeNet = new QCheckBox(display);
  GreatCircles = new QCheckBox(display);
  Poles = new QCheckBox(display);
  Lineations = new QCheckBox(display);
  Contours = new QCheckBox(display);
  CountingChoice = new QComboBox(display);
  // Index 0 is Kamb and 1 is one percent area.
  CountingChoice->addItems({QString(), QString()});
  Analysis = new QCheckBox(display);
  Rose = new QCheckBox(display);
  dl->addWidget(GreatCircles, 1, 0);
  dl->addWidget(Poles, 1, 1);
  dl->addWidget(Lineations, 2, 0);
  dl->addWidget(TenDegreeNet, 2, 1);
  dl->addWidget(Contours, 3, 0);
  dl->addWidget(CountingChoice, 3, 1);
  dl->addWidget(Analysis, 4, 0);
  dl->addWidget(Rose, 4, 1);
  NorthLabel = new QLabel(display);
  NorthChoice = new QComboBox(display);
  NorthChoice->setObjectName(QStringLiteral("NorthChoice"));
  // Index 0 is true north and 1 is magnetic, as north() reads it.
  NorthChoice->addItems({QString(), QString()});
  dl->addWidget(NorthLabel, 5, 0);
  dl->addWidget(NorthChoice, 5, 1);
  // The analysis choices share the display's room as a second page: on a low screen the
  // window keeps its table.
  OptionPages = new QTabWidget(side);
  OptionPages->setObjectName(QStringLiteral("OptionPages"));
  OptionPages->addTab(display, QString());
  auto* turnBox = new QWidget(OptionPages);
  turnBox->setObjectName(QStringLiteral("TurnBox"));
  OptionPages->addTab(turnBox, QString());
  col->addWidget(OptionPages);
  auto* tl = new QGridLayout(turnBox);
  // The taller page sets the pages' height: its rows packed, so that the window keeps its
  // table on a 1024 x 768 screen with the Japanese font's taller lines too.
  tl->setContentsMargins(6, 4, 6, 4);
  tl->setVerticalSpacing(2);
  ContourLines = new QCheckBox(turnBox);
  Smooth = new QCheckBox(turnBox);
  DensityOf = new QComboBox(turnBox);
  // Index 0 is the density of poles and 1 the density of lineations (lineationDensity).
  DensityOf->addItems({QString(), QString()});
  BetaAxis = new QCheckBox(turnBox);
  StatsOnFigure = new QCheckBox(turnBox);
  KambSigma = new QDoubleSpinBox(turnBox);
  KambSigma->setObjectName(QStringLiteral("KambSigma"));
  KambSigma->setRange(1.0, 10.0);
  KambSigma->setSingleStep(0.5);
  KambSigma->setDecimals(1);
  KambSigma->setValue(3.0);
  TurnChoice = new QComboBox(turnBox);
  // Index 0 means no turn, 1 unfold by strike/dip and 2 rotate by trend/plunge/angle, as turn()
  // reads them.
  TurnChoice->addItems({QString(), QString(), QString()});
  TurnValue = new QLineEdit(turnBox);
  TurnValue->setObjectName(QStringLiteral("TurnValue"));
  KeepOriginal = new QCheckBox(turnBox);
  // Checked by default, so turned copies are drawn next to the originals.
  KeepOriginal->setChecked(true);
  SmallCircleValue = new QLineEdit(turnBox);
  SmallCircleValue->setObjectName(QStringLiteral("SmallCircleValue"));
  AddSmallCircle = new QPushButton(turnBox);
  ClearSmallCircles = new QPushButton(turnBox);
  tl->addWidget(ContourLines, 0, 0);
  tl->addWidget(Smooth, 0, 1);
  tl->addWidget(DensityOf, 1, 0);
  tl->addWidget(BetaAxis, 1, 1);
  ContourLevels = new QLineEdit(turnBox);
  ContourLevels->setObjectName(QStringLiteral("ContourLevels"));
  tl->addWidget(ContourLevels, 6, 0, 1, 2);
  DensitySourceLabel = new QLabel(turnBox);
  DensitySource = new QComboBox(turnBox);
  DensitySource->setObjectName(QStringLiteral("DensitySource"));
  tl->addWidget(DensitySourceLabel, 7, 0);
  tl->addWidget(DensitySource, 7, 1);
  tl->addWidget(StatsOnFigure, 2, 0);
  tl->addWidget(KambSigma, 2, 1);
  tl->addWidget(TurnChoice, 3, 0);
  tl->addWidget(TurnValue, 3, 1);
  tl->addWidget(KeepOriginal, 4, 0, 1, 2);
  auto* circleRow = new QHBoxLayout;
  circleRow->addWidget(SmallCircleValue, 1);
  circleRow->addWidget(AddSmallCircle);
  circleRow->addWidget(ClearSmallCircles);
  tl->addLayout(circleRow, 5, 0, 1, 2);
  // Checked before the toggled signals are connected below, so nothing replots yet.
  for (QCheckBox* c : {GreatCircles, Poles, Lineations, Analysis, Rose}) c->setChecked(true);
  // A box takes clicks on itself and its caption only, not on the empty cell beside it.
  for (QCheckBox* c : {TenDegreeNet, GreatCircles, Poles, Lineations, Contours, Analysis, Rose, AsLineations, InRange,
                       ContourLines, Smooth, BetaAxis, StatsOnFigure, KeepOriginal})
    c->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

  StatsTable = new QTableWidget(side);
  StatsTable->setObjectName(QStringLiteral("StatsTable"));
  StatsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StatsTable->verticalHeader()->hide();
  col->addWidget(StatsTable, 1);
  auto* row5 = new QHBoxLayout;
  CopyStats = new QPushButton(side);
  SaveStats = new QPushButton(side);
  SaveStats->setObjectName(QStringLiteral("SaveStats"));
  SavePicture = new QPushButton(side);
  PrintPicture = new QPushButton(side);
  for (QPushButton* b : {CopyStats, SaveStats, SavePicture, PrintPicture}) row5->addWidget(b);
  col->addLayout(row5);
  // The notes under the buttons keep a fixed height of three lines, scrolled past that: a
  // note that wraps longer moves neither the buttons nor the table.
  auto* statusArea = new QScrollArea(side);
  statusArea->setObjectName(QStringLiteral("StatusArea"));
  statusArea->setFrameShape(QFrame::NoFrame);
  statusArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  statusArea->setWidgetResizable(true);
  Status = new QLabel(statusArea);
  Status->setObjectName(QStringLiteral("Status"));
  Status->setWordWrap(true);
  Status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  statusArea->setWidget(Status);
  // Three text lines, plus the label's margins on both sides, plus 2 pixels.
  statusArea->setFixedHeight(3 * fontMetrics().lineSpacing() + 2 * Status->margin() + 2);
  col->addWidget(statusArea);
  // On a low screen the table gives up its room first: the notes above and below it keep
  // the lines they need (a wrapped label asks for too little height by itself); the table
  // keeps its header, one row and its scroll bar, so that a statistic is always seen, and
  // the window with its density choice still fits a 1024 x 768 screen.
  // (The header has no columns yet, so its height is reckoned from the font.)
  const int tableLine = fontMetrics().lineSpacing() + 8;
  StatsTable->verticalHeader()->setDefaultSectionSize(tableLine);
  // Two lines' worth (the header and one row) plus the horizontal scroll bar and the frame.
  StatsTable->setMinimumHeight(2 * tableLine + StatsTable->horizontalScrollBar()->sizeHint().height() +
                               2 * StatsTable->frameWidth());
  PointsLabel->setMinimumHeight(2 * fontMetrics().lineSpacing());
  // The readout keeps the height of its longest text (the cursor's line and a pick, each up to
  // two lines at the narrowest view in either language), so the net above it keeps its size.
  Readout->setFixedHeight(4 * fontMetrics().lineSpacing() + 2);
  Readout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  View->setMouseTracking(true);
  connect(View, &StereonetView::hovered, this, &frm_Stereonet::hover);
  connect(View, &StereonetView::picked, this, &frm_Stereonet::pickAt);

  // Each button with the member function its click runs.
  const std::pair<QPushButton*, void (frm_Stereonet::*)()> buttons[] = {
      {AddPoints, &frm_Stereonet::AddPoints_Click},       {AddPlotFile, &frm_Stereonet::AddPlotFile_Click},
      {AddRecordFile, &frm_Stereonet::AddRecordFile_Click}, {RemoveSource, &frm_Stereonet::RemoveSource_Click},
      {PickRange, &frm_Stereonet::PickRange_Click},       {CopyStats, &frm_Stereonet::CopyStats_Click},
      {SaveStats, &frm_Stereonet::SaveStats_Click},
      {SavePicture, &frm_Stereonet::SavePicture_Click},   {PrintPicture, &frm_Stereonet::PrintPicture_Click},
      {AddSmallCircle, &frm_Stereonet::AddSmallCircle_Click}};
  for (const auto& [b, f] : buttons) connect(b, &QPushButton::clicked, this, f);
  for (QCheckBox* c : {TenDegreeNet, GreatCircles, Poles, Lineations, Contours, Analysis, Rose, ContourLines, Smooth,
                       BetaAxis, StatsOnFigure})
    connect(c, &QCheckBox::toggled, this, &frm_Stereonet::OptionsChanged);
  // DensitySource is refilled by refresh under settingUp_, so that rebuilding it does not replot
  // halfway.
  for (QComboBox* c : {NetChoice, CountingChoice, DensityOf, DensitySource})
    connect(c, &QComboBox::currentIndexChanged, this, &frm_Stereonet::OptionsChanged);
  connect(KambSigma, &QDoubleSpinBox::valueChanged, this, &frm_Stereonet::OptionsChanged);
  // The levels apply only when Enter is pressed, not at each keystroke, so a half-typed list is
  // never read.
  connect(ContourLevels, &QLineEdit::returnPressed, this, &frm_Stereonet::OptionsChanged);
  connect(TurnChoice, &QComboBox::currentIndexChanged, this, &frm_Stereonet::TurnChanged);
  connect(TurnValue, &QLineEdit::returnPressed, this, &frm_Stereonet::TurnChanged);
  connect(KeepOriginal, &QCheckBox::toggled, this, &frm_Stereonet::TurnChanged);
  connect(SmallCircleValue, &QLineEdit::returnPressed, this, &frm_Stereonet::AddSmallCircle_Click);
  // Clears the circles and redraws directly, without going through OptionsChanged.
  connect(ClearSmallCircles, &QPushButton::clicked, this, [this] {
    PlotOptions o = plot_.options();
    o.smallCircles.clear();
    plot_.setOptions(o);
    View->replot();
  });
  connect(SourceList, &QListWidget::currentRowChanged, this, &frm_Stereonet::sourceChosen);
  connect(AsLineations, &QCheckBox::toggled, this, [this](bool on) {
    const int r = SourceList->currentRow();
    // Returns during sourceChosen's own setChecked, and when no listed row is chosen.
    if (settingUp_ || r < 0 || r >= static_cast<int>(entries_.size())) return;
    Entry& e = entries_[static_cast<size_t>(r)];
    // Only plot files can be read as lineations; a toggle that changes nothing rereads nothing.
    if (e.source.kind != SourceKind::PlotFile || e.asLineations == on) return;
    e.asLineations = on;
    reread(e);
    refresh();
  });
  connect(NorthChoice, &QComboBox::currentIndexChanged, this, [this] {
    // Guarded because NorthChanged rereads every source that is not a plot file.
    if (!settingUp_) NorthChanged();
  });
  settingUp_ = false;
  // Order matters: texts first, then the button states for the empty list, then the first plot and
  // table.
  Language_set();
  sourceChosen();
  OptionsChanged();
}

void frm_Stereonet::Language_set() {
  // Restores the caller's value at the end, so a call made during setup stays guarded while one
  // made later replots.
  const bool wasSetting = settingUp_;
  settingUp_ = true;
  // Remembered so that changeEvent can tell whether the language or point file has changed since.
  lastLanguage_ = programState().language_mode;
  lastPointFile_ = programState().point_file_path;
  setWindowTitle(pick("ステレオネット", "Stereonet"));
  findChild<QGroupBox*>(QStringLiteral("SourcesBox"))->setTitle(pick("データ元", "Sources"));
  findChild<QGroupBox*>(QStringLiteral("PointsBox"))->setTitle(pick("点ファイルの点", "Points of the point file"));
  AddPoints->setText(pick("点を追加", "Add points"));
  AddPlotFile->setText(pick("ファイル...", "Plot file..."));
  AddRecordFile->setText(pick("記録...", "Records..."));
  RemoveSource->setText(pick("削除", "Remove"));
  AsLineations->setText(pick("線構造として読む", "Read as lineations"));
  InRange->setText(pick("地図の範囲内のみ", "Only inside the map range"));
  PickRange->setText(pick("範囲を指定", "Pick range"));
  // fillFilters reselects by item data. Afterwards the old positions are put back when they still
  // exist, so the position wins over the data.
  const int st = StratumFilter->currentIndex(), tg = TargetFilter->currentIndex();
  fillFilters();
  if (st >= 0 && st < StratumFilter->count()) StratumFilter->setCurrentIndex(st);
  if (tg >= 0 && tg < TargetFilter->count()) TargetFilter->setCurrentIndex(tg);
  NetLabel->setText(pick("ネット", "Net"));
  NetChoice->setItemText(0, pick("等積 (シュミット)", "Equal-area (Schmidt)"));
  NetChoice->setItemText(1, pick("等角 (ウルフ)", "Equal-angle (Wulff)"));
  NorthLabel->setText(pick("北", "North"));
  NorthChoice->setItemText(0, pick("真北 (地図と同じ)", "True north (as the map)"));
  NorthChoice->setItemText(1, pick("測ったまま (磁北)", "As measured (magnetic)"));
  TenDegreeNet->setText(pick("10°ネット", "10° net"));
  GreatCircles->setText(pick("大円", "Great circles"));
  Poles->setText(pick("極", "Poles"));
  Lineations->setText(pick("線構造", "Lineations"));
  Contours->setText(pick("極の密度", "Pole density"));
  CountingChoice->setItemText(0, pick("カム法", "Kamb"));
  CountingChoice->setItemText(1, pick("1%面積", "1 % area"));
  Analysis->setText(pick("平均と主軸", "Means and axes"));
  Rose->setText(pick("ローズダイアグラム", "Rose diagram"));
  ContourLines->setText(pick("等密度線", "Contour lines"));
  // These follow the density, which is chosen on the other page.
  {
    // Set as a tooltip on the four controls that OptionsChanged enables only while the density is
    // on.
    const QString needsDensity = pick("「表示」の「極の密度」を選ぶと使えます。", "Needs \"Pole density\" on the \"Display\" page.");
    for (QWidget* w : std::initializer_list<QWidget*>{ContourLines, Smooth, DensityOf, ContourLevels}) w->setToolTip(needsDensity);
  }
  Smooth->setText(pick("指数平滑", "Smoothed (exponential)"));
  DensityOf->setItemText(0, pick("極の密度", "Density of poles"));
  DensityOf->setItemText(1, pick("線構造の密度", "Density of lineations"));
  BetaAxis->setText(pick("β軸と信頼円", "β-axis and cone"));
  StatsOnFigure->setText(pick("図に統計値を書く", "Statistics on the figure"));
  KambSigma->setPrefix(pick("カム法 σ ", "Kamb σ "));
  ContourLevels->setPlaceholderText(pick("等密度線の値: auto か 2,4,6", "Contour levels: auto or 2,4,6"));
  DensitySourceLabel->setText(pick("密度とローズの元", "Density and rose of"));
  OptionPages->setTabText(0, pick("表示", "Display"));
  OptionPages->setTabText(1, pick("解析と回転", "Analysis and rotation"));
  TurnChoice->setItemText(0, pick("回転しない", "No rotation"));
  TurnChoice->setItemText(1, pick("層理を水平に (走向/傾斜)", "Unfold (strike/dip)"));
  TurnChoice->setItemText(2, pick("軸の回りに (トレンド/プランジ/角度)", "Rotate (trend/plunge/angle)"));
  // The example follows the current turn kind: three numbers for a rotation, two for unfolding.
  TurnValue->setPlaceholderText(TurnChoice->currentIndex() == 2 ? QStringLiteral("40/15/30") : QStringLiteral("30/40"));
  KeepOriginal->setText(pick("元のデータも描く", "Show beside the original"));
  SmallCircleValue->setPlaceholderText(pick("小円: トレンド/プランジ/角度", "Small circle: trend/plunge/angle"));
  AddSmallCircle->setText(pick("小円を追加", "Add circle"));
  ClearSmallCircles->setText(pick("小円を消す", "Clear circles"));
  CopyStats->setText(pick("表をコピー", "Copy table"));
  SaveStats->setText(pick("CSV保存...", "Save CSV..."));
  SaveStats->setToolTip(pick("統計値を CSV ファイルに保存します", "Saves the statistics as a CSV file"));
  SavePicture->setText(pick("図を保存...", "Save picture..."));
  PrintPicture->setText(pick("印刷...", "Print..."));
  const QString file = programState().point_file_path;
  PointsLabel->setText(file.isEmpty() ? pick("点ファイルが選ばれていません。", "No point file is chosen.")
                                      : pick("点ファイル: ", "Point file: ") + QFileInfo(file).fileName());
  settingUp_ = wasSetting;
  // Rewrites each listed source's description in the new language.
  for (int i = 0; i < SourceList->count() && i < static_cast<int>(entries_.size()); ++i)
    SourceList->item(i)->setText(describe(entries_[static_cast<size_t>(i)].source));
  // Replots so the table header and the text on the figure follow the language.
  if (!settingUp_) OptionsChanged();
}

void frm_Stereonet::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The point file or the language may have changed while the window was away.
  Language_set();
  // Laid out after showing, when the pages have their real geometry.
  layOutPages();
}

void frm_Stereonet::layOutPages() {
  // The page not shown is laid out in the same room, so its controls have their places
  // (and their captions their width) before the user turns to it.
  QWidget* shown = OptionPages->currentWidget();
  for (int i = 0; i < OptionPages->count(); ++i)
    if (QWidget* page = OptionPages->widget(i); page != shown) {
      // The hidden page takes the shown page's geometry, and its layout places its controls at
      // once.
      page->setGeometry(shown->geometry());
      if (page->layout()) page->layout()->activate();
    }
}

void frm_Stereonet::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Opened from the command line, the window is built before the settings are read: the
  // point file it names and its filters follow the settings whenever it comes to the front.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() &&
      (lastLanguage_ != programState().language_mode || lastPointFile_ != programState().point_file_path))
    Language_set();
}

void frm_Stereonet::fillFilters() {
  QStringList strata, targets;
  // Without a point file, only the "every" items are added.
  if (!programState().point_file_path.isEmpty()) pointFileChoices(programState().point_file_path, strata, targets);
  // Remembered by data, so the same stratum or target is chosen again if the new file still has
  // it.
  const QString st = StratumFilter->currentData().toString(), tg = TargetFilter->currentData().toString();
  StratumFilter->clear();
  TargetFilter->clear();
  StratumFilter->addItem(pick("全ての地層面", "Every stratum surface"), kAll);
  for (const QString& s : strata) StratumFilter->addItem(s, s);
  TargetFilter->addItem(pick("全ての計測対象", "Every kind of target"), kAll);
  for (const QString& t : targets) TargetFilter->addItem(t, t);
  // A former choice missing from the new lists leaves the combo on its first item, the "every"
  // entry.
  if (int i = StratumFilter->findData(st); i >= 0) StratumFilter->setCurrentIndex(i);
  if (int i = TargetFilter->findData(tg); i >= 0) TargetFilter->setCurrentIndex(i);
}

QString frm_Stereonet::describe(const Source& s) const {
  QString t = s.name + QStringLiteral("  (") +
              pick("面 %1, 線 %2", "%1 planes, %2 lineations").arg(s.planes.size()).arg(s.lineations.size());
  if (s.unreadable) t += pick(", 読めない姿勢 %1", ", %1 unreadable").arg(s.unreadable);
  if (!s.problems.isEmpty()) t += pick(", 読めない行 %1", ", %1 bad lines").arg(s.problems.size());
  return t + QLatin1Char(')');
}

void frm_Stereonet::sourceChosen() {
  const int r = SourceList->currentRow();
  const bool valid = r >= 0 && r < static_cast<int>(entries_.size());
  // Guarded so the AsLineations handler ignores the setChecked below.
  settingUp_ = true;
  AsLineations->setEnabled(valid && entries_[static_cast<size_t>(r)].source.kind == SourceKind::PlotFile);
  AsLineations->setChecked(valid && entries_[static_cast<size_t>(r)].asLineations);
  RemoveSource->setEnabled(valid);
  settingUp_ = false;
}

void frm_Stereonet::reread(Entry& e) {
  Source& s = e.source;
  // The readers give their own name, but the listed name may carry a filter suffix or a number, so
  // it is kept.
  const QString name = s.name;
  // A plot file is read without regard to north.
  if (s.kind == SourceKind::PlotFile) s = readPlotFile(s.path, e.asLineations);
  else if (s.kind == SourceKind::Points) {
    s = readPointFile(e.pointPath, e.filter, north());
    // Clearing the path keeps the read-again source like the one addPointFile lists, which has no
    // path.
    s.path.clear();  // as listed: a points source is its file and filter
  }
  else if (s.kind == SourceKind::Records && !s.path.isEmpty()) s = readRecordFile(s.path, e.trueNorth);
  else if (s.kind == SourceKind::Records) {
    Source fresh;
    fresh.kind = SourceKind::Records;
    stereonet::addRecordLines(fresh, e.recordLines, e.trueNorth);
    s = std::move(fresh);
  }
  s.name = name;
}

North frm_Stereonet::north() const {
  // Also checks for null, so calls that come before the combo exists read true north.
  return NorthChoice && NorthChoice->currentIndex() == 1 ? North::Magnetic : North::True;
}

void frm_Stereonet::NorthChanged() {
  const bool trueNorth = north() == North::True;
  for (Entry& e : entries_) {
    // Plot files are not reread for a new north.
    if (e.source.kind == SourceKind::PlotFile) continue;
    e.trueNorth = trueNorth;
    reread(e);
  }
  refresh();
}

void frm_Stereonet::addEntry(Entry e) {
  // The same file added again takes the place of the old one.
  std::optional<size_t> same;
  for (size_t i = 0; i < entries_.size() && !same; ++i)
    if (!e.source.path.isEmpty() && entries_[i].source.path == e.source.path && entries_[i].source.kind == e.source.kind)
      same = i;
  placeEntry(std::move(e), same);
}

void frm_Stereonet::placeEntry(Entry e, std::optional<size_t> at) {
  // A source read again keeps its number, so whatever was chosen of it stays chosen.
  if (at) {
    // Keeps the replaced entry's id, so the density choice, which is keyed by id, stays on it.
    e.id = entries_[*at].id;
    entries_[*at] = std::move(e);
  } else {
    e.id = nextId_++;
    entries_.push_back(std::move(e));
  }
  refresh();
  // Chooses the replaced row, or the new last row.
  SourceList->setCurrentRow(static_cast<int>(at.value_or(entries_.size() - 1)));
}

void frm_Stereonet::refresh() {
  std::vector<Source> sources;
  QString why;
  // The error text is not used here; TurnChanged shows it.
  const auto turned = turn(&why);
  // Originals are plotted when there is no turn, or when the originals are kept beside the turned
  // copies.
  if (!turned || KeepOriginal->isChecked())
    for (const Entry& e : entries_) sources.push_back(e.source);
  if (turned) {
    const QString caption = TurnChoice->currentIndex() == 1 ? pick("水平に戻す", "unfolded") : pick("回転", "rotated");
    for (const Entry& e : entries_) {
      Source s = e.source;
      s.name += QStringLiteral(" (%1 %2)").arg(caption, TurnValue->text().trimmed());
      // Drawn in a colour of its own, so the copy of a plot file takes neither the
      // original's marks nor a colour of another source.
      s.kind = SourceKind::Records;
      s.turned = true;
      s.magneticNorth = s.trueNorth = 0;
      s.unreadable = 0;
      s.problems.clear();
      // A plane is turned through its pole: the pole's vector is turned, and the plane is rebuilt
      // from the turned pole.
      for (Plane& p : s.planes) p = planeOfPole(toLine((*turned)(toVector(poleOf(p)))));
      for (Line& l : s.lineations) l = toLine((*turned)(toVector(l)));
      sources.push_back(std::move(s));
    }
  }
  // The density and rose follow the source chosen while it is plotted: found again by the
  // entry it comes from and whether it is the turned copy, not by a name that holds the turn.
  QStringList keys;
  // Keys are built in the same order as sources above, so keys[i] names sources[i].
  if (!turned || KeepOriginal->isChecked())
    for (const Entry& e : entries_) keys << QStringLiteral("%1").arg(e.id);
  if (turned)
    for (const Entry& e : entries_) keys << QStringLiteral("%1 turned").arg(e.id);
  const QVariant densityOf = DensitySource->currentData();
  const bool wasSetting = settingUp_;
  settingUp_ = true;
  DensitySource->clear();
  for (size_t i = 0; i < sources.size(); ++i) DensitySource->addItem(sources[i].name, keys[static_cast<qsizetype>(i)]);
  // A key that is no longer listed gives -1, and max turns that into the first source.
  DensitySource->setCurrentIndex(std::max(0, DensitySource->findData(densityOf)));
  settingUp_ = wasSetting;
  plot_.setSources(std::move(sources));
  // The readout spoke of data and a net that may have changed (another north, a turn).
  picks_.clear();
  pickText_.clear();
  hoverText_.clear();
  Readout->clear();
  const int current = SourceList->currentRow();
  // Signals are blocked so that rebuilding does not run sourceChosen for every row; it is called
  // once below.
  SourceList->blockSignals(true);
  SourceList->clear();
  for (const Entry& e : entries_) SourceList->addItem(describe(e.source));
  if (current >= 0 && current < SourceList->count()) SourceList->setCurrentRow(current);
  SourceList->blockSignals(false);
  sourceChosen();
  OptionsChanged();
}

void frm_Stereonet::OptionsChanged() {
  // Skips every change made while controls are being set from code; the caller replots afterwards.
  if (settingUp_) return;
  PlotOptions o = plot_.options();
  o.net = NetChoice->currentIndex() == 1 ? Net::EqualAngle : Net::EqualArea;
  o.tenDegreeNet = TenDegreeNet->isChecked();
  o.greatCircles = GreatCircles->isChecked();
  o.poles = Poles->isChecked();
  o.lineations = Lineations->isChecked();
  o.contours = Contours->isChecked();
  o.counting = CountingChoice->currentIndex() == 1 ? Counting::OnePercent : Counting::Kamb;
  CountingChoice->setEnabled(o.contours);
  o.analysis = Analysis->isChecked();
  o.rose = Rose->isChecked();
  o.contourLines = ContourLines->isChecked();
  o.exponential = Smooth->isChecked();
  o.kambSigma = KambSigma->value();
  // The levels typed ("2,4,6"); empty or "auto": chosen from the largest value.
  std::vector<double> levels;
  bool levelsRead = true;
  const QString levelText = ContourLevels->text().trimmed();
  // Only the exact lower-case "auto" counts as automatic. For example, "2, 4,6" gives [2, 4, 6].
  if (!levelText.isEmpty() && levelText != QLatin1String("auto"))
    for (const QString& part : levelText.split(QLatin1Char(','))) {
      bool ok = false;
      const double level = part.trimmed().toDouble(&ok);
      // One bad part, such as "2,x" or "0", rejects the whole list: the levels go back to
      // automatic and a note explains why.
      if (!ok || !std::isfinite(level) || level <= 0) {
        levelsRead = false;
        break;
      }
      levels.push_back(level);
    }
  o.levels = levelsRead ? levels : std::vector<double>{};
  o.lineationDensity = DensityOf->currentIndex() == 1;
  o.betaAxis = BetaAxis->isChecked();
  o.statsOnFigure = StatsOnFigure->isChecked();
  // This index matches a position in the sources list that refresh gave the plotter.
  o.densitySource = DensitySource->currentIndex();
  for (QWidget* w : std::initializer_list<QWidget*>{ContourLines, Smooth, DensityOf, ContourLevels})
    w->setEnabled(o.contours);
  // Sigma applies only to Kamb counting, so it is enabled only while the density is on and
  // counting is Kamb.
  KambSigma->setEnabled(o.contours && o.counting == Counting::Kamb);
  o.english = !programState().japanese();
  plot_.setOptions(o);
  View->replot();

  const bool en = o.english;
  const auto& stats = plot_.stats();
  const QStringList header = statsHeader(en);
  // Clear removes the items and headers; the table is rebuilt in full each time.
  StatsTable->clear();
  StatsTable->setColumnCount(static_cast<int>(header.size()));
  StatsTable->setHorizontalHeaderLabels(header);
  StatsTable->setRowCount(static_cast<int>(stats.size()));
  for (size_t r = 0; r < stats.size(); ++r) {
    const QStringList cells = statsRow(stats[r], en);
    for (int c = 0; c < cells.size(); ++c)
      StatsTable->setItem(static_cast<int>(r), c, new QTableWidgetItem(cells[c]));
  }
  StatsTable->resizeColumnsToContents();

  QStringList notes;
  if (entries_.empty()) notes << pick("データ元がありません。点, ステレオネットファイル, 記録を追加して下さい。",
                                      "Nothing is plotted yet: add points, a stereonet plot file or records.");
  int unreadable = 0, problems = 0;
  for (const Entry& e : entries_) {
    unreadable += e.source.unreadable;
    problems += static_cast<int>(e.source.problems.size());
  }
  if (unreadable) {
    notes << pick("読めない姿勢 %1 件は描いていません:", "%1 attitudes could not be read and are not plotted:").arg(unreadable);
    // The first few by file and line; the table of each source counts them all.
    QStringList named;
    for (const Entry& e : entries_) named << e.source.unreadableAt;
    // Shows at most three places. For example, five give the first three followed by "; ...".
    notes << named.mid(0, 3).join(QStringLiteral("; ")) + (named.size() > 3 ? QStringLiteral("; ...") : QString());
  }
  if (problems) notes << pick("読めない行 %1 行を飛ばしました。", "%1 lines could not be read and were skipped.").arg(problems);
  if (!levelsRead)
    notes << pick("等密度線の値は 0 より大きい数をコンマで区切って入れて下さい (例 2,4,6)。値は自動で選びました。",
                  "Give the contour levels as numbers above 0 separated by commas (for example 2,4,6); they are chosen "
                  "automatically meanwhile.");
  // Replaces any earlier note, including the text left by PickRange or a save.
  Status->setText(notes.join(QLatin1Char(' ')));
}

bool frm_Stereonet::addPlotFile(const QString& path) {
  Entry e;
  e.source = readPlotFile(path, false);
  if (e.source.failed) {
    prompter().message(pick("ステレオネットファイルを読めません: ", "The stereonet plot file cannot be read: ") + path);
    return false;
  }
  // Copied before the entry is moved into the list, for the message below.
  const QStringList problems = e.source.problems;
  if (e.source.planes.empty() && e.source.lineations.empty()) {
    prompter().message(pick("ステレオネットファイルとして読める行がありません: ",
                            "No line of this file can be read as a stereonet plot line: ") + path);
    return false;
  }
  addEntry(std::move(e));
  // Shows and raises the window, so a file added while it is hidden is seen.
  show();
  raise();
  if (!problems.isEmpty())
    prompter().message(pick("読めない行を飛ばし, 他の行を描きました (%1 行):\n", "Lines that cannot be read were skipped, the others are drawn (%1):\n")
                           .arg(problems.size()) +
                       problems.mid(0, 10).join(QLatin1Char('\n')) + (problems.size() > 10 ? QStringLiteral("\n...") : QString()));
  return true;
}

void frm_Stereonet::addRecordLines(const QStringList& lines, const QString& name) {
  Entry e;
  e.source.kind = SourceKind::Records;
  // A second selection is a source of its own, told apart by its number.
  int same = 0;
  for (const Entry& o : entries_)
    if (o.source.name == name || o.source.name.startsWith(name + QStringLiteral(" ("))) ++same;
  e.source.name = same ? QStringLiteral("%1 (%2)").arg(name).arg(same + 1) : name;
  e.recordLines = lines;
  e.trueNorth = north() == North::True;
  // The namespace function of the same name fills the source; the lines are stored as well, so
  // reread can build it again.
  stereonet::addRecordLines(e.source, lines, e.trueNorth);
  const bool none = e.source.planes.empty() && e.source.lineations.empty();
  addEntry(std::move(e));
  // The entry is added even when it holds nothing to plot; the message only says so.
  if (none)
    prompter().message(pick("選択された記録に描ける姿勢がありません。", "The selected records hold no attitude to plot."));
}

bool frm_Stereonet::addRecordFile(const QString& path) {
  Entry e;
  e.trueNorth = north() == North::True;
  e.source = readRecordFile(path, e.trueNorth);
  if (e.source.failed) {
    prompter().message(pick("記録ファイルを読めません: ", "The record file cannot be read: ") + path);
    return false;
  }
  const bool none = e.source.planes.empty() && e.source.lineations.empty();
  addEntry(std::move(e));
  // An empty record file is still listed, and the result is true; only a failed read returns
  // false.
  if (none) prompter().message(pick("この記録ファイルに描ける姿勢がありません: ", "This record file holds no attitude to plot: ") + path);
  return true;
}

bool frm_Stereonet::addPointFile(const QString& path) {
  PointFilter f;
  // An empty choice or the "every" item means no stratum or target filter.
  if (const QString s = StratumFilter->currentData().toString(); !s.isEmpty() && s != kAll) f.strata.insert(s);
  if (const QString t = TargetFilter->currentData().toString(); !t.isEmpty() && t != kAll) f.targets.insert(t);
  if (InRange->isChecked()) {
    const RangePickResult* r = rangePick ? &rangePick->rangePick() : nullptr;
    // Both corners must have been clicked.
    if (!r || !r->first.set || !r->second.set) {
      prompter().message(pick("範囲が指定されていません。「範囲を指定」を押し, 地図上で範囲の左上と右下をクリックして下さい。",
                              "No range is picked: press \"Pick range\" and click the upper-left and lower-right corners on the map."));
      return false;
    }
    f.useRange = true;
    // Min and max make the box correct whichever corner was clicked first.
    f.lonMin = std::min(r->first.lon, r->second.lon);
    f.lonMax = std::max(r->first.lon, r->second.lon);
    f.latMin = std::min(r->first.lat, r->second.lat);
    f.latMax = std::max(r->first.lat, r->second.lat);
  }
  Entry e;
  e.pointPath = path;
  e.filter = f;
  e.trueNorth = north() == North::True;
  e.source = readPointFile(path, f, north());
  if (e.source.failed) {
    prompter().message(pick("点ファイルを読めません: ", "The point file cannot be read: ") + path);
    return false;
  }
  QStringList parts;
  if (!f.strata.empty()) parts << *f.strata.begin();
  if (!f.targets.empty()) parts << *f.targets.begin();
  if (f.useRange) parts << pick("範囲内", "in range");
  if (!parts.isEmpty()) e.source.name += QStringLiteral(" [") + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
  const bool none = e.source.planes.empty() && e.source.lineations.empty();
  const int unreadable = e.source.unreadable;
  const QStringList unreadableAt = e.source.unreadableAt;
  // A new filter is a new source: the same file with other filters stays listed; the same
  // file with the same filters is the same source, read again in its place.
  e.source.path.clear();
  std::optional<size_t> same;
  for (size_t i = 0; i < entries_.size() && !same; ++i)
    if (entries_[i].source.kind == SourceKind::Points && entries_[i].pointPath == path && entries_[i].filter == f) same = i;
  placeEntry(std::move(e), same);
  if (none)
    prompter().message(pick("描ける姿勢のある点がありません (点ファイルと絞り込みを確かめて下さい)。",
                            "No point with an attitude to plot (check the point file and the filters)."));
  if (unreadable)
    prompter().message(pick("%1 点の姿勢が読めないため描いていません:\n", "%1 points have an attitude that cannot be read; they are not plotted:\n")
                           .arg(unreadable) +
                       unreadableAt.mid(0, 10).join(QLatin1Char('\n')) +
                       (unreadableAt.size() > 10 ? QStringLiteral("\n...") : QString()));
  // False when nothing can be plotted, although the entry is listed all the same.
  return !none;
}

void frm_Stereonet::AddPoints_Click() {
  const QString path = programState().point_file_path;
  if (path.isEmpty()) {
    prompter().message(pick("点ファイルが選ばれていません。基本設定で点ファイルを選んで下さい。",
                            "No point file is chosen: choose one in the basic settings."));
    return;
  }
  addPointFile(path);
}

void frm_Stereonet::AddPlotFile_Click() {
  const QString path = prompter().openFile(pick("ステレオネットファイル", "Stereonet plot file"), userFolder(),
                                           pick("テキストファイル (*.txt);;全てのファイル (*)", "Text files (*.txt);;All files (*)"));
  if (!path.isEmpty()) addPlotFile(path);
}

void frm_Stereonet::AddRecordFile_Click() {
  const QString path = prompter().openFile(pick("クリノメータの記録ファイル", "Clinometer record file"), userFolder(),
                                           pick("記録ファイル (*.csv);;全てのファイル (*)", "Record files (*.csv);;All files (*)"));
  if (!path.isEmpty()) addRecordFile(path);
}

void frm_Stereonet::RemoveSource_Click() {
  const int r = SourceList->currentRow();
  if (r < 0 || r >= static_cast<int>(entries_.size())) return;
  entries_.erase(entries_.begin() + r);
  refresh();
  // Chooses the row now at the removed place, or the new last row; with nothing left this is -1.
  SourceList->setCurrentRow(std::min(r, static_cast<int>(entries_.size()) - 1));
}

void frm_Stereonet::PickRange_Click() {
  if (!rangePick) {
    prompter().message(pick("地図の画面がないため範囲を指定できません。", "There is no map window to pick a range on."));
    return;
  }
  rangePick->restartRangePick();
  // As ProgramState describes, the map then takes the next two left clicks as the region.
  programState().range_select_mode = 1;
  InRange->setChecked(true);
  Status->setText(pick("地図上で範囲の左上と右下をクリックしてから「点を追加」を押して下さい。",
                       "Click the upper-left and lower-right corners of the range on the map, then press \"Add points\"."));
}

namespace {
QString trendPlungeText(const Line& l) {
  // Zero-padded to a fixed width. For example, trend 45 and plunge 7.5 give "045.0/07.5".
  return QStringLiteral("%1/%2").arg(l.trend, 5, 'f', 1, QLatin1Char('0')).arg(l.plunge, 4, 'f', 1, QLatin1Char('0'));
}
}  // namespace

std::optional<std::function<Vec3(Vec3)>> frm_Stereonet::turn(QString* error) const {
  error->clear();
  const int kind = TurnChoice->currentIndex();
  // Index 0, or -1 for an empty combo, means no turn.
  if (kind <= 0) return std::nullopt;
  // Unfolding takes two numbers (strike, dip); rotation takes three (trend, plunge, angle).
  const auto v = slashNumbers(TurnValue->text(), kind == 1 ? 2 : 3);
  if (!v) {
    // An empty field is simply no turn, not an error.
    if (!TurnValue->text().trimmed().isEmpty())
      *error = kind == 1 ? pick("走向/傾斜 を数で入れて下さい (例 30/40)。", "Give the bed as strike/dip (for example 30/40).")
                         : pick("トレンド/プランジ/角度 を数で入れて下さい (例 40/15/30)。",
                                "Give the axis and angle as trend/plunge/angle (for example 40/15/30).");
    return std::nullopt;
  }
  const std::vector<double> n = *v;
  // n is captured by value, so the function stays valid after this returns.
  if (kind == 1) return [n](Vec3 x) { return unfold(x, n[0], n[1]); };
  return [n](Vec3 x) { return rotate(x, Line{n[0], n[1]}, n[2]); };
}

void frm_Stereonet::TurnChanged() {
  if (settingUp_) return;
  TurnValue->setPlaceholderText(TurnChoice->currentIndex() == 2 ? QStringLiteral("40/15/30") : QStringLiteral("30/40"));
  // Refresh goes first because its OptionsChanged rewrites Status; the turn's error text is set
  // afterwards so it stays shown.
  refresh();
  QString why;
  turn(&why);
  if (!why.isEmpty()) Status->setText(why);
}

void frm_Stereonet::AddSmallCircle_Click() {
  const auto v = slashNumbers(SmallCircleValue->text(), 3);
  // The angle must lie strictly between 0 and 180: 30 is accepted, while 0 and 180 are not.
  if (!v || (*v)[2] <= 0 || (*v)[2] >= 180) {
    Status->setText(pick("小円は トレンド/プランジ/角度 (0 より大きく 180 未満) で入れて下さい (例 40/15/30)。",
                         "Give a small circle as trend/plunge/angle, the angle above 0 and below 180 (for example 40/15/30)."));
    return;
  }
  PlotOptions o = plot_.options();
  o.smallCircles.push_back({Line{(*v)[0], (*v)[1]}, (*v)[2]});
  // The circles live in the plot options; OptionsChanged starts from plot_.options(), so they
  // survive later option changes.
  plot_.setOptions(o);
  View->replot();
  Status->setText(pick("小円を描きました: ", "Small circle drawn: ") + SmallCircleValue->text().trimmed());
}

std::optional<Vec3> frm_Stereonet::directionAt(QPointF at) const {
  // The net on the screen, whatever size the plot last drew a saved picture at.
  const double r = View->netRadius();
  // Before the first replot there is no net to map to.
  if (r <= 0) return std::nullopt;
  const QPointF c = View->netCentre();
  // Coordinates are normalised to the net's radius, with y flipped because screen y grows
  // downwards.
  return unproject({(at.x() - c.x()) / r, (c.y() - at.y()) / r}, plot_.options().net);
}

void frm_Stereonet::hover(QPointF at) {
  const auto v = directionAt(at);
  if (!v) {
    hoverText_.clear();
  } else {
    const Line l = toLine(*v);
    hoverText_ = pick("カーソル: %1 (この極の面: 傾斜方向/傾斜 %2)", "Cursor: %1 (the plane of this pole: dip direction/dip %2)")
                     .arg(trendPlungeText(l), trendPlungeText(Line{planeOfPole(l).dipDirection, planeOfPole(l).dip}));
  }
  Readout->setText(QStringList{hoverText_, pickText_}.join(QLatin1Char('\n')).trimmed());
}

void frm_Stereonet::pickAt(QPointF at) {
  const auto v = directionAt(at);
  if (!v) return;
  // The datum drawn nearest the click, within a mark's reach; else the direction itself.
  Line chosen = toLine(*v);
  // The reach is at least 8 device pixels or 3 % of the radius, whichever is larger. For example,
  // a radius of 400 gives 12.
  double best = std::max(8.0, View->netRadius() * 0.03);
  const QPointF c = View->netCentre();
  const double r = View->netRadius();
  const PlotOptions& o = plot_.options();
  auto consider = [&](const Line& l) {
    const Point2 q = project(l, o.net);
    // The same mapping that directionAt reverses: net coordinates scaled by the radius around the
    // centre, with y flipped.
    const double d = std::hypot(c.x() + q.x * r - at.x(), c.y() - q.y * r - at.y());
    // Only a mark closer than the best so far replaces the choice, so the nearest mark wins.
    if (d < best) best = d, chosen = l;
  };
  // Only marks that are actually shown can be picked: poles when poles are drawn, lineations when
  // lineations are drawn.
  for (const Source& s : plot_.sources()) {
    if (o.poles)
      for (const Plane& p : s.planes) consider(poleOf(p));
    if (o.lineations)
      for (const Line& l : s.lineations) consider(l);
  }
  // A third click starts a new pair.
  if (picks_.size() >= 2) picks_.clear();
  picks_.push_back(chosen);
  if (picks_.size() == 1) {
    pickText_ = pick("1 つ目: %1 (2 つ目をクリックすると間の角度)", "First pick: %1 (click a second for the angle)")
                    .arg(trendPlungeText(chosen));
  } else {
    const Vec3 a = toVector(picks_[0]), b = toVector(picks_[1]);
    // Axes: the angle between lines is at most 90 degrees.
    const double cosine = std::min(1.0, std::abs(a.x * b.x + a.y * b.y + a.z * b.z));
    const double angle = std::acos(cosine) * 180.0 / std::numbers::pi;
    pickText_ = pick("%1 と %2 の間: %3°", "Between %1 and %2: %3°")
                    .arg(trendPlungeText(picks_[0]), trendPlungeText(picks_[1]), QString::number(angle, 'f', 1));
  }
  Readout->setText(QStringList{hoverText_, pickText_}.join(QLatin1Char('\n')).trimmed());
}

void frm_Stereonet::CopyStats_Click() {
  const QStringList table = statsTable(plot_.stats(), !programState().japanese());
  // A newline follows the last row too.
  QApplication::clipboard()->setText(table.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  Status->setText(pick("数値の表をコピーしました。", "The table of numbers is copied."));
}

void frm_Stereonet::SaveStats_Click() {
  const auto& stats = plot_.stats();
  if (stats.empty()) {
    prompter().message(pick("保存する統計がありません。先にデータ元を追加して下さい。",
                            "There are no statistics to save: add a source first."));
    return;
  }
  // The dialog adds ".csv" to a name typed without it.
  const QString path = prompter().saveFile(pick("統計を CSV で保存", "Save the statistics as CSV"), userFolder(),
                                           pick("CSV ファイル (*.csv)", "CSV files (*.csv)"));
  if (path.isEmpty()) return;
  QString why;
  // North is passed so the CSV records which north the values use.
  if (!writeBytes(path, statsCsvBytes(stats, north()), &why)) {
    prompter().message(pick("統計を保存できません: ", "The statistics cannot be saved: ") + path + QStringLiteral(" (") +
                           why + QLatin1Char(')'),
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  Status->setText(pick("統計を保存しました: ", "The statistics are saved: ") + path);
}

void frm_Stereonet::SavePicture_Click() {
  QString path = prompter().saveFile(pick("図を保存", "Save picture"), userFolder(),
                                     pick("PNG 画像 (*.png);;SVG 図 (*.svg);;PDF 文書 (*.pdf)",
                                          "PNG image (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)"));
  if (path.isEmpty()) return;
  // A name typed without an extension is saved as a PNG picture.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
  QString error;
  if (!savePicture(plot_, path, &error)) {
    prompter().message(error, QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  Status->setText(pick("図を保存しました: ", "The picture is saved: ") + path);
}

void frm_Stereonet::PrintPicture_Click() {
  QString error;
  if (printPlot(plot_, this, &error)) {
    Status->setText(pick("印刷しました。", "The plot was sent to the printer."));
    return;
  }
  Status->setText(pick("印刷しませんでした。", "Nothing was printed."));
  // A message appears only when printPlot gave a reason; otherwise the note alone says nothing was
  // printed.
  if (!error.isEmpty()) prompter().message(error, QString(), MsgButtons::Ok, MsgIcon::Warning);
}

}  // namespace vantrel
