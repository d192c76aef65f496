#pragma once
// One point line read into an observation: what it is (plane, lineation, text, mark, line,
// area), its attitude as written and as numbers, in the north it was measured in and
// turned to true north by the declination the map applies, its memo and colours, and why
// an attitude cannot be read. The stereonet, the GIS export and the 3D export read a point
// through here. The map does not: for speed it reads its table's attitudes through its
// own path (attitude_reading.h's readAttitudeTexts and Dip_Strike_Trance_S, and the
// readings it keeps between drawings, point_drawing.h), held to this reading by the
// property test over random point lines in tests/points/map_reading_property_test.cpp.
#include "core/basic_number.h"
#include "interaction/attitude_reading.h"
#include "points/kind_words.h"
#include "points/point_record.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantrel {

enum class ObservationKind { Plane, Lineation, PlaneWithLineation, Text, Mark, Line, Area, Unreadable, None };
// "plane", "lineation", "plane_lin", "text", "mark", "line", "area", "unreadable", "none".
QString kindName(ObservationKind kind);

// A plane's form: dip 0 is horizontal, 90 vertical, above 90 (as the map reads it)
// overturned.
enum class PlaneForm { None, Inclined, Horizontal, Vertical, Overturned };
// "inclined", "horizontal", "vertical", "overturned"; "" for None.
QString formName(PlaneForm form);

enum class MemoEncoding { None, Cp932, Utf8 };

struct Memo {
  QString text;  // trimmed; several places joined by a blank line
  QStringList paths;
  MemoEncoding encoding = MemoEncoding::None;  // of the last file read
};

// The folders a point's memo may lie in: the photo window's `<map folder>/image` and the
// field terminal's `<data folder>/chisou_men/txt` (either may be "").
QStringList memoFolders(const QString& mapFolder, const QString& dataFolder);
// The memo of a registration number (field 9 before "*"): `<number>.txt` in each folder, in
// any letter case, code page 932 or UTF-8 (told apart by the bytes).
Memo readMemo(const QStringList& folders, const QString& registrationNumber);
// The memo files of some folders, listed once (a survey of thousands of points looks up
// one name a point).
class MemoIndex {
 public:
  explicit MemoIndex(const QStringList& folders);
  Memo of(const QString& registrationNumber) const;

 private:
  std::vector<QHash<QString, QString>> names_;  // per folder: lower-case name -> path
};
// The text of memo bytes and which encoding they are in: a byte order mark or valid UTF-8
// holding other than ASCII is UTF-8, anything else code page 932.
QString decodeMemo(const QByteArray& bytes, MemoEncoding* encoding);

// Field 19 says the attitude is already turned to true north (the map's test; inline: the
// map asks it at every mark).
inline bool readingIsTrue(const PointRecord& rec) { return val(rec.f19) == 1; }

struct Observation {
  ObservationKind kind = ObservationKind::None;
  // Fields 7, 8, 22 and 23 without the blanks around them.
  QString strikeText, dipText, trendText, plungeText;
  // The plane as measured: strike by the right-hand rule, dip 0..90, dip direction; a dip
  // above 90 (overturned) is no dip here but gives the strike and dip direction the map
  // draws. `signedDip` is the map's reading (positive: right of the strike as written).
  std::optional<double> strike, dip, dipDirection;
  double signedDip = 0;
  PlaneForm form = PlaneForm::None;
  // The lineation as measured: the trend the map's arrow points to, plunge 0..90.
  std::optional<double> trend, plunge;
  // Field 19: the reading is already true north.
  bool trueReading = false;
  // The declination at the point (east positive), whether or not it is applied; none when
  // it cannot be computed (or nothing needed it).
  std::optional<double> declinationAtPoint;
  // What the map adds to turn the reading to true north: 0 for a true reading, the
  // declination at the point otherwise; none when it cannot be computed.
  std::optional<double> declination;
  std::optional<double> strikeTrue, dipDirectionTrue, trendTrue;
  // Why an attitude written cannot be read, in the current language; empty when all was
  // read.
  QStringList problems;
  // Values read but left empty because they lie outside their domain (a dip above 90, a
  // plunge above 90), in the current language.
  QStringList leftEmpty;
  int markColour = 0, lineColour = 0;  // 0xRRGGBB
  Memo memo;

  bool hasPlane() const { return strike.has_value(); }
  bool hasLineation() const { return trend.has_value(); }
  // The values in magnetic north: as measured for a magnetic reading, turned back by the
  // declination for a true one (none when that cannot be computed).
  std::optional<double> magnetic(const std::optional<double>& measured) const;
};

struct ObservationContext {
  // The declination at latitude and longitude in degrees; empty: none is applied.
  DeclinationFn declination;
  // Where memos are looked for; null: memos are not read.
  const MemoIndex* memos = nullptr;
};

Observation readObservation(const PointRecord& rec, const ObservationContext& context = {});

// "survey.csv line 12: strike "N3OE" cannot be read" in the current language.
QString placedProblem(const QString& file, qsizetype line, const QString& reason);

// 0..360, with 359.999... and -0 as 0.
double azimuth360(double a);

}  // namespace vantrel
