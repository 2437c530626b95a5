// The cell memory onto the terminal. The cells are the program's picture of
// the screen; each Flush hands curses the cells written since the last one,
// and curses sends what differs from the terminal in one refresh.
#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

#include "charset/code_pages.h"
#include "hosted/hosted.h"
#include "terminal/terminal.h"

namespace pc::terminal {

namespace {

Look look {};
// The glyph of each code: code page 437's unless another was chosen.
code_pages::Glyphs glyphs = *code_pages::GlyphsOf(code_pages::kPcCodePage);
bool whole = true;   // every cell goes out at the next Flush, the terminal redrawn
bool fits = true;    // the terminal held the 80 x 25 screen at the last whole Flush
// The cells as last handed to curses: a cell written again with the value it
// held is not handed over again.
std::array<std::uint8_t, kByteCount> sent {};
int term_rows = 0;   // the terminal's size, as last read
int term_columns = 0;

bool BrightFromBold() { return look.palette == palette::Palette::kAnsi8; }

// The colour pair of an attribute. With 16 colours or more, pairs 1 to 128
// hold the 16 foregrounds on the 8 backgrounds. With 8 colours there are 64
// pairs, pair 0 among them, which stays light grey on black: the foreground
// number is flipped so that 07h falls on pair 0.
short PairOf(std::uint8_t attrib) {
  const int foreground = attrib & 0x0F;
  const int background = (attrib >> 4) & 0x07;
  if (BrightFromBold()) return static_cast<short>(background * 8 + ((foreground & 7) ^ 7));
  return static_cast<short>(1 + background * 16 + foreground);
}

// Each pair is made when a cell first needs it: a screen uses a handful.
std::array<bool, 129> pair_made {};

// The pairs of 16 colours and more leave pair 0 alone, so it can be the
// terminal's own colours, which make the attribute reset at the end of each
// refresh cheap.
void InitPairs() {
  pair_made.fill(false);
  if (!BrightFromBold()) use_default_colors();
}

// The extended call, since a direct colour's number does not fit a short.
void MakePair(short pair, std::uint8_t attrib) {
  if (pair == 0 || pair_made[static_cast<std::size_t>(pair)]) return;
  const auto foreground = static_cast<std::uint8_t>(attrib & 0x0F);
  const auto background = static_cast<std::uint8_t>((attrib >> 4) & 0x07);
  init_extended_pair(pair, palette::ColourNumber(look.palette, foreground),
                     palette::ColourNumber(look.palette, background));
  pair_made[static_cast<std::size_t>(pair)] = true;
}

void GlyphOf(std::uint8_t ch, wchar_t& glyph, attr_t& flags) {
  if (look.utf8) {
    glyph = static_cast<wchar_t>(glyphs.unicode[ch]);
    return;
  }
  const cp437::StandIn stand_in = glyphs.stand_in[ch];
  const chtype line = stand_in.line_drawing != 0 ? NCURSES_ACS(stand_in.line_drawing) : 0;
  if ((line & A_ALTCHARSET) != 0) {
    glyph = static_cast<wchar_t>(line & A_CHARTEXT);
    flags |= A_ALTCHARSET;
  } else {
    glyph = stand_in.ascii;
  }
}

cchar_t CellOf(std::uint8_t ch, std::uint8_t attrib) {
  wchar_t text[2] = {L' ', L'\0'};
  attr_t flags = A_NORMAL;
  GlyphOf(ch, text[0], flags);
  short pair = 0;
  if (look.monochrome) {
    if (attrib == 0x70) flags |= A_REVERSE;
    if ((attrib & 0x08) != 0) flags |= A_BOLD;
  } else {
    pair = PairOf(attrib);
    MakePair(pair, attrib);
    if (BrightFromBold() && (attrib & 0x08) != 0) flags |= A_BOLD;
  }
  cchar_t cell {};
  setcchar(&cell, text, flags, pair, nullptr);
  return cell;
}

// Whether a cell is to go out: all of them after a repaint, else those
// written since the last Flush with another value than curses was given.
bool ToSend(std::size_t cell) {
  if (whole) return true;
  return hosted::changed[cell] != 0 &&
         (hosted::video[2 * cell] != sent[2 * cell] || hosted::video[2 * cell + 1] != sent[2 * cell + 1]);
}

// The cells of one row that are to go out, in runs; the run functions
// neither move the cursor nor wrap, so the bottom-right cell is safe.
void SendRow(int row) {
  std::array<cchar_t, kColumns> run {};
  int column = 0;
  while (column < kColumns) {
    if (!ToSend(static_cast<std::size_t>(row * kColumns + column))) {
      ++column;
      continue;
    }
    const int start = column;
    int length = 0;
    for (; column < kColumns; ++column, ++length) {
      const auto cell = static_cast<std::size_t>(row * kColumns + column);
      if (!ToSend(cell)) break;
      run[static_cast<std::size_t>(length)] = CellOf(hosted::video[2 * cell], hosted::video[2 * cell + 1]);
      sent[2 * cell] = hosted::video[2 * cell];
      sent[2 * cell + 1] = hosted::video[2 * cell + 1];
    }
    mvwadd_wchnstr(stdscr, row, start, run.data(), length);
  }
}

void ReadTerminalSize() {
  winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    term_rows = size.ws_row;
    term_columns = size.ws_col;
  } else {
    term_rows = LINES;
    term_columns = COLS;
  }
}

// Start again from a blank terminal of its present size: the screen at the
// top left, blank all around; or, while it is too small, one line that says so.
void StartWhole() {
  ReadTerminalSize();
  if (term_rows != LINES || term_columns != COLS) resize_term(term_rows, term_columns);
  erase();
  clearok(curscr, TRUE);
  fits = term_rows >= kRows && term_columns >= kColumns;
  if (!fits) {
    const std::string note = "languide needs 80 x 25; the terminal is " +
                             std::to_string(term_columns) + " x " + std::to_string(term_rows);
    mvaddnstr(0, 0, note.c_str(), term_columns);
  }
}

}  // namespace

palette::Palette TerminalPalette() {
  const char* requested = std::getenv("LANGUIDE_PALETTE");
  return palette::ChoosePalette({COLORS, COLOR_PAIRS, tigetflag("RGB") > 0,
                                 requested != nullptr ? requested : ""});
}

void ShowCodePage(const code_pages::Glyphs& chosen) { glyphs = chosen; }

void SetUpLook(const Look& chosen) {
  look = chosen;
  if (!look.monochrome) InitPairs();
  whole = true;
}

void Repaint() { whole = true; }

bool Fits() { return fits; }

void Flush() {
  if (!whole && !hosted::any_changed) return;
  if (whole) StartWhole();
  if (fits) {
    for (int row = 0; row < kRows; ++row) SendRow(row);
  }
  hosted::ClearChanged();
  whole = false;
  refresh();
}

}  // namespace pc::terminal
