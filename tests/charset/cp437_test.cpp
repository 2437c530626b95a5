// Code page 437 as the terminal shows it.
#include "charset/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>

namespace {

using pc::cp437::StandInFor;
using pc::cp437::ToUnicode;

struct GlyphCase {
  std::uint8_t code;
  char32_t glyph;
};

// The glyphs the program draws itself, and the corners of the table.
TEST(Cp437, TheProgramsOwnGlyphs) {
  const GlyphCase cases[] = {
      {0x00, U' '}, {0x09, U'\u25CB'}, {0x11, U'\u25C4'}, {0x18, U'\u2191'}, {0x19, U'\u2193'},
      {0x1B, U'\u2190'}, {0x20, U' '}, {0x41, U'A'}, {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0xB1, U'\u2592'}, {0xB5, U'\u2561'}, {0xBA, U'\u2551'}, {0xBB, U'\u2557'},
      {0xBC, U'\u255D'}, {0xC4, U'\u2500'}, {0xC6, U'\u255E'}, {0xC8, U'\u255A'},
      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xD9, U'\u2518'}, {0xFF, U' '}};
  for (const GlyphCase& c : cases) EXPECT_EQ(ToUnicode(c.code), c.glyph) << int{c.code};
}

// No code reaches the terminal as a control: not C0, DEL, nor C1 (80h to 9Fh).
TEST(Cp437, NoCodeShowsAsAControlCharacter) {
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_GE(glyph, U' ') << code;
    EXPECT_FALSE(glyph >= 0x7F && glyph <= 0x9F) << code;
  }
}

TEST(Cp437, EveryGlyphIsOneColumnWide) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(ToUnicode(static_cast<std::uint8_t>(code)))), 1) << code;
  }
  std::setlocale(LC_CTYPE, "C");
}

TEST(Cp437, StandInsArePrintableAscii) {
  for (int code = 0; code < 256; ++code) {
    const char ascii = StandInFor(static_cast<std::uint8_t>(code)).ascii;
    EXPECT_TRUE(ascii >= 0x20 && ascii <= 0x7E) << code;
  }
  for (int code = 0x20; code < 0x7F; ++code) {
    EXPECT_EQ(StandInFor(static_cast<std::uint8_t>(code)).ascii, static_cast<char>(code));
    EXPECT_EQ(StandInFor(static_cast<std::uint8_t>(code)).line_drawing, '\0');
  }
}

struct StandInCase {
  std::uint8_t code;
  char ascii;
  char line_drawing;
};

// Frames stay frames: double lines become the single ones of line drawing.
TEST(Cp437, FramesStandInAsFrames) {
  const StandInCase cases[] = {
      {0xC9, '+', 'l'}, {0xBB, '+', 'k'}, {0xC8, '+', 'm'}, {0xBC, '+', 'j'}, {0xCD, '=', 'q'},
      {0xBA, '|', 'x'}, {0xB5, '+', 'u'}, {0xC6, '+', 't'}, {0xC4, '-', 'q'}, {0xD9, '+', 'j'},
      {0xB1, '#', 'a'}, {0x18, '^', '-'}, {0x19, 'v', '.'}, {0x11, '<', ','}, {0x00, ' ', '\0'},
      {0xFF, ' ', '\0'}, {0x82, 'e', '\0'}};
  for (const StandInCase& c : cases) {
    EXPECT_EQ(StandInFor(c.code).ascii, c.ascii) << int{c.code};
    EXPECT_EQ(StandInFor(c.code).line_drawing, c.line_drawing) << int{c.code};
  }
}

}  // namespace
