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

constexpr Picture& picture = backend.picture;

bool BrightFromBold() { return picture.look.palette == palette::Palette::kAnsi8; }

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

// The pairs of 16 colours and more leave pair 0 alone, so it can be the
// terminal's own colours, which make the attribute reset at the end of each
// refresh cheap.
void InitPairs() {
  picture.pair_made.fill(false);
  if (!BrightFromBold()) use_default_colors();
}

// The extended call, since a direct colour's number does not fit a short.
void MakePair(short pair, std::uint8_t attrib) {
  if (pair == 0 || picture.pair_made[static_cast<std::size_t>(pair)]) return;
  const auto foreground = static_cast<std::uint8_t>(attrib & 0x0F);
  const auto background = static_cast<std::uint8_t>((attrib >> 4) & 0x07);
  init_extended_pair(pair, palette::ColourNumber(picture.look.palette, foreground),
                     palette::ColourNumber(picture.look.palette, background));
  picture.pair_made[static_cast<std::size_t>(pair)] = true;
}

void GlyphOf(std::uint8_t ch, wchar_t& glyph, attr_t& flags) {
  if (picture.look.utf8) {
    glyph = static_cast<wchar_t>(picture.glyphs.unicode[ch]);
    return;
  }
  const cp437::StandIn stand_in = picture.glyphs.stand_in[ch];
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
  if (picture.look.monochrome) {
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
  if (picture.whole) return true;
  const auto& video = hosted::cells.video;
  return hosted::cells.changed[cell] != 0 && (video[2 * cell] != picture.sent[2 * cell] ||
                                              video[2 * cell + 1] != picture.sent[2 * cell + 1]);
}

// The cells of one row that are to go out, in runs; the run functions
// neither move the cursor nor wrap, so the bottom-right cell is safe.
void SendRow(int row) {
  const auto& video = hosted::cells.video;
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
      run[static_cast<std::size_t>(length)] = CellOf(video[2 * cell], video[2 * cell + 1]);
      picture.sent[2 * cell] = video[2 * cell];
      picture.sent[2 * cell + 1] = video[2 * cell + 1];
    }
    mvwadd_wchnstr(stdscr, row, start, run.data(), length);
  }
}

void ReadTerminalSize() {
  winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    picture.term_rows = size.ws_row;
    picture.term_columns = size.ws_col;
  } else {
    picture.term_rows = LINES;
    picture.term_columns = COLS;
  }
}

// Start again from a blank terminal of its present size: the screen at the
// top left, blank all around; or, while it is too small, one line that says so.
void StartWhole() {
  ReadTerminalSize();
  if (picture.term_rows != LINES || picture.term_columns != COLS) {
    resize_term(picture.term_rows, picture.term_columns);
  }
  erase();
  clearok(curscr, TRUE);
  picture.fits = picture.term_rows >= kRows && picture.term_columns >= kColumns;
  if (!picture.fits) {
    const std::string note = "languide needs 80 x 25; the terminal is " +
                             std::to_string(picture.term_columns) + " x " +
                             std::to_string(picture.term_rows);
    mvaddnstr(0, 0, note.c_str(), picture.term_columns);
  }
}

}  // namespace

palette::Palette TerminalPalette() {
  const char* requested = std::getenv("LANGUIDE_PALETTE");
  return palette::ChoosePalette({COLORS, COLOR_PAIRS, tigetflag("RGB") > 0,
                                 requested != nullptr ? requested : ""});
}

void ShowCodePage(const code_pages::Glyphs& chosen) { picture.glyphs = chosen; }

void SetUpLook(const Look& chosen) {
  picture.look = chosen;
  if (!picture.look.monochrome) InitPairs();
  picture.whole = true;
}

void Repaint() { picture.whole = true; }

bool Fits() { return picture.fits; }

void Flush() {
  if (!picture.whole && !hosted::cells.any_changed) return;
  if (picture.whole) StartWhole();
  if (picture.fits) {
    for (int row = 0; row < kRows; ++row) SendRow(row);
  }
  hosted::ClearChanged();
  picture.whole = false;
  refresh();
}

}  // namespace pc::terminal
