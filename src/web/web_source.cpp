// The diskette in the page: the bytes the page hands over (one file, or a
// folder's files) opened by the diskette room's own code (diskette/held.h),
// as the terminal program opens its sources; the page only unpacks the
// members that the opening asks for, through the browser's
// DecompressionStream.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "diskette/counted.h"
#include "diskette/fat.h"
#include "diskette/held.h"
#include "diskette/zip.h"
#include "web/web.h"

namespace {

namespace diskette = pc::diskette;

// A file handed over, while it is opened.
class PageBytes final : public diskette::ArchiveBytes {
 public:
  void Hold(const std::uint8_t* bytes, std::uint32_t size) {
    diskette::ReleaseFileBytes(bytes_);
    bytes_ = bytes;
    size_ = size;
  }
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    const std::uint8_t* const from = InMemory(offset, out.size());
    if (from == nullptr) return false;
    std::copy(from, from + out.size(), out.begin());
    return true;
  }
  const std::uint8_t* InMemory(std::uint64_t offset, std::uint64_t size) const override {
    if (offset > size_ || size > size_ - offset) return nullptr;
    return bytes_ + offset;
  }

 private:
  const std::uint8_t* bytes_ = nullptr;  // from a room
  std::uint32_t size_ = 0;
};

// The opening under way: the file it reads, the asks as the page reads
// them, why the last one was refused, and whether it ran out of memory.
struct Source {
  PageBytes file;
  diskette::Grown<PageAsk> asks;
  std::array<char, 160> problem;
  bool out_of_memory;
};
Source source{};

void Say(std::string_view first, std::string_view second = {}) {
  const std::size_t a = std::min(first.size(), source.problem.size() - 1);
  std::copy_n(first.begin(), a, source.problem.begin());
  const std::size_t b = std::min(second.size(), source.problem.size() - 1 - a);
  std::copy_n(second.begin(), b, source.problem.begin() + static_cast<std::ptrdiff_t>(a));
  source.problem[a + b] = '\0';
}

// The opening and the diskette let go of, all they held given back.
void LetGoOfOpening() {
  diskette::LetGo();
  source.asks.Clear();
  source.file.Hold(nullptr, 0);
}

// The page's memory used up: the program then ends for want of it
// (languide_main), as the terminal program ends when its budget is passed.
std::int32_t OutOfMemory() {
  LetGoOfOpening();
  source.out_of_memory = true;
  Say("it holds more than the page's memory");
  return kSourceOutOfMemory;
}

std::int32_t Answer(diskette::Opened opened) {
  switch (opened) {
    case diskette::Opened::kOpened: source.file.Hold(nullptr, 0); return kSourceOpened;
    case diskette::Opened::kAsks: {
      const std::span<diskette::Ask> asks = diskette::Asks();
      if (!source.asks.Resize(asks.size())) break;
      for (std::size_t k = 0; k < asks.size(); ++k) {
        const diskette::Ask& ask = asks[k];
        source.asks[k] = {ask.method == pc::zip::kDeflated ? 1u : 0u,
                          ask.packed,
                          static_cast<std::uint32_t>(ask.packed_size),
                          ask.out,
                          ask.size,
                          ask.whole ? 1u : 0u,
                          0};
      }
      return kSourceAsks;
    }
    case diskette::Opened::kUnreadable:
      switch (diskette::WhyUnreadable()) {
        case diskette::Refusal::kNotAnImage:
          Say("it is not a diskette image that can be read: ",
              diskette::ImageProblemText());
          break;
        case diskette::Refusal::kNoDiskette:
          Say("it holds no MAINMENU.TXT, nor a diskette image with one");
          break;
        case diskette::Refusal::kNone:
        case diskette::Refusal::kZipUnreadable:
          Say("the zip archive's central directory is damaged");
          break;
      }
      source.file.Hold(nullptr, 0);
      return kSourceRefused;
    case diskette::Opened::kOutOfMemory: break;
  }
  return OutOfMemory();
}

}  // namespace

void ResetOpening() {
  LetGoOfOpening();
  source.problem[0] = '\0';
  source.out_of_memory = false;
}

bool OpeningRanOutOfMemory() { return source.out_of_memory; }

extern "C" {

std::uint8_t* languide_room(std::uint32_t size) {
  std::uint8_t* const room = diskette::NewFileBytes(size);
  if (room == nullptr) source.out_of_memory = true;
  return room;
}

std::int32_t languide_open_file(std::uint8_t* bytes, std::uint32_t size) {
  if (bytes == nullptr) return OutOfMemory();
  const std::span<const std::uint8_t> all(bytes, size);
  const std::size_t tail = std::min<std::size_t>(size, pc::zip::kTailBytes);
  switch (diskette::KindOf(all.first(std::min<std::size_t>(size, diskette::kSniffBytes)),
                           all.last(tail), size)) {
    case diskette::SourceKind::kImage: return Answer(diskette::OpenImage(bytes, size));
    case diskette::SourceKind::kZip:
      source.file.Hold(bytes, size);
      return Answer(diskette::OpenZip(source.file, diskette::WithoutDiskette::kTopOpened));
    case diskette::SourceKind::kOther: break;
  }
  diskette::ReleaseFileBytes(bytes);
  Say("it is neither a zip archive nor a diskette image");
  return kSourceRefused;
}

bool languide_hand_over(char* path, std::uint32_t path_length, std::uint8_t* bytes,
                        std::uint32_t size) {
  if (path == nullptr || bytes == nullptr) {
    diskette::ReleaseFileBytes(reinterpret_cast<std::uint8_t*>(path));
    diskette::ReleaseFileBytes(bytes);
    return false;
  }
  const bool kept = diskette::HandOver({path, path_length}, bytes, size);
  diskette::ReleaseFileBytes(reinterpret_cast<std::uint8_t*>(path));
  if (!kept) source.out_of_memory = true;
  return kept;
}

std::int32_t languide_open_folder() {
  if (source.out_of_memory) return OutOfMemory();
  return Answer(diskette::OpenHandedOver(diskette::WithoutDiskette::kTopOpened));
}

const PageAsk* languide_asks() { return source.asks.begin(); }
std::uint32_t languide_ask_count() { return static_cast<std::uint32_t>(source.asks.size()); }

std::int32_t languide_continue() {
  const std::span<diskette::Ask> asks = diskette::Asks();
  for (std::size_t k = 0; k < asks.size() && k < source.asks.size(); ++k) {
    asks[k].given = source.asks[k].given == 1 && source.asks[k].deflated == 1;
  }
  source.asks.Clear();
  return Answer(diskette::Continue());
}

const char* languide_problem() { return source.problem.data(); }

std::uint32_t languide_diskette_count() {
  return static_cast<std::uint32_t>(diskette::Diskettes().size());
}

const char* languide_diskette(std::uint32_t k) {
  const std::span<const std::string_view> all = diskette::Diskettes();
  return k < all.size() ? all[k].data() : nullptr;
}

std::uint32_t languide_diskette_length(std::uint32_t k) {
  const std::span<const std::string_view> all = diskette::Diskettes();
  return k < all.size() ? static_cast<std::uint32_t>(all[k].size()) : 0;
}

bool languide_name_diskette(char* path, std::uint32_t length) {
  if (path == nullptr && length != 0) return false;
  const bool named = diskette::NameDiskette({path, length});
  diskette::ReleaseFileBytes(reinterpret_cast<std::uint8_t*>(path));
  return named;
}

const std::uint8_t* languide_find(const char* name, std::uint32_t* size) {
  std::size_t length = 0;
  while (name[length] != '\0') ++length;
  const diskette::HeldFile found = diskette::FindHeld({name, length});
  *size = static_cast<std::uint32_t>(found.size);
  return found.bytes;
}

}  // extern "C"
