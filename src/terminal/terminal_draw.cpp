// The cell memory onto the terminal. The cells are the program's picture of
// the screen; each Flush hands the output stage (output.h) the 80 x 25 cells
// as the terminal must show them, and it sends what differs from what the
// terminal shows, in one write. Curses keeps the terminal's size and modes
// and clears it for a whole repaint (and shows the note of a terminal too
// small); before curses writes, the stage leaves the attributes normal.
#include <curses.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "charset/code_pages.h"
#include "hosted/hosted.h"
#include "terminal/output.h"
#include "terminal/terminal.h"

namespace pc::terminal {

namespace {

constexpr Picture& picture = backend.picture;

bool BrightFromBold() { return picture.look.palette == palette::Palette::kAnsi8; }

// The pairs of 16 colours and more leave pair 0 alone, so that the blank
// that curses clears is the terminal's own colours.
void InitPairs() {
  if (!BrightFromBold()) use_default_colors();
}

std::uint32_t GlyphOf(std::uint8_t ch) {
  if (picture.look.utf8) return picture.glyphs.unicode[ch];
  const cp437::StandIn stand_in = picture.glyphs.stand_in[ch];
  const chtype line = stand_in.line_drawing != 0 ? NCURSES_ACS(stand_in.line_drawing) : 0;
  if ((line & A_ALTCHARSET) != 0) return output::kLineDrawing | static_cast<std::uint32_t>(line & A_CHARTEXT);
  return static_cast<std::uint8_t>(stand_in.ascii);
}

// Mode 7: 70h reverse, bit 3 bold. With 8 colours bright foregrounds are
// their dark halves in bold.
std::uint16_t StyleOf(std::uint8_t attrib) {
  if (picture.look.monochrome) {
    return static_cast<std::uint16_t>((attrib == 0x70 ? output::kReverse : 0) |
                                      ((attrib & 0x08) != 0 ? output::kBold : 0));
  }
  const auto background = static_cast<std::uint16_t>(attrib & 0x70);
  if (BrightFromBold()) {
    return static_cast<std::uint16_t>(background | (attrib & 0x07) | ((attrib & 0x08) != 0 ? output::kBold : 0));
  }
  return static_cast<std::uint16_t>(background | (attrib & 0x0F));
}

void WriteOut(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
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

// Start again from a blank terminal of its present size, cleared by curses:
// the screen at the top left, blank all around; or, while it is too small,
// one line that says so.
void StartWhole() {
  std::string normal;
  picture.stage.Normal(normal);
  WriteOut(normal);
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
  refresh();
  picture.stage.SetWidth(picture.term_columns);
  picture.stage.Cleared();
}

// A line feed moves down only where the terminal's output adds no CR to it.
bool LineFeedMovesDown() {
  termios modes {};
  if (tcgetattr(STDOUT_FILENO, &modes) != 0) return false;
  return (modes.c_oflag & OPOST) == 0 || (modes.c_oflag & ONLCR) == 0;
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
  picture.stage.SetUp({!picture.look.monochrome, picture.look.palette}, !picture.look.utf8,
                      LineFeedMovesDown());
  picture.whole = true;
}

void Repaint() { picture.whole = true; }

bool Fits() { return picture.fits; }

void LeaveToCurses() {
  std::string normal;
  picture.stage.Normal(normal);
  WriteOut(normal);
}

void Flush() {
  if (!picture.whole && !hosted::cells.any_changed) return;
  const bool whole = picture.whole;
  if (whole) StartWhole();
  if (picture.fits) {
    // After a repaint every cell, else those written since the last Flush.
    const auto& video = hosted::cells.video;
    for (std::size_t cell = 0; cell < kCellCount; ++cell) {
      if (!whole && hosted::cells.changed[cell] == 0) continue;
      picture.wanted[cell] = {GlyphOf(video[2 * cell]), StyleOf(video[2 * cell + 1])};
    }
    std::string out;
    picture.stage.Update(picture.wanted, out);
    WriteOut(out);
  }
  hosted::ClearChanged();
  picture.whole = false;
}

}  // namespace pc::terminal
