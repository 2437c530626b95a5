// Bytes from a file, a file name or the environment, made safe to write to a
// terminal in a message: printable ASCII stays, LF and tab read \n and \t,
// every other byte (controls, DEL, C1 bytes 80h to 9Fh and all above, UTF-8
// or not) reads \xHH. So nothing in a message can move the cursor, change
// colours, set the clipboard or start a sequence on any terminal, in any
// locale. The checker's messages and the viewer's own lines on standard
// error both go through it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

inline std::string Printable(std::string_view text) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte > 0x7E) {
      const std::array<char, 4> escape = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F]};
      shown.append(escape.data(), escape.size());
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace pc
