// A diskette source made from arbitrary bytes: the file is told apart as an
// image or an archive (or neither) and opened as the programs open it, then
// some names are looked up and read through the platform's files. Whatever
// the bytes, nothing crashes or reads outside its buffers, and:
//   - a problem is one line of printable ASCII, whatever the file holds;
//   - a file found reads as its bytes with kFileSlack zeros after them,
//     through ReadFile and MapFile alike;
//   - memory stays within the budget, which the fuzzer's limit is far above.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diskette/diskette.h"
#include "fuzz.h"
#include "hosted/hosted.h"
#include "memory/memory.h"
#include "pc/pc.h"

namespace {

constexpr std::size_t kBudget = 64u << 20;

const std::string& SourcePath() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "languide-fuzz-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    return pattern;
  }();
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
  std::ofstream(SourcePath(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const pc::diskette::Opening opening = pc::diskette::Open(SourcePath().c_str());
  FUZZ_CHECK(PrintableLine(opening.problem));
  FUZZ_CHECK(pc::hosted::Heap().peak_bytes <= kBudget);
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
