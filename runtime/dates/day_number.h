// Day numbers, the clock and the stored DATE form.
//
// A date is a whole day number: consecutive integers, one per day, counted
// so that 1 January 1601 is day 1. Every date from 1 January 1900 (day
// 109,208) to 31 December 2199 (day 218,780) therefore has six digits, and
// the 8-character key texts of day numbers sort as the dates do. Day 0
// stands for "no date". Calendar arithmetic is std::chrono's.
//
// A time of day is a LONG count of hundredths of a second since midnight,
// plus one, so that 0 stands for "no time".
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/text/fixed_text.h"

namespace rt {

using DayNumber = std::int32_t;
using ClockTime = std::int32_t;

inline constexpr DayNumber kNoDate = 0;

struct CivilDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Calendar parts of a day number (for day > 0).
CivilDate civilDate(DayNumber day);
int yearOf(DayNumber day);
int monthOf(DayNumber day);
int dayOf(DayNumber day);

// The day number of a month, day and year. Month 13 is January of the
// following year, and a day past the month's end runs on into the next
// month, so (3, 0, y) is the last day of February.
DayNumber dayNumber(int month, int day, int year);

// The last day of a month of a year (month 1..12), and the day of month
// of the last day of a date's month (for day > 0).
DayNumber monthEnd(int month, int year);
int lastDayOfMonth(DayNumber day);

// Today's day number and the current time of day, from the local clock.
// now() gives both from one reading, so that a date and a time printed
// together never straddle midnight; today() and clockNow() read it apart.
struct Moment {
  DayNumber day = kNoDate;
  ClockTime time = 0;
};
Moment now();
DayNumber today();
ClockTime clockNow();
// Now as seconds since the epoch (what a written file's creation date
// tells).
std::time_t currentTime();

// For reproducible output (statements compared byte for byte, a run done
// again): LNSTM_FIXED_NOW="YYYY-MM-DDTHH:MM:SS", a local date and time,
// stops the clock at that moment; today(), clockNow() (hundredths 0) and
// currentTime() give it. Read once, when the clock is first asked. Unset
// or empty, the clock runs; a value that is no such moment (or lies
// outside 1900 to 2199) is ignored, and fixedClockError() says why, in
// Spanish, for the host to refuse it.
inline constexpr const char* kFixedNowVariable = "LNSTM_FIXED_NOW";
bool clockFixed();
std::optional<std::string> fixedClockError();
ClockTime clockTime(int hours, int minutes, int seconds, int hundredths = 0);

// The 8-character key text of a day number: its decimal digits,
// left-aligned and blank-filled. 0 gives eight blanks.
String<8> dayKey(DayNumber day);
// Back from the key text; a blank or malformed text gives 0.
DayNumber dayFromKey(std::string_view key);

// DATE as it lies in a record: four bytes, day, month, then the year as a
// little-endian 16-bit number. All zero means "no date".
struct StoredDate {
  unsigned char bytes[4] = {0, 0, 0, 0};

  StoredDate() = default;
  DayNumber dayNumber() const;          // 0 for "no date" or an invalid form
  void setDayNumber(DayNumber day);     // 0 stores "no date"
  void clear() { bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0; }
  bool empty() const { return dayNumber() == kNoDate; }
};
static_assert(sizeof(StoredDate) == 4 && alignof(StoredDate) == 1);

}  // namespace rt
