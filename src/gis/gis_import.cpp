#include "gis/gis_import.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "core/today.h"
#include "gis/field_identity.h"
#include "gis/field_package.h"
#include "gis/gpkg_job.h"
#include "gis/sheet_export.h"
#include "platform/gdal_module.h"
#include "platform/image_io.h"
#include "points/kind_words.h"
#include "points/photo_window.h"
#include "points/observation.h"
#include "points/point_file_keeper.h"
#include "points/point_record.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::gis {

namespace {

// Items of a point line (0-based) the field may change.
constexpr int kItemX = 1, kItemY = 2, kItemStratum = 4, kItemTarget = 5, kItemStrike = 6, kItemDip = 7,
              kItemVertexCount = 23;
// The largest line number of an exported point the import takes (no point file is longer).
constexpr long long kMostLineNumber = 1'000'000'000;
// Positions that differ by less than this (degrees, some 0.1 mm) are the same position.
constexpr double kSamePosition = 1e-9;

struct Table {
  const GpkgTable* t = nullptr;
  Geometry geometry = Geometry::Point;
  QHash<QString, int> index;
  explicit Table(const GpkgTable* table) : t(table) {
    for (int i = 0; i < table->fields.size(); ++i) index.insert(table->fields[i], i);
  }
  std::optional<QString> value(const GpkgFeature& f, const char* name) const {
    const int i = index.value(QLatin1String(name), -1);
    if (i < 0 || static_cast<size_t>(i) >= f.values.size()) return std::nullopt;
    return f.values[static_cast<size_t>(i)];
  }
  QString text(const GpkgFeature& f, const char* name) const { return value(f, name).value_or(QString()); }
};


struct FieldFeature {
  const Table* table = nullptr;
  const GpkgFeature* f = nullptr;
};


EditableValues editable(const FieldFeature& ff) {
  const Table& t = *ff.table;
  EditableValues v{t.text(*ff.f, "stratum"), t.text(*ff.f, "target"), t.text(*ff.f, "strike_txt").trimmed(),
                   t.text(*ff.f, "dip_txt").trimmed(), t.text(*ff.f, "memo"), t.text(*ff.f, "photo"), ff.f->x, ff.f->y};
  // A ring comes back closed; the line keeps its corners once.
  if (t.geometry == Geometry::Area && v.x.size() > 3 && v.x.front() == v.x.back() && v.y.front() == v.y.back()) {
    v.x.pop_back();
    v.y.pop_back();
  }
  return v;
}

// The text a field can write into a point line; "" when it can, else why not.
QString unwritable(const QString& field, const QString& text) {
  if (const QString unfit = cp932Unfit(text); !unfit.isEmpty())
    return tr2("%1 の文字 %2 はShift-JISにありません", "%1 holds characters Shift-JIS lacks: %2").arg(field, unfit);
  if (breaksFields(text)) return tr2("%1 にカンマか改行があります", "%1 holds a comma or a line break").arg(field);
  return {};
}

// The line `raw` with the edited values in: only the items that differ are replaced, the
// others keep their bytes. `fields` names what changed; `problem` says why it cannot be.
QByteArray applyEdits(const QByteArray& raw, const EditableValues& v, const QStringList& edited, Geometry g,
                      QStringList* fields, QString* problem) {
  bool ok = true;
  const QString text = fromCp932(raw, &ok);
  if (!ok) {
    *problem = tr2("点の行がShift-JISとして読めません", "the point line is not readable as Shift-JIS");
    return raw;
  }
  const ParsedPoint p = parsePointLine(text);
  const PointRecord& r = p.rec;
  QList<QByteArray> items = raw.split(',');
  auto set = [&](int idx, const QByteArray& b) {
    while (items.size() <= idx + 1) items.append(QByteArray());
    items[idx] = b;
  };
  const struct {
    int item;
    const char* name;
    QString now, edited;
  } texts[] = {{kItemStratum, "stratum", r.stratum, v.stratum},
               {kItemTarget, "target", r.target, v.target},
               {kItemStrike, "strike_txt", r.strike.trimmed(), v.strike},
               {kItemDip, "dip_txt", r.dip.trimmed(), v.dip}};
  for (const auto& t : texts) {
    if (t.now == t.edited || !edited.contains(QLatin1String(t.name))) continue;
    if (const QString why = unwritable(QLatin1String(t.name), t.edited); !why.isEmpty()) {
      *problem = why;
      return raw;
    }
    set(t.item, toCp932(t.edited));
    *fields << QLatin1String(t.name);
  }
  static const QString mask = QStringLiteral("######0.#0");
  if (!edited.contains(QStringLiteral("position"))) {
    // The position as the program has it.
  } else if (g == Geometry::Point) {
    if (v.x.size() == 1 && (std::abs(r.x / 100000.0 - v.x[0]) > kSamePosition || std::abs(r.y / 100000.0 - v.y[0]) > kSamePosition)) {
      set(kItemX, formatMask(v.x[0] * 100000.0, mask).toLatin1());
      set(kItemY, formatMask(v.y[0] * 100000.0, mask).toLatin1());
      *fields << QStringLiteral("position");
    }
  } else {
    bool same = static_cast<size_t>(r.vertexCount()) == v.x.size();
    for (size_t k = 0; same && k < v.x.size(); ++k)
      same = std::abs(r.vx[k] / 100000.0 - v.x[k]) <= kSamePosition && std::abs(r.vy[k] / 100000.0 - v.y[k]) <= kSamePosition;
    if (!same) {
      if (v.x.size() > static_cast<size_t>(kVerticesPerLine)) {
        *problem = tr2("頂点が多すぎます", "too many vertices");
        return raw;
      }
      // The vertices and everything after them anew; the items before keep their bytes.
      items = items.mid(0, kItemVertexCount);
      while (items.size() < kItemVertexCount) items.append(QByteArray());
      items.append(printForm(static_cast<double>(v.x.size())).toLatin1());
      for (size_t k = 0; k < v.x.size(); ++k) {
        items.append(printForm(v.x[k] * 100000.0).toLatin1());
        items.append(printForm(v.y[k] * 100000.0).toLatin1());
      }
      items.append(QByteArray());
      *fields << QStringLiteral("vertices");
    }
  }
  if (fields->isEmpty()) return raw;
  return items.join(',');
}

// Why the geometry of a feature cannot be a point line's position or vertices; "" when it can.
QString shapeProblem(const GpkgFeature& f) {
  if (f.curved) return tr2("曲線を含む図形です (直線の頂点で描いて下さい)", "a curved geometry (draw it with straight segments)");
  if (f.parts > 1) return tr2("複数の部分からなる図形です", "a multi-part geometry");
  if (f.holes > 0) return tr2("穴のある範囲です", "an area with holes");
  return {};
}

// The vertices of a new line or area: "" when there are enough and not too many, else why not.
QString vertexProblem(const EditableValues& v, Geometry g) {
  size_t n = v.x.size();
  // A ring that comes back closed holds its first corner twice.
  if (g == Geometry::Area && n >= 2 && v.x.front() == v.x.back() && v.y.front() == v.y.back()) --n;
  const size_t least = g == Geometry::Area ? 3 : 2;
  if (n < least)
    return g == Geometry::Area ? tr2("範囲の頂点が3点未満です", "an area needs at least three vertices")
                               : tr2("線の頂点が2点未満です", "a line needs at least two vertices");
  if (v.x.size() > static_cast<size_t>(kVerticesPerLine)) return tr2("頂点が多すぎます", "too many vertices");
  return {};
}

// A colour as the export writes it ("#RRGGBB") into a record's red, green, blue.
bool readColour(const QString& text, std::array<double, 3>& into) {
  QString t = text.trimmed();
  // A colour with its opacity ("#AARRGGBB"): the map has none.
  if (t.size() == 9 && t.startsWith(QLatin1Char('#'))) t.remove(1, 2);
  if (t.size() != 7 || !t.startsWith(QLatin1Char('#'))) return false;
  bool ok = false;
  const uint rgb = t.mid(1).toUInt(&ok, 16);
  if (!ok) return false;
  into = {static_cast<double>((rgb >> 16) & 0xFF), static_cast<double>((rgb >> 8) & 0xFF), static_cast<double>(rgb & 0xFF)};
  return true;
}

// A new line or area as the panel saves one drawn with its line input: the symbol of its
// kind in the survey's language, the vertices, the position at the first one, and what a new
// point of the panel starts with (the boundary tick on, the size list empty, black colours, no
// declination flag); the feature's symbol, size and the colours chosen in the form where given.
void drawnShape(PointRecord& r, const Table& t, const GpkgFeature& f, const EditableValues& v, bool english) {
  const bool area = t.geometry == Geometry::Area;
  const QString symbol = t.text(f, "symbol").trimmed();
  const bool fits = area ? isAreaWord(symbol) : isLineWord(symbol);
  r.symbol = fits ? symbol : (area ? kAreaWord : kLineWord).in(!english);
  r.boundary = 1;
  if (const auto b = t.value(f, "boundary")) r.boundary = b->trimmed() == QLatin1String("0") ? 0 : 1;
  r.f19 = QStringLiteral("0");
  bool ok = false;
  const double size = t.text(f, "size").toDouble(&ok);
  r.size = ok && std::isfinite(size) && size > 0 && size <= 100 ? size : 0;
  readColour(t.text(f, "mark_color"), r.mark);
  readColour(t.text(f, "line_color"), r.line);
  size_t n = v.x.size();
  if (area && n >= 2 && v.x.front() == v.x.back() && v.y.front() == v.y.back()) --n;
  for (size_t k = 0; k < n; ++k) {
    r.vx.push_back(v.x[k] * 100000.0);
    r.vy.push_back(v.y[k] * 100000.0);
  }
  r.x = r.vx.front();
  r.y = r.vy.front();
}

// The registration number of a line and its measurement number (after the first "*").
std::pair<QString, QString> numbersOf(const QByteArray& raw) {
  const QString n = numberOfLine(raw);
  const qsizetype star = n.indexOf(QLatin1Char('*'));
  if (star < 0) return {n, QString()};
  return {n.left(star), n.mid(star + 1)};
}


// A photo the field attached (a path relative to the GeoPackage's folder, as QField keeps
// it); "" when it lies outside that folder, links followed.
QString photoSource(const QString& gpkg, const QString& path) {
  QString p = path.trimmed();
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QDir base = QFileInfo(gpkg).absoluteDir();
  const QString full = QDir::cleanPath(QDir::isAbsolutePath(p) ? p : base.absoluteFilePath(p));
  if (!full.startsWith(QDir::cleanPath(base.absolutePath()) + QLatin1Char('/'))) return {};
  // A link inside the package may point at any picture of the user's.
  const QString real = QFileInfo(full).canonicalFilePath(), realBase = QFileInfo(base.absolutePath()).canonicalFilePath();
  if (real.isEmpty()) return full;  // not there: said when it is read
  if (realBase.isEmpty() || !real.startsWith(realBase + QLatin1Char('/'))) return {};
  return real;
}

// A photo file is read whole up to this size, and its picture held to these bounds.
constexpr qint64 kMostPhotoBytes = 32LL * 1024 * 1024;
constexpr int kMostPhotoSide = 20000;
constexpr qint64 kMostPhotoPixels = 50LL * 1000 * 1000;
// The long side of a stored photo, what the photo window shows at most (README).
constexpr int kMostStoredPhotoSide = 2048;

// The bytes of a photo file: a regular file (a FIFO or a device would block or never end),
// opened without following a link, within kMostPhotoBytes. "" in `why` when read.
QByteArray photoBytes(const QString& source, QString* why) {
  const QByteArray name = QFile::encodeName(source);
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *why = QString::fromLocal8Bit(std::strerror(errno));
    return {};
  }
  struct stat st {};
  QByteArray bytes;
  if (::fstat(fd, &st) != 0) {
    *why = QString::fromLocal8Bit(std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    *why = tr2("普通のファイルではありません", "not a regular file");
  } else if (st.st_size > kMostPhotoBytes) {
    *why = tr2("%1 バイトを超えます", "larger than %1 bytes").arg(kMostPhotoBytes);
  } else {
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    bytes.truncate(got);
  }
  ::close(fd);
  return bytes;
}

// Stores the photo as the photo window keeps a point's photos: <reg>_<n>.bmp in
// <map folder>/image, listed in the media record <reg>.dat; upright as the camera's
// orientation says, its long side at most kMostStoredPhotoSide. "" on success, else why not.
QString storePhoto(const QString& mapFolder, const QString& reg, const QString& xText, const QString& yText,
                   const QString& source) {
  if (!isSafeComponent(reg + QStringLiteral(".dat")))
    return tr2("登録番号がファイル名に使えません: ", "the registration number cannot name a file: ") + reg;
  QString why;
  const QByteArray bytes = photoBytes(source, &why);
  if (!why.isEmpty()) return tr2("写真を読めません: ", "the photo cannot be read: ") + source + QLatin1Char(' ') + why;
  LoadedImage loaded = loadImageDataWithin(bytes, ImageLimits{kMostPhotoSide, kMostPhotoPixels});
  if (loaded.result != ImageLoad::Loaded)
    return tr2("写真を読めません: ", "the photo cannot be read: ") + source + QLatin1Char(' ') +
           (loaded.result == ImageLoad::TooLarge ? tr2("大きすぎます ", "too large ") : QString()) + loaded.error;
  QImage img = std::move(loaded.image);
  if (std::max(img.width(), img.height()) > kMostStoredPhotoSide)
    img = img.scaled(kMostStoredPhotoSide, kMostStoredPhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  const QString folder = joinPath(mapFolder, QStringLiteral("image"));
  makeFolders(folder);
  const QString record = joinPath(folder, reg + QStringLiteral(".dat"));
  const QStringList old = readLines(record).value_or(QStringList());
  QString listed = old.value(1);
  int n = 1;
  while (QFileInfo::exists(joinPath(folder, reg + QStringLiteral("_%1.bmp").arg(n))) || listed.contains(reg + QStringLiteral("_%1.bmp").arg(n)))
    ++n;
  if (n > 9) return tr2("写真は9枚までです: ", "a point holds at most nine photos: ") + reg;
  const QString stored = reg + QStringLiteral("_%1.bmp").arg(n);
  if (!saveImage(img, joinPath(folder, stored), QStringLiteral("BMP"), -1, &why))
    return tr2("写真を保存できません: ", "the photo cannot be stored: ") + stored + QLatin1Char(' ') + why;
  const QString entry = mediaRecordLine2({{0, stored}});
  listed = listed.trimmed().isEmpty() ? entry : listed + QLatin1Char(',') + entry;
  if (!writeLines(record, {mediaRecordLine1(reg, xText, yText), listed}, &why))
    return tr2("画像の記録を書き込めません: ", "the media record cannot be written: ") + record + QLatin1Char(' ') + why;
  return {};
}

}  // namespace

bool ImportResult::changedAnything() const {
  for (const ImportChange& c : changes)
    if (c.kind == ChangeKind::Added || c.kind == ChangeKind::Changed || c.kind == ChangeKind::Deleted ||
        c.kind == ChangeKind::ConflictTaken)
      return true;
  return false;
}

QString changeText(const ImportChange& c) {
  QString what;
  switch (c.kind) {
    case ChangeKind::Added: what = tr2("追加", "added"); break;
    case ChangeKind::Changed: what = tr2("変更", "changed"); break;
    case ChangeKind::Deleted: what = tr2("削除", "deleted"); break;
    case ChangeKind::Missing: what = tr2("GISで削除済み (残しました)", "deleted in the GIS, kept"); break;
    case ChangeKind::Conflict: what = tr2("両方で変更 (そのままにしました)", "changed on both sides, left as it is"); break;
    case ChangeKind::ConflictTaken: what = tr2("両方で変更 (GISの方を取りました)", "changed on both sides, the GIS's taken"); break;
    case ChangeKind::ConflictKept: what = tr2("両方で変更 (プログラムの方を残しました)", "changed on both sides, the program's kept"); break;
    case ChangeKind::GoneInProgram: what = tr2("GISで変更、点ファイルにはもうありません", "changed in the GIS, no longer in the point file"); break;
    case ChangeKind::Unreadable: what = tr2("読めません", "cannot be read"); break;
  }
  QString s = what;
  if (!c.file.isEmpty()) s += QLatin1Char(' ') + c.file;
  if (!c.number.isEmpty()) s += QLatin1Char(' ') + c.number;
  s += c.fid >= 0 ? QStringLiteral(" (%1 %2)").arg(c.layer).arg(c.fid) : QStringLiteral(" (%1)").arg(c.layer);
  if (!c.fields.isEmpty()) s += QStringLiteral(": ") + c.fields.join(QStringLiteral(", "));
  if (!c.detail.isEmpty()) s += QStringLiteral(": ") + c.detail;
  if (!c.conflicts.empty()) s += QStringLiteral(" [") + conflictText(c).replace(QLatin1Char('\n'), QStringLiteral("; ")) + QLatin1Char(']');
  return s;
}

namespace {

// How far (degrees, some 5 km) a position may lie from every registered sheet.
constexpr double kNearSheets = 0.05;
// The longest texts a point line and the panel take, as the layers hold them.
constexpr int kLongestStrikeDip = 20, kLongestText = 254, kLongestMemo = 16384, kLongestLabel = 80;

const char* const kTextColumns[] = {"stratum", "target", "strike_txt", "dip_txt", "memo", "photo"};
enum Field { FStratum, FTarget, FStrike, FDip, FMemo, FPhoto, FPosition };

// A value shown in a message: control characters as \xNN, long texts cut.
QString shown(const QString& text) {
  QString out;
  for (const QChar c : text.left(60)) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else out += c;
  }
  return text.size() > 60 ? out + QStringLiteral("...") : out;
}

Geometry geometryOfType(QString type, const QString& name, bool* known) {
  *known = true;
  type.remove(QLatin1Char(' '));  // OGR names them "Line String", "Multi Polygon", ...
  if (type.contains(QLatin1String("Polygon"), Qt::CaseInsensitive)) return Geometry::Area;
  if (type.contains(QLatin1String("LineString"), Qt::CaseInsensitive)) return Geometry::Line;
  if (type.contains(QLatin1String("Point"), Qt::CaseInsensitive)) return Geometry::Point;
  if (name.endsWith(QLatin1String("areas"))) return Geometry::Area;
  if (name.endsWith(QLatin1String("lines"))) return Geometry::Line;
  if (name.endsWith(QLatin1String("points"))) return Geometry::Point;
  *known = false;
  return Geometry::Point;
}

// The editable values of a point line as the export printed them.
EditableValues programValues(const PointRecord& r, const QString& memo, Geometry g) {
  EditableValues v{r.stratum, r.target, r.strike.trimmed(), r.dip.trimmed(), memo, {}, {}, {}};
  if (g == Geometry::Point) {
    v.x = {r.x / 100000.0};
    v.y = {r.y / 100000.0};
  } else {
    for (size_t k = 0; k < r.vx.size() && k < r.vy.size(); ++k) {
      v.x.push_back(r.vx[k] / 100000.0);
      v.y.push_back(r.vy[k] / 100000.0);
    }
  }
  return v;
}

QString fieldValue(const EditableValues& v, int f) {
  switch (f) {
    case FStratum: return v.stratum;
    case FTarget: return v.target;
    case FStrike: return v.strike;
    case FDip: return v.dip;
    case FMemo: return v.memo;
    case FPhoto: return v.photo;
    default: {
      QStringList xy;
      for (size_t k = 0; k < v.x.size() && k < v.y.size(); ++k)
        xy << QStringLiteral("%1 %2").arg(v.x[k], 0, 'f', 7).arg(v.y[k], 0, 'f', 7);
      return xy.join(QStringLiteral(", "));
    }
  }
}

struct Checks {
  QStringList targets;
  const SheetScan* sheets = nullptr;
};

bool nearSheets(double x, double y, const SheetScan& s, double margin) {
  if (s.sheets.empty()) return true;
  for (const RegisteredSheet& sh : s.sheets)
    if (x >= std::min(sh.west, sh.east) - margin && x <= std::max(sh.west, sh.east) + margin &&
        y >= std::min(sh.south, sh.north) - margin && y <= std::max(sh.south, sh.north) + margin)
      return true;
  return false;
}

// Why the values of `fields` (Field indexes) cannot go into a point line, as a new point's
// are checked; "" when they can. `target` is the kind the line would have.
QString valueProblem(const EditableValues& v, const std::vector<int>& fields, const QString& target, const Checks& c) {
  auto has = [&](int f) { return std::find(fields.begin(), fields.end(), f) != fields.end(); };
  const struct {
    int f;
    const char* name;
    int longest;
  } texts[] = {{FStratum, "stratum", kLongestText}, {FTarget, "target", kLongestText},
               {FStrike, "strike_txt", kLongestStrikeDip}, {FDip, "dip_txt", kLongestStrikeDip}};
  for (const auto& t : texts) {
    if (!has(t.f)) continue;
    const QString value = fieldValue(v, t.f);
    if (value.size() > t.longest)
      return tr2("%1 が長すぎます (%2 文字まで)", "%1 is too long (at most %2 characters)").arg(QLatin1String(t.name)).arg(t.longest);
    if (const QString why = unwritable(QLatin1String(t.name), value); !why.isEmpty()) return why;
  }
  if (has(FTarget) && !v.target.isEmpty() && !c.targets.contains(v.target))
    return tr2("測定対象「%1」を知りません", "unknown kind \"%1\"").arg(shown(v.target));
  if (has(FStrike) || has(FDip)) {
    if (!v.strike.isEmpty() || !v.dip.isEmpty()) {
      PointRecord r;
      r.target = target;
      r.strike = v.strike;
      r.dip = v.dip;
      const Observation o = readObservation(r);
      QStringList why = o.problems + o.leftEmpty;
      if (why.isEmpty() && !v.strike.isEmpty() && !o.hasPlane() && !o.hasLineation())
        why << tr2("読めません", "not readable");
      if (o.dip && (*o.dip < 0 || *o.dip > 90)) why << tr2("傾斜は0から90です", "a dip is 0 to 90");
      if (!why.isEmpty())
        return tr2("走向傾斜「%1 %2」が読めません: ", "strike and dip \"%1 %2\" cannot be read: ").arg(shown(v.strike), shown(v.dip)) +
               why.join(QStringLiteral("; "));
    }
  }
  if (has(FMemo) && v.memo.size() > kLongestMemo)
    return tr2("メモが長すぎます (%1 文字まで)", "the memo is too long (at most %1 characters)").arg(kLongestMemo);
  if (has(FPosition)) {
    for (size_t k = 0; k < v.x.size() && k < v.y.size(); ++k) {
      const double x = v.x[k], y = v.y[k];
      if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 180 || std::abs(y) > 90)
        return tr2("位置 %1 %2 が経緯度ではありません", "the position %1 %2 is not a longitude and latitude").arg(x).arg(y);
      if (c.sheets && !nearSheets(x, y, *c.sheets, kNearSheets))
        return tr2("位置 %1 %2 は登録したどの図面からも %3 度より離れています",
                   "the position %1 %2 lies farther than %3 degrees from every registered sheet")
            .arg(x, 0, 'f', 6)
            .arg(y, 0, 'f', 6)
            .arg(kNearSheets);
    }
  }
  return {};
}

// The symbol of a new point and the text of a text point (meas_no), checked as the panel's
// save checks them; "" when the point can be written.
QString pointSymbolProblem(const Table& t, const GpkgFeature& f) {
  const QString symbol = t.text(f, "symbol").trimmed(), text = t.text(f, "meas_no").trimmed();
  if (!symbol.isEmpty() && !isMarkWord(symbol) && !isTextWord(symbol))
    return tr2("記号「%1」を知りません (点の記号は○などの印か「文字」です)",
               "unknown symbol \"%1\" (a point's symbol is one of the marks or Word)")
        .arg(shown(symbol));
  if (text.isEmpty()) return {};
  if (!isTextWord(symbol))
    return tr2("meas_no「%1」は文字の点の文字としてだけ取り込みます (計測番号はプログラムが付けます)",
               "meas_no \"%1\" is taken only as the text of a Word point (measurement numbers are the program's)")
        .arg(shown(text));
  if (text.size() > kLongestLabel)
    return tr2("文字が長すぎます (%1 文字まで)", "the text is too long (at most %1 characters)").arg(kLongestLabel);
  if (const QString why = unwritable(QStringLiteral("meas_no"), text); !why.isEmpty()) return why;
  if (text.contains(kSkipMark))
    return tr2("文字「%1」に %2 があると点として読まれません", "the text \"%1\" holds %2, which makes a line no point")
        .arg(shown(text), kSkipMark);
  // The clinometer's registration gives a record's attitude to every point whose text after
  // "*" reads as the record's ID.
  if (val(text) != 0)
    return tr2("文字「%1」は数で始まります。クリノメータの登録がこれを計測番号と読み、その記録の走向傾斜を書き込みます "
               "(数以外の文字で始めて下さい)",
               "the text \"%1\" begins with a number: the clinometer's registration would read it as a measurement "
               "number and write that record's attitude onto the point (begin it with another character)")
        .arg(shown(text));
  return {};
}

// A point's memo as its files hold it: each file's text apart.
struct MemoParts {
  QStringList paths, texts;  // files holding text, and their texts (trimmed)
  QString joined;            // as the export showed it
};

MemoParts memoParts(const QStringList& folders, const QString& reg) {
  MemoParts m;
  const Memo memo = readMemo(folders, reg);
  m.joined = memo.text;
  for (const QString& p : memo.paths) {
    FileRead in = readBoundedFile(p, kTextFileLimit);
    if (!in.ok()) continue;
    MemoEncoding enc = MemoEncoding::None;
    const QString text = decodeMemo(in.bytes, &enc).trimmed();
    if (text.isEmpty()) continue;
    m.paths << p;
    m.texts << text;
  }
  return m;
}

struct MemoWrite {
  QString path, text;
};

// Where the field's memo text goes: each file its own part, never one file the others'
// text; "" in `problem` when it can be placed, else why not.
std::vector<MemoWrite> placeMemo(const MemoParts& m, const QString& text, const QString& mapFolder, const QString& reg,
                                 QString* problem) {
  if (!isSafeComponent(reg + QStringLiteral(".txt"))) {
    *problem = tr2("登録番号がファイル名に使えません: ", "the registration number cannot name a file: ") + shown(reg);
    return {};
  }
  QStringList distinct;
  for (const QString& t : m.texts)
    if (!distinct.contains(t)) distinct << t;
  if (distinct.size() <= 1) {
    // One text (perhaps in both folders): every file holding it takes the new one.
    if (m.paths.isEmpty()) return {{joinPath(mapFolder, QStringLiteral("image"), reg + QStringLiteral(".txt")), text}};
    std::vector<MemoWrite> out;
    for (const QString& p : m.paths) out.push_back({p, text});
    return out;
  }
  // Parts of several files, shown joined by a blank line: split back the same way.
  const QString sep = QStringLiteral("\n\n");
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QStringList pieces = t.split(sep);
  bool parts = pieces.size() == distinct.size();
  for (const QString& d : distinct) parts = parts && !d.contains(sep);
  if (!parts) {
    *problem = tr2("メモが %1 個のファイルに分かれていて、どこを変えたか分かりません (プログラムで編集して下さい): ",
                   "the memo is kept in %1 files and the edit cannot be told apart (edit it in the program): ")
                   .arg(distinct.size()) +
               m.paths.join(QStringLiteral(", "));
    return {};
  }
  std::vector<MemoWrite> out;
  for (qsizetype i = 0; i < m.paths.size(); ++i) out.push_back({m.paths[i], pieces[distinct.indexOf(m.texts[i])].trimmed()});
  return out;
}

QString numberOf(const QString& reg, const QString& meas) {
  return reg + (meas.isEmpty() ? QString() : QLatin1Char('*') + meas);
}

// A row of the list of exported features.
struct ExportedRow {
  QString uid, layer, file, reg, meas, lineFp, editFp;
  long long line = 0;
  // The fields only a new feature takes, as exported (none from an older package).
  std::vector<std::pair<const char*, QString>> newOnly;
};

// The fields a new feature takes as the point panel's new point (the symbol and text of a
// point, the colours of a line or area); an exported feature keeps the program's.
const char* const kNewFeatureFields[] = {"meas_no", "symbol", "mark_color", "line_color"};

// A feature the program knows (exported in this package, or taken in before), or a new one.
struct Paired {
  QString uid;
  const ExportedRow* exported = nullptr;  // null: known from a point file's record, or new
  const FieldFeature* feature = nullptr;  // null: not in the package (deleted in the field)
};

// What the package holds, identified: its usable layers and what it says it exported.
struct PackageView {
  QString error;
  std::vector<std::unique_ptr<Table>> tables;
  std::vector<ExportedRow> exported;
  std::vector<FieldFeature> features;        // of usable tables, each identity once
  QSet<QString> stopped;                     // identities nothing is done with
  std::vector<ImportChange> problems;        // named: layers, columns, identities
};

// Step 1: which tables are the package's layers, found by the identities they hold (a
// layer renamed in QGIS is still found), each with the columns the import reads.
PackageView identifyPackage(const GpkgContent& content, const ImportRequest& req) {
  PackageView pv;
  const GpkgTable* exportedTable = nullptr;
  for (const GpkgTable& t : content.tables)
    if (t.name == QLatin1String(kExportedTable)) exportedTable = &t;
  if (!exportedTable) {
    pv.error = tr2("野外用に書き出したGeoPackageではありません (点のレイヤーか書き出した点の一覧がありません): ",
                   "This is not a GeoPackage written for the field (no point layer or no list of exported points): ") +
               req.gpkg;
    return pv;
  }
  if (!exportedTable->fields.contains(QStringLiteral("uid"))) {
    pv.error = tr2("古い版で書き出したGeoPackageです (点の識別がありません)。野外用にもう一度書き出して下さい: ",
                   "This GeoPackage was written by an older version (its points carry no identity). Export the folder for the field again: ") +
               req.gpkg;
    return pv;
  }
  // A text kept in a column now typed as a number reads as one (mostly 0): identities, files
  // and prints read so would pair nothing, or the wrong lines.
  QStringList retypedManifest;
  for (const char* c : {"uid", "layer", "file", "reg_no", "meas_no", "line_fp", "edit_fp"})
    if (exportedTable->nonTextFields.contains(QLatin1String(c))) retypedManifest << QLatin1String(c);
  if (!retypedManifest.isEmpty()) {
    pv.error = tr2("書き出した点の一覧に文字列でない列があります (型を変えましたか): %1。GeoPackageを読めません: ",
                   "The list of exported points has columns that are not text (their type changed?): %1. The GeoPackage cannot be read: ")
                   .arg(retypedManifest.join(QStringLiteral(", "))) +
               req.gpkg;
    return pv;
  }
  const Table manifest(exportedTable);
  QHash<QString, QString> layerOfUid;  // exported identity -> its layer
  QSet<QString> exportedLayers;
  for (const GpkgFeature& f : exportedTable->features) {
    ExportedRow r{normalIdentity(manifest.text(f, "uid")), manifest.text(f, "layer"), manifest.text(f, "file"),
                  manifest.text(f, "reg_no"), manifest.text(f, "meas_no"), manifest.text(f, "line_fp"),
                  manifest.text(f, "edit_fp"), manifest.text(f, "line").toLongLong(), {}};
    for (const char* c : kNewFeatureFields)
      if (manifest.index.contains(QLatin1String(c))) r.newOnly.push_back({c, manifest.text(f, c)});
    if (r.uid.isEmpty() || r.file.isEmpty()) continue;
    // A line number no point file reaches identifies nothing; checked before any sum is made of it.
    if (r.line < 1 || r.line > kMostLineNumber) continue;
    layerOfUid.insert(r.uid, r.layer);
    exportedLayers.insert(r.layer);
    pv.exported.push_back(std::move(r));
  }

  QSet<QString> foundLayers;
  for (const GpkgTable& t : content.tables) {
    if (&t == exportedTable || t.name == QLatin1String("layer_styles")) continue;
    const bool ours = t.fields.contains(QStringLiteral("uid"));
    if (!ours) {
      // A layer of ours whose identity column is gone: named, nothing taken from it.
      if (exportedLayers.contains(t.name) || t.fields.contains(QStringLiteral("line_fp")))
        pv.problems.push_back({ChangeKind::Unreadable, t.name, -1, {}, {}, {},
                               tr2("レイヤーに列 uid がありません (名前を変えたか消しましたか)。このレイヤーは取り込みません",
                                   "the layer has no column uid (renamed or removed?): nothing of it is imported"),
                               {}});
      continue;
    }
    auto table = std::make_unique<Table>(&t);
    // The exported layer it is: the one most of its identities were exported in.
    QHash<QString, int> votes;
    for (const GpkgFeature& f : t.features)
      if (const auto it = layerOfUid.constFind(normalIdentity(table->text(f, "uid"))); it != layerOfUid.cend()) ++votes[*it];
    QString exportedAs = exportedLayers.contains(t.name) ? t.name : QString();
    for (auto it = votes.cbegin(); it != votes.cend(); ++it)
      if (exportedAs.isEmpty() || it.value() > votes.value(exportedAs)) exportedAs = it.key();
    bool known = false;
    table->geometry = geometryOfType(t.geometryType, exportedAs.isEmpty() ? t.name : exportedAs, &known);
    QStringList missing, retyped;
    if (t.nonTextFields.contains(QStringLiteral("uid"))) retyped << QStringLiteral("uid");
    for (const char* c : kTextColumns) {
      if (!t.fields.contains(QLatin1String(c))) missing << QLatin1String(c);
      else if (t.nonTextFields.contains(QLatin1String(c))) retyped << QLatin1String(c);
    }
    QString problem;
    if (!missing.isEmpty())
      problem = tr2("レイヤーに編集する列 %1 がありません (名前を変えたか消しましたか)。このレイヤーは取り込みません",
                    "the layer lacks the editable column %1 (renamed or removed?): nothing of it is imported")
                    .arg(missing.join(QStringLiteral(", ")));
    // A text kept in a column now typed as a number reads as 0: taken, it would replace the
    // line's text; identities read so would make every feature a new one.
    else if (!retyped.isEmpty())
      problem = tr2("レイヤーの編集する列 %1 が文字列ではありません (型を変えましたか)。このレイヤーは取り込みません",
                    "the layer's editable column %1 is not text (its type changed?): nothing of it is imported")
                    .arg(retyped.join(QStringLiteral(", ")));
    else if (!known)
      problem = tr2("レイヤーの図形の種類 (%1) が分かりません", "the layer's geometry type (%1) is not a point, line or area")
                    .arg(t.geometryType);
    if (problem.isEmpty() && req.datum && t.epsg != 0 && t.epsg != epsgOf(*req.datum)) {
      pv.error = tr2("レイヤー %1 の座標系 (EPSG:%2) が調査の測地系 (EPSG:%3) と違います",
                     "The layer %1 is in EPSG:%2, not in the survey's EPSG:%3")
                     .arg(t.name)
                     .arg(t.epsg)
                     .arg(epsgOf(*req.datum));
      return pv;
    }
    if (!problem.isEmpty()) {
      pv.problems.push_back({ChangeKind::Unreadable, t.name, -1, {}, {}, {}, problem, {}});
      // Its features are neither edits nor deletions.
      for (const GpkgFeature& f : t.features) pv.stopped.insert(normalIdentity(table->text(f, "uid")));
      if (!exportedAs.isEmpty()) pv.stopped.insert(QStringLiteral("layer:") + exportedAs);
      continue;
    }
    if (!exportedAs.isEmpty()) foundLayers.insert(exportedAs);
    pv.tables.push_back(std::move(table));
  }
  for (const QString& l : exportedLayers)
    if (!foundLayers.contains(l) && !pv.stopped.contains(QStringLiteral("layer:") + l)) {
      pv.problems.push_back({ChangeKind::Unreadable, l, -1, {}, {}, {},
                             tr2("書き出したレイヤーが見つかりません。その点は削除したものとはしません",
                                 "the exported layer cannot be found: its points are not taken as deleted"),
                             {}});
      pv.stopped.insert(QStringLiteral("layer:") + l);
    }
  if (pv.tables.empty() && pv.problems.empty()) {
    pv.error = tr2("野外用に書き出したGeoPackageではありません (点のレイヤーか書き出した点の一覧がありません): ",
                   "This is not a GeoPackage written for the field (no point layer or no list of exported points): ") +
               req.gpkg;
    return pv;
  }

  // Every identity once: two features carrying one are both named and neither used.
  QHash<QString, std::vector<FieldFeature>> byUid;
  for (const auto& table : pv.tables)
    for (const GpkgFeature& f : table->t->features) {
      const FieldFeature ff{table.get(), &f};
      const QString raw = table->text(f, "uid");
      const QString uid = normalIdentity(raw);
      if (uid.isEmpty()) {
        pv.problems.push_back({ChangeKind::Unreadable, table->t->name, f.fid, {}, {}, {},
                               raw.trimmed().isEmpty() ? tr2("識別 (uid) がありません", "no identity (uid)")
                                                       : tr2("識別 (uid) 「%1」が読めません", "the identity (uid) \"%1\" cannot be read").arg(shown(raw)),
                               {}});
        continue;
      }
      byUid[uid].push_back(ff);
    }
  for (auto it = byUid.cbegin(); it != byUid.cend(); ++it) {
    if (it->size() == 1) {
      pv.features.push_back(it->front());
      continue;
    }
    QStringList where;
    for (const FieldFeature& ff : *it) where << QStringLiteral("%1 %2").arg(ff.table->t->name).arg(ff.f->fid);
    for (const FieldFeature& ff : *it)
      pv.problems.push_back({ChangeKind::Unreadable, ff.table->t->name, ff.f->fid, {}, {}, {},
                             tr2("同じ識別 (uid %1) の地物が %2 個あります (%3)。どれも取り込みません",
                                 "%2 features carry one identity (uid %1: %3): none of them is imported")
                                 .arg(it.key())
                                 .arg(it->size())
                                 .arg(where.join(QStringLiteral(", "))),
                             {}});
    pv.stopped.insert(it.key());
  }
  // In the order of the package, for a stable report.
  std::sort(pv.features.begin(), pv.features.end(), [](const FieldFeature& a, const FieldFeature& b) {
    return a.table != b.table ? a.table->t < b.table->t : a.f->fid < b.f->fid;
  });
  return pv;
}

// A feature's values as a change would take them (a ring closed once; the memo trimmed).
EditableValues fieldValues(const FieldFeature& ff) {
  EditableValues v = editable(ff);
  v.memo = v.memo.trimmed();
  v.photo = v.photo.trimmed();
  return v;
}

// The lines of a point file looked up by number and by print, each line read once.
struct LineIndex {
  QHash<QString, std::vector<qsizetype>> byNumber;
  QHash<QString, std::vector<qsizetype>> byPrint;
  std::optional<bool> english;  // the language of the file's kinds, when one has more
  explicit LineIndex(const std::vector<QByteArray>& lines) {
    QStringList kinds;
    for (size_t k = 0; k < lines.size(); ++k) {
      const QByteArray& l = lines[k];
      byPrint[lineFingerprint(l)].push_back(static_cast<qsizetype>(k));
      if (PointFileLines::skipMarked(l)) continue;
      bool ok = true;
      const QString text = fromCp932(l, &ok);
      if (!ok) continue;
      const PointRecord r = parsePointLine(text).rec;
      if (!r.number.isEmpty() && r.number != QLatin1String("*")) byNumber[r.number].push_back(static_cast<qsizetype>(k));
      if (!r.target.isEmpty()) kinds << r.target;
    }
    english = kindsInEnglish(kinds);
  }
  static qsizetype nearest(const std::vector<qsizetype>* at, qsizetype from, const std::vector<bool>& removed) {
    qsizetype best = -1;
    if (!at) return best;
    for (const qsizetype k : *at)
      if (!removed[static_cast<size_t>(k)] && (best < 0 || std::llabs(k - from) < std::llabs(best - from))) best = k;
    return best;
  }
  qsizetype ofNumber(const QString& n, qsizetype from, const std::vector<bool>& removed) const {
    const auto it = byNumber.constFind(n);
    return nearest(it == byNumber.cend() ? nullptr : &*it, from, removed);
  }
  qsizetype ofPrint(const QString& p, qsizetype from, const std::vector<bool>& removed) const {
    const auto it = byPrint.constFind(p);
    return nearest(it == byPrint.cend() ? nullptr : &*it, from, removed);
  }
};

}  // namespace

QString conflictText(const ImportChange& c) {
  QStringList lines;
  for (const FieldDifference& d : c.conflicts)
    lines << tr2("%1: プログラム「%2」、GIS「%3」", "%1: program \"%2\", GIS \"%3\"").arg(d.field, shown(d.program), shown(d.gis));
  return lines.join(QLatin1Char('\n'));
}

ImportResult importGeoPackage(const ImportRequest& req, const ConflictResolver& resolve) {
  ImportResult res;
  auto fail = [&](const QString& e) {
    res.error = e;
    return res;
  };
  if (!QFileInfo(req.gpkg).isFile()) return fail(tr2("GeoPackageがありません: ", "There is no GeoPackage: ") + req.gpkg);
  QString why;
  const bool japanese = programState().japanese();
  // Within the reader's bounds, the reasons in the program's language.
  const auto read = reinterpret_cast<GpkgReadWithinFunction>(gdalModuleFunction(kGpkgReadWithinName, japanese, &why));
  if (!read) return fail(why);
  GpkgReadJob job;
  job.path = req.gpkg;
  job.japanese = japanese;
  GpkgContent content;
  read(&job, &content);
  if (!content.ok) return fail(tr2("GeoPackageを読めません: ", "The GeoPackage cannot be read: ") + content.detail);

  // Steps: the package read and identified, then every feature and exported row paired.
  qsizetype done = 0, total = 2;
  for (const GpkgTable& t : content.tables) total += static_cast<qsizetype>(t.features.size());
  auto step = [&](qsizetype n) {
    done += n;
    return !req.progress || req.progress(std::min(done, total), total) || !req.dryRun;
  };
  auto cancelled = [&] {
    res.cancelled = true;
    return fail(tr2("取り消しました", "Cancelled"));
  };
  if (!step(1)) return cancelled();
  const PackageView pv = identifyPackage(content, req);
  if (!pv.error.isEmpty()) return fail(pv.error);
  if (!step(1)) return cancelled();
  res.changes = pv.problems;

  const QString chisou = findCaseInsensitive(req.dataFolder, QStringLiteral("chisou_men"));
  const QString mapFolder = req.mapFolder.isEmpty() ? req.dataFolder : req.mapFolder;
  const QStringList folders = memoFolders(mapFolder, req.dataFolder);
  const SheetScan sheets = registeredSheets(req.dataFolder);
  const Checks checks{targetChoices(), &sheets};
  const QString newName = QFileInfo(req.newPointsFile).fileName();

  // Step 2: each identity paired with what the package exported, or with what an earlier
  // import took in (the records of the point files), or new.
  QHash<QString, const ExportedRow*> exportedByUid;
  for (const ExportedRow& r : pv.exported) exportedByUid.insert(r.uid, &r);
  QHash<QString, QString> fileOfTaken;  // identity -> lower-case point file whose record knows it
  QHash<QString, QString> fileNames;    // lower-case -> as written
  QStringList recordFiles = pointFilesOf(req.dataFolder);
  if (!req.newPointsFile.isEmpty()) recordFiles << req.newPointsFile;
  for (const QString& p : recordFiles) {
    const QString name = QFileInfo(p).fileName();
    const QByteArray record = readPointFileRecord(p);
    if (record.isEmpty()) continue;
    const IdentityBook known = IdentityBook::parse(record);
    for (const IdentityEntry& e : known.entries())
      if (!fileOfTaken.contains(e.uid)) fileOfTaken.insert(e.uid, name.toLower());
    fileNames.insert(name.toLower(), name);
  }
  std::map<QString, std::vector<Paired>> byFile;  // lower-case file -> its features
  std::vector<const FieldFeature*> added;
  QSet<QString> present;
  for (const FieldFeature& ff : pv.features) {
    const QString uid = normalIdentity(ff.table->text(*ff.f, "uid"));
    present.insert(uid);
    if (const ExportedRow* r = exportedByUid.value(uid)) {
      byFile[r->file.toLower()].push_back({uid, r, &ff});
      fileNames.insert(r->file.toLower(), r->file);
    } else if (const auto it = fileOfTaken.constFind(uid); it != fileOfTaken.cend()) {
      byFile[*it].push_back({uid, nullptr, &ff});
    } else {
      added.push_back(&ff);
    }
  }
  for (const ExportedRow& r : pv.exported)
    if (!present.contains(r.uid) && !pv.stopped.contains(r.uid) && !pv.stopped.contains(QStringLiteral("layer:") + r.layer)) {
      byFile[r.file.toLower()].push_back({r.uid, &r, nullptr});
      fileNames.insert(r.file.toLower(), r.file);
    }

  // New features that can be read.
  std::vector<const FieldFeature*> newPoints;
  for (const FieldFeature* pf : added) {
    const FieldFeature& ff = *pf;
    const Table& t = *ff.table;
    const EditableValues v = fieldValues(ff);
    QString problem = shapeProblem(*ff.f);
    if (!problem.isEmpty()) {
    } else if (!ff.f->hasGeometry || (t.geometry == Geometry::Point && v.x.size() != 1)) {
      problem = tr2("位置がありません", "no geometry");
    } else if (t.geometry != Geometry::Point) {
      problem = vertexProblem(v, t.geometry);
    }
    if (problem.isEmpty())
      problem = valueProblem(v, {FStratum, FTarget, FStrike, FDip, FMemo, FPosition}, v.target, checks);
    if (problem.isEmpty() && t.geometry == Geometry::Point) problem = pointSymbolProblem(t, *ff.f);
    if (!problem.isEmpty()) {
      res.changes.push_back({ChangeKind::Unreadable, t.t->name, ff.f->fid, {}, {}, {}, problem, {}});
      continue;
    }
    newPoints.push_back(pf);
  }
  if (!newPoints.empty()) {
    if (req.newPointsFile.isEmpty()) return fail(tr2("新しい点を入れる点ファイルがありません", "No point file is named for the new points"));
    fileNames.insert(newName.toLower(), newName);
  }

  struct PhotoCopy {
    QString reg, x, y, source;
  };
  std::vector<MemoWrite> memos;
  std::vector<PhotoCopy> photos;
  const QDate today = req.today.isNull() ? todaysDate() : req.today;
  QHash<QString, double> serials;  // prefix -> largest serial given in this import
  static const QString mask = QStringLiteral("######0.#0");

  for (auto it = fileNames.cbegin(); it != fileNames.cend(); ++it) {
    const QString lower = it.key(), name = it.value();
    const auto mine = byFile.find(lower);
    const bool takesNew = !newPoints.empty() && lower == newName.toLower();
    if (mine == byFile.end() && !takesNew) continue;
    if (!isSafeComponent(name)) {
      res.keeperErrors << tr2("点ファイルの名前に使えません: ", "not a point file name: ") + name;
      continue;
    }
    const QString path = name.compare(newName, Qt::CaseInsensitive) == 0 && !req.newPointsFile.isEmpty()
                             ? req.newPointsFile
                             : findCaseInsensitive(chisou, name);
    static const std::vector<Paired> none;
    const std::vector<Paired>& paired = mine == byFile.end() ? none : mine->second;
    const size_t before = res.changes.size();
    std::vector<MemoWrite> fileMemos;
    std::vector<PhotoCopy> filePhotos;

    bool stopped = false;
    const KeeperResult kept = changePointFileAndRecord(path, [&](PointFileLines& L, QByteArray& record) {
      res.changes.resize(before);
      fileMemos.clear();
      filePhotos.clear();
      IdentityBook book = IdentityBook::parse(record);
      const LineIndex index(L.lines);
      std::vector<bool> remove(L.lines.size(), false);
      bool modified = false, noted = false;

      qsizetype sinceTold = 0;
      for (const Paired& p : paired) {
        if (++sinceTold == 512) {
          sinceTold = 0;
          if (!step(512)) {
            stopped = true;
            return false;
          }
        }
        const IdentityEntry* entry = book.find(p.uid);
        const ExportedRow* row = p.exported;
        // Where its line is now: by the number the record or the package knows, else by the
        // line's bytes as exported.
        qsizetype k = -1;
        if (entry) {
          k = entry->number.isEmpty() ? index.ofPrint(entry->lineFp, entry->line - 1, remove)
                                      : index.ofNumber(entry->number, entry->line - 1, remove);
        } else if (row) {
          k = index.ofPrint(row->lineFp, row->line - 1, remove);
          if (k >= 0 && PointFileLines::skipMarked(L.lines[static_cast<size_t>(k)])) k = -1;
          if (k < 0 && !row->reg.isEmpty()) k = index.ofNumber(numberOf(row->reg, row->meas), row->line - 1, remove);
        }
        const QString layer = p.feature ? p.feature->table->t->name : row ? row->layer : QString();
        const long long fid = p.feature ? p.feature->f->fid : -1;
        const QString number = k >= 0 ? numberOfLine(L.lines[static_cast<size_t>(k)])
                               : entry ? entry->number
                               : row   ? numberOf(row->reg, row->meas)
                                       : QString();

        if (!p.feature) {
          // Deleted in the field: removed only when asked and the program has not changed it.
          if (k < 0) continue;
          ImportChange c{ChangeKind::Missing, layer, -1, name, number, {}, {}, {}};
          const QString expected = entry ? entry->lineFp : row->lineFp;
          if (lineFingerprint(L.lines[static_cast<size_t>(k)]) != expected) {
            c.detail = tr2("書き出し後にプログラムで変更されたので残しました", "changed in the program since the export: kept");
          } else if (req.deleteMissing) {
            c.kind = ChangeKind::Deleted;
            remove[static_cast<size_t>(k)] = true;
            modified = true;
          }
          res.changes.push_back(c);
          continue;
        }

        const FieldFeature& ff = *p.feature;
        const Geometry g = ff.table->geometry;
        // A symbol, text or colour changed on a feature the program has: taken only from a new
        // one, so named rather than passed over.
        if (row)
          for (const auto& [column, exportedValue] : row->newOnly) {
            const auto now = ff.table->value(*ff.f, column);
            if (!ff.table->index.contains(QLatin1String(column)) ||
                now.value_or(QString()).trimmed().compare(exportedValue.trimmed(), Qt::CaseInsensitive) == 0)
              continue;
            res.changes.push_back({ChangeKind::Unreadable, layer, fid, name, number, {},
                                   tr2("%1 は新しい地物でだけ取り込みます。「%2」は取り込みませんでした (プログラムで変えて下さい)",
                                       "%1 is taken only from a new feature: \"%2\" was not taken (change it in the program)")
                                       .arg(QLatin1String(column), shown(now.value_or(QString()))),
                                   {}});
          }
        const EditableValues fv = fieldValues(ff);
        const QStringList fp = fieldPrints(fv);
        QString exportedPrints = row ? row->editFp : QString();
        if (row && exportedPrints.size() != kEditableCount * kPrintLength) exportedPrints = ff.table->text(*ff.f, "edit_fp");
        const bool exportedKnown = exportedPrints.size() == kEditableCount * kPrintLength;
        // What the field changed: not as exported, and not already taken or decided.
        std::vector<int> changed;
        for (int i = 0; i < kEditableCount; ++i) {
          const bool asExported = row && exportedKnown && fp[i] == IdentityEntry::printAt(exportedPrints, i);
          const bool settled = entry && entry->hasSeen(i, fp[i]);
          if (!asExported && !settled) changed.push_back(i);
        }
        if (changed.empty()) continue;
        if (k < 0) {
          res.changes.push_back({ChangeKind::GoneInProgram, layer, fid, name, number, {}, {}, {}});
          continue;
        }
        const QByteArray now = L.lines[static_cast<size_t>(k)];
        bool readable = true;
        const QString nowText = fromCp932(now, &readable);
        if (!readable) {
          res.changes.push_back({ChangeKind::Unreadable, layer, fid, name, number, {},
                                 tr2("点の行がShift-JISとして読めません", "the point line is not readable as Shift-JIS"), {}});
          continue;
        }
        const PointRecord r = parsePointLine(nowText).rec;
        const QString reg = numbersOf(now).first;
        const MemoParts memo = memoParts(folders, reg);
        EditableValues pvals = programValues(r, memo.joined, g);
        const QString base = entry ? entry->base : exportedKnown ? exportedPrints : QString();
        pvals.photo = fv.photo;  // the program keeps no photo path: the field's is never a conflict
        const QStringList pp = fieldPrints(pvals);
        std::vector<int> take, conflict, same;
        for (const int i : changed) {
          if (i == FPhoto) {
            (fv.photo.isEmpty() || reg.isEmpty() ? same : take).push_back(i);
            continue;
          }
          // A field taken from the field before and changed there again may come from an older
          // copy as well as from a newer one: copies cannot be told apart by age, so it is asked.
          const bool takenBefore = entry && entry->seen[static_cast<size_t>(i)].size() > 1;
          if (fp[i] == pp[i]) same.push_back(i);
          else if (base.size() == kEditableCount * kPrintLength && pp[i] == IdentityEntry::printAt(base, i) && !takenBefore) take.push_back(i);
          else conflict.push_back(i);
        }
        std::vector<int> wanted = take;
        wanted.insert(wanted.end(), conflict.begin(), conflict.end());
        QString problem;
        if (std::find(wanted.begin(), wanted.end(), int(FPosition)) != wanted.end()) {
          problem = shapeProblem(*ff.f);
          if (problem.isEmpty() && g != Geometry::Point) problem = vertexProblem(fv, g);
        }
        if (problem.isEmpty())
          problem = valueProblem(fv, wanted,
                                 std::find(wanted.begin(), wanted.end(), int(FTarget)) != wanted.end() ? fv.target : r.target, checks);
        std::vector<MemoWrite> memoWrites;
        if (problem.isEmpty() && std::find(wanted.begin(), wanted.end(), int(FMemo)) != wanted.end()) {
          if (reg.isEmpty()) problem = tr2("登録番号がないのでメモを書けません", "no registration number to keep the memo by");
          else memoWrites = placeMemo(memo, fv.memo, mapFolder, reg, &problem);
        }
        if (!problem.isEmpty()) {
          res.changes.push_back({ChangeKind::Unreadable, layer, fid, name, number, {}, problem, {}});
          continue;
        }
        ImportChange c{ChangeKind::Changed, layer, fid, name, number, {}, {}, {}};
        std::vector<int> decided;  // conflicts settled one way or the other
        if (!conflict.empty()) {
          for (const int i : conflict)
            c.conflicts.push_back({QLatin1String(kEditableNames[i]), fieldValue(pvals, i), fieldValue(fv, i)});
          c.kind = ChangeKind::Conflict;
          const ConflictChoice choice = resolve ? resolve(c) : ConflictChoice::Leave;
          if (choice == ConflictChoice::TakeGis) {
            c.kind = ChangeKind::ConflictTaken;
            take.insert(take.end(), conflict.begin(), conflict.end());
          } else if (choice == ConflictChoice::KeepProgram) {
            c.kind = ChangeKind::ConflictKept;
          }
          if (choice != ConflictChoice::Leave) decided = conflict;
        }
        auto taking = [&](int f) { return std::find(take.begin(), take.end(), f) != take.end(); };
        QStringList names;
        if (taking(FStratum)) names << QStringLiteral("stratum");
        if (taking(FTarget)) names << QStringLiteral("target");
        if (taking(FStrike)) names << QStringLiteral("strike_txt");
        if (taking(FDip)) names << QStringLiteral("dip_txt");
        if (taking(FPosition)) names << QStringLiteral("position");
        const QByteArray edited = names.isEmpty() ? now : applyEdits(now, fv, names, g, &c.fields, &problem);
        if (!problem.isEmpty()) {
          res.changes.push_back({ChangeKind::Unreadable, layer, fid, name, number, {}, problem, {}});
          continue;
        }
        if (taking(FMemo)) {
          c.fields << QStringLiteral("memo");
          fileMemos.insert(fileMemos.end(), memoWrites.begin(), memoWrites.end());
        }
        if (taking(FPhoto)) {
          c.fields << QStringLiteral("photo");
          filePhotos.push_back({reg, formatMask(r.x, mask), formatMask(r.y, mask), fv.photo});
        }
        if (!c.fields.isEmpty() || !c.conflicts.empty()) res.changes.push_back(c);
        if (edited != now) {
          L.lines[static_cast<size_t>(k)] = edited;
          modified = true;
        }
        // Remembered: what was taken or decided, and the program's values as they now are.
        if (take.empty() && same.empty() && decided.empty()) continue;
        IdentityEntry e = entry ? *entry : IdentityEntry{};
        e.uid = p.uid;
        e.line = k + 1;
        e.number = numberOfLine(edited);
        e.lineFp = lineFingerprint(edited);
        const PointRecord after = parsePointLine(fromCp932(edited)).rec;
        EditableValues afterValues = programValues(after, taking(FMemo) ? fv.memo : memo.joined, g);
        afterValues.photo = fv.photo;
        // The base moves to the program's value only for the fields settled here; another
        // field keeps the value it was last reconciled at, so that a change the program made
        // meanwhile still meets a later change in the field as a conflict.
        const QStringList afterPrints = fieldPrints(afterValues);
        const bool baseKnown = base.size() == kEditableCount * kPrintLength;
        e.base.clear();
        for (int i = 0; i < kEditableCount; ++i) {
          const bool settled = taking(i) || std::find(same.begin(), same.end(), i) != same.end() ||
                               std::find(decided.begin(), decided.end(), i) != decided.end();
          e.base += settled || !baseKnown ? afterPrints[i] : IdentityEntry::printAt(base, i);
        }
        for (const std::vector<int>* list : {&take, &same, &decided})
          for (const int i : *list) e.see(i, fp[i]);
        if (!entry && row && exportedKnown)
          for (int i = 0; i < kEditableCount; ++i) e.see(i, IdentityEntry::printAt(exportedPrints, i));
        book.put(e);
        noted = true;
      }

      if (takesNew) {
        // Registration numbers as the point panel gives them, but no measurement number: the
        // clinometer's registration gives a record's attitude to the point whose measurement
        // number is the record's ID, and no clinometer measured what the field drew.
        for (const FieldFeature* pf : newPoints) {
          const FieldFeature& ff = *pf;
          const EditableValues v = fieldValues(ff);
          PointRecord r;
          QString label;  // a text point's text, after the "*" of its number
          r.stratum = v.stratum;
          r.target = v.target;
          r.strike = v.strike;
          r.dip = v.dip;
          // In the language of the point file's kinds, else of the new feature's, else the program's.
          const bool english = index.english.value_or(
              kindsInEnglish({v.target}).value_or(programState().english()));
          if (ff.table->geometry != Geometry::Point) {
            drawnShape(r, *ff.table, *ff.f, v, english);
          } else {
            r.x = v.x[0] * 100000.0;
            r.y = v.y[0] * 100000.0;
            const QString symbol = ff.table->text(*ff.f, "symbol").trimmed();
            if (!symbol.isEmpty()) {
              // A mark or a text point chosen in the form, as the panel saves a new point: the
              // boundary tick on, the size list empty, black colours, no declination flag.
              r.symbol = symbol;
              r.boundary = 1;
              r.size = 0;
              r.f19 = QStringLiteral("0");
              if (isTextWord(symbol)) label = ff.table->text(*ff.f, "meas_no").trimmed();
            } else if (r.strike.isEmpty()) {
              r.symbol = english ? QStringLiteral("circle") : QStringLiteral("○");
            }
          }
          QString prefix;
          int serialFrom = 8, digits = 3;
          if (req.numbering == NumberingScheme::BySheetCode) {
            prefix = sheetCodeOf(formatMask(r.x, mask), formatMask(r.y, mask));
            serialFrom = 10;
            digits = 2;
          } else {
            prefix = datePrefix(today);
          }
          const double largest = std::max(largestSerial(chisou, prefix, serialFrom), serials.value(prefix));
          const QString reg = nextNumber(prefix, largest, digits);
          serials[prefix] = largest + 1;
          r.number = label.isEmpty() ? reg : reg + QLatin1Char('*') + label;
          const QString line = formatPointLine(r);
          L.appendText(line);
          modified = true;
          res.changes.push_back({ChangeKind::Added, ff.table->t->name, ff.f->fid, name, r.number, {}, {}, {}});
          bool inside = true;
          for (size_t q = 0; q < v.x.size() && inside; ++q) inside = nearSheets(v.x[q], v.y[q], sheets, 0);
          if (!inside || sheets.sheets.empty()) ++res.outsideSheets;
          if (!v.photo.isEmpty()) filePhotos.push_back({reg, formatMask(r.x, mask), formatMask(r.y, mask), v.photo});
          if (!v.memo.isEmpty()) {
            QString problem;
            const std::vector<MemoWrite> w = placeMemo({}, v.memo, mapFolder, reg, &problem);
            fileMemos.insert(fileMemos.end(), w.begin(), w.end());
          }
          // Remembered with the line, so that no copy of the package adds it again.
          IdentityEntry e;
          e.uid = normalIdentity(ff.table->text(*ff.f, "uid"));
          e.line = static_cast<long long>(L.lines.size());
          e.number = r.number;
          e.lineFp = lineFingerprint(L.lines.back());
          const QStringList fp = fieldPrints(v);
          e.base = fp.join(QString());
          for (int i = 0; i < kEditableCount; ++i) e.see(i, fp[i]);
          book.put(e);
          noted = true;
        }
      }
      for (qsizetype k = static_cast<qsizetype>(L.lines.size()) - 1; k >= 0; --k)
        if (k < static_cast<qsizetype>(remove.size()) && remove[static_cast<size_t>(k)]) L.lines.erase(L.lines.begin() + k);
      if (req.dryRun || !(modified || (noted && !L.lines.empty()))) return false;
      record = book.bytes();
      return true;
    });
    if (stopped) return cancelled();
    if (kept.failed) {
      res.keeperErrors << (kept.error.isEmpty() ? path : kept.error);
      res.changes.resize(before);
      continue;
    }
    if (!kept.error.isEmpty()) res.keeperErrors << kept.error;
    if (req.dryRun) continue;
    memos.insert(memos.end(), fileMemos.begin(), fileMemos.end());
    photos.insert(photos.end(), filePhotos.begin(), filePhotos.end());
  }

  if (!req.dryRun) {
    for (const MemoWrite& m : memos) {
      QString error;
      const bool fits = cp932Unfit(m.text).isEmpty();
      makeFolders(QFileInfo(m.path).absolutePath());
      if (!writeBytes(m.path, fits ? toCp932(m.text) : m.text.toUtf8(), &error))
        res.keeperErrors << tr2("メモを書き込めません: ", "The memo could not be written: ") + m.path + QLatin1Char(' ') + error;
    }
    for (const PhotoCopy& p : photos) {
      const QString source = photoSource(req.gpkg, p.source);
      const QString error = source.isEmpty()
                                ? tr2("写真がGeoPackageのフォルダの外にあります: ", "the photo lies outside the GeoPackage's folder: ") + p.source
                                : storePhoto(mapFolder, p.reg, p.x, p.y, source);
      if (!error.isEmpty()) res.keeperErrors << p.reg + QStringLiteral(": ") + error;
    }
  }
  res.ok = true;
  return res;
}

}  // namespace vantrel::gis
