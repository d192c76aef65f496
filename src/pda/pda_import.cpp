#include "pda/pda_import.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/csv.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "points/kind_words.h"
#include "points/point_file_keeper.h"
#include "points/point_files.h"
#include "points/point_table.h"
#include "strata/stratum_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

namespace vantrel::pda_import {
namespace {

const QString kComma = QStringLiteral(",");
// A card coordinate beyond a full turn in arc-seconds is no position.
constexpr double kArcSecondLimit = 1296000;
const QString kMask = QStringLiteral("############0.#0");

QString fitted(const QString& text, int width) { return text.leftJustified(width, QLatin1Char(' '), true); }

bool readCardBytes(const QString& path, qint64 limit, QByteArray& out, QString* why) {
  if (!readableCardFile(path, limit, why)) return false;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (why) *why = QStringLiteral("読み込めません");
    return false;
  }
  // Read as the file comes, never a buffer of the whole limit for a small file.
  out.clear();
  while (out.size() <= limit) {
    const qint64 left = std::max<qint64>(f.size() - out.size(), 0) + 1;
    const QByteArray part = f.read(std::min(left, limit + 1 - out.size()));
    if (part.isEmpty()) break;
    out += part;
  }
  if (out.size() > limit) {
    if (why) *why = QStringLiteral("大きすぎます");
    return false;
  }
  return true;
}

// A card line split into fields 1..n.
struct CardFields {
  FieldArray f{kCardItems};
  int n = 0;
  explicit CardFields(const QString& line) { n = csv_split(line, f); }
};

// A card number: the whole text, blanks around it aside, is one finite decimal number
// ("abc", "nan", "inf" and "12x" are not numbers, and are never read as 0 or 12).
bool cardNumber(const QString& text, double& v) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return false;
  for (QChar ch : t)
    if (!((ch >= u'0' && ch <= u'9') || ch == u'.' || ch == u'-' || ch == u'+' || ch == u'e' || ch == u'E')) return false;
  bool ok = false;
  v = t.toDouble(&ok);
  return ok && std::isfinite(v);
}

enum class Coordinate { Ok, NotANumber, OutOfRange };
Coordinate coordinate(const QString& text, double& v) {
  if (!cardNumber(text, v)) return Coordinate::NotANumber;
  return std::fabs(v) <= kArcSecondLimit ? Coordinate::Ok : Coordinate::OutOfRange;
}

// The point's position in arc-seconds (fields 2 and 3); false and `why` when not one.
bool position(const CardFields& c, double& cx, double& cy, QString* why) {
  for (int k : {2, 3}) {
    const Coordinate got = coordinate(c.f[k], k == 2 ? cx : cy);
    if (got == Coordinate::Ok) continue;
    if (why)
      *why = got == Coordinate::NotANumber ? QStringLiteral("座標[%1]が数値ではありません").arg(c.f[k])
                                           : QStringLiteral("座標が範囲外です");
    return false;
  }
  return true;
}

// The converted point coordinates and its vertices; false and `why` when not a position.
bool convertPoint(const CardFields& c, QString& x, QString& y, QStringList& vertices, int& n, QString* why) {
  double cx = 0, cy = 0;
  if (!position(c, cx, cy, why)) return false;
  x = formatMask(cx / 3600 * 100000, kMask);
  y = formatMask(cy / 3600 * 100000, kMask);
  // The declared count must say exactly how many pairs follow: a count that is no plain
  // whole number (" 2 ", "2e0", "1.5") or that is below the pairs present would drop vertices
  // or reach the point file as typed. A negative count without pairs is a single point.
  int last = c.n;
  while (last > 17 && c.f[last].trimmed().isEmpty()) --last;  // blank fields at the end
  const int present = last > 17 ? (last - 17 + 1) / 2 : 0;
  const QString& text = c.f[17];
  static const QRegularExpression plain(QStringLiteral("^-?[0-9]+$"));
  if (!text.isEmpty() && !plain.match(text).hasMatch()) {
    if (why) *why = QStringLiteral("頂点数[%1]が数値ではありません").arg(text);
    return false;
  }
  const double declared = text.isEmpty() ? 0 : text.toDouble();
  if (declared > kMaxVertices) {
    if (why) *why = QStringLiteral("頂点が%1を超えています").arg(kMaxVertices);
    return false;
  }
  n = declared > 0 ? static_cast<int>(declared) : 0;
  if (n > present) {
    if (why) *why = QStringLiteral("頂点数%1に対して座標が%2組しかありません").arg(n).arg(present);
    return false;
  }
  if (n < present) {
    if (why) *why = QStringLiteral("頂点数[%1]に対して座標が%2組あります").arg(text).arg(present);
    return false;
  }
  vertices.clear();
  for (int k = 0; k < 2 * n; ++k) {
    double v = 0;
    const Coordinate got = coordinate(c.f[18 + k], v);
    if (got != Coordinate::Ok) {
      if (why)
        *why = got == Coordinate::NotANumber ? QStringLiteral("頂点の座標[%1]が数値ではありません").arg(c.f[18 + k])
                                             : QStringLiteral("頂点の座標が範囲外です");
      return false;
    }
    vertices << formatMask(v * 100000 / 3600, kMask);
  }
  return true;
}

bool checkName(const CardFields& c, QString* why) {
  // The name becomes the link and part of file names: one path component, nothing else.
  if (!isSafeComponent(c.f[9]) || c.f[9].trimmed().isEmpty()) {
    if (why) *why = QStringLiteral("地点名[%1]はファイル名にできません").arg(c.f[9]);
    return false;
  }
  return true;
}

// The first field becomes the point file's first number field: text there (a damaged card)
// would be read back as a loss of the point, so the row is refused and named instead.
bool checkFirstField(const CardFields& c, QString* why) {
  double v = 0;
  if (c.f[1].trimmed().isEmpty() || cardNumber(c.f[1], v)) return true;
  if (why) *why = QStringLiteral("1番目の値[%1]が数値ではありません").arg(c.f[1]);
  return false;
}

QString colourText(int v) { return printForm(static_cast<double>(v)); }

}  // namespace

QString cardFolderName(const QString& path) {
  if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) return {};
  return lastPathPart(path);
}

QString cardPath(const QString& folder, const QString& name) { return findCaseInsensitive(folder, name); }

bool readableCardFile(const QString& path, qint64 limit, QString* why) {
  const QFileInfo fi(path);
  if (fi.isSymLink()) {
    if (why) *why = QStringLiteral("リンクは読みません");
    return false;
  }
  if (!fi.isFile()) {
    if (why) *why = QStringLiteral("ファイルではありません");
    return false;
  }
  if (fi.size() > limit) {
    if (why) *why = QStringLiteral("大きすぎます");
    return false;
  }
  return true;
}

QString listRowText(const QString& line) {
  const CardFields c(line);
  return fitted(c.f[9], 15) + fitted(c.f[7] + QLatin1Char(' ') + c.f[8], 12) + fitted(c.f[11], 12) +
         fitted(c.f[12], 12);
}

QString problemRowText(const QString& line) {
  const CardFields c(line);
  QStringList parts;
  for (const QString& part : {c.f[9], (c.f[7] + QLatin1Char(' ') + c.f[8]).trimmed(), c.f[11], c.f[12]})
    if (!part.isEmpty()) parts << part;
  return parts.join(QStringLiteral("  "));
}

CardListing listCardPoints(const QString& chisouFolder, const QStringList& names) {
  CardListing out;
  for (const QString& name : names) {
    const QString path = joinPath(chisouFolder, name);
    if (!fileExists(path)) continue;
    QByteArray bytes;
    QString why;
    if (!readCardBytes(path, kCardTextLimit, bytes, &why)) {
      out.problems << name + QStringLiteral(": ") + why;
      continue;
    }
    const std::vector<QByteArray> lines = splitRawLines(bytes);
    int bad = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      bool ok = true;
      const QString line = fromCp932(lines[i], &ok);
      if (!ok) {
        ++bad;
        continue;
      }
      const CardFields c(line);
      if (val(c.f[14]) != 0) continue;
      out.rows.push_back({path, static_cast<int>(i), line, listRowText(line)});
    }
    if (bad) out.problems << name + QStringLiteral(": 読めない文字を含む%1行を表示していません").arg(bad);
  }
  return out;
}

ColourTable readColourTable(const QString& chisoPath, QString* problem) {
  ColourTable t;
  if (!fileExists(chisoPath)) return t;
  QByteArray bytes;
  QString why;
  if (!readCardBytes(chisoPath, kCardTextLimit, bytes, &why)) {
    if (problem) *problem = QStringLiteral("Chiso.txt: ") + why;
    return t;
  }
  bool ok = true;
  const QStringList lines = splitLines(fromCp932(bytes, &ok));
  if (!ok) {
    // Names read with stand-in characters would colour the wrong strata.
    if (problem) *problem = QStringLiteral("Chiso.txt: 読めない文字を含むため色を使いません");
    return t;
  }
  auto entries = [](const QString& line) {
    QStringList out;
    for (const QString& e : line.split(QLatin1Char(','))) {
      if (e.trimmed().isEmpty()) break;
      out << e;
    }
    return out;
  };
  if (!lines.isEmpty()) t.names = entries(lines[0]);
  if (lines.size() > 1) {
    for (const QString& e : entries(lines[1])) {
      const QStringList parts = e.split(QLatin1Char(' '));
      std::array<int, 3> rgb{};
      for (int k = 0; k < 3; ++k) rgb[static_cast<size_t>(k)] = k < parts.size() ? colourComponent(parts[k]) : 0;
      t.colours.push_back(rgb);
    }
  }
  return t;
}

QString pointLineOf(const QString& cardLine, const QString& cardName, const ColourTable& colours, QString* why) {
  const CardFields c(cardLine);
  if (!checkName(c, why) || !checkFirstField(c, why)) return {};
  QString x, y;
  QStringList vertices;
  int n = 0;
  if (!convertPoint(c, x, y, vertices, n, why)) return {};
  QString number = c.f[15];
  if (!c.f[13].isEmpty()) number += QLatin1Char('*') + c.f[13];
  QStringList mark{colourText(255), colourText(0), colourText(0)};
  const qsizetype k = colours.names.indexOf(c.f[11]);
  if (k >= 0) {
    if (k < static_cast<qsizetype>(colours.colours.size())) {
      const auto& rgb = colours.colours[static_cast<size_t>(k)];
      mark = {colourText(rgb[0]), colourText(rgb[1]), colourText(rgb[2])};
    } else {
      mark = {QString(), QString(), QString()};
    }
  }
  // The count written agrees with the pairs written, in its plain form ("02" is 2).
  const QString count = c.f[17].isEmpty() ? QString() : QString::number(n);
  QStringList f{c.f[1], x, y, c.f[4], c.f[11], c.f[12], c.f[7], c.f[8], number, c.f[9],
                n > 0 ? QString::fromUtf8(kAreaWord.japanese) : QString::fromUtf8(kMarkWords[0].japanese), QStringLiteral(" 1")};
  f << mark;
  f << QStringLiteral(" ") << QStringLiteral("  ") << QStringLiteral("   ") << QStringLiteral(" ") << QStringLiteral("  ");
  f << cardName + QLatin1Char('_') + c.f[9] << QStringLiteral(" ") << QStringLiteral("  ") << count;
  QString line = f.join(kComma);
  if (n > 0) line += kComma + vertices.join(kComma) + kComma;
  return line;
}

QString surfaceLineOf(const QString& cardLine, QString* why) {
  const CardFields c(cardLine);
  double cx = 0, cy = 0;
  if (!position(c, cx, cy, why)) return {};
  QStringList f{c.f[1], formatMask(cx / 3600 * 100000, kMask), formatMask(cy / 3600 * 100000, kMask)};
  for (int k = 4; k <= 8; ++k) f << c.f[k];
  f << c.f[11] + QLatin1Char(' ');
  for (int r = 0; r < 2; ++r)
    f << QStringLiteral(" ") << QStringLiteral("  ") << QStringLiteral("   ") << QStringLiteral("   ")
      << QStringLiteral("   ");
  f << c.f[11] << c.f[12];
  return f.join(kComma);
}

size_t PointKeyHash::operator()(const PointKey& k) const noexcept {
  const auto part = [](double v) { return std::hash<double>()(v == 0 ? 0.0 : v); };
  return part(k.x) ^ (part(k.y) * 31) ^ (static_cast<size_t>(qHash(k.link)) * 1000003);
}

PointKey keyOfPointLine(const QString& line) {
  FieldArray f(12);
  csv_split(line, f);
  return {val(f[2]), val(f[3]), f[10]};
}

QString defaultSurfaceLine(const QString& name) {
  return QStringLiteral("1,1,") + name +
         QStringLiteral(",192,192,192,堆積, 0 , 0 ,1.5,1.5, 0 , 0 ,, 0 ,, 0 ,, 0 ,, 0 ,, 0 ,, 0 ,,,,,,,,, 1 ,");
}

QString surfaceAttributeLine(const QString& existing, const QString& name) {
  const QString source = existing.isEmpty() ? defaultSurfaceLine(name) : existing;
  FieldArray f(kCardItems);
  const int n = csv_split(source, f);
  // The surface's further attributes stay as they are.
  if (!existing.isEmpty() && n >= 11) return existing;
  QStringList out;
  for (int k = 1; k <= 11; ++k) out << f[k];
  return out.join(kComma);
}

ImportResult importPoints(const QString& dest, const QStringList& cardLines, const QString& cardName,
                          const ColourTable& colours) {
  ImportResult r;
  QStringList added;
  // Through the keeper: the file as it is now, the new points appended after its lines.
  const KeeperResult k = changePointFile(dest, [&](PointFileLines& f) {
    // Keys in a hash: a card of a hundred thousand points is looked through once.
    std::unordered_set<PointKey, PointKeyHash> known;
    known.reserve(f.lines.size() + static_cast<size_t>(cardLines.size()));
    for (const QByteArray& line : f.lines) known.insert(keyOfPointLine(fromCp932(line)));
    for (const QString& cardLine : cardLines) {
      QString why;
      const QString line = pointLineOf(cardLine, cardName, colours, &why);
      if (line.isEmpty()) {
        r.problems << problemRowText(cardLine) + QStringLiteral(": ") + why;
        continue;
      }
      // A line holding "-9999" is no point: it would be imported, never shown, and dropped
      // by the next save.
      if (line.contains(kSkipMark)) {
        r.problems << problemRowText(cardLine) + QStringLiteral(": 「-9999」を含むため取り込みません");
        continue;
      }
      if (!known.insert(keyOfPointLine(line)).second) {
        ++r.duplicates;
        continue;
      }
      added << line;
    }
    for (const QString& line : added) f.appendText(line);
    return true;
  });
  if (k.failed) {
    r.problems << QStringLiteral("登録ファイルを書き込めません（元の内容はそのままです）: ") + k.error;
    return r;
  }
  r.written = true;
  r.added = static_cast<int>(added.size());
  return r;
}

namespace {

// Copies card files into `target` as <cardName>_<name>, each written whole.
ImportResult copyCardFiles(const QString& from, const QStringList& names, const QString& cardName,
                           const QString& target) {
  ImportResult r;
  if (!makeFolders(target)) {
    r.problems << QStringLiteral("フォルダを作成できません: ") + target;
    return r;
  }
  for (const QString& name : names) {
    const QString out = cardName + QLatin1Char('_') + name;
    if (!isSafeComponent(name) || !isSafeComponent(out)) {
      r.problems << name + QStringLiteral(": ファイル名にできません");
      continue;
    }
    const QString src = joinPath(from, name);
    if (!fileExists(src)) continue;
    QByteArray bytes;
    QString why;
    if (!readCardBytes(src, kCardCopyLimit, bytes, &why)) {
      r.problems << name + QStringLiteral(": ") + why;
      continue;
    }
    // A copy named in other letter case is the same file on the card's system: replace it.
    if (!writeBytes(findCaseInsensitive(target, out), bytes, &why)) {
      r.problems << name + QStringLiteral(": 書き込めません ") + why;
      continue;
    }
    ++r.added;
  }
  r.written = true;
  return r;
}

}  // namespace

ImportResult copyTextFiles(const QString& chisouFolder, const QStringList& names, const QString& cardName,
                           const QString& txtFolder) {
  return copyCardFiles(chisouFolder, names, cardName, txtFolder);
}

ImportResult importRoutes(const QString& setteiFolder, const QStringList& names, const QString& cardName,
                          const QString& gpsFolder) {
  return copyCardFiles(setteiFolder, names, cardName, gpsFolder);
}

ImportResult importSurface(const QString& csvPath, const QString& parPath, const QString& name,
                           const QStringList& cardLines) {
  ImportResult r;
  QStringList lines;
  std::unordered_set<PointKey, PointKeyHash> known;
  for (const QString& cardLine : cardLines) {
    QString why;
    const QString line = surfaceLineOf(cardLine, &why);
    if (line.isEmpty()) {
      r.problems << problemRowText(cardLine) + QStringLiteral(": ") + why;
      continue;
    }
    if (line.contains(kSkipMark)) {
      r.problems << problemRowText(cardLine) + QStringLiteral(": 「-9999」を含むため取り込みません");
      continue;
    }
    const CardFields c(cardLine);
    const PointKey key{val(line.section(kComma, 1, 1)), val(line.section(kComma, 2, 2)), c.f[9]};
    if (!known.insert(key).second) {
      ++r.duplicates;
      continue;
    }
    lines << line;
  }
  QString existing;
  if (fileExists(parPath)) {
    const auto parLines = readLines(parPath);
    if (!parLines) {
      r.problems << QStringLiteral("属性ファイルを読み込めません: ") + parPath;
      return r;
    }
    existing = parLines->value(0);
  }
  QString error;
  // The surface's point file is started again whole, through the keeper like every point file.
  if (const KeeperResult k = replacePointFile(csvPath, lines); k.failed) {
    r.problems << QStringLiteral("登録面ファイルを書き込めません（元の内容はそのままです）: ") + k.error;
    return r;
  }
  const QString par = surfaceAttributeLine(existing, name);
  if (par != existing && !writeLines(parPath, {par}, &error)) {
    r.problems << QStringLiteral("属性ファイルを書き込めません: ") + error;
    return r;
  }
  r.written = true;
  r.added = static_cast<int>(lines.size());
  return r;
}

}  // namespace vantrel::pda_import
