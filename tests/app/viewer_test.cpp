#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "memory/memory.h"
#include "menu/menu.h"
#include "screen/screen.h"
#include "support/machine.h"
#include "text/text.h"

namespace {

using namespace test::key;
using test::AttribOf;
using test::CharOf;
using test::ScreenImage;
using test::TextOf;

const std::string kStartBanner(test::kStartBanner);
const std::string kEndBanner(test::kEndBanner);

class Viewer : public test::MachineTest {
 protected:
  test::Diskette diskette;
};

// What row `row` of the viewer shows: the start banner, a help line, the end
// banner or blanks, padded to the 78 cells of the row.
std::string Line(int help, int line, int lines) {
  std::string text;
  if (line == 0) {
    text = kStartBanner;
  } else if (line == lines + 1) {
    text = kEndBanner;
  } else if (line <= lines) {
    text = line == 1 ? "Title of help " + std::to_string(help)
                     : "Help " + std::to_string(help) + " line " + std::to_string(line - 1);
  }
  return text;
}

// The viewer's 19 rows with line `top` of the pane's list on row 2.
void ExpectView(const ScreenImage& s, int help, int lines, int top, const std::string& where) {
  for (int row = 2; row <= 20; ++row) {
    const std::string line = Line(help, top + row - 2, lines);
    const std::string shown = TextOf(s, row, 0, 78);
    // A text line shows its LF as a blank and its NUL as code 0.
    std::string expected = line;
    expected.resize(78, ' ');
    if (!line.empty() && line != kStartBanner && line != kEndBanner) expected[line.size() + 1] = '\0';
    if (line == kStartBanner || line == kEndBanner) expected[line.size()] = '\0';
    EXPECT_EQ(shown, expected) << where << ", row " << row;
  }
}

// After a journey that ended in the main menu: the windows still open closed,
// the last opened first. What is left must be the backdrop, every cell, or
// some window was closed out of order on the way.
void ExpectBackdropAfterClosingEveryWindow() {
  CloseItemMis(&MyMenu);
  CloseTwin(&MyMenu.MenuWin);
  CloseTwin(&TitleWin);
  const ScreenImage screen = pc::memory::Screen();
  for (std::size_t k = 0; k < screen.size(); k += 2) {
    ASSERT_EQ(screen[k], 0xB1) << "cell " << k / 2;
    ASSERT_EQ(screen[k + 1], 0x7E) << "cell " << k / 2;
  }
}

TEST_F(Viewer, OpensScrollsByLineAndPageAndStopsAtBothEnds) {
  test::WriteMenu(diskette, 3);
  test::WriteHelp(diskette, 1, 30);  // 32 lines with the banners
  const auto journey = test::RunJourney({kSpace, kDown, kEnter, kDown, kUp, kUp, kPgDn, kPgDn,
                                         kPgDn, kDown, kPgUp, kPgUp, kPgUp, kEsc});
  const auto& s = journey.screens;
  ExpectView(s[3], 1, 30, 0, "opened");
  EXPECT_EQ(TextOf(s[3], 22, 0, 24), " Title : Title of help 1");
  for (int y = 0; y < 80; ++y) ASSERT_EQ(AttribOf(s[3], 22, y), 0x2F);
  for (int y = 0; y < 78; ++y) ASSERT_EQ(AttribOf(s[3], 2, y), 0x3F);
  EXPECT_EQ(TextOf(s[3], 24, 10, 14), "Previous = Esc");
  ExpectView(s[4], 1, 30, 1, "down");
  ExpectView(s[5], 1, 30, 0, "up");
  EXPECT_EQ(s[6], s[5]);  // up at the start banner
  ExpectView(s[7], 1, 30, 18, "page down");
  ExpectView(s[8], 1, 30, 31, "page down to the end banner");
  EXPECT_EQ(s[9], s[8]);
  EXPECT_EQ(s[10], s[8]);  // down at the end banner
  ExpectView(s[11], 1, 30, 13, "page up");
  ExpectView(s[12], 1, 30, 0, "page up to the start");
  ExpectView(s[13], 1, 30, 0, "page up at the start");
  // Esc closes every window of the viewer in the reverse order of opening:
  // the main menu comes back cell for cell as Enter left it.
  EXPECT_EQ(s.back(), s[2]);
  ExpectBackdropAfterClosingEveryWindow();
}

TEST_F(Viewer, CharacterKeysChangeNothing) {
  test::WriteMenu(diskette, 2);
  test::WriteHelp(diskette, 0, 40);
  const auto journey =
      test::RunJourney({kSpace, kEnter, kEnter, kLowerA, kSpace, 0x0231, kF1, kLeft, kHome, kEnd});
  const auto& s = journey.screens;
  for (std::size_t k = 3; k < s.size(); ++k) EXPECT_EQ(s[k], s[2]) << "key " << k;
}

TEST_F(Viewer, TheEndBannerIsDrawnAtLoadOnlyForShortFiles) {
  for (int lines : {17, 18}) {
    test::FreshMachine();
    test::WriteMenu(diskette, 1);
    test::WriteHelp(diskette, 0, lines);
    const auto journey = test::RunJourney({kSpace, kEnter});
    ExpectView(journey.screens.back(), 0, lines, 0, std::to_string(lines) + " lines");
  }
}

TEST_F(Viewer, AHelpFileThatCannotBeOpenedGivesTheNotice) {
  test::WriteMenu(diskette, 2);  // no help files at all
  const auto journey = test::RunJourney({kSpace, kEnter, kEnter, kSpace, kF1, kEsc});
  const auto& s = journey.screens;
  // The notice waits; Enter does not dismiss it.
  EXPECT_EQ(TextOf(s[2], 22, 2, 54), ".TXT file not found, check <file path> in FILEPATH.LST");
  EXPECT_EQ(AttribOf(s[2], 22, 2), 0x4F);
  EXPECT_EQ(TextOf(s[2], 24, 27, 27), "< Press Space To Continue >");
  EXPECT_EQ(s[3], s[2]);
  // As loaded: the end banner on row 2, a blank title.
  EXPECT_EQ(TextOf(s[4], 2, 0, 73), kEndBanner);
  EXPECT_EQ(TextOf(s[4], 22), std::string(80, ' '));
  EXPECT_EQ(TextOf(s[4], 24, 10, 14), "Previous = Esc");
  // The first redraw: both banners.
  EXPECT_EQ(TextOf(s[5], 2, 0, 73), kStartBanner);
  EXPECT_EQ(TextOf(s[5], 3, 0, 73), kEndBanner);
  EXPECT_EQ(TextOf(s[5], 4, 0, 78), std::string(78, ' '));
  // Esc: the menu as it was.
  EXPECT_EQ(s.back(), s[1]);
  ExpectBackdropAfterClosingEveryWindow();
}

TEST_F(Viewer, AMissingListFileIsFatalErrorThree) {
  test::WriteMenu(diskette, 2);
  std::filesystem::remove(diskette.Path() / "FILEPATH.LST");
  const auto journey = test::RunJourney({kSpace, kDown, kEnter});
  EXPECT_EQ(journey.status, 3);
  EXPECT_EQ(pc::memory::StandardOutput(),
            " FILEPATH.LST not found,\n Create it corresponding to MAINMENU.TXT !\n");
  for (int row = 0; row < 25; ++row) EXPECT_EQ(TextOf(journey.screens.back(), row), std::string(80, ' '));
}

TEST_F(Viewer, EachVisitStartsAfreshAndHoldsNothingAfterwards) {
  test::WriteMenu(diskette, 3);
  test::WriteHelp(diskette, 0, 50);
  test::WriteHelp(diskette, 1, 5);
  std::vector<std::uint16_t> keys{kSpace};
  for (int round = 0; round < 20; ++round)
    keys.insert(keys.end(), {kEnter, kPgDn, kEsc, round % 2 ? kUp : kDown});
  keys.insert(keys.end(), {kEnter});
  const auto journey = test::RunJourney(keys);
  // Back from each visit, the main menu is as it was before the visit.
  for (std::size_t k = 1; k + 4 < journey.screens.size(); k += 4) {
    EXPECT_EQ(journey.screens[k + 3], journey.screens[k]) << "visit " << k / 4;
  }
  ExpectView(journey.screens.back(), 0, 50, 0, "last visit");
  EXPECT_EQ(TextOf(journey.screens.back(), 22, 0, 24), " Title : Title of help 0");
}

// Back in the main menu, the title line's text points at nothing: its
// buffer went with the help file.
TEST_F(Viewer, TheTitleLinePointsAtNoFreedText) {
  test::WriteMenu(diskette, 3);
  test::WriteHelp(diskette, 0, 5);
  test::RunJourney({kSpace, kEnter, kEsc});
  EXPECT_EQ(TextTitleBuf, nullptr);
  EXPECT_EQ(TextTitlewin.WinText, nullptr);
}

}  // namespace
