// languide-check [DIR]: lists what the viewer would do with the diskette in
// DIR (the current directory when none is given) that its author may not
// expect, one `FILE:LINE: message` line each.
//
// Exit status: 0 when nothing was found, 1 when something was, 2 when the
// folder cannot be entered, a file cannot be read to its end, memory runs
// out, the output cannot be written or the command line is wrong.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "check.h"
#include "pc/printable.h"

namespace {

constexpr int kClean = 0;
constexpr int kFound = 1;
constexpr int kCannotRead = 2;

constexpr const char* kUsage =
    "usage: languide-check [DIR]\n"
    "Lists what languide would show otherwise than the author of the diskette in DIR\n"
    "(the current directory by default) may expect, as FILE:LINE: message lines.\n"
    "Exit status: 0 nothing found, 1 something found, 2 the check could not be done.\n";

void Fail(std::string_view what) {
  std::fprintf(stderr, "languide-check: %s\n", std::string(what).c_str());
}

// The viewer reads its files from the current directory: so does the check.
// A folder that may be entered but not listed is checked too: the viewer
// finds its files by their exact names.
bool EnterFolder(const char* folder) {
  if (chdir(folder) != 0) {
    Fail(pc::Printable(folder) + ": " + std::strerror(errno));
    return false;
  }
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
  if (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
    std::fputs(kUsage, stdout);
    return kClean;
  }
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fputs(kUsage, stderr);
    return kCannotRead;
  }
  std::string prefix;
  if (argc == 2) {
    if (!EnterFolder(argv[1])) return kCannotRead;
    prefix = argv[1];
    if (prefix.back() != '/') prefix += '/';
  }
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
