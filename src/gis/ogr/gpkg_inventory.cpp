#include "gis/ogr/gpkg_inventory.h"
#include "gis/ogr/gpkg_guard.h"
#include "gis/ogr/edit_log.h"

#include <QFile>
#include <QRegularExpression>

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
  if (sqlite3_open_v2(name.constData(), &d.db, flags, nullptr) != SQLITE_OK) {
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
  if (sqlite3_prepare_v2(d.db, sql, -1, &st.s, nullptr) != SQLITE_OK) {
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
  if (rc != SQLITE_DONE) *why = d.error();
  return rc == SQLITE_DONE;
}

bool exists(Db& d, const char* table) {
  bool found = false;
  Statement st;
  if (sqlite3_prepare_v2(d.db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &st.s, nullptr) != SQLITE_OK)
    return false;
  sqlite3_bind_text(st.s, 1, table, -1, SQLITE_STATIC);
  found = sqlite3_step(st.s) == SQLITE_ROW;
  return found;
}

// GDAL's and the GeoPackage's own tables, which every package has.
bool infrastructure(const QString& name) {
  static const QRegularExpression own(QStringLiteral("^(gpkg_|gpkgext_|sqlite_|rtree_)|^(layer_styles|ogr_empty_table)$"),
                                      QRegularExpression::CaseInsensitiveOption);
  return own.match(name).hasMatch();
}

}  // namespace

bool readInventory(const QString& path, GpkgInventory& out, QString* why, bool japanese) {
  Db d;
  if (!open(d, path, false, why)) return false;
  out = {};
  const bool contents = exists(d, "gpkg_contents");
  // Every definition is looked at, GDAL's own tables' too: GDAL reads and writes those.
  if (!each(d, "SELECT name, type, sql FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY name", why, [&](sqlite3_stmt* s) {
        const QString name = textAt(s, 0), type = textAt(s, 1);
        if (const QString own = sqlOfItsOwn(d.db, name, type, textAt(s, 2), japanese); !own.isEmpty()) out.foreignDefinitions << own;
        if (!infrastructure(name)) out.tables.push_back({name, type, {}, {}});
      }))
    return false;
  if (contents &&
      !each(d, "SELECT table_name, data_type, last_change FROM gpkg_contents", why, [&](sqlite3_stmt* s) {
        const QString name = textAt(s, 0);
        for (GpkgInventory::Table& t : out.tables)
          if (t.name.compare(name, Qt::CaseInsensitive) == 0) t.dataType = textAt(s, 1), t.lastChange = textAt(s, 2);
      }))
    return false;
  if (exists(d, "layer_styles") &&
      !each(d, "SELECT f_table_name, styleName, description, useAsDefault, update_time FROM layer_styles", why,
            [&](sqlite3_stmt* s) {
              out.styles.push_back({textAt(s, 0), textAt(s, 1), textAt(s, 2), textAt(s, 4), sqlite3_column_int(s, 3) != 0});
            }))
    return false;
  // A trigger is GDAL's own by its whole definition on its table, never by its name.
  return each(d, "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name", why, [&](sqlite3_stmt* s) {
    const QString name = textAt(s, 0);
    if (!gdalsOwnTrigger(d.db, name, textAt(s, 1), textAt(s, 2)) && !isEditLogTrigger(name, textAt(s, 1), textAt(s, 2)))
      out.foreignTriggers << name;
  });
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
