// What the page's reader view (page.js) asks of the program besides the
// cells: which entry of the main menu is selected and how many there are,
// so that a screen reader hears "2 of 16" as well as the entry's words.
#include <cstdint>

#include "text/text.h"

extern "C" {

// The selected entry of the main menu, from 0.
std::int32_t languide_menu_entry() { return FileLineNo; }

// How many entries the main menu has (0 before MAINMENU.TXT is read).
std::int32_t languide_menu_entries() { return HelpFileMaxNo; }

}  // extern "C"
