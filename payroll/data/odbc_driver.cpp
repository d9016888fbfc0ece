// Calls on the ODBC handle of a QODBC connection (see odbc_driver.h).
#include "payroll/data/odbc_driver.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <array>
#include <string>

#include <QSqlDriver>
#include <QSqlResult>
#include <QVariant>

namespace payroll::data::detail {
namespace {

// A handle QODBC hands out: a QVariant of SQLHANDLE (a void*, named so
// by this Qt, "SQLHANDLE" by others).
std::optional<SQLHANDLE> odbcHandle(const QVariant& handle) {
  if (!handle.isValid() || (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && handle.metaType() != QMetaType::fromType<void*>()))
    return std::nullopt;
  SQLHANDLE h = *static_cast<const SQLHANDLE*>(handle.constData());
  if (!h) return std::nullopt;
  return h;
}

std::optional<SQLHDBC> handleOf(const QSqlDatabase& db) {
  if (!db.isValid() || !db.driver()) return std::nullopt;
  return odbcHandle(db.driver()->handle());
}

// The first diagnostic of a statement, as the driver words it.
QString statementDiagnostic(SQLHSTMT hstmt) {
  std::array<SQLWCHAR, 6> state{};
  std::array<SQLWCHAR, 512> text{};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  const SQLRETURN rc = SQLGetDiagRecW(SQL_HANDLE_STMT, hstmt, 1, state.data(), &native, text.data(),
                                      SQLSMALLINT(text.size()), &length);
  if (!SQL_SUCCEEDED(rc)) return QStringLiteral("el controlador ODBC no pudo dar el valor");
  const qsizetype chars = std::clamp<qsizetype>(length, 0, qsizetype(text.size()) - 1);
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data()), chars).trimmed();
}

// One value read in parts: the parts of a text the driver holds more of
// than the buffer takes, each ended by a terminator of `unit` bytes that
// is not part of the value. Null when the value is NULL; the driver's
// reason when it cannot give the value.
struct Bytes {
  std::string bytes;
  bool null = false;
  std::optional<QString> failure;
};

Bytes readInParts(SQLHSTMT hstmt, SQLUSMALLINT column, SQLSMALLINT cType, std::size_t unit) {
  // A field of the payroll holds at most a few hundred characters: one
  // part nearly always takes the whole value.
  std::array<char, 4096> buffer{};
  const auto capacity = static_cast<SQLLEN>(buffer.size());
  Bytes value;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(hstmt, column, cType, buffer.data(), capacity, &indicator);
    if (rc == SQL_NO_DATA) return value;  // the parts are all read
    if (!SQL_SUCCEEDED(rc)) {
      value.failure = statementDiagnostic(hstmt);
      return value;
    }
    if (indicator == SQL_NULL_DATA) {
      value.null = true;
      return value;
    }
    // A part that filled the buffer (the driver has more, or cannot say
    // how much) holds all of it but the terminator; the last holds what
    // the indicator says.
    const bool more = indicator == SQL_NO_TOTAL || indicator > capacity - static_cast<SQLLEN>(unit);
    const auto taken = more ? static_cast<std::size_t>(capacity) - unit
                            : static_cast<std::size_t>(std::max<SQLLEN>(indicator, 0));
    value.bytes.append(buffer.data(), taken - taken % unit);
    if (!more) return value;
  }
}

QVariant textOf(const Bytes& read, OdbcForm form) {
  if (read.null) return QVariant(QMetaType::fromType<QString>());
  if (form == OdbcForm::Utf8Text) return QString::fromUtf8(read.bytes.data(), qsizetype(read.bytes.size()));
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(read.bytes.data()),
                            qsizetype(read.bytes.size() / sizeof(char16_t)));
}

struct Number {
  QVariant value;
  std::optional<QString> failure;
};

Number readNumber(SQLHSTMT hstmt, SQLUSMALLINT column) {
  double d = 0;
  SQLLEN indicator = 0;
  const SQLRETURN rc = SQLGetData(hstmt, column, SQL_C_DOUBLE, &d, sizeof d, &indicator);
  if (rc == SQL_NO_DATA || (SQL_SUCCEEDED(rc) && indicator == SQL_NULL_DATA))
    return {QVariant(QMetaType::fromType<double>()), std::nullopt};
  if (!SQL_SUCCEEDED(rc)) return {QVariant(), statementDiagnostic(hstmt)};
  return {QVariant(d), std::nullopt};
}

std::optional<QString> infoText(SQLHDBC hdbc, SQLUSMALLINT info) {
  std::array<SQLWCHAR, 256> buffer{};
  SQLSMALLINT length = 0;
  const SQLRETURN rc = SQLGetInfoW(hdbc, info, buffer.data(), SQLSMALLINT(buffer.size() * sizeof(SQLWCHAR)), &length);
  if (!SQL_SUCCEEDED(rc)) return std::nullopt;
  const qsizetype chars = std::min<qsizetype>(length / qsizetype(sizeof(SQLWCHAR)), qsizetype(buffer.size()) - 1);
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), chars);
}

}  // namespace

std::optional<DbmsName> dbmsOf(const QSqlDatabase& db) {
  const std::optional<SQLHDBC> hdbc = handleOf(db);
  if (!hdbc) return std::nullopt;
  const std::optional<QString> name = infoText(*hdbc, SQL_DBMS_NAME);
  if (!name || name->trimmed().isEmpty()) return std::nullopt;
  return DbmsName{name->trimmed(), infoText(*hdbc, SQL_DBMS_VER).value_or(QString()).trimmed()};
}

OdbcRow readOdbcRow(const QSqlQuery& query, std::span<const OdbcForm> forms) {
  OdbcRow row;
  row.values.resize(forms.size());
  const std::optional<SQLHANDLE> hstmt = query.result() ? odbcHandle(query.result()->handle()) : std::nullopt;
  if (!hstmt) {
    // Told at the first value asked for: none can be read.
    const auto asked = std::ranges::find_if(forms, [](OdbcForm f) { return f != OdbcForm::Skip; });
    row.failedColumn = static_cast<int>(asked - forms.begin());
    row.failure = QStringLiteral("la consulta no tiene su sentencia ODBC");
    return row;
  }
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const auto column = static_cast<SQLUSMALLINT>(i + 1);
    std::optional<QString> failure;
    switch (forms[i]) {
      case OdbcForm::Skip: continue;
      case OdbcForm::Number: {
        Number n = readNumber(*hstmt, column);
        row.values[i] = std::move(n.value);
        failure = std::move(n.failure);
        break;
      }
      case OdbcForm::Utf16Text: case OdbcForm::Utf8Text: {
        const bool wide = forms[i] == OdbcForm::Utf16Text;
        const Bytes read = readInParts(*hstmt, column, wide ? SQL_C_WCHAR : SQL_C_CHAR, wide ? sizeof(SQLWCHAR) : 1);
        row.values[i] = textOf(read, forms[i]);
        failure = read.failure;
        break;
      }
    }
    if (failure) {
      row.failedColumn = static_cast<int>(i);
      row.failure = *failure;
      return row;
    }
  }
  return row;
}

bool odbcConnectionDead(const QSqlDatabase& db) {
  const std::optional<SQLHDBC> hdbc = handleOf(db);
  if (!hdbc) return false;
  SQLUINTEGER dead = SQL_CD_FALSE;
  const SQLRETURN rc = SQLGetConnectAttrW(*hdbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

}  // namespace payroll::data::detail
