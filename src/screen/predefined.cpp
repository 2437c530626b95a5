// The screen layout: the nine predefined windows and their text blocks.
#include <array>
#include <cstddef>
#include <string_view>

#include "pc/pc.h"
#include "screen/screen.h"

// The windows' rows and columns below are written for the 80 x 25 screen.
static_assert(pc::kColumns == 80 && pc::kRows == 25);

namespace {

// A text block built from runs of blanks and texts; the cells after the
// last character stay code 0.
template <std::size_t N>
struct Block {
  std::array<char, N> cells{};
  std::size_t used = 0;

  constexpr Block& Blanks(std::size_t count) {
    while (count-- > 0) cells[used++] = ' ';
    return *this;
  }
  constexpr Block& Text(std::string_view text) {
    for (char c : text) cells[used++] = c;
    return *this;
  }
};

// The version (debian/changelog's, as every program shows it) fills the four
// places of "1.00": another length moves the bar's texts, and fails here.
constexpr auto kTitleText = Block<80>{}
    .Blanks(31).Text("MERIDON").Blanks(3).Text("LanGuide").Blanks(20)
    .Text("Ver " LANGUIDE_VERSION).Blanks(2);
static_assert(kTitleText.used == 79);

constexpr auto kStartKeyText = Block<80>{}
    .Blanks(8).Text("Space Bar = Continue").Blanks(16).Text("Esc = Exit to DOS")
    .Blanks(18);
static_assert(kStartKeyText.used == 79);

constexpr auto kMenuKeyText = Block<80>{}
    .Blanks(10).Text("Exit = Esc").Blanks(11).Text("Select = ").Text("\x18\x19")
    .Blanks(11).Text("Accept").Blanks(3).Text("=").Blanks(1)
    .Text("\x11\xC4\xD9").Blanks(12);
static_assert(kMenuKeyText.used == 79);

constexpr auto kViewerKeyText = Block<80>{}
    .Blanks(10).Text("Previous = Esc").Blanks(16).Text("Scroll =").Blanks(2)
    .Text("\x18").Blanks(3).Text("\x19").Blanks(3).Text("PgUp").Blanks(3)
    .Text("PgDn").Blanks(10);
static_assert(kViewerKeyText.used == 79);

// 79 characters for a window of 78 cells: the last one is never drawn.
constexpr auto kNoticeText = Block<80>{}
    .Blanks(2).Text(".TXT file not found, check <file path> in FILEPATH.LST")
    .Blanks(23);
static_assert(kNoticeText.used == 79);

constexpr auto kNoticeKeyText = Block<80>{}
    .Blanks(27).Text("< Press Space To Continue >").Blanks(25);
static_assert(kNoticeKeyText.used == 79);

// 61 cells a row; the first and last rows and columns lie under the frame.
constexpr auto kCopyRightText = Block<610>{}
    .Blanks(61)
    .Blanks(61)
    .Blanks(5).Text("This Help offers some information about installing").Blanks(6)
    .Blanks(5).Text("a driver in a different  network  operation system").Blanks(6)
    .Blanks(5).Text("on a PCI LAN adapter.").Blanks(35)
    .Blanks(61)
    .Blanks(5).Text("Copyright (C) MERIDON. All rights reserved.").Blanks(13)
    .Blanks(29).Text("www.meridon.example").Blanks(13)
    .Blanks(61)
    .Blanks(59);
static_assert(kCopyRightText.used == 608);

// 41 cells a row, exactly the window.
constexpr auto kExitWarnText = Block<370>{}
    .Blanks(41)
    .Blanks(41)
    .Blanks(4).Text("Are you sure you want to exit ?").Blanks(6)
    .Blanks(41)
    .Blanks(41)
    .Blanks(9).Text("Yes").Blanks(12).Text("No").Blanks(15)
    .Blanks(41)
    .Blanks(41)
    .Blanks(41);
static_assert(kExitWarnText.used == 369);

constexpr const char* kHotKeyHeader = " HOTKEY  0";

template <std::size_t N>
constexpr Twin Make(std::int16_t start_x, std::int16_t start_y, std::int16_t end_x,
                    std::int16_t end_y, std::int16_t border, std::int16_t number,
                    std::uint8_t attrib, std::uint8_t shadow, std::uint8_t border_attrib,
                    const char* header, const Block<N>* text) {
  return Twin{start_x, start_y, end_x, end_y, 0, 0, 0, border, number, attrib, shadow,
              border_attrib, header, text->cells.data(),
              static_cast<std::int16_t>(N), nullptr};
}

constexpr Twin kTitleWin = Make(0, 0, 0, 79, 0, 0, 0x1E, 0x7E, 0x3B, "", &kTitleText);
constexpr Twin kStartKeyHelpWin =
    Make(24, 0, 24, 79, 0, 1, 0x70, 0x07, 0x3B, kHotKeyHeader, &kStartKeyText);
constexpr Twin kCopyRightWin1 =
    Make(7, 10, 16, 70, 1, 2, 0x3F, 0x07, 0x3F, "", &kCopyRightText);
constexpr Twin kKwin1 = Make(24, 0, 24, 79, 0, 3, 0x70, 0x07, 0x3B, kHotKeyHeader, &kMenuKeyText);
constexpr Twin kKwin2 =
    Make(24, 0, 24, 79, 0, 4, 0x70, 0x07, 0x3B, kHotKeyHeader, &kViewerKeyText);
// No text of its own: the viewer points it at the title block before opening.
constexpr Twin kTextTitlewin{22, 0, 22, 79, 0, 0, 0, 0, 5, 0x2F, 0x7E, 0x3B, "",
                             nullptr, 0, nullptr};
constexpr Twin kWarnWin1 = Make(22, 0, 22, 77, 0, 6, 0x4F, 0x07, 0x4F, kHotKeyHeader, &kNoticeText);
constexpr Twin kWarnHotKey =
    Make(24, 0, 24, 79, 0, 7, 0x4F, 0x07, 0x4F, kHotKeyHeader, &kNoticeKeyText);
constexpr Twin kExitWarnWin =
    Make(8, 20, 16, 60, 1, 8, 0x4F, 0x07, 0x4F, " Exit Warning ", &kExitWarnText);

void Reset(Twin& window, const Twin& initial) {
  if (window.Buffer != nullptr) pc::Release(window.Buffer);
  window = initial;
}

}  // namespace

Twin TitleWin = kTitleWin;
Twin StartKeyHelpWin = kStartKeyHelpWin;
Twin CopyRightWin1 = kCopyRightWin1;
Twin Kwin1 = kKwin1;
Twin Kwin2 = kKwin2;
Twin TextTitlewin = kTextTitlewin;
Twin WarnWin1 = kWarnWin1;
Twin WarnHotKey = kWarnHotKey;
Twin ExitWarnWin = kExitWarnWin;

void ResetWindows() {
  Reset(TitleWin, kTitleWin);
  Reset(StartKeyHelpWin, kStartKeyHelpWin);
  Reset(CopyRightWin1, kCopyRightWin1);
  Reset(Kwin1, kKwin1);
  Reset(Kwin2, kKwin2);
  Reset(TextTitlewin, kTextTitlewin);
  Reset(WarnWin1, kWarnWin1);
  Reset(WarnHotKey, kWarnHotKey);
  Reset(ExitWarnWin, kExitWarnWin);
}
