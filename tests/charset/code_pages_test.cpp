// The code pages as the terminal shows them, checked against glibc's iconv
// at test time.
#include "charset/code_pages.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <clocale>
#include <cwchar>
#include <string>

#include "charset/cp437.h"

namespace {

using pc::code_pages::Glyphs;
using pc::code_pages::GlyphsOf;

constexpr std::array<int, 14> kKnown = {437, 737, 775, 850, 852, 855, 857,
                                        860, 861, 862, 863, 865, 866, 869};

// The character iconv reads from `byte` in code page `number`; U+FFFD where
// it refuses the byte.
char32_t IconvCharacter(int number, std::uint8_t byte) {
  const std::string from = "CP" + std::to_string(number);
  iconv_t converter = iconv_open("UTF-32LE", from.c_str());
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << from;
  if (converter == reinterpret_cast<iconv_t>(-1)) return 0;
  char in[1] = {static_cast<char>(byte)};
  std::array<unsigned char, 8> out{};
  char* in_at = in;
  char* out_at = reinterpret_cast<char*>(out.data());
  std::size_t in_left = 1;
  std::size_t out_left = out.size();
  const std::size_t done = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1) || out_left != out.size() - 4) return U'\uFFFD';
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

Glyphs Of(int number) {
  const auto glyphs = GlyphsOf(number);
  EXPECT_TRUE(glyphs.has_value()) << number;
  return glyphs.value_or(Glyphs{});
}

// Bytes 80h to FFh as iconv reads them; 437's FFh stays the space it has
// always shown.
TEST(CodePages, TheUpperHalfIsIconvs) {
  for (const int number : kKnown) {
    const Glyphs glyphs = Of(number);
    EXPECT_EQ(glyphs.number, number);
    for (int byte = 0x80; byte < 0x100; ++byte) {
      if (number == 437 && byte == 0xFF) continue;
      EXPECT_EQ(glyphs.unicode[static_cast<std::size_t>(byte)],
                IconvCharacter(number, static_cast<std::uint8_t>(byte)))
          << number << " " << byte;
    }
  }
  EXPECT_EQ(Of(437).unicode[0xFF], U' ');
}

// The lower half is 437's in every code page, its glyphs for the control
// codes too; 437 itself is exactly what the PC's table shows.
TEST(CodePages, TheLowerHalfIsThePcs) {
  for (const int number : kKnown) {
    const Glyphs glyphs = Of(number);
    const int end = number == 437 ? 0x100 : 0x80;
    for (int code = 0; code < end; ++code) {
      const auto byte = static_cast<std::uint8_t>(code);
      EXPECT_EQ(glyphs.unicode[byte], pc::cp437::ToUnicode(byte)) << number << " " << code;
      EXPECT_EQ(glyphs.stand_in[byte].ascii, pc::cp437::StandInFor(byte).ascii);
      EXPECT_EQ(glyphs.stand_in[byte].line_drawing, pc::cp437::StandInFor(byte).line_drawing);
    }
  }
}

TEST(CodePages, UnknownCodePagesHaveNoGlyphs) {
  for (const std::int64_t number : {0LL, 1LL, 436LL, 1252LL, 65536LL + 866, -866LL}) {
    EXPECT_FALSE(GlyphsOf(number).has_value()) << number;
  }
  EXPECT_EQ(pc::code_pages::KnownCodePages(),
            "437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869");
}

// No code reaches the terminal as a control, and each takes one column.
TEST(CodePages, EveryGlyphIsPrintableAndOneColumnWide) {
  const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  for (const int number : kKnown) {
    const Glyphs glyphs = Of(number);
    for (int code = 0; code < 256; ++code) {
      const char32_t glyph = glyphs.unicode[static_cast<std::size_t>(code)];
      EXPECT_GE(glyph, U' ') << number << " " << code;
      EXPECT_FALSE(glyph >= 0x7F && glyph <= 0x9F) << number << " " << code;
      if (utf8) {
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph)), 1) << number << " " << code;
      }
      const char ascii = glyphs.stand_in[static_cast<std::size_t>(code)].ascii;
      EXPECT_TRUE(ascii >= 0x20 && ascii <= 0x7E) << number << " " << code;
    }
  }
  std::setlocale(LC_CTYPE, "C");
}

struct Case {
  int number;
  std::uint8_t code;
  char32_t glyph;
  char ascii;
  char line_drawing;
};

// Letters stand in as their base letters, frames as 437's frames, a byte the
// code page leaves undefined as the replacement character.
TEST(CodePages, GlyphsAndStandIns) {
  const Case cases[] = {
      {866, 0x80, U'\u0410', 'A', '\0'},  // CYRILLIC CAPITAL LETTER A
      {866, 0x86, U'\u0416', 'Z', '\0'},  // ZHE
      {866, 0xEF, U'\u044F', 'y', '\0'},  // small YA
      {866, 0xC9, U'\u2554', '+', 'l'},   // a frame's corner, as in 437
      {866, 0x09, U'\u25CB', 'o', '\0'},  // the PC's glyph for the tab
      {852, 0x9F, U'\u010D', 'c', '\0'},  // c with caron
      {852, 0x88, U'\u0142', 'l', '\0'},  // l with stroke
      {850, 0x82, U'\u00E9', 'e', '\0'},  // e with acute, as 437 shows it
      {850, 0xFF, U'\u00A0', ' ', '\0'},  // no-break space
      {737, 0x80, U'\u0391', 'A', '\0'},  // GREEK CAPITAL LETTER ALPHA
      {862, 0x80, U'\u05D0', 'A', '\0'},  // HEBREW LETTER ALEF
      {869, 0x80, U'\uFFFD', '?', '\0'},  // not in the code page
      {857, 0xD5, U'\uFFFD', '?', '\0'},
      {437, 0xB1, U'\u2592', '#', 'a'},
  };
  for (const Case& c : cases) {
    const Glyphs glyphs = Of(c.number);
    EXPECT_EQ(glyphs.unicode[c.code], c.glyph) << c.number << " " << int{c.code};
    EXPECT_EQ(glyphs.stand_in[c.code].ascii, c.ascii) << c.number << " " << int{c.code};
    EXPECT_EQ(glyphs.stand_in[c.code].line_drawing, c.line_drawing) << c.number << " " << int{c.code};
  }
}

}  // namespace
