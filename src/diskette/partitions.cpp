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

bool IsExtendedType(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

struct Slot {
  std::uint8_t type;
  std::uint64_t first;  // sectors
  std::uint64_t count;
};

// Entry `k` of the table in the sector at byte `sector`.
Slot SlotOf(std::span<const std::uint8_t> disk, std::size_t k, std::size_t sector = 0) {
  const std::size_t at = sector + kTableAt + k * kEntryBytes;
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
    if ((IsFatType(slot.type) || IsExtendedType(slot.type)) && slot.first != 0 &&
        slot.count != 0) {
      return true;
    }
  }
  return false;
}

namespace {

// The partitions read so far, each checked against the disk and the others
// as it comes.
struct Placing {
  std::span<const std::uint8_t> disk;
  Table& table;
  std::array<Slot, kMostPartitions> placed;
  std::array<std::uint8_t, kMostPartitions> numbers;
  std::size_t count;
  std::size_t container;  // the extended partition's place in `placed`; kMostPartitions: none
};

// `slot` as partition `number`; `inside` when it is a logical one, which
// lies within the extended partition and nowhere else.
Problem Place(Placing& p, const Slot& slot, std::uint8_t number, bool inside) {
  const std::uint64_t sectors = p.disk.size() / kSectorBytes;
  const Slot* const outer = inside ? &p.placed[p.container] : nullptr;
  const std::uint64_t low = outer != nullptr ? outer->first : 1;  // never the table's sector
  const std::uint64_t high = outer != nullptr ? outer->first + outer->count : sectors;
  if (slot.first < low || slot.first > high || slot.count > high - slot.first) {
    p.table.first = number;
    return Problem::kPastEnd;
  }
  for (std::size_t j = 0; j < p.count; ++j) {
    if (inside && j == p.container) continue;
    const Slot& other = p.placed[j];
    if (slot.first < other.first + other.count && other.first < slot.first + slot.count) {
      p.table.first = p.numbers[j];
      p.table.second = number;
      return Problem::kOverlap;
    }
  }
  p.placed[p.count] = slot;
  p.numbers[p.count++] = number;
  if (IsFatType(slot.type)) {
    p.table.fat[p.table.count++] = {slot.first * kSectorBytes, slot.count * kSectorBytes, number,
                                    slot.type};
  }
  return Problem::kNone;
}

// The logical partitions of the extended one: a chain of tables, each in
// the first sector of its own part, each naming one partition and the next
// table, always further on, so that the chain ends.
Problem PlaceLogical(Placing& p) {
  const Slot outer = p.placed[p.container];
  std::uint64_t at = outer.first;
  for (std::uint8_t number = kPrimaries + 1; number <= kMostPartitions; ++number) {
    const std::size_t sector = static_cast<std::size_t>(at * kSectorBytes);
    if (sector > p.disk.size() - kSectorBytes || Le16(p.disk, sector + 510) != 0xAA55) break;
    Slot logical = SlotOf(p.disk, 0, sector);
    if (logical.type != 0 && logical.count != 0) {
      logical.first += at;
      if (const Problem problem = Place(p, logical, number, true); problem != Problem::kNone) {
        return problem;
      }
    }
    const Slot next = SlotOf(p.disk, 1, sector);
    if (!IsExtendedType(next.type) || next.count == 0 || outer.first + next.first <= at) break;
    at = outer.first + next.first;
  }
  return Problem::kNone;
}

}  // namespace

Problem Read(std::span<const std::uint8_t> disk, Table& table) {
  table = Table{};
  if (!LooksLikeTable(disk)) return Problem::kNoTable;
  Placing p{disk, table, {}, {}, 0, kMostPartitions};
  for (std::size_t k = 0; k < kPrimaries; ++k) {
    const Slot slot = SlotOf(disk, k);
    if (slot.type == 0 || slot.count == 0) continue;
    if (IsExtendedType(slot.type) && p.container == kMostPartitions) p.container = p.count;
    if (const Problem problem = Place(p, slot, static_cast<std::uint8_t>(k + 1), false);
        problem != Problem::kNone) {
      return problem;
    }
  }
  if (p.container != kMostPartitions) {
    if (const Problem problem = PlaceLogical(p); problem != Problem::kNone) return problem;
  }
  return table.count == 0 ? Problem::kNoTable : Problem::kNone;
}

}  // namespace pc::partitions
