// The terminal backend's own parts, shared by its files. Only the terminal
// backend includes curses.
//
// ncurses holds the terminal: its entry (terminfo), its modes, the alternate
// screen, suspending and resizing, and the clear of a whole repaint; the keys
// are read raw and decoded by keys.h. The cells go out through the backend's
// own output stage (output.h), where curses' refresh would send more than
// the fewest bytes any program could send for the same change of screen
// (bench/lower_bound.py): the screen it last sent is kept, and only the cells
// that changed go out, with the cheapest cursor motion, colour change and
// erase the terminal type offers. Every sequence it sends is the type's own,
// read through ncurses' terminfo library (tigetstr, tiparm, tputs); a type
// that lacks a capability gets the long way, never a guessed sequence.
//   terminal.cpp       taking the terminal over and giving it back, acting on
//                      signals, standard output, the end of the process
//   terminal_signals.cpp  catching the signals, the terminal back on a crash
//   terminal_draw.cpp  the cell memory onto the terminal: glyphs, colours,
//                      the place of the screen, resizing
//   output.cpp         the output stage: what differs from the screen last
//                      sent, in the terminal type's own sequences (output.h)
//   terminal_keys.cpp  the key queue: waiting, reading, decoding
//   terminal_info.cpp  the terminal database's entry for a type
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "charset/code_pages.h"
#include "pc/pc.h"
#include "terminal/output.h"
#include "terminal/palette.h"

namespace pc::terminal {

// How the cells are shown; set when the terminal is taken over.
struct Look {
  bool monochrome;           // mode 7: no colours, 70h reverse, bit 3 bold
  palette::Palette palette;  // with colours: how the PC's colours are sent
  bool utf8;                 // the locale's characters are UTF-8
};

// What the terminal database says of a terminal type (terminal_info.cpp).
struct TerminalEntry {
  bool known;             // described well enough for a full screen
  bool addresses_cursor;  // can move the cursor to any cell
  std::int32_t colours;   // -1 when it has none
};
TerminalEntry LookUpTerminal(const char* type);

// The terminal is taken over (newterm done) and not given back.
bool Held();
// The terminal was taken over at some time: false while the program only
// writes text to standard output.
bool TakenOver();

// The palette the terminal gets, once colours are started.
palette::Palette TerminalPalette();
// Colour pairs and glyph choice, once after newterm.
void SetUpLook(const Look& look);
// The cells written since the last time onto the terminal, one write.
void Flush();
// The terminal's attributes made normal again, before curses writes to it
// (giving the terminal back, clearing it).
void LeaveToCurses();
// The terminal held the 80 x 25 screen at the last Flush. While it does
// not, the user cannot see what a key would do, so keys are dropped.
bool Fits();
// The terminal's size may have changed, or its picture been lost (after a
// suspension): the screen is sent whole at the next Flush.
void Repaint();

// Every signal that would end the program caught into the signal pipe;
// before newterm, so that curses installs no handlers of its own.
void CatchSignals();
// The crash handlers, with the terminal's modes as they were `found` and the
// entry's strings that give the terminal back; after newterm.
void CatchCrashes(const termios& found);
// Whether a crash gives the terminal back: while it is taken over.
void ArmCrashRestore(bool armed);
// Stops the process as SIGTSTP's default does, catching it again once the
// process is continued.
void StopHere();
// The next signal recorded, if any.
bool TakeSignal(unsigned char& number);

// Acts on the signals recorded since the last call: ends the process, or
// suspends it, or repaints. True when there was any.
bool ActOnSignals();
// The descriptor that becomes readable when a signal was recorded.
int SignalDescriptor();

// Terminal input gone (end of input, hang-up): ends as on SIGHUP.
[[noreturn]] void InputLost();

// The code page the cells are shown in, chosen before the system runs
// (437 until then).
void ShowCodePage(const code_pages::Glyphs& glyphs);

// What the program adds on standard error when it ends with `status`, after
// its messages on standard output: whole lines, or nothing.
using EndNote = std::function<std::string(int status)>;
void SetEndNote(EndNote note);

// ---------------------------------------------------------------------------
// The backend's state: one record, each part kept by the file named beside
// it. What the signal handlers read lies apart, in terminal_signals.cpp: a
// record of plain fields, whole until the process's very end, where this
// one's strings and queues are destroyed as the process ends (std::exit).

// The terminal taken over and given back (terminal.cpp).
struct Session {
  bool taken_over = false;        // newterm succeeded: curses holds the terminal, or held it
  bool cursor_visible = true;     // as the program last set it
  bool alternate_screen = false;  // the terminal has one (else it is cleared on leaving)
  std::string standard_output;    // held until the terminal is given back
  std::string refusal;            // why the video mode was refused, for standard error
  EndNote end_note;               // the program's line on standard error at its end; may be empty
};

// The cells onto the terminal (terminal_draw.cpp).
struct Picture {
  Look look{};  // how the cells are shown
  // The glyph of each code: code page 437's unless another was chosen.
  code_pages::Glyphs glyphs = *code_pages::GlyphsOf(code_pages::kPcCodePage);
  bool whole = true;  // every cell goes out at the next Flush, the terminal redrawn
  bool fits = true;   // the terminal held the 80 x 25 screen at the last whole Flush
  output::Stage stage;     // what the terminal shows, and the bytes that change it
  output::Screen wanted{};  // the cells as the terminal must show them, at each Flush
  int term_rows = 0;     // the terminal's rows, as last read
  int term_columns = 0;  // and its columns
  std::int64_t next_show_ms = 0;  // when a running load shows the screen next
                                  // (terminal_progress.cpp)
};

// The keys (terminal_keys.cpp).
struct Keyboard {
  std::deque<std::uint16_t> queue;    // decoded keys not yet taken
  std::vector<std::uint8_t> pending;  // bytes read that no key has taken yet
  std::int64_t last_byte_ms = 0;      // when the last byte arrived
  std::int32_t esc_delay_ms = -1;     // from ESCDELAY, read at the first wait
};

struct Backend {
  Session session;    // the terminal held, and what goes out when it is given back
  Picture picture;    // what the terminal shows and how
  Keyboard keyboard;  // what was typed
};
extern Backend backend;

}  // namespace pc::terminal
