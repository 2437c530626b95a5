// What the text folder's tests share: a machine with a colour screen and a
// diskette as the current directory, and the two panes loaded as the loops
// load them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "memory/memory.h"
#include "menu/menu.h"
#include "screen/screen.h"
#include "support/machine.h"
#include "text/text.h"

namespace text_test {

class PaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FreshMachine();
    Video = 1;
    VideoStart = pc::kColourSegment;
  }
  // Every pane, file and window released.
  void TearDown() override { test::FreshMachine(); }

  // MAINMENU.TXT holding `menu`, loaded into pane 0 in the main menu window.
  void LoadMenu(std::string_view menu) {
    disk.Write("MAINMENU.TXT", menu);
    LoadPane(0, &MyMenu.MenuWin);
  }
  // `help` as the help file of entry 0, loaded into pane 1 in the viewer.
  void LoadHelp(std::string_view help) {
    disk.Write("FILEPATH.LST", "HELP.TXT\r\n");
    disk.Write("HELP.TXT", help);
    LoadPane(1, &TextMenu.MenuWin);
  }
  // Loads pane `pane` in `window` from the files on the diskette.
  static void LoadPane(std::int16_t pane, Twin* window) {
    WinNo = pane;
    if (window->Active == 0) OpenTwin(window);
    ClsTextScreen(window);
    LocTextBuf(window);
    ReadTextFile(window);
  }

  test::Diskette disk;
};

// The texts of the current pane's lines, from its first line on.
inline std::vector<std::string> PaneLines() {
  std::vector<std::string> lines;
  for (const Node* line = Panes[static_cast<std::size_t>(WinNo)].Head; line != nullptr;
       line = line->RLink) {
    lines.emplace_back(LineBody(*line).data());
  }
  return lines;
}

// `count` lines "line 0", "line 1", ..., each ending in CR LF.
inline std::string NumberedLines(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += "line " + std::to_string(k) + "\r\n";
  return text;
}

using test::kEndBanner;
using test::kStartBanner;

// A row's 78 help pane cells as a string: text, then code 0, then blanks.
inline std::string HelpRow(std::string_view text) {
  std::string row(text);
  row += '\0';
  row.resize(78, ' ');
  return row;
}

}  // namespace text_test
