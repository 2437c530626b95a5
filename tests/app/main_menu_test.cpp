#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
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

class MainMenu : public test::MachineTest {
 protected:
  test::Diskette diskette;
};

// What the top and bottom frame rows of the menu window show from column 8.
enum class Mark { kNone, kTop, kButtom, kMoveUp, kMoveDown };

std::string MarkText(Mark mark) {
  using namespace std::string_literals;
  switch (mark) {
    case Mark::kTop: return "== Top Line ==\0"s;
    case Mark::kButtom: return "== Buttom Line ==\0"s;
    case Mark::kMoveUp: return "Move \x18\0"s;
    case Mark::kMoveDown: return "Move \x19\0"s;
    case Mark::kNone: break;
  }
  return "";
}

void ExpectMarks(const ScreenImage& s, Mark top, Mark bottom, const std::string& where) {
  for (auto [row, mark, corner] : {std::tuple{7, top, 0xC9}, std::tuple{18, bottom, 0xC8}}) {
    if (mark == Mark::kNone) {
      EXPECT_EQ(CharOf(s, row, 8), corner) << where;
      for (int y = 9; y <= 31; ++y) ASSERT_EQ(CharOf(s, row, y), 0xCD) << where << " col " << y;
      continue;
    }
    const std::string text = MarkText(mark);
    EXPECT_EQ(TextOf(s, row, 8, static_cast<int>(text.size())), text) << where;
    for (int k = 0; k < static_cast<int>(text.size()); ++k)
      ASSERT_EQ(AttribOf(s, row, 8 + k), 0x4F) << where;
    const int after = 8 + static_cast<int>(text.size());
    if (after < 22) {
      EXPECT_EQ(CharOf(s, row, after), 0xCD) << where;  // the frame again
    }
  }
}

// The row of the highlight bar, or -1.
int BarRow(const ScreenImage& s) {
  int found = -1;
  for (int row = 8; row <= 17; ++row)
    if (AttribOf(s, row, 9) == 0x0F) found = found == -1 ? row : -2;
  return found;
}

// The entry numbers shown on the ten rows, -1 for a blank row.
std::vector<int> Shown(const ScreenImage& s) {
  std::vector<int> entries;
  for (int row = 8; row <= 17; ++row) {
    const std::string text = TextOf(s, row, 9, 59);
    entries.push_back(text.rfind("Entry ", 0) == 0 ? std::stoi(text.substr(6)) : -1);
  }
  return entries;
}

std::vector<int> Range(int first, int count) {
  std::vector<int> v;
  for (int k = 0; k < count; ++k) v.push_back(first + k);
  return v;
}

TEST_F(MainMenu, TenEntriesNeverScrollAndShowNoMarks) {
  test::WriteMenu(diskette, 10);
  std::vector<std::uint16_t> keys{kSpace};
  for (int k = 0; k < 11; ++k) keys.push_back(kDown);
  const auto journey = test::RunJourney(keys);
  ASSERT_EQ(journey.status, pc::memory::kKeysRanOut);
  for (int k = 1; k < static_cast<int>(journey.screens.size()); ++k) {
    const auto& s = journey.screens[static_cast<std::size_t>(k)];
    EXPECT_EQ(Shown(s), Range(0, 10));
    EXPECT_EQ(BarRow(s), 8 + std::min(k - 1, 9));
    ExpectMarks(s, Mark::kNone, Mark::kNone, "after down " + std::to_string(k - 1));
  }
  EXPECT_EQ(FileLineNo, 9);
}

TEST_F(MainMenu, ElevenEntriesScrollAndTheMarksFollow) {
  test::WriteMenu(diskette, 11);
  std::vector<std::uint16_t> keys{kSpace};
  for (int k = 0; k < 10; ++k) keys.push_back(kDown);
  for (int k = 0; k < 10; ++k) keys.push_back(kUp);
  const auto journey = test::RunJourney(keys);
  const auto& s = journey.screens;
  struct View {
    std::size_t screen;  // as this key was read
    int first;           // the first entry shown
    int bar_row;
    Mark top, bottom;
    const char* where;
  };
  const View views[] = {
      {1, 0, 8, Mark::kTop, Mark::kMoveDown, "start"},
      // The ninth Down keeps the list; the tenth scrolls it by one.
      {10, 0, 17, Mark::kTop, Mark::kMoveDown, "nine down"},
      {11, 1, 17, Mark::kMoveUp, Mark::kButtom, "ten down"},
      // Nine Ups climb to the first row; the marks stay.
      {20, 1, 8, Mark::kMoveUp, Mark::kButtom, "nine up"},
      // One more scrolls back.
      {21, 0, 8, Mark::kTop, Mark::kMoveDown, "ten up"},
  };
  for (const View& v : views) {
    EXPECT_EQ(Shown(s[v.screen]), Range(v.first, 10)) << v.where;
    EXPECT_EQ(BarRow(s[v.screen]), v.bar_row) << v.where;
    ExpectMarks(s[v.screen], v.top, v.bottom, v.where);
  }
}

TEST_F(MainMenu, ALongListScrolledButNotAtItsEndShowsBothMoveMarks) {
  test::WriteMenu(diskette, 30);
  std::vector<std::uint16_t> keys{kSpace};
  for (int k = 0; k < 12; ++k) keys.push_back(kDown);
  const auto journey = test::RunJourney(keys);
  const auto& last = journey.screens.back();
  EXPECT_EQ(Shown(last), Range(3, 10));
  ExpectMarks(last, Mark::kMoveUp, Mark::kMoveDown, "twelve down of 30");
  EXPECT_EQ(FileLineNo, 12);
  EXPECT_EQ(MyMenu.Item, 9);
  EXPECT_EQ(Panes[0].CW->TopLine, Panes[0].Head->RLink->RLink->RLink);
}

TEST_F(MainMenu, UpOnTheFirstEntryAndDownOnTheLastChangeNothing) {
  test::WriteMenu(diskette, 12);
  std::vector<std::uint16_t> keys{kSpace, kUp};
  for (int k = 0; k < 13; ++k) keys.push_back(kDown);
  keys.push_back(kUp);  // up from the last entry, no scrolling
  const auto journey = test::RunJourney(keys);
  const auto& s = journey.screens;
  EXPECT_EQ(s[1], s[2]);  // Up on the first entry
  EXPECT_EQ(s[13], s[14]);  // Down on the last entry
  EXPECT_EQ(Shown(s[14]), Range(2, 10));
  ExpectMarks(s[14], Mark::kMoveUp, Mark::kButtom, "at the end");
  EXPECT_EQ(BarRow(s.back()), 16);
  ExpectMarks(s.back(), Mark::kMoveUp, Mark::kButtom, "one up from the end");
}

TEST_F(MainMenu, KeysWithoutAnActionChangeNothing) {
  test::WriteMenu(diskette, 12);
  const auto journey = test::RunJourney({kSpace, kDown, kF1, kPgUp, kPgDn, kLeft, kRight,
                                         kLowerA, kHome, kCtrlBreak, kAltKeypadA});
  const auto& s = journey.screens;
  for (std::size_t k = 3; k < s.size(); ++k) EXPECT_EQ(s[k], s[2]) << "key " << k;
}

TEST_F(MainMenu, TheExitQuestion) {
  test::WriteMenu(diskette, 12);
  struct Case {
    std::vector<std::uint16_t> answer;
    bool ends;
  };
  const Case cases[] = {
      {{kEnter}, true},
      {{kEsc}, false},
      {{kRight, kEnter}, false},
      {{kUpperN, kUpperY, kEnter}, true},
  };
  for (const auto& c : cases) {
    test::FreshMachine();
    std::vector<std::uint16_t> keys{kSpace, kDown, kDown, kEsc};
    keys.insert(keys.end(), c.answer.begin(), c.answer.end());
    const auto journey = test::RunJourney(keys);
    if (c.ends) {
      EXPECT_EQ(journey.status, 0);
      for (int row = 0; row < 25; ++row) EXPECT_EQ(TextOf(journey.screens.back(), row), std::string(80, ' '));
      EXPECT_FALSE(pc::memory::CursorHidden());
      EXPECT_EQ(pc::memory::StandardOutput(), "");
      EXPECT_EQ(Panes[0].EditFile, nullptr);
    } else {
      EXPECT_EQ(journey.status, pc::memory::kKeysRanOut);
      EXPECT_EQ(journey.screens.back(), journey.screens[3]);  // as before Esc
      EXPECT_EQ(FileLineNo, 2);
      EXPECT_NE(Panes[0].EditFile, nullptr);
    }
  }
}

TEST_F(MainMenu, TheViewerGivesTheMenuBackAsItWasLeft) {
  test::WriteMenu(diskette, 14);
  for (int k = 0; k < 14; ++k) test::WriteHelp(diskette, k, 5 + 7 * k);
  std::vector<std::uint16_t> keys{kSpace};
  for (int k = 0; k < 11; ++k) keys.push_back(kDown);
  keys.insert(keys.end(), {kEnter, kPgDn, kDown, kEsc, kEnter, kEsc});
  const auto journey = test::RunJourney(keys);
  const auto& s = journey.screens;
  const std::size_t before = 12;  // the screen as Enter was read
  EXPECT_EQ(s[before + 4], s[before]);
  EXPECT_EQ(s.back(), s[before]);
  EXPECT_EQ(WinNo, 0);
  EXPECT_EQ(Panes[1].CW, nullptr);
}

TEST_F(MainMenu, AnEmptyMenuStillWorks) {
  diskette.Write("MAINMENU.TXT", "");
  diskette.Write("FILEPATH.LST", "");
  const auto journey = test::RunJourney({kSpace, kDown, kUp, kEnter, kSpace, kEsc, kEsc, kEnter});
  EXPECT_EQ(journey.status, 0);
  EXPECT_EQ(HelpFileMaxNo, 0);
}

}  // namespace
