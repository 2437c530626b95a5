// CopyQM files: a 133-byte header whose bytes add up to 0 (a BIOS
// parameter block's fields, a description, the cylinders used, the comment's
// length), the comment, then the sectors of the cylinders used, one after
// another, in runs: a 16-bit count, positive for that many bytes as they
// are, negative for one byte repeated that many times.
#include <algorithm>

#include "diskette/little_endian.h"
#include "diskette/sector_layout.h"

namespace pc::sectors {

namespace {

constexpr std::size_t kHeaderBytes = 133;
constexpr std::size_t kSectorBytesAt = 0x03;
constexpr std::size_t kSectorsPerTrackAt = 0x10;
constexpr std::size_t kHeadsAt = 0x12;
constexpr std::size_t kUsedCylindersAt = 0x5A;
constexpr std::size_t kCommentBytesAt = 0x6F;
constexpr std::uint32_t kMostSectorsPerTrack = 255;

using diskette::Le16;

// The geometry that the header states, or false for one no diskette has.
bool Stated(std::span<const std::uint8_t> header, Geometry& geometry) {
  const std::uint32_t bytes = Le16(header, kSectorBytesAt);
  geometry = {header[kUsedCylindersAt], Le16(header, kHeadsAt), Le16(header, kSectorsPerTrackAt),
              1, bytes};
  const bool size_known = bytes >= 128 && bytes <= kLargestSector && (bytes & (bytes - 1)) == 0;
  return size_known && (geometry.heads == 1 || geometry.heads == 2) && geometry.sectors >= 1 &&
         geometry.sectors <= kMostSectorsPerTrack;
}

}  // namespace

Problem WalkCopyQm(std::span<const std::uint8_t> file, Layout& layout) {
  if (file.size() < kHeaderBytes) return Problem::kTruncated;
  Geometry stated{};
  if (!Stated(file.first(kHeaderBytes), stated)) return Problem::kHeaderDamaged;
  if (stated.Bytes() > layout.limit) return Problem::kTooLarge;
  if (layout.measuring) layout.geometry = stated;
  const std::size_t comment = Le16(file, kCommentBytesAt);
  if (file.size() - kHeaderBytes < comment) return Problem::kTruncated;
  std::size_t at = kHeaderBytes + comment;
  // The image's bytes are filled in order; what the runs leave is zeros.
  const std::uint64_t image = stated.Bytes();
  std::uint64_t filled = 0;
  while (at < file.size()) {
    if (file.size() - at < 2) return Problem::kTruncated;
    const auto count = static_cast<std::int16_t>(Le16(file, at));
    at += 2;
    const auto bytes = static_cast<std::uint64_t>(count < 0 ? -std::int32_t{count} : count);
    if (bytes > image - filled) return Problem::kTooLarge;
    if (count >= 0 && file.size() - at < bytes) return Problem::kTruncated;
    if (count < 0 && at == file.size()) return Problem::kTruncated;
    if (!layout.measuring) {
      const auto to = layout.out.begin() + static_cast<std::ptrdiff_t>(filled);
      if (count >= 0) {
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), bytes, to);
      } else {
        std::fill_n(to, bytes, file[at]);
      }
    }
    at += count >= 0 ? bytes : 1;
    filled += bytes;
  }
  return Problem::kNone;
}

}  // namespace pc::sectors
