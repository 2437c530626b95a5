// The PC's 16 colours as a terminal's colour numbers: which palette a
// terminal gets, and the number it is given for each PC colour.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/pc.h"

namespace pc::palette {

// The PC's colours themselves are pc::kPcRgb (pc.h).

// How the PC's colours reach a terminal.
enum class Palette : std::uint8_t {
  kAnsi8,     // the terminal's 8 ANSI colours; bright foregrounds through bold
  kAnsi16,    // the terminal's 16 ANSI colours, which its theme paints its own way
  kFixed256,  // the nearest entries of the colour cube and grey ramp (16 to 255)
  kDirect,    // the exact colours, as packed RGB numbers
};

// What curses says of the terminal once colours are started.
struct ColourFacts {
  std::int32_t colours;        // COLORS
  std::int32_t pairs;          // COLOR_PAIRS
  bool direct;                 // the description has the RGB flag
  std::string_view requested;  // LANGUIDE_PALETTE; empty when unset
};

Palette ChoosePalette(const ColourFacts& facts);

// The colour number curses is given for PC colour `colour` (0 to 15). For
// kAnsi8 the bright colours give their dark halves (bold brightens them).
std::int32_t ColourNumber(Palette palette, std::uint8_t colour);

// The 256-colour entries' own colours, as xterm defines them and the other
// 256-colour terminals copy: 16 to 231 a 6 x 6 x 6 cube, 232 to 255 a grey ramp.
constexpr std::uint32_t FixedEntryRgb(int entry) {
  if (entry >= 232) {
    const std::uint32_t grey = static_cast<std::uint32_t>(8 + 10 * (entry - 232));
    return grey << 16 | grey << 8 | grey;
  }
  constexpr std::array<std::uint32_t, 6> kLevels = {0, 95, 135, 175, 215, 255};
  const int cube = entry - 16;
  return kLevels[static_cast<std::size_t>(cube / 36)] << 16 |
         kLevels[static_cast<std::size_t>(cube / 6 % 6)] << 8 | kLevels[static_cast<std::size_t>(cube % 6)];
}

// The nearest fixed entry of each PC colour, by the squared distance of the
// red, green and blue components (0 to 255 each); the test checks each one.
inline constexpr std::array<std::uint8_t, 16> kFixed256 = {
    16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231,
};

}  // namespace pc::palette
