#include <gtest/gtest.h>

#include <string>

#include "memory/memory.h"
#include "screen/screen.h"
#include "support/machine.h"

namespace {

using pc::memory::AttribAt;
using pc::memory::CharAt;

class Predefined : public test::BackdropTest {};

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

struct BarCase {
  Twin* window;
  int row;
  std::string text;  // the 79 characters before the NUL in column 79
  std::uint8_t attrib;
};

TEST_F(Predefined, BarsShowTheirTextsAndANulInTheLastColumn) {
  const BarCase cases[] = {
      {&TitleWin, 0,
       Blanks(31) + "MERIDON" + Blanks(3) + "LanGuide" + Blanks(20) + "Ver 1.00" + Blanks(2),
       0x1E},
      {&StartKeyHelpWin, 24,
       Blanks(8) + "Space Bar = Continue" + Blanks(16) + "Esc = Exit to DOS" + Blanks(18), 0x70},
      {&Kwin1, 24,
       Blanks(10) + "Exit = Esc" + Blanks(11) + "Select = \x18\x19" + Blanks(11) + "Accept" +
           Blanks(3) + "= \x11\xC4\xD9" + Blanks(12),
       0x70},
      {&Kwin2, 24,
       Blanks(10) + "Previous = Esc" + Blanks(16) + "Scroll =" + Blanks(2) + "\x18" + Blanks(3) +
           "\x19" + Blanks(3) + "PgUp" + Blanks(3) + "PgDn" + Blanks(10),
       0x70},
      {&WarnHotKey, 24, Blanks(27) + "< Press Space To Continue >" + Blanks(25), 0x4F},
  };
  for (const auto& c : cases) {
    SetScreen();
    OpenTwin(c.window);
    ASSERT_EQ(c.text.size(), 79u);
    EXPECT_EQ(test::RowText(c.row, 0, 79), c.text) << "row " << c.row;
    EXPECT_EQ(CharAt(c.row, 79), 0x00);
    for (int y = 0; y < 80; ++y) ASSERT_EQ(AttribAt(c.row, y), c.attrib) << "column " << y;
    EXPECT_EQ(test::RowText(c.row).find("HOTKEY"), std::string::npos);
    CloseTwin(c.window);
  }
}

TEST_F(Predefined, TheTitleBarsShadowLeavesTheBackdropAsItWas) {
  OpenTwin(&TitleWin);
  for (int y = 0; y < 80; ++y) {
    ASSERT_EQ(CharAt(1, y), 0xB1);
    ASSERT_EQ(AttribAt(1, y), 0x7E);
  }
  CloseTwin(&TitleWin);
}

TEST_F(Predefined, TheNoticeDrawsTheFirst78CharactersOfItsText) {
  OpenTwin(&WarnWin1);
  EXPECT_EQ(test::RowText(22, 0, 78),
            Blanks(2) + ".TXT file not found, check <file path> in FILEPATH.LST" + Blanks(22));
  EXPECT_EQ(AttribAt(22, 0), 0x4F);
  EXPECT_EQ(CharAt(22, 78), 0xB1);  // beyond the window: the backdrop
  EXPECT_EQ(AttribAt(22, 78), 0x7E);
  EXPECT_EQ(AttribAt(23, 78), 0x07);  // the shadow
  CloseTwin(&WarnWin1);
}

TEST_F(Predefined, TheStartUpBox) {
  OpenTwin(&CopyRightWin1);
  const std::string rows[] = {
      Blanks(59),
      Blanks(4) + "This Help offers some information about installing" + Blanks(5),
      Blanks(4) + "a driver in a different  network  operation system" + Blanks(5),
      Blanks(4) + "on a PCI LAN adapter." + Blanks(34),
      Blanks(59),
      Blanks(4) + "Copyright (C) MERIDON. All rights reserved." + Blanks(12),
      Blanks(28) + "www.meridon.example" + Blanks(12),
      Blanks(59),
  };
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(test::RowText(8 + k, 11, 59), rows[k]) << "row " << 8 + k;
    for (int y = 10; y <= 70; ++y) ASSERT_EQ(AttribAt(8 + k, y), 0x3F);
  }
  EXPECT_EQ(CharAt(7, 10), 0xC9);
  EXPECT_EQ(CharAt(16, 70), 0xBC);
  EXPECT_EQ(CharAt(7, 40), 0xCD);  // no header
  EXPECT_EQ(AttribAt(7, 10), 0x3F);
  for (int y = 11; y <= 71; ++y) ASSERT_EQ(AttribAt(17, y), 0x07);
  for (int x = 8; x <= 16; ++x) ASSERT_EQ(AttribAt(x, 71), 0x07);
  CloseTwin(&CopyRightWin1);
}

TEST_F(Predefined, TheExitQuestion) {
  OpenTwin(&ExitWarnWin);
  EXPECT_EQ(test::RowText(10, 21, 39), Blanks(3) + "Are you sure you want to exit ?" + Blanks(5));
  EXPECT_EQ(test::RowText(13, 21, 39), Blanks(8) + "Yes" + Blanks(12) + "No" + Blanks(14));
  EXPECT_EQ(CharAt(8, 32), 0xB5);
  EXPECT_EQ(test::RowText(8, 33, 14), " Exit Warning ");
  EXPECT_EQ(CharAt(8, 47), 0x00);
  EXPECT_EQ(CharAt(8, 48), 0xC6);
  for (int y = 20; y <= 60; ++y) ASSERT_EQ(AttribAt(12, y), 0x4F);
  for (int y = 21; y <= 61; ++y) ASSERT_EQ(AttribAt(17, y), 0x07);
  for (int x = 9; x <= 16; ++x) ASSERT_EQ(AttribAt(x, 61), 0x07);
  CloseTwin(&ExitWarnWin);
}

TEST_F(Predefined, TheTitleLineShowsItsBlockAndBlankGreenAfterIt) {
  char title[80];
  std::string text = " Title : Short";
  for (std::size_t k = 0; k < 80; ++k) title[k] = k < text.size() ? text[k] : ' ';
  title[text.size()] = '\0';
  TextTitlewin.WinText = title;
  TextTitlewin.TextLength = 80;
  OpenTwin(&TextTitlewin);
  EXPECT_EQ(test::RowText(22, 0, 14), text);
  EXPECT_EQ(CharAt(22, 14), 0x00);
  EXPECT_EQ(test::RowText(22, 15, 65), Blanks(65));
  for (int y = 0; y < 80; ++y) ASSERT_EQ(AttribAt(22, y), 0x2F);
  CloseTwin(&TextTitlewin);
}

}  // namespace
