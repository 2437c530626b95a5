// Code page 437, the PC's character set, as a terminal shows it.
//
// Every one of the 256 codes has a glyph of its own: the codes below 20h and
// 7Fh are graphics on the PC, not controls, so no code ever reaches the
// terminal as a control character.
#pragma once

#include <cstdint>

namespace pc::cp437 {

// The Unicode character that shows `code` in a UTF-8 locale. 00h and FFh
// show as a space; every result is printable and one column wide.
char32_t ToUnicode(std::uint8_t code);

// What shows `code` in a locale that is not UTF-8: one printable ASCII
// character, or, where the terminal has line drawing, the VT100 line-drawing
// character that stands for it (double frames become single ones).
struct StandIn {
  char ascii;         // always printable ASCII (20h to 7Eh)
  char line_drawing;  // the line-drawing character's letter, or 0 for none
};
StandIn StandInFor(std::uint8_t code);

}  // namespace pc::cp437
