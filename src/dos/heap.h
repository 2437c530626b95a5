// The DOS program's heap: one arena of near memory, handed out first fit
// from a free list kept in address order (neighbours merged on release) and,
// when no free block fits, from the untouched memory at its top.
// Plain C++: the hosted tests run it on an arena of their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

struct FreeBlock;

struct Heap {
  std::uint8_t* top;     // below it: blocks, in use or free; above it: untouched
  std::uint8_t* end;     // the end of the arena
  FreeBlock* free_list;  // the free blocks below top, lowest address first
};

// A heap over [start, end); start aligned for a pointer.
constexpr Heap MakeHeap(std::uint8_t* start, std::uint8_t* end) { return Heap{start, end, nullptr}; }

// Null when no block of `bytes` can be had.
void* Allocate(Heap& heap, std::size_t bytes);
// Null is allowed.
void Release(Heap& heap, void* block);
// Bytes free, in every free block and above the top (headers included).
std::size_t FreeBytes(const Heap& heap);

}  // namespace dos
