// The application's flow: start-up, the main menu loop, the help viewer
// loop. The ways out are the screen's (screen/screen.h).
#pragma once

#include <cstdint>

// The program's entry operation; the process's main() only calls it.
// Returns the exit status.
int LanguideMain();

// The main menu: loads MAINMENU.TXT, then moves the bar, opens the viewer
// on Enter and asks on Esc, until the exit question is answered Yes.
int ProcessMenuText();
// The main menu's selected entry (from 0) and how many it has, for a
// platform that says them in words (the page's screen reader view).
struct MenuPlace {
  std::int32_t entry;
  std::int32_t entries;
};
MenuPlace SelectedMenuEntry();
// The viewer: the selected entry's help file in MenuX's window, scrolled
// until Esc, which closes it and gives the main menu its key bar back.
int ShowHelpFile(struct TmenuStruct* MenuX);

// Every global of the system back to the start of a run, all memory that
// the run held released and its files closed.
void ResetProgramState();
