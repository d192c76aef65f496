#include "gis/gis_import.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "core/today.h"
#include "gis/field_package.h"
#include "gis/gpkg_job.h"
#include "gis/sheet_export.h"
#include "platform/gdal_module.h"
#include "platform/image_io.h"
#include "points/photo_window.h"
#include "points/observation.h"
#include "points/point_file_keeper.h"
#include "points/point_record.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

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

struct Tracked {
  long long fid = -1;
  QString layer, file, reg, meas, fp;
  long long line = 0;
};

struct FieldFeature {
  const Table* table = nullptr;
  const GpkgFeature* f = nullptr;
};

QString keyOf(const QString& layer, const QString& file, const QString& line) {
  return layer + QChar(0x1f) + file.toLower() + QChar(0x1f) + line;
}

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
  const QString t = text.trimmed();
  if (t.size() != 7 || !t.startsWith(QLatin1Char('#'))) return false;
  bool ok = false;
  const uint rgb = t.mid(1).toUInt(&ok, 16);
  if (!ok) return false;
  into = {static_cast<double>((rgb >> 16) & 0xFF), static_cast<double>((rgb >> 8) & 0xFF), static_cast<double>(rgb & 0xFF)};
  return true;
}

// A new line or area as the map's line input stores it: the symbol of its kind in the
// program's language, the vertices, the position at the first one, black colours and the
// boundary tick on as the panel starts them; the feature's symbol, size and colours where given.
void drawnShape(PointRecord& r, const Table& t, const GpkgFeature& f, const EditableValues& v) {
  const bool area = t.geometry == Geometry::Area;
  const QString symbol = t.text(f, "symbol").trimmed();
  const bool fits = area ? isAreaWord(symbol) : isLineWord(symbol);
  r.symbol = fits ? symbol : (area ? kAreaWord : kLineWord).in(programState().japanese());
  r.boundary = 1;
  if (const auto b = t.value(f, "boundary")) r.boundary = b->trimmed() == QLatin1String("0") ? 0 : 1;
  bool ok = false;
  const double size = t.text(f, "size").toDouble(&ok);
  r.size = ok && std::isfinite(size) && size > 0 && size <= 100 ? size : 2;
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

QString memoFileFor(const QString& mapFolder, const QString& reg, const Memo& memo) {
  if (!memo.paths.isEmpty()) return memo.paths.front();
  return joinPath(mapFolder, QStringLiteral("image"), reg + QStringLiteral(".txt"));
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
  return s;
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
  const auto read = reinterpret_cast<GpkgReadFunction>(gdalModuleFunction(kGpkgReadName, japanese, &why));
  if (!read) return fail(why);
  GpkgContent content;
  read(&req.gpkg, &content);
  if (!content.ok) return fail(tr2("GeoPackageを読めません: ", "The GeoPackage cannot be read: ") + content.detail);

  std::vector<std::unique_ptr<Table>> layers;
  const GpkgTable* exported = nullptr;
  for (const GpkgTable& t : content.tables) {
    if (t.name == QLatin1String(kExportedTable)) {
      exported = &t;
      continue;
    }
    if (!t.fields.contains(QStringLiteral("line_fp")) || !t.fields.contains(QStringLiteral("target"))) continue;
    auto table = std::make_unique<Table>(&t);
    table->geometry = t.name.endsWith(QLatin1String("areas"))   ? Geometry::Area
                      : t.name.endsWith(QLatin1String("lines")) ? Geometry::Line
                                                                 : Geometry::Point;
    if (req.datum && t.epsg != 0 && t.epsg != epsgOf(*req.datum))
      return fail(tr2("レイヤー %1 の座標系 (EPSG:%2) が調査の測地系 (EPSG:%3) と違います",
                      "The layer %1 is in EPSG:%2, not in the survey's EPSG:%3")
                      .arg(t.name)
                      .arg(t.epsg)
                      .arg(epsgOf(*req.datum)));
    layers.push_back(std::move(table));
  }
  if (layers.empty() || !exported)
    return fail(tr2("野外用に書き出したGeoPackageではありません (点のレイヤーか書き出した点の一覧がありません): ",
                    "This is not a GeoPackage written for the field (no point layer or no list of exported points): ") +
                req.gpkg);

  // The exported points by layer, file and line, grouped by file.
  const Table manifest(exported);
  QHash<QString, Tracked> trackedByKey;
  std::map<QString, std::vector<Tracked>> trackedByFile;  // lower-case file name
  QHash<QString, QString> fileNames;                       // lower-case -> as written
  QHash<QString, long long> lastLine;                      // lower-case file -> largest key line
  for (const GpkgFeature& f : exported->features) {
    Tracked t{f.fid, manifest.text(f, "layer"), manifest.text(f, "file"), manifest.text(f, "reg_no"),
              manifest.text(f, "meas_no"), manifest.text(f, "line_fp"), manifest.text(f, "line").toLongLong()};
    // A line number no point file reaches identifies nothing; checked before any sum is made of it.
    if (t.line < 1 || t.line > kMostLineNumber) continue;
    const QString lower = t.file.toLower();
    lastLine[lower] = std::max(lastLine.value(lower), t.line);
    if (t.fp.isEmpty() || t.file.isEmpty()) continue;
    trackedByKey.insert(keyOf(t.layer, t.file, QString::number(t.line)), t);
    trackedByFile[lower].push_back(t);
    fileNames.insert(lower, t.file);
  }

  // The features: those carrying an identity the list knows, and new ones.
  QHash<QString, FieldFeature> present;
  std::vector<FieldFeature> added;
  for (const auto& table : layers) {
    for (const GpkgFeature& f : table->t->features) {
      const FieldFeature ff{table.get(), &f};
      const QString key = keyOf(table->t->name, table->text(f, "file"), table->text(f, "line"));
      const auto tracked = trackedByKey.constFind(key);
      // A copy of a feature carries the identity of the one it was copied from: the first
      // is that point, the others new.
      if (tracked != trackedByKey.cend() && tracked->fp == table->text(f, "line_fp") && !present.contains(key)) {
        present.insert(key, ff);
        continue;
      }
      added.push_back(ff);
    }
  }

  const QString chisou = findCaseInsensitive(req.dataFolder, QStringLiteral("chisou_men"));
  const QString mapFolder = req.mapFolder.isEmpty() ? req.dataFolder : req.mapFolder;
  const QStringList targets = targetChoices();
  const QStringList folders = memoFolders(mapFolder, req.dataFolder);

  // New features that can be read.
  std::vector<FieldFeature> newPoints;
  for (const FieldFeature& ff : added) {
    const Table& t = *ff.table;
    const EditableValues v = editable(ff);
    QString problem = shapeProblem(*ff.f);
    if (!problem.isEmpty()) {
    } else if (!ff.f->hasGeometry || (t.geometry == Geometry::Point && v.x.size() != 1)) {
      problem = tr2("位置がありません", "no geometry");
    } else if (t.geometry != Geometry::Point) {
      problem = vertexProblem(v, t.geometry);
    }
    if (!problem.isEmpty()) {
    } else if (!v.target.isEmpty() && !targets.contains(v.target))
      problem = tr2("測定対象「%1」を知りません", "unknown kind \"%1\"").arg(v.target);
    else if (!v.strike.isEmpty() && !planeAttitude(v.strike, v.dip).strike)
      problem = tr2("走向傾斜「%1 %2」が読めません", "strike and dip \"%1 %2\" cannot be read").arg(v.strike, v.dip);
    for (const auto& [name, text] : {std::pair{"stratum", v.stratum}, std::pair{"target", v.target},
                                     std::pair{"strike_txt", v.strike}, std::pair{"dip_txt", v.dip}})
      if (problem.isEmpty()) problem = unwritable(QLatin1String(name), text);
    if (!problem.isEmpty()) {
      res.changes.push_back({ChangeKind::Unreadable, t.t->name, ff.f->fid, {}, {}, {}, problem});
      continue;
    }
    newPoints.push_back(ff);
  }
  const QString newName = QFileInfo(req.newPointsFile).fileName();
  if (!newPoints.empty()) {
    if (req.newPointsFile.isEmpty()) return fail(tr2("新しい点を入れる点ファイルがありません", "No point file is named for the new points"));
    fileNames.insert(newName.toLower(), newName);
  }

  // What the GeoPackage is told afterwards: the identity of each point as it now is.
  std::map<const GpkgTable*, std::vector<GpkgRow>> featureRows;
  std::vector<GpkgRow> manifestRows;
  struct MemoWrite {
    QString path, text;
  };
  std::vector<MemoWrite> memos;
  struct PhotoCopy {
    QString reg, x, y, source;
  };
  std::vector<PhotoCopy> photos;
  const SheetScan sheets = registeredSheets(req.dataFolder);
  const QDate today = req.today.isNull() ? todaysDate() : req.today;
  QHash<QString, double> serials;  // prefix -> largest serial given in this import

  for (auto it = fileNames.cbegin(); it != fileNames.cend(); ++it) {
    const QString lower = it.key(), name = it.value();
    if (!isSafeComponent(name)) {
      res.keeperErrors << tr2("点ファイルの名前に使えません: ", "not a point file name: ") + name;
      continue;
    }
    const QString path = name.compare(newName, Qt::CaseInsensitive) == 0 && !req.newPointsFile.isEmpty()
                             ? req.newPointsFile
                             : findCaseInsensitive(chisou, name);
    const std::vector<Tracked>& tracked = trackedByFile[lower];
    const bool takesNew = !newPoints.empty() && lower == newName.toLower();
    const size_t before = res.changes.size();
    std::vector<MemoWrite> fileMemos;
    std::vector<PhotoCopy> filePhotos;
    std::map<const GpkgTable*, std::vector<GpkgRow>> fileRows;
    std::vector<GpkgRow> fileManifest;

    const KeeperResult kept = changePointFile(path, [&](PointFileLines& L) {
      res.changes.resize(before);
      fileMemos.clear();
      filePhotos.clear();
      fileRows.clear();
      fileManifest.clear();
      const auto n = static_cast<qsizetype>(L.lines.size());
      std::vector<bool> remove(L.lines.size(), false);
      bool modified = false;
      auto nearest = [&](qsizetype from, auto test) {
        qsizetype best = -1;
        for (qsizetype k = 0; k < n; ++k)
          if (!remove[static_cast<size_t>(k)] && test(L.lines[static_cast<size_t>(k)]) &&
              (best < 0 || std::llabs(k - from) < std::llabs(best - from)))
            best = k;
        return best;
      };
      for (const Tracked& t : tracked) {
        const qsizetype was = t.line - 1;
        bool programChanged = false;
        qsizetype k = nearest(was, [&](const QByteArray& l) { return lineFingerprint(l) == t.fp; });
        if (k < 0) {
          k = nearest(was, [&](const QByteArray& l) {
            if (PointFileLines::skipMarked(l)) return false;
            const auto [reg, meas] = numbersOf(l);
            return !reg.isEmpty() && reg == t.reg && meas == t.meas;
          });
          programChanged = k >= 0;
        }
        const QString number = k >= 0 ? numberOfLine(L.lines[static_cast<size_t>(k)])
                                      : t.reg + (t.meas.isEmpty() ? QString() : QLatin1Char('*') + t.meas);
        const auto feature = present.constFind(keyOf(t.layer, t.file, QString::number(t.line)));
        if (feature == present.cend()) {
          if (k < 0) continue;
          ImportChange c{ChangeKind::Missing, t.layer, -1, name, number, {}, {}};
          if (programChanged) {
            c.detail = tr2("書き出し後にプログラムで変更されたので残しました", "changed in the program since the export: kept");
          } else if (req.deleteMissing) {
            c.kind = ChangeKind::Deleted;
            remove[static_cast<size_t>(k)] = true;
            modified = true;
            fileManifest.push_back({t.fid, {{"line_fp", std::nullopt}}});
          }
          res.changes.push_back(c);
          continue;
        }
        const FieldFeature& ff = *feature;
        const EditableValues v = editable(ff);
        const QStringList edits = editedFields(v, ff.table->text(*ff.f, "edit_fp"));
        if (edits.isEmpty()) continue;
        ImportChange c{ChangeKind::Changed, ff.table->t->name, ff.f->fid, name, number, {}, {}};
        if (k < 0) {
          c.kind = ChangeKind::GoneInProgram;
          res.changes.push_back(c);
          continue;
        }
        // A line turned multi-part or curved would lose its vertices: named, the line kept.
        QString problem = edits.contains(QStringLiteral("position")) ? shapeProblem(*ff.f) : QString();
        if (problem.isEmpty() && edits.contains(QStringLiteral("position")) && ff.table->geometry != Geometry::Point)
          problem = vertexProblem(v, ff.table->geometry);
        if (!problem.isEmpty()) {
          res.changes.push_back({ChangeKind::Unreadable, ff.table->t->name, ff.f->fid, name, number, {}, problem});
          continue;
        }
        const QByteArray now = L.lines[static_cast<size_t>(k)];
        const QByteArray edited = applyEdits(now, v, edits, ff.table->geometry, &c.fields, &problem);
        if (!problem.isEmpty()) {
          res.changes.push_back({ChangeKind::Unreadable, ff.table->t->name, ff.f->fid, name, number, {}, problem});
          continue;
        }
        const QString reg = numbersOf(now).first;
        const Memo memo = readMemo(folders, reg);
        const bool memoChanged = edits.contains(QStringLiteral("memo")) && v.memo.trimmed() != memo.text && !reg.isEmpty();
        if (memoChanged) c.fields << QStringLiteral("memo");
        const bool photoAdded = edits.contains(QStringLiteral("photo")) && !v.photo.trimmed().isEmpty() && !reg.isEmpty();
        if (photoAdded) c.fields << QStringLiteral("photo");
        // Already in (a second import, or the same edit made in both places).
        if (c.fields.isEmpty()) continue;
        if (programChanged) {
          c.kind = ChangeKind::Conflict;
          const ConflictChoice choice = resolve ? resolve(c) : ConflictChoice::Leave;
          if (choice != ConflictChoice::TakeGis) {
            if (choice == ConflictChoice::KeepProgram) c.kind = ChangeKind::ConflictKept;
            res.changes.push_back(c);
            continue;
          }
          c.kind = ChangeKind::ConflictTaken;
        }
        res.changes.push_back(c);
        if (edited != now) {
          L.lines[static_cast<size_t>(k)] = edited;
          modified = true;
        }
        if (memoChanged) fileMemos.push_back({memoFileFor(mapFolder, reg, memo), v.memo});
        if (photoAdded) {
          const PointRecord r = parsePointLine(fromCp932(L.lines[static_cast<size_t>(k)])).rec;
          filePhotos.push_back({reg, formatMask(r.x, QStringLiteral("######0.#0")), formatMask(r.y, QStringLiteral("######0.#0")),
                                v.photo});
        }
        fileRows[ff.table->t].push_back({ff.f->fid, {{"line_fp", lineFingerprint(edited)}, {"edit_fp", editFingerprint(v)}}});
        fileManifest.push_back({t.fid, {{"line_fp", lineFingerprint(edited)}}});
      }
      if (takesNew) {
        // Numbers as the point panel gives them: the largest on disk now, and those given here.
        double largestMeasurement = 0;
        for (const QByteArray& l : L.lines) largestMeasurement = std::max(largestMeasurement, val(numbersOf(l).second));
        long long keyLine = lastLine.value(lower);
        for (const FieldFeature& ff : newPoints) {
          const EditableValues v = editable(ff);
          PointRecord r;
          r.stratum = v.stratum;
          r.target = v.target;
          r.strike = v.strike;
          r.dip = v.dip;
          if (ff.table->geometry != Geometry::Point) {
            drawnShape(r, *ff.table, *ff.f, v);
          } else {
            r.x = v.x[0] * 100000.0;
            r.y = v.y[0] * 100000.0;
            if (r.strike.isEmpty()) r.symbol = programState().english() ? QStringLiteral("circle") : QStringLiteral("○");
          }
          static const QString mask = QStringLiteral("######0.#0");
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
          largestMeasurement = std::floor(largestMeasurement) + 1;
          const QString meas = numberText(largestMeasurement);
          r.number = reg + QLatin1Char('*') + meas;
          const QString line = formatPointLine(r);
          L.appendText(line);
          modified = true;
          res.changes.push_back({ChangeKind::Added, ff.table->t->name, ff.f->fid, name, r.number, {}, {}});
          // Outside when any vertex lies outside every registered sheet.
          bool inside = true;
          for (size_t q = 0; q < v.x.size() && inside; ++q) {
            bool here = false;
            for (const RegisteredSheet& s : sheets.sheets)
              here = here || (v.x[q] >= std::min(s.west, s.east) && v.x[q] <= std::max(s.west, s.east) &&
                              v.y[q] >= std::min(s.south, s.north) && v.y[q] <= std::max(s.south, s.north));
            inside = here;
          }
          if (!inside) ++res.outsideSheets;
          if (!v.photo.trimmed().isEmpty()) filePhotos.push_back({reg, formatMask(r.x, mask), formatMask(r.y, mask), v.photo});
          if (!v.memo.trimmed().isEmpty())
            fileMemos.push_back({joinPath(mapFolder, QStringLiteral("image"), reg + QStringLiteral(".txt")), v.memo});
          const QString fp = lineFingerprint(toCp932(line));
          const QString keyText = QString::number(++keyLine);
          fileRows[ff.table->t].push_back({ff.f->fid,
                                           {{"file", name}, {"line", keyText}, {"reg_no", reg}, {"meas_no", meas},
                                            {"line_fp", fp}, {"edit_fp", editFingerprint(v)}}});
          fileManifest.push_back({-1,
                                  {{"layer", ff.table->t->name}, {"file", name}, {"line", keyText}, {"reg_no", reg},
                                   {"meas_no", meas}, {"line_fp", fp}}});
        }
      }
      for (qsizetype k = n - 1; k >= 0; --k)
        if (remove[static_cast<size_t>(k)]) L.lines.erase(L.lines.begin() + k);
      return modified && !req.dryRun;
    });
    if (kept.failed) {
      res.keeperErrors << (kept.error.isEmpty() ? path : kept.error);
      res.changes.resize(before);
      continue;
    }
    if (!kept.error.isEmpty()) res.keeperErrors << kept.error;
    if (req.dryRun) continue;
    memos.insert(memos.end(), fileMemos.begin(), fileMemos.end());
    photos.insert(photos.end(), filePhotos.begin(), filePhotos.end());
    for (auto& [table, rows] : fileRows) featureRows[table].insert(featureRows[table].end(), rows.begin(), rows.end());
    manifestRows.insert(manifestRows.end(), fileManifest.begin(), fileManifest.end());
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
    // The GeoPackage learns each point's identity as it now is, so that the same file
    // imported again changes nothing.
    GpkgWriteJob job;
    job.path = req.gpkg;
    for (auto& [table, rows] : featureRows) job.tables.push_back({table->name.toUtf8(), {}, std::move(rows)});
    if (!manifestRows.empty()) job.tables.push_back({kExportedTable, {}, std::move(manifestRows)});
    if (!job.tables.empty()) {
      const auto write = reinterpret_cast<GpkgWriteFunction>(gdalModuleFunction(kGpkgWriteName, japanese, &why));
      QString detail;
      if (!write || !write(&job, &detail))
        res.keeperErrors << tr2("GeoPackageに点の番号を書き戻せません (もう一度取り込むと新しい点が重なります): ",
                                "The points' numbers could not be written back into the GeoPackage (importing it again "
                                "would add the new points again): ") +
                                (write ? detail : why);
    }
  }
  res.ok = true;
  return res;
}

}  // namespace vantrel::gis
