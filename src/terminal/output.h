// The terminal backend's output stage: it keeps the screen it last sent to
// the terminal and sends only the cells that differ from the one wanted, in
// the fewest bytes it finds, every sequence the terminal type's own from its
// terminfo entry (tigetstr, tiparm, tputs of ncurses' terminfo library):
//   - cursor motion: the cheapest of cup, home, cr, hpa, vpa, cuf/cuf1,
//     cub/cub1, cud/cud1, cuu/cuu1, or writing over the cells in between
//     where they already show what they must and that is shorter;
//   - cells: runs of one ASCII character through rep, runs of blanks
//     through ech or el where the type erases in the background colour (bce);
//   - a region scrolled by one row (csr with ind or ri, the cursor kept by
//     sc and rc) where the rows moved and that pays;
//   - colours: only the half that changed (setaf, setab); two SGR strings sent
//     as one (their parameters joined by ';') only where the type's own `sgr`
//     string sends several parameters in one SGR, which shows it reads them;
//   - attributes (bold, reverse) by their strings or by sgr, sgr0 before any
//     is turned off; the attributes the type cannot show with colours (ncv) left out.
// A type that lacks a capability gets the long way (cup, the cells written
// out); none is guessed. ncurses keeps the terminal's modes, its set-up and
// the clear of a whole repaint; after each of those the stage knows only that
// the terminal is blank.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/pc.h"
#include "terminal/palette.h"

namespace pc::terminal::output {

// A cell as the terminal shows it: the glyph (a Unicode code point, or with
// kLineDrawing the byte of the terminal's alternate character set) and its style.
struct Cell {
  std::uint32_t glyph;
  std::uint16_t style;
  std::uint16_t unused = 0;  // always 0: rows compare as bytes
  bool operator==(const Cell&) const = default;
};
constexpr std::uint32_t kLineDrawing = 0x80000000u;

// Style bits: the PC's foreground colour (0 to 15), background (0 to 7), and
// the attributes; kDefault is a cell the terminal cleared in its own colours,
// which no cell of the program's looks like.
constexpr std::uint16_t kForeground = 0x000F;
constexpr std::uint16_t kBackground = 0x0070;
constexpr std::uint16_t kBold = 0x0080;
constexpr std::uint16_t kReverse = 0x0100;
constexpr std::uint16_t kDefault = 0x8000;

using Screen = std::array<Cell, kCellCount>;

// How the styles reach the terminal.
struct Colours {
  bool on;                  // colours are sent (else only the attributes)
  palette::Palette palette;  // the colour numbers of the PC's colours
};

// A cursor motion's bytes, held without the heap: up to three pieces, each
// a string sent some times.
struct Motion {
  struct Piece {
    std::string_view text;
    int times;
    std::size_t size() const { return text.size() * static_cast<std::size_t>(times); }
  };
  std::array<char, 96> bytes{};
  std::size_t size = 0;
  bool found = false;
  void Offer(Piece a, Piece b = {}, Piece c = {}) {
    const std::size_t total = a.size() + b.size() + c.size();
    if ((found && total >= size) || total > bytes.size()) return;
    size = 0;
    for (const Piece& piece : {a, b, c}) {
      for (int k = 0; k < piece.times; ++k) {
        piece.text.copy(bytes.data() + size, piece.text.size());
        size += piece.text.size();
      }
    }
    found = true;
  }
  std::string_view View() const { return {bytes.data(), size}; }
};

// The bytes that make the terminal show `wanted`, from what it shows now.
// Reads the current terminal entry (after newterm) at SetUp.
class Stage {
 public:
  // `line_drawing_used`: glyphs may be of the alternate character set (a
  // locale that is not UTF-8); `line_feed_moves_down`: the terminal's output
  // adds no CR to a line feed.
  void SetUp(const Colours& colours, bool line_drawing_used, bool line_feed_moves_down);
  // The terminal's columns: where it is wider than the screen, nothing
  // wraps at the screen's edge, and nothing that erases or scrolls reaches
  // past it in a colour.
  void SetWidth(int width);
  // The terminal was cleared (by curses): every cell blank in its own
  // colours, the cursor and the attributes unknown.
  void Cleared();
  // Appends to `out` what makes the terminal show `wanted`.
  void Update(const Screen& wanted, std::string& out);
  // Appends what leaves the terminal in its normal attributes, before
  // curses writes to it or the terminal is given back.
  void Normal(std::string& out);

  struct Cursor {
    int row = -1;     // -1: unknown
    int column = 0;   // 80: past the last column, the wrap pending
  };
  struct Pen {
    int foreground = -1;  // PC colour; -1 unknown
    int background = -1;
    int attributes = -1;  // kBold | kReverse; -1 unknown
    int line_drawing = -1;  // the alternate character set is on; -1 unknown
  };

 private:
  struct State {
    Cursor cursor;
    Pen pen;
  };
  Motion Move(const Cursor& from, int row, int column, bool glyph_follows);
  void PenTo(Pen& pen, std::uint16_t style, bool blank, std::string& out);
  void WriteRun(const Cell& cell, int row, int run, int length, int end, State& state, std::string& out);
  void WriteRow(Screen& shown, const Screen& wanted, int row, State& state, std::string& out);
  // Each stops once `out` holds `limit` bytes or more, and says so (false).
  bool WriteAll(Screen& shown, const Screen& wanted, State& state, std::string& out, std::size_t limit);
  bool Scroll(Screen& shown, const Screen& wanted, int top, int bottom, bool up, bool keep_pen,
              State& state, std::string& out, std::size_t limit);
  void Glyph(std::uint32_t glyph, std::string& out) const;

  Screen shown_{};
  Screen trial_shown_{};  // the screen as a scroll tried would leave it
  State state_{};
  Colours colours_{};
  bool line_drawing_used_ = false;
  bool wider_ = false;  // the terminal is wider than the screen
};

}  // namespace pc::terminal::output
