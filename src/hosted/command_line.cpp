#include "hosted/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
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
    "  --version      show the name and version and end\n";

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

std::string Usage(const Syntax& syntax) {
  return std::string(syntax.usage) + UsageEnd(syntax, RunningDirections(syntax));
}

// A path as one word of a shell's command line: as it is when no byte of it
// means anything to a shell, else in single quotes. Made printable first.
std::string ShellWord(std::string_view path) {
  const std::string shown = Printable(path);
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@%=";
  if (!shown.empty() && shown.find_first_not_of(kPlain) == std::string::npos) return shown;
  std::string quoted = "'";
  for (const char c : shown) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The start of the file that names the source tree beside `executable`;
// empty when there is none, or when it is not a regular file (a FIFO there
// would hold --help up).
std::string SourceTreeFile(const std::string& executable) {
  const std::string path = executable + std::string(kSourceTreeSuffix);
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (file < 0) return "";
  std::array<char, 4096> text{};
  struct stat status {};
  ssize_t length = 0;
  if (fstat(file, &status) == 0 && S_ISREG(status.st_mode)) length = read(file, text.data(), text.size());
  close(file);
  return length > 0 ? std::string(text.data(), static_cast<std::size_t>(length)) : "";
}

}  // namespace

Directions DirectionsOf(const Syntax& syntax, std::string_view executable, std::string_view source_tree) {
  const std::string_view tree = source_tree.substr(0, source_tree.find('\n'));
  const std::string program(syntax.program);
  if (executable.empty() || tree.empty() || tree[0] != '/') {
    return {program + " " + ShellWord(kExampleDiskette), "man " + program};
  }
  const std::string folder = std::string(tree) + (tree.back() == '/' ? "" : "/");
  return {ShellWord(executable) + " " + ShellWord(folder + "examples"),
          "man " + ShellWord(folder + "doc/" + program + ".1")};
}

Directions RunningDirections(const Syntax& syntax) {
  std::string executable(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", executable.data(), executable.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= executable.size()) {
    return DirectionsOf(syntax, "", "");
  }
  executable.resize(static_cast<std::size_t>(length));
  return DirectionsOf(syntax, executable, SourceTreeFile(executable));
}

std::string UsageEnd(const Syntax& syntax, const Directions& directions) {
  const std::string example =
      &syntax == &kViewer ? "The example diskette: " + directions.example_diskette + "\n" : "";
  return example + "The manual: " + directions.manual + "\n";
}

int Answer(const Syntax& syntax, const CommandLine& line) {
  switch (line.action) {
    case Action::kHelp: return PrintAll(syntax, Usage(syntax));
    case Action::kVersion: return PrintAll(syntax, VersionText(syntax));
    case Action::kUsageError:
      Complain(syntax, line.problem);
      Print(stderr, Usage(syntax));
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
