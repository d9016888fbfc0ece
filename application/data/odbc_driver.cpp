// Calls on the ODBC handle of a QODBC connection (see odbc_driver.h).
#include "application/data/odbc_driver.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <array>

#include <QSqlDriver>
#include <QVariant>

namespace payroll::data::detail {
namespace {

// The connection handle QODBC hands out: a QVariant of SQLHANDLE (a
// void*, named so by this Qt, "SQLHANDLE" by others).
std::optional<SQLHDBC> handleOf(const QSqlDatabase& db) {
  if (!db.isValid() || !db.driver()) return std::nullopt;
  const QVariant handle = db.driver()->handle();
  // The type is checked before the raw read below, because reading any other type's storage as a
  // pointer would give a meaningless handle.
  if (!handle.isValid() || (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && handle.metaType() != QMetaType::fromType<void*>()))
    return std::nullopt;
  // constData() points at the variant's stored handle, not at the connection itself, hence the
  // dereference.
  SQLHDBC hdbc = *static_cast<const SQLHANDLE*>(handle.constData());
  if (!hdbc) return std::nullopt;
  return hdbc;
}

std::optional<QString> infoText(SQLHDBC hdbc, SQLUSMALLINT info) {
  std::array<SQLWCHAR, 256> buffer{};
  SQLSMALLINT length = 0;
  // ODBC takes this buffer size, and returns the length, in bytes rather than characters, even in
  // the W form.
  const SQLRETURN rc = SQLGetInfoW(hdbc, info, buffer.data(), SQLSMALLINT(buffer.size() * sizeof(SQLWCHAR)), &length);
  if (!SQL_SUCCEEDED(rc)) return std::nullopt;
  // A value too long for the buffer still counts as success, with its full length reported, so the
  // count is capped to what the buffer holds. With two-byte SQLWCHARs, 20 bytes give 10
  // characters; 600 bytes would give 300 and are cut to 255.
  const qsizetype chars = std::min<qsizetype>(length / qsizetype(sizeof(SQLWCHAR)), qsizetype(buffer.size()) - 1);
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), chars);
}

}  // namespace

std::optional<DbmsName> dbmsOf(const QSqlDatabase& db) {
  const std::optional<SQLHDBC> hdbc = handleOf(db);
  if (!hdbc) return std::nullopt;
  const std::optional<QString> name = infoText(*hdbc, SQL_DBMS_NAME);
  if (!name || name->trimmed().isEmpty()) return std::nullopt;
  // Only the name is required: a driver that withholds its version still yields a result, with the
  // version empty.
  return DbmsName{name->trimmed(), infoText(*hdbc, SQL_DBMS_VER).value_or(QString()).trimmed()};
}

bool odbcConnectionDead(const QSqlDatabase& db) {
  const std::optional<SQLHDBC> hdbc = handleOf(db);
  if (!hdbc) return false;
  SQLUINTEGER dead = SQL_CD_FALSE;
  const SQLRETURN rc = SQLGetConnectAttrW(*hdbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  // A driver that fails the call counts as not dead, so false is no proof that the connection
  // still works.
  return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

}  // namespace payroll::data::detail
