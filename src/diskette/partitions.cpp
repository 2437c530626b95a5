#include "diskette/partitions.h"

#include "diskette/little_endian.h"

namespace pc::partitions {

namespace {

constexpr std::size_t kTableAt = 446;
constexpr std::size_t kEntryBytes = 16;

using diskette::Le16;
using diskette::Le32;

// The types DOS and Windows give FAT partitions, and their hidden forms.
bool IsFatType(std::uint8_t type) {
  switch (type & 0xEF) {  // 0x1_: the same type hidden
    case 0x01:            // FAT12
    case 0x04:            // FAT16 below 32 MiB
    case 0x06:            // FAT16
    case 0x0B:            // FAT32
    case 0x0C:            // FAT32, reached by LBA
    case 0x0E:            // FAT16, reached by LBA
      return true;
    default: return false;
  }
}

struct Slot {
  std::uint8_t type;
  std::uint64_t first;  // sectors
  std::uint64_t count;
};

Slot SlotOf(std::span<const std::uint8_t> disk, std::size_t k) {
  const std::size_t at = kTableAt + k * kEntryBytes;
  return {disk[at + 4], Le32(disk, at + 8), Le32(disk, at + 12)};
}

// The marks every partition table has: the signature, and a boot flag of
// 00h or 80h in every entry.
bool HasTable(std::span<const std::uint8_t> disk) {
  if (disk.size() < kSectorBytes || Le16(disk, 510) != 0xAA55) return false;
  for (std::size_t k = 0; k < kPrimaries; ++k) {
    const std::uint8_t flag = disk[kTableAt + k * kEntryBytes];
    if (flag != 0x00 && flag != 0x80) return false;
  }
  return true;
}

}  // namespace

bool LooksLikeTable(std::span<const std::uint8_t> disk) {
  if (!HasTable(disk)) return false;
  for (std::size_t k = 0; k < kPrimaries; ++k) {
    const Slot slot = SlotOf(disk, k);
    if (IsFatType(slot.type) && slot.first != 0 && slot.count != 0) return true;
  }
  return false;
}

Problem Read(std::span<const std::uint8_t> disk, Table& table) {
  table = Table{};
  if (!LooksLikeTable(disk)) return Problem::kNoTable;
  const std::uint64_t sectors = disk.size() / kSectorBytes;
  for (std::size_t k = 0; k < kPrimaries; ++k) {
    const Slot slot = SlotOf(disk, k);
    if (slot.type == 0 || slot.count == 0) continue;
    const auto number = static_cast<std::uint8_t>(k + 1);
    // The table's own sector is no partition's.
    if (slot.first == 0 || slot.first > sectors || slot.count > sectors - slot.first) {
      table.first = number;
      return Problem::kPastEnd;
    }
    for (std::size_t j = 0; j < k; ++j) {
      const Slot other = SlotOf(disk, j);
      if (other.type == 0 || other.count == 0) continue;
      if (slot.first < other.first + other.count && other.first < slot.first + slot.count) {
        table.first = static_cast<std::uint8_t>(j + 1);
        table.second = number;
        return Problem::kOverlap;
      }
    }
    if (IsFatType(slot.type)) {
      table.fat[table.count++] = {slot.first * kSectorBytes, slot.count * kSectorBytes, number,
                                  slot.type};
    }
  }
  return Problem::kNone;
}

}  // namespace pc::partitions
