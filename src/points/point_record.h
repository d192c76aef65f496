#pragma once
// One survey point: one comma-terminated line of a point file (PointRecord), its fields
// as the point table keeps them, and the line form the point panel's save writes.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <vector>

namespace vantrel {

// Items a reader splits a point line into (csv_split bound); a longer line keeps 299.
constexpr int kPointLineItems = 300;
// Vertices one entry of the table holds.
constexpr int kVertexCapacity = 150;
// Vertices whose X and Y survive a reread of the written line (24 + 2 * 137 items + the
// empty one after the last comma stay within the 299 items a reader keeps).
constexpr int kVerticesPerLine = 137;
// A vertex count above this is read as 0.
constexpr int kVertexCountLimit = 1000;
// The text that marks a line that is not a point.
inline const QString kSkipMark = QStringLiteral("-9999");

struct PointRecord {
  double boundary = 0;      // 1: boundary-use flag
  double x = 0, y = 0;      // 2, 3: degrees x 100000 (or sheet metres)
  QString z;                // 4: elevation as typed
  QString stratum;          // 5
  QString target;           // 6: measurement target
  QString strike, dip;      // 7, 8
  QString number;           // 9: registration number "*" measurement number
  QString link;             // 10
  QString symbol;           // 11
  QString label;            // the text after the first "*" of field 9
  double size = 2;          // 12: 0 reads as 2
  std::array<double, 3> mark{};  // 13-15: red, green, blue
  std::array<double, 3> line{};  // 16-18
  QString f19, f20, f21;    // 19: declination-corrected flag; 20, 21: clinometer values
  QString f22, f23;         // lineation direction and plunge
  std::vector<double> vx, vy;  // vertices 1..n at 0..n-1; n is the vertex count (field 24)

  int vertexCount() const { return static_cast<int>(vx.size()); }
  // Registration number: field 9 before its first "*".
  QString registrationNumber() const;
};

// What a line held that the table cannot keep.
enum class LineLoss {
  None,
  TooManyItems,     // more than 299 items: csv_split dropped the rest
  TooManyVertices,  // more vertices than an entry holds
  VertexCountCut,   // a vertex count above 1000 with vertices behind it, read as 0
  NotANumber,       // text in a number field
  ExtraItems,       // non-empty items after the last vertex
};

// What reading a line found beside its record.
struct LineRead {
  LineLoss loss = LineLoss::None;
  bool countBounded = false;  // the vertex count named more vertices than the line holds
};

struct ParsedPoint {
  PointRecord rec;
  LineLoss loss = LineLoss::None;
  bool countBounded = false;  // the vertex count named more vertices than the line holds
};

// Reads one point line as the point file reader does (the caller skips "-9999" lines).
// The vertex count is bounded by the vertex pairs the line holds and by the table. Texts
// equal to those of `previous` share their storage with them.
ParsedPoint parsePointLine(QStringView line, const PointRecord* previous = nullptr);
// Reads the lines of a file one after another as cp932Readable and parsePointLine (of the
// decoded line) do, but only the items holding other than ASCII are decoded, and an item whose bytes are those of the same item of the line read before is neither
// checked nor decoded again: it takes that line's text. The bytes of the line read before
// must stay alive until the next line is read.
class PointLineReader {
 public:
  PointLineReader();
  ~PointLineReader();
  PointLineReader(const PointLineReader&) = delete;
  PointLineReader& operator=(const PointLineReader&) = delete;
  // Cuts `line` into its items; false when it is not valid code page 932.
  bool take(QByteArrayView line);
  // The line last taken (and found valid), read into `into` (a table's new entry).
  // `previous` is the record this reader gave for the line read before, or null.
  LineRead read(PointRecord& into, const PointRecord* previous);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The line the point panel's save writes, without its line end: numbers in print form,
// X and Y through "######0.#0", every field followed by ",".
QString formatPointLine(const PointRecord& rec);
// The bytes of that line in code page 932 appended to `out`, as a save writes them.
void appendPointLine(QByteArray& out, const PointRecord& rec);

// The texts a record writes as they are; a comma or line break in one would shift the
// fields of the line. Returns the record field number of the first bad one, 0 when none.
int fieldBreakingText(const PointRecord& rec);
bool breaksFields(const QString& text);

}  // namespace vantrel
