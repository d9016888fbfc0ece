// The tables of the payroll database: one per file, named as the file's
// prefix, one column per record field (see docs/schema.md), created in
// the dialect of the connection's engine.
#include <algorithm>
#include <stdexcept>
#include <string_view>

#include <QStringList>

#include "payroll/data/connection.h"
#include "payroll/data/field_map.h"
#include "payroll/data/data_library.h"

namespace payroll::data {
namespace {

using detail::Field;
using detail::FieldKind;
using detail::Table;

QString latin1(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

// The orders and selections of the statement's two queries.
struct Index {
  std::string_view name;
  File file;
  std::initializer_list<std::string_view> columns;
};
const Index kIndexes[] = {
    {"LIB_LOAN_DATE", File::LIB, {"EMPLEADO", "N_PRESTAMO", "FECHA"}},
    {"CPR_PAYROLL_YEAR", File::CPR, {"TIPO_NOM", "CLASE_NOM", "Ano"}},
};

// A column of the table's key or of one of its indexes.
bool isIndexed(const Table& table, const Field& field) {
  if (std::ranges::find(table.primaryKey, field.name) != table.primaryKey.end()) return true;
  for (const Index& index : kIndexes)
    if (index.file == table.file && std::ranges::find(index.columns, field.name) != index.columns.end()) return true;
  return false;
}

// On MySQL every text is TEXT, which holds what SQLite and PostgreSQL
// hold (the program cuts a text to its field when it reads it); a key or
// an index takes the first kKeyPrefix characters of such a column, as
// InnoDB indexes no whole TEXT: longer than every field, and the seven
// texts of PCD's key together within InnoDB's 3,072 bytes in utf8mb4.
constexpr int kKeyPrefix = 100;
// On SQL Server a text of a key or an index is NVARCHAR(450), the widest
// whose whole text one index key holds (900 bytes); NVARCHAR(MAX) cannot
// be in an index at all. A key is refused only when its texts together
// pass those 900 bytes.
constexpr int kSqlServerKeyText = 450;

// The same kinds of column on every engine. Identifiers stay unquoted:
// PostgreSQL folds them to lower case, and SQL text may write them in any
// case. Texts compare case by case and accent by accent everywhere, as
// SQLite and PostgreSQL (in the C collation) compare them, and as the
// data library compares keys whatever the collation.
QString columnType(Engine engine, const Table& table, const Field& field) {
  switch (field.kind) {
    case FieldKind::Text:
      switch (engine) {
        case Engine::MySQL: return QStringLiteral("TEXT");
        case Engine::SQLServer:
          return (isIndexed(table, field) ? "NVARCHAR(" + QString::number(kSqlServerKeyText) + ")"
                                          : QStringLiteral("NVARCHAR(MAX)")) +
                 QStringLiteral(" COLLATE Latin1_General_100_BIN2");
        default: return QStringLiteral("TEXT");
      }
    case FieldKind::Real: return QStringLiteral("DOUBLE PRECISION");
    case FieldKind::Long: return QStringLiteral("INTEGER");
    case FieldKind::Date: return QStringLiteral("DATE");
  }
  return {};
}

// A column as a part of a key or an index: on MySQL a text by its prefix.
QString keyPart(Engine engine, const Table& table, std::string_view column) {
  const QString name = latin1(column);
  const Field* field = detail::findField(table, column);
  if (engine == Engine::MySQL && field && field->kind == FieldKind::Text)
    return name + "(" + QString::number(kKeyPrefix) + ")";
  return name;
}

QString indexColumns(Engine engine, const Index& index) {
  QStringList names;
  for (std::string_view c : index.columns) names << keyPart(engine, detail::tableOf(index.file), c);
  return names.join(QStringLiteral(", "));
}

QString createTable(Engine engine, const Table& table) {
  QStringList parts;
  for (const Field& f : table.fields) parts << latin1(f.name) + u' ' + columnType(engine, table, f);
  if (!table.primaryKey.empty()) {
    QStringList key;
    for (std::string_view k : table.primaryKey) key << keyPart(engine, table, k);
    parts << QStringLiteral("PRIMARY KEY (%1)").arg(key.join(QStringLiteral(", ")));
  }
  const QString name = latin1(table.name);
  switch (engine) {
    case Engine::MySQL:
      // MySQL has no CREATE INDEX IF NOT EXISTS: the indexes go with the table.
      for (const Index& index : kIndexes)
        if (index.file == table.file) parts << QStringLiteral("INDEX %1 (%2)").arg(latin1(index.name), indexColumns(engine, index));
      return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin")
          .arg(name, parts.join(QStringLiteral(", ")));
    case Engine::SQLServer:
      return QStringLiteral("IF OBJECT_ID(N'%1', N'U') IS NULL CREATE TABLE %1 (%2)")
          .arg(name, parts.join(QStringLiteral(", ")));
    default:
      return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(name, parts.join(QStringLiteral(", ")));
  }
}

// Empty on MySQL, whose indexes are made with their tables.
QString createIndex(Engine engine, const Index& index) {
  const QString table = latin1(detail::tableOf(index.file).name);
  const QString name = latin1(index.name);
  switch (engine) {
    case Engine::MySQL: return {};
    case Engine::SQLServer:
      return QStringLiteral("IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'%1' AND object_id = "
                            "OBJECT_ID(N'%2')) CREATE INDEX %1 ON %2 (%3)")
          .arg(name, table, indexColumns(engine, index));
    default:
      return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(name, table, indexColumns(engine, index));
  }
}

}  // namespace

void createSchema() {
  if (!isOpen()) throw std::runtime_error("No hay base de datos abierta");
  const Engine e = engine();
  detail::Transaction transaction;
  for (const Table& table : detail::allTables()) detail::execute(createTable(e, table));
  for (const Index& index : kIndexes)
    if (const QString sql = createIndex(e, index); !sql.isEmpty()) detail::execute(sql);
  transaction.commit();
}

}  // namespace payroll::data
