// The terminal backend's own parts, shared by its files. Only the terminal
// backend includes curses.
//   terminal.cpp       taking the terminal over and giving it back, acting on
//                      signals, standard output, the end of the process
//   terminal_signals.cpp  catching the signals, the terminal back on a crash
//   terminal_draw.cpp  the cell memory onto the terminal: glyphs, colours,
//                      the place of the screen, resizing
//   terminal_keys.cpp  the key queue: waiting, reading, decoding
//   terminal_info.cpp  the terminal database's entry for a type
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

#include "charset/code_pages.h"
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
// The cells written since the last time onto the terminal, one refresh.
void Flush();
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
using EndNote = std::string (*)(int status);
void SetEndNote(EndNote note);

}  // namespace pc::terminal
