#include <ostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "panes.h"

namespace {

using pc::memory::AttribAt;
using pc::memory::CharAt;
using test::RowText;
using text_test::HelpRow;
using text_test::kEndBanner;
using text_test::kStartBanner;
using text_test::NumberedLines;
using text_test::PaneLines;
using text_test::PaneTest;

using Loading = PaneTest;

// ---------------------------------------------------------------------------
// The main menu pane

TEST_F(Loading, MenuDrawsItsFirstTenEntriesOnRows8To17) {
  LoadMenu(NumberedLines(12));
  for (int k = 0; k < 10; ++k) {
    std::string expected = "line " + std::to_string(k) + " ";
    expected += '\0';
    expected.resize(59, ' ');
    EXPECT_EQ(RowText(8 + k, 9, 59), expected) << "entry " << k;
    EXPECT_EQ(AttribAt(8 + k, 9), 0x3F);
  }
  EXPECT_EQ(CharAt(18, 30), 0xCD) << "entries 10 and 11 stay off the frame";
  EXPECT_EQ(HelpFileMaxNo, 12);
  EXPECT_EQ(Panes[0].TotalCount, 12);
  EXPECT_EQ(PaneLines().size(), 12u);
}

struct MenuCase {
  const char* what;
  const char* bytes;
  std::int32_t entries;
  std::vector<std::string> lines;
  friend void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.what; }
};

class MenuFiles : public PaneTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuFiles, GiveTheirEntries) {
  LoadMenu(GetParam().bytes);
  EXPECT_EQ(HelpFileMaxNo, GetParam().entries);
  EXPECT_EQ(PaneLines(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuFiles,
    ::testing::Values(
        MenuCase{"a last line without LF is kept and counted", "one\r\ntwo", 2, {"one ", "two"}},
        MenuCase{"every line with LF", "one\r\ntwo\r\n", 2, {"one ", "two "}},
        MenuCase{"no line: the one blank line stays", "", 0, {std::string(78, ' ')}},
        MenuCase{"1Ah first: no line", "\x1A" "one\r\n", 0, {std::string(78, ' ')}},
        MenuCase{"CR vanishes, LF shows as a blank", "a\rb\r\n\n", 2, {"ab ", " "}}));

TEST_F(Loading, MenuLastLineWithoutLfIsDrawn) {
  LoadMenu("one\r\ntwo");
  EXPECT_EQ(RowText(9, 9, 4), std::string("two\0", 4));
}

// A missing MAINMENU.TXT or FILEPATH.LST (fatal errors 2 and 3), and a
// folder or any other file that is not a regular one in their place, are the
// plain cases and the table of odd files in app/odd_files_test.cpp.

TEST_F(Loading, MenuFileIsFoundWhateverItsCase) {
  disk.Write("mainmenu.txt", "lower\n");
  LoadPane(0, &MyMenu.MenuWin);
  EXPECT_EQ(PaneLines(), std::vector<std::string>{"lower "});
}

// ---------------------------------------------------------------------------
// The help pane

// The help pane's 19 rows after loading a file of `lines` lines: the start
// banner, the lines up to row 20, the end banner only where it falls on a
// row, cleared rows below.
class HelpDrawing : public PaneTest, public ::testing::WithParamInterface<int> {};

TEST_P(HelpDrawing, DrawsTheRowsThatFit) {
  const int lines = GetParam();
  LoadHelp(NumberedLines(lines));
  EXPECT_EQ(Panes[1].TotalCount, lines + 1);
  EXPECT_EQ(static_cast<int>(PaneLines().size()), lines + 2);
  for (int row = 2; row <= 20; ++row) {
    const int index = row - 2;  // line of the list on this row
    std::string expected;
    if (index == 0) {
      expected = HelpRow(kStartBanner);
    } else if (index <= lines) {
      expected = HelpRow("line " + std::to_string(index - 1) + " ");
    } else if (index == lines + 1) {
      expected = HelpRow(kEndBanner);
    } else {
      expected = std::string(78, ' ');
    }
    EXPECT_EQ(RowText(row, 0, 78), expected) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, HelpDrawing, ::testing::Values(0, 1, 16, 17, 18, 19, 40));

TEST_F(Loading, HelpPaneIsItsBannersAroundTheFilesLines) {
  LoadHelp("first\r\nsecond");
  EXPECT_EQ(PaneLines(), (std::vector<std::string>{std::string(kStartBanner), "first ", "second",
                                                   std::string(kEndBanner)}));
  EXPECT_EQ(Panes[1].TotalCount, 3);
  EXPECT_EQ(Panes[1].Head->LLink, nullptr);
  EXPECT_EQ(Panes[1].CP->RLink, nullptr);
  for (const Node* line = Panes[1].Head; line->RLink != nullptr; line = line->RLink) {
    EXPECT_EQ(line->RLink->LLink, line);
  }
}

// A row holding a NUL: its cell shows code 0 and what follows is shown as it
// is; the LF after the NUL is no longer the line's end, so it stays.
TEST_F(Loading, RowWithNulShowsTheCharactersAfterIt) {
  LoadHelp(std::string("ab\0cd\r\n", 7));
  EXPECT_EQ(RowText(3, 0, 8), std::string("ab\0cd\n\0 ", 8));
}

struct TitleCase {
  const char* what;
  std::string help;
  std::string title;  // the 80 cells
  friend void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.what; }
};

std::string Title(const std::string& text) {
  std::string title = " Title : " + text;
  title += '\0';
  title.resize(80, ' ');
  return title.substr(0, 80);
}

class Titles : public PaneTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(Titles, AreBuiltFromTheFirstLine) {
  LoadHelp(GetParam().help);
  ASSERT_NE(TextTitleBuf, nullptr);
  EXPECT_EQ(std::string(TextTitleBuf, 80), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Titles,
    ::testing::Values(
        TitleCase{"first line", "Hello\r\nmore\r\n", Title("Hello ")},
        TitleCase{"empty first line", "\r\nmore\r\n", Title(" ")},
        TitleCase{"71 characters and more", std::string(76, 'w') + "\r\n",
                  " Title : " + std::string(71, 'w')},
        TitleCase{"70 characters: its NUL is the last cell", std::string(70, 'v') + "\n",
                  " Title : " + std::string(70, 'v') + " "},
        TitleCase{"a single line without LF", "Only", Title("Only")},
        TitleCase{"an empty file", "", std::string(80, ' ')}));

// ---------------------------------------------------------------------------
// FILEPATH.LST

struct NameCase {
  const char* what;
  std::string list;
  std::int32_t entry;
  std::string name;
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }
};

class HelpNames : public PaneTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(HelpNames, AreTakenFromTheEntrysLine) {
  disk.Write("FILEPATH.LST", GetParam().list);
  FileLineNo = GetParam().entry;
  test::Keys({test::key::kSpace});  // for the notice: none of these files exists
  EXPECT_EQ(test::Run([] {
              LoadPane(1, &TextMenu.MenuWin);
            }),
            test::kReturned);
  EXPECT_EQ(std::string(EditFilename.data()), GetParam().name);
  EXPECT_EQ(EditFilename[77], '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpNames,
    ::testing::Values(
        NameCase{"a path", "NETWARE\\NW4.TXT\r\n", 0, "NETWARE\\NW4.TXT"},
        NameCase{"the rest of the line is ignored", "A.TXT   notes\r\n", 0, "A.TXT"},
        NameCase{"line k for entry k", "A.TXT\nB.TXT\nC.TXT\n", 1, "B.TXT"},
        NameCase{"no \".\": the whole piece, LF included", "README\r\n", 0, "README\n"},
        NameCase{"a short extension takes the LF", "A.TX\r\n", 0, "A.TX\n"},
        NameCase{"a one-letter extension", "A.T\n", 0, "A.T\n"},
        NameCase{"a \".\" in a directory", "V1.0\\HELP.TXT\n", 0, "V1.0\\H"},
        NameCase{"fewer lines than the entry: the last line", "A.TXT\nB.TXT\n", 5, "B.TXT"},
        NameCase{"a last line without LF serves", "A.TXT\nB.TX", 1, "B.TX"},
        NameCase{"an empty file: an empty name", "", 0, ""},
        NameCase{"long lines count piece by piece", std::string(80, 'x') + "\nB.TXT\n", 1,
                 "xxx\n"},
        NameCase{"a long name without \".\" stays terminated", std::string(90, 'y') + "\n", 0,
                 std::string(77, 'y')}));

TEST_F(Loading, HelpNameFindsItsFileWhateverTheCase) {
  disk.Write("FILEPATH.LST", "A.TXT\r\nNETWARE\\NW4.TXT\r\n");
  disk.Write("netware/nw4.txt", "found\r\n");
  FileLineNo = 1;
  LoadPane(1, &TextMenu.MenuWin);
  EXPECT_NE(Panes[1].EditFile, nullptr);
  EXPECT_EQ(RowText(3, 0, 7), std::string("found \0", 7));
}

// A missing help file: the notice, then only the two banners, the end banner
// drawn first on row 2; a redraw puts the start banner there.
TEST_F(Loading, MissingHelpFileShowsTheNoticeAndTheBanners) {
  disk.Write("FILEPATH.LST", "NONE.TXT\r\n");
  std::string notice_row;
  pc::memory::OnReadKey([&] { notice_row = RowText(22, 0, 78); });
  test::Keys({test::key::kSpace});
  LoadPane(1, &TextMenu.MenuWin);

  EXPECT_NE(notice_row.find(".TXT file not found, check <file path> in FILEPATH.LST"),
            std::string::npos);
  EXPECT_EQ(Panes[1].EditFile, nullptr);
  EXPECT_EQ(Panes[1].TotalCount, 0);
  EXPECT_EQ(PaneLines(),
            (std::vector<std::string>{std::string(kStartBanner), std::string(kEndBanner)}));
  EXPECT_EQ(RowText(2, 0, 78), HelpRow(kEndBanner));
  EXPECT_EQ(RowText(3, 0, 78), std::string(78, ' '));
  ASSERT_NE(TextTitleBuf, nullptr);
  EXPECT_EQ(std::string(TextTitleBuf, 80), std::string(80, ' '));

  UpdateWindow(&TextMenu.MenuWin);
  EXPECT_EQ(RowText(2, 0, 78), HelpRow(kStartBanner));
  EXPECT_EQ(RowText(3, 0, 78), HelpRow(kEndBanner));
}

// Help files that are not regular files count as files that cannot be
// opened.
TEST_F(Loading, HelpFileThatIsADirectoryGetsTheNotice) {
  disk.Write("FILEPATH.LST", "DOCS.TXT\r\n");
  disk.Write("docs.txt/inside", "x\n");
  test::Keys({test::key::kSpace});
  LoadPane(1, &TextMenu.MenuWin);
  EXPECT_EQ(Panes[1].EditFile, nullptr);
  EXPECT_EQ(pc::memory::KeysLeft(), 0u);
}

// ---------------------------------------------------------------------------
// Counts that never wrap

TEST_F(Loading, FortyThousandLinesLoadAndScrollToTheEnd) {
  LoadHelp(NumberedLines(40000));
  EXPECT_EQ(Panes[1].TotalCount, 40001);
  int pages = 0;
  for (const Node* before = nullptr; Panes[1].CW->TopLine != before; ++pages) {
    before = Panes[1].CW->TopLine;
    DownPage();
  }
  EXPECT_EQ(pages - 1, 2223);  // 40001 lines after the first, 18 a page
  EXPECT_EQ(Panes[1].CW->TopLine, Panes[1].CP);
  UpdateWindow(&TextMenu.MenuWin);
  EXPECT_EQ(RowText(2, 0, 78), HelpRow(kEndBanner));
  for (int row = 3; row <= 20; ++row) EXPECT_EQ(RowText(row, 0, 78), std::string(78, ' '));
  EXPECT_EQ(pc::hosted::cells.outside_accesses, 0);
}

TEST_F(Loading, FortyThousandMenuEntriesAreCounted) {
  LoadMenu(NumberedLines(40000));
  EXPECT_EQ(HelpFileMaxNo, 40000);
  EXPECT_EQ(RowText(7, 8, 15), std::string("== Top Line ==\0", 15));
}

// ---------------------------------------------------------------------------
// Files mapped whole

std::string Repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

// Lines left where they lie and lines copied, in turn, over many blocks of
// a pane and more than one chunk of the reader (256 KiB).
std::string MixedLines(int rounds) {
  std::string text;
  for (int k = 0; k < rounds; ++k) {
    text += "plain line " + std::to_string(k) + "\r\n";
    text += "a lone\rCR\n" + Repeat('\r', 4) + Repeat('k', 76) + "\n" + Repeat('m', 77) + "\r\n";
  }
  return text + "a last line without LF";
}

// `text` after forty short lines: past the rows that are drawn, where a
// mapped file's common pieces are taken many at a time.
std::string AfterTheRows(const std::string& text) {
  std::string rows;
  for (int k = 0; k < 40; ++k) rows += "row " + std::to_string(k) + "\r\n";
  return rows + text;
}

// The same file loaded into a pane mapped and read in blocks: the same
// lines, rows and title.
class MappedFiles : public PaneTest, public ::testing::WithParamInterface<std::string> {
 protected:
  struct Shown {
    std::vector<std::string> lines;
    std::vector<std::string> rows;
    std::string title;
  };
  Shown Load(std::int16_t pane, bool mapped) {
    test::FreshMachine();
    Video = 1;
    VideoStart = pc::kColourSegment;
    const test::FileMapping mapping(mapped);
    if (pane == 0) LoadMenu(GetParam());
    if (pane == 1) LoadHelp(GetParam());
    Shown shown{PaneLines(), {}, TextTitleBuf != nullptr ? std::string(TextTitleBuf, 80) : ""};
    for (int row = 0; row < 25; ++row) shown.rows.push_back(RowText(row));
    return shown;
  }
};

TEST_P(MappedFiles, ShowWhatFilesReadInBlocksShow) {
  for (const std::int16_t pane : {0, 1}) {
    const Shown in_blocks = Load(pane, false);
    const Shown mapped = Load(pane, true);
    EXPECT_EQ(mapped.lines, in_blocks.lines) << "pane " << pane;
    EXPECT_EQ(mapped.rows, in_blocks.rows) << "pane " << pane;
    EXPECT_EQ(mapped.title, in_blocks.title) << "pane " << pane;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, MappedFiles,
    ::testing::Values("", "one\r\ntwo\r\nthree", "one\r\ntwo\r", "Title\nt\x1A" "after\r\n",
                      std::string("ab\0cd\r\n\0\n\0", 10), Repeat('\r', 5000),
                      "ab" + Repeat('\r', 300) + "cd\r\n" + Repeat('\r', 300),
                      Repeat('a', 76) + "\r\n" + Repeat('b', 77) + "\n" + Repeat('c', 78) + "\r\n",
                      "\r\r\r" + Repeat('d', 76) + "\n" + "\r\r\r\r" + Repeat('e', 76) + "\n",
                      Repeat('f', 77), MixedLines(2000),
                      AfterTheRows(Repeat('g', 160) + "\r\n" + Repeat('h', 154) + "\n" +
                                   Repeat('i', 77) + "\r\r\n" + "j\x1A" "after\r\n"),
                      AfterTheRows(Repeat('a', 76) + "\r\n" + Repeat('b', 77) + "\r\n" +
                                   Repeat('c', 78) + "\n" + "lone\rCR\r\n" + "last"),
                      AfterTheRows(Repeat('d', 300)), AfterTheRows("e\r"),
                      AfterTheRows(std::string("ab\0cd\r\n\0\n\r\n", 11))));

// A mapped help file's lines hold their links and little more: their text
// stays where it lies. Each load gives back its file's mapping.
TEST_F(Loading, MappedHelpFileLinesHoldLittleMoreThanTheirLinks) {
  constexpr int kLines = 4000;
  const test::FileMapping mapping(true);
  disk.Write("FILEPATH.LST", "HELP.TXT\r\n");
  disk.Write("HELP.TXT", NumberedLines(kLines));
  WinNo = 1;
  OpenTwin(&TextMenu.MenuWin);
  for (int round = 0; round < 12; ++round) {
    const auto held = pc::hosted::Heap().live_bytes;
    LocTextBuf(&TextMenu.MenuWin);
    ReadTextFile(&TextMenu.MenuWin);
    ASSERT_EQ(PaneLines().size(), kLines + 2u);
    EXPECT_LT((pc::hosted::Heap().live_bytes - held) / kLines, 32u) << "round " << round;
    CloseHelpFile();
  }
}

// A load into a pane whose earlier lines were not released (no LocTextBuf
// between): those lines still read their file's bytes, which stay mapped.
TEST_F(Loading, ALoadWithoutLocTextBufLeavesTheEarlierLinesTheirBytes) {
  const test::FileMapping mapping(true);
  disk.Write("MAINMENU.TXT", "First entry\r\nSecond entry\r\n");
  WinNo = 0;
  OpenTwin(&MyMenu.MenuWin);
  LocTextBuf(&MyMenu.MenuWin);
  ReadTextFile(&MyMenu.MenuWin);
  disk.Write("NEW.TXT", "Other\r\n");  // a file of its own put in the menu's place
  std::filesystem::rename(disk.Path() / "NEW.TXT", disk.Path() / "MAINMENU.TXT");
  ReadTextFile(&MyMenu.MenuWin);
  EXPECT_EQ(std::string(LineBody(*Panes[0].Head).data()), "First entry ");
  EXPECT_EQ(std::string(LineBody(*Panes[0].Head->RLink).data()), "Other ");
}

// ---------------------------------------------------------------------------
// Memory

TEST_F(Loading, LocTextBufMakesOneBlankLine) {
  WinNo = 1;
  OpenTwin(&TextMenu.MenuWin);
  LocTextBuf(&TextMenu.MenuWin);
  const Window& V = *Panes[1].CW;
  EXPECT_EQ(V.TopLine, Panes[1].Head);
  EXPECT_EQ(V.CL, Panes[1].Head);
  EXPECT_EQ(Panes[1].CP, Panes[1].Head);
  EXPECT_EQ(Panes[1].Head->LLink, nullptr);
  EXPECT_EQ(Panes[1].Head->RLink, nullptr);
  EXPECT_EQ(std::string(LineBody(*Panes[1].Head).data(), 78), std::string(78, ' '));
  EXPECT_EQ(V.LineCount, 0);
  EXPECT_EQ(V.LineNum, 2);
  EXPECT_EQ(V.TopMargin, 2);
  EXPECT_EQ(V.BottomMargin, 20);
}

// Each round shows only its own file, and a close gives back all it held.
TEST_F(Loading, ManyLoadAndCloseRoundsHoldNoMemory) {
  disk.Write("FILEPATH.LST", "SHORT.TXT\r\nLONG.TXT\r\n");
  disk.Write("SHORT.TXT", "short\r\n");
  disk.Write("LONG.TXT", NumberedLines(1000));
  WinNo = 1;
  OpenTwin(&TextMenu.MenuWin);
  const auto held = pc::hosted::Heap();
  for (int round = 0; round < 60; ++round) {
    FileLineNo = round % 2;
    ClsTextScreen(&TextMenu.MenuWin);
    LocTextBuf(&TextMenu.MenuWin);
    ReadTextFile(&TextMenu.MenuWin);
    const std::vector<std::string> lines = PaneLines();
    ASSERT_EQ(lines.size(), FileLineNo == 0 ? 3u : 1002u);
    EXPECT_EQ(lines[1], FileLineNo == 0 ? "short " : "line 0 ");
    CloseHelpFile();
    EXPECT_EQ(Panes[1].CW, nullptr);
    EXPECT_EQ(Panes[1].Head, nullptr);
    EXPECT_EQ(Panes[1].CP, nullptr);
    EXPECT_EQ(TextTitleBuf, nullptr);
    EXPECT_EQ(HelpFilePtr, nullptr);
    EXPECT_EQ(Panes[1].EditFile, nullptr);
    EXPECT_EQ(pc::hosted::Heap().live_blocks, held.live_blocks);
    EXPECT_EQ(pc::hosted::Heap().live_bytes, held.live_bytes);
  }
}

// Memory that cannot be had, at each allocation of a load: the program ends
// with its message, and nothing the pane held is lost.
class OutOfMemory : public PaneTest, public ::testing::WithParamInterface<int> {};

TEST_P(OutOfMemory, EndsTheProgram) {
  disk.Write("FILEPATH.LST", "HELP.TXT\r\n");
  disk.Write("HELP.TXT", NumberedLines(1500));
  const auto before = pc::hosted::Heap();
  WinNo = 1;
  OpenTwin(&TextMenu.MenuWin);
  pc::hosted::FailAllocationsFrom(GetParam());
  EXPECT_EQ(test::Run([] {
              LocTextBuf(&TextMenu.MenuWin);
              ReadTextFile(&TextMenu.MenuWin);
            }),
            kOutOfMemoryStatus);
  EXPECT_EQ(pc::memory::StandardOutput(), test::kOutOfMemoryMessage);
  test::FreshMachine();
  EXPECT_EQ(pc::hosted::Heap().live_blocks, before.live_blocks);
}

// The viewport, the first block of lines, the title, the later blocks.
INSTANTIATE_TEST_SUITE_P(EveryAllocation, OutOfMemory, ::testing::Values(0, 1, 2, 3, 4));

}  // namespace
