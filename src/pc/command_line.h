// The command line of the program on a POSIX host: `languide [DIR]`,
// `--help`, `--version`. Pure functions of the arguments; main() acts on
// what they decide, before the terminal is touched. The DOS program takes
// no arguments.
#pragma once

#include <string>
#include <string_view>

namespace pc::command_line {

enum class Action {
  kRun,         // start the viewer, in `folder` when one is given
  kHelp,        // the usage on standard output, status 0
  kVersion,     // the name and version on standard output, status 0
  kUsageError,  // `problem`, then the usage on standard error, status 2
};

struct CommandLine {
  Action action;
  const char* folder;   // kRun: the diskette folder to enter; null for the current one
  std::string problem;  // kUsageError: what is wrong, one line without its line end
};

// The exit status of a wrong command line or a folder that cannot be entered.
inline constexpr int kUsageStatus = 2;

// What `--help` prints; the end of what a usage error prints.
extern const std::string_view kUsage;
// What `--version` prints.
extern const std::string_view kVersionText;

// `arguments` as main() receives them, the program's name first. An argument
// that `problem` names is made printable (printable.h).
CommandLine ParseCommandLine(int count, const char* const* arguments);

}  // namespace pc::command_line
