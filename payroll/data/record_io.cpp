// Conversions between result rows, parameters and record buffers, and the
// check of every value read (see record_io.h).
#include "payroll/data/record_io.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QSqlRecord>
#include <libpq-fe.h>
#include <sqlite3.h>

#include "payroll/data/dialect.h"
#include "payroll/data/odbc_driver.h"
#include "payroll/data/outcomes.h"
#include "runtime/text/codepage.h"
#include "runtime/text/fixed_text.h"

namespace payroll::data::detail {
namespace {

// As CSTRING assignment: at most width - 1 bytes, the rest of the field
// zero. The text holds no zero byte (one read is refused, see readText).
void storeText(unsigned char* dst, std::size_t width, std::string_view text) {
  const std::size_t n = std::min(text.size(), width - 1);
  if (n > 0) std::memcpy(dst, text.data(), n);  // an empty text read by SQLite may have no bytes at all
  std::memset(dst + n, 0, width - n);
}

// A UTF-8 text stored in Windows-1252; ASCII, the same bytes in both, as
// it is.
void storeUtf8Text(unsigned char* dst, std::size_t width, std::string_view utf8) {
  if (std::ranges::all_of(utf8, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    storeText(dst, width, utf8);
  else
    storeText(dst, width, rt::fromUtf8(utf8));
}

std::string_view loadText(const unsigned char* src, std::size_t width) {
  const char* s = reinterpret_cast<const char*>(src);
  const void* nul = std::memchr(s, 0, width);
  return {s, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - s) : width - 1};
}

template <class T>
void storeNumber(unsigned char* dst, T value) {
  std::memcpy(dst, &value, sizeof value);
}
void storeDay(unsigned char* dst, rt::DayNumber day) {
  rt::StoredDate date;
  date.setDayNumber(day);
  std::memcpy(dst, date.bytes, sizeof date.bytes);
}

template <class T>
T loadNumber(const unsigned char* src) {
  T value;
  std::memcpy(&value, src, sizeof value);
  return value;
}

// Why a value cannot go into its field.
constexpr std::string_view kNotANumber = "no es un numero";
constexpr std::string_view kNotFinite = "no es un numero finito";
constexpr std::string_view kBeyondDoubles = "esta fuera del rango de los numeros";
constexpr std::string_view kNotWhole = "no es un numero entero";
constexpr std::string_view kBeyondLong = "esta fuera del rango de los enteros (-2147483648 a 2147483647)";
constexpr std::string_view kNotADate = "no es una fecha valida";
constexpr std::string_view kBeyondCalendar = "esta fuera de las fechas admitidas (01.01.1900 a 31.12.2199)";
constexpr std::string_view kBeyondDayNumbers = "esta fuera de las fechas admitidas (01.01.1601 a 31.12.9999)";
constexpr std::string_view kHoldsNul = "contiene un caracter nulo";
constexpr std::string_view kUnreadable = "el controlador ODBC no lo puede leer: ";

// A value read, or why it was refused.
template <class T>
struct Reading {
  T value{};
  std::string_view refusal;  // empty: the value is good
};

template <class T>
Reading<T> accepted(T value) { return {value, {}}; }
template <class T>
Reading<T> refused(std::string_view why) { return {T{}, why}; }

bool isNumberType(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

bool isIntegerType(const QVariant& v) {
  return isNumberType(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

// The text of a value without blanks around it (UTF-8).
std::string trimmedText(const QVariant& v) { return v.toString().trimmed().toStdString(); }

// A number written as text, the whole text: plain decimal or exponent
// form, an optional sign; "inf" and "nan" parse (and are refused later).
Reading<double> parseDouble(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  double d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec == std::errc::result_out_of_range) return refused<double>(kBeyondDoubles);
  if (ec != std::errc{} || end != text.data() + text.size()) return refused<double>(kNotANumber);
  return accepted(d);
}

Reading<double> readReal(const QVariant& v) {
  double d = 0;
  if (isNumberType(v)) {
    d = v.toDouble();
  } else {
    const std::string text = trimmedText(v);
    if (text.empty()) return accepted(0.0);
    const Reading<double> parsed = parseDouble(text);
    if (!parsed.refusal.empty()) return parsed;
    d = parsed.value;
  }
  if (!std::isfinite(d)) return refused<double>(kNotFinite);
  return accepted(d);
}

Reading<std::int32_t> longInRange(std::int64_t n) {
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
    return refused<std::int32_t>(kBeyondLong);
  return accepted(static_cast<std::int32_t>(n));
}

Reading<std::int32_t> wholeDouble(double d) {
  if (!std::isfinite(d) || std::trunc(d) != d) return refused<std::int32_t>(kNotWhole);
  if (d < std::numeric_limits<std::int32_t>::min() || d > std::numeric_limits<std::int32_t>::max())
    return refused<std::int32_t>(kBeyondLong);
  return accepted(static_cast<std::int32_t>(d));
}

Reading<std::int32_t> readLong(const QVariant& v) {
  if (isIntegerType(v)) {
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong) {
      const qulonglong u = v.toULongLong();
      if (u > static_cast<qulonglong>(std::numeric_limits<std::int32_t>::max()))
        return refused<std::int32_t>(kBeyondLong);
      return accepted(static_cast<std::int32_t>(u));
    }
    return longInRange(v.toLongLong());
  }
  if (isNumberType(v)) return wholeDouble(v.toDouble());
  std::string text = trimmedText(v);
  if (text.empty()) return accepted(std::int32_t{0});
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec == std::errc{} && end == digits.data() + digits.size()) return longInRange(n);
  if (ec == std::errc::result_out_of_range) return refused<std::int32_t>(kBeyondLong);
  // A whole number written with a fraction or an exponent ("24.0", "1e3").
  const Reading<double> d = parseDouble(text);
  if (d.refusal == kBeyondDoubles) return refused<std::int32_t>(kBeyondLong);
  if (!d.refusal.empty()) return refused<std::int32_t>(kNotWhole);
  return wholeDouble(d.value);
}

// An ISO date "YYYY-MM-DD", alone or followed by a time ("T10:30",
// " 10:30:00.000", with or without a zone).
QDate parseIsoDate(const QString& text) {
  if (text.size() < 10) return {};
  const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
  if (!date.isValid() || text.size() == 10) return date;
  if (text[10] != u'T' && text[10] != u' ') return {};
  QString withTime = text;
  withTime[10] = u'T';
  return QDateTime::fromString(withTime, Qt::ISODate).isValid() ? date : QDate();
}

// The days a date may be: a schedule key from 1900 to 2199, a printed date
// any day a day number holds (see DateUse in field_map.h).
// The days of a real date (year, month 1..12, day of that month).
Reading<rt::DayNumber> dayInRange(int year, int month, int dayOfMonth, DateUse use) {
  // Years far outside are refused before they reach the day-number
  // arithmetic, which holds a narrower range of years than QDate.
  if (year < 1601 || year > 9999)
    return refused<rt::DayNumber>(use == DateUse::ScheduleKey ? kBeyondCalendar : kBeyondDayNumbers);
  const rt::DayNumber day = rt::dayNumber(month, dayOfMonth, year);
  if (use == DateUse::ScheduleKey && (day < kFirstReadableDay || day > kLastReadableDay))
    return refused<rt::DayNumber>(kBeyondCalendar);
  return accepted(day);
}

Reading<rt::DayNumber> dayInRange(const QDate& date, DateUse use) {
  return dayInRange(date.year(), date.month(), date.day(), use);
}

Reading<rt::DayNumber> readDate(const QVariant& v, DateUse use) {
  QDate date;
  switch (v.typeId()) {
    case QMetaType::QDate: date = v.toDate(); break;
    case QMetaType::QDateTime: date = v.toDateTime().date(); break;
    default: {
      if (isNumberType(v)) return refused<rt::DayNumber>(kNotADate);
      // SQLite keeps dates as ISO texts, possibly with a time after them;
      // through ODBC every date is read as its text (see OdbcForm).
      const QString text = v.toString().trimmed();
      if (text.isEmpty()) return accepted(rt::kNoDate);
      date = parseIsoDate(text);
    }
  }
  if (!date.isValid()) return refused<rt::DayNumber>(kNotADate);
  return dayInRange(date, use);
}

// A text, in Windows-1252. A NUL inside it would end the field's text
// there and hide the rest, so it is refused rather than cut.
Reading<std::string> readText(const QVariant& v) {
  const QString text = v.toString();
  if (text.contains(QChar(u'\0'))) return refused<std::string>(kHoldsNul);
  return accepted(rt::fromUtf8(text.toStdString()));
}

// A text of ASCII characters other than NUL, as a driver's QString or its
// UTF-8 bytes (a binary-collated MariaDB text) hold it, stored the short
// way: readText would give the same bytes. False, the field unchanged,
// for any other value.
template <class Char>
bool storedAsAscii(unsigned char* dst, std::size_t width, std::basic_string_view<Char> text) {
  for (const Char c : text) {
    const auto unit = static_cast<std::make_unsigned_t<Char>>(c);
    if (unit == 0 || unit >= 0x80) return false;
  }
  const std::size_t n = std::min(text.size(), width - 1);
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<unsigned char>(text[i]);
  std::memset(dst + n, 0, width - n);
  return true;
}

bool storedAsAscii(unsigned char* dst, std::size_t width, const QVariant& value) {
  if (value.typeId() == QMetaType::QString) {
    const QString& text = *static_cast<const QString*>(value.constData());
    return storedAsAscii(dst, width,
                         std::u16string_view(reinterpret_cast<const char16_t*>(text.constData()),
                                             static_cast<std::size_t>(text.size())));
  }
  if (value.typeId() == QMetaType::QByteArray) {
    const QByteArray& bytes = *static_cast<const QByteArray*>(value.constData());
    return storedAsAscii(dst, width, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  }
  return false;
}

// Writes one value into its field of a record image; the refusal, if the
// value is not one the field can take (the image then keeps the field).
std::string_view storeValue(unsigned char* record, const Field& field, const QVariant& value) {
  unsigned char* dst = record + field.offset;
  const bool null = value.isNull();
  switch (field.kind) {
    case FieldKind::Text: {
      if (!null && storedAsAscii(dst, field.width, value)) return {};
      const Reading<std::string> r = null ? accepted(std::string()) : readText(value);
      if (r.refusal.empty()) storeText(dst, field.width, r.value);
      return r.refusal;
    }
    case FieldKind::Real: {
      const Reading<double> r = null ? accepted(0.0) : readReal(value);
      if (r.refusal.empty()) storeNumber(dst, r.value);
      return r.refusal;
    }
    case FieldKind::Long: {
      const Reading<std::int32_t> r = null ? accepted(std::int32_t{0}) : readLong(value);
      if (r.refusal.empty()) storeNumber(dst, r.value);
      return r.refusal;
    }
    case FieldKind::Date: {
      const Reading<rt::DayNumber> r = null ? accepted(rt::kNoDate) : readDate(value, field.dateUse);
      if (!r.refusal.empty()) return r.refusal;
      storeDay(dst, r.value);
      return {};
    }
  }
  return {};
}

// A refused value as the message shows it: at most 40 characters, on one
// line; a date as its ISO text, as it reads through ODBC; empty when the
// value has no text of its own (an unreadable date, a year before 1).
std::string shownValue(const QVariant& value) {
  QString text;
  if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
    text = QString::number(value.toDouble(), 'g', 17);
  else if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime) {
    const QDate date = value.toDate();
    if (date.isValid() && date.year() > 0) text = date.toString(Qt::ISODate);
  } else
    text = value.toString();
  std::string shown = oneLine(rt::fromUtf8(text.toStdString()));
  if (shown.size() > 40) shown = shown.substr(0, 40) + "...";
  return shown;
}

std::string textOf(const unsigned char* record, const Field& field) {
  const std::string_view text = rt::trimRight(loadText(record + field.offset, field.width));
  return text.empty() ? std::string("(en blanco)") : oneLine(text);
}

// Which record a row is: its loan (employee and loan number) when the
// record has one, else its key, else its texts (the calendar's period).
std::string recordIdentity(const Table& table, const unsigned char* record) {
  const Field* employee = findField(table, "EMPLEADO");
  const Field* loan = findField(table, "N_PRESTAMO");
  if (employee && loan) return "empleado " + textOf(record, *employee) + ", prestamo " + textOf(record, *loan);
  std::vector<const Field*> fields;
  for (std::string_view name : table.primaryKey) fields.push_back(findField(table, name));
  if (fields.empty())
    for (const Field& f : table.fields)
      if (f.kind == FieldKind::Text) fields.push_back(&f);
  std::string identity;
  for (const Field* f : fields) {
    if (!identity.empty()) identity += ", ";
    identity += std::string(f->name) + " " + textOf(record, *f);
  }
  return identity;
}

std::string refusalMessage(const Table& table, const unsigned char* record, const Field& field,
                           const QVariant& value, std::string_view why) {
  std::string message = "Valor no valido en " + std::string(table.name) + "." + std::string(field.name) + " (" +
                        recordIdentity(table, record) + "): ";
  const std::string shown = shownValue(value);
  if (!shown.empty()) message += "'" + shown + "' ";
  return message + std::string(why);
}

// How each column of a result is asked of an ODBC driver (see OdbcForm):
// texts in UTF-16, but in UTF-8 from MariaDB's driver, which measures its
// UTF-16 texts wrong; dates as their texts; numbers as numbers.
std::vector<OdbcForm> odbcForms(const std::vector<const Field*>& columns, Engine engine) {
  std::vector<OdbcForm> forms;
  forms.reserve(columns.size());
  for (const Field* f : columns) {
    if (!f) {
      forms.push_back(OdbcForm::Skip);
      continue;
    }
    switch (f->kind) {
      case FieldKind::Text:
        forms.push_back(engine == Engine::MySQL ? OdbcForm::Utf8Text : OdbcForm::Utf16Text);
        break;
      case FieldKind::Date: forms.push_back(OdbcForm::Utf16Text); break;
      case FieldKind::Real: case FieldKind::Long: forms.push_back(OdbcForm::Number); break;
    }
  }
  return forms;
}

// The value of a SQLite column as Qt's driver builds it (with its default
// precision): a blob as bytes, a whole number in 64 bits, a real as a
// double, NULL as a null text, any other value as its UTF-16 text.
QVariant qtSqliteValue(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_BLOB:
      return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                        sqlite3_column_bytes(statement, column));
    case SQLITE_INTEGER: return static_cast<qlonglong>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
    case SQLITE_NULL: return QVariant(QMetaType::fromType<QString>());
    default: {
      const void* text = sqlite3_column_text16(statement, column);
      return QString(static_cast<const QChar*>(text),
                     sqlite3_column_bytes16(statement, column) / qsizetype(sizeof(QChar)));
    }
  }
}

// A text SQLite would hand Qt unchanged through UTF-16: good UTF-8 without
// a NUL, and without U+FFFE or U+FFFF, which SQLite's translation turns
// into U+FFFD.
bool passesUnchanged(std::string_view utf8) {
  bool ascii = true;
  for (const char c : utf8) {
    if (c == '\0') return false;
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  }
  if (ascii) return true;
  if (utf8.find("\xEF\xBF\xBE") != std::string_view::npos || utf8.find("\xEF\xBF\xBF") != std::string_view::npos)
    return false;
  return QByteArrayView(utf8.data(), qsizetype(utf8.size())).isValidUtf8();
}

std::string_view columnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return {text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

// The day of a date written "YYYY-MM-DD" and nothing else (as SQLite
// keeps the dates written here), when readDate takes it; nullopt for any
// other text, which readDate judges itself.
std::optional<rt::DayNumber> plainIsoDay(std::string_view text, DateUse use) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = starts[i]; k < starts[i] + lengths[i]; ++k)
      if (text[k] < '0' || text[k] > '9') return std::nullopt;
    std::from_chars(text.data() + starts[i], text.data() + starts[i] + lengths[i], parts[i]);
  }
  // A real day of the proleptic Gregorian calendar, as QDate counts them
  // (QDate has no year 0, which dayInRange refuses anyway).
  const std::chrono::year_month_day date{std::chrono::year{parts[0]}, std::chrono::month{static_cast<unsigned>(parts[1])},
                                         std::chrono::day{static_cast<unsigned>(parts[2])}};
  if (parts[0] == 0 || !date.ok()) return std::nullopt;
  const Reading<rt::DayNumber> r = dayInRange(parts[0], parts[1], parts[2], use);
  if (!r.refusal.empty()) return std::nullopt;
  return r.value;
}

// Writes a column into its field the short way, when its value is one
// that needs no QVariant to be read exactly as readText, readReal and
// readLong read it and that they accept; false (the image unchanged)
// otherwise.
bool storedDirectly(unsigned char* record, const Field& field, sqlite3_stmt* statement, int column) {
  unsigned char* dst = record + field.offset;
  const int type = sqlite3_column_type(statement, column);
  switch (field.kind) {
    case FieldKind::Text: {
      if (type == SQLITE_NULL) {
        storeText(dst, field.width, {});
        return true;
      }
      if (type != SQLITE_TEXT) return false;
      const std::string_view text = columnText(statement, column);
      if (!passesUnchanged(text)) return false;
      storeUtf8Text(dst, field.width, text);
      return true;
    }
    case FieldKind::Real: {
      if (type == SQLITE_NULL) {
        storeNumber(dst, 0.0);
        return true;
      }
      double d = 0;
      if (type == SQLITE_FLOAT) d = sqlite3_column_double(statement, column);
      else if (type == SQLITE_INTEGER) d = static_cast<double>(sqlite3_column_int64(statement, column));
      else return false;
      if (!std::isfinite(d)) return false;
      storeNumber(dst, d);
      return true;
    }
    case FieldKind::Long: {
      if (type == SQLITE_NULL) {
        storeNumber(dst, std::int32_t{0});
        return true;
      }
      if (type != SQLITE_INTEGER) return false;
      const Reading<std::int32_t> r = longInRange(sqlite3_column_int64(statement, column));
      if (!r.refusal.empty()) return false;
      storeNumber(dst, r.value);
      return true;
    }
    case FieldKind::Date: {
      rt::DayNumber day = rt::kNoDate;
      if (type != SQLITE_NULL) {
        if (type != SQLITE_TEXT) return false;
        const std::optional<rt::DayNumber> taken = plainIsoDay(columnText(statement, column), field.dateUse);
        if (!taken) return false;
        day = *taken;
      }
      storeDay(dst, day);
      return true;
    }
  }
  return false;
}

// ---- the rows of PostgreSQL and MariaDB, as their servers write them

// What a column of a server's row is to the short way: the kind of value
// Qt's driver makes of it, for the kinds read straight.
enum class TextClass {
  Text,          // a text QString::fromUtf8 would take
  Float,         // a number Qt parses with a correctly rounded strtod
  ShortInteger,  // a whole number Qt parses with atoi or QString::toInt
  Date,          // a date Qt parses from its ISO text
  Other,         // anything else: left to Qt's driver
};

// A column of a row: NULL, or the server's text of the value.
struct ServerValue {
  bool null;
  std::string_view text;
  TextClass textClass;
};

// A text QString::fromUtf8 keeps as it is, so that its UTF-8 is what Qt's
// driver would hand on (a leading byte-order mark is left to Qt).
bool reachesQtUnchanged(std::string_view utf8) { return passesUnchanged(utf8) && !utf8.starts_with("\xEF\xBB\xBF"); }

// A number as a server writes it, the whole text, when it is one.
template <class T>
std::optional<T> wholeTextNumber(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// As storedDirectly, on a column of a server's row: a NULL of any type,
// and the values Qt's driver would parse from the same text when readText,
// readReal, readLong and readDate would take what it gives.
bool storedDirectly(unsigned char* record, const Field& field, const ServerValue& v) {
  unsigned char* dst = record + field.offset;
  switch (field.kind) {
    case FieldKind::Text: {
      if (v.null) {
        storeText(dst, field.width, {});
        return true;
      }
      if (v.textClass != TextClass::Text || !reachesQtUnchanged(v.text)) return false;
      storeUtf8Text(dst, field.width, v.text);
      return true;
    }
    case FieldKind::Real: {
      if (v.null) {
        storeNumber(dst, 0.0);
        return true;
      }
      if (v.textClass != TextClass::Float) return false;
      const std::optional<double> d = wholeTextNumber<double>(v.text);
      if (!d || !std::isfinite(*d)) return false;
      storeNumber(dst, *d);
      return true;
    }
    case FieldKind::Long: {
      if (v.null) {
        storeNumber(dst, std::int32_t{0});
        return true;
      }
      if (v.textClass != TextClass::ShortInteger) return false;
      const std::optional<std::int32_t> n = wholeTextNumber<std::int32_t>(v.text);
      if (!n) return false;
      storeNumber(dst, *n);
      return true;
    }
    case FieldKind::Date: {
      rt::DayNumber day = rt::kNoDate;
      if (!v.null) {
        if (v.textClass != TextClass::Date) return false;
        const std::optional<rt::DayNumber> taken = plainIsoDay(v.text, field.dateUse);
        if (!taken) return false;
        day = *taken;
      }
      storeDay(dst, day);
      return true;
    }
  }
  return false;
}

std::optional<std::string_view> unchangedText(const ServerValue& v) {
  if (v.null || v.textClass != TextClass::Text || !reachesQtUnchanged(v.text)) return std::nullopt;
  return v.text;
}

// PostgreSQL (libpq's text format): the column types the schema makes, by
// their OIDs (pg_type.h's, which libpq's header does not carry), as Qt's
// driver decodes them (qDecodePSQLType).
ServerValue postgresValue(const pg_result* result, int row, int column) {
  if (PQgetisnull(result, row, column)) return {true, {}, TextClass::Other};
  const std::string_view text{PQgetvalue(result, row, column),
                              static_cast<std::size_t>(PQgetlength(result, row, column))};
  switch (PQftype(result, column)) {
    case 25: case 1042: case 1043: return {false, text, TextClass::Text};  // text, bpchar, varchar
    case 701: return {false, text, TextClass::Float};                       // float8
    case 21: case 23: return {false, text, TextClass::ShortInteger};        // int2, int4
    case 1082: return {false, text, TextClass::Date};                       // date
    default: return {false, text, TextClass::Other};
  }
}

// MariaDB (a text run unprepared): by the type Qt's driver gives the
// column (BIT, which it decodes from the column's bytes, is a 64-bit type
// and so Other).
ServerValue mysqlValue(const MysqlRow& row, int column, int qtType) {
  if (row.values[column] == nullptr) return {true, {}, TextClass::Other};
  const std::string_view text{row.values[column], static_cast<std::size_t>(row.lengths[column])};
  switch (qtType) {
    case QMetaType::QString: case QMetaType::QByteArray: return {false, text, TextClass::Text};
    case QMetaType::Double: return {false, text, TextClass::Float};
    case QMetaType::Char: case QMetaType::UChar: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Int: case QMetaType::UInt:
      return {false, text, TextClass::ShortInteger};
    case QMetaType::QDate: return {false, text, TextClass::Date};
    default: return {false, text, TextClass::Other};
  }
}

}  // namespace

Outcome mapColumns(const Table& table, const QSqlQuery& query, std::vector<const Field*>& columns) {
  const QSqlRecord record = query.record();
  columns.assign(static_cast<std::size_t>(record.count()), nullptr);
  for (int i = 0; i < record.count(); ++i)
    columns[static_cast<std::size_t>(i)] = findField(table, record.fieldName(i).toStdString());
  for (const Field& f : table.fields)
    if (std::ranges::find(columns, &f) == columns.end())
      return failed("La tabla " + std::string(table.name) + " de la base de datos no tiene la columna " +
                    std::string(f.name));
  return succeeded();
}

RowValues readRowValues(const QSqlQuery& query, const std::vector<const Field*>& columns) {
  RowValues row;
  if (throughOdbc()) {
    OdbcRow odbc = readOdbcRow(query, odbcForms(columns, engine()));
    row.values = std::move(odbc.values);
    row.unreadColumn = odbc.failedColumn;
    row.driverReason = std::move(odbc.failure);
    return row;
  }
  row.values.resize(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i]) row.values[i] = query.value(static_cast<int>(i));
  return row;
}

namespace {

// A row on its way into a record: an image of the buffer, which replaces
// the buffer only when every value was good, and the first refusal, which
// is the one told.
class RowImage {
 public:
  explicit RowImage(const Table& table)
      : table_(table), image_(table.buffer(), table.buffer() + table.recordSize) {}

  unsigned char* data() { return image_.data(); }

  void store(const Field& field, const QVariant& value) {
    const std::string_view refusal = storeValue(image_.data(), field, value);
    if (refusal.empty() || refusedField_) return;
    refusedField_ = &field;
    refusedValue_ = value;
    why_ = refusal;
  }

  Outcome commit() {
    if (refusedField_) return failed(refusalMessage(table_, image_.data(), *refusedField_, refusedValue_, why_));
    std::memcpy(table_.buffer(), image_.data(), image_.size());
    return succeeded();
  }

 private:
  const Table& table_;
  std::vector<unsigned char> image_;
  const Field* refusedField_ = nullptr;
  QVariant refusedValue_;
  std::string_view why_;
};

}  // namespace

Outcome loadRow(const Table& table, const RowValues& row, const std::vector<const Field*>& columns) {
  RowImage image(table);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!columns[i]) continue;
    if (row.unreadColumn == static_cast<int>(i)) {
      // The driver's reason goes with the message; the values after it
      // were not read.
      const std::string reason = std::string(kUnreadable) + oneLine(rt::fromUtf8(row.driverReason.toStdString()));
      return failed(refusalMessage(table, image.data(), *columns[i], QVariant(), reason));
    }
    image.store(*columns[i], row.values[i]);
  }
  return image.commit();
}

namespace {

// As loadRow, with the values that need no QVariant stored straight:
// `direct(record, field, column)` stores a column the short way or tells
// it cannot, `qtValue(column)` is the column's value as Qt's driver gives
// it.
template <class Direct, class QtValue>
Outcome loadRowDirectly(const Table& table, const std::vector<const Field*>& columns, Direct direct, QtValue qtValue) {
  RowImage image(table);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!columns[i]) continue;
    const int column = static_cast<int>(i);
    if (direct(image.data(), *columns[i], column)) continue;
    image.store(*columns[i], qtValue(column));
  }
  return image.commit();
}

}  // namespace

QVariant sqliteValue(sqlite3_stmt* statement, int column) { return qtSqliteValue(statement, column); }

std::optional<std::string_view> sqliteUnchangedText(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) != SQLITE_TEXT) return std::nullopt;
  const std::string_view text = columnText(statement, column);
  if (!passesUnchanged(text)) return std::nullopt;
  return text;
}

Outcome loadSqliteRow(const Table& table, sqlite3_stmt* statement, const std::vector<const Field*>& columns) {
  return loadRowDirectly(
      table, columns,
      [&](unsigned char* record, const Field& field, int column) {
        return storedDirectly(record, field, statement, column);
      },
      [&](int column) { return qtSqliteValue(statement, column); });
}

std::optional<std::string_view> postgresUnchangedText(const pg_result* result, int row, int column) {
  return unchangedText(postgresValue(result, row, column));
}

Outcome loadPostgresRow(const Table& table, const QSqlQuery& query, const pg_result* result, int row,
                        const std::vector<const Field*>& columns) {
  return loadRowDirectly(
      table, columns,
      [&](unsigned char* record, const Field& field, int column) {
        return storedDirectly(record, field, postgresValue(result, row, column));
      },
      [&](int column) { return query.value(column); });
}

std::optional<std::string_view> mysqlUnchangedText(const MysqlRow& row, int column, int qtType) {
  return unchangedText(mysqlValue(row, column, qtType));
}

QVariant mysqlQtValue(QSqlQuery& query, const MysqlRow& row, int column) {
  // Qt's driver seeks the row and fetches it: the client then stands
  // after it, as it did.
  if (!query.seek(row.index)) return {};
  return query.value(column);
}

Outcome loadMysqlRow(const Table& table, QSqlQuery& query, const MysqlRow& row, const std::vector<int>& qtTypes,
                     const std::vector<const Field*>& columns) {
  return loadRowDirectly(
      table, columns,
      [&](unsigned char* record, const Field& field, int column) {
        return storedDirectly(record, field, mysqlValue(row, column, qtTypes[static_cast<std::size_t>(column)]));
      },
      [&](int column) { return mysqlQtValue(query, row, column); });
}

QVariant boundValue(const Table& table, const Field& field, bool datesAsText) {
  const unsigned char* src = table.buffer() + field.offset;
  switch (field.kind) {
    case FieldKind::Text: {
      const std::string utf8 = rt::toUtf8(rt::trimRight(loadText(src, field.width)));
      if (textsAsUtf8Bytes(engine(), throughOdbc())) return QByteArray::fromStdString(utf8);
      return QString::fromStdString(utf8);
    }
    case FieldKind::Real: return loadNumber<double>(src);
    case FieldKind::Long: return loadNumber<std::int32_t>(src);
    case FieldKind::Date: {
      rt::StoredDate stored;
      std::memcpy(stored.bytes, src, sizeof stored.bytes);
      const rt::DayNumber day = stored.dayNumber();
      if (day == rt::kNoDate) return QVariant(QMetaType::fromType<QDate>());
      const rt::CivilDate c = rt::civilDate(day);
      const QDate date(c.year, c.month, c.day);
      // SQLite has no date type: the ISO text sorts and compares as dates.
      if (datesAsText) return date.toString(Qt::ISODate);
      return date;
    }
  }
  return {};
}

}  // namespace payroll::data::detail
