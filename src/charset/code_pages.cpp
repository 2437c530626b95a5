#include "charset/code_pages.h"

#include <algorithm>

#include "charset/code_page_tables.h"

namespace pc::code_pages {

namespace {

constexpr std::size_t kCodes = 256;
constexpr std::uint8_t kUpperStart = 0x80;

Glyphs PcGlyphs() {
  Glyphs glyphs{kPcCodePage, {}, {}};
  for (std::size_t code = 0; code < kCodes; ++code) {
    glyphs.unicode[code] = cp437::ToUnicode(static_cast<std::uint8_t>(code));
    glyphs.stand_in[code] = cp437::StandInFor(static_cast<std::uint8_t>(code));
  }
  return glyphs;
}

// Where 437 has the same character (a frame, a letter with an accent, a
// sign), its stand-in serves, so the same character stands in alike.
cp437::StandIn StandInOf(char32_t unicode, char ascii, const Glyphs& pc) {
  const auto* const same = std::find(pc.unicode.begin(), pc.unicode.end(), unicode);
  if (same != pc.unicode.end()) {
    return pc.stand_in[static_cast<std::size_t>(same - pc.unicode.begin())];
  }
  return {ascii, '\0'};
}

}  // namespace

std::optional<Glyphs> GlyphsOf(std::int64_t number) {
  Glyphs glyphs = PcGlyphs();
  if (number == kPcCodePage) return glyphs;
  const auto* const half = std::find_if(kUpperHalves.begin(), kUpperHalves.end(),
                                        [&](const UpperHalf& page) { return page.number == number; });
  if (half == kUpperHalves.end()) return std::nullopt;
  const Glyphs pc = glyphs;
  glyphs.number = half->number;
  for (std::size_t k = 0; k < half->unicode.size(); ++k) {
    const char32_t unicode = half->unicode[k];
    glyphs.unicode[kUpperStart + k] = unicode;
    glyphs.stand_in[kUpperStart + k] = StandInOf(unicode, half->ascii[k], pc);
  }
  return glyphs;
}

std::string KnownCodePages() {
  std::string known = std::to_string(kPcCodePage);
  for (const UpperHalf& page : kUpperHalves) known += ", " + std::to_string(page.number);
  return known;
}

}  // namespace pc::code_pages
