// The command lines of the programs on a POSIX host (languide,
// languide-check), one convention for both: GNU long options, `--help` and
// `--version` in every program, `--` ends the options, one operand at most;
// anything else is a usage error: a line saying what is wrong, then the
// usage, on standard error, and status 2, before anything else is done.
// The parsing is a pure function of the arguments; main() acts on what it
// decides. The DOS program takes no arguments.
//
// A program's own options are a table (Syntax::options): an option that
// takes a value is written `--name VALUE` or `--name=VALUE`; the parse gives
// back which options were given, in order, for the program to act on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc::command_line {

// One option of a program's own, beside --help and --version.
struct Option {
  std::string_view name;  // as written, with its dashes: "--codepage"
  bool takes_value;       // followed by a value: "--codepage 850", "--codepage=850"
};

// What a program's command line may hold.
struct Syntax {
  std::string_view program;          // the program's name, the first word of its messages
  std::string_view usage;            // what --help prints, before UsageEnd; the end of a usage error
  std::string_view operand;          // what the operand is, for messages: "folder"
  std::span<const Option> options;   // the program's own options
  bool names_example;                // whether its usage ends by naming the example diskette
};

enum class Action {
  kRun,         // the program's work, on `operand` when one is given
  kHelp,        // the usage on standard output, status 0
  kVersion,     // the name and version on standard output, status 0
  kUsageError,  // `problem`, then the usage on standard error, status 2
};

// An option given: its place in Syntax::options, and its value.
struct Given {
  std::size_t option;  // index into Syntax::options
  const char* value;   // for an option that takes one; else null
};

struct CommandLine {
  Action action;
  const char* operand;       // kRun: the operand; null when none is given
  std::vector<Given> given;  // kRun: the program's own options, in the order given
  std::string problem;       // kUsageError: what is wrong, one line without its line end
};

// The exit status of a wrong command line or an operand that cannot be used.
inline constexpr int kUsageStatus = 2;

// The version of every program of the project, the same in its package and
// its manuals and the title bar: "1.00" (the top entry of debian/changelog).
extern const std::string_view kVersion;

// Where the package installs the example diskette: a folder to name on the
// command line.
extern const std::string_view kExampleDiskette;

// How the user of the program that runs reaches the example diskette and
// the manual: commands to type, which --help and the viewer's note on a
// diskette not found give. Run from its build tree, a program names those
// of the source tree it was built from: the build tree holds, beside each
// program, a file of the program's name and ".source-tree" whose first
// line is that source tree's folder (src/CMakeLists.txt writes it).
// Nothing installs that file, so an installed program names the installed
// ones, and no installed file holds a path of the build.
struct Directions {
  std::string example_diskette;  // "languide /usr/share/doc/languide/examples"
  std::string manual;            // "man languide"
};

// The file beside a program's executable that names its source tree.
inline constexpr std::string_view kSourceTreeSuffix = ".source-tree";

// The directions of the program of `syntax` whose executable is
// `executable` (its real path), with `source_tree` the text of the file
// beside it: empty when there is none, and counted as none unless its first
// line is an absolute path. A path that a shell would split is quoted.
Directions DirectionsOf(const Syntax& syntax, std::string_view executable, std::string_view source_tree);

// The directions of the program that runs, from /proc/self/exe and the
// file beside it.
Directions RunningDirections(const Syntax& syntax);

// The lines that end the usage, after Syntax::usage: the viewer's example
// diskette, and the program's manual.
std::string UsageEnd(const Syntax& syntax, const Directions& directions);

// `arguments` as main() receives them, the program's name first. An argument
// that `problem` names is made printable (printable.h).
CommandLine ParseCommandLine(const Syntax& syntax, int count, const char* const* arguments);

// What --version prints: "languide-check 1.00\n".
std::string VersionText(const Syntax& syntax);

// Acts on kHelp, kVersion and kUsageError as every program does (the text
// on its stream) and gives the exit status; -1 for kRun, which is the
// program's own.
int Answer(const Syntax& syntax, const CommandLine& line);

// A message of the program's own on standard error: "PROGRAM: TEXT\n". The
// text is written as it is: what it quotes is made printable first.
void Complain(const Syntax& syntax, std::string_view text);

// The end of what a program writes on standard output (`out`, which a test
// may put in its place): 0 once all of it is written, else a message and
// kUsageStatus (a full disk, a closed pipe).
int FinishStandardOutput(const Syntax& syntax, std::FILE* out);

}  // namespace pc::command_line
