// What the page (page.js) asks of the program besides the cells: which
// entry of the main menu is selected and how many there are, so that a
// screen reader hears "2 of 16" as well as the entry's words; and the code
// pages the terminal program knows (charset/code_page_tables.h), by which
// the page draws and reads the cells.
#include <cstdint>

#include "app/app.h"
#include "charset/code_page_tables.h"
#include "charset/cp437.h"

extern "C" {

// The selected entry of the main menu, from 0.
std::int32_t languide_menu_entry() { return SelectedMenuEntry().entry; }

// How many entries the main menu has (0 before MAINMENU.TXT is read).
std::int32_t languide_menu_entries() { return SelectedMenuEntry().entries; }

// The number of the `k`-th code page known, 437 first; 0 past the last.
std::uint32_t languide_code_page(std::uint32_t k) {
  if (k == 0) return 437;
  return k <= pc::code_pages::kUpperHalves.size() ? pc::code_pages::kUpperHalves[k - 1].number : 0;
}

// The Unicode character of `code` in code page `number`, as the terminal
// program shows it (00h to 7Fh as in 437; FFFDh where the code page has
// none); 0 for a code page not known.
std::uint32_t languide_code_page_unicode(std::uint32_t number, std::uint32_t code) {
  const auto byte = static_cast<std::uint8_t>(code);
  if (number == 437) return pc::cp437::ToUnicode(byte);
  for (const pc::code_pages::UpperHalf& half : pc::code_pages::kUpperHalves) {
    if (half.number != number) continue;
    return byte < 0x80 ? pc::cp437::ToUnicode(byte) : half.unicode[byte - 0x80u];
  }
  return 0;
}

}  // extern "C"
