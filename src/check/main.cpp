// languide-check [--diskette PATH] [--] [SOURCE]: lists what the viewer would do with the
// diskette in SOURCE (a folder, the current directory when none is given, an
// image or an archive) that its author may not expect, one
// `FILE:LINE: message` line each.
//
// Exit status: 0 when nothing was found, 1 when something was, 2 when the
// source cannot be opened, a file cannot be read to its end, memory runs
// out, the output cannot be written or the command line is wrong.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "charset/printable.h"
#include "check.h"
#include "diskette/diskette.h"
#include "hosted/command_line.h"

namespace {

constexpr int kClean = 0;
constexpr int kFound = 1;
constexpr int kCannotRead = 2;

constexpr std::string_view kUsage =
    "usage: languide-check [--diskette PATH] [--] [SOURCE]\n"
    "   or: languide-check --help | --version\n"
    "Lists what languide would show otherwise than the author of the diskette in\n"
    "SOURCE (a folder, the current one by default, a diskette image or an archive)\n"
    "may expect, as FILE:LINE: message lines.\n"
    "  --diskette PATH  check the diskette at PATH inside SOURCE, as languide opens it\n"
    "  --help     show this text and end\n"
    "  --version  show the name and version and end\n"
    "Exit status: 0 nothing found, 1 something found, 2 the check could not be done.\n";

constexpr pc::command_line::Option kCheckerOptions[] = {{"--diskette", true}};
const pc::command_line::Syntax kChecker = {"languide-check", kUsage, "folder", kCheckerOptions,
                                           false};

void Fail(std::string_view what) { pc::command_line::Complain(kChecker, what); }

// The diskette opened as the viewer opens it: a folder entered (one that
// may be entered but not listed is checked too: the viewer finds its files
// by their exact names), an image's or archive's files read into memory.
// The prefix of every finding's file: the source as given.
bool OpenSource(const char* source, const char* diskette, std::string& prefix) {
  const pc::diskette::Opening opening = pc::diskette::Open(source, diskette);
  if (opening.outcome == pc::diskette::Outcome::kUnreadable) {
    Fail(opening.problem);
    return false;
  }
  if (opening.outcome == pc::diskette::Outcome::kOutOfMemory) {
    Fail(opening.problem.empty() ? "not enough memory to hold the diskette's files"
                                 : opening.problem);
    return false;
  }
  if (source == nullptr) return true;
  prefix = source;
  if (prefix.back() != '/') prefix += '/';
  return true;
}

// Each finding printed as soon as it is made. False when the output could
// not be written.
bool Check(const std::string& prefix, std::int64_t& found) {
  found = check::CheckDiskette([&](const check::Finding& finding) {
    const std::string line = check::FindingLine(prefix, finding) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  });
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const pc::command_line::CommandLine line = pc::command_line::ParseCommandLine(kChecker, argc, argv);
  if (line.action != pc::command_line::Action::kRun) return pc::command_line::Answer(kChecker, line);
  std::string prefix;
  const char* diskette = nullptr;
  for (const pc::command_line::Given& given : line.given) diskette = given.value;
  if (!OpenSource(line.operand, diskette, prefix)) return kCannotRead;
  std::int64_t found = 0;
  try {
    if (!Check(prefix, found)) {
      Fail(std::string("standard output: ") + std::strerror(errno));
      return kCannotRead;
    }
  } catch (const check::CheckFailure& failure) {
    std::fflush(stdout);
    Fail(failure.message);
    return kCannotRead;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    Fail("not enough memory to go on");
    return kCannotRead;
  }
  return found == 0 ? kClean : kFound;
}
