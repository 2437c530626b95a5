// What the fuzz targets share: a finding ends the run at once, with a line
// that says which property failed, so that libFuzzer keeps the input.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "diskette/counted.h"
#include "diskette/held.h"
#include "text/text.h"

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

// The fuzz build gives the reader small blocks (the fuzz preset sets
// LANGUIDE_READER_BLOCK_BYTES), so that inputs of a few hundred bytes lie
// across several of them and a run costs microseconds, not a quarter of a
// megabyte of filler.
static_assert(kReaderBlockBytes <= 1024, "the fuzz build's reader blocks are small");

// A data file made from a fuzzed input: `choice` (a byte of the input)
// says whether `rest` stands alone or lies across the end of the reader's
// first block (kReaderBlockBytes), its middle on the block's end, after a
// filler of CR bytes, of short lines or of one long line. So every input,
// however short, also meets the reader where a block ends. Built in one
// piece: the filler is cut from a ready pattern.
inline std::string AcrossBlocks(std::uint8_t choice, std::string_view rest) {
  const std::size_t half = rest.size() / 2;
  const std::size_t block = static_cast<std::size_t>(kReaderBlockBytes);
  const std::size_t filler = half < block ? block - half : 0;
  static const std::string short_lines = [] {
    std::string lines(static_cast<std::size_t>(kReaderBlockBytes), 'a');
    for (std::size_t k = 8; k < lines.size(); k += 9) lines[k] = '\n';
    return lines;
  }();
  std::string bytes;
  bytes.reserve(filler + rest.size());
  switch ((choice >> 4) & 3) {
    case 0: break;
    case 1: bytes.assign(filler, '\r'); break;
    case 2: bytes.assign(short_lines, 0, filler); break;
    default: bytes.assign(filler, 'x'); break;
  }
  bytes += rest;
  return bytes;
}

// The characters a file gives the text-mode reader: its bytes before the
// first 1Ah, every CR dropped.
inline std::string TextOf(std::string_view bytes) {
  bytes = bytes.substr(0, std::min(bytes.find('\x1A'), bytes.size()));
  std::string text(bytes.size(), '\0');
  text.resize(static_cast<std::size_t>(std::remove_copy(bytes.begin(), bytes.end(), text.begin(), '\r') -
                                       text.begin()));
  return text;
}

// The most memory that code holds at once while a Watch lives: every
// allocation of the process (the counted heap's and any other), seen
// through the sanitizer's hooks, above what was held when it began.
class Watch {
 public:
  Watch() : before_(__sanitizer_get_current_allocated_bytes()) {
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(Note, Forget);
    (void)hooked;
    peak_ = before_;
    watching_ = true;
  }
  ~Watch() { watching_ = false; }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  std::size_t PeakBytes() const { return peak_ > before_ ? peak_ - before_ : 0; }

 private:
  static void Note(const volatile void*, std::size_t) {
    if (watching_) peak_ = std::max(peak_, __sanitizer_get_current_allocated_bytes());
  }
  static void Forget(const volatile void*) {}

  std::size_t before_;
  static inline std::size_t peak_ = 0;
  static inline bool watching_ = false;
};

// Files held in memory, as an archive's are, while it lives: the platform's
// files (pc::OpenFile and the rest) come from them, mapped where they lie,
// and nothing is written to disk.
class InMemory {
 public:
  struct File {
    std::string_view name;
    std::string_view bytes;
  };
  // Files added one by one, then opened.
  InMemory() = default;
  explicit InMemory(std::initializer_list<File> files) {
    for (const File& file : files) Add(file.name, file.bytes);
    Open();
  }
  ~InMemory() { pc::diskette::LetGo(); }
  InMemory(const InMemory&) = delete;
  InMemory& operator=(const InMemory&) = delete;

  void Add(std::string_view name, std::string_view bytes) {
    std::uint8_t* const copy = pc::diskette::NewFileBytes(bytes.size());
    FUZZ_CHECK(copy != nullptr);
    std::copy(bytes.begin(), bytes.end(), copy);
    FUZZ_CHECK(pc::diskette::HandOver(name, copy, static_cast<std::uint32_t>(bytes.size())));
  }
  void Open() {
    FUZZ_CHECK(pc::diskette::OpenHandedOver(pc::diskette::WithoutDiskette::kTopOpened) ==
               pc::diskette::Opened::kOpened);
  }
};
