// The application's flow: start-up, the main menu loop, the help viewer
// loop. The ways out are the screen's (screen/screen.h).
#pragma once

#include <cstdint>

// The program's entry operation; the process's main() only calls it.
// Returns the exit status.
int LanguideMain();

int ProcessMenuText();
int ShowHelpFile(struct TmenuStruct* MenuX);

// Every global of the system back to the start of a run, all memory that
// the run held released and its files closed.
void ResetProgramState();
