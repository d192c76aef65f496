#pragma once
// The stereonet picture: the net (primitive, N/E/S/W ticks, a 10 degree net on demand),
// great circles, poles and lineations in their styles, pole-density shading, the means
// with their confidence cones, the orientation tensor's axes and best-fit girdle, a rose
// diagram of strikes and the legend. The derived data is kept between drawings, so a
// repeated drawing of the same sources only paints.
#include "stereonet/stereonet_math.h"
#include "stereonet/stereonet_sources.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vantrel::stereonet {

struct PlotOptions {
  Net net = Net::EqualArea;
  bool tenDegreeNet = false;
  bool greatCircles = true;
  bool poles = true;
  bool lineations = true;
  bool contours = false;
  Counting counting = Counting::Kamb;
  bool analysis = true;  // means, cones, axes, girdle
  bool rose = true;
  bool legend = true;
  bool english = true;
  int gridSize = 0;  // nodes per side of the density grid; 0 chooses by the number of poles
  double kambSigma = 3.0;     // the Kamb cone's expected count in sigmas
  bool exponential = false;   // smoothed (exponential) Kamb weights
  bool lineationDensity = false;  // the density of the lineations rather than of the poles
  bool contourLines = false;  // labelled lines at the levels
  std::vector<double> levels;  // empty: chosen from the largest value
  bool statsOnFigure = false;  // the statistics written beside the net
  bool betaAxis = false;       // beta intersections and the fold axis with its cone, per source
  // The source whose density is shaded and whose strikes the rose counts (its place in the
  // list); -1: the first that has data of the kind.
  int densitySource = -1;
  struct Cone {
    Line axis;
    double angle = 0;  // degrees from the axis
    bool operator==(const Cone&) const = default;
  };
  std::vector<Cone> smallCircles;  // small circles (cones) the user draws
  bool operator==(const PlotOptions&) const = default;
};

// The statistics of one source's planes (poles) or lineations.
struct SourceStats {
  QString source;
  int index = 0;  // the source's place in the list
  bool lineations = false;
  int n = 0;
  FisherStats fisher;
  Eigen eigen;
  bool turned = false;  // the source is a turned copy
  bool northOfFile = false;  // a plot file's (or its copy's) trends, in whatever north the file has
  std::optional<FoldAxis> beta;  // the poles' row: the fold axis of the source's planes
};
std::vector<SourceStats> sourceStats(const std::vector<Source>& sources);
// "<source> n=.. pole_mean=t/p a95=.. k=.. e1=t/p e3=t/p S1=.. S3=.." (undefined values "-");
// `lineation_mean` for lineations; `fabric` adds "S2= K= C= P= G= R="; the poles' line ends
// with the fold axis of their planes, "beta=t/p beta_cone=..", a cone of "-" followed by
// "beta_why=" and the reason, and "beta_sample=300" when the axis is of a sample of the planes.
QString statsLine(const QString& source, const std::vector<Vec3>& v, bool lineations = false, bool fabric = false);
// Why a fold axis has no cone, in the command's words ("" when it has one).
QString betaWhy(const FoldAxis& f);
// The statistics as CSV (a header row, then one row per source and kind), fabric included,
// each row ending with the size of the fold axis's sample (empty when every plane was used) and
// the north its trends are in ("true" or "magnetic", or "as in the file" for a plot file's).
QStringList statsCsv(const std::vector<SourceStats>& stats, North north);
// The CSV file's bytes (UTF-8, a line end after each row), as the command and the window write it.
QByteArray statsCsvBytes(const std::vector<SourceStats>& stats, North north);
// The table of numbers, TAB-separated with a header row, in the chosen language.
QStringList statsTable(const std::vector<SourceStats>& stats, bool english);
QStringList statsHeader(bool english);
QStringList statsRow(const SourceStats& s, bool english);

// The colour a source without styles of its own is drawn in (by its place in the list).
QColor sourceColour(int index);
// The colour of each source: its place's colour, or for a turned copy the first colour no
// other source (nor any style of a plot file) has.
std::vector<QColor> sourceColours(const std::vector<Source>& sources);
// The fold axis's words: "65.5/14.7, cone 3.2° x 2.1°" or why there is none.
QString foldAxisText(const FoldAxis& f, bool english);
// The factor the marks are drawn at when there are this many on the net.
double markShrink(size_t marks);
// Draws one mark of a plot file's style centred at `c`, `width` pixels across.
void drawMark(QPainter& p, QPointF c, double width, const Style& s);

class Plotter {
 public:
  // Where the net, the rose and the legend lie in a drawing, and its letters: all in
  // proportion to the net, so that a page printed at any resolution reads the same.
  struct Layout {
    QRectF netBox, roseBox, legendBox;
    int textPx = 12;   // the legend's and the rose's letters at their largest
    int letterPx = 9;  // the net's N, E, S, W, and the smallest the legend's letters get
  };

  void setSources(std::vector<Source> sources);
  const std::vector<Source>& sources() const { return sources_; }
  void setOptions(const PlotOptions& o);
  const PlotOptions& options() const { return options_; }

  // Paints the whole picture into `area`. `vector`: every mark as a shape (SVG, PDF,
  // printing) rather than stamped from a picture of it.
  void draw(QPainter& p, const QRectF& area, bool vector = false);
  // Paints page `page` (from 0) of the figure on paper (PDF, printing) into `area`: the figure
  // on the first, and on the pages after it the legend's lines the first cannot hold, which
  // the first names at its foot. Returns how many pages the figure takes.
  int drawPage(QPainter& p, const QRectF& area, int page);
  // The picture as an image of that size on white.
  QImage image(QSize size);

  // Where the net lies in the last drawing (its centre and radius), for the window.
  QPointF netCentre() const { return centre_; }
  double netRadius() const { return radius_; }
  // The density grid of the poles (computed on demand).
  const DensityGrid& densityGrid();
  const std::vector<SourceStats>& stats();
  // The levels the shading and the contour lines use.
  const std::vector<double>& levels() { densityGrid(); return shadeLevels_; }
  // The legend's lines in the last drawing, and whether some did not fit (then said on it).
  const QStringList& legendLines() const { return legendLines_; }
  bool legendCut() const { return legendCut_; }
  // The rose's title in the last drawing, line by line (none with one source of planes).
  const QStringList& roseTitle() const { return roseTitle_; }
  // What the last drawing said of the lines it left out ("" when none was).
  const QString& legendLeftOut() const { return leftOutNote_; }
  // The letters of the last drawing, in its pixels: the legend's and the net's N, E, S, W.
  int legendPx() const { return legendPx_; }
  int letterPx() const { return letterPx_; }
  // The density key's labels in the last drawing: where each stands, and its text.
  const std::vector<std::pair<QRectF, QString>>& keyLabels() const { return keyLabels_; }
  // Whether the legend of a picture of this size holds every line.
  bool legendFits(QSize size);
  // The source the density and the rose are of (-1: none has data of the kind).
  int densitySourceIndex() const;
  int roseSourceIndex() const;
  const std::vector<int>& roseBinsShown() { derive(); return rose_; }
  int roseCount() { derive(); return roseTotal_; }
  QColor colourOf(size_t source) const { return source < colours_.size() ? colours_[source] : sourceColour(static_cast<int>(source)); }

 private:
  void derive();
  void drawNet(QPainter& p);
  // The shading and its lines; `marksSeen` above 0: the marks drawn between them at that
  // opacity.
  void drawContours(QPainter& p, bool vector, double marksSeen);
  // Which marks a drawing of the data draws: all, or those whose centre the density's
  // shading leaves bare or covers.
  enum class Marks { All, Bare, Shaded };
  void drawData(QPainter& p, bool vector, Marks which = Marks::All);
  void drawAnalysis(QPainter& p);
  void drawRose(QPainter& p, const QRectF& box);
  void drawLegend(QPainter& p, const QRectF& box);
  struct LegendItem {
    enum class Kind { Net, Source, Note, Means, Beta, Stats, Key };
    QString text;
    std::optional<Style> mark;
    double indent = 0;  // in letter heights
    bool key = false;   // the density key's bands follow the text
    Kind kind = Kind::Net;
  };
  std::vector<LegendItem> legendItems();
  // Lays the items out in `box` in `px` letters and `columns`; false when not all fit.
  // The letters and columns that hold every item in `box`; none when nothing does.
  // Where the net, the rose and the legend lie in `area`, and the letters (`textPx_`,
  // `letterPx_`): the rose smaller when that lets the legend hold every line (with `slack`
  // letters' height to spare).
  Layout layoutFor(QPainter& p, const QRectF& area, double slack = 0);
  std::optional<std::pair<int, int>> legendFormat(QPainter& p, const std::vector<LegendItem>& items, const QRectF& box);
  // Lays the items out in `box` in `px` letters and `columns`; returns how many fit, in order.
  size_t placeLegend(QPainter& p, const std::vector<LegendItem>& items, const QRectF& box, int px, int columns, bool draw);
  // What the items from `from` on are, in words ("the lines of 3 sources, the density key").
  QString leftOutWords(const std::vector<LegendItem>& items, size_t from) const;
  // The legend's pages after the first: the item each begins with.
  void paginateLegend(QPainter& p, const std::vector<LegendItem>& items, const QRectF& page, size_t from);
  void drawLegendPage(QPainter& p, const QRectF& area, int page);
  void drawBeta(QPainter& p, bool vector);
  void makeShade(int side);
  void drawCircles(QPainter& p, bool vector);
  QPointF toPixel(Point2 q) const { return {centre_.x() + q.x * radius_, centre_.y() - q.y * radius_}; }

  std::vector<Source> sources_;
  PlotOptions options_;
  bool derived_ = false;
  // Per source: projected poles, lineations and great circles (unit net).
  struct Derived {
    std::vector<Point2> poles, lineations;
    // Great circles to draw: one per plane, or with many planes one per distinct degree
    // of attitude.
    std::vector<std::vector<Point2>> circles;
    std::vector<size_t> circlePlane;  // the plane each circle is drawn for
    std::vector<double> strikes;
    std::vector<Vec3> beta;  // beta intersections (of at most 300 planes), made when first drawn
    bool betaMade = false;
  };
  std::vector<QColor> colours_;
  // The beta intersections painted once for a net of this size.
  QImage betaLayer_;
  QRectF betaLayerNet_;
  // The great circles painted once for a net of this size, reused by later drawings.
  QImage circleLayer_;
  QRectF circleLayerNet_;
  std::vector<Derived> derivedData_;
  std::optional<DensityGrid> grid_;
  QImage shade_;
  std::vector<std::vector<std::vector<Point2>>> lines_;  // per level
  std::vector<double> shadeLevels_;
  std::optional<std::vector<SourceStats>> stats_;
  std::vector<int> rose_;
  int roseTotal_ = 0;
  QPointF centre_;
  double radius_ = 0;
  int textPx_ = 12;  // the legend's and the rose caption's letters at their largest
  int letterPx_ = 9;  // the net's N, E, S, W: the smallest the legend's letters get
  int legendPx_ = 12;  // the legend's letters in the last drawing
  bool paged_ = false;  // drawing the first page of a figure on paper
  QRectF pageArea_;
  std::vector<size_t> pageStarts_;  // the legend's item at the top of each page after the first
  QString leftOutNote_;
  QStringList roseTitle_;
  QStringList legendLines_;
  bool legendCut_ = false;
  std::vector<std::pair<QRectF, QString>> keyLabels_;
};

}  // namespace vantrel::stereonet
