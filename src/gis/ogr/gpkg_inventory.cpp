#include "gis/ogr/gpkg_inventory.h"
#include "gis/ogr/gpkg_guard.h"
#include "gis/ogr/edit_log.h"

#include <QFile>
#include <QRegularExpression>

#include <optional>

#include <sqlite3.h>

namespace vantrel::gis {
namespace {

// Steps one statement may take before it is stopped, and rows read of a table: a package's
// schema cannot make our reading run for ever or take the memory.
constexpr int kProgressEvery = 10000;
constexpr long long kMostProgressCalls = 200000;
constexpr int kMostRows = 100000;

struct Db {
  sqlite3* db = nullptr;
  long long progress = 0;
  int failure = SQLITE_OK;  // the first call that failed, as SQLite gave it
  void note(int rc) {
    if (failure == SQLITE_OK && rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
      failure = rc == SQLITE_ERROR && db ? sqlite3_extended_errcode(db) : rc;
  }
  ~Db() {
    if (db) sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_close_v2(db);
  }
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

// Triggers and views off, the schema's functions untrusted, values within a megabyte.
bool open(Db& d, const QString& path, bool write, QString* why) {
  const QByteArray name = QFile::encodeName(path);
  const int flags = (write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  if (const int rc = sqlite3_open_v2(name.constData(), &d.db, flags, nullptr); rc != SQLITE_OK) {
    d.note(rc);
    *why = d.db ? d.error() : QStringLiteral("out of memory");
    return false;
  }
  const bool ok = runNoneOfTheFilesSql(d.db);
  if (!ok) {
    *why = QStringLiteral("SQLite cannot be told to run none of the file's SQL");
    return false;
  }
  sqlite3_limit(d.db, SQLITE_LIMIT_LENGTH, 1 << 20);
  sqlite3_progress_handler(d.db, kProgressEvery, stopLongStatements, &d);
  return true;
}

QString textAt(sqlite3_stmt* s, int column) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return t ? QString::fromUtf8(t, sqlite3_column_bytes(s, column)) : QString();
}

// Runs `sql`, giving each row to `row`; false and why when it fails or holds too many rows.
template <typename Row>
bool each(Db& d, const char* sql, QString* why, Row&& row) {
  Statement st;
  d.progress = 0;
  if (const int rc = sqlite3_prepare_v2(d.db, sql, -1, &st.s, nullptr); rc != SQLITE_OK) {
    d.note(rc);
    *why = d.error();
    return false;
  }
  int rc, rows = 0;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    if (++rows > kMostRows) {
      *why = QStringLiteral("more than %1 rows in the package's list").arg(kMostRows);
      return false;
    }
    row(st.s);
  }
  d.note(rc);
  if (rc != SQLITE_DONE) *why = d.error();
  return rc == SQLITE_DONE;
}

// Whether the table `table` is there (as SQLite compares names); none when the look failed.
std::optional<bool> exists(Db& d, const char* table, QString* why) {
  bool found = false;
  const QByteArray sql = QByteArrayLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '") + table + "' COLLATE NOCASE";
  if (!each(d, sql.constData(), why, [&](sqlite3_stmt*) { found = true; })) return std::nullopt;
  return found;
}

// The name a CREATE statement gives what it makes, as SQLite reads it; "" when it cannot be
// told (a name in another schema among them).
QString definedName(const QString& sql) {
  static const QRegularExpression head(
      QStringLiteral("^\\s*CREATE\\s+(?:TEMP\\s+|TEMPORARY\\s+)?(?:UNIQUE\\s+)?(?:VIRTUAL\\s+)?(?:TABLE|VIEW|TRIGGER|INDEX)\\s+"
                     "(?:IF\\s+NOT\\s+EXISTS\\s+)?(?:\"((?:[^\"]|\"\")*)\"|'((?:[^']|'')*)'|\\[([^\\]]*)\\]|`((?:[^`]|``)*)`|([^\\s(.\"'`\\[]+))"
                     "(\\s*\\.)?"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = head.match(sql);
  if (!m.hasMatch() || m.capturedLength(6) > 0) return {};
  static const char* const doubled[] = {"\"\"", "''", nullptr, "``"};
  for (int i = 1; i <= 5; ++i) {
    if (!m.hasCaptured(i)) continue;
    QString name = m.captured(i);
    if (i <= 4 && doubled[i - 1]) name.replace(QLatin1String(doubled[i - 1]), QString(QLatin1Char(doubled[i - 1][0])));
    return name;
  }
  return {};
}

// GDAL's and the GeoPackage's own tables, which every package has.
bool infrastructure(const QString& name) {
  static const QRegularExpression own(QStringLiteral("^(gpkg_|gpkgext_|sqlite_|rtree_)|^(layer_styles|ogr_empty_table)$"),
                                      QRegularExpression::CaseInsensitiveOption);
  return own.match(name).hasMatch();
}

}  // namespace

namespace {

bool inventory(Db& d, const QString& path, GpkgInventory& out, QString* why, bool japanese) {
  if (!open(d, path, false, why)) return false;
  // A file without GeoPackage's own tables is not a package GDAL could write into.
  for (const char* needed : {"gpkg_contents", "gpkg_geometry_columns", "gpkg_spatial_ref_sys"}) {
    const std::optional<bool> there = exists(d, needed, why);
    if (!there) return false;
    if (!*there) {
      *why = QStringLiteral("%1 is missing (this is not a GeoPackage)").arg(QLatin1String(needed));
      return false;
    }
  }
  const std::optional<bool> styled = exists(d, "layer_styles", why);
  if (!styled) return false;
  // Every definition is looked at, GDAL's own tables' too: GDAL reads and writes those.
  if (!each(d, "SELECT name, type, sql FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY name", why, [&](sqlite3_stmt* s) {
        const QString name = textAt(s, 0), type = textAt(s, 1);
        int failed = SQLITE_OK;
        const QString own = sqlOfItsOwn(d.db, name, type, textAt(s, 2), japanese, &failed);
        if (failed != SQLITE_OK) d.note(failed);
        else if (!own.isEmpty()) out.foreignDefinitions << own;
        else if (type == QLatin1String("table") && gdalWritesInto(name))
          if (const QString table = gdalsTableProblem(name, textAt(s, 2), japanese); !table.isEmpty()) out.foreignDefinitions << table;
        if (!infrastructure(name)) out.tables.push_back({name, type, {}, {}});
      }))
    return false;
  // A look at a table that failed is no verdict on it.
  if (d.failure != SQLITE_OK) {
    *why = d.error();
    return false;
  }
  if (!each(d, "SELECT table_name, data_type, last_change FROM gpkg_contents", why, [&](sqlite3_stmt* s) {
        const QString name = textAt(s, 0);
        for (GpkgInventory::Table& t : out.tables)
          if (t.name.compare(name, Qt::CaseInsensitive) == 0) t.dataType = textAt(s, 1), t.lastChange = textAt(s, 2);
      }))
    return false;
  if (*styled &&
      !each(d, "SELECT f_table_name, styleName, description, useAsDefault, update_time FROM layer_styles", why,
            [&](sqlite3_stmt* s) {
              out.styles.push_back({textAt(s, 0), textAt(s, 1), textAt(s, 2), textAt(s, 4), sqlite3_column_int(s, 3) != 0});
            }))
    return false;
  // An index of the user's on a table GDAL writes into: its expressions run at each row written.
  if (!each(d, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name", why, [&](sqlite3_stmt* s) {
        if (gdalWritesInto(textAt(s, 1)))
          out.foreignDefinitions << (japanese ? QStringLiteral("%2 の索引 %1") : QStringLiteral("the index %1 on %2")).arg(textAt(s, 0), textAt(s, 1));
      }))
    return false;
  // An entry whose name is not the one its definition gives: dropping it by either name would
  // leave its row, which SQLite reads again at the next opening.
  if (!each(d, "SELECT name, type, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name", why, [&](sqlite3_stmt* s) {
        const QString name = textAt(s, 0);
        if (definedName(textAt(s, 2)) != name)
          out.foreignDefinitions << (japanese ? QStringLiteral("定義と名前の違う %1 %2") : QStringLiteral("the %1 %2, named otherwise in its definition"))
                                        .arg(textAt(s, 1), name);
      }))
    return false;
  // A trigger is GDAL's own by its whole definition on its table, never by its name.
  return each(d, "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name", why, [&](sqlite3_stmt* s) {
    const QString name = textAt(s, 0);
    if (!ownTrigger(d.db, name, textAt(s, 1), textAt(s, 2))) out.foreignTriggers << name;
  });
}

}  // namespace

bool readInventory(const QString& path, GpkgInventory& out, QString* why, bool japanese) {
  Db d;
  out = {};
  if (inventory(d, path, out, why, japanese)) return true;
  out.systemFailure = systemFailure(d.failure);
  return false;
}

bool dropTriggers(const QString& path, const QStringList& triggers, QString* why) {
  if (triggers.isEmpty()) return true;
  Db d;
  if (!open(d, path, true, why)) return false;
  for (const QString& t : triggers) {
    QString quoted = t;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const QByteArray sql = "DROP TRIGGER IF EXISTS \"" + quoted.toUtf8() + '"';
    d.progress = 0;
    if (sqlite3_exec(d.db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      *why = d.error();
      return false;
    }
  }
  return true;
}

}  // namespace vantrel::gis
