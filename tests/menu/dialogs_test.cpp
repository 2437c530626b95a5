#include <gtest/gtest.h>

#include <vector>

#include "memory/memory.h"
#include "menu/menu.h"
#include "screen/screen.h"
#include "support/machine.h"

namespace {

using namespace test::key;
using pc::memory::AttribAt;

class Dialogs : public test::BackdropTest {};

struct WarnCase {
  std::vector<std::uint16_t> keys;
  std::int16_t answer;
};

TEST_F(Dialogs, TheExitQuestionAnswers) {
  const WarnCase cases[] = {
      {{kEnter}, 'Y'},
      {{kEsc}, 'N'},
      {{kRight, kEnter}, 'N'},
      {{kRight, kLeft, kEnter}, 'Y'},
      {{kUpperN, kEnter}, 'N'},
      {{kUpperN, kUpperY, kEnter}, 'Y'},
      {{kLowerN, kLowerY, kEnter}, 'Y'},
      {{kSpace, kEnter}, 'N'},
      {{kUp, kDown, kF1, kEnter}, 'Y'},
      {{kKeypad4, kEnter}, 'N'},  // keypad 4 with NumLock is a character
      {{kRight, kEsc}, 'N'},
      {{kLeft, kEsc}, 'N'},
      {{0x0F0D, kLowerY}, 'Y'},  // any code with ASCII 0Dh counts as Enter
  };
  for (const auto& c : cases) {
    const auto before = pc::memory::Screen();
    pc::memory::PushKeys(c.keys);
    EXPECT_EQ(Warn(&ExitWarnWin, 13, 28, 13, 43), c.answer) << "case of " << c.keys.size();
    EXPECT_EQ(pc::memory::Screen(), before);
    EXPECT_EQ(ExitWarnWin.Active, 0);
    while (pc::memory::KeysLeft() > 0) bioskey(0);
  }
}

struct ButtonLook {
  std::int16_t video;
  std::vector<std::uint16_t> keys;
  std::uint8_t yes[5];
  std::uint8_t no[4];
};

TEST_F(Dialogs, TheButtonsShowWhichAnswerIsSelected) {
  const ButtonLook looks[] = {
      {1, {}, {0x07, 0x0F, 0x07, 0x07, 0x07}, {0x4F, 0x4F, 0x4F, 0x4F}},
      {1, {kRight}, {0x4F, 0x4F, 0x4F, 0x4F, 0x4F}, {0x07, 0x0F, 0x07, 0x07}},
      {1, {kRight, kUpperY}, {0x07, 0x0F, 0x07, 0x07, 0x07}, {0x4F, 0x4F, 0x4F, 0x4F}},
      {0, {}, {0x70, 0x70, 0x70, 0x70, 0x70}, {0x4F, 0x4F, 0x4F, 0x4F}},
      {0, {kRight}, {0x4F, 0x4F, 0x4F, 0x4F, 0x4F}, {0x70, 0x70, 0x70, 0x70}},
  };
  for (const auto& look : looks) {
    Video = look.video;
    std::vector<std::uint16_t> keys = look.keys;
    keys.push_back(kEsc);
    pc::memory::PushKeys(keys);
    // The screen as the last key (Esc) is read.
    test::ScreenImage seen{};
    pc::memory::OnReadKey([&] { seen = pc::memory::Screen(); });
    Warn(&ExitWarnWin, 13, 28, 13, 43);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(seen[2 * (13 * 80 + 28 + k) + 1], look.yes[k]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(seen[2 * (13 * 80 + 43 + k) + 1], look.no[k]);
  }
}

TEST_F(Dialogs, TheNoticeWaitsForSpaceOrEsc) {
  for (std::uint16_t last : {kSpace, kEsc}) {
    OpenTwin(&Kwin2);
    const auto before = pc::memory::Screen();
    test::Keys({kEnter, kLowerA, kDown, last, kLowerA});
    Warn1(&WarnWin1);
    EXPECT_EQ(pc::memory::KeysLeft(), 1u);  // only up to Space or Esc was read
    EXPECT_EQ(pc::memory::Screen(), before);
    EXPECT_EQ(AttribAt(24, 0), 0x70);  // the viewer's key bar shows again
    bioskey(0);
    CloseTwin(&Kwin2);
  }
}

TEST_F(Dialogs, TheStartUpBoxGoesOnWithSpace) {
  const auto before = pc::memory::Screen();
  test::Keys({kEnter, kLowerA, kSpace});
  EXPECT_EQ(test::Run([] { SetCopyRight(); }), test::kReturned);
  EXPECT_EQ(pc::memory::Screen(), before);
  EXPECT_EQ(CopyRightWin1.Active, 0);
  EXPECT_EQ(StartKeyHelpWin.Active, 0);
}

TEST_F(Dialogs, TheStartUpBoxEndsTheProgramWithEsc) {
  HideCursor();
  test::Keys({kEnter, kEsc});
  EXPECT_EQ(test::Run([] { SetCopyRight(); }), 0);
  EXPECT_EQ(pc::memory::StandardOutput(), "");
  EXPECT_FALSE(pc::memory::CursorHidden());
  for (int x = 0; x < 25; ++x) ASSERT_EQ(test::RowText(x), std::string(80, ' '));
}

}  // namespace
