#include "command_line.h"

#include <utility>
#include <vector>

#include "printable.h"

namespace pc::command_line {

const std::string_view kUsage =
    "usage: languide [DIR]\n"
    "Shows the help files of the driver diskette in the folder DIR (the current\n"
    "folder when none is given) on a terminal of 80 x 25 or larger.\n"
    "  --help     show this text and end\n"
    "  --version  show the name and version and end\n";

const std::string_view kVersionText = "languide " LANGUIDE_VERSION "\n";

namespace {

CommandLine UsageError(std::string problem) { return {Action::kUsageError, nullptr, std::move(problem)}; }

}  // namespace

CommandLine ParseCommandLine(int count, const char* const* arguments) {
  std::vector<const char*> folders;
  bool options = true;  // until "--"
  for (int k = 1; k < count; ++k) {
    const std::string_view argument = arguments[k];
    if (options && argument == "--") {
      options = false;
    } else if (options && argument == "--help") {
      return {Action::kHelp, nullptr, ""};
    } else if (options && argument == "--version") {
      return {Action::kVersion, nullptr, ""};
    } else if (options && argument.size() > 1 && argument[0] == '-') {
      return UsageError("unknown option '" + Printable(argument) + "'");
    } else {
      folders.push_back(arguments[k]);
    }
  }
  if (folders.size() > 1) return UsageError("one folder at most, not " + std::to_string(folders.size()));
  return {Action::kRun, folders.empty() ? nullptr : folders[0], ""};
}

}  // namespace pc::command_line
