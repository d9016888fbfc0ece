// Page images as metafiles: writer and reader agree, the bytes are those
// of the format, damaged files are refused without reading out of bounds,
// and the player draws where the page says.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "runtime/wmf/metafile.h"

namespace {

using rt::wmf::EncodeError;
using rt::wmf::FontSpec;
using rt::wmf::FormatError;
using rt::wmf::HAlign;
using rt::wmf::Line;
using rt::wmf::Page;
using rt::wmf::TextRun;
using Bytes = std::vector<unsigned char>;

// Builds pages, encodes them and then either decodes the bytes again, inspects single records or
// damages them to see the reader refuse them. The byte helpers read and write little-endian fields
// in place, and recordOffsets walks the records from here on, so a test can name a record by its
// function number instead of a fixed position. A record starts with its size in 16-bit words (4
// bytes) and its function (2 bytes), so its parameters begin at offset 6. Offsets below 40 are
// header fields: the file size in words is at 28 and the object count at 32.
constexpr std::size_t kRecordsStart = 22 + 18;  // placeable header, metafile header

FontSpec arial8() { return FontSpec{}; }
// Sets each of these fields to a distinctive value, so that one lost on the way through the file
// shows up in the round trip.
FontSpec boldTitle() {
  FontSpec f;
  f.face = "Times New Roman";
  f.height = 167;
  f.weight = 700;
  f.italic = true;
  f.underline = true;
  f.color = 0x00804020;
  return f;
}

// The shared sample: all three alignments, accented bytes, two alternating fonts, and a thin and a
// thick coloured line. The damage cases rely on its first text, its first line and on its last two
// deletes being a font and a pen, so keep these when changing it.
Page statementPage() {
  Page page;
  page.texts = {
      {2094, 198, "Impresion de Libranzas", boldTitle(), HAlign::Center},
      {260, 490, "Se\xF1ores", arial8(), HAlign::Left},
      {5979, 198, "Fecha :", arial8(), HAlign::Right},
      {271, 1188, "del presente cr\xE9" "dito", arial8(), HAlign::Left},
      {271, 1823, "prestaciones sociales e indemnizaci\xF3n", arial8(), HAlign::Left},
      {3000, 365, "odd", boldTitle(), HAlign::Center},
      {1417, 2000, "1,234,567", arial8(), HAlign::Right},
  };
  page.lines = {{969, 3000, 5886, 3000, 0, 0}, {100, 100, 100, 900, 20, 0x000000FF}};
  return page;
}

// The top byte is widened before the shift because a byte of 0x80 or more, moved 24 places as a
// signed int, would not fit. The caller must make sure that four bytes exist at the offset.
std::uint32_t u32At(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t u16At(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }
void putU16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<unsigned char>(v & 0xFF);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}
// Overwrites four bytes without changing the length; any size or checksum that depends on them is
// left to the caller.
void putU32(Bytes& b, std::size_t at, std::uint32_t v) {
  putU16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
  putU16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Offsets of the records with the given function, in file order.
std::vector<std::size_t> recordOffsets(const Bytes& b, std::uint16_t function) {
  std::vector<std::size_t> found;
  // Sizes count 16-bit words, hence the doubling: a first record of 4 words at offset 40 puts the
  // next at 48. A size of zero ends the walk, as it would never advance.
  for (std::size_t at = kRecordsStart; at + 6 <= b.size() && u32At(b, at) != 0; at += 2 * std::size_t{u32At(b, at)})
    if (u16At(b, at + 4) == function) found.push_back(at);
  return found;
}
// Counts matches from zero. A function that returns a value cannot use ASSERT, so a missing record
// is noted as a failure and offset 0 is returned.
std::size_t recordOffset(const Bytes& b, std::uint16_t function, std::size_t nth = 0) {
  const auto found = recordOffsets(b, function);
  if (nth >= found.size()) {
    ADD_FAILURE() << "no record " << function;
    return 0;
  }
  return found[nth];
}

TEST(Metafile, RoundTripKeepsTextsFontsAlignmentsAndLines) {
  const Page page = statementPage();
  EXPECT_EQ(rt::wmf::decode(rt::wmf::encode(page)), page);

  // Width and height differ and are both set here, so the page size must travel through the file
  // as well.
  Page landscape = page;
  landscape.width = 11000;
  landscape.height = 8500;
  EXPECT_EQ(rt::wmf::decode(rt::wmf::encode(landscape)), landscape);
}

TEST(Metafile, ObjectSlotsAreReusedLowestFirst) {
  // Fonts A, B, A, then a pen: each new object is made before the old one
  // is deleted, so two slots at most are ever in use.
  Page page;
  page.texts = {{10, 10, "a", arial8()}, {10, 200, "b", boldTitle()}, {10, 400, "c", arial8()}};
  page.lines = {{0, 600, 500, 600, 0, 0}};
  const Bytes bytes = rt::wmf::encode(page);
  EXPECT_EQ(u16At(bytes, 22 + 10), 2) << "objects in the header";
  // Font A takes slot 0 and B slot 1, after which A is deleted. The second A therefore gets slot 0
  // again, B is deleted, and the pen gets slot 1.
  const std::vector<std::uint16_t> selected = {
      u16At(bytes, recordOffset(bytes, 0x012D, 0) + 6), u16At(bytes, recordOffset(bytes, 0x012D, 1) + 6),
      u16At(bytes, recordOffset(bytes, 0x012D, 2) + 6), u16At(bytes, recordOffset(bytes, 0x012D, 3) + 6)};
  EXPECT_EQ(selected, (std::vector<std::uint16_t>{0, 1, 0, 1}));
  EXPECT_EQ(rt::wmf::decode(bytes), page);
}

TEST(Metafile, EmptyPageIsByteExact) {
  Page page;
  page.width = 100;
  page.height = 200;
  // The checksum is the XOR of the ten 16-bit words before it: CDD7 ^ 9AC6 ^ 0064 ^ 00C8 ^ 03E8 =
  // 5455, the zero words changing nothing. The declared 30 words are 9 for the header and 4 + 5 +
  // 5 + 4 + 3 for the records; the 22 bytes of the placeable header are not counted.
  const Bytes expected = {
      // placeable header: key, handle, box 0,0,100,200, 1000 per inch, reserved, checksum
      0xD7, 0xCD, 0xC6, 0x9A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0xC8, 0x00, 0xE8, 0x03,
      0x00, 0x00, 0x00, 0x00, 0x55, 0x54,
      // header: memory, 9 words, version 3, 30 words, 0 objects, largest record 5 words, 0
      0x01, 0x00, 0x09, 0x00, 0x00, 0x03, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
      0x00, 0x00,
      // SetMapMode anisotropic
      0x04, 0x00, 0x00, 0x00, 0x03, 0x01, 0x08, 0x00,
      // SetWindowOrg 0,0
      0x05, 0x00, 0x00, 0x00, 0x0B, 0x02, 0x00, 0x00, 0x00, 0x00,
      // SetWindowExt y 200, x 100
      0x05, 0x00, 0x00, 0x00, 0x0C, 0x02, 0xC8, 0x00, 0x64, 0x00,
      // SetBkMode transparent
      0x04, 0x00, 0x00, 0x00, 0x02, 0x01, 0x01, 0x00,
      // end
      0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
  // Comparing both directions with fixed bytes catches a mistake that writer and reader share,
  // which a round trip would hide.
  EXPECT_EQ(rt::wmf::encode(page), expected);
  EXPECT_EQ(rt::wmf::decode(expected), page);
}

TEST(Metafile, TextRecordsCarryCp1252BytesFontAndAlignment) {
  Page page;
  FontSpec font = arial8();
  font.color = 0x00112233;
  page.texts = {{300, 400, "\xF1o", font, HAlign::Right}};
  const Bytes b = rt::wmf::encode(page);

  const std::size_t fontAt = recordOffset(b, 0x02FB);
  // Three words of size and function, nine of fixed font fields, and 16 for the 32-byte face name.
  // The name thus starts at 6 + 18 = 24.
  EXPECT_EQ(u32At(b, fontAt), 3u + 9u + 16u);
  // A negative height asks for the height of the characters, a positive one for that of the cell,
  // so the field must be read as signed.
  EXPECT_EQ(static_cast<std::int16_t>(u16At(b, fontAt + 6)), -111) << "character height";
  EXPECT_EQ(u16At(b, fontAt + 14), 400) << "weight";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[fontAt + 24])), "Arial");
  EXPECT_EQ(b[fontAt + 19], 0) << "ANSI charset";

  const std::size_t colorAt = recordOffset(b, 0x0209);
  EXPECT_EQ(u32At(b, colorAt + 6), 0x00112233u);
  const std::size_t alignAt = recordOffset(b, 0x012E);
  EXPECT_EQ(u16At(b, alignAt + 6), 0x0002) << "TA_RIGHT | TA_TOP | TA_NOUPDATECP";

  const std::size_t textAt = recordOffset(b, 0x0A32);
  // The four words after the function are y, x, length and options, which puts the text at offset
  // 14.
  EXPECT_EQ(u32At(b, textAt), 3u + 4u + 1u) << "two bytes of text, padded";
  EXPECT_EQ(u16At(b, textAt + 6), 400) << "y first";
  EXPECT_EQ(u16At(b, textAt + 8), 300);
  EXPECT_EQ(u16At(b, textAt + 10), 2);
  EXPECT_EQ(u16At(b, textAt + 12), 0) << "no options, no rectangle";
  EXPECT_EQ(b[textAt + 14], 0xF1);
}

TEST(Metafile, RecordsAreSizedByTheirTextsAndFaceNames) {
  // Texts of even and odd lengths (an odd one is padded with a zero byte)
  // and face names up to the longest the field holds, zero-filled after.
  struct Case {
    std::string face;
    std::string text;
  };
  // A face of 31 characters leaves one byte of the 32-byte field for the closing zero. The empty
  // text checks a text record without any string bytes.
  const std::vector<Case> cases = {
      {"A", ""}, {"A", "x"}, {"Arial", "xy"}, {"Courier New", "xyz"},
      {std::string(31, 'F'), "1,234.56"}, {std::string(30, 'G'), "Se\xF1or"},
  };
  for (const Case& c : cases) {
    Page page;
    FontSpec font = arial8();
    font.face = c.face;
    page.texts = {{100, 200, c.text, font, HAlign::Left}};
    const Bytes b = rt::wmf::encode(page);
    SCOPED_TRACE(c.face + " / " + c.text);

    // Starts with the 9 words of the metafile header, then adds up the records. The walk must land
    // exactly at the end of the buffer, and the placeable header comes on top as the 22 bytes
    // below.
    std::size_t words = 9;
    for (std::size_t at = kRecordsStart; at < b.size(); at += 2 * std::size_t{u32At(b, at)}) words += u32At(b, at);
    EXPECT_EQ(words, u32At(b, 28)) << "the records fill the file the header declares";
    EXPECT_EQ(b.size(), 22 + 2 * words);

    const std::size_t textAt = recordOffset(b, 0x0A32);
    // Seven words come before the string, and an odd length rounds up: "xyz" gives 7 + 2 = 9, the
    // empty text 7.
    EXPECT_EQ(u32At(b, textAt), 7u + (c.text.size() + 1) / 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[textAt + 14]), c.text.size()), c.text);
    if (c.text.size() % 2 != 0) {
      EXPECT_EQ(b[textAt + 14 + c.text.size()], 0) << "padding";
    }

    const std::size_t fontAt = recordOffset(b, 0x02FB);
    // Takes the whole field, not just the name up to its zero, so that leftover bytes behind a
    // short name are noticed.
    const Bytes field(b.begin() + static_cast<std::ptrdiff_t>(fontAt + 24),
                      b.begin() + static_cast<std::ptrdiff_t>(fontAt + 24 + 32));
    Bytes expected(c.face.begin(), c.face.end());
    expected.resize(32, 0);
    EXPECT_EQ(field, expected);
    EXPECT_EQ(rt::wmf::decode(b), page);
  }
}

TEST(Metafile, PagesLargerThanForeseenAreWrittenWhole) {
  // Every line a pen of its own: far more bytes than the writer sets
  // aside for a line, so the buffer grows many times over.
  Page page;
  page.texts = {{10, 10, "first", arial8()}};
  // The colour is the counter itself, so no two pens are equal and none can be used again for the
  // next line.
  for (int i = 0; i < 2000; ++i) page.lines.push_back({0, i, 500, i, i % 2, static_cast<std::uint32_t>(i)});
  // 32767 is the longest text the writer takes, and being odd it also needs the padding byte.
  page.texts.push_back({10, 5000, std::string(32767, 'z'), boldTitle(), HAlign::Right});
  EXPECT_EQ(rt::wmf::decode(rt::wmf::encode(page)), page);
}

TEST(Metafile, EveryTruncatedPrefixIsRefused) {
  const Bytes bytes = rt::wmf::encode(statementPage());
  // Stops one byte short of the full file, so even a file lacking only its last byte must be
  // refused.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_THROW(rt::wmf::decode(prefix), FormatError) << "length " << length;
  }
}

TEST(Metafile, CorruptedFilesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  // Each entry spoils one rule and keeps the other sizes consistent where it can, so that the
  // intended check does the refusing. The checksum covers only the first 20 bytes, so edits from
  // offset 22 on need no new one. Selecting slot 1 fails because the first select comes when only
  // slot 0 is filled, and declaring one object fails because a second font is created before the
  // first is deleted.
  const std::vector<Case> cases = {
      {"bad key", [](Bytes& b) { b[3] = 0x00; }},
      {"bad checksum", [](Bytes& b) { b[20] ^= 0x01; }},
      {"bounding box changed under the checksum", [](Bytes& b) { b[10] ^= 0x01; }},
      {"header size not 9", [](Bytes& b) { putU16(b, 24, 8); }},
      {"file size field too large", [](Bytes& b) { putU32(b, 28, u32At(b, 28) + 1); }},
      {"file size field too small", [](Bytes& b) { putU32(b, 28, u32At(b, 28) - 1); }},
      {"record size 0", [](Bytes& b) { putU32(b, kRecordsStart, 0); }},
      {"record size 2", [](Bytes& b) { putU32(b, kRecordsStart, 2); }},
      {"record size past the end", [](Bytes& b) { putU32(b, kRecordsStart, 0xFFFFFFFFu); }},
      {"huge object index", [](Bytes& b) { putU16(b, recordOffset(b, 0x012D) + 6, 0xFFFF); }},
      {"select of an empty slot", [](Bytes& b) { putU16(b, recordOffset(b, 0x012D) + 6, 1); }},
      {"delete of an empty slot", [](Bytes& b) {
         // The last two records before the end delete the font and the pen;
         // make the second delete the font's slot again.
         const auto deletes = recordOffsets(b, 0x01F0);
         putU16(b, deletes.back() + 6, u16At(b, deletes[deletes.size() - 2] + 6));
       }},
      {"more objects than declared", [](Bytes& b) { putU16(b, 22 + 10, 1); }},
      {"string length past the record", [](Bytes& b) { putU16(b, recordOffset(b, 0x0A32) + 10, 200); }},
      {"negative string length", [](Bytes& b) { putU16(b, recordOffset(b, 0x0A32) + 10, 0xFFFE); }},
      {"font record cut short", [](Bytes& b) {
         // Shrink the font record to its size and function; the spare words
         // become an unknown record so that sizes still add up.
         const std::size_t at = recordOffset(b, 0x02FB);
         // The 28 words are split into 3 and 25: the font record keeps only its size and function,
         // and the new record starts 6 bytes further on, with its function at offset 10.
         const std::uint32_t words = u32At(b, at);
         putU32(b, at, 3);
         putU32(b, at + 6, words - 3);
         putU16(b, at + 10, 0x0001);
       }},
      {"no end record", [](Bytes& b) { putU16(b, b.size() - 2, 0x0001); }},
      {"data after the end record", [](Bytes& b) {
         b.insert(b.end(), {0x03, 0x00, 0x00, 0x00, 0x00, 0x00});
         // The 6 added bytes are 3 words. Counting them in the header leaves the position of the
         // end record as the only thing wrong.
         putU32(b, 28, u32At(b, 28) + 3);
       }},
  };
  const Bytes valid = rt::wmf::encode(statementPage());
  // If the undamaged file were refused too, the cases below would prove nothing.
  ASSERT_NO_THROW(rt::wmf::decode(valid));
  for (const Case& c : cases) {
    Bytes bytes = valid;
    c.damage(bytes);
    EXPECT_THROW(rt::wmf::decode(bytes), FormatError) << c.what;
  }
}

TEST(Metafile, UnknownRecordsOfValidSizeAreSkipped) {
  const Page page = statementPage();
  Bytes bytes = rt::wmf::encode(page);
  // SetStretchBltMode and a record of a function no player knows.
  const Bytes extra = {0x04, 0x00, 0x00, 0x00, 0x07, 0x01, 0x03, 0x00,
                       0x05, 0x00, 0x00, 0x00, 0x99, 0x7F, 0xAA, 0xBB, 0xCC, 0xDD};
  bytes.insert(bytes.begin() + kRecordsStart, extra.begin(), extra.end());
  // The two extra records have 4 + 5 = 9 words, which the file size must include; otherwise the
  // file would be refused for its size before the skipping is tested.
  putU32(bytes, 28, u32At(bytes, 28) + static_cast<std::uint32_t>(extra.size() / 2));
  EXPECT_EQ(rt::wmf::decode(bytes), page);
}

TEST(Metafile, PagesTheFormatCannotHoldAreRefusedByTheWriter) {
  struct Case {
    const char* what;
    std::function<void(Page&)> change;
  };
  // Coordinates are stored as signed 16-bit numbers, so 32768 is the first value too large. The
  // face name of 32 characters would leave no room for its closing zero.
  const std::vector<Case> cases = {
      {"x past 16 bits", [](Page& p) { p.texts[0].x = 40000; }},
      {"negative y past 16 bits", [](Page& p) { p.texts[0].y = -40000; }},
      {"line end past 16 bits", [](Page& p) { p.lines[0].x2 = 32768; }},
      {"page width past 16 bits", [](Page& p) { p.width = 70000; }},
      {"page height zero", [](Page& p) { p.height = 0; }},
      {"font height zero", [](Page& p) { p.texts[0].font.height = 0; }},
      {"face name too long", [](Page& p) { p.texts[0].font.face = std::string(32, 'A'); }},
      {"colour with a high byte", [](Page& p) { p.lines[0].color = 0x01000000; }},
      {"negative pen width", [](Page& p) { p.lines[0].width = -1; }},
      {"text over 32767 bytes", [](Page& p) { p.texts[0].text = std::string(40000, 'x'); }},
  };
  for (const Case& c : cases) {
    Page page = statementPage();
    c.change(page);
    EXPECT_THROW(rt::wmf::encode(page), EncodeError) << c.what;
  }
  // The extreme values themselves must still be accepted, so that a limit set one too tight is
  // noticed.
  Page edge = statementPage();
  edge.texts[0].x = 32767;
  edge.texts[0].y = -32768;
  EXPECT_EQ(rt::wmf::decode(rt::wmf::encode(edge)), edge);
}

TEST(Metafile, FilesRoundTripAndMissingFilesAreReported) {
  const std::string path = ::testing::TempDir() + "metafile_test_page.wmf";
  rt::wmf::writeFile(statementPage(), path);
  EXPECT_EQ(rt::wmf::readFile(path), statementPage());
  // Removing the file tidies up and also makes the next read one of a path that has just ceased to
  // exist.
  std::remove(path.c_str());
  EXPECT_THROW(rt::wmf::readFile(path), std::runtime_error);
  EXPECT_THROW(rt::wmf::writeFile(statementPage(), "/nonexistent-folder/page.wmf"), std::runtime_error);
}

// Dark pixels of an image inside a rectangle.
int darkPixels(const QImage& image, const QRect& area) {
  int dark = 0;
  // The area is clipped to the image, as pixel() needs valid coordinates. QRect's bottom and right
  // are the last row and column inside, hence the <=: top 100 and height 30 cover rows 100 to 129.
  for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
    for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++dark;
  return dark;
}

TEST(Metafile, PlayDrawsTextsAndLinesWhereThePageSays) {
  // 100 pixels per inch: page units / 10 are pixels.
  Page page;
  page.width = 8500;
  page.height = 11000;
  FontSpec big = arial8();
  big.height = 300;
  page.texts = {{1000, 1000, "Libranzas", big, HAlign::Left},   // cell from y 100 px, 30 px high
                {8000, 3000, "Se\xF1ores", big, HAlign::Right}, // ends at x 800 px
                {4250, 5000, "MMMM", big, HAlign::Center}};     // centred on x 425 px
  page.lines = {{1000, 8000, 7000, 8000, 20, 0}};
  QImage image(850, 1100, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The painter has to be finished before the pixels are read, so it gets a block of its own.
    QPainter painter(&image);
    rt::wmf::play(page, painter, QRectF(0, 0, 850, 1100));
  }
  EXPECT_GT(darkPixels(image, QRect(100, 100, 200, 30)), 50) << "left text";
  EXPECT_EQ(darkPixels(image, QRect(0, 100, 98, 30)), 0) << "nothing left of a left text";
  // Covers rows 60 to 97; the two rows just above the cell at 100 are left out as a margin for
  // rounding and smoothed edges.
  EXPECT_EQ(darkPixels(image, QRect(0, 60, 850, 38)), 0) << "nothing above the cell top";
  EXPECT_GT(darkPixels(image, QRect(600, 300, 200, 30)), 50) << "right text";
  EXPECT_EQ(darkPixels(image, QRect(803, 290, 47, 50)), 0) << "nothing right of a right text";
  const int leftHalf = darkPixels(image, QRect(325, 500, 100, 30));
  const int rightHalf = darkPixels(image, QRect(425, 500, 100, 30));
  EXPECT_GT(leftHalf, 50);
  // Four equal letters around x 425 should darken both sides alike; a fifth of the left count is
  // allowed for glyph edges and rounding.
  EXPECT_NEAR(leftHalf, rightHalf, leftHalf / 5) << "centred text";
  // The line is 20 units wide, so 2 pixels, and the strip is 580 pixels long: about 1160 dark
  // pixels are expected. A line one pixel thick would give at most 580 and fail.
  EXPECT_GT(darkPixels(image, QRect(110, 799, 580, 3)), 1000) << "rule line";
  EXPECT_EQ(darkPixels(image, QRect(0, 700, 850, 90)), 0);
}

}  // namespace
