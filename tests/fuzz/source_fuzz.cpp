// A diskette source made from arbitrary bytes: the file is told apart as an
// image or an archive (or neither) and opened as the programs open it, then
// some names are looked up and read through the platform's files. Whatever
// the bytes, nothing crashes or reads outside its buffers, and:
//   - a problem is one line of printable ASCII, whatever the file holds;
//   - a file found reads as its bytes with kFileSlack zeros after them,
//     through ReadFile and MapFile alike;
//   - the program holds at most the budget it runs with (kBudget, as
//     LANGUIDE_MAX_MEMORY=16M would set it) plus what the decoders it drives
//     may hold of their own (kDecoderBytes): every allocation counted, the
//     counted heap's and any other, so that what a source holds outside the
//     budget (names, listings, descriptions of damage) fails the target.
// The source is one file that has no name: made and unlinked at once, and
// opened by its descriptor's path, so that nothing is left behind, however
// the run ends.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "diskette/diskette.h"
#include "fuzz.h"
#include "hosted/hosted.h"
#include "memory/memory.h"
#include "pc/pc.h"

namespace {

constexpr std::size_t kBudget = 16u << 20;
// xz's and 7z's dictionary at their strongest setting (64 MiB), the largest
// that the tools people make archives with write; libarchive's buffers and
// the other decoders' hold far less.
constexpr std::size_t kDecoderBytes = 64u << 20;

// The source: a file without a name, rewritten for each input.
int SourceFile() {
  static const int fd = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "languide-fuzz-XXXXXX").string();
    const int made = mkstemp(pattern.data());
    FUZZ_CHECK(made >= 0);
    FUZZ_CHECK(unlink(pattern.c_str()) == 0);
    return made;
  }();
  return fd;
}

const std::string& SourcePath() {
  static const std::string path = "/proc/self/fd/" + std::to_string(SourceFile());
  return path;
}

bool PrintableLine(const std::string& text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

void CheckFile(const char* name) {
  const pc::diskette::Found found = pc::diskette::Find(name);
  if (found.match == pc::diskette::Match::kNone) return;
  for (std::int32_t k = 0; k < pc::kFileSlack; k += 512) FUZZ_CHECK(found.bytes.bytes[found.bytes.size + k] == 0);
  const pc::File file = pc::OpenFile(name);
  FUZZ_CHECK(file != pc::kNoFile);
  const pc::FileBytes mapped = pc::MapFile(file);
  FUZZ_CHECK(mapped.bytes == nullptr ? found.bytes.size == 0 : mapped.size == found.bytes.size);
  std::vector<std::uint8_t> read;
  std::uint8_t block[1000];
  for (std::int32_t got; (got = pc::ReadFile(file, block, sizeof block)) > 0;) {
    read.insert(read.end(), block, block + got);
  }
  FUZZ_CHECK(read == std::vector<std::uint8_t>(found.bytes.bytes, found.bytes.bytes + found.bytes.size));
  pc::UnmapFile(mapped);
  pc::CloseFile(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pc::memory::Reset();
  pc::hosted::SetMemoryBudget(kBudget);
  FUZZ_CHECK(ftruncate(SourceFile(), 0) == 0);
  FUZZ_CHECK(pwrite(SourceFile(), data, size, 0) == static_cast<ssize_t>(size));
  std::size_t peak = 0;
  const pc::diskette::Opening opening = [&] {
    const Watch watch;
    const pc::diskette::Opening opened = pc::diskette::Open(SourcePath().c_str());
    peak = watch.PeakBytes();
    return opened;
  }();
  FUZZ_CHECK(PrintableLine(opening.problem));
  FUZZ_CHECK(pc::hosted::Heap().peak_bytes <= kBudget);
  if (peak > kBudget + kDecoderBytes) {
    std::fprintf(stderr, "held %zu bytes, the budget %zu and the decoders' %zu\n", peak, kBudget,
                 kDecoderBytes);
  }
  FUZZ_CHECK(peak <= kBudget + kDecoderBytes);
  if (opening.outcome == pc::diskette::Outcome::kOpened) {
    for (const char* name : {"MAINMENU.TXT", "filepath.lst", "NETWARE\\NW4.TXT", "SUB\\..\\README.TXT",
                             "..\\MAINMENU.TXT"}) {
      CheckFile(name);
    }
  }
  pc::diskette::Close();
  FUZZ_CHECK(pc::hosted::Heap().live_bytes == 0);
  return 0;
}
