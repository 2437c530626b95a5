// Files on a POSIX host: DOS names matched to host names (names.h), and only
// regular files opened, for reading. Nothing that a name says can make the
// program do more than read a regular file: a directory, a FIFO or a device
// counts as a file that cannot be opened and is not opened at all.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "names.h"
#include "pc.h"

namespace {

bool IsRegularFile(const struct stat& status) { return S_ISREG(status.st_mode); }

// The name as it stands, `\` read as `/`: the exact match of every part,
// found without reading a directory (and in one that may not be listed).
std::string ExactPath(const char* name) {
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::optional<std::string> FindFile(const char* name) {
  const std::string exact = ExactPath(name);
  struct stat status {};
  if (stat(exact.c_str(), &status) == 0 && IsRegularFile(status)) return exact;
  return pc::names::HostPath(name, pc::names::ListHostDirectory);
}

}  // namespace

namespace pc {

std::vector<std::string> names::ListHostDirectory(const std::string& directory) {
  std::vector<std::string> entries;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return entries;
  while (const dirent* entry = readdir(dir)) entries.emplace_back(entry->d_name);
  closedir(dir);
  return entries;
}

File OpenFile(const char* name) {
  if (name == nullptr) return kNoFile;
  const std::optional<std::string> path = FindFile(name);
  if (!path) return kNoFile;
  // Looked at before opening, so that no device is ever opened; looked at
  // again once open, in case the name was replaced in between. O_NONBLOCK
  // keeps a FIFO put there meanwhile from blocking the open.
  struct stat status {};
  if (stat(path->c_str(), &status) != 0 || !IsRegularFile(status)) return kNoFile;
  const int fd = open(path->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return kNoFile;
  if (fstat(fd, &status) != 0 || !IsRegularFile(status)) {
    close(fd);
    return kNoFile;
  }
  return fd;
}

std::int32_t ReadFile(File file, std::uint8_t* buffer, std::int32_t size) {
  if (file < 0 || size <= 0) return 0;
  for (;;) {
    const ssize_t got = read(file, buffer, static_cast<std::size_t>(size));
    if (got >= 0) return static_cast<std::int32_t>(got);
    if (errno != EINTR) return 0;  // a read error ends the file
  }
}

void CloseFile(File file) {
  if (file >= 0) close(file);
}

}  // namespace pc
