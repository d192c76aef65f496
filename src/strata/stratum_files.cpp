/*
 * Reads and writes the comma-separated stratum files: one attribute line per surface in its .par
 * file, the stacked list in souzyo.dat, and displacement lines, with fields numbered from 1 as
 * csv_split fills them. formatSurfaceAttributeLine and parseSurfaceAttributeLine share one field
 * layout, and souzyoLineOf reuses a .par line with a new stack position. The path helpers match
 * file names that differ only in letter case. A .par file spelt differently from a registered name
 * counts as that surface's file when the surface has no exact-spelling .par file. Otherwise it
 * counts as a surface of its own, which the twin functions report.
 */
#include "strata/stratum_files.h"

#include "core/basic_number.h"
#include "core/csv.h"
#include "core/paths.h"
#include "core/textfile.h"

#include <QDir>

#include <cmath>

namespace vantrel {
namespace {
// Size of the field array handed to csv_split; a surface line uses fields 1 to 35.
constexpr int kFieldLimit = 50;
const QString kComma = QStringLiteral(",");

// An absent table value is written as an empty field, not as 0.
QString tableNumber(const std::optional<double>& v) { return v ? printForm(*v) : QString(); }
QString checkBox(int v) { return printForm(double(v)); }
}  // namespace

// Reads a check box field by rounding to nearest with halves to the even side, so "0.5" gives 0
// and "1.5" gives 2. A value that is not finite or lies beyond a million either way gives 2, the
// partial state, which also keeps the cast to int in range.
int checkBoxValue(const QString& field) {
  const double v = val(field);
  const double r = std::nearbyint(v);  // the default rounding mode sends a half to the even side
  if (!std::isfinite(r) || r > 1e6 || r < -1e6) return 2;
  return static_cast<int>(r);
}

// Clamps a colour text to 0..255 for the swatch: the !(v > 0) test also sends NaN and negatives to
// 0, and 127.5 rounds to 128.
int colourComponent(const QString& field) {
  const double v = val(field);
  if (!(v > 0)) return 0;
  if (v > 255) return 255;
  return static_cast<int>(std::nearbyint(v));
}

// Field layout: 1 a constant 1, 2 number, 3 name, 4 to 6 red, green and blue, 7 kind, 8 wire
// frame, 9 and 10 both the weighted flag, 11 and 12 the two flatnesses, 13 colour detail, 14
// gradation, 15 to 26 six elevation and scale colour pairs, 27 to 34 displacements, 35 slope; the
// line ends with a comma.
QString formatSurfaceAttributeLine(const SurfaceAttributes& r) {
  QStringList f;
  f << QStringLiteral("1") << r.number << r.name << r.red << r.green << r.blue << r.kind << checkBox(r.wireFrame)
    << checkBox(r.weighted) << checkBox(r.weighted) << r.flatness << r.flatness2 << tableNumber(r.colourDetail)
    << tableNumber(r.gradation);
  for (int j = 1; j <= 6; ++j) f << r.scaleElevation[size_t(j)] << tableNumber(r.scaleColour[size_t(j)]);
  for (int c = 1; c <= 8; ++c) f << r.displacement[size_t(c)];
  f << checkBox(r.slope);
  return f.join(kComma) + kComma;
}

// Field 3 up to its first dot, so "sand.par" gives "sand"; a name read this way never holds a dot.
QString surfaceNameOf(const QString& line) {
  FieldArray f(kFieldLimit);
  csv_split(line, f);
  const qsizetype dot = f[3].indexOf(QLatin1Char('.'));
  return dot < 0 ? f[3] : f[3].left(dot);
}

SurfaceAttributes parseSurfaceAttributeLine(const QString& line) {
  FieldArray f(kFieldLimit);
  csv_split(line, f);
  SurfaceAttributes r;
  r.number = f[2];
  const qsizetype dot = f[3].indexOf(QLatin1Char('.'));
  r.name = dot < 0 ? f[3] : f[3].left(dot);
  r.red = f[4];
  r.green = f[5];
  r.blue = f[6];
  r.kind = f[7];
  r.wireFrame = checkBoxValue(f[8]);
  // Field 9 is written but never read back; field 10 carries the weighted flag.
  r.weighted = checkBoxValue(f[10]);
  // An empty flatness field reads as 1.5.
  r.flatness = f[11].isEmpty() ? QStringLiteral("1.5") : f[11];
  r.flatness2 = f[12].isEmpty() ? QStringLiteral("1.5") : f[12];
  // A number beyond the range of a double ("1e309") is read as 0, as the saved "Inf" would
  // be; numbersBeyondRange names it.
  const auto number = [](const QString& t) {
    const double v = val(t);
    return std::isfinite(v) ? v : 0.0;
  };
  r.colourDetail = number(f[13]);
  r.gradation = number(f[14]);
  for (int j = 1; j <= 6; ++j) {
    // Pairs start at field 15: j = 1 reads fields 15 and 16, j = 6 reads fields 25 and 26.
    r.scaleElevation[size_t(j)] = f[13 + 2 * j];
    r.scaleColour[size_t(j)] = number(f[14 + 2 * j]);
  }
  for (int c = 1; c <= 8; ++c) r.displacement[size_t(c)] = f[26 + c];
  r.slope = checkBoxValue(f[35]);
  return r;
}

// Line for a listed surface that has no .par file: white, with a fixed kind, at the given stack
// position.
QString defaultAttributeLine(const QString& name, int position) {
  return QStringLiteral("1,") + QString::number(position) + kComma + name + QStringLiteral(",255,255,255,堆積,0,0,1.5,");
}

// Keeps every field csv_split found in the .par line and replaces only field 2 with the stack
// position; each field is followed by a comma, as formatSurfaceAttributeLine ends its lines.
QString souzyoLineOf(const QString& parLine, int position) {
  FieldArray f(kFieldLimit);
  const int n = csv_split(parLine, f);
  f[2] = QString::number(position);
  QString out;
  for (int k = 1; k <= n; ++k) out += f[k] + kComma;
  return out;
}

// A comma splits fields and CR or LF splits lines, so any of them inside a text would shift or
// break the file's layout.
bool fitsInField(const QString& text) {
  for (QChar c : text)
    if (c == QLatin1Char(',') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) return false;
  return true;
}

// Stricter than the check used when loading souzyo.dat: it also refuses a dot, since surfaceNameOf
// cuts at the first dot, and leading or trailing spaces.
bool isSurfaceName(const QString& name) {
  return isSafeComponent(name) && fitsInField(name) && !name.contains(QLatin1Char('.')) && name.trimmed() == name;
}

QString chisouMenFolder(const QString& dataFolder) { return findCaseInsensitive(dataFolder, QStringLiteral("chisou_men")); }

QString souzyoPath(const QString& dataFolder) { return joinPath(chisouMenFolder(dataFolder), QStringLiteral("souzyo.dat")); }

QString surfaceFilePath(const QString& dataFolder, const QString& name, const QString& ext) {
  return findCaseInsensitive(chisouMenFolder(dataFolder), name + QLatin1Char('.') + ext);
}

namespace {
// A .par base belongs to a registered surface when it differs from that name only in letter case
// and that surface has no .par file of its own exact spelling. Example: with Sand registered and
// only sand.par on disk, sand is Sand's file. With both Sand.par and sand.par present, sand is a
// separate surface.
bool claimedByRegistered(const QString& base, const QStringList& registered, const QStringList& parsOnDisk) {
  if (registered.contains(base)) return false;
  for (const QString& r : registered)
    if (r.compare(base, Qt::CaseInsensitive) == 0 && !parsOnDisk.contains(r)) return true;
  return false;
}
}  // namespace

QStringList unclaimedParNames(const QStringList& registered, const QStringList& parsOnDisk) {
  QStringList out;
  for (const QString& b : parsOnDisk)
    if (!claimedByRegistered(b, registered, parsOnDisk)) out << b;
  return out;
}

QStringList caseTwinsOf(const QString& name, const QStringList& registered, const QStringList& parsOnDisk) {
  QStringList out;
  // Draws on registered names and unclaimed .par names only, so a .par file claimed by a surface
  // never counts as its twin.
  for (const QString& n : registered + unclaimedParNames(registered, parsOnDisk))
    if (n != name && n.compare(name, Qt::CaseInsensitive) == 0 && !out.contains(n)) out << n;
  return out;
}

QStringList caseTwinGroups(const QStringList& registered, const QStringList& parsOnDisk) {
  QStringList all;
  for (const QString& n : registered + unclaimedParNames(registered, parsOnDisk))
    if (!n.isEmpty() && !all.contains(n)) all << n;
  QStringList groups, grouped;
  // Each name opens a group of its case-insensitive matches unless an earlier group already took
  // it; {Sand, sand, clay} gives the single entry "Sand / sand".
  for (const QString& n : all) {
    if (grouped.contains(n)) continue;
    QStringList group{n};
    for (const QString& m : all)
      if (m != n && m.compare(n, Qt::CaseInsensitive) == 0) group << m;
    if (group.size() < 2) continue;
    grouped << group;
    groups << group.join(QStringLiteral(" / "));
  }
  return groups;
}

// Collects files whose whole name matches name.ext in any case. An exact spelling wins; otherwise
// a case variant is offered unless its base is a twin name, which owns that file.
QStringList surfaceFiles(const QString& folder, const QString& name, const QString& ext, const QStringList& twins) {
  QStringList exact, other;
  if (folder.isEmpty() || name.isEmpty()) return exact;
  const QString wanted = name + QLatin1Char('.') + ext;
  const QDir dir(folder);
  for (const QString& e : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
    if (e.compare(wanted, Qt::CaseInsensitive) != 0) continue;
    const QString base = e.left(name.size());
    if (base == name) exact << dir.filePath(e);
    else if (!twins.contains(base)) other << dir.filePath(e);
  }
  return exact.isEmpty() ? other : exact;
}

QString surfaceFilePath(const QString& dataFolder, const QString& name, const QString& ext, const QStringList& twins) {
  const QString folder = chisouMenFolder(dataFolder);
  const QString exact = joinPath(folder, name + QLatin1Char('.') + ext);
  const QStringList found = surfaceFiles(folder, name, ext, twins);
  // The exact path is used when it exists or when nothing matches, so a new file takes the
  // surface's own spelling. Otherwise the first variant in name order is reused, so saving Sand
  // rewrites an existing sand.par.
  if (found.isEmpty() || found.contains(exact)) return exact;
  return found.first();
}

QStringList numbersBeyondRange(const QString& line) {
  FieldArray f(kFieldLimit);
  csv_split(line, f);
  QStringList out;
  // Checks the same fields that parseSurfaceAttributeLine reads through its finite check: colour
  // detail, gradation and the six scale colours.
  for (int k : {13, 14, 16, 18, 20, 22, 24, 26})
    if (!std::isfinite(val(f[k]))) out << f[k].trimmed();
  return out;
}

std::optional<QStringList> readSouzyoLines(const QString& dataFolder, int maxLines) {
  const QString path = souzyoPath(dataFolder);
  if (dataFolder.isEmpty() || !fileExists(path)) return std::nullopt;
  auto lines = readLines(path);
  if (!lines) return std::nullopt;
  // Lines past maxLines are dropped from the end; the first ones are kept.
  if (lines->size() > maxLines) lines->erase(lines->begin() + maxLines, lines->end());
  return lines;
}

QStringList baseNamesWithExtension(const QString& folder, const QString& ext) {
  QStringList out;
  if (folder.isEmpty()) return out;
  // Without QDir::CaseSensitive the pattern matches ".GXY" and ".gxy" alike.
  const QStringList files = QDir(folder).entryList({QStringLiteral("*.") + ext}, QDir::Files | QDir::Hidden,
                                                   QDir::Name | QDir::IgnoreCase);
  for (const QString& n : files) {
    // The base stops at the first dot, so "a.b.par" is listed as "a"; a name starting with a dot
    // is skipped.
    const qsizetype dot = n.indexOf(QLatin1Char('.'));
    if (dot <= 0) continue;
    const QString base = n.left(dot);
    if (!out.contains(base)) out << base;
  }
  return out;
}

QStringList filesNamedAnyCase(const QString& folder, const QString& name) {
  QStringList out;
  if (folder.isEmpty()) return out;
  const QDir dir(folder);
  for (const QString& e : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (e.compare(name, Qt::CaseInsensitive) == 0) out << dir.filePath(e);
  return out;
}

// Writes the name, then the cells, without the trailing comma the attribute lines carry.
QString formatDisplacementLine(const DisplacementLine& line) {
  QStringList f{line.name};
  for (const QString& c : line.cells) f << c;
  return f.join(kComma);
}

DisplacementLine parseDisplacementLine(const QString& line) {
  FieldArray f(kFieldLimit);
  csv_split(line, f);
  DisplacementLine d;
  d.name = f[1];
  // Cells are fields 2 to 9, after the name in field 1.
  for (int c = 0; c < 8; ++c) d.cells[size_t(c)] = f[2 + c];
  return d;
}

}  // namespace vantrel
