// The browser's platform layer: the cell memory and the key queue live in
// the module, where the page reads and fills them; the files are those of
// the diskette held in the module (diskette/held.h, web_source.cpp);
// standard output and the end of the process go to the page. See web.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/app.h"
#include "charset/cp437.h"
#include "diskette/held.h"
#include "pc/pc.h"
#include "screen/screen.h"
#include "web/web.h"

namespace {

// The BIOS's key buffer: 16 places, one always free, so 15 keys.
struct KeyQueue {
  std::array<std::uint16_t, 16> codes;
  std::size_t head;  // the next key to read
  std::size_t tail;  // where the next key goes
};

// The saved stack of a wait: asyncify's two pointers (where the next frame
// goes, where the room ends), then the room.
struct AsyncifyData {
  std::uint8_t* next;
  std::uint8_t* end;
  std::array<std::uint8_t, 64 * 1024> room;
};

// The page's PC, one record: what the page reads (the cells, the cursor) and
// fills (the key queue), and the stack a key wait saves.
struct Machine {
  std::array<std::uint8_t, pc::kByteCount> cells;  // character then attribute
  std::uint8_t cursor_start;  // the cursor's first scan line; bit 5 hides it
  std::uint8_t cursor_end;    // its last scan line
  KeyQueue queue;             // the keys the page has given, not yet read
  AsyncifyData asyncify;      // where a key wait unwinds to and rewinds from
};

// The PC as it is switched on (languide_reset, before every run): every
// cell blank, as a PC's text memory is before a program writes it, the
// cursor's two lines at the bottom of its cell, no key given.
Machine machine{};

void SwitchOn() {
  for (std::size_t k = 0; k < machine.cells.size(); k += 2) {
    machine.cells[k] = pc::kBlankChar;
    machine.cells[k + 1] = pc::kBlankAttrib;
  }
  machine.cursor_start = 0x0D;
  machine.cursor_end = 0x0E;
  machine.queue = {};
}

KeyQueue& queue = machine.queue;

bool NoKey() { return queue.head == queue.tail; }

// The program waits here until the page has put a key in the queue.
void WaitForKey() {
  while (NoKey()) WaitKey();
}

}  // namespace

namespace pc {

// The page is a colour display.
std::uint8_t GetVideoMode() { return 3; }

void SetCursorShape(std::uint8_t start, std::uint8_t end) {
  machine.cursor_start = start;
  machine.cursor_end = end;
}

// Both adapters' memories are the one cell memory that the page draws.
void SelectTextMemory(std::uint16_t) {}

std::uint8_t PeekVideo(std::int32_t offset) {
  if (offset < 0 || offset >= kByteCount) return (offset & 1) ? kBlankAttrib : kBlankChar;
  return machine.cells[static_cast<std::size_t>(offset)];
}

void PokeVideo(std::int32_t offset, std::uint8_t value) {
  if (offset < 0 || offset >= kByteCount) return;
  machine.cells[static_cast<std::size_t>(offset)] = value;
}

// The program's loops ask until a key waits, so the wait is here, never an
// answer of "no key": the page draws the screen as the wait begins and
// rewinds the program when a key comes.
bool KeyWaiting(std::uint16_t& code) {
  WaitForKey();
  code = queue.codes[queue.head];
  return true;
}

std::uint16_t ReadKey() {
  WaitForKey();
  const std::uint16_t code = queue.codes[queue.head];
  queue.head = (queue.head + 1) % queue.codes.size();
  return code;
}

File OpenFile(const char* name) { return diskette::OpenHeldFile(name); }

std::int32_t ReadFile(File file, std::uint8_t* buffer, std::int32_t size) {
  return diskette::ReadHeldFile(file, buffer, size);
}

void CloseFile(File file) { diskette::CloseHeldFile(file); }

// The reader reads the files in blocks.
FileBytes MapFile(File) { return {nullptr, 0}; }
void UnmapFile(FileBytes) {}
std::int32_t MappedSize(FileBytes mapped, File) { return mapped.size; }

// The page draws the cells when the program waits for a key.
void LoadProgress(std::int32_t) {}

const std::uint8_t* FindLineBreak(const std::uint8_t* from, const std::uint8_t* to,
                                  const std::uint8_t*) {
  return FindLineBreakByBytes(from, to);
}

// The module's memory grows up to its maximum (the link's --max-memory);
// past it, the program's own message for memory that cannot be had.
void* Allocate(std::size_t bytes) { return std::malloc(bytes); }
void* AllocateLineBlock(std::size_t bytes) { return std::malloc(bytes); }
void Release(void* block) { std::free(block); }
// The page sets no limit of the user's.
bool PastMemoryLimit() { return false; }

void WriteStandardOutput(const char* text, std::int32_t length) {
  PageWriteOutput(text, length);
}

// The page ends the run from inside end_process; should it come back, the
// module stops here.
void EndProcess(int status) {
  PageEndProcess(status);
  __builtin_trap();
}

}  // namespace pc

extern "C" {

void languide_reset() {
  ResetProgramState();
  ResetOpening();
  SwitchOn();
}

void languide_main() {
  if (OpeningRanOutOfMemory()) QuitOutOfMemory();
  pc::EndProcess(LanguideMain());
}

const std::uint8_t* languide_cells() { return machine.cells.data(); }

std::uint32_t languide_cursor() { return std::uint32_t{machine.cursor_start} << 8 | machine.cursor_end; }

bool languide_push_key(std::uint16_t code) {
  const std::size_t next = (queue.tail + 1) % queue.codes.size();
  if (next == queue.head) return false;
  queue.codes[queue.tail] = code;
  queue.tail = next;
  return true;
}

std::uint8_t* languide_asyncify_data() {
  AsyncifyData& asyncify = machine.asyncify;
  asyncify.next = asyncify.room.data();
  asyncify.end = asyncify.room.data() + asyncify.room.size();
  return reinterpret_cast<std::uint8_t*>(&asyncify);
}

std::uint32_t languide_unicode(std::uint32_t code) {
  return pc::cp437::ToUnicode(static_cast<std::uint8_t>(code));
}

const std::uint32_t* languide_palette() { return pc::kPcRgb.data(); }

}  // extern "C"
