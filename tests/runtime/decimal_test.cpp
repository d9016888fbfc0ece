// REAL to whole unit, and exact decimal arithmetic.
#include "runtime/decimal/decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace rt {
namespace {

// The text must be one that parse accepts, since the optional is dereferenced unchecked.
Decimal dec(const char* text) { return *Decimal::parse(text); }

// Declared ahead because the whole-cents comparison needs these values too; the definition stands
// with the range tests.
std::vector<double> boundaryAndRandomDoubles();

TEST(WholeUnit, ReadsFifteenDigitsThenRoundsHalvesAwayFromZero) {
  // Two roundings follow each other. 2.4999999999999996 at fifteen significant digits is
  // 2.50000000000000, and that half then goes away from zero to 3. 1234567.49999999 has exactly
  // fifteen digits, so it stays below the half and gives 1234567. Beyond 10^18 either way the
  // result is held at that bound, infinities included, and NaN gives 0.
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
  // Twelve digits into an eleven-digit column: the result is the largest value the column holds,
  // eleven nines, not the low digits of the amount.
  d11 = 123456789012.0;
  EXPECT_EQ(d11.value(), 99999999999);
  d11 = -1e12;
  EXPECT_EQ(d11.value(), -99999999999);
  d11 = 2.5;
  EXPECT_EQ(d11.value(), 3);
  // What docs/schedule.md promises of amounts no column can hold.
  d11 = std::numeric_limits<double>::infinity();
  EXPECT_EQ(d11.value(), 99999999999);
  d11 = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(d11.value(), -99999999999);
  d11 = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(d11.value(), 0);
  // Construction from a double takes the same fifteen-digit reading as assignment, so this is 0.5
  // and rounds up to 1.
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
  // The operands have different scales, one decimal and four: lined up, this is 15000 / 5.
  EXPECT_EQ((dec("1.5") / dec("0.0005")).toString(), "3000");
  EXPECT_EQ((dec("-1.25") * dec("0.2")).toString(), "-0.25");
  EXPECT_EQ((dec("100.5") - dec("0.5")).toString(), "100");
  // Division by zero gives zero rather than a trap or an error; the percentage of a zero total
  // further down relies on it.
  EXPECT_TRUE((Decimal(5) / Decimal(0)).isZero());
}

TEST(DecimalArithmetic, SumsAtOneScaleAndAcrossScales) {
  // The long operands sit at the edges of 64 bits: 9223372036854775807 is 2^63 - 1, and its double
  // no longer fits a signed 64-bit integer. -922337203685477580.8 has the same digits as -2^63, so
  // the edge is met with a decimal point too. Thirty-eight nines plus one stays at thirty-eight
  // nines, the largest magnitude. In 1234.5 + 0.005 the first operand has to be brought to three
  // decimals.
  const struct {
    const char* a;
    const char* b;
    const char* sum;
  } cases[] = {
      {"0.05", "0.05", "0.1"},
      {"1.25", "-1.25", "0"},
      {"9223372036854775807", "9223372036854775807", "18446744073709551614"},
      {"-9223372036854775808", "-9223372036854775808", "-18446744073709551616"},
      {"-922337203685477580.8", "-922337203685477580.8", "-1844674407370955161.6"},
      {"18446744073709551616", "-1", "18446744073709551615"},
      {"99999999999999999999999999999999999999", "1", "99999999999999999999999999999999999999"},
      {"1234.5", "0.005", "1234.505"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " + " + c.b);
    EXPECT_EQ((dec(c.a) + dec(c.b)).toString(), c.sum);
    // Both orders are tried because either operand may be the one with fewer decimals that has to
    // be rescaled.
    EXPECT_EQ((dec(c.b) + dec(c.a)).toString(), c.sum);
  }
}

// Quotients cut at eighteen decimals, by divisors either side of 2^60.
TEST(DecimalArithmetic, QuotientsByNarrowAndWideDivisors) {
  // 2^60 is 1152921504606846976, so the divisors include it and the numbers one below and one
  // above. 1 / (2^60 - 1) is about 8.7e-19, less than the last decimal kept, and is cut to 0. -5
  // divided by 7e-18 needs 36 digits, close to the 38 available, and its last digits stay 285
  // although the next one would be a 7.
  const struct {
    const char* a;
    const char* b;
    const char* quotient;
  } cases[] = {
      {"10000000000000000000", "3000000000000000000", "3.333333333333333333"},
      {"1", "1152921504606846975", "0"},
      {"123456789012345678901234", "1152921504606846977", "107081.6950842157905898"},
      {"1000000000000000000000", "1152921504606846976", "867.361737988403547205"},
      {"-5", "0.000000000000000007", "-714285714285714285.714285714285714285"},
      {"100", "7", "14.285714285714285714"},
      {"-100", "-7", "14.285714285714285714"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ((dec(c.a) / dec(c.b)).toString(), c.quotient);
  }
}

TEST(DecimalArithmetic, ProgressPercentageTruncates) {
  // The quotient is cut before the multiplication: 2 / 3 is 0.666666666666666666, times 100 is
  // 66.6666666666666666, and truncation leaves 66. A total of 0 gives a zero quotient and so 0
  // percent.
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
  // Adding two saturated values must stay at the bound; a wrap would turn the sum negative or
  // small.
  EXPECT_GT(product + product, big);
  // The quotient is 10^36, which still fits in 38 digits, so it must come out below the saturated
  // product.
  EXPECT_LT(Decimal(1) / dec("0.000000000000000001") / dec("0.000000000000000001"), product + Decimal(1));
  // Small parts give way to keep the large ones.
  EXPECT_EQ((dec("0.000000000000000001") + big * big).truncatedWhole(), std::numeric_limits<std::int64_t>::max());
}

TEST(DecimalRounding, HalvesAwayFromZero) {
  // Rounding to two digits does not pad: 7 stays "7", and 0.995 carries through both nines to
  // 1.00, printed as "1". A negative value that rounds to nothing prints without a sign.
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
  // A number needs a digit on at least one side of the point and may have one leading sign;
  // blanks, exponents and thousands separators are refused. Decimals past the eighteenth are
  // rounded here, half away from zero, whereas division cuts them: 0.0000000000000000015 reads as
  // 0.000000000000000002. Thirty-nine whole digits are refused, not saturated as an arithmetic
  // result would be.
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
      // Trailing zeros go on either side of what 64 bits hold.
      {"9223372036854775807.000", "9223372036854775807"},
      {"-9223372036854775808.0", "-9223372036854775808"},
      {"-922337203685477580.80", "-922337203685477580.8"},
      {"9223372036854775808.00", "9223372036854775808"},
      {"-1000000000000000000000.000", "-1000000000000000000000"},
      {"-0.000000000000000010", "-0.00000000000000001"},
      // Printed on either side of what 64 bits hold without a sign.
      {"18446744073709551615", "18446744073709551615"},
      {"-18446744073709551616", "-18446744073709551616"},
      {"0.18446744073709551616", "0.184467440737095516"},
      // Eighteen characters and nineteen, on either side of the short reading.
      {"999999999999999999", "999999999999999999"},
      {"9999999999999999999", "9999999999999999999"},
      {"-.99999999999999999", "-0.99999999999999999"},
      {"0.00000000000000001", "0.00000000000000001"},
      {"0.000000000000000001", "0.000000000000000001"},
      {"0.0000000000000000015", "0.000000000000000002"},
      {"12345678.901234567.", nullptr},
      {"1..2", nullptr},
      {"+", nullptr},
      {"-1-", nullptr},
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
      // An ASSERT, because the next line dereferences the optional and must not run when the text
      // was refused.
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
  // A double is held at 10^18 when read, although a Decimal itself can carry 38 digits.
  EXPECT_EQ(Decimal::fromDouble(1e20).toString(), "1000000000000000000");
  EXPECT_EQ(Decimal::fromDouble(-1e20).toString(), "-1000000000000000000");
  EXPECT_EQ(Decimal::fromDouble(-2.5e-7).toString(), "-0.00000025");
  EXPECT_EQ(Decimal::fromDouble(12345.0).toString(), "12345");
  // The sixteenth significant digit, the .4, falls outside the fifteen that are read.
  EXPECT_EQ(Decimal::fromDouble(-987654321098765.4).toString(), "-987654321098765");
  EXPECT_EQ(Decimal::fromDouble(5e-19).toString(), "0.000000000000000001");
  EXPECT_EQ(Decimal::fromDouble(4.9e-19).toString(), "0");
  EXPECT_EQ(Decimal::fromDouble(1.5e-300).toString(), "0");
  EXPECT_EQ(dec("0.29").toDouble(), 0.29);
  EXPECT_EQ(dec("-1234.5").toDouble(), -1234.5);
}

// Amounts that are whole cents take a shorter way than the fifteen-digit
// text; the cases either side of where it applies.
TEST(DecimalText, WholeCentsReadAsTheirText) {
  // Below 10^13 an amount has at most thirteen whole digits, so two decimals still fit into
  // fifteen and whole cents lose nothing. At 10000000000000.02 only one decimal is left, and the 2
  // disappears.
  const struct {
    double real;
    const char* read;
    std::int64_t whole;
  } cases[] = {
      {-0.0, "0", 0},
      {0.01, "0.01", 0},
      {-0.01, "-0.01", 0},
      {0.5, "0.5", 1},
      {-0.5, "-0.5", -1},
      {0.49, "0.49", 0},
      {-1234.56, "-1234.56", -1235},
      {1234.5, "1234.5", 1235},
      {0.005, "0.005", 0},          // not whole cents: by the text
      {-0.015, "-0.015", 0},
      {0.1 + 0.2, "0.3", 0},        // nearest to no cents: by the text, to fifteen digits
      {2.675, "2.675", 3},
      {9999999999999.99, "9999999999999.99", 10000000000000},
      {-9999999999999.99, "-9999999999999.99", -10000000000000},
      {9999999999999.5, "9999999999999.5", 10000000000000},
      {1e13, "10000000000000", 10000000000000},  // from here on by the text
      {-1e13, "-10000000000000", -10000000000000},
      {10000000000000.02, "10000000000000", 10000000000000},  // fifteen digits
      {99999999999.5, "99999999999.5", 100000000000},
      {-99999999999.49, "-99999999999.49", -99999999999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    EXPECT_EQ(Decimal::fromDouble(c.real).toString(), c.read);
    // The text way is called directly as well, so that each row checks both ways against the same
    // expected reading and not only against each other.
    EXPECT_EQ(Decimal::fromDoubleText(c.real).toString(), c.read);
    EXPECT_EQ(toWholeUnit(c.real), c.whole);
  }
}

// The shorter way and the text agree: every cent up to 5,000.00 either
// side of zero, cents near each power of ten up to the bound where the
// shorter way stops, random cents below that bound, and random doubles of
// every size.
TEST(DecimalText, WholeCentsAgreeWithTheText) {
  std::vector<double> values;
  for (std::int64_t cents = -500000; cents <= 500000; ++cents) values.push_back(static_cast<double>(cents) / 100.0);
  // p counts cents, so the last power, 10^15, is the amount 10^13 where the shorter way ends; the
  // 300 cents on both sides cross that bound.
  for (std::int64_t p = 1; p <= 1000000000000000; p *= 10) {
    for (std::int64_t cents = p - 300; cents <= p + 300; ++cents) {
      const double v = static_cast<double>(cents) / 100.0;
      // The neighbouring doubles lie one step off a cent's own double, where a too generous test
      // for whole cents would show.
      values.insert(values.end(), {v, -v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)});
    }
  }
  // Fixed seeds draw the same values again on the next run, so a failure can be repeated.
  std::mt19937_64 random(20261225);
  std::uniform_int_distribution<std::int64_t> anyCents(-1000000000000000, 1000000000000000);
  for (int i = 0; i < 100000; ++i) values.push_back(static_cast<double>(anyCents(random)) / 100.0);
  std::uniform_real_distribution<double> anyAmount(-1e13, 1e13);
  for (int i = 0; i < 100000; ++i) values.push_back(anyAmount(random));
  const std::vector<double> others = boundaryAndRandomDoubles();
  values.insert(values.end(), others.begin(), others.end());
  for (double v : values) {
    const Decimal text = Decimal::fromDoubleText(v);
    const Decimal read = Decimal::fromDouble(v);
    // A plain comparison that stops at the first difference, since there are over a million
    // values. The whole unit has to equal the rounding of the fifteen-digit text, not of the raw
    // double.
    if (read.toString() != text.toString() || toWholeUnit(v) != text.roundedWhole()) {
      ADD_FAILURE() << "differs from its text for " << std::hexfloat << v << ": " << read.toString() << " against "
                    << text.toString();
      break;
    }
  }
}

TEST(DecimalText, WrittenWhereThereIsRoom) {
  const struct {
    const char* text;
  } cases[] = {{"0"}, {"-0.05"}, {"0.000000000000000001"}, {"-12345678901234567890123456789012345678"},
               {"-0.12345678901234567"}, {"123.45"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Decimal d = dec(c.text);
    const std::string expected = d.toString();
    EXPECT_EQ(expected, c.text);
    char buffer[Decimal::kMaxTextSize];
    // The room is exactly the length of the text: no terminating zero is written, so the end comes
    // from ptr. One character less must be reported as too large; for "0" that is an empty range.
    const auto exact = d.toChars(buffer, buffer + expected.size());
    EXPECT_EQ(exact.ec, std::errc{});
    EXPECT_EQ(std::string(buffer, exact.ptr), expected);
    const auto tooShort = d.toChars(buffer, buffer + expected.size() - 1);
    EXPECT_EQ(tooShort.ec, std::errc::value_too_large);
  }
}

TEST(DecimalCompare, ByValueWhateverTheScale) {
  EXPECT_EQ(dec("1.5"), dec("1.500"));
  EXPECT_LT(dec("-0.1"), Decimal(0));
  EXPECT_GT(Decimal(10), dec("9.999999999999999999"));
  // Comparing bare digits would fail here: without their scales, -10 and -95 stand in the opposite
  // order.
  EXPECT_LT(dec("-10"), dec("-9.5"));
  EXPECT_GT(dec("0.000000000000000002"), dec("0.000000000000000001"));
}

// Every finite double, however tiny, huge or subnormal, goes through the
// reading and the arithmetic without a trap: these are the values a
// damaged record can hold (a factor of 1e-140, a divisor of 1e300).
std::vector<double> boundaryAndRandomDoubles() {
  using L = std::numeric_limits<double>;
  std::vector<double> v = {0.0,       -0.0,        L::denorm_min(), -L::denorm_min(), L::min(), -L::min(),
                           L::max(),  -L::max(),   L::epsilon(),    1e-140,           1e-131,  1e-39,
                           1e-19,     5e-19,       4.9999999999999995e-19, 1e-18,     0.5,     -0.5,
                           0.49999999999999994, 1e15, 1e18,        -1e18,            1e19,    1e300};
  // The ends of the range go past what a double holds: 10^-324 becomes 0, whose upper neighbour is
  // the smallest subnormal, and 5 * 10^308 is infinite and is filtered out.
  for (int e = -324; e <= 308; ++e) {
    const double p = std::pow(10.0, e);
    for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, L::infinity()), 5 * p})
      if (std::isfinite(x)) v.insert(v.end(), {x, -x});
  }
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);  // every exponent equally likely
    // Bit patterns that are infinities or NaN are dropped, so slightly fewer than 20000 are added.
    if (std::isfinite(x)) v.push_back(x);
  }
  return v;
}

TEST(DecimalRange, ReadingAFiniteDoubleKeepsSignMagnitudeAndBounds) {
  for (double x : boundaryAndRandomDoubles()) {
    SCOPED_TRACE(x);
    const std::int64_t whole = toWholeUnit(x);
    EXPECT_EQ(toWholeUnit(-x), -whole);
    if (std::fabs(x) < 0.4999999999999995) {
      EXPECT_EQ(whole, 0);
    }
    if (std::fabs(x) >= 1e18) {
      EXPECT_EQ(whole, x > 0 ? 1000000000000000000 : -1000000000000000000);
    }
    if (std::fabs(x) <= 1e15) {
      // Half a unit for the rounding to whole, plus the most that fifteen significant digits can
      // be off, 5e-15 of the value.
      EXPECT_LE(std::fabs(static_cast<double>(whole) - x), 0.5 + 5e-15 * std::fabs(x));
    }
    const Decimal d = Decimal::fromDouble(x);
    EXPECT_FALSE(d.negative() && x > 0);
    EXPECT_FALSE(!d.isZero() && x < 0 && !d.negative());
    // Smaller values are left out because only eighteen decimals are kept: near 1e-17 that is two
    // significant digits, far from this tolerance.
    if (std::fabs(x) >= 1e-3 && std::fabs(x) <= 1e18) {
      EXPECT_NEAR(d.toDouble(), x, std::fabs(x) * 1e-14);
    }
    if (std::fabs(x) < 4.99999999999999e-19) {  // read at 15 digits, 5e-19 and up round to 1e-18
      EXPECT_TRUE(d.isZero());
    }
  }
}

TEST(DecimalRange, ArithmeticOnAnyTwoReadingsNeitherTrapsNorFlipsSign) {
  const std::vector<double> all = boundaryAndRandomDoubles();
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, all.size() - 1);
  for (int i = 0; i < 20000; ++i) {
    const double x = all[pick(random)], y = all[pick(random)];
    SCOPED_TRACE(std::to_string(x) + " " + std::to_string(y));
    const Decimal a = Decimal::fromDouble(x), b = Decimal::fromDouble(y);
    const Decimal product = a * b;
    // A zero carries no sign, so the sign rule holds only for results that did not vanish.
    if (!product.isZero()) {
      EXPECT_EQ(product.negative(), a.negative() != b.negative());
    }
    const Decimal quotient = a / b;
    if (!quotient.isZero()) {
      EXPECT_EQ(quotient.negative(), a.negative() != b.negative());
    }
    // b is tested as read, not as drawn: a divisor of 1e-140 reads as 0, and the quotient is then
    // 0.
    if (b.isZero()) {
      EXPECT_TRUE(quotient.isZero());
    }
    const Decimal sum = a + b;
    if (!a.negative() && !b.negative()) {
      EXPECT_FALSE(sum.negative());
    }
    // Readings stay within 10^18 with eighteen decimals, so their difference needs at most 37
    // digits and nothing is dropped or saturated. Its sign must therefore agree with the direct
    // comparison.
    EXPECT_EQ((a - b).compare(Decimal()), a.compare(b));
    // The results from here on are hardly looked at; the calls are made to show that they return
    // for such operands.
    EXPECT_FALSE(sum.toString().empty());
    (void)sum.roundedWhole();
    (void)product.roundedTo(2);
    (void)quotient.truncatedWhole();
  }
}

}  // namespace
}  // namespace rt
