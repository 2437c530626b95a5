// languide-check on a diskette made from arbitrary bytes: MAINMENU.TXT,
// FILEPATH.LST (arbitrary, or naming the help files in some case) and up to
// three help files or folders with arbitrary names, the files made large by
// repeating their bytes. A bit of the input says where the diskette lies: in
// the host's folder (its files cut to kMostHostBytes, as they are read in
// the fuzz build's small blocks) or held in memory, as an archive's files
// are. For every finding:
//   - its line, as printed, holds printable ASCII only, whatever the names
//     and the files hold;
//   - its line is counted from 1;
// and while the check runs, the memory it holds stays under a bound below
// the size of the largest files: it reads them as streams.
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "check.h"
#include "diskette/names.h"
#include "fuzz.h"
#include "support/machine.h"

namespace {

// More than the check ever holds of its own, with the fuzz build's reader
// blocks of 128 bytes (it reads in chunks no larger): a block of the
// reader, a chunk, the pieces, the names and a finding being made, about
// 1.4 KiB at most on the inputs found; half the largest files made here.
// On the host, the C library's buffer for a directory being listed (32 KiB
// on this machine's file systems) comes on top.
constexpr std::size_t kMemoryBound = 4 * 1024;
constexpr std::size_t kListingBytes = 64 * 1024;
// A file's bytes, up to kMostBytes of the input, are repeated 2^0 to
// 2^kMostDoublings times (up to 512 bytes); in one input of 64,
// MAINMENU.TXT kLargeTimes more (up to 8 KiB, twice the bound). The check's
// time grows with its files' bytes: so most inputs are checked fast, and a
// large menu in a few shows that no file is held whole (the checker's tests
// check that on a file far larger than its memory limit, tests/check).
constexpr std::size_t kMostBytes = 128;
constexpr int kMostDoublings = 2;
constexpr int kLargeTimes = 16;
static_assert((kMostBytes * kLargeTimes << kMostDoublings) >= 2 * kMemoryBound);
// A host file is cut to this many bytes.
constexpr std::size_t kMostHostBytes = 4096;

std::size_t peak_bytes = 0;
bool watching = false;

void WatchMalloc(const volatile void*, std::size_t) {
  if (!watching) return;
  peak_bytes = std::max(peak_bytes, __sanitizer_get_current_allocated_bytes());
}
void WatchFree(const volatile void*) {}

// A name the host can hold: no '/' or NUL, not "." or "..", not empty.
std::string HostName(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  std::replace(name.begin(), name.end(), '\0', '\x1b');
  if (name.empty() || name == "." || name == "..") name += "X.TXT";
  return name;
}

std::string Repeated(const std::string& bytes, int times) {
  std::string all;
  for (int k = 0; k < times; ++k) all += bytes;
  return all;
}

std::string FlipCase(std::string name, std::uint8_t mask) {
  for (std::size_t k = 0; k < name.size(); ++k) {
    const char c = name[k];
    if (((mask >> (k % 8)) & 1) == 0) continue;
    if (c >= 'a' && c <= 'z') name[k] = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') name[k] = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// The printable ASCII bytes, as strspn takes them: a finding's line is
// looked at in one call.
constexpr std::array<char, 0x7F - 0x20 + 1> kPrintable = [] {
  std::array<char, 0x7F - 0x20 + 1> bytes{};
  for (char c = 0x20; c < 0x7F; ++c) bytes[static_cast<std::size_t>(c - 0x20)] = c;
  return bytes;
}();

bool AllPrintable(const std::string& line) {
  return std::strspn(line.c_str(), kPrintable.data()) == line.size();
}

using Made = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The host folder made to hold `made` alone: what the last input left there
// goes, but for each file or folder made again, which stays where it is (a
// file written anew in place), so that an input costs few files created and
// removed.
void MakeOnHost(test::Diskette& disk, Made& made) {
  for (const auto& entry : std::filesystem::directory_iterator(disk.Path())) {
    const std::string name = entry.path().filename().string();
    const bool again = std::any_of(made.begin(), made.end(), [&](const auto& file) {
      return file.first == name && file.second.has_value() == entry.is_regular_file();
    });
    if (!again) std::filesystem::remove_all(entry.path());
  }
  for (auto& [name, bytes] : made) {
    std::error_code ignored;
    if (!bytes) {
      std::filesystem::create_directory(disk.Path() / name, ignored);
    } else {
      if (bytes->size() > kMostHostBytes) bytes->resize(kMostHostBytes);
      disk.Write(name, *bytes);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::Diskette disk;  // the current directory while the run lasts
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(WatchMalloc, WatchFree);
  (void)hooked;
  FuzzedDataProvider in(data, size);
  const bool in_memory = in.ConsumeBool();
  const bool large_menu = in.ConsumeIntegralInRange(0, 63) == 63;

  // The diskette's files: name, bytes, or a folder (no bytes).
  Made made;
  std::string names;
  const int files = in.ConsumeIntegralInRange(0, 3);
  for (int k = 0; k < files; ++k) {
    const std::string name = HostName(in.ConsumeRandomLengthString(24));
    const bool folder = in.ConsumeBool();
    const std::uint8_t mask = in.ConsumeIntegral<std::uint8_t>();
    const int repeats = 1 << in.ConsumeIntegralInRange(0, kMostDoublings);
    const std::string bytes = in.ConsumeRandomLengthString(kMostBytes);
    // A name made twice keeps what was made first.
    const bool again = std::any_of(made.begin(), made.end(), [&](const auto& file) {
      return in_memory ? pc::names::SameIgnoringCase(file.first, name) : file.first == name;
    });
    if (!again) {
      made.emplace_back(name, folder ? std::nullopt : std::optional(Repeated(bytes, repeats)));
    }
    names += FlipCase(name, mask) + "\r\n";
  }
  const bool named = in.ConsumeBool();
  const int menu_repeats = (large_menu ? kLargeTimes : 1) << in.ConsumeIntegralInRange(0, kMostDoublings);
  const bool folded = in.ConsumeBool();
  const std::string menu = in.ConsumeRandomLengthString(kMostBytes);
  const std::string list = in.ConsumeRemainingBytesAsString();
  made.emplace_back(folded ? "mainmenu.txt" : "MAINMENU.TXT", Repeated(menu, menu_repeats));
  made.emplace_back("FILEPATH.LST", named ? names + list : list);

  std::optional<InMemory> held;
  if (in_memory) {
    held.emplace();
    for (const auto& [name, bytes] : made) {
      held->Add(bytes ? name : name + "/X.TXT", bytes.value_or(std::string()));
    }
    held->Open();
  } else {
    MakeOnHost(disk, made);
  }

  std::int64_t findings = 0;
  const std::size_t before = __sanitizer_get_current_allocated_bytes();
  peak_bytes = before;
  watching = true;
  const std::int64_t count = check::CheckDiskette([&](const check::Finding& finding) {
    watching = false;
    FUZZ_CHECK(finding.line >= 1);
    const std::string line = check::FindingLine("disk/", finding);
    FUZZ_CHECK(AllPrintable(line));
    ++findings;
    watching = true;
  });
  watching = false;
  FUZZ_CHECK(count == findings);
  FUZZ_CHECK(peak_bytes - before <= kMemoryBound + (in_memory ? 0 : kListingBytes));
  return 0;
}
