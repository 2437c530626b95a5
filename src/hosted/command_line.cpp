#include "hosted/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "charset/code_pages.h"

#include "charset/printable.h"

namespace pc::command_line {

const std::string_view kVersion = LANGUIDE_VERSION;
const std::string_view kExampleDiskette = LANGUIDE_EXAMPLES;

namespace {

const std::string_view kViewerUsage =
    "usage: languide [--codepage N] [--] [SOURCE]\n"
    "   or: languide [--codepage N] --list [SOURCE]\n"
    "   or: languide [--codepage N] --print ENTRY [SOURCE]\n"
    "   or: languide --help | --version\n"
    "Shows the help files of the driver diskette in SOURCE on a terminal of 80 x 25\n"
    "or larger. SOURCE is a folder (the current folder when none is given), a\n"
    "diskette image (languide DISK1.IMG) or an archive (languide DRIVER.ZIP).\n"
    "  --codepage N   show the diskette's text in DOS code page N, one of 437 (the\n"
    "                 default), 737, 775, 850, 852, 855, 857, 860, 861, 862, 863,\n"
    "                 865, 866, 869; or set LANGUIDE_CODEPAGE=N\n"
    "  --list         print the main menu's entries, numbered from 1, and end\n"
    "  --print ENTRY  print the help file of entry number ENTRY and end\n"
    "  --help         show this text and end\n"
    "  --version      show the name and version and end\n"
    "The example diskette: languide " LANGUIDE_EXAMPLES "\n"
    "The manual: man languide\n";

// The viewer's own options, in the order of ViewerOption.
constexpr Option kViewerOptions[] = {{"--codepage", true}, {"--list", false}, {"--print", true}};
enum ViewerOption : std::size_t { kCodePageOption, kListOption, kPrintOption };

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

const Syntax kViewer = {"languide", kViewerUsage, "folder", kViewerOptions};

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

int FinishStandardOutput(const Syntax& syntax, std::FILE* out) {
  if (std::fflush(out) == 0 && std::ferror(out) == 0) return 0;
  Complain(syntax, std::string("cannot write standard output: ") + std::strerror(errno));
  return kUsageStatus;
}

namespace {

// The usage or the version on standard output.
int PrintAll(const Syntax& syntax, std::string_view text) {
  Print(stdout, text);
  return FinishStandardOutput(syntax, stdout);
}

}  // namespace

int Answer(const Syntax& syntax, const CommandLine& line) {
  switch (line.action) {
    case Action::kHelp: return PrintAll(syntax, syntax.usage);
    case Action::kVersion: return PrintAll(syntax, VersionText(syntax));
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

namespace {

// A number written in decimal digits alone, at most nine of them; -1 for
// anything else.
std::int64_t DecimalNumber(std::string_view text) {
  if (text.empty() || text.size() > 9) return -1;
  std::int64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The code page that `text` names; empty `problem` when it is a known one.
std::uint16_t CodePageOf(std::string_view text, std::string_view where, std::string& problem) {
  const std::int64_t number = DecimalNumber(text);
  if (number >= 0 && code_pages::GlyphsOf(number).has_value()) return static_cast<std::uint16_t>(number);
  problem = std::string(where) + "unknown code page '" + Printable(text) +
            "'; known: " + code_pages::KnownCodePages();
  return code_pages::kPcCodePage;
}

}  // namespace

ViewerRequest ReadViewerRequest(const CommandLine& line, const char* code_page_variable) {
  ViewerRequest request = {Mode::kView, 0, code_pages::kPcCodePage, ""};
  const char* code_page = nullptr;
  bool listed = false;
  const char* printed = nullptr;
  for (const Given& given : line.given) {
    if (given.option == kCodePageOption) code_page = given.value;
    if (given.option == kListOption) listed = true;
    if (given.option == kPrintOption) printed = given.value;
  }
  if (listed && printed != nullptr) {
    request.problem = "--list and --print cannot be given together";
    return request;
  }
  if (listed) request.mode = Mode::kList;
  if (printed != nullptr) {
    request.mode = Mode::kPrint;
    request.entry = DecimalNumber(printed);
    if (request.entry < 1) {
      request.problem = "--print takes the number of a main menu entry, from 1, not '" +
                        Printable(printed) + "'";
      return request;
    }
  }
  if (code_page != nullptr) {
    request.code_page = CodePageOf(code_page, "--codepage: ", request.problem);
  } else if (code_page_variable != nullptr && *code_page_variable != '\0') {
    request.code_page = CodePageOf(code_page_variable, "LANGUIDE_CODEPAGE: ", request.problem);
  }
  return request;
}

}  // namespace pc::command_line
