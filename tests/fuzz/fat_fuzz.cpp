// The reader of diskette images on arbitrary bytes as the image. Whatever
// they hold, opening, listing, finding and reading end without a read
// outside the image (AddressSanitizer), and:
//   - every name that a directory lists and DOS could name finds an entry
//     of that name, in every directory that its path finds (of two of the
//     same name, the path finds one);
//   - a file reads exactly when CheckFile says it can, and a file that can
//     be read is no larger than the image;
//   - a read leaves the buffer past the file's size untouched.
// The tree is walked a few folders deep, and every walk inside the reader
// is bounded by the volume, so a looping image ends as fast as any.
// The input's first byte may make the rest the start of an image of one of
// the sizes of the DOS 1 diskettes, which the reader knows by size alone.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diskette/fat.h"
#include "diskette/names.h"
#include "fuzz.h"

namespace {

namespace fat = pc::fat;

constexpr int kDeepest = 4;
constexpr int kMostEntries = 2000;

// A listed name that a path can name again: no separator, at most one dot,
// not starting with one or a space, no control byte (a NUL would end it).
bool Nameable(const fat::Entry& entry) {
  if (entry.raw[0] == ' ' || entry.raw[0] == '.') return false;
  for (const std::uint8_t c : entry.raw) {
    if (c == '\\' || c == '/' || c == '.' || c < 0x20) return false;
  }
  return true;
}

void CheckRead(const fat::Volume& volume, const fat::Entry& entry) {
  const fat::Problem check = fat::CheckFile(volume, entry);
  if (check != fat::Problem::kNone) {
    std::vector<std::uint8_t> buffer(16);
    FUZZ_CHECK(fat::ReadFile(volume, entry, buffer) == check);
    return;
  }
  FUZZ_CHECK(entry.size <= volume.image.size());
  std::vector<std::uint8_t> buffer(entry.size + 1, 0xA5);
  FUZZ_CHECK(fat::ReadFile(volume, entry, buffer) == fat::Problem::kNone);
  FUZZ_CHECK(buffer.back() == 0xA5);
}

// Walks `directory`; `found_by_path` when `path` finds it.
void Walk(const fat::Volume& volume, const fat::Entry& directory, const std::string& path,
          bool found_by_path, int depth, int& entries) {
  fat::DirectoryReader reader{};
  if (fat::OpenDirectory(volume, directory, reader) != fat::Problem::kNone) return;
  for (fat::Entry entry{}; entries < kMostEntries && fat::NextEntry(volume, reader, entry);) {
    ++entries;
    const std::string_view name(entry.name.data());
    if (entry.IsDotEntry()) continue;
    const std::string entry_path = path + "\\" + std::string(name);
    bool found_again = false;
    if (found_by_path && Nameable(entry)) {
      fat::Entry found{};
      const fat::Problem problem = fat::Find(volume, entry_path, found);
      FUZZ_CHECK(problem != fat::Problem::kNotFound);
      if (problem == fat::Problem::kNone) {
        FUZZ_CHECK(pc::names::SameIgnoringCase(found.name.data(), name));
        found_again = found.cluster == entry.cluster && found.attributes == entry.attributes;
      }
    }
    if (!entry.IsDirectory()) {
      CheckRead(volume, entry);
    } else if (depth < kDeepest) {
      Walk(volume, entry, entry_path, found_again, depth + 1, entries);
    }
  }
}

// The image made from a fuzzed input: `choice` (a byte of the input) says
// whether `rest` is the image as it is, or the start of an image of one of
// the DOS 1 sizes (fat::kDos1ImageBytes), zeros after it or cut there. So
// every input, however short, also reaches the diskettes of 160 KB to 360 KB
// that have no parameter block, and the seeds of those stay short.
// Held in a buffer of exactly the image's size, so that a read one byte past
// the image is seen.
std::vector<std::uint8_t> ImageOf(std::uint8_t choice, const std::uint8_t* rest, std::size_t size) {
  const std::size_t length =
      (choice & 1) == 0 ? size : fat::kDos1ImageBytes[(choice >> 1) % fat::kDos1ImageBytes.size()];
  std::vector<std::uint8_t> image(length, 0);
  std::copy_n(rest, std::min(size, length), image.begin());
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::uint8_t> image = ImageOf(data[0], data + 1, size - 1);
  fat::Volume volume{};
  if (fat::OpenVolume(image, volume) != fat::Problem::kNone) return 0;
  int entries = 0;
  Walk(volume, fat::Root(), "", true, 0, entries);
  for (const char* path : {"MAINMENU.TXT", "filepath.lst", "A\\B\\..\\..\\C.TXT"}) {
    fat::Entry entry{};
    if (fat::Find(volume, path, entry) == fat::Problem::kNone && !entry.IsDirectory()) {
      CheckRead(volume, entry);
    }
  }
  return 0;
}
