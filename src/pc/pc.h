// The PC platform: the stand-in for the BIOS, the display adapter and DOS.
//
// The system's own code (app, screen, menu, text) reaches the machine only
// through these functions. Each backend provides all of them:
//   - the terminal backend (the real program on a POSIX terminal),
//   - the in-memory backend (tests; see memory.h),
//   - the DOS backend (the adapter's text memory and the BIOS).
// The declarations are freestanding: no exceptions, no C library types.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// Text memory: the 80 x 25 screen and, behind it in the same linear order,
// the cells up to row 25, column 80, where the shadows and save areas of
// windows on the last row or column fall. Cell (x, y) is cell x * 80 + y;
// its character byte lies at offset 2 * (x * 80 + y) and its attribute byte
// right after it.
inline constexpr std::int32_t kRows = 25;
inline constexpr std::int32_t kColumns = 80;
inline constexpr std::int32_t kCellCount = kRows * kColumns + kColumns + 1;
inline constexpr std::int32_t kByteCount = kCellCount * 2;

// Text memory segments of the two adapters.
inline constexpr std::uint16_t kColourSegment = 0xB800;
inline constexpr std::uint16_t kMonoSegment = 0xB000;

// What a read outside the cell memory gives: a blank cell.
inline constexpr std::uint8_t kBlankChar = 0x20;
inline constexpr std::uint8_t kBlankAttrib = 0x07;

// Video service (interrupt 10h).
std::uint8_t GetVideoMode();                                // function 0Fh
void SetCursorShape(std::uint8_t start, std::uint8_t end);  // function 01h

// Makes the text memory at `segment` (kColourSegment or kMonoSegment) the
// one that PeekVideo and PokeVideo reach.
void SelectTextMemory(std::uint16_t segment);

// One byte of text memory. Offsets outside 0 .. kByteCount - 1 are ignored
// on writing and read as the bytes of a blank cell.
std::uint8_t PeekVideo(std::int32_t offset);
void PokeVideo(std::int32_t offset, std::uint8_t value);

// Keyboard service (interrupt 16h). Key codes are scan code x 256 + ASCII
// code; Ctrl-Break is queued as 0000h.
//   KeyWaiting: function 01h. True when a key waits, its code in `code`;
//     the key stays in the queue. A backend may block here for a while
//     before it answers false (never busy-waiting), and it brings the
//     screen up to date before it blocks.
//   ReadKey: function 00h. Waits for a key and takes it from the queue.
bool KeyWaiting(std::uint16_t& code);
std::uint16_t ReadKey();

// Files, opened for reading only, read as raw bytes (the text-mode rules
// live in the text folder). `name` is the name as the data files write it:
// DOS form, any case, `\` between directories. A name that finds no file,
// or only something that is not a regular file, gives kNoFile.
using File = std::int32_t;
inline constexpr File kNoFile = -1;
File OpenFile(const char* name);
// Reads up to `size` bytes; the number read, 0 at the end of the file.
std::int32_t ReadFile(File file, std::uint8_t* buffer, std::int32_t size);
void CloseFile(File file);
// Called by the text-mode reader before it asks for each block of a file;
// `block` counts the blocks of that file asked for before, so 0 starts a
// load. The terminal backend acts here on the signals and a lost terminal
// and, while a load runs long, shows the screen as drawn so far (first after
// a few tens of milliseconds, then at most every 100 ms). Does nothing where
// the cells are the screen.
void LoadProgress(std::int32_t block);

// Heap memory. Allocate gives null when the memory cannot be had.
void* Allocate(std::size_t bytes);
void Release(void* block);

// Standard output. What is written while the program holds the terminal
// is shown only after the terminal has been given back.
void WriteStandardOutput(const char* text, std::int32_t length);

// Ends the process with `status`, giving the display back first.
[[noreturn]] void EndProcess(int status);

}  // namespace pc
