// The terminal database, asked before the terminal is taken over. Apart
// from the rest of the backend because <term.h> defines every capability
// name (lines, columns, ...) as a macro.
#include "terminal/terminal.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace pc::terminal {

TerminalEntry LookUpTerminal(const char* type) {
  TerminalEntry entry {false, false, -1};
  int status = 0;
  if (setupterm(type, STDOUT_FILENO, &status) != OK || status != 1) return entry;
  entry.known = true;
  const char* cup = tigetstr("cup");
  entry.addresses_cursor = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  entry.colours = tigetnum("colors");
  del_curterm(cur_term);
  return entry;
}

}  // namespace pc::terminal
