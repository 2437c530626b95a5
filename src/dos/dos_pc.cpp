// The DOS backend of the platform layer: the adapter's own text memory, the
// BIOS video and keyboard services, and DOS for files, standard output and
// the end of the process. Every service is reached through Interrupt().
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "dos/heap.h"
#include "pc/pc.h"

namespace {

// The data segment (DS = ES = SS), where the near data, the stack and the
// heap's first bytes lie.
std::uint16_t DataSegment() {
  std::uint16_t segment;
  asm("movw %%ss, %0" : "=r"(segment));
  return segment;
}

// The registers that the services used here take and give.
struct Registers {
  std::uint16_t ax;
  std::uint16_t bx;
  std::uint16_t cx;
  std::uint16_t dx;
  std::uint16_t flags;  // as the service returned them
  std::uint16_t ds = DataSegment();  // going in only
  std::uint16_t es = DataSegment();  // going in only
};

constexpr std::uint16_t kCarryFlag = 0x0001;
constexpr std::uint16_t kZeroFlag = 0x0040;

// Calls interrupt kVector with `r`: AX, BX, CX and DX go in and come back,
// with the flags; DS and ES go in. All 32-bit registers and the segment
// registers are saved around the call: real BIOSes change the upper halves
// of 32-bit registers, which 16-bit code does not expect and the compiled
// code relies on. The results are stored through SS, which no service
// changes.
template <std::uint8_t kVector>
void Interrupt(Registers& r) {
  asm volatile(
      "pushal\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "pushw %%fs\n\t"
      "pushw %%gs\n\t"
      "pushl %%esi\n\t"
      "movw 2(%%esi), %%bx\n\t"
      "movw 4(%%esi), %%cx\n\t"
      "movw 6(%%esi), %%dx\n\t"
      "movw 0(%%esi), %%ax\n\t"
      "movw 12(%%esi), %%es\n\t"
      "movw 10(%%esi), %%ds\n\t"
      "int %[vector]\n\t"
      "popl %%esi\n\t"
      "pushfw\n\t"
      "popw %%ss:8(%%esi)\n\t"
      "movw %%ax, %%ss:0(%%esi)\n\t"
      "movw %%bx, %%ss:2(%%esi)\n\t"
      "movw %%cx, %%ss:4(%%esi)\n\t"
      "movw %%dx, %%ss:6(%%esi)\n\t"
      "popw %%gs\n\t"
      "popw %%fs\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popal\n\t"
      "cld"
      :
      : "S"(&r), [vector] "i"(kVector)
      : "memory", "cc");
}

// The offset of a near object in the data segment.
std::uint16_t Near(const void* object) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(object));
}

// An object anywhere in the heap as DOS takes it: a segment and an offset
// below 16, so that up to 64 KB - 16 bytes from it lie in that segment.
struct FarAddress {
  std::uint16_t segment;
  std::uint16_t offset;
};

FarAddress Far(const void* object) {
  const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object));
  return FarAddress{static_cast<std::uint16_t>(DataSegment() + (address >> 4)),
                    static_cast<std::uint16_t>(address & 0xF)};
}

// ---------------------------------------------------------------------------
// The backend's state

// The 80 x 25 screen lies in the adapter's memory. The cells behind it (row
// 25 up to column 80) are kept here: a monochrome display adapter has only
// 4 KB, repeated, and writing past its screen would show on row 0.
constexpr std::int32_t kShownBytes = pc::kScreenBytes;

// Where the program's memory lies.
struct Memory {
  std::uint16_t program;  // the program segment prefix, where the block starts
  std::uint16_t data;     // the data segment, in the same block
  std::uint32_t reach;    // the offsets of the data segment the heap may use
  bool flat;              // the segment limits are raised (flat.S)
};

// The whole state, one record: zeros until StartPlatform, which runs before
// anything else, sets it, so that it takes no room in the program's file.
struct Machine {
  std::uint16_t text_segment;  // the adapter's text memory: colour or monochrome
  std::array<std::uint8_t, pc::kByteCount - kShownBytes> behind_screen;  // the cells behind it
  Memory memory;   // where the program's memory lies
  dos::Heap heap;  // the heap, in that memory
};
Machine machine;

// ---------------------------------------------------------------------------
// Text memory

// FS is loaded at every access, so that no other code has to keep it.
std::uint8_t PeekText(std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("movw %[segment], %%fs\n\t"
               "movb %%fs:(%[offset]), %[value]"
               : [value] "=q"(value)
               : [segment] "r"(machine.text_segment), [offset] "r"(std::uint32_t{offset})
               : "memory");
  return value;
}

void PokeText(std::uint16_t offset, std::uint8_t value) {
  asm volatile("movw %[segment], %%fs\n\t"
               "movb %[value], %%fs:(%[offset])"
               :
               : [segment] "r"(machine.text_segment), [offset] "r"(std::uint32_t{offset}),
                 [value] "q"(value)
               : "memory");
}

// ---------------------------------------------------------------------------
// The heap: from the top of the stack (languide.ld) up, in the program's
// own memory block, which grows and shrinks with the heap's top. Pointers
// are 32-bit offsets in the data segment: with flat addressing they reach
// all of conventional memory above it, without it the segment's 64 KB.

extern "C" std::uint8_t __heap_start[];
extern "C" bool FlatPossible();
extern "C" void StartFlat();
extern "C" void EndFlat();

#ifdef LANGUIDE_DOS_NEAR_ONLY
constexpr bool kFlatAllowed = false;  // a test build: the heap as under a memory manager
#else
constexpr bool kFlatAllowed = true;
#endif

// The heap's memory block grows by this step at least, and is given back
// to DOS when two steps lie unused above the heap's top.
constexpr std::uint32_t kStepBytes = 16 * 1024;
constexpr std::uint32_t kParagraph = 16;
constexpr std::uint32_t kSegmentBytes = 0x10000;
constexpr std::uint32_t kFirstMegabyte = 0x100000;  // all real mode reaches

std::uint32_t OffsetOf(const std::uint8_t* byte) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(byte));
}

std::uint8_t* AtOffset(std::uint32_t offset) {
  return reinterpret_cast<std::uint8_t*>(std::uintptr_t{offset});
}

std::uint32_t RoundUp(std::uint32_t bytes, std::uint32_t unit) { return (bytes + unit - 1) / unit * unit; }

// Asks DOS to make the program's block end at offset `end` of the data
// segment (a multiple of 16); when it cannot grow that far, as far as it
// can. Gives the end the block has now.
std::uint32_t ResizeBlock(std::uint32_t end) {
  const std::uint32_t below = (machine.memory.data - machine.memory.program) * kParagraph;
  Registers resize{0x4A00, static_cast<std::uint16_t>((below + end) / kParagraph), 0, 0, 0};
  resize.es = machine.memory.program;
  Interrupt<0x21>(resize);
  if ((resize.flags & kCarryFlag) != 0) {
    // BX now holds the largest size the block can take.
    const std::uint32_t largest = resize.bx * kParagraph;
    if (largest <= below) return OffsetOf(machine.heap.end);
    Registers most{0x4A00, resize.bx, 0, 0, 0};
    most.es = machine.memory.program;
    Interrupt<0x21>(most);
    if ((most.flags & kCarryFlag) != 0) return OffsetOf(machine.heap.end);
    end = largest - below;
  }
  return end;
}

// Grows the heap so that a block of `bytes` fits above its top; false when
// DOS has not enough memory, or the data segment's reach ends.
bool GrowHeap(std::size_t bytes) {
  const std::uint32_t top = OffsetOf(machine.heap.top);
  const std::uint32_t reach = machine.memory.reach;
  if (bytes > reach - top) return false;
  const std::uint32_t wanted =
      std::min(RoundUp(top + static_cast<std::uint32_t>(bytes) + kParagraph, kStepBytes), reach);
  const std::uint32_t before = OffsetOf(machine.heap.end);
  if (wanted <= before) return false;
  machine.heap.end = AtOffset(ResizeBlock(wanted));
  return OffsetOf(machine.heap.end) > before;
}

// Gives DOS back what lies well above the heap's top.
void ShrinkHeap() {
  const std::uint32_t top = OffsetOf(machine.heap.top);
  if (OffsetOf(machine.heap.end) - top < 2 * kStepBytes) return;
  machine.heap.end = AtOffset(ResizeBlock(RoundUp(top, kStepBytes)));
}

// ---------------------------------------------------------------------------
// Files and the process

// DOS's limit for a path; a longer name finds no file.
constexpr std::size_t kLongestName = 64;
constexpr std::uint16_t kDeviceBit = 0x0080;  // device information: not a file

std::size_t LengthOf(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0' && length <= kLongestName) ++length;
  return length;
}

void CloseHandle(std::uint16_t handle) {
  Registers r{0x3E00, handle, 0, 0, 0};
  Interrupt<0x21>(r);
}

// Bytes to standard output as they are (DOS function 40h).
void WriteBytes(const char* text, std::int32_t length) {
  while (length > 0) {
    const auto bytes = static_cast<std::uint16_t>(length < 0x4000 ? length : 0x4000);
    Registers r{0x4000, 1, bytes, Near(text), 0};
    Interrupt<0x21>(r);
    if ((r.flags & kCarryFlag) != 0 || r.ax == 0) return;
    text += r.ax;
    length -= r.ax;
  }
}

}  // namespace

namespace pc {

std::uint8_t GetVideoMode() {
  Registers r{0x0F00, 0, 0, 0, 0};
  Interrupt<0x10>(r);
  return static_cast<std::uint8_t>(r.ax & 0xFF);
}

void SetCursorShape(std::uint8_t start, std::uint8_t end) {
  Registers r{0x0100, 0, static_cast<std::uint16_t>(start << 8 | end), 0, 0};
  Interrupt<0x10>(r);
}

void SelectTextMemory(std::uint16_t segment) { machine.text_segment = segment; }

std::uint8_t PeekVideo(std::int32_t offset) {
  if (offset < 0 || offset >= kByteCount) return (offset & 1) ? kBlankAttrib : kBlankChar;
  if (offset >= kShownBytes) {
    return machine.behind_screen[static_cast<std::size_t>(offset - kShownBytes)];
  }
  return PeekText(static_cast<std::uint16_t>(offset));
}

void PokeVideo(std::int32_t offset, std::uint8_t value) {
  if (offset < 0 || offset >= kByteCount) return;
  if (offset >= kShownBytes) {
    machine.behind_screen[static_cast<std::size_t>(offset - kShownBytes)] = value;
  } else {
    PokeText(static_cast<std::uint16_t>(offset), value);
  }
}

bool KeyWaiting(std::uint16_t& code) {
  Registers r{0x0100, 0, 0, 0, 0};
  Interrupt<0x16>(r);
  if ((r.flags & kZeroFlag) != 0) return false;
  code = r.ax;
  return true;
}

std::uint16_t ReadKey() {
  Registers r{0x0000, 0, 0, 0, 0};
  Interrupt<0x16>(r);
  return r.ax;
}

File OpenFile(const char* name) {
  if (LengthOf(name) > kLongestName) return kNoFile;
  const FarAddress place = Far(name);
  Registers open{0x3D00, 0, 0, place.offset, 0, place.segment};  // read only
  Interrupt<0x21>(open);
  if ((open.flags & kCarryFlag) != 0) return kNoFile;
  const std::uint16_t handle = open.ax;
  // CON, NUL, PRN and the like open as files do; they are not files.
  Registers info{0x4400, handle, 0, 0, 0};
  Interrupt<0x21>(info);
  if ((info.flags & kCarryFlag) != 0 || (info.dx & kDeviceBit) != 0) {
    CloseHandle(handle);
    return kNoFile;
  }
  return handle;
}

std::int32_t ReadFile(File file, std::uint8_t* buffer, std::int32_t size) {
  if (file < 0 || size <= 0) return 0;
  const auto bytes = static_cast<std::uint16_t>(size < 0xFFF0 ? size : 0xFFF0);
  const FarAddress place = Far(buffer);
  Registers r{0x3F00, static_cast<std::uint16_t>(file), bytes, place.offset, 0, place.segment};
  Interrupt<0x21>(r);
  if ((r.flags & kCarryFlag) != 0) return 0;
  return r.ax;
}

void CloseFile(File file) {
  if (file >= 0) CloseHandle(static_cast<std::uint16_t>(file));
}

// Files are read in blocks: the heap is far too small to hold them whole.
FileBytes MapFile(File) { return {nullptr, 0}; }
void UnmapFile(FileBytes) {}

// The load draws straight into the adapter's memory.
void LoadProgress(std::int32_t) {}

void* Allocate(std::size_t bytes) {
  if (void* block = dos::Allocate(machine.heap, bytes)) return block;
  if (!GrowHeap(bytes)) return nullptr;
  return dos::Allocate(machine.heap, bytes);
}

void Release(void* block) {
  dos::Release(machine.heap, block);
  ShrinkHeap();
}

// The reader's search as a plain loop: 16-bit code has no wider compare.
const std::uint8_t* FindLineBreak(const std::uint8_t* from, const std::uint8_t* to,
                                  const std::uint8_t*) {
  return FindLineBreakByBytes(from, to);
}

// A DOS program's text output ends its lines with CR LF: a bare LF on the
// PC's console moves down without going back to the first column.
void WriteStandardOutput(const char* text, std::int32_t length) {
  std::int32_t start = 0;
  for (std::int32_t k = 0; k < length; ++k) {
    if (text[k] != '\n') continue;
    WriteBytes(text + start, k - start);
    WriteBytes("\r\n", 2);
    start = k + 1;
  }
  WriteBytes(text + start, length - start);
}

void EndProcess(int status) {
  // DOS frees the program's block, the heap with it; the segment limits and
  // the fault handlers must be put back here.
  if (machine.memory.flat) EndFlat();
  Registers r{static_cast<std::uint16_t>(0x4C00 | (status & 0xFF)), 0, 0, 0, 0};
  Interrupt<0x21>(r);
  __builtin_unreachable();
}

}  // namespace pc

// Called by the start-up code before anything else: where the program's
// memory lies, and flat addressing when the processor runs in real mode.
extern "C" void StartPlatform() {
  machine.text_segment = pc::kColourSegment;
  machine.heap.top = machine.heap.end = __heap_start;  // empty, growing from there
  Registers psp{0x6200, 0, 0, 0, 0};
  Interrupt<0x21>(psp);
  machine.memory.program = psp.bx;
  machine.memory.data = DataSegment();
  machine.memory.flat = kFlatAllowed && FlatPossible();
  if (machine.memory.flat) {
    StartFlat();
    machine.memory.reach = kFirstMegabyte - machine.memory.data * kParagraph;
  } else {
    machine.memory.reach = kSegmentBytes;
  }
}
