#include "stereonet/frm_stereonet.h"

#include "core/prompter.h"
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
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

using namespace stereonet;

namespace stereonet {

StereonetView::StereonetView(Plotter& plot, QWidget* parent) : QWidget(parent), plot_(plot) {
  setObjectName(QStringLiteral("View"));
  setMinimumSize(420, 300);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void StereonetView::replot() {
  if (width() <= 0 || height() <= 0) return;
  const qreal dpr = devicePixelRatioF();
  picture_ = plot_.image(QSize(qRound(width() * dpr), qRound(height() * dpr)));
  picture_.setDevicePixelRatio(dpr);
  update();
}

void StereonetView::resizeEvent(QResizeEvent*) { replot(); }

void StereonetView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (picture_.isNull()) replot();
  p.drawImage(QPointF(0, 0), picture_);
}

}  // namespace stereonet

namespace {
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
    size = size.boundedTo(room.size());
  }
  resize(size);
  settingUp_ = true;
  auto* outer = new QHBoxLayout(this);
  View = new StereonetView(plot_, this);
  outer->addWidget(View, 1);
  auto* side = new QWidget(this);
  side->setFixedWidth(380);
  outer->addWidget(side);
  auto* col = new QVBoxLayout(side);
  col->setContentsMargins(0, 0, 0, 0);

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

  auto* display = new QGroupBox(side);
  display->setObjectName(QStringLiteral("DisplayBox"));
  auto* dl = new QGridLayout(display);
  NetLabel = new QLabel(display);
  NetChoice = new QComboBox(display);
  NetChoice->addItems({QString(), QString()});
  dl->addWidget(NetLabel, 0, 0);
  dl->addWidget(NetChoice, 0, 1);
  TenDegreeNet = new QCheckBox(display);
  GreatCircles = new QCheckBox(display);
  Poles = new QCheckBox(display);
  Lineations = new QCheckBox(display);
  Contours = new QCheckBox(display);
  CountingChoice = new QComboBox(display);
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
  NorthChoice->addItems({QString(), QString()});
  dl->addWidget(NorthLabel, 5, 0);
  dl->addWidget(NorthChoice, 5, 1);
  col->addWidget(display);
  for (QCheckBox* c : {GreatCircles, Poles, Lineations, Analysis, Rose}) c->setChecked(true);
  // A box takes clicks on itself and its caption only, not on the empty cell beside it.
  for (QCheckBox* c : {TenDegreeNet, GreatCircles, Poles, Lineations, Contours, Analysis, Rose, AsLineations, InRange})
    c->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

  StatsTable = new QTableWidget(side);
  StatsTable->setObjectName(QStringLiteral("StatsTable"));
  StatsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StatsTable->verticalHeader()->hide();
  col->addWidget(StatsTable, 1);
  auto* row5 = new QHBoxLayout;
  CopyStats = new QPushButton(side);
  SavePicture = new QPushButton(side);
  PrintPicture = new QPushButton(side);
  for (QPushButton* b : {CopyStats, SavePicture, PrintPicture}) row5->addWidget(b);
  col->addLayout(row5);
  Status = new QLabel(side);
  Status->setObjectName(QStringLiteral("Status"));
  Status->setWordWrap(true);
  col->addWidget(Status);
  // On a low screen the table gives up its room first: the notes above and below it keep
  // the lines they need (a wrapped label asks for too little height by itself).
  StatsTable->setMinimumHeight(4 * fontMetrics().lineSpacing());
  for (QLabel* l : {PointsLabel, Status}) l->setMinimumHeight(3 * fontMetrics().lineSpacing());

  const std::pair<QPushButton*, void (frm_Stereonet::*)()> buttons[] = {
      {AddPoints, &frm_Stereonet::AddPoints_Click},       {AddPlotFile, &frm_Stereonet::AddPlotFile_Click},
      {AddRecordFile, &frm_Stereonet::AddRecordFile_Click}, {RemoveSource, &frm_Stereonet::RemoveSource_Click},
      {PickRange, &frm_Stereonet::PickRange_Click},       {CopyStats, &frm_Stereonet::CopyStats_Click},
      {SavePicture, &frm_Stereonet::SavePicture_Click},   {PrintPicture, &frm_Stereonet::PrintPicture_Click}};
  for (const auto& [b, f] : buttons) connect(b, &QPushButton::clicked, this, f);
  for (QCheckBox* c : {TenDegreeNet, GreatCircles, Poles, Lineations, Contours, Analysis, Rose})
    connect(c, &QCheckBox::toggled, this, &frm_Stereonet::OptionsChanged);
  for (QComboBox* c : {NetChoice, CountingChoice})
    connect(c, &QComboBox::currentIndexChanged, this, &frm_Stereonet::OptionsChanged);
  connect(SourceList, &QListWidget::currentRowChanged, this, &frm_Stereonet::sourceChosen);
  connect(AsLineations, &QCheckBox::toggled, this, [this](bool on) {
    const int r = SourceList->currentRow();
    if (settingUp_ || r < 0 || r >= static_cast<int>(entries_.size())) return;
    Entry& e = entries_[static_cast<size_t>(r)];
    if (e.source.kind != SourceKind::PlotFile || e.asLineations == on) return;
    e.asLineations = on;
    reread(e);
    refresh();
  });
  connect(NorthChoice, &QComboBox::currentIndexChanged, this, [this] {
    if (!settingUp_) NorthChanged();
  });
  settingUp_ = false;
  Language_set();
  sourceChosen();
  OptionsChanged();
}

void frm_Stereonet::Language_set() {
  const bool wasSetting = settingUp_;
  settingUp_ = true;
  lastLanguage_ = programState().language_mode;
  lastPointFile_ = programState().point_file_path;
  setWindowTitle(pick("ステレオネット", "Stereonet"));
  findChild<QGroupBox*>(QStringLiteral("SourcesBox"))->setTitle(pick("データ元", "Sources"));
  findChild<QGroupBox*>(QStringLiteral("PointsBox"))->setTitle(pick("点ファイルの点", "Points of the point file"));
  findChild<QGroupBox*>(QStringLiteral("DisplayBox"))->setTitle(pick("表示", "Display"));
  AddPoints->setText(pick("点を追加", "Add points"));
  AddPlotFile->setText(pick("ファイル...", "Plot file..."));
  AddRecordFile->setText(pick("記録...", "Records..."));
  RemoveSource->setText(pick("削除", "Remove"));
  AsLineations->setText(pick("線構造として読む", "Read as lineations"));
  InRange->setText(pick("地図の範囲内のみ", "Only inside the map range"));
  PickRange->setText(pick("範囲を指定", "Pick range"));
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
  CopyStats->setText(pick("表をコピー", "Copy table"));
  SavePicture->setText(pick("図を保存...", "Save picture..."));
  PrintPicture->setText(pick("印刷...", "Print..."));
  const QString file = programState().point_file_path;
  PointsLabel->setText(file.isEmpty() ? pick("点ファイルが選ばれていません。", "No point file is chosen.")
                                      : pick("点ファイル: ", "Point file: ") + QFileInfo(file).fileName());
  settingUp_ = wasSetting;
  for (int i = 0; i < SourceList->count() && i < static_cast<int>(entries_.size()); ++i)
    SourceList->item(i)->setText(describe(entries_[static_cast<size_t>(i)].source));
  if (!settingUp_) OptionsChanged();
}

void frm_Stereonet::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The point file or the language may have changed while the window was away.
  Language_set();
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
  if (!programState().point_file_path.isEmpty()) pointFileChoices(programState().point_file_path, strata, targets);
  const QString st = StratumFilter->currentData().toString(), tg = TargetFilter->currentData().toString();
  StratumFilter->clear();
  TargetFilter->clear();
  StratumFilter->addItem(pick("全ての地層面", "Every stratum surface"), kAll);
  for (const QString& s : strata) StratumFilter->addItem(s, s);
  TargetFilter->addItem(pick("全ての計測対象", "Every kind of target"), kAll);
  for (const QString& t : targets) TargetFilter->addItem(t, t);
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
  settingUp_ = true;
  AsLineations->setEnabled(valid && entries_[static_cast<size_t>(r)].source.kind == SourceKind::PlotFile);
  AsLineations->setChecked(valid && entries_[static_cast<size_t>(r)].asLineations);
  RemoveSource->setEnabled(valid);
  settingUp_ = false;
}

void frm_Stereonet::reread(Entry& e) {
  Source& s = e.source;
  const QString name = s.name;
  if (s.kind == SourceKind::PlotFile) s = readPlotFile(s.path, e.asLineations);
  else if (s.kind == SourceKind::Points) {
    s = readPointFile(e.pointPath, e.filter, north());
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
  return NorthChoice && NorthChoice->currentIndex() == 1 ? North::Magnetic : North::True;
}

void frm_Stereonet::NorthChanged() {
  const bool trueNorth = north() == North::True;
  for (Entry& e : entries_) {
    if (e.source.kind == SourceKind::PlotFile) continue;
    e.trueNorth = trueNorth;
    reread(e);
  }
  refresh();
}

void frm_Stereonet::addEntry(Entry e) {
  // The same file added again takes the place of the old one.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (!e.source.path.isEmpty() && entries_[i].source.path == e.source.path && entries_[i].source.kind == e.source.kind) {
      entries_[i] = std::move(e);
      refresh();
      SourceList->setCurrentRow(static_cast<int>(i));
      return;
    }
  entries_.push_back(std::move(e));
  refresh();
  SourceList->setCurrentRow(static_cast<int>(entries_.size()) - 1);
}

void frm_Stereonet::refresh() {
  std::vector<Source> sources;
  for (const Entry& e : entries_) sources.push_back(e.source);
  plot_.setSources(std::move(sources));
  const int current = SourceList->currentRow();
  SourceList->blockSignals(true);
  SourceList->clear();
  for (const Entry& e : entries_) SourceList->addItem(describe(e.source));
  if (current >= 0 && current < SourceList->count()) SourceList->setCurrentRow(current);
  SourceList->blockSignals(false);
  sourceChosen();
  OptionsChanged();
}

void frm_Stereonet::OptionsChanged() {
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
  o.english = !programState().japanese();
  plot_.setOptions(o);
  View->replot();

  const bool en = o.english;
  const auto& stats = plot_.stats();
  const QStringList header = statsHeader(en);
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
    notes << named.mid(0, 3).join(QStringLiteral("; ")) + (named.size() > 3 ? QStringLiteral("; ...") : QString());
  }
  if (problems) notes << pick("読めない行 %1 行を飛ばしました。", "%1 lines could not be read and were skipped.").arg(problems);
  Status->setText(notes.join(QLatin1Char(' ')));
}

bool frm_Stereonet::addPlotFile(const QString& path) {
  Entry e;
  e.source = readPlotFile(path, false);
  if (e.source.failed) {
    prompter().message(pick("ステレオネットファイルを読めません: ", "The stereonet plot file cannot be read: ") + path);
    return false;
  }
  const QStringList problems = e.source.problems;
  if (e.source.planes.empty() && e.source.lineations.empty()) {
    prompter().message(pick("ステレオネットファイルとして読める行がありません: ",
                            "No line of this file can be read as a stereonet plot line: ") + path);
    return false;
  }
  addEntry(std::move(e));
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
  stereonet::addRecordLines(e.source, lines, e.trueNorth);
  const bool none = e.source.planes.empty() && e.source.lineations.empty();
  addEntry(std::move(e));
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
  if (none) prompter().message(pick("この記録ファイルに描ける姿勢がありません: ", "This record file holds no attitude to plot: ") + path);
  return true;
}

bool frm_Stereonet::addPointFile(const QString& path) {
  PointFilter f;
  if (const QString s = StratumFilter->currentData().toString(); !s.isEmpty() && s != kAll) f.strata.insert(s);
  if (const QString t = TargetFilter->currentData().toString(); !t.isEmpty() && t != kAll) f.targets.insert(t);
  if (InRange->isChecked()) {
    const RangePickResult* r = rangePick ? &rangePick->rangePick() : nullptr;
    if (!r || !r->first.set || !r->second.set) {
      prompter().message(pick("範囲が指定されていません。「範囲を指定」を押し, 地図上で範囲の左上と右下をクリックして下さい。",
                              "No range is picked: press \"Pick range\" and click the upper-left and lower-right corners on the map."));
      return false;
    }
    f.useRange = true;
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
  // A new filter is a new source: the same file with other filters stays listed.
  e.source.path.clear();
  entries_.push_back(std::move(e));
  refresh();
  SourceList->setCurrentRow(static_cast<int>(entries_.size()) - 1);
  if (none)
    prompter().message(pick("描ける姿勢のある点がありません (点ファイルと絞り込みを確かめて下さい)。",
                            "No point with an attitude to plot (check the point file and the filters)."));
  if (unreadable)
    prompter().message(pick("%1 点の姿勢が読めないため描いていません:\n", "%1 points have an attitude that cannot be read; they are not plotted:\n")
                           .arg(unreadable) +
                       unreadableAt.mid(0, 10).join(QLatin1Char('\n')) +
                       (unreadableAt.size() > 10 ? QStringLiteral("\n...") : QString()));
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
  SourceList->setCurrentRow(std::min(r, static_cast<int>(entries_.size()) - 1));
}

void frm_Stereonet::PickRange_Click() {
  if (!rangePick) {
    prompter().message(pick("地図の画面がないため範囲を指定できません。", "There is no map window to pick a range on."));
    return;
  }
  rangePick->restartRangePick();
  programState().range_select_mode = 1;
  InRange->setChecked(true);
  Status->setText(pick("地図上で範囲の左上と右下をクリックしてから「点を追加」を押して下さい。",
                       "Click the upper-left and lower-right corners of the range on the map, then press \"Add points\"."));
}

void frm_Stereonet::CopyStats_Click() {
  const QStringList table = statsTable(plot_.stats(), !programState().japanese());
  QApplication::clipboard()->setText(table.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  Status->setText(pick("数値の表をコピーしました。", "The table of numbers is copied."));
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
  if (!error.isEmpty()) prompter().message(error, QString(), MsgButtons::Ok, MsgIcon::Warning);
}

}  // namespace vantrel
