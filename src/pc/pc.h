// The PC platform: the stand-in for the BIOS, the display adapter and DOS.
//
// The system's own code (app, screen, menu, text) reaches the machine only
// through these functions. Each backend provides all of them:
//   - the terminal backend (the real program on a POSIX terminal),
//   - the in-memory backend (tests; see memory.h),
//   - the DOS backend (the adapter's text memory and the BIOS).
// The declarations are freestanding: no exceptions, no C library types.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

// What differs from one platform to another, stated by each platform in its
// own platform.h, which its build names in LANGUIDE_PLATFORM (the terminal
// and the in-memory platforms share hosted/platform.h; the DOS program has
// dos/platform.h, the page web/platform.h). The system asks these of the
// platform; it never tests which platform it is built for.
struct Sizes {
  // Bytes the text-mode reader takes from the platform at a time (ReadFile),
  // and reads of a mapped file between two calls of LoadProgress.
  std::int32_t reader_block_bytes;
  // The blocks a pane's lines are carved from: small ones while the pane
  // holds little, large ones (AllocateLineBlock) once it holds as much as a
  // large one; both the same where memory is scarce.
  std::int32_t small_line_block_bytes;
  std::int32_t large_line_block_bytes;
  // Whether MapFile can give a file's bytes; where it cannot, the code that
  // reads mapped files is left out.
  bool maps_files;
  // Whether the platform has a limit of the user's on its memory, so that
  // PastMemoryLimit can be true; where it has none, that call is not made.
  bool limits_memory;
};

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
// The keypad's keys of their own (its digits share the scan codes of Home
// to Delete; its `/` that of `/`).
inline constexpr std::uint8_t kScanPadStar = 0x37;
inline constexpr std::uint8_t kScanPadMinus = 0x4A;
inline constexpr std::uint8_t kScanPadPlus = 0x4E;
// A key that has no code of its own on the PC gets this scan byte, not 0,
// as every key of the keyboard has one.
inline constexpr std::uint8_t kScanUnknown = 0xFF;
// A key code from its two bytes.
constexpr std::uint16_t KeyCode(std::uint8_t scan, std::uint8_t ascii) {
  return static_cast<std::uint16_t>(scan << 8 | ascii);
}

// Scan codes of the US keyboard for 20h to 7Eh, shifted and unshifted alike.
inline constexpr std::array<std::uint8_t, 95> kScanCodes = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

// The scan code of the key that types the ASCII character `ch` (20h to 7Eh)
// on a US keyboard, shifted or not; 0 for any other byte.
constexpr std::uint8_t ScanCodeOf(std::uint8_t ch) {
  return ch < 0x20 || ch > 0x7E ? 0 : kScanCodes[ch - 0x20u];
}

// The PC's colours by colour number (0 black ... 7 light grey, 8 dark grey
// ... 15 white), as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> kPcRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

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
// load. A hosted platform's diskette opening calls it too, for each
// reader_block_bytes it decompresses, and ends its load with a negative
// `block`. The terminal backend acts here on the signals and a lost terminal
// and, while a load runs long, shows the screen as drawn so far (first after
// a few tens of milliseconds, then at most every 100 ms). Does nothing where
// the cells are the screen.
void LoadProgress(std::int32_t block);

// The bytes that shape a data file's text: LF ends a line, a CR is dropped,
// 1Ah ends the text (nothing after it is read).
inline constexpr std::uint8_t kLineFeed = 0x0A;
inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::uint8_t kEndOfText = 0x1A;
constexpr bool IsLineBreak(std::uint8_t byte) {
  return byte == kLineFeed || byte == kCarriageReturn || byte == kEndOfText;
}
// The reader's search a byte at a time: the first LF, CR or 1Ah in
// [from, to), or `to`; what a platform without wider compares uses.
constexpr const std::uint8_t* FindLineBreakByBytes(const std::uint8_t* from,
                                                   const std::uint8_t* to) {
  while (from != to && !IsLineBreak(*from)) ++from;
  return from;
}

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

// The platform's own sizes: `inline constexpr pc::Sizes pc::kSizes`.
#include LANGUIDE_PLATFORM
