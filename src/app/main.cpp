// The program on a POSIX host: the command line, then the system's own
// entry. Everything here happens before the terminal is touched.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/app.h"
#include "pc/command_line.h"
#include "pc/pc.h"
#include "pc/printable.h"

namespace {

using namespace pc::command_line;

void Print(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

// The viewer reads its files from the current folder, so DIR is entered as
// though the program had been started there.
bool EnterFolder(const char* folder) {
  if (chdir(folder) == 0) return true;
  const std::string line = "languide: cannot enter the folder '" + pc::Printable(folder) +
                           "': " + std::strerror(errno) + "\n";
  Print(stderr, line);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  switch (line.action) {
    case Action::kHelp: Print(stdout, kUsage); return 0;
    case Action::kVersion: Print(stdout, kVersionText); return 0;
    case Action::kUsageError:
      Print(stderr, "languide: " + line.problem + "\n");
      Print(stderr, kUsage);
      return kUsageStatus;
    case Action::kRun:
      if (line.folder != nullptr && !EnterFolder(line.folder)) return kUsageStatus;
      break;
  }
  // Every end of the process passes through the platform, which gives the
  // terminal back first.
  pc::EndProcess(LanguideMain());
}
