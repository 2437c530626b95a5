#include "hosted.h"

#include <cstdlib>
#include <cstring>

namespace pc::hosted {

std::array<std::uint8_t, kByteCount> video{};
std::array<std::uint8_t, kCellCount> changed{};
bool any_changed = false;
std::int64_t outside_accesses = 0;

namespace {

HeapStats heap{};
std::int64_t allocations_until_failure = -1;

// Every block carries its size in front, so that Release can count it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

}  // namespace

void FillVideo(std::uint8_t ch, std::uint8_t attrib) {
  for (std::size_t cell = 0; cell < changed.size(); ++cell) {
    video[2 * cell] = ch;
    video[2 * cell + 1] = attrib;
  }
  changed.fill(1);
  any_changed = true;
}

void ClearChanged() {
  changed.fill(0);
  any_changed = false;
}

HeapStats Heap() { return heap; }

void ResetHeapPeak() { heap.peak_bytes = heap.live_bytes; }

void FailAllocationsFrom(std::int64_t n) { allocations_until_failure = n; }

}  // namespace pc::hosted

namespace pc {

using namespace hosted;

void SelectTextMemory(std::uint16_t) {
  // A hosted machine has one text memory, whichever adapter it plays.
}

std::uint8_t PeekVideo(std::int32_t offset) {
  if (offset < 0 || offset >= kByteCount) {
    ++outside_accesses;
    return (offset & 1) ? kBlankAttrib : kBlankChar;
  }
  return video[static_cast<std::size_t>(offset)];
}

void PokeVideo(std::int32_t offset, std::uint8_t value) {
  if (offset < 0 || offset >= kByteCount) {
    ++outside_accesses;
    return;
  }
  video[static_cast<std::size_t>(offset)] = value;
  changed[static_cast<std::size_t>(offset / 2)] = 1;
  any_changed = true;
}

void* Allocate(std::size_t bytes) {
  if (allocations_until_failure == 0) return nullptr;
  if (allocations_until_failure > 0) --allocations_until_failure;
  auto* block = static_cast<unsigned char*>(std::malloc(kHeader + bytes));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &bytes, sizeof bytes);
  heap.live_bytes += bytes;
  heap.live_blocks += 1;
  if (heap.live_bytes > heap.peak_bytes) heap.peak_bytes = heap.live_bytes;
  return block + kHeader;
}

void Release(void* block) {
  if (block == nullptr) return;
  auto* start = static_cast<unsigned char*>(block) - kHeader;
  std::size_t bytes;
  std::memcpy(&bytes, start, sizeof bytes);
  heap.live_bytes -= bytes;
  heap.live_blocks -= 1;
  std::free(start);
}

}  // namespace pc
