// REAL to whole unit, and exact decimal arithmetic.
#include "runtime/decimal/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace rt {
namespace {

Decimal dec(const char* text) { return *Decimal::parse(text); }

TEST(WholeUnit, ReadsFifteenDigitsThenRoundsHalvesAwayFromZero) {
  const struct {
    double real;
    std::int64_t whole;
  } cases[] = {
      {0.49999999999999994, 1},  // the double nearest below 0.5, written 0.5
      {2.4999999999999996, 3},
      {2.5, 3},
      {-2.5, -3},
      {1.5, 2},
      {-1.5, -2},
      {0.4, 0},
      {-0.4, 0},
      {0.1 + 0.2, 0},
      {10000.499999, 10000},
      {1234567.49999999, 1234567},
      {123456789012.5, 123456789013},
      {-123456789012.5, -123456789013},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {1e300, 1000000000000000000},
      {-std::numeric_limits<double>::infinity(), -1000000000000000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.real);
    EXPECT_EQ(toWholeUnit(c.real), c.whole);
  }
}

TEST(WholeUnit, ColumnsClampInsteadOfWrapping) {
  Decimal11 d11;
  d11 = 123456789012.0;
  EXPECT_EQ(d11.value(), 99999999999);
  d11 = -1e12;
  EXPECT_EQ(d11.value(), -99999999999);
  d11 = 2.5;
  EXPECT_EQ(d11.value(), 3);
  Decimal15 d15 = 0.49999999999999994;
  EXPECT_EQ(d15.value(), 1);
  d15 = 1e16;
  EXPECT_EQ(d15.value(), 999999999999999);
}

TEST(DecimalArithmetic, IsExactWhereBinaryFloatingPointIsNot) {
  // (29 / 100) * 100 truncates to 28 in doubles.
  EXPECT_EQ((Decimal(29) / Decimal(100) * Decimal(100)).truncatedWhole(), 29);
  EXPECT_EQ(dec("0.1") + dec("0.2"), dec("0.3"));
  EXPECT_EQ((Decimal(1) / Decimal(3)).toString(), "0.333333333333333333");  // cut, not rounded
  EXPECT_EQ((Decimal(2) / Decimal(3)).toString(), "0.666666666666666666");
  EXPECT_EQ((Decimal(-7) / Decimal(2)).toString(), "-3.5");
  EXPECT_EQ((dec("1.5") / dec("0.0005")).toString(), "3000");
  EXPECT_EQ((dec("-1.25") * dec("0.2")).toString(), "-0.25");
  EXPECT_EQ((dec("100.5") - dec("0.5")).toString(), "100");
  EXPECT_TRUE((Decimal(5) / Decimal(0)).isZero());
}

TEST(DecimalArithmetic, ProgressPercentageTruncates) {
  const struct {
    std::int64_t cycle, total, percent;
  } cases[] = {{29, 100, 29}, {57, 100, 57}, {1, 3, 33}, {2, 3, 66}, {7, 7, 100}, {0, 5, 0}, {3, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cycle) + "/" + std::to_string(c.total));
    EXPECT_EQ((Decimal(c.cycle) / Decimal(c.total) * Decimal(100)).truncatedWhole(), c.percent);
  }
}

TEST(DecimalArithmetic, HugeResultsSaturateWithTheirSign) {
  const Decimal big = Decimal(1000000000000000000);
  const Decimal product = big * big * big;  // 10^54 does not fit 38 digits
  EXPECT_GT(product, big);
  EXPECT_LT(-big * big * big, -big);
  EXPECT_GT(product + product, big);
  EXPECT_LT(Decimal(1) / dec("0.000000000000000001") / dec("0.000000000000000001"), product + Decimal(1));
  // Small parts give way to keep the large ones.
  EXPECT_EQ((dec("0.000000000000000001") + big * big).truncatedWhole(), std::numeric_limits<std::int64_t>::max());
}

TEST(DecimalRounding, HalvesAwayFromZero) {
  const struct {
    const char* value;
    int digits;
    const char* rounded;
  } cases[] = {{"2.345", 2, "2.35"}, {"-2.345", 2, "-2.35"}, {"2.344", 2, "2.34"},
               {"2.5", 0, "3"},      {"-2.5", 0, "-3"},      {"-0.4", 0, "0"},
               {"7", 2, "7"},        {"0.995", 2, "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(dec(c.value).roundedTo(c.digits).toString(), c.rounded);
  }
  EXPECT_EQ(dec("-2.5").roundedWhole(), -3);
  EXPECT_EQ(dec("-2.5").truncatedWhole(), -2);
  EXPECT_EQ(dec("2.9").truncatedWhole(), 2);
}

TEST(DecimalText, ParseAndPrint) {
  const struct {
    const char* text;
    const char* printed;  // nullptr: refused
  } cases[] = {
      {"-123.45", "-123.45"},
      {"+7", "7"},
      {".5", "0.5"},
      {"5.", "5"},
      {"1.50", "1.5"},
      {"-0", "0"},
      {"000123", "123"},
      {"0.0000000000000000005", "0.000000000000000001"},  // 19th decimal rounds
      {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
      {"123456789012345678901234567890123456789", nullptr},
      {"", nullptr},
      {"-", nullptr},
      {".", nullptr},
      {"1.2.3", nullptr},
      {"1e5", nullptr},
      {" 1", nullptr},
      {"1,000", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = Decimal::parse(c.text);
    if (c.printed == nullptr) {
      EXPECT_FALSE(parsed.has_value());
    } else {
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(parsed->toString(), c.printed);
    }
  }
}

TEST(DecimalText, FromAndToDouble) {
  EXPECT_EQ(Decimal::fromDouble(0.1).toString(), "0.1");
  EXPECT_EQ(Decimal::fromDouble(123456.789).toString(), "123456.789");
  EXPECT_EQ(Decimal::fromDouble(-1e-20).toString(), "0");
  EXPECT_EQ(Decimal::fromDouble(2.5e-7).toString(), "0.00000025");
  EXPECT_EQ(Decimal::fromDouble(1e20).toString(), "1000000000000000000");
  EXPECT_EQ(dec("0.29").toDouble(), 0.29);
  EXPECT_EQ(dec("-1234.5").toDouble(), -1234.5);
}

TEST(DecimalCompare, ByValueWhateverTheScale) {
  EXPECT_EQ(dec("1.5"), dec("1.500"));
  EXPECT_LT(dec("-0.1"), Decimal(0));
  EXPECT_GT(Decimal(10), dec("9.999999999999999999"));
  EXPECT_LT(dec("-10"), dec("-9.5"));
  EXPECT_GT(dec("0.000000000000000002"), dec("0.000000000000000001"));
}

}  // namespace
}  // namespace rt
