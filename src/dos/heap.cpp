#include "dos/heap.h"

namespace dos {

// A block: its size in front of what the caller gets; while it is free, the
// link to the next free block follows the size.
struct FreeBlock {
  std::size_t bytes;  // the whole block, this header included
  FreeBlock* next;    // the next free block, at a higher address; or null
};

namespace {

constexpr std::size_t kGranule = alignof(FreeBlock);
constexpr std::size_t kHeaderBytes = sizeof(std::size_t);
constexpr std::size_t kSmallestBlock = sizeof(FreeBlock);
static_assert(kHeaderBytes % kGranule == 0 && kSmallestBlock % kGranule == 0);
// Larger requests could not be rounded up without wrapping.
constexpr std::size_t kLargest = SIZE_MAX / 2;

std::uint8_t* Start(FreeBlock* block) { return reinterpret_cast<std::uint8_t*>(block); }
std::uint8_t* End(FreeBlock* block) { return Start(block) + block->bytes; }

// Merges `block` with the free block right after it, when the two touch.
void MergeWithNext(FreeBlock* block) {
  FreeBlock* next = block->next;
  if (next != nullptr && End(block) == Start(next)) {
    block->bytes += next->bytes;
    block->next = next->next;
  }
}

void* TakeFromFreeList(Heap& heap, std::size_t bytes) {
  for (FreeBlock** link = &heap.free_list; *link != nullptr; link = &(*link)->next) {
    FreeBlock* block = *link;
    if (block->bytes < bytes) continue;
    if (block->bytes - bytes >= kSmallestBlock) {  // the rest stays free
      auto* rest = reinterpret_cast<FreeBlock*>(Start(block) + bytes);
      rest->bytes = block->bytes - bytes;
      rest->next = block->next;
      block->bytes = bytes;
      *link = rest;
    } else {
      *link = block->next;
    }
    return Start(block) + kHeaderBytes;
  }
  return nullptr;
}

// The free block that ends at the top goes back to the untouched memory.
void LowerTop(Heap& heap) {
  FreeBlock** link = &heap.free_list;
  while (*link != nullptr && (*link)->next != nullptr) link = &(*link)->next;
  if (*link != nullptr && End(*link) == heap.top) {
    heap.top = Start(*link);
    *link = nullptr;
  }
}

}  // namespace

void* Allocate(Heap& heap, std::size_t bytes) {
  if (bytes > kLargest) return nullptr;
  std::size_t needed = (bytes + kHeaderBytes + kGranule - 1) / kGranule * kGranule;
  if (needed < kSmallestBlock) needed = kSmallestBlock;
  if (void* taken = TakeFromFreeList(heap, needed)) return taken;
  if (static_cast<std::size_t>(heap.end - heap.top) < needed) return nullptr;
  auto* block = reinterpret_cast<FreeBlock*>(heap.top);
  block->bytes = needed;
  heap.top += needed;
  return Start(block) + kHeaderBytes;
}

void Release(Heap& heap, void* memory) {
  if (memory == nullptr) return;
  auto* block = reinterpret_cast<FreeBlock*>(static_cast<std::uint8_t*>(memory) - kHeaderBytes);
  FreeBlock* previous = nullptr;
  FreeBlock* next = heap.free_list;
  while (next != nullptr && Start(next) < Start(block)) {
    previous = next;
    next = next->next;
  }
  block->next = next;
  if (previous == nullptr) {
    heap.free_list = block;
  } else {
    previous->next = block;
  }
  MergeWithNext(block);
  if (previous != nullptr) MergeWithNext(previous);
  LowerTop(heap);
}

std::size_t FreeBytes(const Heap& heap) {
  auto bytes = static_cast<std::size_t>(heap.end - heap.top);
  for (const FreeBlock* block = heap.free_list; block != nullptr; block = block->next) {
    bytes += block->bytes;
  }
  return bytes;
}

}  // namespace dos
