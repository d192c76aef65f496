/*
 * Reads the CD's index CSV files from the folder above the mesh folder, decodes them from code
 * page 932, finds the name and first corner columns by the title row, and keeps each complete data
 * line as a name with eight rounded corner values. The three known files are tried in a fixed
 * order. A later file that feeds the same table replaces what an earlier one put there. The column
 * numbers and the final status reflect the last file found.
 */
#include "pda/cd_index.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/paths.h"
#include "core/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace vantrel::pda {

namespace {

// Which index file, the titles of its name and first corner columns, and the table (1 or 2) its
// records go into.
struct IndexFile {
  const char* name;
  const char* nameTitle;    // UTF-8 of the half-width kana title
  const char* cornerTitle;
  int table;
};

const IndexFile kIndexFiles[] = {
    {"kanri.csv", "2次ﾒｯｼｭｺｰﾄﾞ", "図郭四隅ﾌｧｲﾙ座標左上P", 1},
    {"KANRI2KN.CSV", "ﾌｧｲﾙ名", "図郭四隅ﾌｧｲﾙ座標左上P", 1},
    {"KANRI2KW.CSV", "ﾌｧｲﾙ名", "旧図郭四隅画素座標左上P", 2},
};

}  // namespace

QStringList dmid(const QString& line) {
  if (line.isEmpty()) return {};
  // QString::split keeps empty parts, so "a,,b" gives three fields and a trailing comma gives a
  // last empty field.
  QStringList parts = line.split(QLatin1Char(','));
  if (parts.size() > kCdMaxFields) parts.resize(kCdMaxFields);
  return parts;
}

qint32 cornerValue(QStringView field) {
  // Under the default mode 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2.
  const double v = std::nearbyint(val(field));  // default rounding: halves to even
  if (std::isnan(v)) return 0;
  // The clamp comes before the cast because converting an out-of-range double to qint32 is
  // undefined; 3e9 gives 2147483647.
  if (v >= double(std::numeric_limits<qint32>::max())) return std::numeric_limits<qint32>::max();
  if (v <= double(std::numeric_limits<qint32>::min())) return std::numeric_limits<qint32>::min();
  return qint32(v);
}

CdIndex readCdIndex(const QString& meshFolder) {
  CdIndex index;
  QString mesh = toSlashes(meshFolder);
  while (mesh.size() > 1 && mesh.endsWith(QLatin1Char('/'))) mesh.chop(1);
  // Trailing slashes are already gone (a lone "/" is kept), so "D:/map/5339/" and "D:/map/5339"
  // both give the parent "D:/map".
  const int cut = mesh.lastIndexOf(QLatin1Char('/'));
  if (cut < 0 || lastPathPart(mesh).isEmpty()) return index;  // a root has no parent folder
  const QString parent = cut == 0 ? QStringLiteral("/") : mesh.left(cut);

  for (const IndexFile& f : kIndexFiles) {
    const QString path = findCaseInsensitive(parent, QString::fromLatin1(f.name));
    if (!fileExists(path)) continue;
    const FileRead read = readBoundedFile(path, kTextFileLimit);
    const QByteArray& bytes = read.bytes;
    if (!read.ok()) {
      index.status = CdIndexStatus::ReadError;
      index.badFile = path;
      return index;
    }
    const QStringList lines = splitLines(fromCp932(bytes));
    const QString nameTitle = QString::fromUtf8(f.nameTitle);
    const QString cornerTitle = QString::fromUtf8(f.cornerTitle);
    // Reset for every file found, so after the loop these describe the last existing file, which
    // decides TitlesMissing.
    index.nameColumn = 0;
    index.cornerColumn = 0;
    const QStringList titles = lines.isEmpty() ? QStringList() : dmid(lines.first());
    for (int i = 0; i < titles.size(); ++i) {
      // 1-based so that 0 can mean absent; if a title occurs twice, the later column wins.
      if (titles[i] == nameTitle) index.nameColumn = i + 1;
      if (titles[i] == cornerTitle) index.cornerColumn = i + 1;
    }
    QVector<CdIndexRecord>& table = f.table == 1 ? index.table1 : index.table2;
    // Emptied before the title check, so a later file for the same table replaces the earlier
    // records even when it yields none.
    table.clear();
    if (index.nameColumn == 0 || index.cornerColumn == 0) continue;
    for (int l = 1; l < lines.size(); ++l) {
      const QStringList fields = dmid(lines[l]);
      // A record lacking its name or any corner cannot be warped; it is left out rather
      // than filled from another line.
      if (fields.size() < index.nameColumn || fields.size() < index.cornerColumn + 7) {
        // Eight corner fields must exist from the corner column on: with cornerColumn 3, fields 3
        // to 10, so at least 10 fields. Only non-blank lines are counted as short.
        if (!lines[l].trimmed().isEmpty()) ++index.shortRecords;
        continue;
      }
      // Checked before appending, so exactly 200 records fit; the 201st complete record fails the
      // whole read and empties both tables.
      if (table.size() >= kCdMaxRecords) {
        index.status = CdIndexStatus::TooManyRecords;
        index.badFile = path;
        index.table1.clear();
        index.table2.clear();
        return index;
      }
      CdIndexRecord r;
      r.name = fields[index.nameColumn - 1];
      for (int k = 0; k < 8; ++k) r.corners[k] = cornerValue(fields[index.cornerColumn - 1 + k]);
      table.append(r);
    }
  }
  if (index.table1.isEmpty() && index.table2.isEmpty()) {
    // Titles present but no complete record, or no index at all: not a CD folder.
    index.status = CdIndexStatus::NoIndex;
    return index;
  }
  // Records exist but the last file found lacked a title; the tables are still returned.
  index.status = (index.nameColumn == 0 || index.cornerColumn == 0) ? CdIndexStatus::TitlesMissing
                                                                     : CdIndexStatus::Ok;
  return index;
}

std::optional<std::array<qint32, 8>> lookupCorners(const CdIndex& index, const QString& baseName) {
  std::optional<std::array<qint32, 8>> found;
  for (const CdIndexRecord& r : index.table1)
    if (r.name == baseName) {
      found = r.corners;
      break;
    }
  for (const CdIndexRecord& r : index.table2)
    if (r.name == baseName) {
      found = r.corners;
      break;
    }
  return found;
}

QString cdBaseName(const QString& fileName) {
  // The first dot, not the last: "5339-01.tif.bak" gives "5339-01", and ".tif" gives an empty
  // name, the same as a name with no dot.
  const int dot = fileName.indexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : fileName.left(dot);
}

QString cdIndexMessage(const CdIndex& index, bool japanese) {
  switch (index.status) {
    case CdIndexStatus::Ok:
    case CdIndexStatus::TitlesMissing:
      return {};
    case CdIndexStatus::NoIndex:
      return japanese ? QStringLiteral("数値地図とフォルダ形式が異なっています。")
                      : QStringLiteral("The folder does not have the layout of the digital-map CD.");
    case CdIndexStatus::TooManyRecords:
      return japanese ? QStringLiteral("索引ファイルの画像が%1件を超えています。\n%2")
                            .arg(kCdMaxRecords)
                            .arg(index.badFile)
                      : QStringLiteral("The index file lists more than %1 images.\n%2")
                            .arg(kCdMaxRecords)
                            .arg(index.badFile);
    case CdIndexStatus::ReadError:
      return japanese ? QStringLiteral("索引ファイルを読めません。\n%1").arg(index.badFile)
                      : QStringLiteral("The index file cannot be read.\n%1").arg(index.badFile);
  }
  return {};
}

}  // namespace vantrel::pda
