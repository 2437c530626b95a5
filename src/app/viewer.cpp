// The help viewer loop: the help file of the selected entry in the
// full-width window, scrolled by line and by page until Esc.
#include "app/app.h"
#include "menu/menu.h"
#include "pc/pc.h"
#include "screen/screen.h"
#include "text/text.h"

// The viewer's window, its title row and the cell (23, 80) below are laid
// out on a screen of 80 columns.
static_assert(pc::kColumns == 80);

namespace {


void Scroll(std::uint8_t scan) {
  switch (scan) {
    case pc::kScanUp: ScrollUp(); break;
    case pc::kScanPgUp: UpPage(); break;
    case pc::kScanDown: ScrollDown(); break;
    case pc::kScanPgDn: DownPage(); break;
    default: break;  // every other extended key only redraws
  }
}

}  // namespace

int ShowHelpFile(Tmenu* MenuX) {
  std::int16_t ExitTextFlag = 0;
  WinNo = 1;
  CloseItemMis(&MyMenu);
  OpenTwin(&MenuX->MenuWin);
  ClsTextScreen(&MenuX->MenuWin);
  LocTextBuf(&MenuX->MenuWin);
  ShowItemMis(MenuX);
  ReadTextFile(&MenuX->MenuWin);
  TextTitlewin.WinText = TextTitleBuf;
  TextTitlewin.TextLength = static_cast<std::int16_t>(kTitleChars);
  OpenTwin(&TextTitlewin);

  while (ExitTextFlag != 1) {
    const InKey UserKey{TmenuGetKey(MenuX)};
    if (UserKey.i == 0) continue;
    if (UserKey.ch(0) != 0) {
      if (UserKey.ch(0) == pc::kAsciiEsc) {
        ExitTextFlag = 1;
        CloseHelpFile();
        TextTitlewin.WinText = nullptr;  // the title's buffer went with the help file
        // The title line goes first, in the reverse order of opening: its
        // covered area ends on cell (23, 80), which is the first cell of the
        // key bar's row, so closing it after the key bar would bring back a
        // cell of the key bar.
        CloseTwin(&TextTitlewin);
        CloseItemMis(MenuX);
        CloseTwin(&MenuX->MenuWin);
        ShowItemMis(&MyMenu);
        WinNo = 0;
      }
      continue;  // character keys never redraw
    }
    Scroll(UserKey.ch(1));
    UpdateWindow(&MenuX->MenuWin);
  }
  return 0;
}
