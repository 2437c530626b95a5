// ImageDisk files: an ASCII comment up to a 1Ah, then every track as a
// header (mode, cylinder, head and its flags, sector count, size code), the
// track's sector numbers (and, where the head's flags say so, its
// cylinder and head numbers), then one record per sector: a type byte, and
// the sector's bytes, or one byte that fills it, or nothing.
#include <algorithm>

#include "diskette/sector_layout.h"

namespace pc::sectors {

namespace {

constexpr std::uint8_t kMostModes = 6;           // 500, 300 and 250 kbps, FM or MFM
constexpr std::uint8_t kCylinderMapFlag = 0x80;  // in the head byte
constexpr std::uint8_t kHeadMapFlag = 0x40;
constexpr std::uint8_t kHeadBits = 0x3F;
constexpr std::uint8_t kMostRecordTypes = 9;
constexpr std::size_t kTrackHeaderBytes = 5;

// The records of a sector's data: 0 none; odd, its bytes; even, one
// byte that fills it (normal, deleted, with a read error, both).
enum class Record : std::uint8_t { kNone, kBytes, kFill };

Record RecordOf(std::uint8_t type) {
  if (type == 0) return Record::kNone;
  return type % 2 == 1 ? Record::kBytes : Record::kFill;
}

// One track from `at`, its sectors placed.
Problem WalkTrack(std::span<const std::uint8_t> file, std::size_t& at, Layout& layout) {
  if (file.size() - at < kTrackHeaderBytes) return Problem::kTruncated;
  const std::span<const std::uint8_t> header = file.subspan(at, kTrackHeaderBytes);
  const std::uint32_t cylinder = header[1];
  const std::uint8_t head = header[2];
  const std::uint32_t count = header[3];
  const std::uint32_t size = SizeOfCode(header[4]);
  if (header[0] >= kMostModes || (head & kHeadBits) > 1 || size == 0) {
    return Problem::kTrackDamaged;
  }
  at += kTrackHeaderBytes;
  const std::size_t maps = count * (1u + ((head & kCylinderMapFlag) != 0 ? 1u : 0u) +
                                    ((head & kHeadMapFlag) != 0 ? 1u : 0u));
  if (file.size() - at < maps) return Problem::kTruncated;
  const std::span<const std::uint8_t> numbers = file.subspan(at, count);
  at += maps;
  if (const Problem problem = layout.Count(kTrackHeaderBytes + maps); problem != Problem::kNone) {
    return problem;
  }
  SectorBytes fill{};
  for (std::uint32_t k = 0; k < count; ++k) {
    if (at == file.size()) return Problem::kTruncated;
    const std::uint8_t type = file[at++];
    if (type >= kMostRecordTypes) return Problem::kSectorDamaged;
    std::span<const std::uint8_t> data;
    switch (RecordOf(type)) {
      case Record::kNone: continue;
      case Record::kBytes:
        if (file.size() - at < size) return Problem::kTruncated;
        data = file.subspan(at, size);
        at += size;
        break;
      case Record::kFill:
        if (at == file.size()) return Problem::kTruncated;
        std::fill(fill.begin(), fill.begin() + size, file[at++]);
        data = {fill.data(), size};
        break;
    }
    if (const Problem problem = layout.Place(cylinder, head & 1u, numbers[k], data);
        problem != Problem::kNone) {
      return problem;
    }
  }
  return Problem::kNone;
}

}  // namespace

Problem WalkImageDisk(std::span<const std::uint8_t> file, Layout& layout) {
  const auto end = std::find(file.begin(), file.end(), 0x1A);
  if (end == file.end()) return Problem::kTruncated;
  std::size_t at = static_cast<std::size_t>(end - file.begin()) + 1;
  if (const Problem problem = layout.Count(at); problem != Problem::kNone) return problem;
  while (at < file.size()) {
    if (const Problem problem = WalkTrack(file, at, layout); problem != Problem::kNone) {
      return problem;
    }
  }
  return Problem::kNone;
}

}  // namespace pc::sectors
