// Windows: opening saves the covered area (the rectangle and its one-cell
// shadow) and draws; closing puts the saved cells back.
#include <cstddef>

#include "pc/pc.h"
#include "screen/screen.h"

namespace {

constexpr std::uint8_t kVertical = 0xBA;    // ║
constexpr std::uint8_t kHorizontal = 0xCD;  // ═
constexpr std::uint8_t kTopLeft = 0xC9;     // ╔
constexpr std::uint8_t kTopRight = 0xBB;    // ╗
constexpr std::uint8_t kBottomLeft = 0xC8;  // ╚
constexpr std::uint8_t kBottomRight = 0xBC; // ╝
constexpr std::uint8_t kLeftCap = 0xB5;     // ╡
constexpr std::uint8_t kRightCap = 0xC6;    // ╞

std::int32_t Width(const Twin& w) { return w.EndY - w.StartY + 1; }
std::int32_t Height(const Twin& w) { return w.EndX - w.StartX + 1; }

// The covered area: the rectangle, one more row and one more column.
std::size_t SaveAreaBytes(const Twin& w) {
  const std::int32_t columns = Width(w) + 1;
  const std::int32_t rows = Height(w) + 1;
  if (columns <= 0 || rows <= 0) return 0;
  return static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) * 2;
}

std::int32_t HeaderLength(const char* header) {
  std::int32_t length = 0;
  if (header != nullptr) {
    while (header[length] != '\0') ++length;
  }
  return length;
}

void DrawFrame(const Twin& w) {
  for (std::int32_t x = w.StartX + 1; x <= w.EndX - 1; ++x) {
    WriteCellChar(x, w.StartY, kVertical);
    WriteCellAttrib(x, w.StartY, w.BorderAttrib);
    WriteCellChar(x, w.EndY, kVertical);
    WriteCellAttrib(x, w.EndY, w.BorderAttrib);
  }
  for (std::int32_t y = w.StartY + 1; y <= w.EndY - 1; ++y) {
    WriteCellChar(w.StartX, y, kHorizontal);
    WriteCellAttrib(w.StartX, y, w.BorderAttrib);
    WriteCellChar(w.EndX, y, kHorizontal);
    WriteCellAttrib(w.EndX, y, w.BorderAttrib);
  }
  WriteChar(w.StartX, w.StartY, static_cast<char>(kTopLeft), w.BorderAttrib);
  WriteChar(w.StartX, w.EndY, static_cast<char>(kTopRight), w.BorderAttrib);
  WriteChar(w.EndX, w.StartY, static_cast<char>(kBottomLeft), w.BorderAttrib);
  WriteChar(w.EndX, w.EndY, static_cast<char>(kBottomRight), w.BorderAttrib);
}

// The header's characters centred in the top edge between its caps, an odd
// leftover cell to their right. A header too long for the window is cut so
// that its caps stay clear of the corners.
void DrawHeader(const Twin& w) {
  std::int32_t length = HeaderLength(w.Header);
  const std::int32_t room = Width(w) - 5;
  if (length > room) length = room;
  if (length <= 0) return;
  const std::int32_t start = w.StartY + (Width(w) - length) / 2 - 1;
  WriteChar(w.StartX, start, static_cast<char>(kLeftCap), w.BorderAttrib);
  for (std::int32_t k = 0; k < length; ++k) {
    WriteChar(w.StartX, start + 1 + k, w.Header[k], w.BorderAttrib);
  }
  WriteChar(w.StartX, start + length + 1, '\0', w.BorderAttrib);
  WriteChar(w.StartX, start + length + 2, static_cast<char>(kRightCap), w.BorderAttrib);
}

void DrawShadow(const Twin& w) {
  for (std::int32_t y = w.StartY + 1; y <= w.EndY + 1; ++y) {
    WriteCellAttrib(w.EndX + 1, y, w.ShadowAttrib);
  }
  for (std::int32_t x = w.StartX + 1; x <= w.EndX; ++x) {
    WriteCellAttrib(x, w.EndY + 1, w.ShadowAttrib);
  }
}

// Whether the platform may refuse memory for a limit of the user's.
constexpr bool kMemoryLimit = pc::kSizes.limits_memory;

}  // namespace

int MakeTwin(Twin* WinX) {
  if (WinX->Active == 1) return 1;
  void* area = pc::Allocate(SaveAreaBytes(*WinX));
  if (area == nullptr) return -1;
  WinX->Buffer = static_cast<std::uint8_t*>(area);
  WinX->Active = 1;
  return 0;
}

int OpenTwin(Twin* WinX) {
  if (MakeTwin(WinX) != 0) {
    // Memory past the platform's limit of the user's ends the program as
    // memory for text does (a platform without one never asks).
    if (kMemoryLimit && WinX->Active == 0 && pc::PastMemoryLimit()) QuitOutOfMemory();
    Quit(4);
  }
  SaveVideo(WinX);
  SetTwin(WinX);
  return 0;
}

int CloseTwin(Twin* WinX) {
  if (WinX->Active == 0) Quit(5);
  RestoreVideo(WinX);
  pc::Release(WinX->Buffer);
  WinX->Buffer = nullptr;
  WinX->Active = 0;
  return 0;
}

int SaveVideo(Twin* WinX) {
  std::uint8_t* saved = WinX->Buffer;
  for (std::int32_t y = WinX->StartY; y <= WinX->EndY + 1; ++y) {
    for (std::int32_t x = WinX->StartX; x <= WinX->EndX + 1; ++x) {
      *saved++ = ReadCellChar(x, y);
      *saved++ = ReadCellAttrib(x, y);
    }
  }
  return 0;
}

int RestoreVideo(Twin* WinX) {
  const std::uint8_t* saved = WinX->Buffer;
  for (std::int32_t y = WinX->StartY; y <= WinX->EndY + 1; ++y) {
    for (std::int32_t x = WinX->StartX; x <= WinX->EndX + 1; ++x) {
      WriteCellChar(x, y, *saved++);
      WriteCellAttrib(x, y, *saved++);
    }
  }
  return 0;
}

int ShowTwin(Twin* WinX) {
  std::int32_t k = 0;
  for (std::int32_t x = WinX->StartX; x <= WinX->EndX; ++x) {
    for (std::int32_t y = WinX->StartY; y <= WinX->EndY; ++y, ++k) {
      const bool inside = WinX->WinText != nullptr && k < WinX->TextLength;
      WriteCellChar(x, y, inside ? static_cast<std::uint8_t>(WinX->WinText[k]) : 0);
      WriteCellAttrib(x, y, WinX->Attrib);
    }
  }
  return 0;
}

int SetTwin(Twin* WinX) {
  ShowTwin(WinX);
  if (WinX->Border == 1) {
    DrawFrame(*WinX);
    DrawHeader(*WinX);
  }
  DrawShadow(*WinX);
  return 0;
}
