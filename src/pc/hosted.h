// What the two hosted backends (terminal and in-memory) share: the cell
// memory with its record of changed cells, and the counted heap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc.h"

namespace pc::hosted {

// The text memory, and which cells were written since the terminal was last
// brought up to date (a cell written with the value it held counts too).
extern std::array<std::uint8_t, kByteCount> video;
extern std::array<std::uint8_t, kCellCount> changed;
extern bool any_changed;

// Accesses that fell outside the cell memory and were ignored.
extern std::int64_t outside_accesses;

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

// The most bytes the heap holds at once: an allocation that would go past
// it gives null, as memory that cannot be had. Read at the first allocation
// from LANGUIDE_MAX_MEMORY (MemoryBudgetFrom), else a quarter of the
// physical memory but at most 1 GiB. 0 reads it again at the next one.
void SetMemoryBudget(std::size_t bytes);
// The budget that a value of LANGUIDE_MAX_MEMORY says: a decimal number of
// bytes, or of KiB, MiB or GiB with K, M or G after it; 0 when it says none.
std::size_t MemoryBudgetFrom(const char* text);

// Whether MapFile maps files: off until a program that mends the faults of
// a mapped file cut short (MendFileFault on SIGBUS) turns it on, as the
// viewer's terminal backend and the tests do.
void SetFileMapping(bool on);
// For a SIGBUS handler: when `address` lies in a mapped file, the rest of
// that file's mapping from the page of `address` on reads as zeros from now
// on, and true; else false. Safe in a signal handler.
bool MendFileFault(const void* address);

}  // namespace pc::hosted
