// The PC's colours as a terminal's colour numbers, from tables.
#include "terminal/palette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace {

using pc::palette::ChoosePalette;
using pc::palette::ColourFacts;
using pc::palette::ColourNumber;
using pc::palette::FixedEntryRgb;
using pc::palette::kFixed256;
using pc::kPcRgb;
using pc::palette::Palette;

constexpr std::int32_t kDirectColours = 0x1000000;

struct PaletteCase {
  const char* name;
  ColourFacts facts;
  Palette palette;
  friend void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }
};

class PaletteTable : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteTable, ChoosesThePalette) {
  const PaletteCase& c = GetParam();
  EXPECT_EQ(ChoosePalette(c.facts), c.palette) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, PaletteTable,
    ::testing::Values(
        PaletteCase{"xterm-direct", {kDirectColours, 0x10000, true, ""}, Palette::kDirect},
        PaletteCase{"xterm-256color", {256, 0x10000, false, ""}, Palette::kFixed256},
        PaletteCase{"xterm-16color", {16, 256, false, ""}, Palette::kAnsi16},
        PaletteCase{"88 colours: no cube of 256", {88, 7744, false, ""}, Palette::kAnsi16},
        PaletteCase{"screen: 8 colours", {8, 64, false, ""}, Palette::kAnsi8},
        PaletteCase{"16 colours but too few pairs", {16, 64, false, ""}, Palette::kAnsi8},
        PaletteCase{"the RGB flag without 24 bits", {256, 0x10000, true, ""}, Palette::kFixed256},
        PaletteCase{"256 colours, the terminal's asked for", {256, 0x10000, false, "terminal"},
                    Palette::kAnsi16},
        PaletteCase{"direct colour, the terminal's asked for: only 8 reachable",
                    {kDirectColours, 0x10000, true, "terminal"}, Palette::kAnsi8},
        PaletteCase{"8 colours, the terminal's asked for", {8, 64, false, "terminal"}, Palette::kAnsi8},
        PaletteCase{"another value is the default", {256, 0x10000, false, "pc"}, Palette::kFixed256}));

std::int32_t SquaredDistance(std::uint32_t a, std::uint32_t b) {
  std::int32_t sum = 0;
  for (const int shift : {16, 8, 0}) {
    const auto difference = static_cast<std::int32_t>((a >> shift) & 0xFF) -
                            static_cast<std::int32_t>((b >> shift) & 0xFF);
    sum += difference * difference;
  }
  return sum;
}

TEST(FixedEntries, HaveTheCubeAndTheGreyRamp) {
  EXPECT_EQ(FixedEntryRgb(16), 0x000000u);
  EXPECT_EQ(FixedEntryRgb(19), 0x0000AFu);
  EXPECT_EQ(FixedEntryRgb(130), 0xAF5F00u);
  EXPECT_EQ(FixedEntryRgb(196), 0xFF0000u);
  EXPECT_EQ(FixedEntryRgb(231), 0xFFFFFFu);
  EXPECT_EQ(FixedEntryRgb(232), 0x080808u);
  EXPECT_EQ(FixedEntryRgb(248), 0xA8A8A8u);
  EXPECT_EQ(FixedEntryRgb(255), 0xEEEEEEu);
}

// Nearest by the squared distance of red, green and blue, and strictly: no
// other entry from 16 to 255 is as near.
TEST(FixedEntries, EachPcColourHasItsNearest) {
  for (std::size_t colour = 0; colour < kPcRgb.size(); ++colour) {
    const std::int32_t chosen = SquaredDistance(kPcRgb[colour], FixedEntryRgb(kFixed256[colour]));
    for (int entry = 16; entry < 256; ++entry) {
      if (entry == kFixed256[colour]) continue;
      EXPECT_LT(chosen, SquaredDistance(kPcRgb[colour], FixedEntryRgb(entry)))
          << "PC colour " << colour << " as " << int{kFixed256[colour]} << ", entry " << entry;
    }
  }
}

constexpr const char* kPaletteNames[] = {"8 ANSI", "16 ANSI", "256 entries", "direct"};

struct NumberCase {
  Palette palette;
  std::uint8_t colour;
  std::int32_t number;
  friend void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << kPaletteNames[static_cast<int>(c.palette)] << ": PC colour " << int{c.colour} << " as "
        << c.number;
  }
};

class ColourNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ColourNumbers, AreTheTerminals) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(ColourNumber(c.palette, c.colour), c.number) << "PC colour " << int{c.colour};
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, ColourNumbers,
    ::testing::Values(
        // The nearest fixed entries the PC's colours are known by.
        NumberCase{Palette::kFixed256, 0x1, 19}, NumberCase{Palette::kFixed256, 0x3, 37},
        NumberCase{Palette::kFixed256, 0x6, 130}, NumberCase{Palette::kFixed256, 0x7, 248},
        NumberCase{Palette::kFixed256, 0x8, 240}, NumberCase{Palette::kFixed256, 0xB, 87},
        NumberCase{Palette::kFixed256, 0x0, 16}, NumberCase{Palette::kFixed256, 0xF, 231},
        // Exact, but black: the numbers 0 to 7 are the terminal's ANSI colours.
        NumberCase{Palette::kDirect, 0x1, 0x0000AA}, NumberCase{Palette::kDirect, 0x6, 0xAA5500},
        NumberCase{Palette::kDirect, 0xE, 0xFFFF55}, NumberCase{Palette::kDirect, 0x0, 0x010101},
        // ANSI: blue 4, cyan 6, red 1, brown as yellow 3; bright ones 8 up.
        NumberCase{Palette::kAnsi16, 0x1, 4}, NumberCase{Palette::kAnsi16, 0x3, 6},
        NumberCase{Palette::kAnsi16, 0x4, 1}, NumberCase{Palette::kAnsi16, 0x6, 3},
        NumberCase{Palette::kAnsi16, 0x7, 7}, NumberCase{Palette::kAnsi16, 0xB, 14},
        NumberCase{Palette::kAnsi16, 0xE, 11},
        // 8 colours: the bright ones as their dark halves, bold does the rest.
        NumberCase{Palette::kAnsi8, 0xE, 3}, NumberCase{Palette::kAnsi8, 0xF, 7},
        NumberCase{Palette::kAnsi8, 0x9, 4}));

}  // namespace
