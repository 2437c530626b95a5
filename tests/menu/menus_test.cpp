#include <gtest/gtest.h>

#include "memory/memory.h"
#include "menu/menu.h"
#include "screen/screen.h"
#include "support/machine.h"

namespace {

using namespace test::key;
using pc::memory::AttribAt;
using pc::memory::CharAt;

class Menus : public test::BackdropTest {};

struct FilterCase {
  std::uint16_t key;
  bool main_menu;    // passes MyMenu's filter
  bool viewer_menu;  // passes TextMenu's filter
};

TEST_F(Menus, OneEqualByteIsEnoughForTheKeyFilter) {
  const FilterCase cases[] = {
      {kUp, true, true},         {kF2, true, true},           {kEnter, true, true},
      {kEsc, true, true},        {kLowerA, false, false},     {kSpace, false, false},
      {kKeypad8, true, true},    {kAltKeypadA, true, true},   {kPgDn, true, true},
      {kKeypad3, false, true},   {kCtrlBreak, false, false},  {kTab, false, false},
      {0x1C0A, false, false},    {0x0F0D, true, true},  // any key with ASCII 0Dh
  };
  for (const auto& c : cases) {
    test::Keys({c.key, c.key});
    EXPECT_EQ(TmenuGetKey(&MyMenu), c.main_menu ? c.key : 0) << std::hex << c.key;
    EXPECT_EQ(TmenuGetKey(&TextMenu), c.viewer_menu ? c.key : 0) << std::hex << c.key;
  }
  EXPECT_EQ(pc::memory::KeysLeft(), 0u);
}

TEST_F(Menus, TheHighlightColoursOneRowInsideTheFrame) {
  OpenTwin(&MyMenu.MenuWin);
  for (std::int16_t video : {1, 0}) {
    Video = video;
    for (std::int16_t item : {0, 9}) {
      SetTwin(&MyMenu.MenuWin);
      ShowItem(&MyMenu.MenuWin, item, 0x0F);
      const int row = 8 + item;
      EXPECT_EQ(AttribAt(row, 8), 0x3B);
      for (int y = 9; y <= 67; ++y) ASSERT_EQ(AttribAt(row, y), video ? 0x0F : 0x70);
      EXPECT_EQ(AttribAt(row, 68), 0x3B);
      EXPECT_EQ(AttribAt(item == 0 ? 9 : 16, 9), 0x3F);
    }
  }
  CloseTwin(&MyMenu.MenuWin);
}

TEST_F(Menus, ShowingTheMainMenu) {
  OpenTwin(&MyMenu.MenuWin);
  ShowTmenu(&MyMenu);
  EXPECT_EQ(CharAt(7, 32), 0xB5);
  EXPECT_EQ(test::RowText(7, 33, 11), " Main Menu ");
  EXPECT_EQ(CharAt(7, 44), 0x00);
  EXPECT_EQ(CharAt(7, 45), 0xC6);
  for (int x = 8; x <= 17; ++x)
    for (int y = 9; y <= 67; ++y) {
      ASSERT_EQ(CharAt(x, y), 0x00);
      ASSERT_EQ(AttribAt(x, y), x == 8 ? 0x0F : 0x3F);
    }
  for (int y = 9; y <= 69; ++y) ASSERT_EQ(AttribAt(19, y), 0x07);
  EXPECT_EQ(Kwin1.Active, 1);
  EXPECT_EQ(test::RowText(24, 10, 10), "Exit = Esc");
  // The bar is already open: a second showing is fatal error 4.
  EXPECT_EQ(test::Run([] { ShowTmenu(&MyMenu); }), 4);
}

TEST_F(Menus, HotKeyBarsFollowTheItem) {
  ShowItemMis(&TextMenu);
  EXPECT_EQ(Kwin2.Active, 1);
  CloseItemMis(&TextMenu);
  EXPECT_EQ(Kwin2.Active, 0);
  EXPECT_EQ(test::Run([] { CloseItemMis(&MyMenu); }), 5);
}

}  // namespace
