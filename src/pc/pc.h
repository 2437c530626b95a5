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
// The bytes of the screen alone.
inline constexpr std::int32_t kScreenBytes = kRows * kColumns * 2;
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

// The two bytes of the keys the system and the key decoder name: the ASCII
// byte (0 for an extended key) and the scan byte of the US keyboard.
inline constexpr std::uint8_t kAsciiBackspace = 0x08;
inline constexpr std::uint8_t kAsciiTab = 0x09;
inline constexpr std::uint8_t kAsciiEnter = 0x0D;
inline constexpr std::uint8_t kAsciiEsc = 0x1B;
inline constexpr std::uint8_t kAsciiSpace = 0x20;
inline constexpr std::uint8_t kScanEsc = 0x01;
inline constexpr std::uint8_t kScanBackspace = 0x0E;
inline constexpr std::uint8_t kScanTab = 0x0F;  // Shift-Tab: this, ASCII 0
inline constexpr std::uint8_t kScanEnter = 0x1C;
inline constexpr std::uint8_t kScanF1 = 0x3B;  // F2 to F10 follow it: 3Ch to 44h
inline constexpr std::uint8_t kScanHome = 0x47;
inline constexpr std::uint8_t kScanUp = 0x48;
inline constexpr std::uint8_t kScanPgUp = 0x49;
inline constexpr std::uint8_t kScanLeft = 0x4B;
inline constexpr std::uint8_t kScanCentre = 0x4C;  // keypad 5
inline constexpr std::uint8_t kScanRight = 0x4D;
inline constexpr std::uint8_t kScanEnd = 0x4F;
inline constexpr std::uint8_t kScanDown = 0x50;
inline constexpr std::uint8_t kScanPgDn = 0x51;
inline constexpr std::uint8_t kScanInsert = 0x52;
inline constexpr std::uint8_t kScanDelete = 0x53;
inline constexpr std::uint8_t kScanF11 = 0x85;
inline constexpr std::uint8_t kScanF12 = 0x86;
// A key code from its two bytes.
constexpr std::uint16_t KeyCode(std::uint8_t scan, std::uint8_t ascii) {
  return static_cast<std::uint16_t>(scan << 8 | ascii);
}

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
// The whole of an open file as bytes in memory, where the platform maps
// files: they stay readable until UnmapFile, after CloseFile too, and
// kFileSlack bytes of zeros follow them. Pages that the file loses meanwhile
// (cut short by another program) read from then on as 1Ah bytes, the end of
// the text, then zeros. `bytes` is null where the file can only be read in
// blocks (the DOS program, a file that cannot be mapped); UnmapFile then
// does nothing.
struct FileBytes {
  const std::uint8_t* bytes;
  std::int32_t size;
};
inline constexpr std::int32_t kFileSlack = 4096;
FileBytes MapFile(File file);
void UnmapFile(FileBytes mapped);
// How many of the bytes of `mapped` are still the file's (`file` the open
// file they were mapped from): mapped.size, or fewer once the file has been
// cut short.
std::int32_t MappedSize(FileBytes mapped, File file);
// Called by the text-mode reader before it asks for each block of a file;
// `block` counts the blocks of that file asked for before, so 0 starts a
// load. The terminal backend acts here on the signals and a lost terminal
// and, while a load runs long, shows the screen as drawn so far (first after
// a few tens of milliseconds, then at most every 100 ms). Does nothing where
// the cells are the screen.
void LoadProgress(std::int32_t block);

// The search of the text-mode reader, as fast as the platform can make it:
// the first LF, CR or 1Ah in [from, to), or `to`; it may read past `to` up
// to `bound` (the end of the buffer) to compare many at once.
const std::uint8_t* FindLineBreak(const std::uint8_t* from, const std::uint8_t* to,
                                  const std::uint8_t* bound);

// Heap memory. Allocate gives null when the memory cannot be had.
void* Allocate(std::size_t bytes);
void Release(void* block);
// A hosted system's limit on the program's memory (LANGUIDE_MAX_MEMORY):
// whether the last allocation gave null because it would have gone past
// it. The DOS program has no such limit and no such call.
bool PastMemoryLimit();
// A large block of a pane's lines, one of a run of blocks of one size (a
// long file's): as Allocate, counted and released alike, but where the
// platform can, it prepares the next such block beside the load.
void* AllocateLineBlock(std::size_t bytes);

// Standard output. What is written while the program holds the terminal
// is shown only after the terminal has been given back.
void WriteStandardOutput(const char* text, std::int32_t length);

// Ends the process with `status`, giving the display back first.
[[noreturn]] void EndProcess(int status);

}  // namespace pc
