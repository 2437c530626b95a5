// A folder diskette's files on a POSIX host: how they are opened within the
// folder, and how their mapped bytes are kept safe when another program cuts
// a file short (folder_files.cpp, mapped_files.cpp).
#pragma once

#include <string>

namespace pc::diskette {

// Whether MapFile maps files: off until a program turns it on, as the
// viewer's terminal backend does once its own crash handlers are in place,
// and the tests. Turned on the first time, it installs the SIGBUS handler
// that mends a mapped file cut short (mapped_files.cpp), in front of the
// handler there was.
void SetFileMapping(bool on);
// What that handler does for a kernel's bus error at `address`: when it lies
// in a mapped file, the rest of that file's mapping from the page of
// `address` on reads as a page of 1Ah bytes and zeros from now on, and true;
// else false. Safe in a signal handler.
bool MendFileFault(const void* address);

// The very file that a descriptor without access (O_PATH) reached, opened
// for reading with `flags` added, through /proc/self/fd: whatever its name
// leads to by now, the file that was looked at is the one opened. A
// descriptor, or -1 with errno set; `reached` stays open.
int OpenReachedFile(int reached, int flags);
// Why this system cannot open a diskette's files as they must be opened,
// within the folder by the kernel (openat2, Linux 5.6 or later) and through
// /proc; empty when it can. Without either, every file would count as one
// that cannot be opened, which would send a user looking for a fault in the
// diskette.
std::string FileOpeningProblem();

}  // namespace pc::diskette
