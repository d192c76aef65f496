#pragma once
// The index files of the digital-map CD: for every sheet image, the pixel coordinates of
// the four corners of its map frame. Read once per import run; nothing is kept after it.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

#include <array>
#include <optional>

namespace vantrel::pda {

// A line is split into at most this many fields; later ones are dropped.
constexpr int kCdMaxFields = 400;
// Each index table holds at most this many records.
constexpr int kCdMaxRecords = 200;

// Splits one index line at every ",": an empty line gives no field, a line without ","
// gives one, at most kCdMaxFields are kept. Fields are returned in order (field 1 first).
QStringList dmid(const QString& line);

// One corner field: its leading number (blanks ignored, 0 when there is none), rounded to
// a 32-bit integer with halves going to the even neighbour, clamped to the 32-bit range.
qint32 cornerValue(QStringView field);

struct CdIndexRecord {
  QString name;
  std::array<qint32, 8> corners{};
};

enum class CdIndexStatus {
  Ok,
  NoIndex,        // no usable index file beside the mesh folder (or no parent folder)
  TitlesMissing,  // the last index file read lacks one of its column titles
  TooManyRecords, // an index file describes more images than a table holds
  ReadError,      // an index file exists but could not be read
};

struct CdIndex {
  CdIndexStatus status = CdIndexStatus::NoIndex;
  QVector<CdIndexRecord> table1;  // kanri.csv, replaced by KANRI2KN.CSV when present
  QVector<CdIndexRecord> table2;  // KANRI2KW.CSV; its corners win over table 1
  int nameColumn = 0;             // of the last index file read, 1-based, 0 when absent
  int cornerColumn = 0;
  int shortRecords = 0;           // data lines left out because they lack fields
  QString badFile;                // the file behind TooManyRecords / ReadError
};

// Reads the index files in the parent of `meshFolder` (the folder of one primary mesh).
CdIndex readCdIndex(const QString& meshFolder);

// The corners for the image named `baseName`: the first match of table 1, replaced by the
// first match of table 2; nullopt when neither table has it.
std::optional<std::array<qint32, 8>> lookupCorners(const CdIndex& index, const QString& baseName);

// An image file's name up to its first "."; empty when it has no ".".
QString cdBaseName(const QString& fileName);

// The message for a status in the current language; empty for Ok and TitlesMissing
// (which ends a run without a message).
QString cdIndexMessage(const CdIndex& index, bool japanese);

}  // namespace vantrel::pda
