#include "gis/ogr/gpkg_guard.h"

#include "state/bilingual.h"

#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace vantrel::gis {
namespace {

// Virtual machine steps one statement may take before it is stopped (a count of rows is a
// few steps a row): no schema of a package makes a statement of ours run for ever.
constexpr int kProgressEvery = 10000;
constexpr long long kMostProgressCalls = 200000;  // 2e9 steps

struct Db {
  sqlite3* db = nullptr;
  long long progress = 0;
  ~Db() { sqlite3_close_v2(db); }
  QString error() const { return QString::fromUtf8(sqlite3_errmsg(db)); }
};

struct Statement {
  sqlite3_stmt* s = nullptr;
  ~Statement() { sqlite3_finalize(s); }
};

int stopLongStatements(void* data) {
  auto* db = static_cast<Db*>(data);
  return ++db->progress > kMostProgressCalls ? 1 : 0;
}

// A connection on which nothing of the package's own SQL can run: triggers and views are
// off, functions its schema names are not trusted, and no value longer than `valueBytes`
// is ever made.
bool openGuarded(Db& d, const QString& path, bool write, qint64 valueBytes, QString* why) {
  const QByteArray name = QFile::encodeName(path);
  const int flags = (write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(name.constData(), &d.db, flags, nullptr) != SQLITE_OK) {
    *why = d.db ? d.error() : QStringLiteral("out of memory");
    return false;
  }
  int got = -1;
  bool ok = sqlite3_db_config(d.db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &got) == SQLITE_OK && got == 0;
  ok = ok && sqlite3_db_config(d.db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &got) == SQLITE_OK && got == 0;
  ok = ok && sqlite3_db_config(d.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &got) == SQLITE_OK && got == 0;
  ok = ok && sqlite3_db_config(d.db, SQLITE_DBCONFIG_DEFENSIVE, 1, &got) == SQLITE_OK && got == 1;
  if (!ok) {
    *why = QStringLiteral("SQLite cannot be told to run none of the file's SQL");
    return false;
  }
  // Never below a megabyte: the statements' own texts are held to it too. The bound itself is
  // checked value by value where it is smaller.
  sqlite3_limit(d.db, SQLITE_LIMIT_LENGTH, static_cast<int>(std::clamp<qint64>(valueBytes, 1 << 20, 1'000'000'000)));
  sqlite3_progress_handler(d.db, kProgressEvery, stopLongStatements, &d);
  return true;
}

bool prepare(Db& d, const QString& sql, Statement& st) {
  d.progress = 0;
  const QByteArray text = sql.toUtf8();
  return sqlite3_prepare_v2(d.db, text.constData(), static_cast<int>(text.size()), &st.s, nullptr) == SQLITE_OK;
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
  const QByteArray n = name.toUtf8();
  sqlite3_bind_text(st.s, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(st.s);
  if (rc == SQLITE_ROW) return SchemaEntry{textAt(st.s, 0), textAt(st.s, 1), textAt(st.s, 2)};
  if (rc != SQLITE_DONE) *why = d.error();
  return std::nullopt;
}

bool plainTable(const SchemaEntry& e) {
  static const QRegularExpression create(QStringLiteral("^\\s*CREATE\\s+TABLE\\s"), QRegularExpression::CaseInsensitiveOption);
  return e.type == QLatin1String("table") && create.match(e.sql).hasMatch();
}

struct Column {
  QString name, type;
  bool key = false;
};

std::vector<Column> columnsOf(Db& d, const QString& table, QString* why) {
  std::vector<Column> out;
  Statement st;
  if (!prepare(d, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1)"), st)) {
    *why = d.error();
    return out;
  }
  const QByteArray n = table.toUtf8();
  sqlite3_bind_text(st.s, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) out.push_back({textAt(st.s, 0), textAt(st.s, 1).toUpper(), sqlite3_column_int(st.s, 2) == 1});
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
    return d.error();
  const QByteArray n = table.toUtf8();
  sqlite3_bind_text(st.s, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
  QStringList foreign;
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW)
    if (const QString trigger = textAt(st.s, 0); !gdalsOwnTrigger(trigger, table)) foreign << trigger;
  if (rc != SQLITE_DONE) return d.error();
  if (foreign.isEmpty()) return {};
  return tr2(ja, "%1 にこのプログラムのものでないトリガーがあります: %2", "%1 carries triggers the program did not make: %2")
      .arg(table, foreign.join(QStringLiteral(", ")));
}

}  // namespace

QString checkTablesToRead(const QString& path, const QStringList& names, const GpkgReadBounds& bounds, bool japanese,
                          QStringList* present) {
  Db d;
  QString why;
  if (!openGuarded(d, path, false, bounds.valueBytes, &why)) return why;
  qint64 total = 0;
  // A layer renamed in a GIS keeps its features: the feature tables the package lists are
  // read too (a few at most), checked as the tables of our own names are.
  QStringList all = names;
  {
    Statement list;
    if (prepare(d, QStringLiteral("SELECT table_name FROM gpkg_contents WHERE data_type = 'features' LIMIT 16"), list)) {
      while (sqlite3_step(list.s) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(list.s, 0));
        const QString name = text ? QString::fromUtf8(text) : QString();
        if (!name.isEmpty() && !all.contains(name, Qt::CaseInsensitive)) all << name;
      }
    }
  }
  for (const QString& name : all) {
    const std::optional<SchemaEntry> e = schemaEntry(d, name, &why);
    if (!why.isEmpty()) return why;
    if (!e) continue;
    if (!plainTable(*e))
      return tr2(japanese, "%1 は表ではありません (ビューか仮想表です)", "%1 is not a table (a view or a virtual table)").arg(e->name);
    // What the import reads it writes back: a package whose tables would run SQL of their
    // own is refused before anything changes.
    if (const QString foreign = foreignTriggers(d, e->name, japanese); !foreign.isEmpty()) return foreign;
    const std::vector<Column> columns = columnsOf(d, e->name, &why);
    if (!why.isEmpty()) return why;
    // Every value of every row as stored, one row at a time: the bounds are checked before
    // GDAL reads the table whole.
    QStringList lengths;
    for (const Column& c : columns) lengths << QStringLiteral("coalesce(length(CAST(%1 AS BLOB)), 0)").arg(quoted(c.name));
    Statement st;
    if (!prepare(d, QStringLiteral("SELECT %1 FROM %2").arg(lengths.isEmpty() ? QStringLiteral("0") : lengths.join(QStringLiteral(", ")),
                                                           quoted(e->name)),
                 st))
      return d.error();
    const int width = sqlite3_column_count(st.s);
    qint64 rows = 0;
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
      if (++rows > bounds.features)
        return tr2(japanese, "%1 の行が %2 を超えます", "%1 holds more than %2 rows").arg(e->name).arg(bounds.features);
      for (int i = 0; i < width; ++i) {
        const qint64 bytes = sqlite3_column_int64(st.s, i);
        if (bytes > bounds.valueBytes) {
          rc = SQLITE_TOOBIG;
          break;
        }
        total += bytes;
      }
      if (rc == SQLITE_TOOBIG) break;
      if (total > bounds.totalBytes)
        return tr2(japanese, "%1 までの表の内容が %2 バイトを超えます", "the tables up to %1 hold more than %2 bytes")
            .arg(e->name)
            .arg(bounds.totalBytes);
    }
    if (rc == SQLITE_TOOBIG || sqlite3_errcode(d.db) == SQLITE_TOOBIG)
      return tr2(japanese, "%1 に %2 バイトを超える値があります", "%1 holds a value longer than %2 bytes").arg(e->name).arg(bounds.valueBytes);
    if (rc == SQLITE_INTERRUPT)
      return tr2(japanese, "%1 を読み終えられません", "%1 could not be read to its end in time").arg(e->name);
    if (rc != SQLITE_DONE) return d.error();
    *present << e->name;
  }
  return {};
}

namespace {

bool isReal(const QString& type) {
  return type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB"));
}
bool isInteger(const QString& type) { return type.contains(QLatin1String("INT")) || type == QLatin1String("BOOLEAN"); }

bool execute(Db& d, const char* sql) { return sqlite3_exec(d.db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

}  // namespace

bool writeRowsGuarded(const GpkgWriteJob& job, QString* detail) {
  Db d;
  const bool ja = job.japanese;
  if (!openGuarded(d, job.path, true, 1'000'000'000, detail)) return false;
  if (!execute(d, "BEGIN IMMEDIATE")) {
    *detail = d.error();
    return false;
  }
  auto fail = [&](const QString& why) {
    *detail = why;
    execute(d, "ROLLBACK");
    return false;
  };
  for (const GpkgTableWrite& t : job.tables) {
    const QString name = QString::fromUtf8(t.table);
    QString why;
    const std::optional<SchemaEntry> e = schemaEntry(d, name, &why);
    if (!why.isEmpty()) return fail(why);
    if (!e) return fail(tr2(ja, "表 %1 がありません", "no table %1").arg(name));
    if (!plainTable(*e))
      return fail(tr2(ja, "%1 は表ではありません (ビューか仮想表です)", "%1 is not a table (a view or a virtual table)").arg(e->name));
    if (const QString foreign = foreignTriggers(d, e->name, ja); !foreign.isEmpty()) return fail(foreign);
    const std::vector<Column> columns = columnsOf(d, e->name, &why);
    if (!why.isEmpty()) return fail(why);
    const Column* key = nullptr;
    for (const Column& c : columns)
      if (c.key) key = &c;
    bool inserted = false;
    for (const GpkgRow& r : t.rows) {
      std::vector<std::pair<const Column*, const std::optional<QString>*>> set;
      for (const auto& [field, value] : r.values)
        for (const Column& c : columns)
          if (!c.key && c.name.compare(QString::fromUtf8(field), Qt::CaseInsensitive) == 0) set.emplace_back(&c, &value);
      QStringList names;
      for (const auto& s : set) names << quoted(s.first->name);
      QString sql;
      if (r.fid >= 0) {
        if (!key) return fail(tr2(ja, "%1 に主キーがありません", "%1 has no primary key").arg(e->name));
        if (set.empty()) continue;
        QStringList assign;
        for (int i = 0; i < names.size(); ++i) assign << names[i] + QStringLiteral(" = ?%1").arg(i + 1);
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?%4").arg(quoted(e->name), assign.join(QStringLiteral(", ")), quoted(key->name)).arg(set.size() + 1);
      } else {
        QStringList marks;
        for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?%1").arg(i + 1);
        sql = set.empty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(e->name))
                          : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(quoted(e->name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        inserted = true;
      }
      Statement st;
      if (!prepare(d, sql, st)) return fail(d.error());
      for (size_t i = 0; i < set.size(); ++i) {
        const int at = static_cast<int>(i) + 1;
        const std::optional<QString>& v = *set[i].second;
        if (!v) {
          sqlite3_bind_null(st.s, at);
        } else if (isReal(set[i].first->type)) {
          sqlite3_bind_double(st.s, at, v->toDouble());
        } else if (isInteger(set[i].first->type)) {
          sqlite3_bind_int64(st.s, at, v->toLongLong());
        } else {
          const QByteArray b = v->toUtf8();
          sqlite3_bind_text(st.s, at, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        }
      }
      if (r.fid >= 0) sqlite3_bind_int64(st.s, static_cast<int>(set.size()) + 1, r.fid);
      if (sqlite3_step(st.s) != SQLITE_DONE) return fail(d.error());
      if (r.fid >= 0 && sqlite3_changes(d.db) != 1)
        return fail(tr2(ja, "%1 に行 %2 がありません", "%1 has no row %2").arg(e->name).arg(r.fid));
    }
    // What GDAL's triggers would have kept: the table's time of change, and its count of
    // features (left for GDAL to count again) when rows were added.
    struct Bookkeeping {
      const char* table;
      const char* sql;
      bool always;
    };
    for (const Bookkeeping& b :
         {Bookkeeping{"gpkg_contents", "UPDATE gpkg_contents SET last_change = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE table_name = ?1 COLLATE NOCASE", true},
          Bookkeeping{"gpkg_ogr_contents", "UPDATE gpkg_ogr_contents SET feature_count = NULL WHERE table_name = ?1 COLLATE NOCASE", false}}) {
      if (!b.always && !inserted) continue;
      const std::optional<SchemaEntry> there = schemaEntry(d, QString::fromLatin1(b.table), &why);
      if (!why.isEmpty()) return fail(why);
      if (!there) continue;
      Statement st;
      if (!prepare(d, QString::fromLatin1(b.sql), st)) return fail(d.error());
      const QByteArray n = e->name.toUtf8();
      sqlite3_bind_text(st.s, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(st.s) != SQLITE_DONE) return fail(d.error());
    }
  }
  if (!execute(d, "COMMIT")) return fail(d.error());
  return true;
}

}  // namespace vantrel::gis
