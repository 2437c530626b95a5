// Files on a POSIX host: DOS names matched to host names (names.h), and only
// regular files opened, for reading. Nothing that a name says can make the
// program do more than read a regular file: a directory, a FIFO or a device
// counts as a file that cannot be opened and is not opened at all.
//
// A help file is mapped whole where mapping is turned on: its pages are the
// system's file cache, shared, so that even a long file costs no memory of
// the program's own and no copy. A file cut short by another program while
// mapped would fault where the pages went; the faulting page and the rest of
// that mapping are then replaced by zeros, so the text shows zeros there.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>

#include "hosted.h"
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

// A file's mapping: the file's bytes, then zeros up to `length` (at least
// kFileSlack of them). Read by MendFileFault in a signal handler, hence the
// atomics; `length` 0 marks a free record.
struct Mapping {
  std::atomic<std::uintptr_t> start;
  std::atomic<std::size_t> length;
};
// More than the viewer ever holds at once (the main menu, a help file and
// FILEPATH.LST).
std::array<Mapping, 8> mappings{};
bool mapping_on = false;

// Read once, before any mapping, so that MendFileFault needs no call.
const std::size_t page_size = [] {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
}();

std::size_t RoundUp(std::size_t bytes, std::size_t page) { return (bytes + page - 1) / page * page; }

}  // namespace

namespace pc {

void hosted::SetFileMapping(bool on) { mapping_on = on; }

bool hosted::MendFileFault(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  for (const Mapping& mapping : mappings) {
    const std::uintptr_t start = mapping.start.load();
    const std::size_t length = mapping.length.load();
    if (length == 0 || at < start || at - start >= length) continue;
    const std::uintptr_t page = at / page_size * page_size;
    void* const zeros = mmap(reinterpret_cast<void*>(page), start + length - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    return zeros != MAP_FAILED;
  }
  return false;
}

FileBytes MapFile(File file) {
  struct stat status {};
  if (!mapping_on || file < 0 || fstat(file, &status) != 0 || !IsRegularFile(status) ||
      status.st_size <= 0 || status.st_size > INT32_MAX - kFileSlack) {
    return {nullptr, 0};
  }
  Mapping* free = nullptr;
  for (Mapping& mapping : mappings) {
    if (mapping.length.load() == 0) free = &mapping;
  }
  if (free == nullptr) return {nullptr, 0};
  // Zeros first, the file over their front: the zeros after the file's last
  // page stay.
  const auto size = static_cast<std::size_t>(status.st_size);
  const std::size_t length = RoundUp(size, page_size) + RoundUp(kFileSlack, page_size);
  void* const area = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return {nullptr, 0};
  if (mmap(area, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, file, 0) == MAP_FAILED) {
    munmap(area, length);
    return {nullptr, 0};
  }
  free->start.store(reinterpret_cast<std::uintptr_t>(area));
  free->length.store(length);
  return {static_cast<const std::uint8_t*>(area), static_cast<std::int32_t>(size)};
}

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

void UnmapFile(FileBytes mapped) {
  if (mapped.bytes == nullptr) return;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped.bytes);
  for (Mapping& mapping : mappings) {
    const std::size_t length = mapping.length.load();
    if (length == 0 || mapping.start.load() != start) continue;
    mapping.length.store(0);
    munmap(reinterpret_cast<void*>(start), length);
  }
}

void CloseFile(File file) {
  if (file >= 0) close(file);
}

}  // namespace pc
