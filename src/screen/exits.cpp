// The ways out: the fatal errors, the end for want of memory and the quiet
// end from the start-up box. Each gives the screen back first.
#include <string_view>

#include "pc/pc.h"
#include "screen/screen.h"

namespace {

// The message of each fatal error, written as it stands.
constexpr std::string_view kFatalMessages[] = {
    "",
    "\a\a\a incorrect video mode  !",
    " MAINMENU.TXT or FILEPATH.LST not found,\n"
    " Locate them In the same subdirectory with LANGUIDE.EXE !",
    " FILEPATH.LST not found,\n"
    " Create it corresponding to MAINMENU.TXT !",
    "\a\a\a Cannot Opend Window !",
    "\a\a\a Cannot Close a non-active window !",
};

constexpr std::string_view kOutOfMemoryMessage =
    " Not enough memory to hold the text !";

// A message and the line end after it, so that the shell's prompt starts on
// a line of its own (the platform writes each line end as its system does).
void WriteLine(std::string_view text) {
  pc::WriteStandardOutput(text.data(), static_cast<std::int32_t>(text.size()));
  pc::WriteStandardOutput("\n", 1);
}

// Cursor back, and the screen blanked once it has been taken over.
void GiveScreenBack() {
  ShowCursor();
  if (VideoStart != 0) RestoreScreen();
}

}  // namespace

void Quit(std::int16_t Error) {
  // Error 1 comes before the screen is taken over: it stays as it was.
  GiveScreenBack();
  if (Error >= 1 && Error <= 5) WriteLine(kFatalMessages[Error]);
  pc::EndProcess(Error);
}

std::string_view FatalMessage(std::int16_t Error) {
  if (Error == kOutOfMemoryStatus) return kOutOfMemoryMessage;
  return Error >= 1 && Error <= 5 ? kFatalMessages[Error] : std::string_view();
}

void QuitOutOfMemory() {
  GiveScreenBack();
  WriteLine(kOutOfMemoryMessage);
  pc::EndProcess(kOutOfMemoryStatus);
}

void ExitToDos() {
  GiveScreenBack();
  pc::EndProcess(0);
}
