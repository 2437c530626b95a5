// Hard-disk images: the FAT partitions of an MBR partition table, read
// from the disk's bytes.
//
// Pure and freestanding, as the FAT reader is (fat.h): the caller holds the
// disk's bytes; nothing here allocates or reads outside them. The table is
// the four primary entries of the disk's first sector and the logical
// partitions of its first extended one (numbered from 5, as fdisk numbers
// them); a FAT12, FAT16 or FAT32 partition is one of the types DOS and
// Windows give them (hidden ones included).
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
// The primaries and, past them, logical partitions enough for every drive
// letter; further ones are not read.
inline constexpr std::size_t kMostPartitions = 28;

enum class Problem : std::uint8_t {
  kNone,
  kNoTable,   // the first sector holds no partition table with a FAT partition
  kOverlap,   // two of its partitions share sectors
  kPastEnd,   // a partition reaches past the end of the disk, or starts on the table
};

// One FAT partition: its place in bytes and its number.
struct Partition {
  std::uint64_t offset;
  std::uint64_t size;
  std::uint8_t number;  // 1 to 4 primary, 5 on logical
  std::uint8_t type;
};

struct Table {
  std::array<Partition, kMostPartitions> fat;  // in the table's order, the logical ones last
  std::size_t count;
  std::uint8_t first;   // kOverlap, kPastEnd: the partition's number
  std::uint8_t second;  // kOverlap: the other's
};

// True when the first sector is a partition table naming a FAT or an
// extended partition; it needs only the first sector.
bool LooksLikeTable(std::span<const std::uint8_t> disk);

// The FAT partitions of the table in `disk`, checked against one another
// (every partition the table names, of any type), against the disk's
// length and, for a logical one, against its extended partition's.
// kNoTable too when none is a FAT partition.
Problem Read(std::span<const std::uint8_t> disk, Table& table);

// A partition's bytes, once Read found it in `disk`.
inline std::span<const std::uint8_t> Bytes(std::span<const std::uint8_t> disk,
                                           const Partition& partition) {
  return disk.subspan(static_cast<std::size_t>(partition.offset),
                      static_cast<std::size_t>(partition.size));
}

}  // namespace pc::partitions
