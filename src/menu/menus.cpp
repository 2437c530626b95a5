// The two menus: a window with a highlight bar, each row's hot-key bar, and
// the key filter.
#include "menu/menu.h"
#include "pc/pc.h"
#include "screen/screen.h"

namespace {

// The entries of the key lists: the extended keys with ASCII byte 0, Esc and
// Enter with scan byte 0. By the filter's rule (one equal byte is enough) an
// entry with ASCII byte 0 admits every extended key, not only its own.
constexpr InKey Extended(std::uint8_t scan) { return InKey{pc::KeyCode(scan, 0)}; }
constexpr InKey Ascii(std::uint8_t ascii) { return InKey{pc::KeyCode(0, ascii)}; }

constexpr InKey kUp = Extended(pc::kScanUp);
constexpr InKey kPgUp = Extended(pc::kScanPgUp);
constexpr InKey kDown = Extended(pc::kScanDown);
constexpr InKey kPgDn = Extended(pc::kScanPgDn);
constexpr InKey kEsc = Ascii(pc::kAsciiEsc);
constexpr InKey kEnter = Ascii(pc::kAsciiEnter);
constexpr InKey kF1 = Extended(pc::kScanF1);

constexpr std::uint8_t kMonoHighlight = 0x70;

Tmenu InitialMyMenu() {
  Tmenu menu{10, 0, 0x0F, {kUp, kDown, kEsc, kEnter, kF1}, {}, {}};
  menu.MenuWin = Twin{7, 8, 18, 68, 0, 0, 0, 1, 6, 0x3F, 0x07, 0x3B, " Main Menu ",
                      nullptr, 0, nullptr};
  for (int row = 0; row < 10; ++row) menu.ItemHotKeyWin[static_cast<std::size_t>(row)] = &Kwin1;
  return menu;
}

Tmenu InitialTextMenu() {
  Tmenu menu{1, 0, 0x0F, {kUp, kPgUp, kDown, kPgDn, kEsc, kEnter, kF1}, {}, {}};
  menu.MenuWin = Twin{2, 0, 20, 77, 0, 0, 0, 0, 7, 0x3F, 0x07, 0x3B, "", nullptr, 0, nullptr};
  menu.ItemHotKeyWin[0] = &Kwin2;
  return menu;
}

}  // namespace

Tmenu MyMenu = InitialMyMenu();
Tmenu TextMenu = InitialTextMenu();

void ResetMenus() {
  for (Twin* menu_window : {&MyMenu.MenuWin, &TextMenu.MenuWin}) {
    if (menu_window->Buffer != nullptr) pc::Release(menu_window->Buffer);
  }
  MyMenu = InitialMyMenu();
  TextMenu = InitialTextMenu();
}

// One equal byte is enough: an entry with ASCII byte 0 accepts every
// extended key, one with scan byte 0 every Alt-keypad character.
std::uint16_t TmenuGetKey(Tmenu* MenuX) {
  while (bioskey(1) == 0) {
  }
  const InKey key{static_cast<std::uint16_t>(bioskey(0))};
  for (const InKey& entry : MenuX->KeyList) {
    if (entry.i == 0) break;
    if (entry.ch(0) == key.ch(0) || entry.ch(1) == key.ch(1)) return key.i;
  }
  return 0;
}

int ShowItem(Twin* WinX, std::int16_t ItemNo, std::uint16_t Attrib) {
  const std::int32_t row = WinX->StartX + ItemNo + WinX->Border;
  const std::uint8_t attrib =
      Video == 1 ? static_cast<std::uint8_t>(Attrib & 0xFF) : kMonoHighlight;
  for (std::int32_t y = WinX->StartY + WinX->Border; y <= WinX->EndY - WinX->Border; ++y) {
    WriteCellAttrib(row, y, attrib);
  }
  return 0;
}

int ShowTmenu(Tmenu* MenuX) {
  SetTwin(&MenuX->MenuWin);
  ShowItem(&MenuX->MenuWin, MenuX->Item, MenuX->RvAttrib);
  ShowItemMis(MenuX);
  return 0;
}

int ShowItemMis(Tmenu* MenuX) {
  return OpenTwin(MenuX->ItemHotKeyWin[static_cast<std::size_t>(MenuX->Item)]);
}

int CloseItemMis(Tmenu* MenuX) {
  return CloseTwin(MenuX->ItemHotKeyWin[static_cast<std::size_t>(MenuX->Item)]);
}
