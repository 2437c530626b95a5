// The reader of zip directories on arbitrary bytes as the archive, and the
// diskette held opened from them as the page opens a zip. Whatever they
// hold, nothing reads outside the bytes (AddressSanitizer), and:
//   - the directory found lies within the archive, and the walk of its
//     records moves forward and ends, each member's name inside the
//     directory's bytes;
//   - a member's packed bytes start past its local header;
//   - opened, every file of the diskette (of the archive's folder that
//     holds it) has bytes whose CRC is that of the last member of its path,
//     whatever the unpacker gives (here zeros: they are refused unless a
//     member's CRC is theirs), and its path finds it;
//   - the opening holds at most the budget (kBudget, as
//     LANGUIDE_MAX_MEMORY=16M would set it) and a little of its own
//     (kOwnBytes): every allocation counted, the counted heap's and any
//     other; and all of it is given back.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "diskette/held.h"
#include "diskette/rules.h"
#include "diskette/zip.h"
#include "fuzz.h"
#include "hosted/hosted.h"

namespace {

namespace diskette = pc::diskette;
namespace zip = pc::zip;

constexpr std::size_t kBudget = 16u << 20;
constexpr std::size_t kOwnBytes = 64u << 10;
constexpr int kMostMembers = 4000;

class Bytes final : public diskette::ArchiveBytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  }
  const std::uint8_t* InMemory(std::uint64_t offset, std::uint64_t size) const override {
    if (offset > bytes_.size() || size > bytes_.size() - offset) return nullptr;
    return bytes_.data() + offset;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// The CRC of the last member of each clean path that is a file.
std::map<std::string, std::uint32_t> WalkDirectory(std::span<const std::uint8_t> archive) {
  std::map<std::string, std::uint32_t> crcs;
  const std::size_t tail = std::min(archive.size(), zip::kTailBytes);
  zip::Directory directory{};
  if (!zip::FindDirectory(archive.last(tail), archive.size(), directory)) return crcs;
  FUZZ_CHECK(directory.offset <= archive.size() &&
             directory.size <= archive.size() - directory.offset);
  const std::span<const std::uint8_t> records = archive.subspan(directory.offset, directory.size);
  std::size_t at = 0;
  zip::Member member{};
  for (int k = 0; k < kMostMembers; ++k) {
    const std::size_t before = at;
    if (!zip::NextMember(records, at, directory.shift, member)) break;
    FUZZ_CHECK(at > before && at <= records.size());
    FUZZ_CHECK(member.name.data() >= records.data() &&
               member.name.data() + member.name.size() <= records.data() + at);
    std::string clean(member.name.size(), '\0');
    std::size_t length = 0;
    if (member.file && pc::names::CleanPath(
                           {reinterpret_cast<const char*>(member.name.data()), member.name.size()},
                           clean.data(), length)) {
      crcs[clean.substr(0, length)] = member.crc;
    }
    std::uint64_t packed = 0;
    if (member.local_offset > archive.size() ||
        archive.size() - member.local_offset < zip::kLocalHeaderBytes ||
        !zip::PackedOffset(archive.subspan(member.local_offset, zip::kLocalHeaderBytes),
                           member.local_offset, packed)) {
      continue;
    }
    FUZZ_CHECK(packed >= member.local_offset + zip::kLocalHeaderBytes);
  }
  return crcs;
}

// Every file of the diskette opened: kFileSlack zeros after its bytes, the
// CRC of its path's last member, and found by its path.
void CheckHeld(const std::map<std::string, std::uint32_t>& crcs) {
  const diskette::Tree& tree = diskette::HeldTree();
  for (diskette::EntryId id = 1; id < tree.Count() && id < kMostMembers; ++id) {
    if (tree[id].folder || tree[id].bytes == nullptr) continue;
    for (std::int32_t k = 0; k < pc::kFileSlack; k += 512) {
      FUZZ_CHECK(tree[id].bytes[tree[id].size + static_cast<std::uint32_t>(k)] == 0);
    }
    FUZZ_CHECK(tree.IsUnder(id, tree.Root()));
    std::string path(tree.PathLength(id), '\0');
    tree.WritePath(id, path.data());
    if (!diskette::NamesCutToDos()) {
      const auto crc = crcs.find(std::string(diskette::Inner()) + path);
      FUZZ_CHECK(crc != crcs.end());
      FUZZ_CHECK(zip::Crc32(0, {tree[id].bytes, tree[id].size}) == crc->second);
    }
    FUZZ_CHECK(diskette::FindHeld(path).entry == id);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> archive(data, size);
  const std::map<std::string, std::uint32_t> crcs = WalkDirectory(archive);

  pc::hosted::SetMemoryBudget(kBudget);
  pc::hosted::ResetHeapPeak();
  Bytes bytes(archive);
  std::optional<Watch> watch(std::in_place);
  diskette::Opened opened = diskette::OpenZip(bytes, diskette::WithoutDiskette::kTopOpened);
  // An unpacker that gives the wrong bytes: zeros, each ask of an odd
  // place given; the CRC leaves them out (only an empty member's CRC is 0).
  for (int rounds = 0; opened == diskette::Opened::kAsks && rounds < kMostMembers; ++rounds) {
    std::size_t k = 0;
    for (diskette::Ask& ask : diskette::Asks()) {
      FUZZ_CHECK(ask.packed != nullptr && ask.packed >= data &&
                 ask.packed_size <= static_cast<std::uint64_t>(data + size - ask.packed));
      std::fill(ask.out, ask.out + ask.size, std::uint8_t{0});
      ask.given = (k++ % 2) == 1;
    }
    opened = diskette::Continue();
  }
  FUZZ_CHECK(opened != diskette::Opened::kAsks);
  FUZZ_CHECK(pc::hosted::Heap().peak_bytes <= kBudget);
  FUZZ_CHECK(watch->PeakBytes() <= kBudget + kOwnBytes);
  watch.reset();
  if (opened == diskette::Opened::kOpened) CheckHeld(crcs);
  diskette::LetGo();
  FUZZ_CHECK(pc::hosted::Heap().live_bytes == 0);
  pc::hosted::SetMemoryBudget(0);
  return 0;
}
