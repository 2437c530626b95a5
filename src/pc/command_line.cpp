#include "command_line.h"

#include <cstdio>
#include <utility>

#include "printable.h"

namespace pc::command_line {

const std::string_view kVersion = LANGUIDE_VERSION;
const std::string_view kExampleDiskette = LANGUIDE_EXAMPLES;

namespace {

const std::string_view kViewerUsage =
    "usage: languide [--] [DIR]\n"
    "   or: languide --help | --version\n"
    "Shows the help files of the driver diskette in the folder DIR (the current\n"
    "folder when none is given) on a terminal of 80 x 25 or larger.\n"
    "  --help     show this text and end\n"
    "  --version  show the name and version and end\n"
    "The example diskette: languide " LANGUIDE_EXAMPLES "\n"
    "The manual: man languide\n";

CommandLine UsageError(std::string problem) { return {Action::kUsageError, nullptr, {}, std::move(problem)}; }

void Print(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

// The option of `syntax` that `argument` names, with the value written after
// its `=`; false when it names none.
bool FindOption(const Syntax& syntax, std::string_view argument, std::size_t& option,
                std::string_view& inline_value, bool& has_inline_value) {
  const std::size_t equals = argument.find('=');
  const std::string_view name = argument.substr(0, equals);
  for (option = 0; option < syntax.options.size(); ++option) {
    if (syntax.options[option].name != name) continue;
    has_inline_value = equals != std::string_view::npos;
    if (has_inline_value) inline_value = argument.substr(equals + 1);
    return true;
  }
  return false;
}

}  // namespace

const Syntax kViewer = {"languide", kViewerUsage, "folder", {}};

CommandLine ParseCommandLine(const Syntax& syntax, int count, const char* const* arguments) {
  CommandLine line = {Action::kRun, nullptr, {}, ""};
  std::vector<const char*> operands;
  bool options = true;  // until "--"
  for (int k = 1; k < count; ++k) {
    const std::string_view argument = arguments[k];
    std::size_t option = 0;
    std::string_view inline_value;
    bool has_inline_value = false;
    if (!options || argument.size() < 2 || argument[0] != '-') {
      operands.push_back(arguments[k]);
    } else if (argument == "--") {
      options = false;
    } else if (argument == "--help") {
      return {Action::kHelp, nullptr, {}, ""};
    } else if (argument == "--version") {
      return {Action::kVersion, nullptr, {}, ""};
    } else if (!FindOption(syntax, argument, option, inline_value, has_inline_value)) {
      return UsageError("unknown option '" + Printable(argument) + "'");
    } else if (!syntax.options[option].takes_value) {
      if (has_inline_value) return UsageError("the option '" + Printable(syntax.options[option].name) +
                                              "' takes no value");
      line.given.push_back({option, nullptr});
    } else if (has_inline_value) {
      // The value is the rest of the argument, which stays alive as long as the arguments do.
      line.given.push_back({option, arguments[k] + (inline_value.data() - argument.data())});
    } else if (k + 1 < count) {
      line.given.push_back({option, arguments[++k]});
    } else {
      return UsageError("the option '" + Printable(argument) + "' needs a value");
    }
  }
  if (operands.size() > 1) {
    return UsageError("one " + std::string(syntax.operand) + " at most, not " +
                      std::to_string(operands.size()));
  }
  if (!operands.empty()) line.operand = operands[0];
  return line;
}

std::string VersionText(const Syntax& syntax) {
  return std::string(syntax.program) + " " + std::string(kVersion) + "\n";
}

int Answer(const Syntax& syntax, const CommandLine& line) {
  switch (line.action) {
    case Action::kHelp: Print(stdout, syntax.usage); return 0;
    case Action::kVersion: Print(stdout, VersionText(syntax)); return 0;
    case Action::kUsageError:
      Complain(syntax, line.problem);
      Print(stderr, syntax.usage);
      return kUsageStatus;
    case Action::kRun: break;
  }
  return -1;
}

void Complain(const Syntax& syntax, std::string_view text) {
  Print(stderr, std::string(syntax.program) + ": " + std::string(text) + "\n");
}

}  // namespace pc::command_line
