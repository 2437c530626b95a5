// Archival diskette images: ImageDisk (.IMD), Teledisk (.TD0, normal and
// advanced compression) and CopyQM (.CQM) files turned into the raw sector
// image that the FAT reader reads (fat.h), sector after sector: cylinder,
// then head, then sector number.
//
// Pure and freestanding, as the FAT reader is: the caller holds the file and
// hands over the room for the raw image; nothing here allocates, touches a
// global or reads outside the file's bytes. The kind is told from the
// file's first bytes (FormatOf), never from its name.
//
// A file is hostile input. Reading is done twice: Measure walks the whole
// file and finds the layout of the raw image (the cylinders, heads and
// sectors its tracks hold, the size of the first sector met: the boot
// sector's, in the images that tools write), Expand
// walks it again and lays the sectors out in the caller's room. Every walk
// is bounded: a track or sector record that cannot be, a compressed sector
// that fills more or less than its sector, a check value that does not
// match, or a file that ends inside a record gives a Problem; an image that
// would grow past the caller's limit, or a stream that expands to much more
// than the image it lays out (the same sector again and again), gives
// kTooLarge, which the caller reports as memory that cannot be had.
#pragma once

#include <cstdint>
#include <span>

namespace pc::sectors {

enum class Format : std::uint8_t {
  kNone,      // none of these
  kImageDisk, // "IMD " and a comment up to 1Ah
  kTeledisk,  // "TD" (normal) or "td" (advanced compression), its header's CRC right
  kCopyQm,    // "CQ" 14h, its header's checksum right
};

// What the first bytes of a file say it is; a few hundred bytes are enough.
Format FormatOf(std::span<const std::uint8_t> head);

enum class Problem : std::uint8_t {
  kNone,
  kTruncated,       // the file ends inside its header, a track or a sector
  kHeaderDamaged,   // the header holds what no diskette has, or its comment fails its check
  kTrackDamaged,    // a track's header holds values no diskette has, or fails its check
  kSectorDamaged,   // a sector record of no known kind, or one that fills more or less
                    // than its sector
  kCheckFailed,     // a sector's data does not match its check value
  kUnsupported,     // Teledisk's compression of its 1.x versions, which is not read
  kTooLarge,        // past the limit, or expanding far past the image it lays out
  kBufferTooSmall,  // the room handed to Expand is less than the image
};

// What the problem says about the image, for a message:
// "a track's header holds values no diskette has".
const char* ProblemText(Problem problem);

// The raw image's layout.
struct Geometry {
  std::uint32_t cylinders;     // from 0
  std::uint32_t heads;         // 1 or 2
  std::uint32_t sectors;       // per track, numbered from first_sector on
  std::uint32_t first_sector;  // the lowest sector number of a track
  std::uint32_t sector_bytes;  // 128 to 8192; sectors of another size are left out
  std::uint64_t Bytes() const {
    return std::uint64_t{cylinders} * heads * sectors * sector_bytes;
  }
};

// The most sector bytes any of these formats lays out in one image:
// 256 cylinders of 2 heads of 255 sectors of 8 KiB.
inline constexpr std::uint64_t kMostBytes = std::uint64_t{256} * 2 * 255 * 8192;

// Walks `file` (of FormatOf's kind) and finds the raw image's layout; the
// image may be no larger than `limit` bytes.
Problem Measure(std::span<const std::uint8_t> file, std::uint64_t limit, Geometry& geometry);

// Lays the sectors of `file` out in `out` by `geometry` (Measure's), the
// sectors the file lacks as zeros; `out` must hold geometry.Bytes().
Problem Expand(std::span<const std::uint8_t> file, const Geometry& geometry,
               std::span<std::uint8_t> out);

}  // namespace pc::sectors
