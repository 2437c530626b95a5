// The main menu loop: the entries of MAINMENU.TXT in a framed window, a
// highlight bar moved by Up and Down, the viewer on Enter, the exit question
// on Esc.
#include "app/app.h"
#include "menu/menu.h"
#include "pc/pc.h"
#include "screen/screen.h"
#include "text/text.h"

namespace {

using pc::kAsciiEnter, pc::kAsciiEsc, pc::kScanDown, pc::kScanUp;

void MoveUp(std::int16_t& ButtomFlag) {
  CloseItemMis(&MyMenu);
  if (FileLineNo > 0 && FileLineNo <= HelpFileMaxNo) {
    --FileLineNo;
    --MyMenu.Item;
    if (MyMenu.Item == -1) {  // the bar was on the first row
      ScrollUp();
      MyMenu.Item = 0;
      ButtomFlag = 0;
    }
  }
  ShowTmenu(&MyMenu);
}

void MoveDown(std::int16_t& ButtomFlag) {
  CloseItemMis(&MyMenu);
  if (FileLineNo >= 0 && FileLineNo < HelpFileMaxNo - 1) {
    ++FileLineNo;
    ++MyMenu.Item;
    if (MyMenu.Item == MyMenu.ItemCount) {  // the bar went past the last row
      ScrollDown();
      --MyMenu.Item;
    }
    if (FileLineNo == HelpFileMaxNo - 1) ButtomFlag = 1;
  }
  ShowTmenu(&MyMenu);
}

}  // namespace

MenuPlace SelectedMenuEntry() { return {FileLineNo, HelpFileMaxNo}; }

int ProcessMenuText() {
  InKey UserKey{};
  std::int16_t ButtomFlag = 0;
  std::int16_t ExitFlag = 0;

  OpenTwin(&MyMenu.MenuWin);
  ShowTmenu(&MyMenu);
  ClsTextScreen(&MyMenu.MenuWin);
  LocTextBuf(&MyMenu.MenuWin);
  ReadTextFile(&MyMenu.MenuWin);
  ShowItem(&MyMenu.MenuWin, MyMenu.Item, MyMenu.RvAttrib);

  while (ExitFlag != 1) {
    UserKey.i = TmenuGetKey(&MyMenu);
    if (UserKey.i != 0) {
      if (UserKey.ch(0) == kAsciiEnter) {
        ShowHelpFile(&TextMenu);
      } else if (UserKey.ch(0) == kAsciiEsc) {
        const std::int16_t Answer = Warn(&ExitWarnWin, 13, 28, 13, 43);
        if (Answer == 'Y') {
          CloseTextFile(Panes[0].EditFile);
          Panes[0].EditFile = nullptr;
          ExitFlag = 1;
        }
      } else if (UserKey.ch(0) == 0) {
        if (UserKey.ch(1) == kScanUp) MoveUp(ButtomFlag);
        if (UserKey.ch(1) == kScanDown) MoveDown(ButtomFlag);
      }
    }
    // Every pass, whatever the key: the entries and the marks again.
    UpdateWindow(&MyMenu.MenuWin);
    DrawMenuMarks(&MyMenu.MenuWin, ButtomFlag);
  }

  CloseItemMis(&MyMenu);
  CloseTwin(&MyMenu.MenuWin);
  CloseTwin(&TitleWin);
  return 0;
}
