// The application's flow: start-up, the main menu loop, the help viewer
// loop, and the ways out.
#pragma once

#include <cstdint>

// The program's entry operation; the process's main() only calls it.
// Returns the exit status.
int LanguideMain();

// Fatal error 1 to 5: shows the cursor, blanks the screen (not for 1),
// writes the error's message to standard output and ends the process with
// the code as status.
[[noreturn]] void Quit(std::int16_t Error);
// Memory for a line, a viewport or the title that cannot be had: the
// screen given back, a message, and kOutOfMemoryStatus.
inline constexpr int kOutOfMemoryStatus = 6;
[[noreturn]] void QuitOutOfMemory();
// The quiet end from the start-up box: cursor, blank screen, status 0.
[[noreturn]] void ExitToDos();

int ProcessMenuText();
int ShowHelpFile(struct TmenuStruct* MenuX);

// Every global of the system back to the start of a run, all memory that
// the run held released and its files closed.
void ResetProgramState();
