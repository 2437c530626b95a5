// The output stage from tables: a change of screen under a terminal type's
// real entry, and what the bytes sent must and must not hold.
#include "terminal/output.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using pc::terminal::output::Cell;
using pc::terminal::output::Colours;
using pc::terminal::output::Screen;
using pc::terminal::output::Stage;
using pc::palette::Palette;

constexpr int kWidth = 80;

// The style of a PC attribute as the backend makes it with colours.
std::uint16_t Colour(std::uint8_t attrib) { return static_cast<std::uint16_t>(attrib & 0x7F); }

// A screen of backdrop rows, each row's text telling it from the others.
Screen Rows(std::uint16_t style) {
  Screen screen {};
  for (int row = 0; row < pc::kRows; ++row) {
    for (int column = 0; column < kWidth; ++column) {
      const char glyph = column < 40 ? static_cast<char>('A' + (row * 7 + column) % 26) : '.';
      screen[static_cast<std::size_t>(row * kWidth + column)] = Cell{static_cast<std::uint32_t>(glyph), style};
    }
  }
  return screen;
}

struct Change {
  const char* name;
  const char* term;
  bool colours;
  Palette palette;
  // Screen before, screen after.
  Screen (*before)();
  Screen (*after)();
  std::vector<std::string> holds;      // each of these is in the bytes
  std::vector<std::string> holds_not;  // none of these is
  std::size_t at_most;                 // bytes
  friend void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }
};

Screen Plain() { return Rows(Colour(0x1F)); }

// One cell's background changed: only setab goes out.
Screen BackgroundOfOne() {
  Screen screen = Plain();
  screen[5 * kWidth + 3].style = Colour(0x2F);
  return screen;
}

// One cell's two colours changed.
Screen BothOfOne() {
  Screen screen = Plain();
  screen[5 * kWidth + 3].style = Colour(0x2E);
  return screen;
}

// Rows 2 to 20 moved up by one, a new row 20: a scroll of that region.
Screen ScrolledUp() {
  Screen before = Plain();
  Screen screen = before;
  for (int row = 2; row < 20; ++row) {
    for (int column = 0; column < kWidth; ++column) {
      screen[static_cast<std::size_t>(row * kWidth + column)] =
          before[static_cast<std::size_t>((row + 1) * kWidth + column)];
    }
  }
  for (int column = 0; column < kWidth; ++column) {
    screen[static_cast<std::size_t>(20 * kWidth + column)] = Cell{column < 10 ? std::uint32_t{'z'} : std::uint32_t{' '}, Colour(0x1F)};
  }
  return screen;
}

// A run of 30 blanks in the middle of row 7.
Screen Blanks() {
  Screen screen = Plain();
  for (int column = 5; column < 35; ++column) screen[static_cast<std::size_t>(7 * kWidth + column)].glyph = ' ';
  return screen;
}

// Row 9 in reverse, without colours.
Screen Reverse() {
  Screen screen = Rows(0);
  for (int column = 0; column < 40; ++column) {
    screen[static_cast<std::size_t>(9 * kWidth + column)].style = pc::terminal::output::kReverse;
  }
  return screen;
}
Screen Mono() { return Rows(0); }

const Change kChanges[] = {
    {"only the background that changed", "xterm-256color", true, Palette::kFixed256, Plain,
     BackgroundOfOne, {"\x1b[48;5;34m"}, {"\x1b[38;5;"}, 24},
    {"both halves in one SGR where sgr shows the type reads several", "xterm-256color", true,
     Palette::kFixed256, Plain, BothOfOne, {"\x1b[38;5;227;48;5;34m"}, {}, 32},
    {"the same on the 16 colours of linux", "linux", true, Palette::kAnsi8, Plain, BothOfOne,
     {"\x1b[33;42m"}, {}, 24},
    {"a region scrolled by one", "xterm-256color", true, Palette::kFixed256, Plain, ScrolledUp,
     {"\x1b[3;21r", "\x1b[1;25r"}, {}, 80},
    {"blanks erased where the type erases in colour", "xterm-256color", true, Palette::kFixed256,
     Plain, Blanks, {"\x1b[30X"}, {}, 24},
    {"blanks written where the type has no bce", "tmux-256color", true, Palette::kFixed256, Plain,
     Blanks, {std::string(30, ' ')}, {"X", "\x1b[K"}, 48},
    {"no colour and no padding on vt100", "vt100", false, Palette::kAnsi16, Mono, Reverse,
     {"\x1b[7m"}, {"$<", "\x1b[3", "\x1b[4"}, 64},
};

class OutputTable : public ::testing::TestWithParam<Change> {};

TEST_P(OutputTable, SendsTheChangeInTheTypesOwnStrings) {
  const Change& change = GetParam();
  int status = 0;
  ASSERT_EQ(setupterm(change.term, -1, &status), OK) << change.term << " is not in the terminal database";
  Stage stage;
  stage.SetUp(Colours{change.colours, change.palette}, false, true);
  std::string first;
  stage.Update(change.before(), first);
  std::string bytes;
  stage.Update(change.after(), bytes);
  for (const std::string& wanted : change.holds) EXPECT_NE(bytes.find(wanted), std::string::npos) << wanted;
  for (const std::string& unwanted : change.holds_not) {
    EXPECT_EQ(bytes.find(unwanted), std::string::npos) << unwanted;
  }
  EXPECT_LE(bytes.size(), change.at_most);
  // Sent again, the same screen costs nothing.
  std::string again;
  stage.Update(change.after(), again);
  EXPECT_EQ(again, "");
  del_curterm(cur_term);
}

INSTANTIATE_TEST_SUITE_P(Changes, OutputTable, ::testing::ValuesIn(kChanges));

}  // namespace
