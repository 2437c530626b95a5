// What the readers of archival images share (sectors.h): the raw image's
// layout as their sectors come, measured on the first walk and filled on
// the second, and the bound on the work a walk may do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "diskette/sectors.h"

namespace pc::sectors {

// The largest sector any of the formats holds (size code 6).
inline constexpr std::uint32_t kLargestSector = 8192;
using SectorBytes = std::array<std::uint8_t, kLargestSector>;

// The sector size of a size code, 128 << code, or 0 for a code no format has.
constexpr std::uint32_t SizeOfCode(std::uint32_t code) { return code <= 6 ? 128u << code : 0; }

// A walk's place for the sectors it reads.
struct Layout {
  Geometry geometry;           // grows while measuring; fixed while expanding
  std::span<std::uint8_t> out; // the raw image while expanding; empty while measuring
  bool measuring;
  std::uint64_t limit;         // the most bytes the image may have
  std::uint64_t work = 0;      // the bytes of the file's records read and of sectors filled
  std::uint32_t last_sector = 0;  // while measuring: the highest sector number met
  bool sized = false;             // while measuring: the sector size is known

  // Counts `bytes` of records read; kTooLarge once the walk has done much
  // more work than the image it lays out can need.
  Problem Count(std::uint64_t bytes);
  // The sector `number` of the track at `cylinder` and `head`, its data
  // `data` (of its own size; one of another size than the image's is left out).
  Problem Place(std::uint32_t cylinder, std::uint32_t head, std::uint32_t number,
                std::span<const std::uint8_t> data);
};

// The readers, each a walk of the whole file into `layout`.
Problem WalkImageDisk(std::span<const std::uint8_t> file, Layout& layout);
Problem WalkTeledisk(std::span<const std::uint8_t> file, Layout& layout);
Problem WalkCopyQm(std::span<const std::uint8_t> file, Layout& layout);

// The CRC that Teledisk's records carry: polynomial A097h, preset 0, the
// most significant bit first; a byte at a time, from a table of the 256.
constexpr std::array<std::uint16_t, 256> MakeTeledCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0xA097 : crc << 1;
    table[byte] = static_cast<std::uint16_t>(crc);
  }
  return table;
}
inline constexpr std::array<std::uint16_t, 256> kTeledCrcTable = MakeTeledCrcTable();
constexpr std::uint16_t TeledCrc(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0) {
  for (const std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>(crc << 8 ^ kTeledCrcTable[(crc >> 8 ^ byte) & 0xFF]);
  }
  return crc;
}

}  // namespace pc::sectors
