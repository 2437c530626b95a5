// Archives on a POSIX host, through libarchive (archive.cpp): every format
// it reads, and the members of zip archives packed by any method it knows.
#pragma once

#include <string>

#include "diskette/diskette.h"
#include "diskette/held.h"

namespace pc::diskette {

// Reads the archive open as `fd` (a regular file, read from its start, left
// open), named `path` in messages, into the diskette held (held.h): its
// files listed, the diskette chosen, its files read. kUnreadable also when
// it holds no diskette.
Opening ReadArchive(int fd, const std::string& path);
// The same of an archive in memory (held inside another, held.h's
// TakeNested): `bytes` stay the caller's and readable until it returns.
Opening ReadArchive(const std::uint8_t* bytes, std::size_t size, const std::string& path);
// What every archive read from here on decompresses to is counted against
// one cap, those held inside it too: called as a source's opening begins.
void StartDecompressing();

// Unpacks what a zip's opening asks for from the archive open as `fd`:
// true when `ask.out` holds ask.size bytes of the member unpacked. Where the
// archive lies in memory (ask.packed), its bytes are read from there.
bool Unpack(int fd, const Ask& ask);

}  // namespace pc::diskette
