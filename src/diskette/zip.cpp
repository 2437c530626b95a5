#include "diskette/zip.h"

#include <array>

#include "diskette/little_endian.h"

namespace pc::zip {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kZip64EndBytes = 56;
constexpr std::size_t kZip64LocatorBytes = 20;
constexpr std::size_t kCentralBytes = 46;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint32_t kUnix = 3;  // the system that made a member: "version made by" >> 8
constexpr std::uint32_t kUnixTypeBits = 0xF000;
constexpr std::uint32_t kUnixRegular = 0x8000;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::uint16_t kEncrypted = 0x0001;  // general purpose flag bit 0

using diskette::Le16;
using diskette::Le32;
using diskette::Le64;

// `a` + `b`, or the largest value where that overflows: an offset no
// archive reaches.
std::uint64_t Add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The place of the end record in `tail`, its comment reaching to the end.
bool FindEnd(std::span<const std::uint8_t> tail, std::size_t& end) {
  if (tail.size() < kEndBytes) return false;
  const std::size_t last = tail.size() - kEndBytes;
  for (std::size_t back = 0; back <= last && back <= 0xFFFF; ++back) {
    const std::size_t at = last - back;
    if (Le32(tail, at) == kEndSignature && Le16(tail, at + 20) == back) {
      end = at;
      return true;
    }
  }
  return false;
}

// The zip64 end record before the locator that stands before the end
// record at `end`, when there is one: its place in `tail`.
bool FindZip64End(std::span<const std::uint8_t> tail, std::size_t end, std::size_t& at) {
  if (end < kZip64LocatorBytes + kZip64EndBytes) return false;
  const std::size_t locator = end - kZip64LocatorBytes;
  if (Le32(tail, locator) != kZip64LocatorSignature) return false;
  at = locator - kZip64EndBytes;
  return Le32(tail, at) == kZip64EndSignature;
}

// The CRC of each byte value: 1 KiB, one step a byte, which a member of
// megabytes needs (a table of half bytes, two steps a byte, took three times
// as long as the whole opening otherwise).
constexpr std::array<std::uint32_t, 256> kCrcBytes = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

}  // namespace

bool FindDirectory(std::span<const std::uint8_t> tail, std::uint64_t archive_size,
                   Directory& directory) {
  directory = Directory{};
  std::size_t end = 0;
  if (tail.size() > archive_size || !FindEnd(tail, end)) return false;
  const std::uint64_t base = archive_size - tail.size();  // the tail's place in the archive
  // A directory spread over several disks is not read.
  if (Le16(tail, end + 4) != Le16(tail, end + 6) ||
      (Le16(tail, end + 4) != 0 && Le16(tail, end + 4) != 0xFFFF)) {
    return false;
  }
  std::uint64_t size = Le32(tail, end + 12);
  std::uint64_t offset = Le32(tail, end + 16);
  std::uint64_t directory_end = base + end;  // where the directory ends: its end record
  std::size_t zip64 = 0;
  if (FindZip64End(tail, end, zip64)) {
    size = Le64(tail, zip64 + 40);
    offset = Le64(tail, zip64 + 48);
    directory_end = base + zip64;
  } else if (size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
    return false;
  }
  if (size > directory_end || offset > directory_end - size) return false;
  directory = {directory_end - size, size, directory_end - size - offset};
  return true;
}

bool NextMember(std::span<const std::uint8_t> directory, std::size_t& at, std::uint64_t shift,
                Member& member) {
  member = Member{};
  if (at > directory.size() || directory.size() - at < kCentralBytes ||
      Le32(directory, at) != kCentralSignature) {
    return false;
  }
  const std::span<const std::uint8_t> record = directory.subspan(at);
  const std::size_t name_bytes = Le16(record, 28);
  const std::size_t extra_bytes = Le16(record, 30);
  const std::size_t comment_bytes = Le16(record, 32);
  const std::size_t length = kCentralBytes + name_bytes + extra_bytes + comment_bytes;
  if (record.size() < length) return false;
  at += length;

  const std::uint32_t made_by = Le16(record, 4) >> 8;
  const std::uint32_t external = Le32(record, 38);
  member.name = record.subspan(kCentralBytes, name_bytes);
  member.method = static_cast<std::uint16_t>(Le16(record, 10));
  member.encrypted = (Le16(record, 8) & kEncrypted) != 0;
  member.crc = Le32(record, 16);
  member.packed_size = Le32(record, 20);
  member.size = Le32(record, 24);
  member.local_offset = Le32(record, 42);
  // The zip64 field holds, in this order, the values that are all ones here.
  bool whole = true;
  std::uint64_t* const wide[] = {&member.size, &member.packed_size, &member.local_offset};
  const std::span<const std::uint8_t> extra =
      record.subspan(kCentralBytes + name_bytes, extra_bytes);
  bool wide_read = false;
  for (std::size_t field = 0; field + 4 <= extra.size() && !wide_read;) {
    const std::size_t field_bytes = Le16(extra, field + 2);
    if (Le16(extra, field) == kZip64Extra) {
      wide_read = true;
      std::size_t from = field + 4;
      const std::size_t field_end =
          field + 4 + field_bytes < extra.size() ? field + 4 + field_bytes : extra.size();
      for (std::uint64_t* value : wide) {
        if (*value != 0xFFFFFFFF) continue;
        if (from + 8 > field_end) break;
        *value = Le64(extra, from);
        from += 8;
      }
    }
    field += 4 + field_bytes;
  }
  for (const std::uint64_t* value : wide) whole = whole && *value != 0xFFFFFFFF;
  member.local_offset = Add(member.local_offset, shift);

  const bool folder_name =
      name_bytes != 0 && (member.name.back() == '/' || member.name.back() == '\\');
  const std::uint32_t unix_type = (external >> 16) & kUnixTypeBits;
  const bool regular = made_by == kUnix && unix_type != 0 ? unix_type == kUnixRegular
                                                          : (external & kDosDirectory) == 0;
  member.file = whole && name_bytes != 0 && !folder_name && regular;
  return true;
}

bool PackedOffset(std::span<const std::uint8_t> local_header, std::uint64_t local_offset,
                  std::uint64_t& packed_offset) {
  if (local_header.size() < kLocalHeaderBytes || Le32(local_header, 0) != kLocalSignature) {
    return false;
  }
  packed_offset =
      Add(local_offset, kLocalHeaderBytes + Le16(local_header, 26) + Le16(local_header, 28));
  return packed_offset != UINT64_MAX;
}

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  crc = ~crc;
  for (const std::uint8_t byte : bytes) {
    crc = kCrcBytes[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

}  // namespace pc::zip
