// The modal boxes: the exit question, the notice box, the start-up box.
#include "menu/menu.h"
#include "pc/pc.h"
#include "screen/screen.h"

namespace {

using pc::kAsciiEnter, pc::kAsciiEsc, pc::kAsciiSpace, pc::kScanLeft, pc::kScanRight;

constexpr std::int32_t kYesWidth = 5;  // " Yes "
constexpr std::int32_t kNoWidth = 4;   // " No "

void PaintButton(std::int32_t x, std::int32_t y, std::int32_t width, bool selected) {
  std::uint8_t body = 0x4F;
  if (selected) body = Video == 1 ? 0x07 : 0x70;
  for (std::int32_t k = 0; k < width; ++k) WriteCellAttrib(x, y + k, body);
  if (selected && Video == 1) WriteCellAttrib(x, y + 1, 0x0F);  // the letter
}

void WaitForKey() {
  while (bioskey(1) == 0) {
  }
}

// Reads keys until Space or Esc; every other key is dropped.
void ReadUntilSpaceOrEsc() {
  for (;;) {
    const InKey key{static_cast<std::uint16_t>(bioskey(0))};
    if (key.ch(0) == kAsciiSpace || key.ch(0) == kAsciiEsc) return;
  }
}

}  // namespace

std::int16_t Warn(Twin* WarnWin, std::int16_t YesX, std::int16_t YesY, std::int16_t NoX,
                  std::int16_t NoY) {
  OpenTwin(WarnWin);
  PaintButton(YesX, YesY, kYesWidth, true);
  std::int16_t UserFlag = 1;
  WaitForKey();
  InKey key{};
  for (;;) {
    key = InKey{static_cast<std::uint16_t>(bioskey(0))};
    if (key.ch(0) == kAsciiEnter || key.ch(0) == kAsciiEsc) break;
    bool yes;
    if (key.ch(0) == 'Y' || key.ch(0) == 'y') {
      yes = true;
    } else if (key.ch(0) != 0) {
      yes = false;
    } else if (key.ch(1) == kScanLeft) {
      yes = true;
    } else if (key.ch(1) == kScanRight) {
      yes = false;
    } else {
      continue;
    }
    PaintButton(YesX, YesY, kYesWidth, yes);
    PaintButton(NoX, NoY, kNoWidth, !yes);
    UserFlag = yes ? 1 : 0;
  }
  CloseTwin(WarnWin);
  return (key.ch(0) == kAsciiEnter && UserFlag == 1) ? 'Y' : 'N';
}

int Warn1(Twin* WinX) {
  OpenTwin(WinX);
  OpenTwin(&WarnHotKey);
  WaitForKey();
  ReadUntilSpaceOrEsc();
  // The two covered areas do not overlap, so the order is free.
  CloseTwin(WinX);
  CloseTwin(&WarnHotKey);
  return 0;
}

int SetCopyRight() {
  OpenTwin(&CopyRightWin1);
  OpenTwin(&StartKeyHelpWin);
  for (;;) {
    const InKey key{static_cast<std::uint16_t>(bioskey(0))};
    if (key.ch(0) == kAsciiEsc) ExitToDos();
    if (key.ch(0) == kAsciiSpace) break;
  }
  CloseTwin(&StartKeyHelpWin);
  CloseTwin(&CopyRightWin1);
  return 0;
}
