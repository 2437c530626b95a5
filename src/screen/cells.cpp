// Cells, cursor and keys, through the platform's video and keyboard
// services.
#include "pc/pc.h"
#include "screen/screen.h"

std::int16_t Video = 0;
std::uint16_t VideoStart = 0;

namespace {

constexpr std::uint8_t kBackdropChar = 0xB1;
constexpr std::uint8_t kBackdropAttrib = 0x7E;
constexpr std::uint8_t kBlankChar = 0x20;
constexpr std::uint8_t kBlankAttrib = 0x07;

// Byte offset of the character of cell (x, y); the attribute follows it.
// Computed wide, so that no coordinate can wrap into the visible screen.
constexpr std::int32_t CharOffset(std::int32_t x, std::int32_t y) {
  return x * pc::kColumns * 2 + y * 2;
}

void FillScreen(std::uint8_t ch, std::uint8_t attrib) {
  for (std::int32_t x = 0; x < pc::kRows; ++x) {
    for (std::int32_t y = 0; y < pc::kColumns; ++y) {
      pc::PokeVideo(CharOffset(x, y), ch);
      pc::PokeVideo(CharOffset(x, y) + 1, attrib);
    }
  }
}

}  // namespace

std::uint8_t ReadCellChar(std::int32_t x, std::int32_t y) {
  return pc::PeekVideo(CharOffset(x, y));
}
std::uint8_t ReadCellAttrib(std::int32_t x, std::int32_t y) {
  return pc::PeekVideo(CharOffset(x, y) + 1);
}
void WriteCellChar(std::int32_t x, std::int32_t y, std::uint8_t ch) {
  pc::PokeVideo(CharOffset(x, y), ch);
}
void WriteCellAttrib(std::int32_t x, std::int32_t y, std::uint8_t attrib) {
  pc::PokeVideo(CharOffset(x, y) + 1, attrib);
}

int VideoMode() { return pc::GetVideoMode(); }

int HideCursor() {
  pc::SetCursorShape(0x20, 0x00);
  return 0;
}

int ShowCursor() {
  pc::SetCursorShape(0x0D, 0x0E);
  return 0;
}

int SetScreen() {
  FillScreen(kBackdropChar, kBackdropAttrib);
  return 0;
}

int RestoreScreen() {
  FillScreen(kBlankChar, kBlankAttrib);
  return 0;
}

int WriteChar(int x, int y, char ch, int attrib) {
  WriteCellChar(x, y, static_cast<std::uint8_t>(ch));
  WriteCellAttrib(x, y, static_cast<std::uint8_t>(attrib & 0xFF));
  return 0;
}

int bioskey(int command) {
  if (command == 1) {
    std::uint16_t code = 0;
    if (!pc::KeyWaiting(code)) return 0;
    return code == 0 ? 0xFFFF : code;  // Ctrl-Break still says "a key waits"
  }
  return pc::ReadKey();
}
