// Inside the diskette source (diskette.h): bytes held from the counted
// heap, and the reading of archives (archive.cpp) that fills them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "diskette/diskette.h"

namespace pc::diskette {

// Bytes from the counted heap (pc::Allocate), grown as they come, with
// kFileSlack zeros after them; released with this.
class HeldBytes {
 public:
  HeldBytes() = default;
  ~HeldBytes();
  HeldBytes(HeldBytes&& other) noexcept;
  HeldBytes& operator=(HeldBytes&& other) noexcept;
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;

  // Room for `size` bytes in all, the slack after them; false when the
  // budget does not have it.
  bool Reserve(std::size_t size);
  bool Append(const void* data, std::size_t size);
  // `size` bytes more, for the caller to fill; null when the budget does not
  // have them.
  std::uint8_t* Extend(std::size_t size);
  Bytes View() const;
  std::size_t Size() const { return size_; }
  const std::uint8_t* Data() const { return bytes_; }

 private:
  std::uint8_t* bytes_ = nullptr;  // size_ bytes, then zeros to capacity_ + kFileSlack
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// What an archive gives: its diskette's files by path (relative to the
// diskette's folder, `/` between folders), or the image it holds.
struct ArchiveDiskette {
  std::map<std::string, HeldBytes> files;
  HeldBytes image;   // when the diskette is an image in the archive
  bool is_image = false;
  std::string inner;                // Description::inner
  std::vector<std::string> others;  // Description::others
};

// Reads the archive open as `fd` (a regular file, read from its start, left
// open), named `path` in messages; kUnreadable also when it holds no
// diskette.
Opening ReadArchive(int fd, const std::string& path, ArchiveDiskette& diskette);

// True when `image` is a FAT volume whose root holds a MAINMENU.TXT file.
bool ImageHoldsDiskette(const HeldBytes& image);

// True when the bytes start as a FAT volume's boot sector does (the rest
// of the volume may be missing).
bool LooksLikeImage(const std::uint8_t* bytes, std::size_t size);

// The platform's files (pc.h) on the diskette in memory, for
// posix_files.cpp: handles of their own, far above any descriptor.
File OpenInMemory(const char* name);
bool IsInMemory(File file);
std::int32_t ReadInMemory(File file, std::uint8_t* buffer, std::int32_t size);
FileBytes MapInMemory(File file);
void CloseInMemory(File file);

}  // namespace pc::diskette
