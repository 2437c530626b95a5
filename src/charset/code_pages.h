// The code pages a diskette's text may be written in, as the terminal shows
// them: bytes 80h to FFh by the code page's standard table, 00h to 7Fh as in
// code page 437 (so 00h to 1Fh and 7Fh keep the PC's graphic glyphs). 437,
// the PC's own, is the default and shows exactly as cp437.h says.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "charset/cp437.h"

namespace pc::code_pages {

inline constexpr std::uint16_t kPcCodePage = 437;

// How each of the 256 codes shows under one code page.
struct Glyphs {
  std::uint16_t number;                      // the code page
  std::array<char32_t, 256> unicode;         // in a UTF-8 locale: printable, one column wide
  std::array<cp437::StandIn, 256> stand_in;  // in other locales: 437's own stand-in where 437
                                             // has the character, else a close ASCII letter
};

// The glyphs of code page `number`; none for a code page not known.
std::optional<Glyphs> GlyphsOf(std::int64_t number);

// The code pages known, in order, as a message names them: "437, 737, ...".
std::string KnownCodePages();

}  // namespace pc::code_pages
