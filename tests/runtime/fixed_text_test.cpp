// Fixed-width texts: cutting on assignment, comparison, upper case.
#include "runtime/text/fixed_text.h"

#include <gtest/gtest.h>

#include <string>

namespace rt {
namespace {

TEST(FixedTexts, AssignmentCutsToTheRoom) {
  // A CSTRING(n) keeps n-1 characters: a payroll class of more than 4
  // characters lands in a CSTRING(5) key cut to 4, a concept description
  // in a CSTRING(31) cut to 30.
  CString<5> clase = "QUINCENAL";
  EXPECT_EQ(clase.view(), "QUIN");
  EXPECT_EQ(clase.data[4], '\0');
  CString<31> descripcion(std::string(40, 'd'));
  EXPECT_EQ(descripcion.view().size(), 30u);
  CString<2> one = "AB";
  EXPECT_EQ(one.view(), "A");
  CString<8> withZero = std::string_view("ab\0cd", 5);
  EXPECT_EQ(withZero.view(), "ab");

  String<4> s = "abcdef";
  EXPECT_EQ(s.view(), "abcd");
  s = "ab";
  EXPECT_EQ(s.view(), "ab  ");
  EXPECT_EQ(s.str(), "ab");
}

TEST(FixedTexts, ClearedTextsAreBlank) {
  CString<5> c = "X";
  c.clear();
  EXPECT_TRUE(c.blank());
  EXPECT_EQ(c.view(), "");
  String<3> s = "XYZ";
  s.clear();
  EXPECT_EQ(s.view(), "   ");
  EXPECT_TRUE(s.blank());
  EXPECT_FALSE(String<3>(" a").blank());
}

TEST(FixedTexts, ComparisonIgnoresTrailingBlanksOnly) {
  const struct {
    std::string_view a, b;
    int order;
  } cases[] = {
      {"abc", "abc   ", 0},
      {"", "    ", 0},
      {"abc", "abd", -1},
      {"abc", "ABC", 1},  // case matters: lower case sorts after upper
      {" abc", "abc", -1},  // leading blanks do matter
      {"a", "ab", -1},
      {"\xE1", "z", 1},  // á after z: bytes compare unsigned
      {"a\t", "a", -1},  // a shorter text reads as blank-filled
      {std::string_view("a\0", 2), "a", -1},
      {"abcdefgh", "abcdefgi", -1},  // a long equal start, then the one byte that differs
      {"abc  x", "abc", 1},           // a mark past blanks in the longer text
      {"ab\xE1", "ab  ", 1},
      {"ab \x01", "ab", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + "|" + std::string(c.b));
    EXPECT_EQ(compareText(c.a, c.b), c.order);
    EXPECT_EQ(compareText(c.b, c.a), -c.order);
  }
  EXPECT_TRUE(String<8>("Disco") == "Disco");
  EXPECT_FALSE(String<8>("Disco") == "disco");
  EXPECT_TRUE(CString<10>("P") == "P  ");
}

TEST(FixedTexts, UpperCaseOfWindows1252) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"abc xyz 09", "ABC XYZ 09"},
      {"\xF1\xE1\xE9\xED\xF3\xFA\xFC", "\xD1\xC1\xC9\xCD\xD3\xDA\xDC"},  // ñáéíóúü
      {"\xE0\xFE", "\xC0\xDE"},                                          // à þ
      {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"},                          // š œ ž ÿ
      {"\xF7\xDF\xB5\xAA", "\xF7\xDF\xB5\xAA"},                          // ÷ ß µ ª stay
      {"MetaFile", "METAFILE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(upper(c.in), c.out);
  }
}

}  // namespace
}  // namespace rt
