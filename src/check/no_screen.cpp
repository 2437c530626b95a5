// The platform functions that the viewer's code refers to but the check
// never reaches: it reads files and draws nothing, so there is no adapter,
// no keyboard and no terminal to give back. Files, heap and the cell array
// come from the hosted platform.
#include <cstdio>
#include <cstdlib>

#include "pc/pc.h"

namespace pc {

// Neither 2, 3 nor 7: were the viewer's start ever reached, it would stop.
std::uint8_t GetVideoMode() { return 0; }
void SetCursorShape(std::uint8_t, std::uint8_t) {}

bool KeyWaiting(std::uint16_t&) { return false; }
// Esc, the key that leaves every screen.
std::uint16_t ReadKey() { return KeyCode(kScanEsc, kAsciiEsc); }

void LoadProgress(std::int32_t) {}

void WriteStandardOutput(const char* text, std::int32_t length) {
  if (length > 0) std::fwrite(text, 1, static_cast<std::size_t>(length), stdout);
}

void EndProcess(int status) { std::exit(status); }

}  // namespace pc
