// What the two hosted backends (terminal and in-memory) share: the cell
// memory with its record of changed cells, and the counted heap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/pc.h"

namespace pc::hosted {

// The cell memory both hosted backends draw into, one record: the text
// memory, and which cells were written since the terminal was last brought
// up to date (a cell written with the value it held counts too).
struct CellMemory {
  std::array<std::uint8_t, kByteCount> video;    // each cell's character, then its attribute
  std::array<std::uint8_t, kCellCount> changed;  // 1 for each cell written since ClearChanged
  bool any_changed;                              // some cell is marked in changed
  std::int64_t outside_accesses;  // accesses that fell outside the cells and were ignored
};
extern CellMemory cells;

// Fills every cell with `ch` and `attrib` and marks them all changed.
void FillVideo(std::uint8_t ch, std::uint8_t attrib);
// Forgets which cells changed.
void ClearChanged();

struct HeapStats {
  std::size_t live_bytes;   // bytes asked for and not yet released
  std::size_t live_blocks;  // blocks not yet released
  std::size_t peak_bytes;   // the most live bytes since the last reset
};
HeapStats Heap();
void ResetHeapPeak();
// From the n-th allocation on (counted from 0 after this call), Allocate
// gives null. A negative n never fails.
void FailAllocationsFrom(std::int64_t n);

// Whether AllocateLineBlock maps its blocks with their pages, the next one
// made ready beside the load by a helper thread. Not under AddressSanitizer,
// whose allocator hands out and guards every block.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kLineBlocksMapped = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kLineBlocksMapped = false;
#else
inline constexpr bool kLineBlocksMapped = true;
#endif
#else
inline constexpr bool kLineBlocksMapped = true;
#endif
// The bytes of the line block that waits ready (0: none), once the helper
// thread has done what was asked of it: for the tests.
std::size_t SpareBlockBytes();

// The widths of FindLineBreak's search, each on its own, as FindLineBreak
// chooses among them at start: 32 bytes at a time (AVX2, where HasAvx2),
// 16 (SSE2, every x86-64 processor), or a byte at a time elsewhere. The two
// wide ones give null on a build for another processor.
using LineBreakSearch = const std::uint8_t* (*)(const std::uint8_t* from, const std::uint8_t* to,
                                                const std::uint8_t* bound);
const std::uint8_t* FindLineBreak32(const std::uint8_t* from, const std::uint8_t* to,
                                    const std::uint8_t* bound);
const std::uint8_t* FindLineBreak16(const std::uint8_t* from, const std::uint8_t* to,
                                    const std::uint8_t* bound);
const std::uint8_t* FindLineBreakByBytes(const std::uint8_t* from, const std::uint8_t* to,
                                         const std::uint8_t* bound);
bool HasAvx2();

// The most bytes the heap holds at once: an allocation that would go past
// it gives null, as memory that cannot be had. Read at the first allocation
// from LANGUIDE_MAX_MEMORY (MemoryBudgetFrom), else a quarter of the
// physical memory but at most 1 GiB. 0 reads it again at the next one.
void SetMemoryBudget(std::size_t bytes);
// The budget in force: the one set, else the one read as above.
std::size_t MemoryBudget();
// The budget that a value of LANGUIDE_MAX_MEMORY says: a decimal number of
// bytes, or of KiB, MiB or GiB with K, M or G after it; 0 when it says none.
std::size_t MemoryBudgetFrom(const char* text);

}  // namespace pc::hosted
