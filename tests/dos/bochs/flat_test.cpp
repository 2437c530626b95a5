// Tries flat addressing (src/dos/flat.S) and the DOS heap's code beyond
// 64 KB where the processor enforces segment limits, booted from FLAT.IMG
// (boot.S). Each step reports "ok STEP" or "FAILED STEP" through port E9;
// "done" comes last.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dos/heap.h"
#include "pc/pc.h"

extern "C" {
void Report(const char* text);
void InstallProbe();
void ProbeHandler();
std::uint16_t ProbeFaults();
std::uint32_t ReadData(std::uint32_t offset);
void WriteData(std::uint32_t offset, std::uint32_t value);
std::uint32_t ReadStack(std::uint32_t offset);
void WriteStack(std::uint32_t offset, std::uint32_t value);
std::uint32_t ReadLinear(std::uint32_t address);
void LoseLimits();
void InstallSerialHandler();
void RaiseSerialInterrupt();
std::uint16_t SerialInterrupts();
bool FlatPossible();
void StartFlat();
void EndFlat();
void FlatTest();
}

namespace {

constexpr std::uint32_t kSegment = 0x07C0;  // CS = DS = ES = SS
constexpr std::uint32_t kBase = kSegment * 16;
constexpr std::uint32_t kFar = 0x20000;  // 128 KB past the segment's start
// The heap's arena: past 64 KB, below the end of conventional memory.
constexpr std::uint32_t kArenaStart = 0x10000;
constexpr std::uint32_t kArenaEnd = 0x50000;
constexpr std::size_t kBlockBytes = 1400;  // about a block of help lines
constexpr std::size_t kBlocks = 150;

void Step(bool ok, const char* name) {
  Report(ok ? "ok " : "FAILED ");
  Report(name);
  Report("\n");
}

std::uint8_t* At(std::uint32_t offset) { return reinterpret_cast<std::uint8_t*>(std::uintptr_t{offset}); }

std::uint32_t OffsetOf(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

// Writes at kFar through DS or SS and reads it back there and from the
// memory itself; true when both agree and the probe saw no fault.
bool FarWorks(bool through_stack, std::uint32_t value) {
  const std::uint16_t faults = ProbeFaults();
  if (through_stack) {
    WriteStack(kFar, value);
  } else {
    WriteData(kFar, value);
  }
  const std::uint32_t back = through_stack ? ReadStack(kFar) : ReadData(kFar);
  return back == value && ReadLinear(kBase + kFar) == value && ProbeFaults() == faults;
}

bool FarFaults(bool through_stack) {
  const std::uint16_t faults = ProbeFaults();
  if (through_stack) {
    ReadStack(kFar);
  } else {
    ReadData(kFar);
  }
  return ProbeFaults() == faults + 1;
}

// The heap's own code on blocks above 64 KB: filled, copied, released,
// taken again, merged back; the limits lost halfway through.
bool HeapWorks() {
  dos::Heap heap = dos::MakeHeap(At(kArenaStart), At(kArenaEnd));
  static std::uint8_t* blocks[kBlocks];
  for (std::size_t k = 0; k < kBlocks; ++k) {
    blocks[k] = static_cast<std::uint8_t*>(dos::Allocate(heap, kBlockBytes));
    if (blocks[k] == nullptr) return false;
    if (k == kBlocks / 2) LoseLimits();
    std::fill_n(blocks[k], kBlockBytes, static_cast<std::uint8_t>(k));
    if (k > 0 && k % 2 == 0) std::copy_n(blocks[k - 1], kBlockBytes / 2, blocks[k]);
  }
  if (OffsetOf(blocks[kBlocks - 1]) < kFar) return false;  // the arena was used beyond 128 KB
  for (std::size_t k = 0; k < kBlocks; ++k) {
    const std::uint8_t first = k > 0 && k % 2 == 0 ? static_cast<std::uint8_t>(k - 1) : static_cast<std::uint8_t>(k);
    const std::uint32_t linear = kBase + OffsetOf(blocks[k]);
    if ((ReadLinear(linear) & 0xFF) != first) return false;
    if ((ReadLinear(linear + kBlockBytes - 4) >> 24) != static_cast<std::uint8_t>(k)) return false;
  }
  for (std::size_t k = 1; k < kBlocks; k += 2) dos::Release(heap, blocks[k]);
  for (std::size_t k = 1; k < kBlocks; k += 2) {
    void* again = dos::Allocate(heap, kBlockBytes);
    if (again != blocks[k]) return false;  // first fit: the same holes again
  }
  for (std::uint8_t* block : blocks) dos::Release(heap, block);
  return heap.top == At(kArenaStart) && dos::FreeBytes(heap) == kArenaEnd - kArenaStart;
}

bool VectorIsProbe(std::uint32_t vector) {
  return ReadLinear(vector * 4) == (kSegment << 16 | (OffsetOf(reinterpret_cast<void*>(&ProbeHandler)) & 0xFFFF));
}

}  // namespace

void FlatTest() {
  Step(FlatPossible(), "real mode: flat addressing possible");
  InstallProbe();
  Step(FarFaults(false) && FarFaults(true), "limits enforced: 128 KB past DS and SS faults");
  StartFlat();
  Step(FarWorks(false, 0x12345678) && FarWorks(true, 0x9ABCDEF0), "flat: 128 KB past DS and SS");
  LoseLimits();
  InstallProbe();
  Step(FarFaults(false), "limits lost: an access past 64 KB faults");
  StartFlat();
  LoseLimits();
  Step(FarWorks(false, 0x0BADF00D), "limits lost, data: the fault handler raises them again");
  LoseLimits();
  Step(FarWorks(true, 0x600DCAFE), "limits lost, stack: the fault handler raises them again");
  const std::uint16_t faults = ProbeFaults();
  Step(HeapWorks() && ProbeFaults() == faults, "heap beyond 64 KB: filled, copied, released, merged");
  EndFlat();
  Step(FarFaults(false) && FarFaults(true) && VectorIsProbe(0x0C) && VectorIsProbe(0x0D),
       "end: limits of 64 KB and the vectors back");
  StartFlat();
  InstallProbe();
  StartFlat();  // finds the limits raised
  EndFlat();
  Step(FarWorks(false, 0x3C3C3C3C) && FarWorks(true, 0x5A5A5A5A) && VectorIsProbe(0x0D),
       "limits found raised: raised at the end");
  LoseLimits();
  InstallSerialHandler();
  StartFlat();
  RaiseSerialInterrupt();
  Step(SerialInterrupts() == 1 && FarWorks(false, 0x4A5A6A7A), "IRQ 4 on interrupt 0Ch: passed on to its handler");
  EndFlat();
  Report("done\n");
}

// What the runtime's error paths call; nothing here allocates through them.
namespace pc {
void WriteStandardOutput(const char* text, std::int32_t) { Report(text); }
void EndProcess(int) {
  Report("FAILED runtime fault\n");
  for (;;) asm volatile("cli; hlt");
}
void* Allocate(std::size_t) { return nullptr; }
void Release(void*) {}
}  // namespace pc
