#include "diskette/sectors.h"

#include <algorithm>

#include "diskette/little_endian.h"
#include "diskette/sector_layout.h"

namespace pc::sectors {

namespace {

constexpr std::size_t kTeledHeaderBytes = 12;
constexpr std::size_t kCopyQmHeaderBytes = 133;
// A walk may read and fill this much more than twice the image it lays out:
// the headers and comments of every track, and sectors met twice.
constexpr std::uint64_t kSlackWork = std::uint64_t{1} << 20;

bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

}  // namespace

Format FormatOf(std::span<const std::uint8_t> head) {
  constexpr std::array<std::uint8_t, 4> kImageDisk = {'I', 'M', 'D', ' '};
  constexpr std::array<std::uint8_t, 3> kCopyQm = {'C', 'Q', 0x14};
  if (StartsWith(head, kImageDisk) && std::find(head.begin(), head.end(), 0x1A) != head.end()) {
    return Format::kImageDisk;
  }
  if (head.size() >= kTeledHeaderBytes &&
      ((head[0] == 'T' && head[1] == 'D') || (head[0] == 't' && head[1] == 'd')) &&
      TeledCrc(head.first(10)) == diskette::Le16(head, 10)) {
    return Format::kTeledisk;
  }
  if (StartsWith(head, kCopyQm) && head.size() >= kCopyQmHeaderBytes) {
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : head.first(kCopyQmHeaderBytes)) sum = static_cast<std::uint8_t>(sum + byte);
    if (sum == 0) return Format::kCopyQm;
  }
  return Format::kNone;
}

const char* ProblemText(Problem problem) {
  switch (problem) {
    case Problem::kNone: return "no problem";
    case Problem::kTruncated: return "the image ends inside a track";
    case Problem::kHeaderDamaged: return "its header or its comment is damaged";
    case Problem::kTrackDamaged: return "a track's header is damaged";
    case Problem::kSectorDamaged: return "a sector's record is damaged";
    case Problem::kCheckFailed: return "a sector's data does not match its check value";
    case Problem::kUnsupported: return "it is packed by the compression of Teledisk 1.x, which is not read";
    case Problem::kTooLarge: return "it expands far past the diskette it lays out";
    case Problem::kBufferTooSmall: return "the room for the image is too small";
  }
  return "unknown problem";
}

Problem Layout::Count(std::uint64_t bytes) {
  work += bytes;
  const std::uint64_t image = geometry.Bytes();
  return work > 2 * image + kSlackWork ? Problem::kTooLarge : Problem::kNone;
}

Problem Layout::Place(std::uint32_t cylinder, std::uint32_t head, std::uint32_t number,
                      std::span<const std::uint8_t> data) {
  if (const Problem problem = Count(data.size()); problem != Problem::kNone) return problem;
  Geometry& g = geometry;
  if (measuring) {
    if (!sized) {
      sized = true;
      g.sector_bytes = static_cast<std::uint32_t>(data.size());
      g.first_sector = last_sector = number;
    }
    if (data.size() != g.sector_bytes) return Problem::kNone;
    g.cylinders = std::max(g.cylinders, cylinder + 1);
    g.heads = std::max(g.heads, head + 1);
    g.first_sector = std::min(g.first_sector, number);
    last_sector = std::max(last_sector, number);
    g.sectors = last_sector - g.first_sector + 1;
    return g.Bytes() > limit ? Problem::kTooLarge : Problem::kNone;
  }
  if (data.size() != g.sector_bytes || cylinder >= g.cylinders || head >= g.heads ||
      number < g.first_sector || number - g.first_sector >= g.sectors) {
    return Problem::kNone;
  }
  const std::uint64_t at =
      ((std::uint64_t{cylinder} * g.heads + head) * g.sectors + (number - g.first_sector)) *
      g.sector_bytes;
  std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  return Problem::kNone;
}

namespace {

Problem Walk(std::span<const std::uint8_t> file, Layout& layout) {
  switch (FormatOf(file)) {
    case Format::kImageDisk: return WalkImageDisk(file, layout);
    case Format::kTeledisk: return WalkTeledisk(file, layout);
    case Format::kCopyQm: return WalkCopyQm(file, layout);
    case Format::kNone: break;
  }
  return Problem::kHeaderDamaged;
}

}  // namespace

Problem Measure(std::span<const std::uint8_t> file, std::uint64_t limit, Geometry& geometry) {
  Layout layout{{}, {}, true, std::min(limit, kMostBytes)};
  const Problem problem = Walk(file, layout);
  if (problem != Problem::kNone) return problem;
  // A file of no sectors at all lays out an empty image.
  geometry = layout.geometry;
  return Problem::kNone;
}

Problem Expand(std::span<const std::uint8_t> file, const Geometry& geometry,
               std::span<std::uint8_t> out) {
  if (out.size() < geometry.Bytes()) return Problem::kBufferTooSmall;
  const auto size = static_cast<std::size_t>(geometry.Bytes());
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size), std::uint8_t{0});
  Layout layout{geometry, out.first(size), false, geometry.Bytes()};
  return Walk(file, layout);
}

}  // namespace pc::sectors
