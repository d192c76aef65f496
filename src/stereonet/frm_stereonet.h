#pragma once
// The stereonet window: planes and lineations of several sources at once (the points of
// the current point file, clinometer records, stereonet plot files), drawn on an
// equal-area or equal-angle net with their statistics in a table that can be copied, and
// saved as PNG, SVG or PDF or printed. It reads its sources and never writes them.
#include "stereonet/stereonet_plot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantrel {

class RangePickControl;

namespace stereonet {
// The drawing area: the plot painted once per change into a picture of the widget's size.
class StereonetView : public QWidget {
  Q_OBJECT
 public:
  explicit StereonetView(Plotter& plot, QWidget* parent = nullptr);
  void replot();
  const QImage& picture() const { return picture_; }
  // Where the net lies in the picture on the screen (a saved or printed picture, drawn by
  // the same plot at another size, moves nothing here).
  QPointF netCentre() const { return netCentre_; }
  double netRadius() const { return netRadius_; }

 signals:
  // A point of the picture (in its own pixels) under the cursor, or clicked.
  void hovered(QPointF at);
  void picked(QPointF at);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  Plotter& plot_;
  QImage picture_;
  QPointF netCentre_;
  double netRadius_ = 0;
};
}  // namespace stereonet

class frm_Stereonet : public QWidget {
  Q_OBJECT
 public:
  explicit frm_Stereonet(QWidget* parent = nullptr);

  // The main window's range pick, for the points inside a picked range (may be null).
  RangePickControl* rangePick = nullptr;

  // Adds a stereonet plot file as a source and shows it; false (after a message) when it
  // cannot be read.
  Q_INVOKABLE bool addPlotFile(const QString& path);
  // Clinometer record lines (the clinometer window's selection) as one source.
  void addRecordLines(const QStringList& lines, const QString& name);
  bool addRecordFile(const QString& path);
  // The points of the current point file through the window's filters.
  bool addPointFile(const QString& path);
  void Language_set();

  // ---- the window's own controls
  stereonet::StereonetView* View = nullptr;
  QListWidget* SourceList = nullptr;
  QPushButton* AddPoints = nullptr;
  QPushButton* AddPlotFile = nullptr;
  QPushButton* AddRecordFile = nullptr;
  QPushButton* RemoveSource = nullptr;
  QCheckBox* AsLineations = nullptr;  // the chosen plot file read as trend and plunge
  QLabel* PointsLabel = nullptr;
  QCheckBox* InRange = nullptr;
  QPushButton* PickRange = nullptr;
  QComboBox* StratumFilter = nullptr;
  QComboBox* TargetFilter = nullptr;
  QLabel* NetLabel = nullptr;
  QComboBox* NetChoice = nullptr;
  // The north of the whole net: true north (as the map draws) or as measured.
  QLabel* NorthLabel = nullptr;
  QComboBox* NorthChoice = nullptr;
  QCheckBox* TenDegreeNet = nullptr;
  QCheckBox* GreatCircles = nullptr;
  QCheckBox* Poles = nullptr;
  QCheckBox* Lineations = nullptr;
  QCheckBox* Contours = nullptr;
  QComboBox* CountingChoice = nullptr;
  QCheckBox* Analysis = nullptr;
  QCheckBox* Rose = nullptr;
  QTabWidget* OptionPages = nullptr;   // "Display" and "Analysis and rotation"
  QCheckBox* ContourLines = nullptr;   // labelled lines at the density's levels
  QCheckBox* Smooth = nullptr;         // exponential Kamb
  QComboBox* DensityOf = nullptr;      // poles or lineations
  QCheckBox* BetaAxis = nullptr;       // beta intersections, the fold axis and its cone
  QCheckBox* StatsOnFigure = nullptr;
  QDoubleSpinBox* KambSigma = nullptr;  // the Kamb cone's expected count in sigmas
  QLineEdit* ContourLevels = nullptr;   // "auto" (or empty) or "2,4,6"
  // The source whose density is shaded and whose strikes the rose counts.
  QLabel* DensitySourceLabel = nullptr;
  QComboBox* DensitySource = nullptr;
  // Rotation: none, unfolding about a bed's strike, or a turn about an axis.
  QComboBox* TurnChoice = nullptr;
  QLineEdit* TurnValue = nullptr;
  QCheckBox* KeepOriginal = nullptr;   // the turned data beside the original
  QLineEdit* SmallCircleValue = nullptr;  // trend/plunge/angle
  QPushButton* AddSmallCircle = nullptr;
  QPushButton* ClearSmallCircles = nullptr;
  QLabel* Readout = nullptr;           // the line under the cursor and the two picks' angle
  QTableWidget* StatsTable = nullptr;
  QPushButton* CopyStats = nullptr;
  QPushButton* SaveStats = nullptr;  // the statistics as the command's CSV
  QPushButton* SavePicture = nullptr;
  QPushButton* PrintPicture = nullptr;
  QLabel* Status = nullptr;

  // Handlers.
  void AddPoints_Click();
  void AddPlotFile_Click();
  void AddRecordFile_Click();
  void RemoveSource_Click();
  void PickRange_Click();
  void CopyStats_Click();
  void SaveStats_Click();
  void SavePicture_Click();
  void PrintPicture_Click();
  void OptionsChanged();
  // The north chosen: every point and record source is read again in it.
  void NorthChanged();
  stereonet::North north() const;
  void TurnChanged();
  void AddSmallCircle_Click();
  // The direction under a point of the picture; nullopt outside the net.
  std::optional<stereonet::Vec3> directionAt(QPointF at) const;
  // The picks: each the datum nearest the click (or the direction itself).
  const std::vector<stereonet::Line>& picks() const { return picks_; }

  stereonet::Plotter& plotter() { return plot_; }
  // The sources as listed (with how each was read, so a change of reading reads it again).
  struct Entry {
    int id = 0;  // the window's own number for it, kept while it is listed
    stereonet::Source source;
    bool asLineations = false;
    bool trueNorth = true;
    QStringList recordLines;  // the clinometer selection
    // The point file and filter a points source was read with.
    QString pointPath;
    stereonet::PointFilter filter;
  };
  const std::vector<Entry>& entries() const { return entries_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void addEntry(Entry e);
  // Puts `e` in the place of entry `i` (the same source read again) or at the end.
  void placeEntry(Entry e, std::optional<size_t> at);
  void reread(Entry& e);
  void refresh();
  void fillFilters();
  void sourceChosen();
  QString pick(const char* japanese, const char* english) const;
  QString describe(const stereonet::Source& s) const;

  void layOutPages();
  void hover(QPointF at);
  void pickAt(QPointF at);
  // The turn the rotation box asks for (nullopt when none or unreadable; `error` says why).
  std::optional<std::function<stereonet::Vec3(stereonet::Vec3)>> turn(QString* error) const;

  stereonet::Plotter plot_;
  std::vector<Entry> entries_;
  std::vector<stereonet::Line> picks_;
  QString hoverText_, pickText_;
  int nextId_ = 1;
  bool settingUp_ = false;
  QString lastLanguage_, lastPointFile_;
};

}  // namespace vantrel
