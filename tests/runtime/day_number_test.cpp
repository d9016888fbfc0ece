// Day numbers, key texts, stored dates and the local clock.
#include "runtime/dates/day_number.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace rt {
namespace {

TEST(DayNumbers, FixedPoints) {
  EXPECT_EQ(dayNumber(1, 1, 1601), 1);
  EXPECT_EQ(dayNumber(12, 31, 1899), 109207);
  // The 299 years from 1601 to 1899 hold 299 * 365 + 72 leap days = 109207 days, so with 1 January
  // 1601 as day 1, the year 1900 opens at 109208.
  EXPECT_EQ(dayNumber(1, 1, 1900), 109208);
  EXPECT_EQ(dayNumber(1, 1, 1970), 134775);
  EXPECT_EQ(dayNumber(12, 31, 2199), 218780);
  EXPECT_EQ(dayNumber(1, 1, 2200), 218781);
}

TEST(DayNumbers, MonthAndDayCarryOver) {
  // Months carry into the year first, then the day counts from the first of the month reached, so
  // day 0 is the last day of the month before: {13, 0, 2020} goes to January 2021, then back to 31
  // December 2020. The input runs month, day, year; CivilDate is filled year, month, day.
  const struct {
    int month, day, year;
    CivilDate is;
  } cases[] = {
      {2, 28, 2021, {2021, 2, 28}},  {2, 29, 2021, {2021, 3, 1}},   {3, 0, 2021, {2021, 2, 28}},
      {2, 29, 2024, {2024, 2, 29}},  {3, 0, 2024, {2024, 2, 29}},   {3, 0, 1900, {1900, 2, 28}},
      {2, 29, 1900, {1900, 3, 1}},   {3, 0, 2000, {2000, 2, 29}},   {4, 31, 2023, {2023, 5, 1}},
      {1, 32, 2021, {2021, 2, 1}},   {13, 1, 2020, {2021, 1, 1}},   {13, 0, 2020, {2020, 12, 31}},
      {13, 15, 2199, {2200, 1, 15}}, {0, 1, 2021, {2020, 12, 1}},   {1, 0, 1900, {1899, 12, 31}},
      {25, 1, 2020, {2022, 1, 1}},   {12, 31, 2199, {2199, 12, 31}}, {1, 1, 1900, {1900, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day) + "/" + std::to_string(c.year));
    const DayNumber day = dayNumber(c.month, c.day, c.year);
    EXPECT_EQ(civilDate(day), c.is);
    EXPECT_EQ(yearOf(day), c.is.year);
    EXPECT_EQ(monthOf(day), c.is.month);
    EXPECT_EQ(dayOf(day), c.is.day);
  }
}

TEST(DayNumbers, MonthEnds) {
  const struct {
    int month, year, lastDay;
  } cases[] = {
      {1, 2021, 31}, {2, 2021, 28}, {2, 2024, 29}, {2, 1900, 28}, {2, 2000, 29},
      {4, 2023, 30}, {12, 2199, 31}, {11, 1900, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.year));
    EXPECT_EQ(monthEnd(c.month, c.year), dayNumber(c.month, c.lastDay, c.year));
    for (int day : {1, 15, c.lastDay}) EXPECT_EQ(lastDayOfMonth(dayNumber(c.month, day, c.year)), c.lastDay);
  }
}

// Every date from 1900 to 2199 has a six-digit day number, one after the
// other, and its key text sorts as the date does.
TEST(DayNumbers, KeysOfTheWholeRangeSortAsDates) {
  const DayNumber first = dayNumber(1, 1, 1900), last = dayNumber(12, 31, 2199);
  for (DayNumber day = first; day <= last; ++day) {
    const CivilDate c = civilDate(day);
    ASSERT_EQ(dayNumber(c.month, c.day, c.year), day);
    const String<8> key = dayKey(day);
    // Equal length is what makes text order follow number order: from 109208 to 218780 no key is
    // shorter or longer than its neighbours.
    ASSERT_EQ(key.trimmed().size(), 6u);
    ASSERT_EQ(dayFromKey(key.view()), day);
    if (day > first) {
      ASSERT_LT(compareText(dayKey(day - 1).view(), key.view()), 0);
    }
  }
}

TEST(DayKeys, TextAndBack) {
  EXPECT_EQ(std::string(dayKey(109208).view()), "109208  ");
  EXPECT_TRUE(dayKey(kNoDate).blank());
  const struct {
    const char* key;
    DayNumber day;
  } cases[] = {{"109208  ", 109208}, {"109208", 109208}, {"", 0},  {"        ", 0},
               {"12x", 0},           {" 109208", 0},     {"1.5", 0}, {"99999999999", 0}};
  // Trailing blanks are optional, but a leading blank, a letter, a point or a number too large
  // gives 0, not a partial reading such as 12 from "12x".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(dayFromKey(c.key), c.day);
  }
}

TEST(StoredDates, BytesAndDayNumbers) {
  StoredDate d;
  EXPECT_TRUE(d.empty());
  d.setDayNumber(dayNumber(1, 15, 2021));
  EXPECT_EQ(d.bytes[0], 15);
  EXPECT_EQ(d.bytes[1], 1);
  EXPECT_EQ(d.bytes[2], 0xE5);  // 2021 = 0x07E5, little-endian
  EXPECT_EQ(d.bytes[3], 0x07);
  EXPECT_EQ(d.dayNumber(), dayNumber(1, 15, 2021));
  d.setDayNumber(kNoDate);
  EXPECT_EQ(d.bytes[0] | d.bytes[1] | d.bytes[2] | d.bytes[3], 0);

  // Stored bytes are not carried over as dayNumber's arguments are: 31 February reads as no date,
  // not as 3 March. The year 1600 lies before day 1.
  const struct {
    unsigned char bytes[4];
  } invalid[] = {{{31, 2, 0xE5, 0x07}}, {{1, 13, 0xE5, 0x07}}, {{0, 1, 0xE5, 0x07}},
                 {{29, 2, 0x6C, 0x07}} /* 29.02.1900 */, {{1, 1, 0x40, 0x06}} /* 1600 */};
  for (const auto& c : invalid) {
    StoredDate s;
    std::copy(std::begin(c.bytes), std::end(c.bytes), s.bytes);
    EXPECT_EQ(s.dayNumber(), kNoDate);
  }
}

TEST(Clock, TimeOfDayCountsHundredthsFromOne) {
  EXPECT_EQ(clockTime(0, 0, 0), 1);
  // 14:05:09 is 50709 seconds, so 5070900 hundredths, plus one because midnight counts as 1.
  EXPECT_EQ(clockTime(14, 5, 9), 5070901);
  EXPECT_EQ(clockTime(23, 59, 59, 99), 8640000);
  const ClockTime now = clockNow();
  EXPECT_GE(now, 1);
  EXPECT_LE(now, 8640000);
}

// Today follows the local time zone, not UTC: two zones 26 hours apart
// are always one or two calendar days apart.
TEST(Clock, TodayIsTheLocalDate) {
  const char* saved = std::getenv("TZ");
  // Copied before setenv, which may invalidate the text that getenv pointed to.
  const std::string previous = saved ? saved : "";
  // POSIX zone texts carry the sign the other way round: EAST-14 is fourteen hours ahead of UTC,
  // WEST+12 twelve behind it.
  setenv("TZ", "EAST-14", 1);
  tzset();
  const DayNumber east = today();
  setenv("TZ", "WEST+12", 1);
  tzset();
  const DayNumber west = today();
  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  EXPECT_GE(east - west, 1);
  // At 22:30 in the west, 26 hours more is 00:30 two dates later; before 22:00 it is only the next
  // date.
  EXPECT_LE(east - west, 2);
  EXPECT_GT(west, dayNumber(1, 1, 2020));
}

}  // namespace
}  // namespace rt
