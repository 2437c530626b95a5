// Archives on a POSIX host, through libarchive (archive.cpp): every format
// it reads, and the members of zip archives packed by any method it knows.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "diskette/diskette.h"
#include "diskette/held.h"

namespace pc::diskette {

// Where a source's bytes lie: a file open as `fd` (read from its start,
// left open), or memory (an archive held inside another, held.h's
// TakeNested), `size` bytes either way.
struct Place {
  int fd;
  const std::uint8_t* memory;
  std::uint64_t size;
};
// Reads `out.size()` bytes of the place from `offset`, or fails.
bool ReadAt(const Place& place, std::uint64_t offset, std::span<std::uint8_t> out);

// Reads the archive at `place`, named `path` in messages, into the diskette
// held (held.h): its files listed, the diskette chosen, its files read.
// kUnreadable also when it holds no diskette. Memory stays the caller's and
// readable until it returns.
Opening ReadArchive(const Place& place, const std::string& path);
// What every archive read from here on decompresses to is counted against
// one cap, those held inside it too: called as a source's opening begins.
void StartDecompressing();

// Unpacks what a zip's opening asks for from the archive open as `fd`:
// true when `ask.out` holds ask.size bytes of the member unpacked. Where the
// archive lies in memory (ask.packed), its bytes are read from there.
bool Unpack(int fd, const Ask& ask);

}  // namespace pc::diskette
