#include "gis/ogr/gpkg_guard.h"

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

// One connection's count of steps under a stop.
struct Watch {
  ReadStop* stop = nullptr;
  long long calls = 0;
};

int onProgress(void* data) {
  auto* w = static_cast<Watch*>(data);
  return w->stop->stopNow(++w->calls) ? 1 : 0;
}

struct Db {
  sqlite3* db = nullptr;
  Watch watch;
  qint64 valueBytes = 0;
  ~Db() { sqlite3_close_v2(db); }
  QString error() const { return QString::fromUtf8(sqlite3_errmsg(db)); }
};

struct Statement {
  sqlite3_stmt* s = nullptr;
  ~Statement() { sqlite3_finalize(s); }
};

qint64 lengthLimit(qint64 valueBytes) { return std::clamp<qint64>(valueBytes, 1 << 20, 1'000'000'000); }

}  // namespace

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
  if (sqlite3_open_v2(name.constData(), &d.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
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
  return sqlite3_prepare_v2(d.db, text.constData(), static_cast<int>(text.size()), &st.s, nullptr) == SQLITE_OK;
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
  if (rc != SQLITE_DONE) *why = d.error();
  return out;
}

// The triggers GDAL itself keeps on a table of a GeoPackage (its spatial index and its
// count of features). They run on none of our connections either.
bool gdalsOwnTrigger(const QString& trigger, const QString& table) {
  const QString t = QRegularExpression::escape(table);
  const QRegularExpression own(QStringLiteral("^(rtree_%1_.+_(insert|update[1-7]|delete)|trigger_(insert|delete)_feature_count_%1)$").arg(t),
                               QRegularExpression::CaseInsensitiveOption);
  return own.match(trigger).hasMatch();
}

// "" when `table` carries no trigger but GDAL's own, else a refusal naming the others.
QString foreignTriggers(Db& d, const QString& table, bool ja) {
  Statement st;
  if (!prepare(d, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE"), st))
    return stepFailure(d, SQLITE_ERROR, table, ja);
  bindText(st, 1, table);
  QStringList foreign;
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW)
    if (const QString trigger = textAt(st.s, 0); !gdalsOwnTrigger(trigger, table)) foreign << trigger;
  if (rc != SQLITE_DONE) return stepFailure(d, rc, table, ja);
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
    if (rc != SQLITE_DONE) *why = d.error();
    return std::nullopt;
  }
  static const QRegularExpression geographic(QStringLiteral("^\\s*(GEOGCS|GEOGCRS|GEOGRAPHICCRS)\\b"), QRegularExpression::CaseInsensitiveOption);
  return std::make_pair(textAt(st.s, 0), geographic.match(textAt(st.s, 1)).hasMatch());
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
    items << QStringLiteral("coalesce(length(CAST(%1 AS BLOB)), 0)").arg(quoted(c.name));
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
    for (int i = 0; i < lengths; ++i) {
      const qint64 bytes = sqlite3_column_int64(st.s, i);
      if (bytes > bounds.valueBytes)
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
  for (const SchemaEntry& e : own)
    if (const QString why = walkTable(d, e.name, GpkgReadBounds{}, ja, tally); !why.isEmpty()) return why;
  return {};
}

// The tables GeoPackage lists, each a plain table; the feature tables among them (a layer
// renamed in a GIS keeps its features: a few at most) are read besides the job's own names.
QString listedTables(Db& d, const GpkgReadJob& job, QStringList* toRead) {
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

namespace {
thread_local Watch* t_watch = nullptr;
thread_local qint64 t_valueBytes = 0;

void watchOne(sqlite3* db) {
  if (!db || !t_watch) return;
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(lengthLimit(t_valueBytes)));
  sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
  sqlite3_progress_handler(db, kProgressEvery, onProgress, t_watch);
}

int onConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
  watchOne(db);
  return SQLITE_OK;
}
}  // namespace

// Registered for each reading: GDAL clears SQLite's automatic extensions as it closes a dataset.
WatchedConnections::WatchedConnections(ReadStop& stop, qint64 valueBytes) {
  t_watch = new Watch{&stop, 0};
  t_valueBytes = valueBytes;
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(&onConnection));
}

WatchedConnections::~WatchedConnections() {
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&onConnection));
  delete t_watch;
  t_watch = nullptr;
}

void WatchedConnections::watch(sqlite3* db) { watchOne(db); }

QString checkPackage(const GpkgReadJob& job, ReadStop& stop, PackageCheck* out) {
  const bool ja = job.japanese;
  Db d;
  QString why;
  if (!openGuarded(d, job.path, job.bounds.valueBytes, stop, &why)) return why;
  if (const QString own = ownTablesProblem(d, job); !own.isEmpty()) return own;
  Tally tally;
  QStringList all = job.tables;
  if (const QString listed = listedTables(d, job, &all); !listed.isEmpty()) return listed;
  for (const QString& name : all) {
    const std::optional<SchemaEntry> e = schemaEntry(d, name, &why);
    if (!why.isEmpty()) return stepFailure(d, SQLITE_ERROR, name, ja);
    if (!e) continue;
    if (!plainTable(*e)) return notATable(e->name, ja);
    // A package whose tables would run SQL of their own is refused before anything is read.
    if (const QString foreign = foreignTriggers(d, e->name, ja); !foreign.isEmpty()) return foreign;
    tally.problems = &out->geometryProblems[e->name.toLower()];
    if (const QString walked = walkTable(d, e->name, job.bounds, ja, tally); !walked.isEmpty()) return walked;
    out->present << e->name;
  }
  return {};
}

}  // namespace vantrel::gis
