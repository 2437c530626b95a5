// The DOS backend of the platform layer: the adapter's own text memory, the
// BIOS video and keyboard services, and DOS for files, standard output and
// the end of the process. Every service is reached through Interrupt().
#include <array>
#include <cstddef>
#include <cstdint>

#include "dos/heap.h"
#include "pc/pc.h"

namespace {

// The registers that the services used here take and give.
struct Registers {
  std::uint16_t ax;
  std::uint16_t bx;
  std::uint16_t cx;
  std::uint16_t dx;
  std::uint16_t flags;  // as the service returned them
};

constexpr std::uint16_t kCarryFlag = 0x0001;
constexpr std::uint16_t kZeroFlag = 0x0040;

// Calls interrupt kVector with `r`: AX, BX, CX and DX go in and come back,
// with the flags. DS already holds the data segment, where every buffer
// lies. All 32-bit registers and the segment registers are saved around the
// call: real BIOSes change the upper halves of 32-bit registers, which
// 16-bit code does not expect and the compiled code relies on. The results
// are stored through SS, which no service changes.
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

// ---------------------------------------------------------------------------
// Text memory

// The 80 x 25 screen lies in the adapter's memory. The cells behind it (row
// 25 up to column 80) are kept here: a monochrome display adapter has only
// 4 KB, repeated, and writing past its screen would show on row 0.
constexpr std::int32_t kShownBytes = pc::kRows * pc::kColumns * 2;
std::uint16_t text_segment = pc::kColourSegment;
std::array<std::uint8_t, pc::kByteCount - kShownBytes> behind_screen{};

// FS is loaded at every access, so that no other code has to keep it.
std::uint8_t PeekText(std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("movw %[segment], %%fs\n\t"
               "movb %%fs:(%[offset]), %[value]"
               : [value] "=q"(value)
               : [segment] "r"(text_segment), [offset] "r"(std::uint32_t{offset})
               : "memory");
  return value;
}

void PokeText(std::uint16_t offset, std::uint8_t value) {
  asm volatile("movw %[segment], %%fs\n\t"
               "movb %[value], %%fs:(%[offset])"
               :
               : [segment] "r"(text_segment), [offset] "r"(std::uint32_t{offset}),
                 [value] "q"(value)
               : "memory");
}

// ---------------------------------------------------------------------------
// The heap: the data segment between the zeroed data and the stack
// (languide.ld).

extern "C" std::uint8_t __heap_start[];
extern "C" std::uint8_t __heap_end[];
dos::Heap heap = dos::MakeHeap(__heap_start, __heap_end);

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

void SelectTextMemory(std::uint16_t segment) { text_segment = segment; }

std::uint8_t PeekVideo(std::int32_t offset) {
  if (offset < 0 || offset >= kByteCount) return (offset & 1) ? kBlankAttrib : kBlankChar;
  if (offset >= kShownBytes) return behind_screen[static_cast<std::size_t>(offset - kShownBytes)];
  return PeekText(static_cast<std::uint16_t>(offset));
}

void PokeVideo(std::int32_t offset, std::uint8_t value) {
  if (offset < 0 || offset >= kByteCount) return;
  if (offset >= kShownBytes) {
    behind_screen[static_cast<std::size_t>(offset - kShownBytes)] = value;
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
  Registers open{0x3D00, 0, 0, Near(name), 0};  // read only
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
  Registers r{0x3F00, static_cast<std::uint16_t>(file), bytes, Near(buffer), 0};
  Interrupt<0x21>(r);
  if ((r.flags & kCarryFlag) != 0) return 0;
  return r.ax;
}

void CloseFile(File file) {
  if (file >= 0) CloseHandle(static_cast<std::uint16_t>(file));
}

void* Allocate(std::size_t bytes) { return dos::Allocate(heap, bytes); }

void Release(void* block) { dos::Release(heap, block); }

void WriteStandardOutput(const char* text, std::int32_t length) {
  while (length > 0) {
    const auto bytes = static_cast<std::uint16_t>(length < 0x4000 ? length : 0x4000);
    Registers r{0x4000, 1, bytes, Near(text), 0};
    Interrupt<0x21>(r);
    if ((r.flags & kCarryFlag) != 0 || r.ax == 0) return;
    text += r.ax;
    length -= r.ax;
  }
}

void EndProcess(int status) {
  Registers r{static_cast<std::uint16_t>(0x4C00 | (status & 0xFF)), 0, 0, 0, 0};
  Interrupt<0x21>(r);
  __builtin_unreachable();
}

}  // namespace pc
