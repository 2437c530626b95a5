// Teledisk files: a 12-byte header ("TD" or "td", its CRC), then, with
// advanced compression ("td") all compressed as one stream: an optional
// comment, every track as a header (sector count, cylinder, head, CRC) and
// its sectors, each a header (cylinder, head, number, size code, flags, the
// CRC of its data) and, unless the flags say it has none, its data: raw, a
// repeated 2-byte pattern, or runs and literal blocks. A sector count of
// FFh ends the tracks.
//
// The advanced compression of Teledisk 2.x is LZSS with adaptive Huffman
// coding of its symbols: a ring of 4096 bytes first filled with spaces,
// symbols 0 to 255 a byte, 256 to 313 a copy of 3 to 60 bytes from the
// ring, its distance after it in a fixed code for the upper 6 bits and the
// lower 6 bits as they are; the Huffman tree starts with every symbol once
// and is rebuilt with halved counts when the root's count reaches 8000h.
#include <algorithm>
#include <array>

#include "diskette/little_endian.h"
#include "diskette/sector_layout.h"

namespace pc::sectors {

namespace {

constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kSidesAt = 9;  // 1: one side; any other value: two
constexpr std::uint8_t kCommentFlag = 0x80;    // in the stepping byte
constexpr std::uint8_t kFirstLzhufVersion = 20;  // 2.0; before, another compression
constexpr std::uint8_t kEndOfTracks = 0xFF;
constexpr std::uint8_t kNoDataFlags = 0x30;  // skipped by DOS allocation, or no data field
constexpr std::uint8_t kNoIdFlag = 0x40;     // data found outside any sector

// --- The advanced compression's decoder. ---

constexpr std::uint32_t kRing = 4096;
constexpr std::uint32_t kLongestCopy = 60;
constexpr std::uint32_t kShortestCopy = 3;
constexpr std::uint32_t kSymbols = 256 + kLongestCopy - kShortestCopy + 1;  // 314
constexpr std::uint32_t kNodes = 2 * kSymbols - 1;                          // 627
constexpr std::uint32_t kRoot = kNodes - 1;
constexpr std::uint16_t kMostCount = 0x8000;

// The fixed code of a distance's upper 6 bits, by the first 8 bits read:
// the value and the length of its code. Values 0 to 63 have codes of 3 to
// 8 bits, the shorter for the smaller, in these groups.
struct DistanceCodes {
  std::array<std::uint8_t, 256> value{};
  std::array<std::uint8_t, 256> length{};
};
constexpr DistanceCodes MakeDistanceCodes() {
  constexpr std::array<std::array<std::uint32_t, 2>, 6> kGroups = {
      {{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}}};  // {values, code length}
  DistanceCodes codes;
  std::uint32_t entry = 0;
  std::uint32_t value = 0;
  for (const auto& [values, length] : kGroups) {
    for (std::uint32_t k = 0; k < values; ++k, ++value) {
      for (std::uint32_t n = 0; n < (1u << (8 - length)); ++n, ++entry) {
        codes.value[entry] = static_cast<std::uint8_t>(value);
        codes.length[entry] = static_cast<std::uint8_t>(length);
      }
    }
  }
  return codes;
}
constexpr DistanceCodes kDistanceCodes = MakeDistanceCodes();

// The decoder's whole state: the input, the bits not yet used, the tree,
// the ring and a copy under way.
class Lzhuf {
 public:
  explicit Lzhuf(std::span<const std::uint8_t> in) : in_(in) {
    for (std::uint32_t k = 0; k < kSymbols; ++k) {
      count_[k] = 1;
      child_[k] = static_cast<std::uint16_t>(k + kNodes);
      parent_[k + kNodes] = static_cast<std::uint16_t>(k);
    }
    for (std::uint32_t k = 0, node = kSymbols; node <= kRoot; k += 2, ++node) {
      count_[node] = static_cast<std::uint16_t>(count_[k] + count_[k + 1]);
      child_[node] = static_cast<std::uint16_t>(k);
      parent_[k] = parent_[k + 1] = static_cast<std::uint16_t>(node);
    }
    count_[kNodes] = 0xFFFF;  // above every node: the end of every search up
    parent_[kRoot] = 0;
    std::fill(ring_.begin(), ring_.end(), std::uint8_t{' '});
  }

  // The next byte; false at the end of the input.
  bool Next(std::uint8_t& byte) {
    if (copy_left_ == 0) {
      std::uint32_t symbol = 0;
      if (!Symbol(symbol)) return false;
      if (symbol < 256) {
        Put(static_cast<std::uint8_t>(symbol));
        byte = static_cast<std::uint8_t>(symbol);
        return true;
      }
      std::uint32_t distance = 0;
      if (!Distance(distance)) return false;
      copy_from_ = (at_ - distance - 1) & (kRing - 1);
      copy_left_ = symbol - 256 + kShortestCopy;
    }
    byte = ring_[copy_from_];
    copy_from_ = (copy_from_ + 1) & (kRing - 1);
    --copy_left_;
    Put(byte);
    return true;
  }

 private:
  bool Bit(std::uint32_t& bit) {
    if (bits_left_ == 0) {
      if (next_ == in_.size()) return false;
      bits_ = in_[next_++];
      bits_left_ = 8;
    }
    --bits_left_;
    bit = (bits_ >> bits_left_) & 1u;
    return true;
  }
  bool Bits(std::uint32_t count, std::uint32_t& value) {
    for (std::uint32_t k = 0; k < count; ++k) {
      std::uint32_t bit = 0;
      if (!Bit(bit)) return false;
      value = value << 1 | bit;
    }
    return true;
  }
  void Put(std::uint8_t byte) {
    ring_[at_] = byte;
    at_ = (at_ + 1) & (kRing - 1);
  }
  bool Symbol(std::uint32_t& symbol) {
    std::uint32_t node = child_[kRoot];
    while (node < kNodes) {
      std::uint32_t bit = 0;
      if (!Bit(bit)) return false;
      node = child_[node + bit];
    }
    symbol = node - kNodes;
    Update(symbol);
    return true;
  }
  bool Distance(std::uint32_t& distance) {
    std::uint32_t first = 0;
    if (!Bits(8, first)) return false;
    const std::uint32_t upper = kDistanceCodes.value[first];
    std::uint32_t rest = first;
    if (!Bits(kDistanceCodes.length[first] - 2u, rest)) return false;
    distance = upper << 6 | (rest & 0x3F);
    return true;
  }
  // The symbol counted once more, nodes swapped so that the counts stay in
  // order from the leaves up.
  void Update(std::uint32_t symbol) {
    if (count_[kRoot] == kMostCount) Rebuild();
    std::uint32_t node = parent_[symbol + kNodes];
    do {
      const std::uint16_t count = ++count_[node];
      std::uint32_t higher = node + 1;
      if (count > count_[higher]) {
        while (count > count_[higher + 1]) ++higher;
        count_[node] = count_[higher];
        count_[higher] = count;
        const std::uint32_t a = child_[node];
        const std::uint32_t b = child_[higher];
        SetParent(a, higher);
        SetParent(b, node);
        child_[higher] = static_cast<std::uint16_t>(a);
        child_[node] = static_cast<std::uint16_t>(b);
        node = higher;
      }
      node = parent_[node];
    } while (node != 0);
  }
  // `child`'s parent (and its sibling's, for an inner node) is `node`.
  void SetParent(std::uint32_t child, std::uint32_t node) {
    parent_[child] = static_cast<std::uint16_t>(node);
    if (child < kNodes) parent_[child + 1] = static_cast<std::uint16_t>(node);
  }
  // The tree built again from the leaves, their counts halved.
  void Rebuild() {
    std::uint32_t leaves = 0;
    for (std::uint32_t node = 0; node < kNodes; ++node) {
      if (child_[node] >= kNodes) {
        count_[leaves] = static_cast<std::uint16_t>((count_[node] + 1) / 2);
        child_[leaves] = child_[node];
        ++leaves;
      }
    }
    for (std::uint32_t k = 0, node = kSymbols; node < kNodes; k += 2, ++node) {
      const auto count = static_cast<std::uint16_t>(count_[k] + count_[k + 1]);
      std::uint32_t place = node;
      while (place > 0 && count < count_[place - 1]) --place;
      for (std::uint32_t m = node; m > place; --m) {
        count_[m] = count_[m - 1];
        child_[m] = child_[m - 1];
      }
      count_[place] = count;
      child_[place] = static_cast<std::uint16_t>(k);
    }
    for (std::uint32_t node = 0; node < kNodes; ++node) SetParent(child_[node], node);
  }

  std::span<const std::uint8_t> in_;
  std::size_t next_ = 0;          // the next input byte
  std::uint32_t bits_ = 0;        // the input byte being read
  std::uint32_t bits_left_ = 0;   //   its bits not yet used
  std::array<std::uint16_t, kNodes + 1> count_{};   // by node; the last above all
  std::array<std::uint16_t, kNodes> child_{};       // by node: its first child, or leaf + kNodes
  std::array<std::uint16_t, kNodes + kSymbols> parent_{};  // by node, leaves after the nodes
  std::array<std::uint8_t, kRing> ring_{};
  std::uint32_t at_ = kRing - kLongestCopy;  // where the next byte goes in the ring
  std::uint32_t copy_from_ = 0;
  std::uint32_t copy_left_ = 0;
};

// The bytes after the header: as they are, or through the decoder.
class Stream {
 public:
  Stream(std::span<const std::uint8_t> raw, Lzhuf* lzhuf, Layout& layout)
      : raw_(raw), lzhuf_(lzhuf), layout_(layout) {}

  // `out.size()` bytes, or kTruncated; kTooLarge past the walk's bound.
  Problem Read(std::span<std::uint8_t> out) {
    if (lzhuf_ == nullptr) {
      if (raw_.size() - at_ < out.size()) return Problem::kTruncated;
      std::copy_n(raw_.begin() + static_cast<std::ptrdiff_t>(at_), out.size(), out.begin());
      at_ += out.size();
    } else {
      for (std::uint8_t& byte : out) {
        if (!lzhuf_->Next(byte)) return Problem::kTruncated;
      }
    }
    return layout_.Count(out.size());
  }
  Problem Byte(std::uint8_t& byte) { return Read({&byte, 1}); }

 private:
  std::span<const std::uint8_t> raw_;
  std::size_t at_ = 0;
  Lzhuf* lzhuf_;
  Layout& layout_;
};

#define TD0_TRY(call)                                       \
  do {                                                      \
    if (const Problem problem_ = (call); problem_ != Problem::kNone) return problem_; \
  } while (false)

Problem SkipComment(Stream& stream) {
  std::array<std::uint8_t, 10> header{};
  TD0_TRY(stream.Read(header));
  std::uint16_t crc = TeledCrc(std::span(header).subspan(2));
  std::uint32_t length = diskette::Le16(header, 2);
  std::array<std::uint8_t, 256> piece{};
  while (length > 0) {
    const std::uint32_t now = std::min<std::uint32_t>(length, piece.size());
    TD0_TRY(stream.Read({piece.data(), now}));
    crc = TeledCrc({piece.data(), now}, crc);
    length -= now;
  }
  return crc == diskette::Le16(header, 0) ? Problem::kNone : Problem::kHeaderDamaged;
}

// The `block` bytes at `at` repeated until `bytes` from `at` are filled,
// copying twice as much each time.
void Repeat(std::span<std::uint8_t> sector, std::size_t at, std::size_t block, std::size_t bytes) {
  const auto from = sector.begin() + static_cast<std::ptrdiff_t>(at);
  for (std::size_t filled = block; filled < bytes;) {
    const std::size_t now = std::min(filled, bytes - filled);
    std::copy_n(from, now, from + static_cast<std::ptrdiff_t>(filled));
    filled += now;
  }
}

// Data of encoding 1: 16-bit counts of a 2-byte pattern, until the sector is full.
Problem Patterns(Stream& stream, std::span<std::uint8_t> sector, std::uint32_t& left) {
  for (std::size_t at = 0; at < sector.size();) {
    std::array<std::uint8_t, 4> entry{};
    if (left < entry.size()) return Problem::kSectorDamaged;
    TD0_TRY(stream.Read(entry));
    left -= static_cast<std::uint32_t>(entry.size());
    const std::size_t bytes = 2 * std::size_t{diskette::Le16(entry, 0)};
    if (bytes > sector.size() - at) return Problem::kSectorDamaged;
    if (bytes != 0) {
      sector[at] = entry[2];
      sector[at + 1] = entry[3];
      Repeat(sector, at, 2, bytes);
    }
    at += bytes;
  }
  return Problem::kNone;
}

// Data of encoding 2: literal blocks (0, a length, the bytes) and runs (a
// block length in 2-byte units, a count, the block), until the sector is full.
Problem Runs(Stream& stream, std::span<std::uint8_t> sector, std::uint32_t& left) {
  for (std::size_t at = 0; at < sector.size();) {
    std::array<std::uint8_t, 2> entry{};
    if (left < entry.size()) return Problem::kSectorDamaged;
    TD0_TRY(stream.Read(entry));
    left -= static_cast<std::uint32_t>(entry.size());
    const std::size_t room = sector.size() - at;
    if (entry[0] == 0) {
      const std::size_t bytes = entry[1];
      if (bytes > room || bytes > left) return Problem::kSectorDamaged;
      TD0_TRY(stream.Read(sector.subspan(at, bytes)));
      left -= static_cast<std::uint32_t>(bytes);
      at += bytes;
      continue;
    }
    const std::size_t block = 2 * std::size_t{entry[0]};
    const std::size_t bytes = block * entry[1];
    if (bytes > room || block > left) return Problem::kSectorDamaged;
    TD0_TRY(stream.Read(sector.subspan(at, block)));
    left -= static_cast<std::uint32_t>(block);
    Repeat(sector, at, block, bytes);
    at += bytes;
  }
  return Problem::kNone;
}

// One sector's data into `sector`.
Problem SectorData(Stream& stream, std::span<std::uint8_t> sector) {
  std::array<std::uint8_t, 3> header{};
  TD0_TRY(stream.Read(header));
  const std::uint32_t block = diskette::Le16(header, 0);
  if (block == 0) return Problem::kSectorDamaged;
  std::uint32_t left = block - 1;  // after the encoding byte
  switch (header[2]) {
    case 0:
      if (left != sector.size()) return Problem::kSectorDamaged;
      TD0_TRY(stream.Read(sector));
      left = 0;
      break;
    case 1: TD0_TRY(Patterns(stream, sector, left)); break;
    case 2: TD0_TRY(Runs(stream, sector, left)); break;
    default: return Problem::kSectorDamaged;
  }
  return left == 0 ? Problem::kNone : Problem::kSectorDamaged;
}

Problem WalkTrack(Stream& stream, const std::array<std::uint8_t, 4>& track, Layout& layout) {
  if (static_cast<std::uint8_t>(TeledCrc(std::span(track).first(3))) != track[3] ||
      (track[2] & 0x7E) != 0) {
    return Problem::kTrackDamaged;
  }
  SectorBytes sector{};
  for (std::uint32_t k = 0; k < track[0]; ++k) {
    std::array<std::uint8_t, 6> header{};
    TD0_TRY(stream.Read(header));
    const std::uint8_t flags = header[4];
    if ((flags & kNoDataFlags) != 0) continue;
    const std::uint32_t size = SizeOfCode(header[3]);
    if (size == 0) return Problem::kSectorDamaged;
    const std::span<std::uint8_t> data(sector.data(), size);
    TD0_TRY(SectorData(stream, data));
    // Checked on the first walk; the second walks the same bytes.
    if (layout.measuring && static_cast<std::uint8_t>(TeledCrc(data)) != header[5]) {
      return Problem::kCheckFailed;
    }
    if ((flags & kNoIdFlag) != 0) continue;
    TD0_TRY(layout.Place(track[1], track[2] & 1u, header[2], data));
  }
  return Problem::kNone;
}

Problem WalkStream(Stream& stream, std::uint8_t stepping, Layout& layout) {
  if ((stepping & kCommentFlag) != 0) TD0_TRY(SkipComment(stream));
  for (;;) {
    std::array<std::uint8_t, 4> track{};
    TD0_TRY(stream.Byte(track[0]));
    if (track[0] == kEndOfTracks) return Problem::kNone;
    TD0_TRY(stream.Read(std::span(track).subspan(1)));
    TD0_TRY(WalkTrack(stream, track, layout));
  }
}

}  // namespace

Problem WalkTeledisk(std::span<const std::uint8_t> file, Layout& layout) {
  if (file.size() < kHeaderBytes) return Problem::kTruncated;
  const std::span<const std::uint8_t> rest = file.subspan(kHeaderBytes);
  TD0_TRY(layout.Count(kHeaderBytes));
  // Both sides, when the header says so, even where the file holds no
  // sector of the second (read by DOS allocation, its unused sectors left out).
  if (layout.measuring && file[kSidesAt] != 1) layout.geometry.heads = 2;
  if (file[0] == 'T') {
    Stream stream(rest, nullptr, layout);
    return WalkStream(stream, file[7], layout);
  }
  if (file[4] < kFirstLzhufVersion) return Problem::kUnsupported;
  Lzhuf lzhuf(rest);
  Stream stream(rest, &lzhuf, layout);
  return WalkStream(stream, file[7], layout);
}

}  // namespace pc::sectors
