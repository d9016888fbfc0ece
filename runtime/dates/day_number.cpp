// Day numbers, the local clock and the stored DATE form (see
// day_number.h). Every calendar step is std::chrono's; this file only maps
// day numbers onto sys_days and back.
#include "runtime/dates/day_number.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace rt {

namespace {

using namespace std::chrono;

constexpr sys_days kDayOne = sys_days{year{1601} / January / 1};

// The years std::chrono can hold.
int clampYear(int y) {
  return std::clamp(y, static_cast<int>(year::min()), static_cast<int>(year::max()));
}

sys_days toSysDays(DayNumber day) { return kDayOne + days{day - 1}; }

DayNumber fromSysDays(sys_days d) {
  const std::int64_t n = (d - kDayOne).count() + 1;
  return static_cast<DayNumber>(std::clamp<std::int64_t>(n, std::numeric_limits<DayNumber>::min(),
                                                         std::numeric_limits<DayNumber>::max()));
}

// The local calendar time of now, with the hundredths of the second.
struct LocalNow {
  std::tm tm{};
  int hundredths = 0;
};

// LNSTM_FIXED_NOW, read once: the moment it names (as local calendar time
// and as seconds since the epoch), or why it names none.
struct FixedClock {
  std::optional<std::tm> moment;
  std::time_t epoch = 0;
  std::optional<std::string> error;
};

FixedClock readFixedClock() {
  FixedClock fixed;
  const char* text = std::getenv(kFixedNowVariable);
  if (text == nullptr || *text == '\0') return fixed;
  std::tm tm{};
  int consumed = 0;
  const bool parsed = std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &consumed) == 6 &&
                      text[consumed] == '\0';
  const year_month_day day{year{tm.tm_year}, month{static_cast<unsigned>(tm.tm_mon)},
                           std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
  if (!parsed || !day.ok() || tm.tm_year < 1900 || tm.tm_year > 2199 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 59) {
    fixed.error = std::string(kFixedNowVariable) + " no es una fecha y hora válida: '" + text +
                  "' (se espera AAAA-MM-DDTHH:MM:SS)";
    return fixed;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  fixed.moment = tm;
  // Converted here, once, under the guard of the one-time initialisation:
  // mktime() sets the time-zone state again on every call (glibc frees and
  // reallocates it when TZ is unset), so calls on the bulk workers' threads
  // would each rewrite state the others read.
  std::tm local = tm;
  fixed.epoch = std::mktime(&local);
  return fixed;
}

const FixedClock& fixedClock() {
  static const FixedClock fixed = readFixedClock();
  return fixed;
}

LocalNow localNow() {
  if (const auto& fixed = fixedClock().moment) return {*fixed, 0};
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  LocalNow out;
  localtime_r(&t, &out.tm);
  const auto sinceSecond = now - system_clock::from_time_t(t);
  out.hundredths = static_cast<int>(std::clamp<std::int64_t>(duration_cast<milliseconds>(sinceSecond).count() / 10, 0, 99));
  return out;
}

}  // namespace

bool clockFixed() { return fixedClock().moment.has_value(); }
std::optional<std::string> fixedClockError() { return fixedClock().error; }

std::time_t currentTime() {
  const FixedClock& fixed = fixedClock();
  if (fixed.moment) return fixed.epoch;
  return system_clock::to_time_t(system_clock::now());
}

CivilDate civilDate(DayNumber day) {
  if (day <= 0) return {};
  const year_month_day ymd{toSysDays(day)};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

int yearOf(DayNumber day) { return civilDate(day).year; }
int monthOf(DayNumber day) { return civilDate(day).month; }
int dayOf(DayNumber day) { return civilDate(day).day; }

DayNumber dayNumber(int month, int day, int year) {
  // Month and day may lie outside their ranges: chrono carries them over.
  const year_month firstMonth = std::chrono::year{clampYear(year)} / January;
  const year_month ym = firstMonth + months{static_cast<std::int64_t>(month) - 1};
  return fromSysDays(sys_days{ym / 1} + days{static_cast<std::int64_t>(day) - 1});
}

DayNumber monthEnd(int month, int year) {
  const year_month_day_last last{std::chrono::year{clampYear(year)}, month_day_last{std::chrono::month{
                                                                          static_cast<unsigned>(month)}}};
  return fromSysDays(sys_days{last});
}

int lastDayOfMonth(DayNumber day) {
  const year_month_day ymd{toSysDays(day)};
  return static_cast<int>(static_cast<unsigned>(year_month_day_last{ymd.year(), month_day_last{ymd.month()}}.day()));
}

Moment now() {
  const LocalNow local = localNow();
  // A leap second (tm_sec 60) is counted as the last second of the day.
  const int seconds = std::min(local.tm.tm_sec, 59);
  return {dayNumber(local.tm.tm_mon + 1, local.tm.tm_mday, local.tm.tm_year + 1900),
          clockTime(local.tm.tm_hour, local.tm.tm_min, seconds, local.hundredths)};
}

DayNumber today() { return now().day; }
ClockTime clockNow() { return now().time; }

ClockTime clockTime(int hours, int minutes, int seconds, int hundredths) {
  return ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths + 1;
}

String<8> dayKey(DayNumber day) {
  if (day == kNoDate) return String<8>{};
  char digits[16];
  const auto res = std::to_chars(digits, digits + sizeof digits, day);
  return String<8>(std::string_view(digits, static_cast<std::size_t>(res.ptr - digits)));
}

DayNumber dayFromKey(std::string_view key) {
  const std::string_view text = trimRight(key);
  if (text.empty()) return kNoDate;
  DayNumber day = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), day);
  if (res.ec != std::errc{} || res.ptr != text.data() + text.size()) return kNoDate;
  return day;
}

DayNumber StoredDate::dayNumber() const {
  const unsigned y = static_cast<unsigned>(bytes[2]) | (static_cast<unsigned>(bytes[3]) << 8);
  const year_month_day ymd{year{static_cast<int>(y)}, month{bytes[1]}, day{bytes[0]}};
  if (!ymd.ok()) return kNoDate;  // also "all zero": month 0 is not a month
  const DayNumber n = fromSysDays(sys_days{ymd});
  return n > 0 ? n : kNoDate;     // before day 1 there are no day numbers
}

void StoredDate::setDayNumber(DayNumber day) {
  if (day <= 0) {
    clear();
    return;
  }
  const CivilDate c = civilDate(day);
  bytes[0] = static_cast<unsigned char>(c.day);
  bytes[1] = static_cast<unsigned char>(c.month);
  bytes[2] = static_cast<unsigned char>(c.year & 0xFF);
  bytes[3] = static_cast<unsigned char>((c.year >> 8) & 0xFF);
}

}  // namespace rt
