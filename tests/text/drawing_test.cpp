#include <random>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "panes.h"

namespace {

using pc::memory::AttribAt;
using pc::memory::CharAt;
using test::RowText;
using text_test::HelpRow;
using text_test::kEndBanner;
using text_test::NumberedLines;
using text_test::PaneTest;

// The place of a line in the current pane's list, from 0; -1 when it is
// not on the list.
int IndexOf(const Node* wanted) {
  int index = 0;
  for (const Node* line = Panes[static_cast<std::size_t>(WinNo)].Head; line != nullptr;
       line = line->RLink, ++index) {
    if (line == wanted) return index;
  }
  return -1;
}

int Top() { return IndexOf(Panes[static_cast<std::size_t>(WinNo)].CW->TopLine); }

// Cells written since the last ClearChanged, as (row, column) pairs.
std::vector<std::pair<int, int>> Written() {
  std::vector<std::pair<int, int>> cells;
  for (int cell = 0; cell < 2000; ++cell) {
    if (pc::hosted::cells.changed[static_cast<std::size_t>(cell)] != 0) {
      cells.emplace_back(cell / 80, cell % 80);
    }
  }
  return cells;
}

using Scrolling = PaneTest;

// The help pane with 30 lines (28 file lines between the banners).
TEST_F(Scrolling, PagesThroughThirtyLines) {
  LoadHelp(NumberedLines(28));
  ASSERT_EQ(IndexOf(Panes[1].CP), 29);
  const std::vector<int> down = {18, 29, 29};
  for (int expected : down) {
    DownPage();
    EXPECT_EQ(Top(), expected);
  }
  UpdateWindow(&TextMenu.MenuWin);
  EXPECT_EQ(RowText(2, 0, 78), HelpRow(kEndBanner));
  for (int row = 3; row <= 20; ++row) EXPECT_EQ(RowText(row, 0, 78), std::string(78, ' '));

  const std::vector<std::pair<int, int>> up = {{11, 1}, {0, 1}, {0, 0}};
  for (const auto& [expected, result] : up) {
    EXPECT_EQ(UpPage(), result);
    EXPECT_EQ(Top(), expected);
  }
}

TEST_F(Scrolling, NeverPassesEitherEnd) {
  LoadHelp(NumberedLines(3));  // lines 0 to 4
  ScrollUp();
  EXPECT_EQ(Top(), 0);
  for (int k = 0; k < 10; ++k) ScrollDown();
  EXPECT_EQ(Top(), 4);
  DownPage();
  EXPECT_EQ(Top(), 4);
  for (int k = 0; k < 3; ++k) ScrollUp();
  EXPECT_EQ(Top(), 1);
  EXPECT_EQ(UpPage(), 1);
  EXPECT_EQ(Top(), 0);
}

// A move that changes nothing leaves the next redraw nothing to write.
TEST_F(Scrolling, StandingStillWritesNoCell) {
  LoadHelp(NumberedLines(3));
  UpdateWindow(&TextMenu.MenuWin);
  pc::hosted::ClearChanged();
  ScrollUp();
  UpdateWindow(&TextMenu.MenuWin);
  EXPECT_TRUE(Written().empty());
  for (int k = 0; k < 4; ++k) ScrollDown();
  UpdateWindow(&TextMenu.MenuWin);
  pc::hosted::ClearChanged();
  ScrollDown();
  UpdateWindow(&TextMenu.MenuWin);
  EXPECT_TRUE(Written().empty());
}

// CL stays on a line of the list, whatever the moves, on short and long
// lists; the top line too.
class CurrentLine : public PaneTest, public ::testing::WithParamInterface<int> {};

TEST_P(CurrentLine, StaysOnTheList) {
  LoadHelp(NumberedLines(GetParam()));
  std::mt19937 random(static_cast<std::uint32_t>(GetParam()));
  const Window& V = *Panes[1].CW;
  for (int move = 0; move < 3000; ++move) {
    switch (random() % 4) {
      case 0: ScrollUp(); break;
      case 1: ScrollDown(); break;
      case 2: UpPage(); break;
      default: DownPage(); break;
    }
    ASSERT_NE(IndexOf(V.CL), -1) << "after move " << move;
    ASSERT_NE(IndexOf(V.TopLine), -1) << "after move " << move;
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, CurrentLine, ::testing::Values(0, 1, 5, 17, 28, 100));

// Down, PgUp, Down: CL moves with the pane and stays on it.
TEST_F(Scrolling, DownPgUpDownKeepsTheCurrentLine) {
  LoadHelp(NumberedLines(28));
  const Window& V = *Panes[1].CW;
  ScrollDown();
  EXPECT_EQ(IndexOf(V.CL), 0);
  EXPECT_EQ(UpPage(), 1);
  EXPECT_EQ(V.CL, Panes[1].Head);
  ScrollDown();
  EXPECT_NE(IndexOf(V.CL), -1);
}

// ---------------------------------------------------------------------------
// Drawing

using Drawing = PaneTest;

TEST_F(Drawing, RowsBelowTheListAreBlank) {
  LoadHelp(NumberedLines(2));  // four lines: rows 2 to 5
  for (int row = 2; row <= 20; ++row) {
    for (int y = 0; y < 78; ++y) WriteCellChar(row, y, 'x');
  }
  UpdateWindow(&TextMenu.MenuWin);
  EXPECT_EQ(RowText(5, 0, 78), HelpRow(kEndBanner));
  for (int row = 6; row <= 20; ++row) EXPECT_EQ(RowText(row, 0, 78), std::string(78, ' '));
  EXPECT_EQ(RowText(21, 0, 2), "  ") << "nothing below the pane";
}

TEST_F(Drawing, MenuRowsBelowTheListAreBlankInsideTheFrame) {
  LoadMenu("one\r\ntwo\r\n");
  for (int y = 9; y <= 67; ++y) WriteCellChar(12, y, 'x');
  UpdateWindow(&MyMenu.MenuWin);
  EXPECT_EQ(RowText(12, 9, 59), std::string(59, ' '));
  EXPECT_EQ(CharAt(12, 8), 0xBA);
  EXPECT_EQ(CharAt(12, 68), 0xBA);
}

// Only the rows whose characters differ are written, and of them only the
// character bytes: a highlight stays on its row.
TEST_F(Drawing, WritesOnlyTheRowsThatDiffer) {
  LoadHelp(NumberedLines(30));
  UpdateWindow(&TextMenu.MenuWin);
  pc::hosted::ClearChanged();
  UpdateWindow(&TextMenu.MenuWin);
  EXPECT_TRUE(Written().empty());

  WriteCellChar(7, 40, 'x');
  pc::hosted::ClearChanged();
  UpdateWindow(&TextMenu.MenuWin);
  const std::vector<std::pair<int, int>> written = Written();
  ASSERT_EQ(written.size(), 78u);
  EXPECT_EQ(written.front(), std::make_pair(7, 0));
  EXPECT_EQ(written.back(), std::make_pair(7, 77));

  for (int y = 0; y < 78; ++y) WriteCellAttrib(4, y, 0x0F);
  ScrollDown();
  UpdateWindow(&TextMenu.MenuWin);
  EXPECT_EQ(RowText(4, 0, 8), std::string("line 2 \0", 8));
  EXPECT_EQ(AttribAt(4, 0), 0x0F);
  EXPECT_EQ(AttribAt(5, 0), 0x3F);
}

TEST_F(Drawing, UpdateRowTellsWhetherARowDiffers) {
  WinNo = 0;
  std::string text(78, ' ');
  EXPECT_EQ(UpdateRow(text.data(), &MyMenu.MenuWin, 8), 0);  // a blank screen
  text[58] = 'z';  // the span's last character (column 67)
  EXPECT_EQ(UpdateRow(text.data(), &MyMenu.MenuWin, 8), 1);
  WriteRow(text.data(), &MyMenu.MenuWin, 8);
  EXPECT_EQ(CharAt(8, 67), 'z');
  EXPECT_EQ(UpdateRow(text.data(), &MyMenu.MenuWin, 8), 0);
  text[59] = 'q';  // beyond the span
  EXPECT_EQ(UpdateRow(text.data(), &MyMenu.MenuWin, 8), 0);
}

// The main menu shows the first 59 characters of a line, columns 9 to 67.
TEST_F(Drawing, MenuShowsFiftyNineCharacters) {
  const std::string line = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!?";
  LoadMenu(line + "\r\n");
  EXPECT_EQ(RowText(8, 9, 59), line.substr(0, 59));
  EXPECT_EQ(CharAt(8, 68), 0xBA);
  ScrollDown();
  UpdateWindow(&MyMenu.MenuWin);
  EXPECT_EQ(RowText(8, 9, 59), line.substr(0, 59));
}

// ---------------------------------------------------------------------------
// Scroll marks

struct MarksCase {
  const char* what;
  int entries;
  int scroll_downs;
  std::int16_t buttom_flag;
  std::string top_row;     // cells of row 7 from column 8, "" for none written
  std::string bottom_row;  // cells of row 18 from column 8
  friend void PrintTo(const MarksCase& c, std::ostream* os) { *os << c.what; }
};

class Marks : public PaneTest, public ::testing::WithParamInterface<MarksCase> {};

std::string Mark(const char* text) { return std::string(text) + '\0'; }

TEST_P(Marks, StandOnTheFrame) {
  const MarksCase& c = GetParam();
  LoadMenu(NumberedLines(c.entries));
  for (int k = 0; k < c.scroll_downs; ++k) ScrollDown();
  SetTwin(&MyMenu.MenuWin);  // as the main menu loop does: the frame, then the marks
  DrawMenuMarks(&MyMenu.MenuWin, c.buttom_flag);
  const auto check = [](int row, const std::string& mark, std::uint8_t corner) {
    if (mark.empty()) {
      EXPECT_EQ(CharAt(row, 8), corner) << "row " << row;
      EXPECT_EQ(AttribAt(row, 8), 0x3B) << "row " << row;
      return;
    }
    const int length = static_cast<int>(mark.size());
    EXPECT_EQ(RowText(row, 8, length), mark) << "row " << row;
    for (int y = 8; y < 8 + length; ++y) EXPECT_EQ(AttribAt(row, y), 0x4F) << y;
    EXPECT_EQ(AttribAt(row, 8 + length), 0x3B) << "row " << row;
  };
  check(7, c.top_row, 0xC9);
  check(18, c.bottom_row, 0xC8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Marks,
    ::testing::Values(
        MarksCase{"10 entries: none", 10, 0, 0, "", ""},
        MarksCase{"11 entries at the first", 11, 0, 0, Mark("== Top Line =="), Mark("Move \x19")},
        MarksCase{"11 entries moved on", 11, 1, 0, Mark("Move \x18"), Mark("Move \x19")},
        MarksCase{"11 entries at the last", 11, 1, 1, Mark("Move \x18"),
                  Mark("== Buttom Line ==")},
        MarksCase{"the flag is ignored at the first", 11, 0, 1, Mark("== Top Line =="),
                  Mark("Move \x19")}));

}  // namespace
