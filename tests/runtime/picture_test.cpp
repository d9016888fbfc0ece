// Pictures: every code in use, shown and read back.
#include "runtime/picture/picture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace rt {
namespace {

// Checks the exact characters a Picture writes for numbers, texts, dates and times, and that
// reading them back gives the value shown, which after rounding may not be the value passed in.
// The number tests run over tables of picture code, input and expected display, followed by texts
// that must be refused or may be read leniently. The last tests cover bad codes, the longest
// display, and totals kept only as displayed text, which rest on both directions agreeing. Numeric
// literals go through dec, which dereferences the parse result unchecked and so needs text that
// parses.
Decimal dec(const char* text) { return *Decimal::parse(text); }

struct NumberCase {
  const char* code;
  const char* value;
  const char* shown;
  const char* reads;  // nullptr: the display does not read as a number
};

// Rounding comes before the test for room: in n6.2, -99.995 becomes -100.00, seven characters for
// six places, and overflows. Separators are the first thing given up: -100,000,000 needs twelve
// places in n-11b, so it is shown bare, padded to eleven. In the "p" pictures only the number's
// places turn to "#", while the words around them stay.
const NumberCase kNumberCases[] = {
    {"n5", "0", "    0", "0"},
    {"n5", "1234", "1,234", "1234"},
    {"n5", "-123", " -123", "-123"},
    // Too wide with separators, narrow enough without: shown without them.
    {"n5", "12345", "12345", "12345"},
    {"n5", "-1234", "-1234", "-1234"},
    {"n5", "123456", "#####", nullptr},
    {"n5", "-12345", "#####", nullptr},
    {"n9", "1234567", "1,234,567", "1234567"},
    {"n9", "9999999", "9,999,999", "9999999"},
    {"n9", "-1234567", " -1234567", "-1234567"},
    {"n9", "12000000", " 12000000", "12000000"},
    {"n9", "999999999", "999999999", "999999999"},
    {"n9", "-99999999", "-99999999", "-99999999"},
    {"n9", "1000000000", "#########", nullptr},
    {"n9", "-100000000", "#########", nullptr},
    {"n11", "1234567", "  1,234,567", "1234567"},
    {"n11", "0", "          0", "0"},
    {"n11", "-99999999", "-99,999,999", "-99999999"},
    {"n11", "100000000", "100,000,000", "100000000"},
    {"n11", "1000000000", " 1000000000", "1000000000"},
    {"n11", "99999999999", "99999999999", "99999999999"},
    {"n11", "100000000000", "###########", nullptr},
    {"n11", "0.5", "          1", "1"},
    {"n11", "-0.5", "         -1", "-1"},
    {"n11", "-0.4", "          0", "0"},
    {"n11b", "0", "           ", "0"},
    {"n11b", "0.4", "           ", "0"},
    {"n11b", "7", "          7", "7"},
    {"n11b", "-7", "         -7", "-7"},
    {"n12b", "-1234567", "  -1,234,567", "-1234567"},
    {"n12b", "999999999", " 999,999,999", "999999999"},
    {"n12b", "-99999999999", "-99999999999", "-99999999999"},
    {"n13b", "9999999999", "9,999,999,999", "9999999999"},
    {"n13b", "10000000000", "  10000000000", "10000000000"},
    {"n13b", "10000000000000", "#############", nullptr},
    {"n-11b", "-5", "         -5", "-5"},
    {"n-11b", "0", "           ", "0"},
    {"n-11b", "-99999999", "-99,999,999", "-99999999"},
    {"n-11b", "-100000000", " -100000000", "-100000000"},
    {"n-11b", "-10000000000", "###########", nullptr},
    {"n-12b", "-1234.5", "      -1,235", "-1235"},
    {"n-12b", "1234.49", "       1,234", "1234"},
    {"n03", "7", "007", "7"},
    {"n03", "0", "000", "0"},
    {"n03", "999", "999", "999"},
    {"n03", "1000", "###", nullptr},
    {"n03", "-1", "###", nullptr},
    {"n5.2", "24", "24.00", "24"},
    {"n5.2", "2.345", " 2.35", "2.35"},
    {"n5.2", "2.344", " 2.34", "2.34"},
    {"n5.2", "-2.345", "-2.35", "-2.35"},
    {"n5.2", "0", " 0.00", "0"},
    {"n5.2", "100", "#####", nullptr},
    {"n6.2", "99.994", " 99.99", "99.99"},
    {"n6.2", "-9.5", " -9.50", "-9.5"},
    {"n6.2", "999.995", "######", nullptr},
    {"n6.2", "-99.995", "######", nullptr},
    // Either side of a separator, and bodies exactly as wide as the picture.
    {"n7", "999", "    999", "999"},
    {"n7", "1000", "  1,000", "1000"},
    {"n7", "-1000", " -1,000", "-1000"},
    {"n7", "100000", "100,000", "100000"},
    {"n7", "-100000", "-100000", "-100000"},
    {"n7", "1000000", "1000000", "1000000"},
    {"n7", "-1000000", "#######", nullptr},
    {"n4", "-999", "-999", "-999"},
    {"n4", "-1000", "####", nullptr},
    {"n8.2", "1234.5", "1,234.50", "1234.5"},
    {"n8.2", "-1234.5", "-1234.50", "-1234.5"},
    {"n8.2", "-12345.5", "########", nullptr},
    {"n12.4", "-0.0005", "     -0.0005", "-0.0005"},
    {"n12.4", "0.00005", "      0.0001", "0.0001"},
    {"n12.4", "-0.00004", "      0.0000", "0"},
    // Leading zeros with decimals; a negative has no room for its sign.
    {"n05.2", "1.5", "01.50", "1.5"},
    {"n05.2", "0", "00.00", "0"},
    {"n05.2", "99.99", "99.99", "99.99"},
    {"n05.2", "100", "#####", nullptr},
    {"n05.2", "-1", "#####", nullptr},
    // As many digits as a decimal holds, with every separator.
    {"n60", "-12345678901234567890123456789012345678",
     "         -12,345,678,901,234,567,890,123,456,789,012,345,678", "-12345678901234567890123456789012345678"},
    {"n38", "12345678901234567890123456789012345678", "12345678901234567890123456789012345678",
     "12345678901234567890123456789012345678"},
    {"pPagina <<<#p", "7", "Pagina    7", "7"},
    {"pPagina <<<#p", "1234", "Pagina 1234", "1234"},
    {"pPagina <<<#p", "0", "Pagina    0", "0"},
    {"pPagina <<<#p", "12345", "Pagina ####", nullptr},
    {"pPagina <<<#p", "-7", "Pagina   -7", "-7"},
    {"pPagina <<<#p", "-1234", "Pagina ####", nullptr},
};

// Each display is compared character by character, padding included, and that same display, not
// the expected text, is what gets read back.
TEST(PictureNumbers, ShowAndReadBack) {
  for (const NumberCase& c : kNumberCases) {
    // The rows share the same checks, so the trace is what tells which one failed.
    SCOPED_TRACE(std::string(c.code) + " of " + c.value);
    const Picture picture(c.code);
    const std::string shown = picture.formatNumber(dec(c.value));
    EXPECT_EQ(shown, c.shown);
    const std::optional<Decimal> read = picture.readNumber(shown);
    if (c.reads == nullptr) {
      EXPECT_FALSE(read.has_value());
    } else {
      // Stops the test here, as the next line dereferences the result; the rows after a failing
      // one are then not run.
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->toString(), dec(c.reads).toString());
    }
  }
}

// Whatever a number picture shows, reading it back gives exactly the value
// shown, and every display has the picture's width.
TEST(PictureNumbers, ReadingNeverDiffersFromTheDisplay) {
  // The second member is how many decimals the picture shows, needed below to work out the value
  // expected back.
  const std::vector<std::pair<const char*, int>> codes = {
      {"n5", 0},   {"n9", 0},    {"n11", 0},   {"n11b", 0}, {"n12b", 0},           {"n13b", 0},
      {"n-11b", 0}, {"n-12b", 0}, {"n03", 0},  {"n5.2", 2}, {"n6.2", 2}, {"pPagina <<<#p", 0}};
  const char* values[] = {"0",      "1",     "-1",           "0.5",          "-0.5",          "0.005", "-0.004",
                          "999",    "1000",  "-1000",        "12345.678",    "99999999999",   "1e0",   "-999.995",
                          "123456", "-1234", "999999999999", "-99999999999", "4294967296.49", "9999"};
  for (const auto& [code, decimals] : codes) {
    const Picture picture(code);
    for (const char* text : values) {
      const auto value = Decimal::parse(text);
      // A spelling that does not parse is passed over, not failed, so the list may hold doubtful
      // ones such as "1e0".
      if (!value) continue;
      SCOPED_TRACE(std::string(code) + " of " + text);
      const std::string shown = picture.formatNumber(*value);
      // Holds for overflowed displays too, which fill their places with "#".
      EXPECT_EQ(static_cast<int>(shown.size()), picture.width());
      const auto read = picture.readNumber(shown);
      // A "#" can only mean overflow here: the one in the "p" code marks a digit's place and does
      // not appear in a display that fits.
      if (shown.find('#') != std::string::npos) {
        EXPECT_FALSE(read.has_value());
      } else {
        ASSERT_TRUE(read.has_value());
        // The display is rounded, so the input must be as well: 0.005 in n5.2 shows as 0.01 and
        // has to read as 0.01.
        EXPECT_EQ(*read, value->roundedTo(decimals));
      }
    }
  }
}

TEST(PictureNumbers, RealsRoundHalvesAwayFromZero) {
  const Picture n11("n11");
  EXPECT_EQ(n11.formatNumber(0.49999999999999994), "          1");  // read as 0.5
  EXPECT_EQ(n11.formatNumber(-2.5), "         -3");
  EXPECT_EQ(n11.formatNumber(1234566.5), "  1,234,567");
  EXPECT_EQ(Picture("n5.2").formatNumber(1.005), " 1.01");  // 1.00499999999999989... as written
}

// A text is refused rather than rounded or repaired: "2.345" has a decimal too many for n5.2, and
// "2.5" has one where n11 shows none. Pictures with leading zeros take neither a sign nor
// separators, so "-07" and "001,234" fail. In a "p" picture the words must match, and the number
// must end at the right of its places with its sign next to it.
TEST(PictureNumbers, TextsThatAreNoDisplayDoNotRead) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"n11", "1,23,4"},   {"n11", "12a"},         {"n11", ",123"},        {"n11", "1,234,"},
      {"n11", "123456789012"}, {"n5.2", "2.345"},  {"n11", "2.5"},         {"n11", "--5"},
      {"n03", "-07"},      {"n11b", "###########"}, {"pPagina <<<#p", "Pagona    7"},
      {"pPagina <<<#p", "Pagina 7   "}, {"pPagina <<<#p", "Pagina  - 7"}, {"pPagina <<<#p", "Pagina    7x"},
      // Separators: a first group of one to three digits, then threes.
      {"n11", "1234,567"}, {"n11", "1,2345"},     {"n11", "1,,234"},      {"n11", "1,234,56"},
      {"n11", "-,123"},    {"n11", ","},          {"n11", "-"},           {"n11", "1,234.5"},
      {"n9.2", "1,234."},  {"n9.2", "1,234.5.6"}, {"n9.2", ".5"},         {"n9.2", "1,234.567"},
      {"n07", "001,234"},  {"n9.2", "12,34.50"},  {"n11", "1 234"}};
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(std::string(code) + " reading \"" + text + "\"");
    EXPECT_FALSE(Picture(code).readNumber(text).has_value());
  }
}

// Comparing the optional with a Decimal also fails when nothing was read, so no separate check for
// a value is needed.
TEST(PictureNumbers, LenientReadingsThatKeepTheValue) {
  EXPECT_EQ(Picture("n11").readNumber("1234567"), Decimal(1234567));   // ungrouped
  EXPECT_EQ(Picture("n11").readNumber("  12   "), Decimal(12));        // padding either side
  EXPECT_EQ(Picture("n12b").readNumber(""), Decimal(0));               // blank
  EXPECT_EQ(Picture("n5.2").readNumber("2.5"), dec("2.5"));            // fewer decimals
  EXPECT_EQ(Picture("pPagina <<<#p").readNumber("Pagina    7"), Decimal(7));
  // Wider than any number needs, leading zeros and all.
  std::string zeros = "000";
  // Gives 24 groups, 72 digits in 95 characters: within the 100 places of n100 even with a sign,
  // but far more digits than the 38 a decimal holds. Leading zeros must therefore not count as
  // digits of the value.
  for (int group = 0; group < 23; ++group) zeros += ",000";
  zeros.back() = '1';
  EXPECT_EQ(Picture("n100").readNumber(zeros), Decimal(1));
  EXPECT_EQ(Picture("n100").readNumber("-" + zeros), Decimal(-1));
  EXPECT_EQ(Picture("n5.2").readNumber("-2.5"), dec("-2.5"));
  EXPECT_EQ(Picture("n9.2").readNumber("-1,234.5"), dec("-1234.5"));
  EXPECT_EQ(Picture("n11").readNumber("-999,999"), Decimal(-999999));
  EXPECT_EQ(Picture("n07").readNumber("0001234"), Decimal(1234));
}

// Fifty characters exceed each width tried, so that text is always cut, while "A" gets n - 1
// blanks after it, none at width 1.
TEST(PictureTexts, CutAndPadToTheWidth) {
  for (int n : {1, 4, 12, 20, 25, 30, 35, 40}) {
    const Picture picture("s" + std::to_string(n));
    EXPECT_EQ(picture.width(), n);
    EXPECT_EQ(picture.formatText(std::string(50, 'x')), std::string(static_cast<std::size_t>(n), 'x'));
    EXPECT_EQ(picture.formatText("A"), "A" + std::string(static_cast<std::size_t>(n - 1), ' '));
  }
}

TEST(PictureDates, ShowAndReadBack) {
  // The arguments go month, day, year, while the picture shows day, month, year.
  const DayNumber day = dayNumber(1, 15, 2021);
  const Picture d6("d6."), d6b("d6.b");
  EXPECT_EQ(d6.formatDate(day), "15.01.2021");
  EXPECT_EQ(d6b.formatDate(day), "15.01.2021");
  EXPECT_EQ(d6.readDate("15.01.2021"), day);
  EXPECT_EQ(d6.formatDate(dayNumber(12, 31, 9999)), "31.12.9999");
  // One day past the last four-digit year: the year no longer fits, so the whole display
  // overflows.
  EXPECT_EQ(d6.formatDate(dayNumber(1, 1, 10000)), "##########");
  EXPECT_EQ(d6.formatDate(-5), "##########");
  // Day 0 has no calendar form: blank in both pictures, and blank reads as 0.
  EXPECT_EQ(d6.formatDate(kNoDate), "          ");
  EXPECT_EQ(d6b.formatDate(kNoDate), "          ");
  EXPECT_EQ(d6.readDate("          "), kNoDate);
  // In turn: a day February lacks, zeros, another separator, a month without its leading zero, an
  // overflowed display, and a leap day in 1900, which is no leap year, being divisible by 100 but
  // not by 400.
  for (const char* text : {"31.02.2021", "00.00.0000", "15/01/2021", "15.1.2021", "##########", "29.02.1900"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(d6.readDate(text).has_value());
  }
  EXPECT_EQ(d6.readDate("29.02.2000"), dayNumber(2, 29, 2000));
  EXPECT_EQ(d6.formatDate(dayNumber(3, 7, 2024)), "07.03.2024");
  EXPECT_EQ(Picture("d6/").formatDate(dayNumber(11, 30, 1999)), "30/11/1999");
  EXPECT_EQ(Picture("d6-b").formatDate(dayNumber(1, 1, 1900)), "01-01-1900");
}

TEST(PictureDates, KeyTextsShowAsDates) {
  // Schedule rows hold their date as the day number's key text.
  const DayNumber day = dayNumber(3, 1, 2024);
  // A date picture takes text as a day key and shows the date, where an "s" picture would cut and
  // pad the characters.
  EXPECT_EQ(Picture("d6.b").formatText(dayKey(day).view()), "01.03.2024");
  EXPECT_EQ(Picture("d6.b").formatText(dayKey(kNoDate).view()), "          ");
}

// Hundredths are dropped from the display, not rounded up, so a time read back has lost them. Zero
// stands for no time and shows blank; midnight is a different value, or the two could not display
// differently.
TEST(PictureTimes, ShowAndReadBack) {
  const Picture t4("t4.");
  EXPECT_EQ(t4.formatTime(clockTime(14, 5, 9)), "14.05.09");
  EXPECT_EQ(t4.formatTime(clockTime(14, 5, 9, 99)), "14.05.09");
  EXPECT_EQ(t4.formatTime(clockTime(0, 0, 0)), "00.00.00");
  EXPECT_EQ(t4.formatTime(clockTime(23, 59, 59, 99)), "23.59.59");
  // One step past the last hundredth of the day is no time of day, so it overflows instead of
  // wrapping round to midnight.
  EXPECT_EQ(t4.formatTime(clockTime(23, 59, 59, 99) + 1), "########");
  EXPECT_EQ(t4.formatTime(0), "        ");
  EXPECT_EQ(Picture("t4:").formatTime(clockTime(9, 5, 3)), "09:05:03");
  EXPECT_EQ(t4.readTime("14.05.09"), clockTime(14, 5, 9));
  EXPECT_EQ(t4.readTime("        "), 0);
  EXPECT_FALSE(t4.readTime("24.00.00").has_value());
  EXPECT_FALSE(t4.readTime("12.60.00").has_value());
}

TEST(PictureCodes, UnknownCodesAreRefused) {
  for (const char* code : {"", "x5", "n", "s0", "s", "n5.", "n5.5", "n11c", "d5.", "d6", "d6.x", "t4", "p<<<",
                           "pabcp", "n-"}) {
    SCOPED_TRACE(code);
    // The braces matter: Picture(code) as a statement would declare a variable named code instead
    // of building a picture from the loop's code.
    EXPECT_THROW(Picture{code}, std::invalid_argument);
  }
}

// The sign is counted where it makes the display longer. In n12b, -999,999,999 takes twelve places
// against eleven without it; in n13b the sign gives way, as 9,999,999,999 takes thirteen and
// -999,999,999 only twelve.
TEST(PictureCodes, LongestDisplayIsARealDisplay) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"n11", "-99,999,999"}, {"n12b", "-999,999,999"}, {"n13b", "9,999,999,999"}, {"n5", "9,999"},
      {"n5.2", "-9.99"},      {"n03", "999"},           {"d6.", "00.00.0000"},      {"t4.", "00.00.00"},
      {"pPagina <<<#p", "Pagina 0000"}, {"s4", "WWWW"}};
  for (const auto& [code, longest] : cases) {
    SCOPED_TRACE(code);
    const Picture picture(code);
    EXPECT_EQ(picture.longestDisplay(), longest);
    EXPECT_LE(static_cast<int>(picture.longestDisplay().size()), picture.width());
  }
}

TEST(PicturedTotals, AddReadsComputesAndFormatsBack) {
  const Picture n12b("n12b");
  // The total lives only as its display. Zero is blank in a "b" picture and blank reads as zero,
  // so a blank total can be added to like any other.
  std::string total = n12b.formatNumber(Decimal(0));
  EXPECT_EQ(total, std::string(12, ' '));
  total = addPictured(n12b, total, Decimal(1500));
  EXPECT_EQ(total, "       1,500");
  total = addPictured(n12b, total, Decimal(-1500));
  EXPECT_EQ(total, std::string(12, ' '));

  // A total past the separators' room goes on without them, and reads back
  // to add up further.
  const Picture n11b("n11b");
  // 1,000,000,000 would take thirteen places of the eleven, so the ten bare digits are shown after
  // one blank.
  std::string big = addPictured(n11b, "999,999,999", Decimal(1));
  EXPECT_EQ(big, " 1000000000");
  big = addPictured(n11b, big, Decimal(98999999999));
  EXPECT_EQ(big, "99999999999");

  // A total that overflows shows "#" and stays so: it is never read as a
  // different number.
  big = addPictured(n11b, big, Decimal(1));
  EXPECT_EQ(big, "###########");
  // Adding -1 would bring the sum back within eleven digits, but the "#" display no longer holds a
  // number to add to.
  EXPECT_EQ(addPictured(n11b, big, Decimal(-1)), "###########");
}

}  // namespace
}  // namespace rt
