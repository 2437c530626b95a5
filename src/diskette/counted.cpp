#include "diskette/counted.h"

#include <algorithm>
#include <array>
#include <utility>

namespace pc::diskette {

namespace {

constexpr std::size_t kArenaBlockBytes = 64 * 1024;
// A piece larger than this gets a block of its own, so that little of a
// block is left unused.
constexpr std::size_t kLargestShared = kArenaBlockBytes / 4;
constexpr std::size_t kAlign = 8;

constexpr std::size_t Aligned(std::size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

}  // namespace

struct Arena::Block {
  Block* next;
  std::size_t size;  // bytes after this header
  std::size_t used;
};

void* Arena::Take(std::size_t bytes) {
  bytes = Aligned(bytes == 0 ? 1 : bytes);
  if (blocks_ != nullptr && blocks_->size - blocks_->used >= bytes) {
    void* const piece = reinterpret_cast<std::uint8_t*>(blocks_ + 1) + blocks_->used;
    blocks_->used += bytes;
    return piece;
  }
  const std::size_t size = bytes > kLargestShared ? bytes : kArenaBlockBytes;
  if (size > SIZE_MAX - sizeof(Block)) return nullptr;
  auto* const block = static_cast<Block*>(Allocate(sizeof(Block) + size));
  if (block == nullptr) return nullptr;
  *block = {nullptr, size, bytes};
  // A block of its own goes behind the newest, whose room stays in use.
  if (size != kArenaBlockBytes && blocks_ != nullptr) {
    block->next = blocks_->next;
    blocks_->next = block;
  } else {
    block->next = blocks_;
    blocks_ = block;
  }
  return block + 1;
}

bool Arena::Copy(std::string_view text, std::string_view& copy) {
  auto* const bytes = static_cast<char*>(Take(text.size()));
  if (bytes == nullptr) return false;
  std::copy(text.begin(), text.end(), bytes);
  copy = {bytes, text.size()};
  return true;
}

void Arena::Clear() {
  while (blocks_ != nullptr) {
    Block* const next = blocks_->next;
    Release(blocks_);
    blocks_ = next;
  }
}

namespace {

// Moves numbers[at] down the heap of the first `count` until it is in order.
void SiftDown(std::int32_t* numbers, std::size_t at, std::size_t count, Before before,
              const void* context) {
  for (;;) {
    std::size_t child = 2 * at + 1;
    if (child >= count) return;
    if (child + 1 < count && before(context, numbers[child], numbers[child + 1])) ++child;
    if (!before(context, numbers[at], numbers[child])) return;
    std::swap(numbers[at], numbers[child]);
    at = child;
  }
}

}  // namespace

void SortNumbers(std::int32_t* numbers, std::size_t count, Before before, const void* context) {
  for (std::size_t k = count / 2; k-- > 0;) SiftDown(numbers, k, count, before, context);
  for (std::size_t end = count; end > 1; --end) {
    std::swap(numbers[0], numbers[end - 1]);
    SiftDown(numbers, 0, end - 1, before, context);
  }
}

namespace {

constexpr std::array<std::uint8_t, kFileSlack> kNoBytes{};

}  // namespace

std::uint8_t* NewFileBytes(std::size_t size) {
  if (size > static_cast<std::size_t>(INT32_MAX - kFileSlack)) return nullptr;
  auto* const bytes = static_cast<std::uint8_t*>(Allocate(size + kFileSlack));
  if (bytes != nullptr) std::fill(bytes + size, bytes + size + kFileSlack, std::uint8_t{0});
  return bytes;
}

const std::uint8_t* EmptyFileBytes() { return kNoBytes.data(); }

void ReleaseFileBytes(const std::uint8_t* bytes) {
  if (bytes != nullptr && bytes != kNoBytes.data()) Release(const_cast<std::uint8_t*>(bytes));
}

}  // namespace pc::diskette
