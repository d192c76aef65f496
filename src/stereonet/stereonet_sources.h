#pragma once
// What the stereonet plots: planes and lineations read from a point file, from clinometer
// record lines (a record file or the clinometer window's selection) or from a stereonet
// plot file, each source with its plot style. Reading never writes a file.
#include "interaction/attitude_reading.h"
#include "stereonet/stereonet_math.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <set>
#include <vector>

namespace vantrel::stereonet {

// A mark as the plot files name it: "Cross", "DCross", "Circle", "Rect", "Spade",
// "Triangle", "RTriangle", "Star" (an empty or unknown name is drawn as a circle).
struct Style {
  QString mark = QStringLiteral("Circle");
  double size = 12;  // the plot file's size: the mark's width in pixels on a net of 500 pixels
  QColor fill = QColor(255, 0, 0);
  QColor frame = QColor(255, 0, 0);
};

enum class SourceKind { Points, Records, PlotFile };

// The north the net is drawn in: true north (as the map draws: magnetic readings turned by
// the declination at their point, the records' true-north columns), or the readings as
// measured.
enum class North { True, Magnetic };

struct Source {
  SourceKind kind = SourceKind::PlotFile;
  QString name;  // as shown in the legend and the table
  QString path;  // the file read ("" for the clinometer window's selection)
  std::vector<Plane> planes;
  std::vector<Line> lineations;
  // Style of each plane and lineation (index into `styles`); plot files give their own.
  std::vector<int> planeStyle, lineationStyle;
  std::vector<Style> styles{Style{}};
  // Lines of a plot file that could not be read: "file: line n: text".
  QStringList problems;
  int unreadable = 0;       // attitudes written but not readable: not plotted
  // Each of them, and each value left out: "file line n: reason".
  QStringList unreadableAt;
  int magneticNorth = 0;    // attitudes read as the point or record holds them, by north
  int trueNorth = 0;
  // A plot file's attitudes are in whatever north it was written in, which it does not say;
  // a turned copy of it keeps that.
  bool northOfFile = false;
  bool failed = false;      // the file could not be read at all
  QString error;
  // A turned (unfolded or rotated) copy of another source: a source of its own, drawn in a
  // colour no other source has.
  bool turned = false;
};

// Whether a strike or trend text, and a dip or plunge text, is one the notation reads:
// quadrant ("N30E", "S20W", "NS", "EW") or azimuth; a number with up to two side letters
// ("45", "45E", "45SE"). A blank text is not an attitude.
bool strikeTextReadable(const QString& text);
bool dipTextReadable(const QString& text);

// One line of a stereonet plot file: false when its two numbers cannot be read.
struct PlotLine {
  double first = 0, second = 0;  // strike and dip (or trend and plunge)
  QString label;
  Style style;
};
bool parsePlotLine(const QString& line, PlotLine& out);

// The largest plot file and record file read: some hundred thousand lines, far more than a
// survey's attitudes.
constexpr qint64 kPlotFileLimit = 32LL << 20;
constexpr qint64 kRecordFileLimit = 32LL << 20;

// A stereonet plot file; `asLineations` reads its numbers as trend and plunge.
Source readPlotFile(const QString& path, bool asLineations = false);

// Clinometer record lines (a record file's lines after its header, or List2 lines): the
// plane of each record (strike, dip) and its lineation (trend, plunge), in magnetic north
// or, with `trueNorth`, from the true-north columns.
void addRecordLines(Source& s, const QStringList& lines, bool trueNorth);
Source readRecordFile(const QString& path, bool trueNorth = true);

// The points of a point file, read as the map reads them: in true north (the declination
// the map applies added) or as measured. `declination`: empty for the program folder's
// model.
struct PointFilter {
  bool useRange = false;
  double lonMin = 0, lonMax = 0, latMin = 0, latMax = 0;  // degrees x 100000
  std::set<QString> strata;   // empty: every stratum surface
  std::set<QString> targets;  // empty: every kind of target
  bool planes = true, lineations = true;
  bool operator==(const PointFilter&) const = default;
};
Source readPointFile(const QString& path, const PointFilter& filter = {}, North north = North::True,
                     const DeclinationFn& declination = {});
// The stratum surfaces and kinds of target a point file holds, sorted.
void pointFileChoices(const QString& path, QStringList& strata, QStringList& targets);

// The vectors a source's statistics use: poles of its planes, or its lineations.
std::vector<Vec3> poleVectors(const Source& s);
std::vector<Vec3> lineationVectors(const Source& s);

}  // namespace vantrel::stereonet
