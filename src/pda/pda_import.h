#pragma once
// Field data brought back from the field terminal's SD card: the card's point files listed
// row by row, the points added to a point file of the data folder, the same points written
// as a stratum surface, and the route logs copied into the gps folder.
// Everything on a card is outside input: files are read up to a size, counts are bounded
// by what a line holds, names must be one path component, and links become names only.
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace vantrel::pda_import {

// A card point file or Chiso.txt larger than this is not the terminal's and is not read.
constexpr qint64 kCardTextLimit = 4LL << 20;
// A text or route file larger than this is not copied.
constexpr qint64 kCardCopyLimit = 64LL << 20;
// Items a card line is split into; the vertices a written point may hold (the point file
// reader reads as many back).
constexpr int kCardItems = 400;
constexpr int kMaxVertices = 137;

// The card folder name: the text after the last separator ("" for a path ending with one).
QString cardFolderName(const QString& cardPath);
// The card's subfolder (chisou, settei) or file found without regard to letter case.
QString cardPath(const QString& folder, const QString& name);

// One row of the point list: the line it shows, from which file, at which line.
struct CardRow {
  QString path;
  int line = 0;  // 0-based line of the file
  QString text;  // the line as read
  QString shown; // the list row
};
struct CardListing {
  std::vector<CardRow> rows;
  QStringList problems;  // what was not listed and why
};
// The list row of a line: name (15), strike and dip (12), stratum (12), target (12).
QString listRowText(const QString& line);
// A refused row as its problem names it: the same four columns whole, two blanks apart, so
// that a long name is neither cut nor run into the strike.
QString problemRowText(const QString& line);
// Rows of the listed lines (field 14 of value 0) of the files `names` of `chisouFolder`.
CardListing listCardPoints(const QString& chisouFolder, const QStringList& names);
// True when a card file may be read: a plain file (no link out of the card), within limit.
bool readableCardFile(const QString& path, qint64 limit, QString* why = nullptr);

// Lithology colours from Chiso.txt: names of line 1, colour entries of line 2.
struct ColourTable {
  QStringList names;
  std::vector<std::array<int, 3>> colours;
};
ColourTable readColourTable(const QString& chisoPath, QString* problem = nullptr);

// The point-file line of one card line; "" and `why` when the line cannot be a point.
QString pointLineOf(const QString& cardLine, const QString& cardName, const ColourTable& colours, QString* why);
// The surface record of one card line; "" and `why` when it cannot be a point.
QString surfaceLineOf(const QString& cardLine, QString* why);
// The identity a point is found by: converted X, converted Y and the point name (link).
struct PointKey {
  double x = 0, y = 0;
  QString link;
  bool operator==(const PointKey&) const = default;
};
// Hash of a key for the duplicate search (0 and -0 alike, as == has them).
struct PointKeyHash {
  size_t operator()(const PointKey& k) const noexcept;
};
PointKey keyOfPointLine(const QString& pointLine);

// The default attribute line of a new surface.
QString defaultSurfaceLine(const QString& name);
// The attribute line written for a surface: an existing line of eleven or more fields is
// kept whole, a shorter one gets empty fields up to the eleventh.
QString surfaceAttributeLine(const QString& existingFirstLine, const QString& name);

// Results of the three imports.
struct ImportResult {
  bool written = false;   // the destination was written
  int added = 0;          // points written
  int duplicates = 0;     // points already there or picked twice
  QStringList problems;   // rows, files and steps that did not go through
};

// Adds the card lines to the point file `dest` (old lines kept unchanged), skipping points
// found by X, Y and link in the file or among the lines already added.
ImportResult importPoints(const QString& dest, const QStringList& cardLines, const QString& cardName,
                          const ColourTable& colours);
// Copies the text files `names` of `chisouFolder` into `txtFolder` as <cardName>_<name>.
ImportResult copyTextFiles(const QString& chisouFolder, const QStringList& names, const QString& cardName,
                           const QString& txtFolder);
// Writes the surface point file `csvPath` anew and its attribute file `parPath`.
ImportResult importSurface(const QString& csvPath, const QString& parPath, const QString& name,
                           const QStringList& cardLines);
// Copies the route logs `names` of `setteiFolder` into `gpsFolder`; `added` counts copies made.
ImportResult importRoutes(const QString& setteiFolder, const QStringList& names, const QString& cardName,
                          const QString& gpsFolder);

}  // namespace vantrel::pda_import
