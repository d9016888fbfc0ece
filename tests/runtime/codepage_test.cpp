// Windows-1252 <-> UTF-8 at the edges.
#include "runtime/text/codepage.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

TEST(Codepage, SpanishTextRoundTrips) {
  const std::string utf8 = "Se\xC3\xB1ores cr\xC3\xA9" "dito indemnizaci\xC3\xB3n \xC3\xB1\xC3\x91\xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3\xC3\xBA";
  const std::string cp1252 = fromUtf8(utf8);
  EXPECT_EQ(cp1252, "Se\xF1ores cr\xE9" "dito indemnizaci\xF3n \xF1\xD1\xE1\xE9\xED\xF3\xFA");
  EXPECT_EQ(toUtf8(cp1252), utf8);
  EXPECT_EQ(fromUtf8("\xE2\x82\xAC"), "\x80");  // the euro sign has a byte of its own
  EXPECT_EQ(toUtf8("\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(toUtf8(std::string_view("a\0b", 3)), std::string_view("a\0b", 3));
}

TEST(Codepage, WhatTheOtherSideCannotHoldIsReplacedInPlace) {
  const struct {
    std::string_view utf8, cp1252;
  } toCp1252[] = {
      {"a\xE2\x86\x92" "b", "a?b"},     // U+2192, not in Windows-1252
      {"\xF0\x9F\x98\x80!", "?!"},      // a four-byte character is one '?'
      {"a\xFF" "b", "a?b"},             // malformed byte
      {"\xC3", "?"},                    // cut sequence at the end
      {"x\xE2\x82", "x??"},
      {"\xC0\xAF", "??"},               // overlong form
      {"\xED\xA0\x80", "???"},          // surrogate
  };
  for (const auto& c : toCp1252) {
    EXPECT_EQ(fromUtf8(c.utf8), c.cp1252);
  }
  // The five bytes that Windows-1252 leaves undefined.
  EXPECT_EQ(toUtf8("a\x81\x8D\x8F\x90\x9D" "b"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b");
}

TEST(Codepage, LongTextsConvertWhole) {
  // Longer than the converter's working buffer, with replacements spread
  // through it.
  std::string utf8, cp1252;
  for (int i = 0; i < 3000; ++i) {
    utf8 += "\xC3\xB1\xE2\x86\x92";
    cp1252 += "\xF1?";
  }
  EXPECT_EQ(fromUtf8(utf8), cp1252);
  EXPECT_EQ(fromUtf8(toUtf8(cp1252)), cp1252);
}

}  // namespace
}  // namespace rt
