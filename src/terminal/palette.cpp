#include "terminal/palette.h"

namespace pc::palette {

namespace {

// The PC's colour numbers as ANSI colour numbers: blue and red, cyan and
// brown (ANSI yellow) trade places.
constexpr std::array<std::uint8_t, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// The 16 foregrounds on the 8 backgrounds, beside pair 0.
constexpr std::int32_t kPairsFor16 = 129;
constexpr std::int32_t kAnsiColours = 16;
constexpr std::int32_t kFixedColours = 256;
// A packed RGB number needs 8 bits for each of red, green and blue.
constexpr std::int32_t kDirectColours = 0x1000000;
// Direct-colour descriptions send the numbers 0 to 7 as the terminal's own
// ANSI colours, which its theme paints; black goes out as the darkest grey
// above them, which no eye tells from black.
constexpr std::uint32_t kFirstRgbNumber = 8;
constexpr std::uint32_t kDirectBlack = 0x010101;

}  // namespace

// A direct-colour description reaches only the first 8 ANSI colours (the
// numbers from 8 on are RGB), so the terminal's own colours are 8 there.
Palette ChoosePalette(const ColourFacts& facts) {
  if (facts.colours < kAnsiColours || facts.pairs < kPairsFor16) return Palette::kAnsi8;
  const bool direct = facts.direct && facts.colours >= kDirectColours;
  if (facts.requested == "terminal") return direct ? Palette::kAnsi8 : Palette::kAnsi16;
  if (direct) return Palette::kDirect;
  if (facts.colours >= kFixedColours) return Palette::kFixed256;
  return Palette::kAnsi16;
}

std::int32_t ColourNumber(Palette palette, std::uint8_t colour) {
  colour &= 0x0F;
  switch (palette) {
    case Palette::kAnsi8: return kAnsi[colour & 7];
    case Palette::kAnsi16: return kAnsi[colour & 7] + (colour & 8);
    case Palette::kFixed256: return kFixed256[colour];
    case Palette::kDirect: {
      const std::uint32_t rgb = kPcRgb[colour];
      return static_cast<std::int32_t>(rgb < kFirstRgbNumber ? kDirectBlack : rgb);
    }
  }
  return 0;
}

}  // namespace pc::palette
