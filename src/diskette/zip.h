// Zip archives: the central directory, read from the archive's bytes.
//
// Pure and freestanding, like the FAT reader (fat.h): the caller holds the
// bytes (the archive's last ones, its central directory, a member's local
// header); nothing here allocates, touches a global or reads outside the
// bytes given, and every walk is bounded by them. An archive is hostile
// input: a record that lies, is cut short or points outside the archive
// ends the directory there, or leaves its member out.
//
// Zip64's larger sizes and offsets are read; a self-extracting archive, a
// program with the archive after it whose offsets count from the archive's
// own start, is found as well. What a member's bytes are packed with is
// only named (its method): unpacking is the platform's (held.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pc::zip {

// The end record (22 bytes), its longest comment, and the zip64 end record
// (56 bytes) and locator (20) before it: the archive's last bytes that tell
// where its directory lies.
inline constexpr std::size_t kTailBytes = 22 + 0xFFFF + 20 + 56;

struct Directory {
  std::uint64_t offset;  // where the central directory lies in the archive
  std::uint64_t size;    // its bytes
  std::uint64_t shift;   // bytes before the archive's own start (a program's), added to
                         // every offset the archive names
};

// The central directory that the end record in `tail` (the archive's last
// min(kTailBytes, archive_size) bytes) names: false when the tail ends in
// no end record of a zip archive (its comment reaching exactly to the
// end), or in one whose directory does not lie within the archive.
bool FindDirectory(std::span<const std::uint8_t> tail, std::uint64_t archive_size,
                   Directory& directory);

// Methods of packing the bytes of a member.
inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;

struct Member {
  std::span<const std::uint8_t> name;  // the path as the archive writes it
  std::uint16_t method;
  std::uint32_t crc;  // CRC-32 of its bytes unpacked
  std::uint64_t packed_size;
  std::uint64_t size;          // unpacked
  std::uint64_t local_offset;  // its local header in the archive, the shift added
  bool file;                   // a file, not a folder, a link or a device
  bool encrypted;              // its bytes cannot be read without a password
};

// The member whose record starts at `at` in `directory` (the central
// directory's bytes), and `at` moved past it; false at the directory's end
// and at a record that is cut short or is no central record.
bool NextMember(std::span<const std::uint8_t> directory, std::size_t& at, std::uint64_t shift,
                Member& member);

// A member's local header: its fixed part, and where the packed bytes
// start after it; false when the bytes are no local header.
inline constexpr std::size_t kLocalHeaderBytes = 30;
bool PackedOffset(std::span<const std::uint8_t> local_header, std::uint64_t local_offset,
                  std::uint64_t& packed_offset);

// The CRC-32 of zip archives, continued over `bytes` from `crc` (0 to start).
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace pc::zip
