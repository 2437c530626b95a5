// The reader of partition tables on arbitrary bytes as a hard disk's first
// sectors, the rest of the disk zeros to a length the input's first two
// bytes give (in sectors, up to 4 MiB), so that partitions can lie inside
// it. Whatever the bytes, Read ends, and when it finds partitions:
//   - each lies inside the disk and not on the table's sector, and no two
//     of them share a byte;
//   - the primaries are numbered 1 to 4 and the logical ones from 5 on, in
//     the table's order;
//   - a table that Read takes is one that LooksLikeTable takes.
// Each partition's bytes are then opened as a FAT volume, which must stay
// inside them.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "diskette/fat.h"
#include "diskette/partitions.h"
#include "fuzz.h"

namespace partitions = pc::partitions;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMostSectors = 8192;  // 4 MiB
  if (size < 2) return 0;
  const std::size_t sectors = (data[0] | data[1] << 8) % (kMostSectors + 1);
  // One disk of zeros for every run, the input copied to its start and
  // wiped again after: no 4 MiB made afresh each time.
  static std::vector<std::uint8_t> zeros(kMostSectors * partitions::kSectorBytes);
  if (size - 2 > zeros.size()) return 0;
  std::copy(data + 2, data + size, zeros.begin());
  struct Wipe {
    std::vector<std::uint8_t>& bytes;
    std::size_t size;
    ~Wipe() { std::fill_n(bytes.begin(), size, std::uint8_t{0}); }
  } wipe{zeros, size - 2};
  const std::span<const std::uint8_t> disk(zeros.data(),
                                           std::max(size - 2, sectors * partitions::kSectorBytes));

  partitions::Table table{};
  const partitions::Problem problem = partitions::Read(disk, table);
  if (problem != partitions::Problem::kNone) return 0;
  FUZZ_CHECK(partitions::LooksLikeTable(disk));
  FUZZ_CHECK(table.count >= 1 && table.count <= partitions::kMostPartitions);
  for (std::size_t k = 0; k < table.count; ++k) {
    const partitions::Partition& p = table.fat[k];
    FUZZ_CHECK(p.offset >= partitions::kSectorBytes && p.size != 0);
    FUZZ_CHECK(p.offset <= disk.size() && p.size <= disk.size() - p.offset);
    FUZZ_CHECK(p.number >= 1 && (p.number <= partitions::kPrimaries || p.number > 4));
    if (k > 0) FUZZ_CHECK(p.number > table.fat[k - 1].number);
    for (std::size_t j = 0; j < k; ++j) {
      const partitions::Partition& q = table.fat[j];
      FUZZ_CHECK(p.offset >= q.offset + q.size || q.offset >= p.offset + p.size);
    }
    pc::fat::Volume volume{};
    if (pc::fat::OpenVolume(partitions::Bytes(disk, p), volume) == pc::fat::Problem::kNone) {
      FUZZ_CHECK(volume.image.size() == p.size);
    }
  }
  return 0;
}
