// Which PC adapter the terminal can play: the video mode that the program
// asks for first, decided from what the terminal is. Its size plays no part:
// a terminal smaller than 80 x 25 is played all the same, and shows a note
// until it is large enough (terminal_draw.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc::video {

inline constexpr std::uint8_t kColourMode = 3;
inline constexpr std::uint8_t kMonoMode = 7;
// A mode that the program refuses (fatal error 1).
inline constexpr std::uint8_t kRefusedMode = 0xFF;

struct TerminalFacts {
  bool input_is_terminal;     // standard input is a terminal
  bool output_is_terminal;    // standard output is a terminal
  std::string_view type;      // TERM; empty when unset
  bool type_known;            // the terminal database describes `type`
  bool addresses_cursor;      // it can move the cursor to any cell
  std::int32_t colours;       // colours it can show; below 8 counts as none
  std::string_view no_color;  // NO_COLOR's value; empty when unset
};

struct VideoDecision {
  std::uint8_t mode;   // kColourMode, kMonoMode or kRefusedMode
  std::string reason;  // for kRefusedMode: one line, why (no newline)
};

VideoDecision DecideVideoMode(const TerminalFacts& facts);

}  // namespace pc::video
