// Menus and dialogs: the two menu records with their highlight bar, hot-key
// bars and key filter; the exit question, the notice box and the start-up
// box.
#pragma once

#include <array>
#include <cstdint>

#include "screen/screen.h"

// One key code, read as a whole or as its two bytes.
struct KeyStruct {
  std::uint16_t i;  // scan code x 256 + ASCII code, as bioskey(0) gives it
  // ch(0): the ASCII byte (0 for an extended key); ch(1): the scan byte.
  constexpr std::uint8_t ch(int n) const {
    return static_cast<std::uint8_t>(n == 0 ? i & 0xFF : i >> 8);
  }
};
using InKey = KeyStruct;

// A window with a highlighted row, a hot-key bar per row and the keys it
// answers to.
struct TmenuStruct {
  std::int16_t ItemCount;  // rows shown at once (the page height)
  std::int16_t Item;       // highlighted row, 0 at the first row inside
  std::uint8_t RvAttrib;   // highlight attribute on a colour adapter
  // Accepted keys; a 0 entry ends the list. One equal byte admits a key,
  // so an entry with ASCII byte 0 admits every extended key.
  std::array<InKey, 10> KeyList;
  Twin MenuWin;                   // the menu's own window
  std::array<Twin*, 16> ItemHotKeyWin;  // each row's hot-key bar
};
using Tmenu = TmenuStruct;

extern Tmenu MyMenu;    // the main menu
extern Tmenu TextMenu;  // the help viewer

// The key if one of its bytes equals the same byte of an accepted key,
// else 0. Waits for the key.
std::uint16_t TmenuGetKey(Tmenu* MenuX);
// Row ItemNo inside WinX's frame in attribute Attrib (70h on monochrome),
// its characters kept.
int ShowItem(Twin* WinX, std::int16_t ItemNo, std::uint16_t Attrib);
// The menu's window drawn anew (SetTwin), the highlight bar on row Item and
// that row's hot-key bar opened.
int ShowTmenu(Tmenu* MenuX);
// Opens the hot-key bar of row Item.
int ShowItemMis(Tmenu* MenuX);
// Closes the hot-key bar of row Item, giving back what it covered.
int CloseItemMis(Tmenu* MenuX);

// Yes/No question in WarnWin: 'Y' (59h) when Enter confirms Yes, else 'N'.
std::int16_t Warn(Twin* WarnWin, std::int16_t YesX, std::int16_t YesY,
                  std::int16_t NoX, std::int16_t NoY);
// A notice in WinX and the key bar WarnHotKey, until Space or Esc.
int Warn1(Twin* WinX);
// The start-up box: returns on Space; Esc ends the program.
int SetCopyRight();

// Both menus back to their initial values.
void ResetMenus();
