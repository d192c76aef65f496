#pragma once
// The whole survey for a GIS: the point files, the clinometer record files of
// <data>/Tiltrak and the chosen GPS routes, read into layers by geometry with typed
// attributes (collectSurvey), then written through GDAL/OGR to one GeoPackage or a set of
// shapefiles in the geographic system of the survey's datum (writeSurvey).
#include <QString>
#include <QStringList>

#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace vantrel {
struct Observation;
struct PointRecord;
}  // namespace vantrel

namespace vantrel::gis {

enum class Format { GeoPackage, Shapefile };
// One layer per geometry holding every point file (with a file column), or the layers of
// each point file apart.
enum class PointLayers { OneLayer, LayerPerFile };
enum class Datum { Tokyo, Jgd2000 };

// EPSG:4301 (Tokyo) or EPSG:4612 (JGD2000).
int epsgOf(Datum d);
// The program's datum flag: 1 is JGD2000, anything else Tokyo.
Datum datumOfFlag(int flag);

struct Layer;

struct ExportRequest {
  QString dataFolder;
  QStringList pointFiles;  // full paths of point files
  PointLayers layout = PointLayers::OneLayer;
  bool clinometer = true;  // the record files of <data folder>/Tiltrak
  bool routes = true;      // the routes listed in keiro_out.dat and keiro_out2.dat
  Datum datum = Datum::Tokyo;  // the datum written
  // The datum the survey's positions are in, when it is not `datum`: they are converted
  // (datum_shift.h) before they are written.
  std::optional<Datum> surveyDatum;
  Format format = Format::GeoPackage;
  // OUT.gpkg, or OUT.shp: the set OUT_<layer>.shp (with .shx, .dbf, .prj, .cpg).
  QString output;
  // GeoPackage only: the QGIS project <OUT>.qgz beside it, with the registered sheets of
  // the data folder as GeoTIFFs in <OUT>_sheets/.
  bool project = false;
  // The photo window's memos lie in <map folder>/image/<registration number>.txt (""
  // for none); the field terminal's in <data folder>/chisou_men/txt.
  QString mapFolder;
  // The declination (degrees, east positive) at a latitude and longitude, as the map turns
  // attitudes by it; empty: the program folder's model.
  std::function<std::optional<double>(double latDeg, double lonDeg)> declination;
  // The style a layer gets in the project from the one drawn as the map draws it; empty:
  // that style (the field package adds its forms).
  std::function<QString(const Layer&, const QString& style)> projectStyle;
  // The field package's identity of each observation (`line_fp`, `edit_fp`); other exports
  // leave those fields empty and spare the hashing.
  bool fieldIdentity = false;
  // GeoPackage only: last words written into the GeoPackage (given by its path in the
  // working folder) before the set takes its place; returns why it failed, or "".
  std::function<QString(const QString& geoPackage)> finishGeoPackage;
  // The folder the output lies in when that folder travels (the field package goes to the
  // phone and comes back): the export's working folder and the older files of its
  // replacement then wait beside it, never in it. "": they wait beside the output.
  QString travellingFolder;
};

// Strike and dip as numbers: strike azimuth by the right-hand rule, dip, dip direction.
struct Attitude {
  std::optional<double> strike, dip, dipDirection;
};
// Reads a strike and a dip text with the map drawing's reader ("N30E" "45SE", "120" "30");
// no value for texts it does not read.
Attitude planeAttitude(const QString& strikeText, const QString& dipText);

struct Lineation {
  std::optional<double> trend, plunge;
};
Lineation lineationOf(const QString& trendText, const QString& plungeText);

// A device date and time ("2008/02/28 10:15:30") in ISO 8601 with the zone of the field
// devices (Japan Standard Time): "2008-02-28T10:15:30+09:00"; "" for a text that is none.
QString isoDateTime(const QString& deviceText);

// The same time in UTC, as a GeoPackage holds dates: "2008-02-28T01:15:30Z"; "" for none.
QString utcDateTime(const QString& deviceText);

// DateTime: an ISO 8601 text with its zone in the survey; a text that is no date is no value.
enum class FieldType { Integer, Real, String, DateTime };
struct FieldDef {
  const char* name;
  FieldType type;
  int width = 0;  // strings in shapefiles; 0 for the driver's own
};
using Value = std::variant<std::monostate, long long, double, QString>;

enum class Geometry { Point, Line, Area };
enum class LayerKind { Observations, Clinometer, Routes };

// A feature's values in one block: a kind byte a value, then where each value's bytes start
// (two bytes each, four when the values pass 64 KiB), then the values' bytes: eight for a
// number, the UTF-8 and a zero for a text, none for no value. A survey holds many thousand
// rows; as a vector of Value a row of the observations took about 1.5 KB and a block per
// text, this under a third.
// Read as Value by index (a copy: a change goes through set()); the writer reads the texts'
// bytes as they are.
class Row {
 public:
  enum class Kind : unsigned char { Null, Integer, Real, Text };
  Row() = default;
  Row(const Row& o) { *this = o; }
  Row& operator=(const Row& o);
  Row(Row&& o) noexcept
      : block_(std::move(o.block_)), count_(std::exchange(o.count_, 0)), wide_(std::exchange(o.wide_, false)) {}
  Row& operator=(Row&& o) noexcept {
    block_ = std::move(o.block_);
    count_ = std::exchange(o.count_, 0);
    wide_ = std::exchange(o.wide_, false);
    return *this;
  }
  Row(std::initializer_list<Value> values) : Row(std::vector<Value>(values)) {}
  explicit Row(const std::vector<Value>& values) { assign(values); }
  void assign(const std::vector<Value>& values);

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  Kind kind(size_t i) const { return static_cast<Kind>(block_[i]); }
  long long integer(size_t i) const { return number<long long>(i); }
  double real(size_t i) const { return number<double>(i); }
  // The text's UTF-8, ended by a zero, and its length in bytes.
  const char* utf8(size_t i) const { return block_.get() + dataAt() + offset(i); }
  size_t utf8Size(size_t i) const { return offset(i + 1) - offset(i) - 1; }

  // Const, so that an assignment to it cannot pass for a change.
  const Value operator[](size_t i) const;
  const Value at(size_t i) const;
  const Value front() const { return at(0); }
  // A number over a number is written in place; any other change makes the block again,
  // so changes of one row are best made together.
  void set(size_t i, const Value& v);
  void set(std::initializer_list<std::pair<size_t, Value>> changes);
  std::vector<Value> values() const;

 private:
  size_t offsetWidth() const { return wide_ ? 4 : 2; }
  size_t dataAt() const { return count_ + (count_ + 1) * offsetWidth(); }
  size_t offset(size_t i) const {
    const char* at = block_.get() + count_ + i * offsetWidth();
    if (wide_) {
      quint32 v;
      std::memcpy(&v, at, sizeof v);
      return v;
    }
    quint16 v;
    std::memcpy(&v, at, sizeof v);
    return v;
  }
  size_t bytes() const { return count_ == 0 ? 0 : dataAt() + offset(count_); }
  template <typename T>
  T number(size_t i) const {
    T v;
    std::memcpy(&v, block_.get() + dataAt() + offset(i), sizeof v);
    return v;
  }
  template <typename Item>
  void build(size_t count, Item&& item);
  std::unique_ptr<char[]> block_;
  quint32 count_ = 0;
  bool wide_ = false;
};

// One axis of a feature's positions. A point's one value is held in place: a survey holds
// many thousand points, and a vector of one took a block of its own.
class Axis {
 public:
  Axis() = default;
  Axis(std::initializer_list<double> values) {
    for (double v : values) push_back(v);
  }
  Axis(const Axis& o) { *this = o; }
  Axis& operator=(const Axis& o);
  Axis(Axis&& o) noexcept { *this = std::move(o); }
  Axis& operator=(Axis&& o) noexcept;
  ~Axis() { release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const double* data() const { return capacity_ > 1 ? many_ : &one_; }
  double* data() { return capacity_ > 1 ? many_ : &one_; }
  const double* begin() const { return data(); }
  const double* end() const { return data() + size_; }
  double* begin() { return data(); }
  double* end() { return data() + size_; }
  double& operator[](size_t i) { return data()[i]; }
  const double& operator[](size_t i) const { return data()[i]; }
  double at(size_t i) const {
    if (i >= size_) throw std::out_of_range("Axis::at");
    return data()[i];
  }
  double& front() { return data()[0]; }
  const double& front() const { return data()[0]; }
  double& back() { return data()[size_ - 1]; }
  const double& back() const { return data()[size_ - 1]; }
  void push_back(double v);
  void pop_back() { --size_; }
  bool operator==(const Axis& o) const;

 private:
  void release() {
    if (capacity_ > 1) delete[] many_;
    capacity_ = 1;
    size_ = 0;
  }
  union {
    double one_ = 0;
    double* many_;
  };
  quint32 size_ = 0, capacity_ = 1;
};

struct Feature {
  Axis x, y;  // degrees; one pair for a point
  Row values;  // in the order of the layer's fields
};

struct Layer {
  QString name;
  Geometry geometry = Geometry::Point;
  LayerKind kind = LayerKind::Observations;
  bool styled = false;  // gets the strike-and-dip style
  std::vector<Feature> features;
};

// The fields of each kind of layer, in order.
const std::vector<FieldDef>& fieldsOf(LayerKind kind);
// The index of a field in fieldsOf(kind); -1 when there is none.
int fieldIndex(LayerKind kind, const char* name);

// Why a record was left out.
enum class SkipReason { UnreadableText, NoPosition, NotGeographic, TooFewVertices, BadVertex };
struct Skipped {
  QString file;
  qsizetype line = 0;  // 1-based
  SkipReason why = SkipReason::NoPosition;
};
// "survey.csv line 12: no position" in the current language.
QString skippedText(const Skipped& s);

// A record written with an attitude that could not be read, or with a value left empty
// because it lies outside its domain (a dip above 90, a plunge above 90).
struct Unread {
  QString file;
  qsizetype line = 0;  // 1-based
  QString reason;      // in the current language
};
// "survey.csv line 12: strike "N3OE" cannot be read" in the current language.
QString unreadText(const Unread& u);

// Why a magnetic attitude of a record cannot be turned to true north, in the current language.
QString unturnedReason(const PointRecord& r);

// What every style of a survey needs beyond its layer: the survey's middle, the declination
// the map applies about it, the datum's geographic system and the survey's language.
struct StyleFrame {
  int layerEpsg = 4612;            // the layers' geographic system
  double lon = 139, lat = 35;      // the survey's middle (degrees)
  // The declination (degrees, east positive) the map applies at a longitude and latitude,
  // fitted over the survey: declination[0] + declination[1] * (lon - this->lon) +
  // declination[2] * (lat - this->lat); none when no model could be read (drawn as read).
  std::optional<std::array<double, 3>> declination;
  bool english = false;  // captions, legend and layer names in English
  // The field package: a drawing stored at the export is used only while the texts it was
  // read from (`map_src`) are unchanged.
  bool fieldPrints = false;
  // The grid the points' `grid_turn` is for (the project's system, the survey's UTM zone):
  // where the map is drawn in it, the symbols turn by that field; 0 for none.
  int projectEpsg = 0;
};

struct Survey {
  std::vector<Layer> layers;
  std::vector<Skipped> skipped;
  std::vector<Unread> unread;
  // Magnetic attitudes written as read, not turned to true north, and why.
  std::vector<Unread> unturned;
  QStringList unreadableFiles;  // files that could not be opened
  Datum datum = Datum::Tokyo;   // the datum of the positions
  // The middle of the survey (longitude, latitude): its UTM zone is the grid the project
  // draws in.
  std::optional<std::array<double, 2>> middle;
  StyleFrame frame;
};

// What the map draws at an observation point, read as the map reads it (fields 7, 8, 22 and
// 23 in capitals through readAttitude, the declination added unless field 19 says true
// north), so that an attitude the observation cannot read is drawn as far as the map reads
// it. `sym` ("map_sym"): "strike_dip" (the strike line, the dip tick and the dip), "cross" (a
// dip of 0, or a strike without dip), either with "+lin" for a lineation's arrow too,
// "lineation", the glyph of a mark ("▼"), "text", or "dot" for anything else. The angles are
// azimuths from true north (0..360): the strike line, the dip tick, the lineation's arrow;
// `dip` the dip as the map writes it by its tick.
struct MapDrawing {
  QString sym;
  std::optional<double> strike, tick, trend;
  QString dip;
};
MapDrawing mapDrawingOf(const PointRecord& r, std::optional<double> declination);
// The columns whose texts a point's drawing is read from, in the order `map_src` joins them
// (with kDrawnFromSeparator, the unit separator, a control character no typed text holds): the
// export writes
// them, the form computes them again with the drawing, and the field package's style draws a
// point from its texts where they differ from what they are now.
inline constexpr const char* kDrawnFromTexts[] = {"target", "strike_txt", "dip_txt", "trend_txt", "symbol"};
inline constexpr char16_t kDrawnFromSeparator = 0x1F;
// The glyph the map draws for a point's symbol (either language's name, empty as "○"),
// "text" for the text word, "" for a symbol the map draws nothing for.
QString markGlyphOf(const QString& symbol);
// The map's number label of a point (its registration number, or the part after a dash):
// the field "map_label".
QString mapLabelOf(const PointRecord& r);
// The field "form": the plane's form, "strike_only" for a strike written without a dip.
QString formText(const Observation& o);
// Whether the survey's kinds of target are mostly English (else the program's language).
bool surveyInEnglish(const Survey& survey);

// Reads what the request names; writes nothing.
Survey collectSurvey(const ExportRequest& req);

// The files the export of `survey` would write (the .gpkg, or every file of the set).
QStringList outputFiles(const ExportRequest& req, const Survey& survey);
// Where the older files of the export's replacement wait (olderFolderOf the output, or of
// the travelling folder).
QString exportOlderFolder(const ExportRequest& req);
// Those of them already there (also in another letter case).
QStringList existingOutputs(const ExportRequest& req, const Survey& survey);

struct WriteResult {
  bool ok = false;
  QString error;        // in the current language
  QStringList written;  // files now in place
  // What was found of an earlier export to the same place that stopped half-way (the
  // folder of its older files named), in the current language; "" for nothing.
  QString note;
  // What became of an earlier export there: what of the user's stayed, what was made anew,
  // where the older files are kept (export_refresh.h), in the current language; "" for none.
  QString refreshed;
};
// Writes the survey under temporary names beside the output and renames them into place.
// An existing output is replaced only when `replace` is true; otherwise nothing is written
// and the error names it. A GeoPackage and project there keep what the user added to them
// (export_refresh.h).
WriteResult writeSurvey(const ExportRequest& req, const Survey& survey, bool replace);
// The same for a survey written once: each feature's values are freed as soon as they are
// written (its positions stay), so that the rows still to come and GDAL's work take their
// memory rather than more.
WriteResult writeSurveyOnce(const ExportRequest& req, Survey& survey, bool replace);

// The layer style (QGIS QML) of the observation points, drawn as the map draws them: a
// category of `map_sym` each, turned by map_strike, map_tick and map_trend as they lie on the
// ground at the point in the map's coordinate system (plus `grid_turn` in the project's
// grid, along the ground by a transform elsewhere; turnedAngle), labelled from
// 1:kObservationLabelScale in with the map's number and dip in one
// label that QGIS places clear of the others. A point without `map_sym` (added by a tool
// that ignored the form) is drawn from its strike and dip texts as QGIS reads them there.
// The fields' defaults (applied again whenever the feature changes) compute map_sym and the
// angles from the texts, so that the form's new and edited points take the fast path.
// `Whole` is all of it in one style (a GeoPackage or shapefile opened on its own). A project
// cuts it into three layers of the same table, as QGIS then reads nothing it does not draw:
// `Symbols` the categories alone; `Labels` the labels alone (a layer QGIS reads only from
// 1:kObservationLabelScale in: a layer's labelling costs its expression at every feature
// drawn even beyond its scale range); `Undrawn` the points without map_sym (a layer of those
// alone: what reads their texts is then read for them only). In the field package, where a
// stale drawing counts as none and only reading every point tells it, `Symbols` holds the
// empty category itself and there is no `Undrawn` layer.
enum class ObservationStyle { Whole, Symbols, Labels, Undrawn };
QString observationStyleQml(const StyleFrame& frame, ObservationStyle part = ObservationStyle::Whole);
inline constexpr int kObservationLabelScale = 25000;
// Millimetres of the styles to one unit of the map's canvas at its display size 1: half a
// pixel at 96 dots an inch, as the map shows it (the strike line of 50 is 6.6 mm long).
inline constexpr double kMapUnitMm = 0.5 * 25.4 / 96;
// The style (QGIS QML) of a layer of the survey, as the map draws it; "" for none.
QString layerStyleQml(const Layer& layer, const StyleFrame& frame);
// Whether layerStyleQml gives `layer` a style (a .qml beside its shapefile), without making it.
bool layerHasStyle(const Layer& layer);
// The layer's name in the project, in the survey's language ("地点" for "points").
QString layerCaption(const QString& table, bool english);

// Loads the GDAL module and registers its drivers on a thread of its own from construction,
// so that the reading of the survey and GDAL's loading overlap; the first write waits for it
// (the destructor too).
class GdalWarmUp {
 public:
  GdalWarmUp();
  ~GdalWarmUp();
  GdalWarmUp(const GdalWarmUp&) = delete;
  GdalWarmUp& operator=(const GdalWarmUp&) = delete;
  void wait();

 private:
  struct State;
  State* state_;
};

// The point files of <data>/chisou_men (*.csv), sorted by name.
QStringList pointFilesOf(const QString& dataFolder);

}  // namespace vantrel::gis
