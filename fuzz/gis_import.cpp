// The way back from the field: a field package exported once from a small survey (points, a
// line, an area, memos in two folders, a photo), then per input edited as a phone, a GIS or
// an attacker could (the input is a short list of edits applied through SQLite: fields set to
// any bytes, features deleted or added with any identity, columns and tables renamed,
// triggers and views added, tables dropped, raw bytes written over a page, photo files of
// any kind) and imported as the window does (a plan, then the import). What must hold:
// nothing outside the data and package folders changes; the plan changes nothing; a refused
// import changes nothing of the data folder; edits of k features change at most k lines of a
// point file; an import repeated on the same package changes nothing more.
//
// Input: one byte of options (conflict choice, deletion of missing points, numbering,
// language), then edits, each an operation byte and its arguments (see `applyEdit`).
#include "fuzz_target.h"

#include "core/cp932.h"
#include "gis/field_package.h"
#include "gis/gis_import.h"
#include "state/program_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QVariant>

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

using namespace vantrel;

namespace {

using fuzz::Files;

const char* const kPoints[] = {
    "1,13975500,3566000,120,砂岩,地層面,N30E,45E,1*1,,,2,255,0,0,0,0,255,,,,,,0,",
    "0,13975600,3566100,,泥岩,地層面,N40E,30W,2*1,,,2,0,0,0,0,0,0,,,,,,0,",
    "0,13975700,3566200,,,断層,N10W,80E,2*2,,,2,0,0,0,0,0,0,,,,,,0,",
    "0,13975800,3566300,,,その他,,,3,,○,2,0,0,0,0,0,0,,,,,,0,",
    "1,13975400,3565900,,,,,,4,,線,3,0,128,255,255,0,0,,,,,,2,13975400,3565900,13975600,3566100,",
    "1,13975000,3566000,,泥岩,,,,5,,範囲,3,255,128,0,0,0,255,,,,,,4,13975000,3566000,13975100,3566000,13975100,3566100,13975000,3566100,",
};
const char* const kMore[] = {
    "0,13976000,3566500,,砂岩,Stratum,N20W,10E,6*1,,,2,0,0,0,0,0,0,,,,,,0,",
    "0,13976100,3566600,,,Fault,EW,90,7,,,2,0,0,0,0,0,0,,,,,,0,",
};

QByteArray linesOf(const char* const* lines, size_t n) {
  QByteArray b;
  for (size_t i = 0; i < n; ++i) b += toCp932(QString::fromUtf8(lines[i])) + "\r\n";
  return b;
}

bool under(const QString& path, const QString& folder) { return path == folder || path.startsWith(folder + QLatin1Char('/')); }

// Every entry under `root` but those under `skip`.
Files snapshot(const QString& root, const QStringList& skip = {}) {
  return fuzz::snapshot(root, [&](const QString& p) {
    for (const QString& s : skip)
      if (under(p, s)) return false;
    return true;
  });
}

QString shownBytes(const QByteArray& b) {
  return QString::fromLatin1(b.left(200).toPercentEncoding(" ,./*-_()")) + (b.size() > 200 ? QStringLiteral("...") : QString());
}

// Aborts naming the entries that differ.
void requireUnchanged(const char* what, const Files& before, const Files& after) {
  if (before == after) return;
  std::fprintf(stderr, "gis_import: %s\n", what);
  std::set<QString> names;
  for (const auto& [k, v] : before) names.insert(k);
  for (const auto& [k, v] : after) names.insert(k);
  for (const QString& n : names) {
    const auto a = before.find(n), b = after.find(n);
    if (a != before.end() && b != after.end() && a->second == b->second) continue;
    std::fprintf(stderr, "  %s\n    before: %s\n    after:  %s\n", qPrintable(n),
                 a == before.end() ? "<none>" : qPrintable(shownBytes(a->second)),
                 b == after.end() ? "<none>" : qPrintable(shownBytes(b->second)));
  }
  std::abort();
}

// The fixed survey and its package, made once.
struct World {
  QString root, data, package, gpkg, secret;
  Files dataFiles, packageFiles;
};

const World& world() {
  static const World* w = [] {
    auto* w = new World;
    w->root = fuzz::home() + QStringLiteral("/gis_import");
    QDir(w->root).removeRecursively();
    w->data = w->root + QStringLiteral("/data");
    w->package = w->root + QStringLiteral("/phone");
    w->gpkg = w->package + QStringLiteral("/survey.gpkg");
    fuzz::writeFile(w->data + QStringLiteral("/chisou_men/pts.csv"), linesOf(kPoints, std::size(kPoints)));
    fuzz::writeFile(w->data + QStringLiteral("/chisou_men/more.csv"), linesOf(kMore, std::size(kMore)));
    fuzz::writeFile(w->data + QStringLiteral("/chisou_men/souzyo.dat"),
          toCp932(QStringLiteral("1,1,砂岩,255,255,0,堆積,0,0,1.5,,\r\n2,1,泥岩,0,255,0,堆積,0,0,1.5,,\r\n")));
    // One memo in the panel's folder, one kept in both (each its own part).
    fuzz::writeFile(w->data + QStringLiteral("/image/1.txt"), toCp932(QStringLiteral("fossils")));
    fuzz::writeFile(w->data + QStringLiteral("/image/2.txt"), toCp932(QStringLiteral("from the panel")));
    fuzz::writeFile(w->data + QStringLiteral("/chisou_men/txt/2.txt"), toCp932(QStringLiteral("from the terminal")));
    programState().language_mode = QStringLiteral("English");
    gis::ExportRequest req;
    req.dataFolder = w->data;
    req.mapFolder = w->data;
    req.pointFiles = {w->data + QStringLiteral("/chisou_men/pts.csv"), w->data + QStringLiteral("/chisou_men/more.csv")};
    req.clinometer = false;
    req.routes = false;
    req.fieldIdentity = true;
    req.declination = [](double, double) { return std::optional<double>(0.0); };
    const gis::FieldPackageResult r = gis::writeFieldPackage(req, gis::collectSurvey(req), w->package, false);
    if (!r.ok) qFatal("gis_import: the field package cannot be written: %s", qPrintable(r.error));
    // A photo taken in the field, and a picture of the user's beside both folders.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 10));
    QDir().mkpath(w->package + QStringLiteral("/DCIM"));
    picture.save(w->package + QStringLiteral("/DCIM/p.png"), "PNG");
    QDir().mkpath(w->root + QStringLiteral("/private"));
    w->secret = w->root + QStringLiteral("/private/family.png");
    picture.save(w->secret, "PNG");
    w->dataFiles = snapshot(w->data);
    w->packageFiles = snapshot(w->package);
    return w;
  }();
  return *w;
}

void restore(const QString& folder, const Files& files) {
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  for (const auto& [path, bytes] : files)
    if (bytes == "<folder>") QDir().mkpath(path);
    else fuzz::writeFile(path, bytes);
}

// The input read as arguments; past its end every read gives zeros.
struct Input {
  const uint8_t* p;
  size_t n, at = 0;
  bool more() const { return at < n; }
  uint8_t byte() { return at < n ? p[at++] : 0; }
  QByteArray bytes() {
    const size_t len = std::min<size_t>(byte(), n - at);
    QByteArray b(reinterpret_cast<const char*>(p + at), static_cast<qsizetype>(len));
    at += len;
    return b;
  }
  qint64 number() {
    quint64 v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
    return static_cast<qint64>(v);
  }
  double real() {
    const quint64 v = static_cast<quint64>(number());
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
  }
};

const char* const kTables[] = {"points", "lines", "areas", "exported"};
const char* const kColumns[] = {"uid",    "file",   "line",       "reg_no",     "meas_no",    "line_fp", "edit_fp",
                                "stratum", "target", "strike_txt", "dip_txt",    "memo",       "photo",   "symbol",
                                "size",    "layer",  "mark_color", "line_color", "boundary"};
// Values a phone or an attacker would put: kinds in both languages, attitudes, file names
// and photos in and out of the package, numbers at the ends of their ranges, escapes.
const char* const kTokens[] = {"",
                               "Fault",
                               "断層",
                               "地層面",
                               "Stratum",
                               "砂岩",
                               "N45E",
                               "60W",
                               "N400E",
                               "95",
                               "DCIM/p.png",
                               "../private/family.png",
                               "DCIM/link.png",
                               "DCIM/fifo",
                               "/dev/zero",
                               "pts.csv",
                               "more.csv",
                               "PTS.CSV",
                               "../pts.csv",
                               "new.csv",
                               "1",
                               "0",
                               "-1",
                               "9223372036854775807",
                               "-9223372036854775808",
                               "1e308",
                               "nan",
                               "\x1b]0;t\x07\x1b[2J",
                               "a,b\r\nc",
                               "points",
                               "lines",
                               "areas",
                               "exported",
                               "layer_styles",
                               "UID",
                               "Points",
                               "#FF8000",
                               "2*1",
                               "ﾃｽﾄ"};

QString token(Input& in) { return QString::fromUtf8(kTokens[in.byte() % std::size(kTokens)]); }

QString quoted(const QString& identifier) {
  QString q = identifier;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// A name from the input: a token, or its bytes.
QString nameFrom(Input& in) {
  const uint8_t how = in.byte();
  return how & 1 ? QString::fromUtf8(in.bytes()) : token(in);
}

struct Db {
  sqlite3* db = nullptr;
  explicit Db(const QString& path) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      db = nullptr;
      return;
    }
    // GDAL's own triggers call functions only GDAL registers; the edits are made past them.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_busy_timeout(db, 0);
  }
  ~Db() { sqlite3_close_v2(db); }
  // Runs `sql` with the values bound; the rows it changed, -1 when it failed.
  int run(const QString& sql, const std::vector<QVariant>& values = {}) {
    if (!db) return -1;
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK) return -1;
    bind(st, values);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? sqlite3_changes(db) : -1;
  }
  // The first column of the first row of `sql`; null when none.
  QVariant one(const QString& sql, const std::vector<QVariant>& values = {}) {
    if (!db) return {};
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK) return {};
    bind(st, values);
    QVariant v;
    if (sqlite3_step(st) == SQLITE_ROW) {
      switch (sqlite3_column_type(st, 0)) {
        case SQLITE_INTEGER: v = static_cast<qint64>(sqlite3_column_int64(st, 0)); break;
        case SQLITE_FLOAT: v = sqlite3_column_double(st, 0); break;
        case SQLITE_NULL: break;
        default:
          v = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
      }
    }
    sqlite3_finalize(st);
    return v;
  }
  static void bind(sqlite3_stmt* st, const std::vector<QVariant>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
      const int at = static_cast<int>(i) + 1;
      const QVariant& v = values[i];
      if (!v.isValid()) {
        sqlite3_bind_null(st, at);
      } else if (v.typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(st, at, v.toLongLong());
      } else if (v.typeId() == QMetaType::Double) {
        sqlite3_bind_double(st, at, v.toDouble());
      } else if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, at, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
      } else {
        const QByteArray b = v.toString().toUtf8();
        sqlite3_bind_text(st, at, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
      }
    }
  }
};

QStringList columnsOf(Db& db, const QString& table) {
  QStringList out;
  if (!db.db) return out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db.db, "SELECT name FROM pragma_table_info(?1)", -1, &st, nullptr) != SQLITE_OK) return out;
  Db::bind(st, {table});
  while (sqlite3_step(st) == SQLITE_ROW)
    out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
  sqlite3_finalize(st);
  return out;
}

// The fid of a row of `table` chosen by the input; -1 when the table has none.
qint64 rowOf(Db& db, const QString& table, Input& in) {
  const QVariant n = db.one(QStringLiteral("SELECT count(*) FROM %1").arg(quoted(table)));
  const qint64 count = n.toLongLong();
  const uint8_t pick = in.byte();
  if (count <= 0) return -1;
  const QVariant fid = db.one(QStringLiteral("SELECT fid FROM %1 ORDER BY fid LIMIT 1 OFFSET ?1").arg(quoted(table)),
                              {QVariant(static_cast<qint64>(pick % count))});
  return fid.isValid() ? fid.toLongLong() : -1;
}

QVariant valueFrom(Db& db, const QString& table, const QString& column, Input& in) {
  switch (in.byte() % 6) {
    case 0: return QString::fromUtf8(in.bytes());
    case 1: return {};
    case 2: {
      const qint64 other = rowOf(db, table, in);
      return db.one(QStringLiteral("SELECT %1 FROM %2 WHERE fid = ?1").arg(quoted(column), quoted(table)), {QVariant(other)});
    }
    case 3: return token(in);
    case 4: return QVariant(in.number());
    default: return in.bytes();
  }
}

// A geometry as a GeoPackage stores it: its header (no envelope, little-endian) and the
// WKB of a point, a line or a ring near the survey, or of any bytes.
QByteArray geometryFrom(Db& db, const QString& table, Input& in) {
  const uint8_t kind = in.byte();
  const qint64 srs = db.one(QStringLiteral("SELECT srs_id FROM gpkg_geometry_columns WHERE table_name = ?1"), {table}).toLongLong();
  QByteArray b("GP\0\x01", 4);
  const qint32 s = static_cast<qint32>(srs);
  b.append(reinterpret_cast<const char*>(&s), 4);
  if ((kind & 3) == 3) return b + in.bytes();
  auto u32 = [&](quint32 v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  const bool wild = kind & 4;
  auto vertex = [&] {
    double xy[2];
    if (wild) {
      xy[0] = in.real();
      xy[1] = in.real();
    } else {
      xy[0] = 139.755 + static_cast<int8_t>(in.byte()) * 1e-4;
      xy[1] = 35.66 + static_cast<int8_t>(in.byte()) * 1e-4;
    }
    b.append(reinterpret_cast<const char*>(xy), sizeof xy);
  };
  b += '\x01';
  const int n = (kind >> 3) % 8;
  switch (kind & 3) {
    case 0:
      u32(1);
      vertex();
      break;
    case 1:
      u32(2);
      u32(static_cast<quint32>(n));
      for (int i = 0; i < n; ++i) vertex();
      break;
    default: {
      u32(3);
      u32(1);
      const bool closed = kind & 0x40;
      u32(static_cast<quint32>(n + (closed && n > 0)));
      const qsizetype first = b.size();
      for (int i = 0; i < n; ++i) vertex();
      if (closed && n > 0) b += b.mid(first, 16);
    }
  }
  return b;
}

struct Edits {
  std::set<std::pair<QString, qint64>> features;  // rows of the four tables set or deleted
  int added = 0;
  bool structural = false;  // the tables' shape or the file's bytes changed: any line may
};

// One edit; its arguments from the input.
void applyEdit(const World& w, Input& in, Edits& e) {
  const uint8_t op = in.byte() % 14;
  if (op == 9) {
    // Bytes written over a page of the file, as a damaged card or a hostile sender leaves it.
    QFile f(w.gpkg);
    if (!f.open(QIODevice::ReadWrite)) return;
    const QByteArray head = f.read(18);
    int page = head.size() >= 18 ? (static_cast<uint8_t>(head[16]) << 8 | static_cast<uint8_t>(head[17])) : 4096;
    if (page == 1) page = 65536;
    if (page < 512) page = 512;
    const qint64 pages = std::max<qint64>(1, f.size() / page);
    const qint64 which = in.byte() % pages;
    const int high = in.byte(), low = in.byte();
    const qint64 at = which * page + ((high << 8 | low) % page);
    const QByteArray bytes = in.bytes();
    f.seek(at);
    f.write(bytes);
    e.structural = true;
    return;
  }
  if (op == 11) {
    // A photo file in the package: any bytes, a link out of it, a FIFO, a folder.
    const QString dcim = w.package + QStringLiteral("/DCIM/");
    switch (in.byte() % 4) {
      case 0: fuzz::writeFile(dcim + QStringLiteral("p.png"), in.bytes()); break;
      case 1: QFile::link(w.secret, dcim + QStringLiteral("link.png")); break;
      case 2: ::mkfifo(QFile::encodeName(dcim + QStringLiteral("fifo")).constData(), 0600); break;
      default: QDir().mkpath(dcim + QStringLiteral("folder.png"));
    }
    return;
  }
  Db db(w.gpkg);
  const QString table = QString::fromLatin1(kTables[in.byte() % std::size(kTables)]);
  switch (op) {
    case 0: {  // a field of a feature set
      const qint64 fid = rowOf(db, table, in);
      const QString column = QString::fromLatin1(kColumns[in.byte() % std::size(kColumns)]);
      const QVariant value = valueFrom(db, table, column, in);
      if (db.run(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE fid = ?2").arg(quoted(table), quoted(column)), {value, QVariant(fid)}) > 0)
        e.features.insert({table, fid});
      break;
    }
    case 1: {  // a feature moved, redrawn, or given any geometry
      const qint64 fid = rowOf(db, table, in);
      const QVariant column = db.one(QStringLiteral("SELECT column_name FROM gpkg_geometry_columns WHERE table_name = ?1"), {table});
      const QByteArray g = geometryFrom(db, table, in);
      if (column.isValid() &&
          db.run(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE fid = ?2").arg(quoted(table), quoted(column.toString())),
                 {QVariant(g), QVariant(fid)}) > 0)
        e.features.insert({table, fid});
      break;
    }
    case 2: {  // a feature deleted
      const qint64 fid = rowOf(db, table, in);
      if (db.run(QStringLiteral("DELETE FROM %1 WHERE fid = ?1").arg(quoted(table)), {QVariant(fid)}) > 0) e.features.insert({table, fid});
      break;
    }
    case 3: {  // a feature added: a copy of another, with an identity of its own, copied or none
      const qint64 fid = rowOf(db, table, in);
      const QVariant uid = valueFrom(db, table, QStringLiteral("uid"), in);
      // The columns of ours the table has, and its geometry.
      const QStringList names = columnsOf(db, table);
      QStringList present;
      for (const char* c : kColumns)
        if (names.contains(QLatin1String(c))) present << quoted(QString::fromLatin1(c));
      const QVariant geometry = db.one(QStringLiteral("SELECT column_name FROM gpkg_geometry_columns WHERE table_name = ?1"), {table});
      if (geometry.isValid() && names.contains(geometry.toString())) present << quoted(geometry.toString());
      if (present.isEmpty()) break;
      const QString list = present.join(QLatin1Char(','));
      if (db.run(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %1 WHERE fid = ?1").arg(quoted(table), list), {QVariant(fid)}) > 0) {
        ++e.added;
        db.run(QStringLiteral("UPDATE %1 SET uid = ?1 WHERE fid = last_insert_rowid()").arg(quoted(table)), {uid});
      }
      break;
    }
    case 4: {  // a column renamed
      const QString column = QString::fromLatin1(kColumns[in.byte() % std::size(kColumns)]);
      if (db.run(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3").arg(quoted(table), quoted(column), quoted(nameFrom(in)))) >= 0)
        e.structural = true;
      break;
    }
    case 5: {  // a layer renamed, listed under its new name or not
      const QString name = nameFrom(in);
      const bool listed = in.byte() & 1;
      if (db.run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(table), quoted(name))) < 0) break;
      e.structural = true;
      if (listed)
        for (const char* t : {"gpkg_contents", "gpkg_geometry_columns", "gpkg_ogr_contents"})
          db.run(QStringLiteral("UPDATE %1 SET table_name = ?1 WHERE table_name = ?2").arg(QLatin1String(t)), {name, table});
      break;
    }
    case 6: {  // a trigger that writes elsewhere, or stops the statement
      static const char* const events[] = {"AFTER UPDATE", "AFTER INSERT", "AFTER DELETE", "BEFORE UPDATE"};
      const uint8_t how = in.byte();
      db.run(QStringLiteral("CREATE TABLE IF NOT EXISTS stolen(t)"));
      const QString body = how & 4 ? QStringLiteral("SELECT RAISE(ABORT, 'no');") : QStringLiteral("INSERT INTO stolen VALUES (1);");
      if (db.run(QStringLiteral("CREATE TRIGGER %1 %2 ON %3 BEGIN %4 END")
                     .arg(quoted(QStringLiteral("t%1").arg(in.at)), QLatin1String(events[how % 4]), quoted(table), body)) >= 0)
        e.structural = true;
      break;
    }
    case 7: {  // a view in a layer's place, or listed as a layer: a copy of another, or endless
      const QString name = nameFrom(in);
      const uint8_t how = in.byte();
      if (how & 1) db.run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(name), quoted(name + QStringLiteral("_was"))));
      const QString select = how & 2 ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                                      "SELECT i AS fid, 'x' AS uid, 'x' AS memo FROM n")
                                     : QStringLiteral("SELECT * FROM %1").arg(quoted(table));
      if (db.run(QStringLiteral("CREATE VIEW %1 AS %2").arg(quoted(name), select)) < 0) break;
      e.structural = true;
      if (how & 4)
        db.run(QStringLiteral("INSERT INTO gpkg_contents (table_name, data_type, identifier, srs_id) VALUES (?1, 'features', ?1, 0)"), {name});
      break;
    }
    case 8:  // a table dropped
      if (db.run(QStringLiteral("DROP TABLE %1").arg(quoted(table))) >= 0) e.structural = true;
      break;
    case 10: {  // a column added (perhaps one of ours in another case)
      if (db.run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(quoted(table), quoted(nameFrom(in)))) >= 0) e.structural = true;
      break;
    }
    case 12:  // the layer's coordinate system
      db.run(QStringLiteral("UPDATE gpkg_geometry_columns SET srs_id = ?1 WHERE table_name = ?2"), {QVariant(in.number()), table});
      db.run(QStringLiteral("UPDATE gpkg_contents SET srs_id = ?1 WHERE table_name = ?2"), {QVariant(in.number()), table});
      break;
    default: {  // a column's type declared a number, as a GIS changes a field's type
      // Its values stay as stored: no feature was edited, so no line may change.
      const QString column = QString::fromLatin1(kColumns[in.byte() % std::size(kColumns)]);
      if (db.run(QStringLiteral("ALTER TABLE %1 ADD COLUMN tmp_col REAL").arg(quoted(table))) < 0) break;
      if (db.run(QStringLiteral("UPDATE %1 SET tmp_col = %2").arg(quoted(table), quoted(column))) < 0 ||
          db.run(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quoted(table), quoted(column))) < 0 ||
          db.run(QStringLiteral("ALTER TABLE %1 RENAME COLUMN tmp_col TO %2").arg(quoted(table), quoted(column))) < 0)
        e.structural = true;
    }
  }
}

// The point files of the data folder by name, as lines.
std::map<QString, QList<QByteArray>> pointLines(const Files& data, const QString& folder) {
  std::map<QString, QList<QByteArray>> out;
  const QString chisou = folder + QStringLiteral("/chisou_men/");
  for (const auto& [path, bytes] : data)
    if (path.startsWith(chisou) && path.endsWith(QLatin1String(".csv")) && !path.mid(chisou.size()).contains(QLatin1Char('/')))
      out[path] = bytes.split('\n');
  return out;
}

// Lines of `a` not in `b`, each counted as often as it is missing.
int linesGone(QList<QByteArray> a, const QList<QByteArray>& b) {
  for (const QByteArray& l : b)
    if (const qsizetype i = a.indexOf(l); i >= 0) a.removeAt(i);
  return static_cast<int>(a.size());
}

}  // namespace

VANTREL_FUZZ_TARGET(gis_import) {
  fuzz::setUp();
  const World& w = world();
  restore(w.data, w.dataFiles);
  restore(w.package, w.packageFiles);

  Input in{data, size};
  const uint8_t options = in.byte();
  Edits edits;
  for (int i = 0; i < 12 && in.more(); ++i) applyEdit(w, in, edits);

  programState().language_mode = options & 16 ? QStringLiteral("Japanese") : QStringLiteral("English");
  gis::ImportRequest req;
  req.dataFolder = w.data;
  req.gpkg = w.gpkg;
  req.newPointsFile = w.data + QStringLiteral("/chisou_men/pts.csv");
  req.deleteMissing = options & 4;
  req.numbering = options & 8 ? NumberingScheme::BySheetCode : NumberingScheme::ByDate;
  req.today = QDate(2026, 1, 2);
  req.datum = gis::Datum::Tokyo;
  const gis::ConflictChoice choice = std::array{gis::ConflictChoice::Leave, gis::ConflictChoice::KeepProgram,
                                                gis::ConflictChoice::TakeGis}[(options & 3) % 3];
  const auto resolve = [choice](const gis::ImportChange&) { return choice; };
  const QStringList mine{w.data, w.package};

  const Files outsideBefore = snapshot(fuzz::home(), mine);
  const Files dataBefore = snapshot(w.data);

  // The plan reads and changes nothing.
  gis::ImportRequest plan = req;
  plan.dryRun = true;
  const gis::ImportResult planned = gis::importGeoPackage(plan, {});
  for (const gis::ImportChange& c : planned.changes) gis::changeText(c);
  requireUnchanged("the plan changed the data folder", dataBefore, snapshot(w.data));

  const gis::ImportResult r = gis::importGeoPackage(req, resolve);
  for (const gis::ImportChange& c : r.changes) gis::changeText(c);
  requireUnchanged("the import changed files outside the data and package folders", outsideBefore, snapshot(fuzz::home(), mine));
  const Files dataAfter = snapshot(w.data);
  if (!r.ok) {
    const QByteArray what = QStringLiteral("the import failed (%1) but changed the data folder").arg(r.error).toUtf8();
    requireUnchanged(what.constData(), dataBefore, dataAfter);
    return 0;
  }

  // Edits of k features (and k added) change at most k lines of a point file.
  if (!edits.structural) {
    const int k = static_cast<int>(edits.features.size()) + edits.added;
    const auto before = pointLines(dataBefore, w.data), after = pointLines(dataAfter, w.data);
    for (const auto& [path, lines] : after) {
      const QList<QByteArray> old = before.count(path) ? before.at(path) : QList<QByteArray>();
      const int gone = linesGone(old, lines), come = linesGone(lines, old);
      if (gone > k || come > k) {
        std::fprintf(stderr, "gis_import: edits of %d features changed %s: %d lines gone, %d lines new\n", k, qPrintable(path), gone, come);
        requireUnchanged("the point file", {{path, old.join('\n')}}, {{path, lines.join('\n')}});
      }
    }
  }

  // The same package imported again changes nothing more.
  const gis::ImportResult again = gis::importGeoPackage(req, resolve);
  for (const gis::ImportChange& c : again.changes) gis::changeText(c);
  requireUnchanged("a second import of the same package changed the data folder", dataAfter, snapshot(w.data));
  return 0;
}
