// languide-check [DIR]: lists what the viewer would do with the diskette in
// DIR (the current directory when none is given) that its author may not
// expect, one `FILE:LINE: message` line each.
//
// Exit status: 0 when nothing was found, 1 when something was, 2 when the
// folder cannot be read or the command line is wrong.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "check.h"

namespace {

constexpr int kClean = 0;
constexpr int kFound = 1;
constexpr int kCannotRead = 2;

constexpr const char* kUsage =
    "usage: languide-check [DIR]\n"
    "Lists what languide would show otherwise than the author of the diskette in DIR\n"
    "(the current directory by default) may expect, as FILE:LINE: message lines.\n"
    "Exit status: 0 nothing found, 1 something found, 2 DIR cannot be read.\n";

// The viewer reads its files from the current directory: so does the check.
bool EnterFolder(const char* folder) {
  DIR* dir = opendir(folder);
  if (dir == nullptr || chdir(folder) != 0) {
    const int error = errno;
    if (dir != nullptr) closedir(dir);
    std::fprintf(stderr, "languide-check: %s: %s\n", folder, std::strerror(error));
    return false;
  }
  closedir(dir);
  return true;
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
  const std::vector<check::Finding> findings = check::CheckDiskette();
  for (const check::Finding& finding : findings) {
    std::printf("%s%s:%d: %s\n", prefix.c_str(), finding.file.c_str(),
                static_cast<int>(finding.line), finding.message.c_str());
  }
  return findings.empty() ? kClean : kFound;
}
