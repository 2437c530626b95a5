// Hard-disk images: the FAT partitions of an MBR partition table, read
// from the disk's bytes.
//
// Pure and freestanding, as the FAT reader is (fat.h): the caller holds the
// disk's bytes; nothing here allocates or reads outside them. The table is
// the four primary entries of the disk's first sector; a FAT12, FAT16 or
// FAT32 partition is one of the types DOS and Windows give them (hidden
// ones included). Extended partitions and the logical drives in them are
// not read.
//
// A table is hostile input: partitions that overlap or reach past the end
// of the disk give a Problem, so that no volume is read from bytes that are
// another's or not there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pc::partitions {

inline constexpr std::size_t kSectorBytes = 512;
inline constexpr std::size_t kPrimaries = 4;

enum class Problem : std::uint8_t {
  kNone,
  kNoTable,   // the first sector holds no partition table with a FAT partition
  kOverlap,   // two of its partitions share sectors
  kPastEnd,   // a partition reaches past the end of the disk, or starts on the table
};

// One FAT partition: its place in bytes and its entry's number (1 to 4).
struct Partition {
  std::uint64_t offset;
  std::uint64_t size;
  std::uint8_t number;
  std::uint8_t type;
};

struct Table {
  std::array<Partition, kPrimaries> fat;  // in the table's order
  std::size_t count;
  std::uint8_t first;   // kOverlap, kPastEnd: the partition's number
  std::uint8_t second;  // kOverlap: the other's
};

// True when the first sector is a partition table naming a FAT partition;
// it needs only the first sector.
bool LooksLikeTable(std::span<const std::uint8_t> disk);

// The FAT partitions of the table in `disk`, checked against one another
// (every partition the table names, of any type) and against the disk's
// length.
Problem Read(std::span<const std::uint8_t> disk, Table& table);

// A partition's bytes, once Read found it in `disk`.
inline std::span<const std::uint8_t> Bytes(std::span<const std::uint8_t> disk,
                                           const Partition& partition) {
  return disk.subspan(static_cast<std::size_t>(partition.offset),
                      static_cast<std::size_t>(partition.size));
}

}  // namespace pc::partitions
