#include "gis/ogr/gpkg_guard.h"
#include "gis/ogr/edit_log.h"

#include "gis/ogr/gpkg_geometry.h"
#include "state/bilingual.h"

#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace vantrel::gis {
namespace {

// Virtual machine steps between two looks at the stop (a count of rows is a few steps a
// row), and how many looks a statement of ours, or the whole of GDAL's reading, may take:
// no schema of a package makes the reading run for ever.
constexpr int kProgressEvery = 10000;
constexpr long long kMostProgressCalls = 200000;  // 2e9 steps
// Tables GeoPackage lists (gpkg_contents) looked at, at most.
constexpr int kMostListed = 1000;
// Rows of one of GeoPackage's own tables: GDAL reads them as it opens the package, before any
// bound of ours is on its connection.
constexpr qint64 kMostOwnRows = 100000;
// A feature held in memory besides its values: its slot, and a slot per field.
constexpr qint64 kRowCost = static_cast<qint64>(sizeof(GpkgFeature)) + 64;
constexpr qint64 kFieldCost = static_cast<qint64>(sizeof(std::optional<QString>)) + 8;
// A number read as text: the longest GDAL or the reader makes of one ("-2.2250738585072014e-308").
constexpr qint64 kNumberBytes = 24;

}  // namespace

// One connection's (or one reading's) count of steps under a stop.
struct ReadingWatch {
  ReadStop* stop = nullptr;
  long long calls = 0;
};

namespace {

int onProgress(void* data) {
  auto* w = static_cast<ReadingWatch*>(data);
  return w->stop->stopNow(++w->calls) ? 1 : 0;
}

struct Db {
  sqlite3* db = nullptr;
  ReadingWatch watch;
  qint64 valueBytes = 0;
  int failure = SQLITE_OK;  // the first call of ours that failed, as SQLite gave it
  // Keeps the first failure `rc` (SQLite's error of the connection for a generic one).
  void note(int rc) {
    if (failure == SQLITE_OK && rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
      failure = rc == SQLITE_ERROR && db ? sqlite3_extended_errcode(db) : rc;
  }
  ~Db() {
    // Nothing of ours stays on the connection as it closes.
    if (db) sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_close_v2(db);
  }
  QString error() const { return QString::fromUtf8(sqlite3_errmsg(db)); }
};

struct Statement {
  sqlite3_stmt* s = nullptr;
  ~Statement() { sqlite3_finalize(s); }
};

qint64 lengthLimit(qint64 valueBytes) { return std::clamp<qint64>(valueBytes, 1 << 20, 1'000'000'000); }

}  // namespace

bool systemFailure(int code) {
  switch (code & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_PROTOCOL:
    case SQLITE_NOLFS:
      return true;
    default:
      return false;
  }
}

bool runNoneOfTheFilesSql(sqlite3* db) {
  int got = -1;
  bool ok = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &got) == SQLITE_OK && got == 0;
  ok = ok && sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &got) == SQLITE_OK && got == 0;
  ok = ok && sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &got) == SQLITE_OK && got == 0;
  ok = ok && sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &got) == SQLITE_OK && got == 1;
  return ok;
}

namespace {

// A connection on which nothing of the package's own SQL can run: triggers and views are
// off, functions its schema names are not trusted, and no value longer than `valueBytes`
// is ever made.
bool openGuarded(Db& d, const QString& path, qint64 valueBytes, ReadStop& stop, QString* why) {
  const QByteArray name = QFile::encodeName(path);
  if (const int rc = sqlite3_open_v2(name.constData(), &d.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr); rc != SQLITE_OK) {
    d.note(rc);
    *why = d.db ? d.error() : QStringLiteral("out of memory");
    return false;
  }
  bool ok = runNoneOfTheFilesSql(d.db);
  ok = ok && sqlite3_exec(d.db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) {
    *why = QStringLiteral("SQLite cannot be told to run none of the file's SQL");
    return false;
  }
  // Never below a megabyte: the statements' own texts are held to it too. The bound itself is
  // checked value by value where it is smaller.
  sqlite3_limit(d.db, SQLITE_LIMIT_LENGTH, static_cast<int>(lengthLimit(valueBytes)));
  d.watch.stop = &stop;
  d.valueBytes = valueBytes;
  sqlite3_progress_handler(d.db, kProgressEvery, onProgress, &d.watch);
  return true;
}

bool prepare(Db& d, const QString& sql, Statement& st) {
  d.watch.calls = 0;
  const QByteArray text = sql.toUtf8();
  const int rc = sqlite3_prepare_v2(d.db, text.constData(), static_cast<int>(text.size()), &st.s, nullptr);
  d.note(rc);
  return rc == SQLITE_OK;
}

void bindText(Statement& st, int at, const QString& text) {
  const QByteArray b = text.toUtf8();
  sqlite3_bind_text(st.s, at, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

QString quoted(const QString& identifier) {
  QString q = identifier;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

QString textAt(sqlite3_stmt* s, int column) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return t ? QString::fromUtf8(t, sqlite3_column_bytes(s, column)) : QString();
}

// Why a statement of ours stopped before its end.
QString stepFailure(Db& d, int rc, const QString& table, bool ja) {
  d.note(rc);
  if (rc == SQLITE_TOOBIG || sqlite3_errcode(d.db) == SQLITE_TOOBIG)
    return tr2(ja, "%1 に %2 バイトを超える値があります", "%1 holds a value longer than %2 bytes").arg(table).arg(d.valueBytes);
  if (rc == SQLITE_INTERRUPT || d.watch.stop->why() != ReadStop::Why::None) return d.watch.stop->text(table, ja);
  return tr2(ja, "%1 を読めません: ", "%1 cannot be read: ").arg(table) + d.error();
}

struct SchemaEntry {
  QString name, type, sql;
};

// The entry of sqlite_master naming `name` (as SQLite compares names), of any type but index.
std::optional<SchemaEntry> schemaEntry(Db& d, const QString& name, QString* why) {
  Statement st;
  if (!prepare(d, QStringLiteral("SELECT name, type, sql FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE"), st)) {
    *why = d.error();
    return std::nullopt;
  }
  bindText(st, 1, name);
  const int rc = sqlite3_step(st.s);
  if (rc == SQLITE_ROW) return SchemaEntry{textAt(st.s, 0), textAt(st.s, 1), textAt(st.s, 2)};
  d.note(rc);
  if (rc != SQLITE_DONE) *why = d.error();
  return std::nullopt;
}

bool plainTable(const SchemaEntry& e) {
  static const QRegularExpression create(QStringLiteral("^\\s*CREATE\\s+TABLE\\s"), QRegularExpression::CaseInsensitiveOption);
  return e.type == QLatin1String("table") && create.match(e.sql).hasMatch();
}

QString notATable(const QString& name, bool ja) {
  return tr2(ja, "%1 は表ではありません (ビューか仮想表です)", "%1 is not a table (a view or a virtual table)").arg(name);
}

struct Column {
  QString name, type;
  bool key = false;
  bool made = false;  // generated (or hidden): its values are the schema's SQL, not stored ones
};

// Every column of `table`, the generated and hidden ones too (a SELECT * reads them).
std::vector<Column> columnsOf(Db& d, const QString& table, QString* why) {
  std::vector<Column> out;
  Statement st;
  if (!prepare(d, QStringLiteral("SELECT name, type, pk, hidden FROM pragma_table_xinfo(?1)"), st)) {
    *why = d.error();
    return out;
  }
  bindText(st, 1, table);
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW)
    out.push_back({textAt(st.s, 0), textAt(st.s, 1).toUpper(), sqlite3_column_int(st.s, 2) == 1, sqlite3_column_int(st.s, 3) != 0});
  d.note(rc);
  if (rc != SQLITE_DONE) *why = d.error();
  return out;
}

// "" when `table` carries no trigger but GDAL's own and the program's (edit_log.h), else a
// refusal naming the others; `logged` is set when the program's are all there as made.
QString foreignTriggers(Db& d, const QString& table, bool ja, bool* logged) {
  Statement st;
  if (!prepare(d, QStringLiteral("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE"), st))
    return stepFailure(d, SQLITE_ERROR, table, ja);
  bindText(st, 1, table);
  QStringList foreign;
  int rc, logging = 0;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    const QString trigger = textAt(st.s, 0);
    const bool log = isEditLogTrigger(trigger, textAt(st.s, 1), textAt(st.s, 2));
    logging += log;
    if (!log && !ownTrigger(d.db, trigger, textAt(st.s, 1), textAt(st.s, 2))) foreign << trigger;
  }
  if (rc != SQLITE_DONE) return stepFailure(d, rc, table, ja);
  *logged = logging == 3;
  if (foreign.isEmpty()) return {};
  return tr2(ja, "%1 にこのプログラムのものでないトリガーがあります: %2", "%1 carries triggers the program did not make: %2")
      .arg(table, foreign.join(QStringLiteral(", ")));
}

// What a walk of the tables adds up and finds.
struct Tally {
  qint64 total = 0;
  std::map<long long, QString>* problems = nullptr;  // the geometries of the table walked
};

// The stored geometry column of `table` and whether its system is in degrees; none for a table
// without one.
std::optional<std::pair<QString, bool>> geometryColumnOf(Db& d, const QString& table, QString* why) {
  Statement st;
  if (!prepare(d, QStringLiteral("SELECT g.column_name, s.definition FROM gpkg_geometry_columns g LEFT JOIN gpkg_spatial_ref_sys s "
                                 "ON s.srs_id = g.srs_id WHERE g.table_name = ?1 COLLATE NOCASE"),
               st)) {
    *why = d.error();
    return std::nullopt;
  }
  bindText(st, 1, table);
  const int rc = sqlite3_step(st.s);
  if (rc != SQLITE_ROW) {
    d.note(rc);
    if (rc != SQLITE_DONE) *why = d.error();
    return std::nullopt;
  }
  static const QRegularExpression geographic(QStringLiteral("^\\s*(GEOGCS|GEOGCRS|GEOGRAPHICCRS)\\b"), QRegularExpression::CaseInsensitiveOption);
  return std::make_pair(textAt(st.s, 0), geographic.match(textAt(st.s, 1)).hasMatch());
}

// The bytes of a stored text or blob; -1 for a number, which is never made text to be measured
// (that was most of the walk).
qint64 valueBytes(sqlite3_stmt* st, int column) {
  switch (sqlite3_column_type(st, column)) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return -1;
    default: return sqlite3_column_bytes(st, column);
  }
}

// Every value of every row of `table` as stored, one row at a time, against the bounds, and
// each stored geometry looked at: before GDAL reads the table whole.
QString walkTable(Db& d, const QString& table, const GpkgReadBounds& bounds, bool ja, Tally& tally) {
  QString why;
  const std::vector<Column> columns = columnsOf(d, table, &why);
  if (!why.isEmpty()) return stepFailure(d, SQLITE_ERROR, table, ja);
  // A generated column runs the package's SQL at every read (and SQLite gives no value for
  // one past the length bound rather than refusing it): no table of a package has one.
  QStringList made;
  for (const Column& c : columns)
    if (c.made) made << c.name;
  if (!made.isEmpty())
    return tr2(ja, "%1 に生成列があります: %2", "%1 has generated columns: %2").arg(table, made.join(QStringLiteral(", ")));
  std::optional<std::pair<QString, bool>> geometry;
  if (tally.problems) geometry = geometryColumnOf(d, table, &why);
  if (!why.isEmpty()) return stepFailure(d, SQLITE_ERROR, table, ja);
  QString fid = QStringLiteral("_rowid_");
  QStringList items;
  for (const Column& c : columns) {
    items << quoted(c.name);
    if (c.key && c.type.contains(QLatin1String("INT"))) fid = quoted(c.name);
  }
  const int lengths = static_cast<int>(items.size());
  if (geometry) items << fid << quoted(geometry->first);
  Statement st;
  if (!prepare(d, QStringLiteral("SELECT %1 FROM %2").arg(items.isEmpty() ? QStringLiteral("0") : items.join(QStringLiteral(", ")), quoted(table)), st))
    return stepFailure(d, SQLITE_ERROR, table, ja);
  const GeometryLimits limits{bounds.vertices, geometry && geometry->second};
  qint64 rows = 0;
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    if (++rows > bounds.features)
      return tr2(ja, "%1 の行が %2 を超えます", "%1 holds more than %2 rows").arg(table).arg(bounds.features);
    // What a feature read costs in memory besides its values' bytes: its slot and one per
    // field, a NULL included.
    tally.total += kRowCost + kFieldCost * lengths;
    for (int i = 0; i < lengths; ++i) {
      qint64 bytes = valueBytes(st.s, i);
      if (bytes < 0) bytes = kNumberBytes;
      else if (bytes > bounds.valueBytes)
        return tr2(ja, "%1 に %2 バイトを超える値があります", "%1 holds a value longer than %2 bytes").arg(table).arg(bounds.valueBytes);
      tally.total += bytes;
    }
    if (tally.total > bounds.totalBytes)
      return tr2(ja, "%1 までの表の内容が %2 バイトを超えます", "the tables up to %1 hold more than %2 bytes").arg(table).arg(bounds.totalBytes);
    if (!geometry || sqlite3_column_type(st.s, lengths + 1) == SQLITE_NULL) continue;
    const long long feature = sqlite3_column_int64(st.s, lengths);
    const QByteArray blob(static_cast<const char*>(sqlite3_column_blob(st.s, lengths + 1)), sqlite3_column_bytes(st.s, lengths + 1));
    const GeometryCheck check = checkGeometryBlob(blob, limits, ja);
    if (check.tooManyVertices)
      return tr2(ja, "%1 の地物 %2 の頂点が %3 を超えます", "the feature %2 of %1 has more than %3 vertices")
          .arg(table).arg(feature).arg(bounds.vertices);
    if (!check.problem.isEmpty()) (*tally.problems)[feature] = check.problem;
  }
  if (rc != SQLITE_DONE) return stepFailure(d, rc, table, ja);
  return {};
}

// GeoPackage's own tables, which GDAL reads as it opens the package: each must be a plain
// table (the three a package cannot lack among them) and within the reader's usual bounds
// (a job's own bounds are for the tables it reads).
QString ownTablesProblem(Db& d, const GpkgReadJob& job) {
  const bool ja = job.japanese;
  Tally tally;
  Statement st;
  if (!prepare(d, QStringLiteral("SELECT name, type, sql FROM sqlite_master WHERE type IN ('table', 'view') AND "
                                 "lower(substr(name, 1, 4)) = 'gpkg'"),
               st))
    return stepFailure(d, SQLITE_ERROR, QStringLiteral("sqlite_master"), ja);
  std::vector<SchemaEntry> own;
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) own.push_back({textAt(st.s, 0), textAt(st.s, 1), textAt(st.s, 2)});
  if (rc != SQLITE_DONE) return stepFailure(d, rc, QStringLiteral("sqlite_master"), ja);
  for (const char* needed : {"gpkg_contents", "gpkg_geometry_columns", "gpkg_spatial_ref_sys"}) {
    const bool there = std::any_of(own.begin(), own.end(), [&](const SchemaEntry& e) { return e.name.compare(QLatin1String(needed), Qt::CaseInsensitive) == 0; });
    if (!there) return tr2(ja, "%1 がありません (GeoPackage ではありません)", "%1 is missing (this is not a GeoPackage)").arg(QLatin1String(needed));
  }
  for (const SchemaEntry& e : own)
    if (!plainTable(e)) return notATable(e.name, ja);
  GpkgReadBounds bounds;
  bounds.features = kMostOwnRows;
  for (const SchemaEntry& e : own)
    if (const QString why = walkTable(d, e.name, bounds, ja, tally); !why.isEmpty()) return why;
  return {};
}

// The tables GeoPackage lists, each a plain table; the feature tables among them (a layer
// renamed in a GIS keeps its features: a few at most) are read besides the job's own names.
QString listedTables(Db& d, const GpkgReadJob& job, QStringList* toRead, QSet<QString>* layers) {
  const bool ja = job.japanese;
  Statement st;
  if (!prepare(d, QStringLiteral("SELECT table_name, data_type FROM gpkg_contents LIMIT %1").arg(kMostListed + 1), st))
    return stepFailure(d, SQLITE_ERROR, QStringLiteral("gpkg_contents"), ja);
  int rc, listed = 0, features = 0;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    if (++listed > kMostListed)
      return tr2(ja, "gpkg_contents が %1 を超える表を挙げています", "gpkg_contents lists more than %1 tables").arg(kMostListed);
    const QString name = textAt(st.s, 0);
    QString why;
    const std::optional<SchemaEntry> e = schemaEntry(d, name, &why);
    if (!why.isEmpty()) return stepFailure(d, SQLITE_ERROR, name, ja);
    if (e && !plainTable(*e)) return notATable(e->name, ja);
    if (e && (textAt(st.s, 1) == QLatin1String("features") || textAt(st.s, 1) == QLatin1String("attributes"))) *layers << e->name.toLower();
    if (textAt(st.s, 1) == QLatin1String("features") && !name.isEmpty() && ++features <= 16 && !toRead->contains(name, Qt::CaseInsensitive))
      *toRead << name;
  }
  if (rc != SQLITE_DONE) return stepFailure(d, rc, QStringLiteral("gpkg_contents"), ja);
  return {};
}

}  // namespace

ReadStop::ReadStop(std::function<bool()> cancelled, qint64 mostMemory)
    : cancelled_(std::move(cancelled)), baseline_(sqlite3_memory_used()), mostMemory_(mostMemory) {}

bool ReadStop::stopNow(long long calls) {
  if (why_ == Why::None && cancelled_ && cancelled_()) why_ = Why::Cancelled;
  if (why_ == Why::None && calls > kMostProgressCalls) why_ = Why::TooLong;
  if (why_ == Why::None && sqlite3_memory_used() - baseline_ > mostMemory_) why_ = Why::TooLarge;
  return why_ != Why::None;
}

QString ReadStop::text(const QString& what, bool ja) const {
  switch (why_) {
    case Why::Cancelled: return tr2(ja, "取り消しました", "Cancelled");
    case Why::TooLarge:
      return tr2(ja, "%1 を読むのに使うメモリが %2 MB を超えます", "reading %1 takes more than %2 MB of memory").arg(what).arg(mostMemory_ >> 20);
    case Why::TooLong:
    case Why::None: break;
  }
  return tr2(ja, "%1 を読み終えられません", "%1 could not be read to its end in time").arg(what);
}

struct WatchedConnections::Watched {
  sqlite3* db;
  int lengthLimit;
  int tempStore;
};

WatchedConnections::WatchedConnections(ReadStop& stop, qint64 valueBytes)
    : watch_(std::make_unique<ReadingWatch>(ReadingWatch{&stop, 0})), valueBytes_(valueBytes) {}

WatchedConnections::~WatchedConnections() { release(); }

namespace {
int pragmaValue(sqlite3* db, const char* sql) {
  Statement st;
  if (sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr) != SQLITE_OK || sqlite3_step(st.s) != SQLITE_ROW) return -1;
  return sqlite3_column_int(st.s, 0);
}
}  // namespace

void WatchedConnections::watch(sqlite3* db) {
  if (!db) return;
  for (const Watched& w : watched_)
    if (w.db == db) return;
  const int store = pragmaValue(db, "PRAGMA temp_store");
  watched_.push_back({db, sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(lengthLimit(valueBytes_))), store});
  sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
  sqlite3_progress_handler(db, kProgressEvery, onProgress, watch_.get());
}

void WatchedConnections::release() {
  for (const Watched& w : watched_) {
    sqlite3_progress_handler(w.db, 0, nullptr, nullptr);
    sqlite3_limit(w.db, SQLITE_LIMIT_LENGTH, w.lengthLimit);
    if (w.tempStore >= 0) {
      const QByteArray pragma = "PRAGMA temp_store = " + QByteArray::number(w.tempStore);
      sqlite3_exec(w.db, pragma.constData(), nullptr, nullptr, nullptr);
    }
  }
  watched_.clear();
}

// SQL as its tokens: runs of blanks gone, one blank kept only between two word characters.
QString sqlTokens(const QString& sql) {
  QString out;
  bool blank = false;
  auto word = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
  for (const QChar c : sql) {
    if (c.isSpace()) {
      blank = true;
      continue;
    }
    if (blank && !out.isEmpty() && word(out.back()) && word(c)) out += QLatin1Char(' ');
    blank = false;
    out += c;
  }
  while (out.endsWith(QLatin1Char(';'))) out.chop(1);
  return out.toLower();
}

namespace {

QString sqlName(const QString& name) {
  QString q = name;
  return q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
}

QString sqlLiteral(const QString& text) {
  QString q = text;
  return q.replace(QLatin1Char('\''), QStringLiteral("''"));
}

// The definitions GDAL gives the triggers of a table's spatial index: those of GDAL 3.6 and
// those of later versions (GeoPackage 1.4), %1 the index, %2 the table, %3 the geometry
// column, %4 the key column (all quoted as names).
const std::map<QString, QString>& spatialIndexTriggers() {
  static const QString box = QStringLiteral("VALUES (NEW.\"%4\",ST_MinX(NEW.\"%3\"), ST_MaxX(NEW.\"%3\"),ST_MinY(NEW.\"%3\"), ST_MaxY(NEW.\"%3\"))");
  static const QString live = QStringLiteral("(NEW.\"%3\" NOTNULL AND NOT ST_IsEmpty(NEW.\"%3\"))");
  static const QString dead = QStringLiteral("(NEW.\"%3\" ISNULL OR ST_IsEmpty(NEW.\"%3\"))");
  static const QString put = QStringLiteral("INSERT OR REPLACE INTO \"%1\" ") + box + QLatin1Char(';');
  static const std::map<QString, QString> all{
      {QStringLiteral("insert"), QStringLiteral("AFTER INSERT ON \"%2\" WHEN (new.\"%3\" NOT NULL AND NOT ST_IsEmpty(NEW.\"%3\")) BEGIN ") + put + QStringLiteral(" END")},
      {QStringLiteral("update1"), QStringLiteral("AFTER UPDATE OF \"%3\" ON \"%2\" WHEN OLD.\"%4\" = NEW.\"%4\" AND ") + live + QStringLiteral(" BEGIN ") + put + QStringLiteral(" END")},
      {QStringLiteral("update2"), QStringLiteral("AFTER UPDATE OF \"%3\" ON \"%2\" WHEN OLD.\"%4\" = NEW.\"%4\" AND ") + dead + QStringLiteral(" BEGIN DELETE FROM \"%1\" WHERE id = OLD.\"%4\"; END")},
      {QStringLiteral("update3"), QStringLiteral("AFTER UPDATE ON \"%2\" WHEN OLD.\"%4\" != NEW.\"%4\" AND ") + live + QStringLiteral(" BEGIN DELETE FROM \"%1\" WHERE id = OLD.\"%4\"; ") + put + QStringLiteral(" END")},
      {QStringLiteral("update4"), QStringLiteral("AFTER UPDATE ON \"%2\" WHEN OLD.\"%4\" != NEW.\"%4\" AND ") + dead + QStringLiteral(" BEGIN DELETE FROM \"%1\" WHERE id IN (OLD.\"%4\", NEW.\"%4\"); END")},
      {QStringLiteral("update5"), QStringLiteral("AFTER UPDATE ON \"%2\" WHEN OLD.\"%4\" != NEW.\"%4\" AND ") + live + QStringLiteral(" BEGIN DELETE FROM \"%1\" WHERE id = OLD.\"%4\"; ") + put + QStringLiteral(" END")},
      {QStringLiteral("update6"), QStringLiteral("AFTER UPDATE OF \"%3\" ON \"%2\" WHEN OLD.\"%4\" = NEW.\"%4\" AND ") + live +
                                      QStringLiteral(" AND (OLD.\"%3\" NOTNULL AND NOT ST_IsEmpty(OLD.\"%3\")) BEGIN UPDATE \"%1\" SET minx = ST_MinX(NEW.\"%3\"), "
                                                     "maxx = ST_MaxX(NEW.\"%3\"),miny = ST_MinY(NEW.\"%3\"), maxy = ST_MaxY(NEW.\"%3\") WHERE id = NEW.\"%4\";END")},
      {QStringLiteral("update7"), QStringLiteral("AFTER UPDATE OF \"%3\" ON \"%2\" WHEN OLD.\"%4\" = NEW.\"%4\" AND ") + live +
                                      QStringLiteral(" AND (OLD.\"%3\" ISNULL OR ST_IsEmpty(OLD.\"%3\")) BEGIN INSERT INTO \"%1\" ") + box + QStringLiteral("; END")},
      {QStringLiteral("delete"), QStringLiteral("AFTER DELETE ON \"%2\" WHEN old.\"%3\" NOT NULL BEGIN DELETE FROM \"%1\" WHERE id = OLD.\"%4\"; END")},
  };
  return all;
}

// The constraints GDAL puts on GeoPackage's tile matrix (%1 the trigger, %2 insert or update).
QString tileMatrixTrigger(const QString& name) {
  static const QRegularExpression form(QStringLiteral("^gpkg_tile_matrix_(zoom_level|matrix_width|matrix_height|pixel_x_size|pixel_y_size)_(insert|update)$"),
                                       QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = form.match(name);
  if (!m.hasMatch()) return {};
  const QString column = m.captured(1).toLower(), op = m.captured(2).toLower();
  const QString when = column == QLatin1String("zoom_level") ? QStringLiteral("(NEW.zoom_level < 0)")
                       : column.startsWith(QLatin1String("matrix_")) ? QStringLiteral("(NEW.%1 < 1)").arg(column)
                                                                      : QStringLiteral("NOT (NEW.%1 > 0)").arg(column);
  const QString bound = column == QLatin1String("zoom_level") ? QStringLiteral("cannot be less than 0")
                        : column.startsWith(QLatin1String("matrix_")) ? QStringLiteral("cannot be less than 1")
                                                                       : QStringLiteral("must be greater than 0");
  const QString on = op == QLatin1String("insert") ? QStringLiteral("INSERT") : QStringLiteral("UPDATE OF ") + column;
  return QStringLiteral("CREATE TRIGGER '%1' BEFORE %2 ON 'gpkg_tile_matrix' FOR EACH ROW BEGIN SELECT RAISE(ABORT, '%3 on table "
                        "''gpkg_tile_matrix'' violates constraint: %4 %5') WHERE %6; END")
      .arg(name, on, op, column, bound, when);
}

// The table's integer key, GDAL's feature id ("" when it has none).
QString keyColumn(sqlite3* db, const QString& table) {
  Statement st;
  if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1) WHERE pk = 1", -1, &st.s, nullptr) != SQLITE_OK) return {};
  bindText(st, 1, table);
  QString key;
  int keys = 0;
  while (sqlite3_step(st.s) == SQLITE_ROW) {
    ++keys;
    if (textAt(st.s, 1).toUpper() == QLatin1String("INTEGER")) key = textAt(st.s, 0);
  }
  return keys == 1 ? key : QString();
}

}  // namespace

bool gdalsOwnTrigger(sqlite3* db, const QString& name, const QString& table, const QString& sql) {
  const QString given = sqlTokens(sql);
  if (table.compare(QLatin1String("gpkg_tile_matrix"), Qt::CaseInsensitive) == 0) {
    const QString own = tileMatrixTrigger(name);
    return !own.isEmpty() && sqlTokens(own) == given;
  }
  const QString count = QStringLiteral("CREATE TRIGGER \"%1\" AFTER %2 ON \"%3\" BEGIN UPDATE gpkg_ogr_contents SET feature_count = "
                                       "feature_count %4 1 WHERE lower(table_name) = lower('%5'); END");
  for (const auto& [op, sign] : {std::pair{"INSERT", "+"}, std::pair{"DELETE", "-"}}) {
    const QString own = QStringLiteral("trigger_%1_feature_count_").arg(QString::fromLatin1(op).toLower()) + table;
    if (name.compare(own, Qt::CaseInsensitive) == 0 && given == sqlTokens(count.arg(sqlName(own), QLatin1String(op), sqlName(table), QLatin1String(sign), sqlLiteral(table))))
      return true;
  }
  const QString prefix = QStringLiteral("rtree_") + table + QLatin1Char('_');
  const qsizetype cut = name.lastIndexOf(QLatin1Char('_'));
  if (!name.startsWith(prefix, Qt::CaseInsensitive) || cut <= prefix.size()) return false;
  const auto form = spatialIndexTriggers().find(name.mid(cut + 1).toLower());
  if (form == spatialIndexTriggers().end()) return false;
  const QString index = name.left(cut), column = name.mid(prefix.size(), cut - prefix.size()), key = keyColumn(db, table);
  if (key.isEmpty()) return false;
  const QString own = QStringLiteral("CREATE TRIGGER \"%1\" ").arg(sqlName(name)) +
                      QString(form->second).arg(sqlName(index), sqlName(table), sqlName(column), sqlName(key));
  return sqlTokens(own) == given;
}

namespace {

// GeoPackage's own tables as GDAL makes them (3.6): it writes rows into them as it writes a
// layer, so a CHECK, a DEFAULT or a collation of another definition would run within its writes.
const std::map<QString, QString>& gdalsTables() {
  static const std::map<QString, QString> all{
      {QStringLiteral("gpkg_spatial_ref_sys"),
       QStringLiteral("CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL,srs_id INTEGER NOT NULL PRIMARY KEY,organization TEXT NOT "
                      "NULL,organization_coordsys_id INTEGER NOT NULL,definition  TEXT NOT NULL,description TEXT)")},
      {QStringLiteral("gpkg_contents"),
       QStringLiteral("CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY,data_type TEXT NOT NULL,identifier TEXT UNIQUE,"
                      "description TEXT DEFAULT '',last_change DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),min_x "
                      "DOUBLE, min_y DOUBLE,max_x DOUBLE, max_y DOUBLE,srs_id INTEGER,CONSTRAINT fk_gc_r_srs_id FOREIGN KEY (srs_id) "
                      "REFERENCES gpkg_spatial_ref_sys(srs_id))")},
      {QStringLiteral("gpkg_ogr_contents"),
       QStringLiteral("CREATE TABLE gpkg_ogr_contents(table_name TEXT NOT NULL PRIMARY KEY,feature_count INTEGER DEFAULT NULL)")},
      {QStringLiteral("gpkg_geometry_columns"),
       QStringLiteral("CREATE TABLE gpkg_geometry_columns (table_name TEXT NOT NULL,column_name TEXT NOT NULL,geometry_type_name TEXT NOT "
                      "NULL,srs_id INTEGER NOT NULL,z TINYINT NOT NULL,m TINYINT NOT NULL,CONSTRAINT pk_geom_cols PRIMARY KEY "
                      "(table_name, column_name),CONSTRAINT uk_gc_table_name UNIQUE (table_name),CONSTRAINT fk_gc_tn FOREIGN KEY "
                      "(table_name) REFERENCES gpkg_contents(table_name),CONSTRAINT fk_gc_srs FOREIGN KEY (srs_id) REFERENCES "
                      "gpkg_spatial_ref_sys (srs_id))")},
      {QStringLiteral("gpkg_tile_matrix_set"),
       QStringLiteral("CREATE TABLE gpkg_tile_matrix_set (table_name TEXT NOT NULL PRIMARY KEY,srs_id INTEGER NOT NULL,min_x DOUBLE NOT "
                      "NULL,min_y DOUBLE NOT NULL,max_x DOUBLE NOT NULL,max_y DOUBLE NOT NULL,CONSTRAINT fk_gtms_table_name FOREIGN KEY "
                      "(table_name) REFERENCES gpkg_contents(table_name),CONSTRAINT fk_gtms_srs FOREIGN KEY (srs_id) REFERENCES "
                      "gpkg_spatial_ref_sys (srs_id))")},
      {QStringLiteral("gpkg_tile_matrix"),
       QStringLiteral("CREATE TABLE gpkg_tile_matrix (table_name TEXT NOT NULL,zoom_level INTEGER NOT NULL,matrix_width INTEGER NOT "
                      "NULL,matrix_height INTEGER NOT NULL,tile_width INTEGER NOT NULL,tile_height INTEGER NOT NULL,pixel_x_size DOUBLE "
                      "NOT NULL,pixel_y_size DOUBLE NOT NULL,CONSTRAINT pk_ttm PRIMARY KEY (table_name, zoom_level),CONSTRAINT "
                      "fk_tmm_table_name FOREIGN KEY (table_name) REFERENCES gpkg_contents(table_name))")},
      {QStringLiteral("gpkg_extensions"),
       QStringLiteral("CREATE TABLE gpkg_extensions (table_name TEXT,column_name TEXT,extension_name TEXT NOT NULL,definition TEXT NOT "
                      "NULL,scope TEXT NOT NULL,CONSTRAINT ge_tce UNIQUE (table_name, column_name, extension_name))")},
  };
  return all;
}

// The tables SQLite's R-tree keeps for an index, by the end of their names.
const std::map<QString, QString>& rtreeShadowTables() {
  static const std::map<QString, QString> all{
      {QStringLiteral("_node"), QStringLiteral("CREATE TABLE \"%1\"(nodeno INTEGER PRIMARY KEY,data)")},
      {QStringLiteral("_rowid"), QStringLiteral("CREATE TABLE \"%1\"(rowid INTEGER PRIMARY KEY,nodeno)")},
      {QStringLiteral("_parent"), QStringLiteral("CREATE TABLE \"%1\"(nodeno INTEGER PRIMARY KEY,parentnode)")},
  };
  return all;
}

}  // namespace

bool gdalWritesInto(const QString& table) {
  static const QRegularExpression own(QStringLiteral("^(gpkg_|gpkgext_|rtree_)|^layer_styles$"), QRegularExpression::CaseInsensitiveOption);
  return own.match(table).hasMatch();
}

QString gdalsTableProblem(const QString& name, const QString& sql, bool ja) {
  const QString given = sqlTokens(sql), lower = name.toLower();
  const QString otherwise = tr2(ja, "GDAL の作るものと違う定義の表 %1 (制約か既定値)", "the table %1, defined otherwise than GDAL makes it "
                                                                           "(a constraint or a default)")
                                .arg(name);
  if (const auto own = gdalsTables().find(lower); own != gdalsTables().end()) return given == sqlTokens(own->second) ? QString() : otherwise;
  if (lower == QLatin1String("layer_styles")) {
    // As GDAL makes an attribute layer: its key (the export names it id), then plain columns of a type each.
    static const QRegularExpression plain(QStringLiteral("^create table ?\"layer_styles\"\\(\"[a-z_]+\" ?integer primary key autoincrement not null"
                                                         "(,\"[a-z_]+\" ?[a-z]+(\\(\\d+\\))?)*\\)$"));
    return plain.match(given).hasMatch() ? QString() : otherwise;
  }
  if (lower.startsWith(QLatin1String("rtree_")))
    for (const auto& [end, form] : rtreeShadowTables())
      if (lower.endsWith(end)) return given == sqlTokens(form.arg(sqlName(name))) ? QString() : otherwise;
  return {};
}

bool ownTrigger(sqlite3* db, const QString& name, const QString& table, const QString& sql) {
  // The program's own triggers (the record of edits) by their whole definitions too.
  return gdalsOwnTrigger(db, name, table, sql) || isEditLogTrigger(name, table, sql);
}

QString sqlOfItsOwn(sqlite3* db, const QString& name, const QString& type, const QString& sql, bool ja, int* failed) {
  if (type == QLatin1String("view")) return tr2(ja, "ビュー %1", "the view %1").arg(name);
  static const QRegularExpression virtualTable(QStringLiteral("^\\s*CREATE\\s+VIRTUAL\\s"), QRegularExpression::CaseInsensitiveOption);
  if (virtualTable.match(sql).hasMatch()) {
    const QString index = QStringLiteral("CREATE VIRTUAL TABLE \"%1\" USING rtree(id, minx, maxx, miny, maxy)").arg(sqlName(name));
    if (name.startsWith(QLatin1String("rtree_")) && sqlTokens(sql) == sqlTokens(index)) return {};
    return tr2(ja, "仮想表 %1", "the virtual table %1").arg(name);
  }
  Statement st;
  auto unread = [&](int rc) {
    if (failed && systemFailure(rc)) *failed = rc;
    return tr2(ja, "読めない表 %1", "the table %1, which cannot be read").arg(name);
  };
  if (const int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM pragma_table_xinfo(?1) WHERE hidden != 0", -1, &st.s, nullptr); rc != SQLITE_OK)
    return unread(rc);
  bindText(st, 1, name);
  if (const int rc = sqlite3_step(st.s); rc != SQLITE_ROW) return unread(rc);
  if (sqlite3_column_int(st.s, 0) > 0) return tr2(ja, "生成列のある表 %1", "the table %1 with generated columns").arg(name);
  return {};
}

namespace {

QString lookAtPackage(Db& d, const GpkgReadJob& job, ReadStop& stop, PackageCheck* out) {
  const bool ja = job.japanese;
  QString why;
  if (!openGuarded(d, job.path, job.bounds.valueBytes, stop, &why)) return why;
  if (const QString own = ownTablesProblem(d, job); !own.isEmpty()) return own;
  Tally tally;
  QStringList all = job.tables;
  if (const QString listed = listedTables(d, job, &all, &out->layers); !listed.isEmpty()) return listed;
  for (const QString& name : all) {
    const std::optional<SchemaEntry> e = schemaEntry(d, name, &why);
    if (!why.isEmpty()) return stepFailure(d, SQLITE_ERROR, name, ja);
    if (!e) continue;
    if (!plainTable(*e)) return notATable(e->name, ja);
    // A package whose tables would run SQL of their own is refused before anything is read.
    bool logged = false;
    if (const QString foreign = foreignTriggers(d, e->name, ja, &logged); !foreign.isEmpty()) return foreign;
    if (logged) out->logged << e->name;
    tally.problems = &out->geometryProblems[e->name.toLower()];
    if (const QString walked = walkTable(d, e->name, job.bounds, ja, tally); !walked.isEmpty()) return walked;
    out->present << e->name;
  }
  return {};
}

}  // namespace

QString checkPackage(const GpkgReadJob& job, ReadStop& stop, PackageCheck* out) {
  Db d;
  const QString why = lookAtPackage(d, job, stop, out);
  out->systemFailure = !why.isEmpty() && systemFailure(d.failure);
  return why;
}

}  // namespace vantrel::gis
