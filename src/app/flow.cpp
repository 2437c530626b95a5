// Start-up and the normal end.
#include "app/app.h"
#include "menu/menu.h"
#include "pc/pc.h"
#include "screen/screen.h"
#include "text/text.h"

int LanguideMain() {
  const int Vmode = VideoMode();
  if (Vmode != 2 && Vmode != 3 && Vmode != 7) Quit(1);
  VideoStart = Vmode == 7 ? pc::kMonoSegment : pc::kColourSegment;
  Video = Vmode == 7 ? 0 : 1;
  pc::SelectTextMemory(VideoStart);
  HideCursor();
  SetScreen();
  OpenTwin(&TitleWin);
  SetCopyRight();
  ProcessMenuText();
  ShowCursor();
  RestoreScreen();
  return 0;
}

void ResetProgramState() {
  ResetPanes();
  ResetMenus();
  ResetWindows();
  Video = 0;
  VideoStart = 0;
}
