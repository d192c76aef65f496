// A private copy of a package brought home, made whole on its own: the edits QGIS or QField
// left in its write-ahead log folded in, or a save they were stopped in the middle of undone,
// so that it reads read-only as one file. Only the copy is written; none of the package's
// own SQL runs (no trigger, no view, no function of its schema). Part of the GDAL module.
#include "gis/gpkg_job.h"
#include "gis/ogr/gpkg_guard.h"

#include <QFile>

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace {

// Steps the settling may take (a log of any size is folded in far fewer).
constexpr int kProgressEvery = 10000;
constexpr long long kMostProgressCalls = 400000;

struct Settling {
  sqlite3* db = nullptr;
  long long calls = 0;
  int failure = SQLITE_OK;  // the first failure, as SQLite gave it
  ~Settling() {
    // Nothing of ours stays on the connection as it closes.
    if (db) sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_close_v2(db);
  }
};

int stopLong(void* data) { return ++static_cast<Settling*>(data)->calls > kMostProgressCalls ? 1 : 0; }

bool run(Settling& s, const char* sql, QString* detail) {
  char* error = nullptr;
  if (sqlite3_exec(s.db, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
  s.failure = sqlite3_extended_errcode(s.db);
  *detail = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errmsg(s.db));
  sqlite3_free(error);
  return false;
}

// The largest feature id each table ever gave (SQLite's own count of AUTOINCREMENT keys).
bool readSequences(Settling& s, std::vector<std::pair<QString, qint64>>* out, QString* detail) {
  sqlite3_stmt* st = nullptr;
  // A package without such a table (no table with AUTOINCREMENT) has none to give.
  auto failed = [&] {
    s.failure = sqlite3_extended_errcode(s.db);
    *detail = QString::fromUtf8(sqlite3_errmsg(s.db));
    sqlite3_finalize(st);
    return false;
  };
  if (sqlite3_prepare_v2(s.db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'", -1, &st,
                         nullptr) != SQLITE_OK)
    return failed();
  int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed();
  sqlite3_finalize(st);
  st = nullptr;
  if (rc == SQLITE_DONE) return true;
  if (sqlite3_prepare_v2(s.db, "SELECT name, seq FROM sqlite_sequence LIMIT 10000", -1, &st, nullptr) != SQLITE_OK) return failed();
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    if (name && sqlite3_column_type(st, 1) == SQLITE_INTEGER)
      out->push_back({QString::fromUtf8(name, sqlite3_column_bytes(st, 0)), sqlite3_column_int64(st, 1)});
  }
  // A read that failed half-way gives no count: never fewer than there are.
  if (rc != SQLITE_DONE) return failed();
  sqlite3_finalize(st);
  return true;
}

bool settle(Settling& s, const QString& path, QString* detail, std::vector<std::pair<QString, qint64>>* sequences) {
  const QByteArray name = QFile::encodeName(path);
  if (const int rc = sqlite3_open_v2(name.constData(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr); rc != SQLITE_OK) {
    s.failure = s.db ? sqlite3_extended_errcode(s.db) : rc;
    *detail = s.db ? QString::fromUtf8(sqlite3_errmsg(s.db)) : QStringLiteral("out of memory");
    return false;
  }
  const bool ok = vantrel::gis::runNoneOfTheFilesSql(s.db);
  if (!ok) {
    *detail = QStringLiteral("SQLite cannot be told to run none of the file's SQL");
    return false;
  }
  sqlite3_progress_handler(s.db, kProgressEvery, stopLong, &s);
  // The first read rolls back a save left half-done (a hot journal); leaving WAL mode folds the
  // log into the file and removes it. Temporary data stays in memory, never in a shared folder.
  return run(s, "PRAGMA temp_store=MEMORY", detail) && run(s, "PRAGMA schema_version", detail) &&
         run(s, "PRAGMA journal_mode=DELETE", detail) && readSequences(s, sequences, detail);
}

}  // namespace

extern "C" bool vantrel_gpkg_settle(const QString* path, QString* detail, std::vector<std::pair<QString, qint64>>* sequences,
                                    bool* systemFailure) {
  Settling s;
  const bool ok = settle(s, *path, detail, sequences);
  *systemFailure = !ok && vantrel::gis::systemFailure(s.failure);
  return ok;
}
