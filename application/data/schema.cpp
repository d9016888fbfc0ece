// The tables of the payroll database: one per file, named as the file's
// prefix, one column per record field (see docs/schema.md).
#include <stdexcept>

#include <QStringList>

#include "application/data/connection.h"
#include "application/data/field_map.h"
#include "payroll_data/libraries/data_library.h"

namespace payroll::data {
namespace {

using detail::Field;
using detail::FieldKind;
using detail::Table;

QString latin1(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

// The same types on both engines; identifiers stay unquoted, so
// PostgreSQL folds them to lower case and SQL text may write them in any
// case.
QString columnType(FieldKind kind) {
  switch (kind) {
    case FieldKind::Text: return QStringLiteral("TEXT");
    case FieldKind::Real: return QStringLiteral("DOUBLE PRECISION");
    case FieldKind::Long: return QStringLiteral("INTEGER");
    case FieldKind::Date: return QStringLiteral("DATE");
  }
  return {};
}

QString createTable(const Table& table) {
  QStringList parts;
  for (const Field& f : table.fields) parts << latin1(f.name) + u' ' + columnType(f.kind);
  if (!table.primaryKey.empty()) {
    QStringList key;
    for (std::string_view k : table.primaryKey) key << latin1(k);
    parts << QStringLiteral("PRIMARY KEY (%1)").arg(key.join(QStringLiteral(", ")));
  }
  return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
      .arg(latin1(table.name), parts.join(QStringLiteral(", ")));
}

// The orders and selections of the statement's two queries.
const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS LIB_LOAN_DATE ON LIB (EMPLEADO, N_PRESTAMO, FECHA)",
    "CREATE INDEX IF NOT EXISTS CPR_PAYROLL_YEAR ON CPR (TIPO_NOM, CLASE_NOM, Ano)",
};

}  // namespace

void createSchema() {
  if (!isOpen()) throw std::runtime_error("No hay base de datos abierta");
  detail::Transaction transaction;
  for (const Table& table : detail::allTables()) detail::execute(createTable(table));
  for (const char* sql : kIndexes) detail::execute(QString::fromLatin1(sql));
  transaction.commit();
}

}  // namespace payroll::data
