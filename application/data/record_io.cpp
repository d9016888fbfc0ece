// Conversions between result rows, parameters and record buffers.
#include "application/data/record_io.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>

#include "runtime/dates/day_number.h"
#include "runtime/text/codepage.h"
#include "runtime/text/fixed_text.h"

namespace payroll::data::detail {
namespace {

unsigned char* at(const Table& table, const Field& field) { return table.buffer() + field.offset; }

// As CSTRING assignment: at most width - 1 bytes, ended at a zero byte,
// the rest of the field zero.
void storeText(unsigned char* dst, std::size_t width, std::string_view text) {
  // The width must be at least 1, since 0 would wrap around to a huge capacity. A width of 5 keeps
  // "ABCD" of "ABCDEF" and ends it with a zero byte.
  const std::size_t capacity = width - 1;
  std::size_t n = std::min(text.size(), capacity);
  if (const void* nul = std::memchr(text.data(), 0, n))
    n = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
  std::memcpy(dst, text.data(), n);
  // n is at most width - 1, so at least one zero byte is written, and nothing of a longer earlier
  // value stays behind the new one.
  std::memset(dst + n, 0, width - n);
}

// The result is a view into the buffer, not a copy: use it before the field is written again.
// Without a zero byte in the field, the last byte, which is the terminator's place, is left out.
std::string_view loadText(const unsigned char* src, std::size_t width) {
  const char* s = reinterpret_cast<const char*>(src);
  const void* nul = std::memchr(s, 0, width);
  return {s, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - s) : width - 1};
}

template <class T>
void storeNumber(unsigned char* dst, T value) {
  // T alone sets how many bytes are written, so callers must pass exactly the field's type.
  // Copying bytes also spares the field's offset from having to be aligned for T.
  std::memcpy(dst, &value, sizeof value);
}
template <class T>
T loadNumber(const unsigned char* src) {
  T value;
  std::memcpy(&value, src, sizeof value);
  return value;
}

std::int32_t toLong(const QVariant& v) {
  const double d = v.toDouble();
  // NaN would pass through the clamp, and converting it to an integer is undefined.
  if (!std::isfinite(d)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  // Clamping comes before the cast, because casting an out-of-range double is undefined. 2.9
  // becomes 2, -2.9 becomes -2, and 3000000000 becomes 2147483647.
  return static_cast<std::int32_t>(std::clamp(std::trunc(d), lo, hi));
}

QDate toDate(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate();
    case QMetaType::QDateTime: return v.toDateTime().date();
    default: {
      // SQLite keeps dates as ISO texts, possibly with a time after them.
      const QString text = v.toString().trimmed();
      // The first ten characters are the date: "2024-03-15 08:30:00" is read as "2024-03-15". Text
      // that does not parse gives an invalid date.
      return QDate::fromString(text.left(10), Qt::ISODate);
    }
  }
}

rt::StoredDate storedDateOf(const QDate& date) {
  rt::StoredDate stored;
  // An invalid date leaves the stored date as constructed, the same value storeValue writes for
  // NULL.
  if (date.isValid()) stored.setDayNumber(rt::dayNumber(date.month(), date.day(), date.year()));
  return stored;
}

void storeValue(const Table& table, const Field& field, const QVariant& value) {
  unsigned char* dst = at(table, field);
  const bool null = value.isNull();
  switch (field.kind) {
    case FieldKind::Text: {
      const std::string text = null ? std::string() : rt::fromUtf8(value.toString().toStdString());
      storeText(dst, field.width, text);
      break;
    }
    case FieldKind::Real: storeNumber(dst, null ? 0.0 : value.toDouble()); break;
    // The typed zero keeps both branches std::int32_t, so four bytes are written.
    case FieldKind::Long: storeNumber(dst, null ? std::int32_t{0} : toLong(value)); break;
    case FieldKind::Date: {
      const rt::StoredDate date = null ? rt::StoredDate{} : storedDateOf(toDate(value));
      std::memcpy(dst, date.bytes, sizeof date.bytes);
      break;
    }
  }
}

}  // namespace

// The result follows the query's column order, so it holds only for the statement it was made
// from; callers that keep it must drop it when the statement's text changes.
std::vector<const Field*> mapColumns(const Table& table, const QSqlQuery& query) {
  const QSqlRecord record = query.record();
  std::vector<const Field*> columns(static_cast<std::size_t>(record.count()));
  for (int i = 0; i < record.count(); ++i)
    columns[static_cast<std::size_t>(i)] = findField(table, record.fieldName(i).toStdString());
  return columns;
}

void loadRow(const Table& table, const QSqlQuery& query, const std::vector<const Field*>& columns) {
  // A column without a field has a null entry and is skipped. The query must already stand on a
  // row.
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i]) storeValue(table, *columns[i], query.value(static_cast<int>(i)));
}

QVariant boundValue(const Table& table, const Field& field, Engine engine) {
  const unsigned char* src = at(table, field);
  switch (field.kind) {
    case FieldKind::Text: {
      // Key fetches and inserts both bind through here, so a key is looked up in the same trimmed
      // form in which it was written.
      const std::string utf8 = rt::toUtf8(rt::trimRight(loadText(src, field.width)));
      return QString::fromStdString(utf8);
    }
    case FieldKind::Real: return loadNumber<double>(src);
    case FieldKind::Long: return loadNumber<std::int32_t>(src);
    case FieldKind::Date: {
      rt::StoredDate stored;
      std::memcpy(stored.bytes, src, sizeof stored.bytes);
      const rt::DayNumber day = stored.dayNumber();
      // The null carries the QDate type, so the driver is still told what kind of parameter it is.
      if (day == rt::kNoDate) return QVariant(QMetaType::fromType<QDate>());
      const rt::CivilDate c = rt::civilDate(day);
      const QDate date(c.year, c.month, c.day);
      // SQLite has no date type: the ISO text sorts and compares as dates.
      if (engine == Engine::SQLite) return date.toString(Qt::ISODate);
      return date;
    }
  }
  return {};
}

}  // namespace payroll::data::detail
