// Memory for a diskette held in memory. The rule, for every source (a
// folder handed over, an image, an archive): everything it holds that grows
// with its input comes from the counted heap (pc::Allocate) and counts
// against the text budget (LANGUIDE_MAX_MEMORY) as the files' bytes do:
// names, folder listings, records of entries, the notes of what is wrong
// (damaged and cross-linked files, the other diskettes an archive holds),
// the scratch an opening walks with (an image's marks, one per cluster).
// What the program describes of the source (diskette.h's Description) is a
// view of these, never a copy. So an archive of millions of empty entries,
// or an image of as many damaged files, meets the budget as a large file
// does, and its opening ends with kOutOfMemory (the program's status 6).
// Every call that takes memory says when it cannot be had; nothing is
// thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "pc/pc.h"

namespace pc::diskette {

// Small pieces (names, paths) carved from blocks of kArenaBlockBytes, all
// given back at once.
class Arena {
 public:
  Arena() = default;
  ~Arena() { Clear(); }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // `bytes` bytes, 8-byte aligned; null when the memory cannot be had.
  void* Take(std::size_t bytes);
  // A copy of `text` that lives as long as the arena; false when the memory
  // cannot be had.
  bool Copy(std::string_view text, std::string_view& copy);
  void Clear();

 private:
  struct Block;
  Block* blocks_ = nullptr;  // the newest first
};

// A growing array of plain records, grown by half again as it fills.
template <typename T>
class Grown {
  static_assert(std::is_trivially_copyable_v<T>, "records are copied as bytes");

 public:
  Grown() = default;
  ~Grown() { Clear(); }
  Grown(const Grown&) = delete;
  Grown& operator=(const Grown&) = delete;

  // False when the memory cannot be had; the array is as it was.
  bool Push(const T& item) {
    if (size_ == capacity_ && !Reserve(capacity_ + capacity_ / 2 + 16)) return false;
    items_[size_++] = item;
    return true;
  }
  // Room for `count` records in all.
  bool Reserve(std::size_t count) {
    if (count <= capacity_) return true;
    if (count > SIZE_MAX / sizeof(T)) return false;
    T* const grown = static_cast<T*>(Allocate(count * sizeof(T)));
    if (grown == nullptr) return false;
    for (std::size_t k = 0; k < size_; ++k) grown[k] = items_[k];
    Release(items_);
    items_ = grown;
    capacity_ = count;
    return true;
  }
  // `count` records, those past the old size left as they come.
  bool Resize(std::size_t count) {
    if (!Reserve(count)) return false;
    size_ = count;
    return true;
  }
  void Clear() {
    Release(items_);
    items_ = nullptr;
    size_ = capacity_ = 0;
  }
  T& operator[](std::size_t k) { return items_[k]; }
  const T& operator[](std::size_t k) const { return items_[k]; }
  std::size_t size() const { return size_; }
  T* begin() { return items_; }
  T* end() { return items_ + size_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }

 private:
  T* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Sorts `count` numbers by `before`, in place: a heapsort, which takes no
// memory and no recursion however hostile the input, and is one copy of the
// code for every order (the page's module is small).
using Before = bool (*)(const void* context, std::int32_t a, std::int32_t b);
void SortNumbers(std::int32_t* numbers, std::size_t count, Before before, const void* context);

// A file's bytes as the platform's files hand them out: `size` bytes, then
// kFileSlack zeros. Null when the memory cannot be had, or for a size the
// platform's files cannot hand out (more than 2 GiB with the slack).
std::uint8_t* NewFileBytes(std::size_t size);
// The bytes of an empty file: kFileSlack zeros, never given back.
const std::uint8_t* EmptyFileBytes();
// Gives back bytes from NewFileBytes; EmptyFileBytes() and null are passed over.
void ReleaseFileBytes(const std::uint8_t* bytes);

}  // namespace pc::diskette
