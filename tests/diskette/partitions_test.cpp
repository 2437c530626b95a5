// Partition tables: the FAT partitions a disk's MBR names, in the table's
// order, and the tables that lie about them; a CD image's table is not a
// disk's.
#include "diskette/partitions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "diskette/held.h"

namespace {

namespace partitions = pc::partitions;
using Bytes = std::vector<std::uint8_t>;

struct Entry {
  std::uint8_t flag;
  std::uint8_t type;
  std::uint32_t first;  // sectors
  std::uint32_t count;
};

// A disk of `sectors` sectors whose first holds the table of `entries`.
Bytes Disk(std::uint32_t sectors, const std::vector<Entry>& entries, bool signed_ = true) {
  Bytes disk(std::size_t{sectors} * 512);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    std::uint8_t* const at = disk.data() + 446 + k * 16;
    at[0] = entries[k].flag;
    at[4] = entries[k].type;
    for (int b = 0; b < 4; ++b) {
      at[8 + b] = static_cast<std::uint8_t>(entries[k].first >> (8 * b));
      at[12 + b] = static_cast<std::uint8_t>(entries[k].count >> (8 * b));
    }
  }
  if (signed_) {
    disk[510] = 0x55;
    disk[511] = 0xAA;
  }
  return disk;
}

// `disk` with an extended partition's table in sector `at`: a logical
// partition from `first` (sectors after `at`) and the next table at `next`
// (sectors after the extended partition's start; kEnd: none).
constexpr std::uint32_t kEnd = 0xFFFFFFFF;
Bytes Logical(Bytes disk, std::uint32_t at, Entry logical, std::uint32_t next) {
  const bool more = next != kEnd;
  const Bytes table =
      Disk(1, {logical, {0, more ? std::uint8_t{0x05} : std::uint8_t{0}, more ? next : 0, more}});
  std::copy(table.begin(), table.end(), disk.begin() + std::size_t{at} * 512);
  return disk;
}

struct Case {
  const char* what;
  Bytes disk;
  // The FAT partitions found, "number:first sector+sectors" each, or the
  // problem and the partitions it names.
  std::string found;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
};

std::string Found(const Bytes& disk) {
  partitions::Table table{};
  switch (partitions::Read(disk, table)) {
    case partitions::Problem::kNone: break;
    case partitions::Problem::kNoTable: return "no table";
    case partitions::Problem::kOverlap:
      return "overlap " + std::to_string(table.first) + "," + std::to_string(table.second);
    case partitions::Problem::kPastEnd: return "past the end " + std::to_string(table.first);
  }
  std::string found;
  for (std::size_t k = 0; k < table.count; ++k) {
    const partitions::Partition& p = table.fat[k];
    found += (found.empty() ? "" : " ") + std::to_string(p.number) + ":" +
             std::to_string(p.offset / 512) + "+" + std::to_string(p.size / 512);
  }
  return found;
}

const std::vector<Case> kCases = {
    {"FAT16, a Linux partition and FAT32",
     Disk(400, {{0x80, 0x06, 1, 99}, {0, 0x83, 100, 100}, {0, 0x0C, 200, 200}}),
     "1:1+99 3:200+200"},
    {"every FAT type, hidden ones too",
     Disk(100, {{0, 0x01, 1, 10}, {0, 0x14, 11, 10}, {0, 0x1B, 21, 10}, {0, 0x0E, 31, 69}}),
     "1:1+10 2:11+10 3:21+10 4:31+69"},
    {"an extended partition without logical ones",
     Disk(100, {{0, 0x05, 1, 50}, {0, 0x0B, 51, 49}}), "2:51+49"},
    {"two logical partitions after the primary",
     Logical(Logical(Disk(100, {{0, 0x0B, 1, 9}, {0, 0x0F, 10, 90}}), 10, {0, 0x06, 1, 39}, 40),
             50, {0, 0x0C, 1, 49}, kEnd),
     "1:1+9 5:11+39 6:51+49"},
    {"only logical partitions",
     Logical(Disk(100, {{0, 0x05, 10, 90}}), 10, {0, 0x0E, 1, 20}, kEnd), "5:11+20"},
    {"a chain of tables that comes back to its first",
     Logical(Logical(Disk(100, {{0, 0x05, 10, 90}}), 10, {0, 0x06, 1, 9}, 20), 30,
             {0, 0x06, 1, 9}, 0),
     "5:11+9 6:31+9"},
    {"a chain of tables that names itself",
     Logical(Disk(100, {{0, 0x05, 10, 90}}), 10, {0, 0x06, 1, 9}, 0), "5:11+9"},
    {"a logical partition past the extended one's end",
     Logical(Disk(200, {{0, 0x05, 10, 90}}), 10, {0, 0x06, 1, 95}, kEnd), "past the end 5"},
    {"logical partitions that overlap",
     Logical(Logical(Disk(100, {{0, 0x05, 10, 90}}), 10, {0, 0x06, 1, 30}, 20), 30,
             {0, 0x06, 1, 10}, kEnd),
     "overlap 5,6"},
    {"empty entries passed over", Disk(100, {{0, 0, 0, 0}, {0, 0x06, 5, 0}, {0, 0x06, 10, 90}}),
     "3:10+90"},
    {"no signature", Disk(100, {{0, 0x06, 1, 99}}, false), "no table"},
    {"a boot flag no table has", Disk(100, {{0x12, 0x06, 1, 99}}), "no table"},
    {"no FAT partition", Disk(100, {{0, 0x83, 1, 99}}), "no table"},
    {"a FAT partition over a Linux one",
     Disk(100, {{0, 0x83, 1, 50}, {0, 0x06, 50, 50}}), "overlap 1,2"},
    {"two partitions from one sector", Disk(100, {{0, 0x06, 1, 50}, {0, 0x0C, 1, 50}}),
     "overlap 1,2"},
    {"one inside another", Disk(100, {{0, 0x06, 1, 99}, {0, 0x0B, 0, 0}, {0, 0x0C, 20, 5}}),
     "overlap 1,3"},
    {"past the disk's end", Disk(100, {{0, 0x06, 1, 100}}), "past the end 1"},
    {"of 2^32 - 1 sectors", Disk(100, {{0, 0x06, 1, 0xFFFFFFFF}}), "past the end 1"},
    {"from past the end", Disk(100, {{0, 0x06, 10, 10}, {0, 0x0C, 0xFFFFFFFF, 1}}),
     "past the end 2"},
    {"over the table's own sector", Disk(100, {{0, 0x06, 0, 99}}), "no table"},
    {"over the table's own sector, beside a good one",
     Disk(100, {{0, 0x06, 1, 50}, {0, 0x0C, 0, 10}}), "past the end 2"},
    {"a disk of one sector", Disk(1, {{0, 0x06, 1, 1}}), "past the end 1"},
};

class Tables : public ::testing::TestWithParam<Case> {};

TEST_P(Tables, NameTheirFatPartitionsOrTheirProblem) {
  Bytes disk = GetParam().disk;
  disk.shrink_to_fit();  // a read past it is AddressSanitizer's
  EXPECT_EQ(Found(disk), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Partitions, Tables, ::testing::ValuesIn(kCases));

TEST(Partitions, FewerBytesThanASectorAreNoTable) {
  const Bytes disk = Disk(1, {{0, 0x06, 1, 1}});
  EXPECT_FALSE(partitions::LooksLikeTable({disk.data(), 511}));
  EXPECT_TRUE(partitions::LooksLikeTable(disk));
}

}  // namespace

// A CD image with a partition table of its own (to boot from a disk as
// well) is no disk image: the archive reader reads it.
TEST(Partitions, ACdImageWithATableIsNoDiskImage) {
  Bytes disk = Disk(80, {{0x80, 0x0C, 1, 79}});
  EXPECT_TRUE(pc::diskette::LooksLikeImage(disk));
  const std::string mark = "CD001";
  std::copy(mark.begin(), mark.end(), disk.begin() + 32769);
  EXPECT_FALSE(pc::diskette::LooksLikeImage(disk));
}
