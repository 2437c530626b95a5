// Files on a POSIX host: DOS names matched to host names (names.h), and only
// regular files on the diskette opened, for reading (or, when the diskette
// is an image or an archive, its files in memory: diskette.h). Nothing that a name
// says can make the program do more than read a regular file that lies in
// the diskette's folder (the current directory):
//   - every path is resolved by the kernel within that folder (openat2,
//     RESOLVE_BENEATH): an absolute link, or `..` above the folder, fails;
//   - a file is first reached without being opened (O_PATH), its type looked
//     at on that descriptor, and only a regular file is then opened, through
//     the descriptor itself, so a name swapped meanwhile for a link to a
//     device, a FIFO or a socket changes nothing: those are never opened.
// Mapping a file whole is mapped_files.cpp's.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "diskette/diskette.h"
#include "diskette/held.h"
#include "diskette/host_files.h"
#include "diskette/names.h"
#include "pc/pc.h"

namespace {

bool IsRegularFile(const struct stat& status) { return S_ISREG(status.st_mode); }

// `path` from the diskette's folder, resolved within it: a descriptor, or -1
// with errno (EXDEV when the path or a link on it leads out).
int OpenOnDiskette(const char* path, std::uint64_t flags) {
  open_how how{};
  how.flags = flags | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    const long fd = syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != EINTR && errno != EAGAIN) return -1;
  }
}

// The regular file that a descriptor without access (O_PATH) stands for,
// opened for reading through that descriptor, which holds the very file
// that was looked at; kNoFile for anything else. Takes `reached`.
pc::File OpenReached(int reached) {
  if (reached < 0) return pc::kNoFile;
  struct stat status {};
  int fd = -1;
  if (fstat(reached, &status) == 0 && IsRegularFile(status)) {
    fd = pc::diskette::OpenReachedFile(reached, 0);
  }
  close(reached);
  return fd < 0 ? pc::kNoFile : fd;
}

// The name as it stands, `\` read as `/`: the exact match of every part,
// found without reading a directory (and in one that may not be listed).
std::string ExactPath(const char* name) {
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// The entries of an open directory; takes `fd`. A long listing acts on the
// signals and a lost terminal as a long load does.
std::vector<std::string> ListDescriptor(int fd) {
  std::vector<std::string> entries;
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr) {
    if (fd >= 0) close(fd);
    return entries;
  }
  constexpr std::size_t kEntriesBetweenChecks = 4096;
  while (const dirent* entry = readdir(dir)) {
    if (entries.size() % kEntriesBetweenChecks == kEntriesBetweenChecks - 1) pc::LoadProgress(1);
    entries.emplace_back(entry->d_name);
  }
  closedir(dir);
  return entries;
}

int OpenDirectory(const std::string& directory) {
  return OpenOnDiskette(directory.c_str(), O_RDONLY | O_DIRECTORY);
}

// A DOS name's file: its exact path first, else the matched one. Each
// directory is listed once however many parts (or links back to it) lead
// into it.
pc::File FindAndOpen(const char* name) {
  if (!pc::names::StaysOnDiskette(name)) return pc::kNoFile;
  const pc::File exact = OpenReached(OpenOnDiskette(ExactPath(name).c_str(), O_PATH));
  if (exact != pc::kNoFile) return exact;
  std::map<std::pair<dev_t, ino_t>, std::vector<std::string>> listed;
  const auto list = [&listed](const std::string& directory) {
    const int fd = OpenDirectory(directory);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
      if (fd >= 0) close(fd);
      return std::vector<std::string>{};
    }
    const auto [known, added] = listed.try_emplace({status.st_dev, status.st_ino});
    if (added) {
      known->second = ListDescriptor(fd);
    } else {
      close(fd);
    }
    return known->second;
  };
  const std::optional<std::string> path = pc::names::HostPath(name, list);
  if (!path) return pc::kNoFile;
  return OpenReached(OpenOnDiskette(path->c_str(), O_PATH));
}

}  // namespace

namespace pc {

int diskette::OpenReachedFile(int reached, int flags) {
  const std::string self = "/proc/self/fd/" + std::to_string(reached);
  return open(self.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | flags);
}

std::string diskette::FileOpeningProblem() {
  const std::string cannot = "cannot open files safely on this system: ";
  const int folder = OpenOnDiskette(".", O_PATH);
  if (folder < 0) {
    const int error = errno;
    if (error != ENOSYS && error != EPERM) return "";  // the folder's own fault, met later
    return cannot + "the kernel has no openat2 (Linux 5.6 or later has it): " +
           std::strerror(error);
  }
  const int opened = OpenReachedFile(folder, O_DIRECTORY);
  const int error = errno;
  close(folder);
  if (opened < 0) {
    return cannot + "a file cannot be opened through /proc/self/fd (" + std::strerror(error) +
           "): is /proc mounted?";
  }
  close(opened);
  return "";
}

std::vector<std::string> names::ListHostDirectory(const std::string& directory) {
  return ListDescriptor(OpenDirectory(directory));
}

names::Reach names::ReachOf(const std::string& path) {
  const int fd = OpenOnDiskette(path.c_str(), O_PATH);
  if (fd >= 0) {
    close(fd);
    return Reach::kInside;
  }
  return errno == EXDEV ? Reach::kOutside : Reach::kNone;
}

File OpenFile(const char* name) {
  if (name == nullptr || *name == '\0') return kNoFile;
  if (diskette::InMemory()) return diskette::OpenHeldFile(name);
  return FindAndOpen(name);
}

std::int32_t ReadFile(File file, std::uint8_t* buffer, std::int32_t size) {
  if (diskette::IsHeldFile(file)) return diskette::ReadHeldFile(file, buffer, size);
  if (file < 0 || size <= 0) return 0;
  for (;;) {
    const ssize_t got = read(file, buffer, static_cast<std::size_t>(size));
    if (got >= 0) return static_cast<std::int32_t>(got);
    if (errno != EINTR) return 0;  // a read error ends the file
  }
}

void CloseFile(File file) {
  if (diskette::IsHeldFile(file)) return diskette::CloseHeldFile(file);
  if (file >= 0) close(file);
}

}  // namespace pc
