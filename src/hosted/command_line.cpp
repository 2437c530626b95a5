/*
 * Turns the arguments of main() into a CommandLine, and answers the requests that end a program
 * before its own work starts. ParseCommandLine reads the arguments against the program's Syntax
 * and writes nothing; Answer then prints the help, the version or the complaint, and gives the
 * exit status. The help text ends with directions built from the path of the running executable
 * and the file beside it: RunningDirections fetches both, DirectionsOf turns them into commands to
 * type. No state is kept between calls.
 */
#include "hosted/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "charset/printable.h"

namespace pc::command_line {

const std::string_view kVersion = LANGUIDE_VERSION;
const std::string_view kExampleDiskette = LANGUIDE_EXAMPLES;

namespace {

CommandLine UsageError(std::string problem) { return {Action::kUsageError, nullptr, {}, std::move(problem)}; }

void Print(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

// The option of `syntax` that `argument` names, with the value written after
// its `=`; false when it names none.
bool FindOption(const Syntax& syntax, std::string_view argument, std::size_t& option,
                std::string_view& inline_value, bool& has_inline_value) {
  // For "--codepage=850", `equals` is 10: the name is the first 10 characters and the value "850"
  // starts at 11. Without a `=`, npos makes substr take the whole argument as the name.
  // "--codepage=" counts as having a value, an empty one.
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

CommandLine ParseCommandLine(const Syntax& syntax, int count, const char* const* arguments) {
  CommandLine line = {Action::kRun, nullptr, {}, ""};
  std::vector<const char*> operands;
  bool options = true;  // until "--"
  for (int k = 1; k < count; ++k) {
    const std::string_view argument = arguments[k];
    std::size_t option = 0;
    std::string_view inline_value;
    bool has_inline_value = false;
    // A lone "-" and an empty argument are operands, as is everything after "--".
    if (!options || argument.size() < 2 || argument[0] != '-') {
      operands.push_back(arguments[k]);
    } else if (argument == "--") {
      options = false;
    } else if (argument == "--help") {
      // Returns at once, so nothing after --help is checked; a wrong option before it has already
      // ended the parse as a usage error.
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
      // The next argument is the value whatever it looks like, even "--help" or "--"; moving `k`
      // on keeps it from being parsed again.
      line.given.push_back({option, arguments[++k]});
    } else {
      return UsageError("the option '" + Printable(argument) + "' needs a value");
    }
  }
  // Counted after the loop, so a wrong option is reported ahead of a surplus operand.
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
  // The flush brings out errors of bytes still buffered; ferror remembers a write that failed
  // earlier, which a later successful flush would not show.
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
  // Nothing can be escaped inside single quotes, so a quote in the path closes the word, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : shown) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The start of the file that names the source tree beside `executable`;
// empty when there is none, or when it is not a regular file (a FIFO there
// would hold --help up).
std::string SourceTreeFile(const std::string& executable) {
  const std::string path = executable + std::string(kSourceTreeSuffix);
  // O_NONBLOCK lets the open of a FIFO return without a writer, and O_NOCTTY keeps a terminal from
  // becoming the controlling one. The type is then checked on the open descriptor, so it is that
  // of the very file read.
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (file < 0) return "";
  std::array<char, 4096> text{};
  struct stat status {};
  ssize_t length = 0;
  // `length` stays 0 for anything but a regular file and is -1 when the read fails; both give the
  // empty string.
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
  // readlink cuts a long path without an error, so a result that fills the buffer may be
  // incomplete and counts as a failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= executable.size()) {
    return DirectionsOf(syntax, "", "");
  }
  executable.resize(static_cast<std::size_t>(length));
  return DirectionsOf(syntax, executable, SourceTreeFile(executable));
}

std::string UsageEnd(const Syntax& syntax, const Directions& directions) {
  const std::string example =
      syntax.names_example ? "The example diskette: " + directions.example_diskette + "\n" : "";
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
  // -1 cannot be taken for an exit status given above, which is 0 or kUsageStatus.
  return -1;
}

void Complain(const Syntax& syntax, std::string_view text) {
  Print(stderr, std::string(syntax.program) + ": " + std::string(text) + "\n");
}

}  // namespace pc::command_line
