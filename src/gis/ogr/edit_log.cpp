/*
 * Builds, names and recognises the three SQLite triggers that log a layer's inserts, updates and
 * deletes. editLogTriggerNames and editLogTriggerSql both follow kOps' order, so entry i of one
 * list is the trigger named by entry i of the other. isEditLogTrigger rebuilds the expected
 * statement from a trigger's name and compares the whole definition.
 */
#include "gis/ogr/edit_log.h"
#include "gis/ogr/gpkg_guard.h"

#include <QRegularExpression>

namespace vantrel::gis {

namespace {

// The order is relied on: index 2 is taken as delete, the one trigger that must read the OLD row.
const char* const kOps[] = {"insert", "update", "delete"};

// Embedded double quotes are doubled before wrapping, so a"b becomes "a""b" and a layer name
// cannot end the identifier early.
QString quotedName(const QString& n) {
  QString q = n;
  return QLatin1Char('"') + q.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString literal(const QString& t) {
  QString q = t;
  return QLatin1Char('\'') + q.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

}  // namespace

QStringList editLogTriggerNames(const QString& layer) {
  QStringList out;
  for (const char* op : kOps) out << QStringLiteral("vantrel_log_%1_%2").arg(layer, QLatin1String(op));
  return out;
}

QStringList editLogTriggerSql(const QString& layer, const QString& table) {
  // The copy's identity: that of its first edit, else made now.
  static const QString copy =
      QStringLiteral("coalesce((SELECT \"copy\" FROM \"edit_log\" ORDER BY \"fid\" LIMIT 1), lower(hex(randomblob(16))))");
  const QStringList names = editLogTriggerNames(layer);
  QStringList out;
  for (int i = 0; i < 3; ++i) {
    const QString op = QLatin1String(kOps[i]);
    // A delete trigger has no NEW row, so its fid is read from OLD (i == 2); inserts and updates
    // log the row as written.
    out << QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN INSERT INTO \"edit_log\" (\"copy\", \"layer\", \"feature\", \"op\") "
                          "VALUES (%4, %5, %6.\"fid\", '%7'); END")
               .arg(quotedName(names[i]), op.toUpper(), quotedName(table), copy, literal(layer),
                    QLatin1String(i == 2 ? "OLD" : "NEW"), op);
  }
  return out;
}

bool isEditLogTrigger(const QString& name, const QString& table, const QString& sql) {
  // The greedy layer capture still stops before the last op suffix: vantrel_log_a_b_insert_update
  // gives the layer a_b_insert and the op update.
  static const QRegularExpression form(QStringLiteral("^vantrel_log_(.+)_(insert|update|delete)$"));
  const QRegularExpressionMatch m = form.match(name);
  if (!m.hasMatch()) return false;
  const QString layer = m.captured(1);
  const int op = m.captured(2) == QLatin1String("insert") ? 0 : m.captured(2) == QLatin1String("update") ? 1 : 2;
  // On its table as renamed (SQLite rewrites the trigger), or as made (a rename that left it).
  const QString given = sqlTokens(sql);
  // The trigger is accepted on the table passed in or on the layer's own name as the table. Any
  // other difference in the tokens means it is not one of the log's.
  return sqlTokens(editLogTriggerSql(layer, table)[op]) == given || sqlTokens(editLogTriggerSql(layer, layer)[op]) == given;
}

}  // namespace vantrel::gis
