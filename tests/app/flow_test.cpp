#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "memory/memory.h"
#include "screen/screen.h"
#include "support/machine.h"

namespace {

using namespace test::key;
using pc::memory::AttribAt;
using pc::memory::CharAt;

using Flow = test::MachineTest;

bool ScreenIsBlank() { return test::Blank(pc::memory::Screen()); }

TEST_F(Flow, AnUnsupportedVideoModeLeavesTheScreenAndRingsThreeBells) {
  for (std::uint8_t mode : {0, 1, 4, 6, 0x13, 0xFF}) {
    test::FreshMachine();
    WriteCellChar(5, 5, 'k');  // what the screen held before
    pc::memory::SetVideoMode(mode);
    HideCursor();
    const auto before = pc::memory::Screen();
    EXPECT_EQ(test::RunProgram(), 1) << int{mode};
    EXPECT_EQ(pc::memory::Screen(), before);
    EXPECT_FALSE(pc::memory::CursorHidden());
    EXPECT_EQ(pc::memory::StandardOutput(), test::kFatalMessages[1]);
  }
}

struct ModeCase {
  std::uint8_t mode;
  std::int16_t video;
  std::uint16_t segment;
};

TEST_F(Flow, TheVideoModeChoosesTheAdapter) {
  for (const ModeCase c : {ModeCase{2, 1, 0xB800}, {3, 1, 0xB800}, {7, 0, 0xB000}}) {
    test::FreshMachine();
    pc::memory::SetVideoMode(c.mode);
    test::ScreenImage start_up{};
    pc::memory::OnReadKey([&] { start_up = pc::memory::Screen(); });
    test::Keys({kEsc});
    EXPECT_EQ(test::RunProgram(), 0);
    EXPECT_EQ(Video, c.video);
    EXPECT_EQ(VideoStart, c.segment);
    EXPECT_EQ(start_up[2 * (3 * 80 + 3)], 0xB1);  // the backdrop
    EXPECT_EQ(start_up[2 * (3 * 80 + 3) + 1], 0x7E);
  }
}

TEST_F(Flow, TheStartUpScreen) {
  test::ScreenImage seen{};
  bool cursor_hidden = false;
  pc::memory::OnReadKey([&] {
    seen = pc::memory::Screen();
    cursor_hidden = pc::memory::CursorHidden();
  });
  test::Keys({kEsc});
  EXPECT_EQ(test::RunProgram(), 0);
  EXPECT_TRUE(cursor_hidden);
  auto text = [&](int row, int column, int count) {
    std::string s;
    for (int y = column; y < column + count; ++y) s += static_cast<char>(seen[2 * (row * 80 + y)]);
    return s;
  };
  auto attrib = [&](int row, int column) { return seen[2 * (row * 80 + column) + 1]; };
  EXPECT_EQ(text(0, 31, 7), "MERIDON");
  EXPECT_EQ(attrib(0, 31), 0x1E);
  EXPECT_EQ(text(9, 15, 50), "This Help offers some information about installing");
  EXPECT_EQ(text(24, 8, 20), "Space Bar = Continue");
  EXPECT_EQ(attrib(24, 8), 0x70);
  EXPECT_EQ(seen[2 * (20 * 80 + 5)], 0xB1);
  // Esc: the quiet end.
  EXPECT_TRUE(ScreenIsBlank());
  EXPECT_FALSE(pc::memory::CursorHidden());
  EXPECT_EQ(pc::memory::StandardOutput(), "");
}

struct QuitCase {
  std::int16_t code;
  std::string_view message;
};

TEST_F(Flow, FatalErrorsBlankTheScreenWriteTheirMessageAndEndWithTheirCode) {
  const QuitCase cases[] = {
      {2, test::kFatalMessages[2]},
      {3, test::kFatalMessages[3]},
      {4, test::kFatalMessages[4]},
      {5, test::kFatalMessages[5]},
  };
  for (const auto& c : cases) {
    test::FreshMachine();
    VideoStart = pc::kColourSegment;
    SetScreen();
    HideCursor();
    EXPECT_EQ(test::Run([&] { Quit(c.code); }), c.code);
    EXPECT_EQ(pc::memory::StandardOutput(), c.message);
    EXPECT_TRUE(ScreenIsBlank());
    EXPECT_FALSE(pc::memory::CursorHidden());
  }
}

TEST_F(Flow, AMissingMenuFileIsFatalErrorTwoAfterTheStartUpBox) {
  test::Diskette empty;
  test::Keys({kSpace});
  EXPECT_EQ(test::RunProgram(), 2);
  EXPECT_TRUE(ScreenIsBlank());
  EXPECT_EQ(pc::memory::StandardOutput(),
            " MAINMENU.TXT or FILEPATH.LST not found,\n"
            " Locate them In the same subdirectory with LANGUIDE.EXE !\n");
}

}  // namespace
