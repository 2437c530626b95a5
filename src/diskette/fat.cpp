#include "diskette/fat.h"

#include <algorithm>

#include "diskette/little_endian.h"
#include "diskette/rules.h"

namespace pc::fat {

namespace {

constexpr std::uint32_t kBootSectorBytes = 512;
constexpr std::uint32_t kEntryBytes = 32;
constexpr std::uint32_t kMaxClusterBytes = 65536;
// A volume with fewer clusters than this has a 12-bit FAT; FAT16 counts up
// to kFat16Limit - 1.
constexpr std::uint32_t kFat12Limit = 4085;
constexpr std::uint32_t kFat16Limit = 65525;
// A FAT32 entry's number is its low 28 bits; 0x0FFFFFF7 marks a bad
// cluster, the eight above it a chain's end, so that no more clusters can
// be numbered.
constexpr std::uint32_t kFat32Mask = 0x0FFFFFFF;
constexpr std::uint32_t kFat32Limit = 0x0FFFFFF5;
constexpr std::uint8_t kAttribLongName = 0x0F;
constexpr std::uint8_t kSlotFree = 0x00;     // this slot and all after it are unused
constexpr std::uint8_t kSlotDeleted = 0xE5;  // an erased entry

using diskette::Le16;
using diskette::Le32;

constexpr bool IsPowerOfTwo(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The fields of a BIOS parameter block that the layout follows from.
struct Parameters {
  std::uint32_t sector_bytes;
  std::uint32_t cluster_sectors;
  std::uint32_t reserved_sectors;
  std::uint32_t fat_count;
  std::uint32_t root_entries;
  std::uint32_t total_sectors;
  std::uint32_t fat_sectors;
  std::uint8_t media;
  // A FAT32 block: no root entries and no 16-bit FAT size, the FAT's size
  // in 32 bits and the root a chain from `root_cluster`.
  bool fat32;
  std::uint32_t root_cluster;
};

Parameters ReadParameters(std::span<const std::uint8_t> boot) {
  const std::uint32_t short_total = Le16(boot, 19);
  const bool fat32 = Le16(boot, 17) == 0 && Le16(boot, 22) == 0;
  return {Le16(boot, 11),
          boot[13],
          Le16(boot, 14),
          boot[16],
          Le16(boot, 17),
          short_total != 0 ? short_total : Le32(boot, 32),
          fat32 ? Le32(boot, 36) : Le16(boot, 22),
          boot[21],
          fat32,
          fat32 ? Le32(boot, 44) : 0};
}

// The DOS 1 diskettes, whose boot sector has no parameter block: known by
// the image's size and the media byte that starts their FAT.
struct Dos1Format {
  std::uint32_t image_bytes;
  Parameters parameters;
};
constexpr std::array<Dos1Format, kDos1ImageBytes.size()> kDos1Formats{{
    {kDos1ImageBytes[0], {512, 1, 1, 2, 64, 320, 1, 0xFE, false, 0}},
    {kDos1ImageBytes[1], {512, 1, 1, 2, 64, 360, 2, 0xFC, false, 0}},
    {kDos1ImageBytes[2], {512, 2, 1, 2, 112, 640, 1, 0xFF, false, 0}},
    {kDos1ImageBytes[3], {512, 2, 1, 2, 112, 720, 2, 0xFD, false, 0}},
}};

bool IsMediaByte(std::uint32_t media) { return media == 0xF0 || media >= 0xF8; }

// The checks every FAT reader makes of a parameter block; each value is
// bounded here so that the layout's sums below cannot overflow.
bool Plausible(const Parameters& p) {
  return p.sector_bytes >= 512 && p.sector_bytes <= 4096 && IsPowerOfTwo(p.sector_bytes) &&
         IsPowerOfTwo(p.cluster_sectors) && p.cluster_sectors <= 128 &&
         p.sector_bytes * p.cluster_sectors <= kMaxClusterBytes && p.reserved_sectors != 0 &&
         p.fat_count != 0 && (p.root_entries != 0 || p.fat32) && p.total_sectors != 0 &&
         IsMediaByte(p.media);
}

// The parameters of the boot sector, or of a DOS 1 diskette; false when the
// image has neither.
bool FindParameters(std::span<const std::uint8_t> image, Parameters& parameters) {
  parameters = ReadParameters(image);
  if (Plausible(parameters)) return true;
  for (const Dos1Format& format : kDos1Formats) {
    if (image.size() == format.image_bytes &&
        image[kBootSectorBytes] == format.parameters.media &&
        image[kBootSectorBytes + 1] == 0xFF && image[kBootSectorBytes + 2] == 0xFF) {
      parameters = format.parameters;
      return true;
    }
  }
  return false;
}

// The layout from plausible parameters, checked against the volume's size.
// A FAT12 or FAT16 block's type follows from its count of clusters; a
// FAT32 block says it is one, whatever its count (formatters make small
// FAT32 volumes too).
Problem Lay(const Parameters& p, std::span<const std::uint8_t> image, Volume& volume) {
  if (p.fat_sectors == 0) return Problem::kNotAVolume;
  if (p.total_sectors > 0xFFFFFFFFu / p.sector_bytes) return Problem::kUnsupported;
  const std::uint32_t root_sectors =
      (p.root_entries * kEntryBytes + p.sector_bytes - 1) / p.sector_bytes;
  // A FAT32 block's FAT may claim 2^32 sectors: summed in 64 bits, within
  // 32 once known to lie inside the volume.
  const std::uint64_t system_sectors = std::uint64_t{p.reserved_sectors} +
                                       std::uint64_t{p.fat_count} * p.fat_sectors + root_sectors;
  if (system_sectors >= p.total_sectors) return Problem::kNotAVolume;
  const std::uint32_t clusters =
      (p.total_sectors - static_cast<std::uint32_t>(system_sectors)) / p.cluster_sectors;
  if (clusters == 0) return Problem::kNotAVolume;
  if (!p.fat32 && clusters >= kFat16Limit) return Problem::kUnsupported;
  if (clusters >= kFat32Limit - 2) return Problem::kNotAVolume;
  const std::uint8_t bits = p.fat32 ? 32 : clusters < kFat12Limit ? 12 : 16;
  const std::uint64_t fat_needed = bits == 12   ? ((std::uint64_t{clusters} + 2) * 3 + 1) / 2
                                   : bits == 16 ? (std::uint64_t{clusters} + 2) * 2
                                                : (std::uint64_t{clusters} + 2) * 4;
  if (fat_needed > std::uint64_t{p.fat_sectors} * p.sector_bytes) return Problem::kNotAVolume;
  if (p.fat32 && (p.root_cluster < 2 || p.root_cluster - 2 >= clusters)) {
    return Problem::kNotAVolume;
  }

  volume.image = image;
  volume.cluster_bytes = p.sector_bytes * p.cluster_sectors;
  volume.fat_offset = p.reserved_sectors * p.sector_bytes;
  volume.root_offset = (p.reserved_sectors + p.fat_count * p.fat_sectors) * p.sector_bytes;
  volume.root_entries = p.root_entries;
  volume.root_cluster = p.root_cluster;
  volume.data_offset = static_cast<std::uint32_t>(system_sectors) * p.sector_bytes;
  volume.clusters = clusters;
  volume.volume_bytes = p.total_sectors * p.sector_bytes;
  volume.fat_bits = bits;
  if (image.size() < volume.data_offset) return Problem::kTruncated;
  return Problem::kNone;
}

// The FAT's entry for `cluster` (2 to clusters + 1, within the FAT as Lay
// checked).
std::uint32_t FatEntry(const Volume& volume, std::uint32_t cluster) {
  if (volume.fat_bits == 32) {
    return Le32(volume.image, volume.fat_offset + cluster * 4) & kFat32Mask;
  }
  if (volume.fat_bits == 16) return Le16(volume.image, volume.fat_offset + cluster * 2);
  const std::uint32_t pair = Le16(volume.image, volume.fat_offset + cluster + cluster / 2);
  return (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
}

bool InVolume(const Volume& volume, std::uint32_t cluster) {
  return cluster >= 2 && cluster - 2 < volume.clusters;
}

// What follows a cluster in its chain.
enum class Link : std::uint8_t { kNext, kEnd, kBroken, kOutOfVolume };

Link Follow(const Volume& volume, std::uint32_t cluster, std::uint32_t& next) {
  next = FatEntry(volume, cluster);
  const std::uint32_t end_marks = volume.fat_bits == 32   ? 0x0FFFFFF8
                                  : volume.fat_bits == 16 ? 0xFFF8
                                                          : 0xFF8;
  const std::uint32_t bad_mark = end_marks - 1;
  if (next >= end_marks) return Link::kEnd;
  if (next == bad_mark || next < 2) return Link::kBroken;
  return InVolume(volume, next) ? Link::kNext : Link::kOutOfVolume;
}

std::uint32_t ClusterOffset(const Volume& volume, std::uint32_t cluster) {
  return volume.data_offset + (cluster - 2) * volume.cluster_bytes;
}

bool ClusterInImage(const Volume& volume, std::uint32_t cluster) {
  const std::uint32_t offset = ClusterOffset(volume, cluster);
  return offset <= volume.image.size() && volume.image.size() - offset >= volume.cluster_bytes;
}

// Walks the chain from `first` to its end: how many clusters it holds, or
// the damage met. A chain of more clusters than the volume has must come
// back to one, so the walk ends within that many steps.
Problem WalkChain(const Volume& volume, std::uint32_t first, std::uint32_t& length) {
  if (!InVolume(volume, first)) return Problem::kChainOutOfVolume;
  length = 0;
  for (std::uint32_t cluster = first;;) {
    if (++length > volume.clusters) return Problem::kChainLoops;
    if (!ClusterInImage(volume, cluster)) return Problem::kOutsideImage;
    std::uint32_t next = 0;
    switch (Follow(volume, cluster, next)) {
      case Link::kEnd: return Problem::kNone;
      case Link::kBroken: return Problem::kChainBroken;
      case Link::kOutOfVolume: return Problem::kChainOutOfVolume;
      case Link::kNext: cluster = next; break;
    }
  }
}

// The clusters that hold a file's `size` bytes.
std::uint32_t ClustersOf(const Volume& volume, const Entry& file) {
  return file.size / volume.cluster_bytes + (file.size % volume.cluster_bytes != 0 ? 1 : 0);
}

// Copies the file's `size` bytes from its chain, checked whole for them.
void CopyChain(const Volume& volume, const Entry& file, std::span<std::uint8_t> buffer) {
  std::uint32_t cluster = file.cluster;
  for (std::uint32_t done = 0; done < file.size;) {
    const std::uint32_t piece = std::min(volume.cluster_bytes, file.size - done);
    const std::span<const std::uint8_t> bytes =
        volume.image.subspan(ClusterOffset(volume, cluster), piece);
    std::copy(bytes.begin(), bytes.end(), buffer.subspan(done).begin());
    done += piece;
    std::uint32_t next = 0;
    Follow(volume, cluster, next);  // checked by the caller
    cluster = next;
  }
}

// A mark's tail: the clusters from it to its chain's end (kWhole after
// them: none), its chain's damage from it on (kDamaged and the Problem),
// or kWalking while its own chain is being claimed.
constexpr std::uint32_t kWhole = 0;
constexpr std::uint32_t kDamaged = 0x10000;
constexpr std::uint32_t kWalking = 0xFFFFFFFF;
constexpr std::uint32_t Damaged(Problem problem) {
  return kDamaged + static_cast<std::uint32_t>(problem);
}

// The name of the entry in `slot` (11 bytes, space-padded name and
// extension) as DOS lists it.
std::array<char, 13> ListedName(std::span<const std::uint8_t> slot) {
  std::array<char, 11> raw{};
  std::copy_n(slot.begin(), raw.size(), raw.begin());
  const names::Listed listed = names::ListedName(raw);
  std::array<char, 13> name{};
  std::copy_n(listed.text.begin(), listed.length, name.begin());
  return name;
}

// A FAT32 entry's first cluster has its high 16 bits at byte 20.
Entry EntryOf(const Volume& volume, std::span<const std::uint8_t> slot) {
  Entry entry{};
  entry.name = ListedName(slot);
  std::copy_n(slot.begin(), entry.raw.size(), entry.raw.begin());
  entry.attributes = slot[11];
  entry.cluster = Le16(slot, 26) | (volume.fat_bits == 32 ? Le16(slot, 20) << 16 : 0);
  entry.size = entry.IsDirectory() ? 0 : Le32(slot, 28);
  return entry;
}

// The slot's bytes, or an empty span past the directory's last slot.
std::span<const std::uint8_t> Slot(const Volume& volume, DirectoryReader& reader) {
  if (reader.cluster == 0) {
    if (reader.slot >= volume.root_entries) return {};
    return volume.image.subspan(volume.root_offset + reader.slot * kEntryBytes, kEntryBytes);
  }
  if (reader.slot * kEntryBytes >= volume.cluster_bytes) {
    std::uint32_t next = 0;
    if (reader.left <= 1 || Follow(volume, reader.cluster, next) != Link::kNext) return {};
    --reader.left;
    reader.cluster = next;
    reader.slot = 0;
  }
  return volume.image.subspan(ClusterOffset(volume, reader.cluster) + reader.slot * kEntryBytes,
                              kEntryBytes);
}

bool SameName(std::span<const std::uint8_t> slot, const std::array<char, 11>& raw,
              bool ignore_case) {
  for (std::size_t k = 0; k < raw.size(); ++k) {
    const char stored = static_cast<char>(slot[k]);
    if (ignore_case ? names::Fold(stored) != names::Fold(raw[k]) : stored != raw[k]) return false;
  }
  return true;
}

bool NameBefore(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::lexicographical_compare(a.begin(), a.begin() + 11, b.begin(), b.begin() + 11);
}

// True when the slot holds a file or a directory.
bool IsListed(std::span<const std::uint8_t> slot) {
  if (slot[0] == kSlotDeleted) return false;
  if ((slot[11] & 0x3F) == kAttribLongName) return false;
  return (slot[11] & kAttribVolumeLabel) == 0;
}

// The entry in `directory` that `part` names, as DOS reads it
// (names::DosEntryName): its own spelling, else the first in byte order of
// those equal to it without regard to case (names::FindsBefore).
Problem FindPart(const Volume& volume, const Entry& directory, std::string_view part,
                 Entry& entry) {
  std::array<char, 11> raw{};
  if (!names::DosEntryName(part, raw)) return Problem::kNotFound;
  DirectoryReader reader{};
  if (const Problem problem = OpenDirectory(volume, directory, reader); problem != Problem::kNone) {
    return problem;
  }
  std::span<const std::uint8_t> found;
  while (!reader.ended) {
    const std::span<const std::uint8_t> slot = Slot(volume, reader);
    if (slot.empty() || slot[0] == kSlotFree) break;
    ++reader.slot;
    if (!IsListed(slot)) continue;
    if (SameName(slot, raw, false)) {
      found = slot;
      break;
    }
    if (SameName(slot, raw, true) && (found.empty() || NameBefore(slot, found))) found = slot;
  }
  if (found.empty()) return Problem::kNotFound;
  entry = EntryOf(volume, found);
  return Problem::kNone;
}

}  // namespace

const char* ProblemText(Problem problem) {
  switch (problem) {
    case Problem::kNone: return "no problem";
    case Problem::kNotAVolume: return "not a FAT12, FAT16 or FAT32 volume";
    case Problem::kUnsupported: return "a volume of 4 GiB or more, not read";
    case Problem::kTruncated: return "the image ends before its root directory";
    case Problem::kPartitionsOverlap: return "two partitions of its partition table overlap";
    case Problem::kPartitionPastEnd: return "a partition of its table reaches past the disk's end";
    case Problem::kNotFound: return "no such file";
    case Problem::kNotADirectory: return "a part of the path is a file";
    case Problem::kNotAFile: return "a directory, not a file";
    case Problem::kChainOutOfVolume: return "its clusters leave the volume";
    case Problem::kChainLoops: return "its cluster chain loops";
    case Problem::kChainBroken: return "its cluster chain is broken";
    case Problem::kSizeBeyondVolume: return "its size is more than the volume holds";
    case Problem::kOutsideImage: return "its clusters lie past the end of the image";
    case Problem::kCrossLinked: return "its clusters are another file's too";
    case Problem::kBufferTooSmall: return "the buffer is too small";
  }
  return "unknown problem";
}

Problem OpenVolume(std::span<const std::uint8_t> image, Volume& volume) {
  volume = Volume{};
  if (image.size() < kBootSectorBytes + 3) return Problem::kNotAVolume;
  Parameters parameters{};
  if (!FindParameters(image, parameters)) return Problem::kNotAVolume;
  return Lay(parameters, image, volume);
}

Entry Root() {
  Entry root{};
  root.attributes = kAttribDirectory;
  return root;
}

std::uint32_t FirstCluster(const Volume& volume, const Entry& directory) {
  return directory.cluster != 0 ? directory.cluster : volume.root_cluster;
}

Problem OpenDirectory(const Volume& volume, const Entry& directory, DirectoryReader& reader) {
  const std::uint32_t first = FirstCluster(volume, directory);
  reader = DirectoryReader{first, 0, UINT32_MAX, true};
  if (!directory.IsDirectory()) return Problem::kNotADirectory;
  if (first != 0) {
    std::uint32_t length = 0;
    if (const Problem problem = WalkChain(volume, first, length);
        problem != Problem::kNone) {
      return problem;
    }
  }
  reader.ended = false;
  return Problem::kNone;
}

bool NextEntry(const Volume& volume, DirectoryReader& reader, Entry& entry) {
  while (!reader.ended) {
    const std::span<const std::uint8_t> slot = Slot(volume, reader);
    if (slot.empty() || slot[0] == kSlotFree) break;
    ++reader.slot;
    if (IsListed(slot)) {
      entry = EntryOf(volume, slot);
      return true;
    }
  }
  reader.ended = true;
  return false;
}

Problem Find(const Volume& volume, std::string_view path, Entry& entry) {
  entry = Root();
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = start;
    while (end < path.size() && path[end] != '\\' && path[end] != '/') ++end;
    const std::string_view part(path.data() + start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (!entry.IsDirectory()) return Problem::kNotADirectory;
    const Entry directory = entry;
    if (const Problem problem = FindPart(volume, directory, part, entry);
        problem != Problem::kNone) {
      return problem;
    }
  }
  return Problem::kNone;
}

Problem CheckFile(const Volume& volume, const Entry& file) {
  if (file.IsDirectory()) return Problem::kNotAFile;
  if (file.size == 0) return Problem::kNone;
  const std::uint32_t needed = ClustersOf(volume, file);
  if (needed > volume.clusters) return Problem::kSizeBeyondVolume;
  std::uint32_t length = 0;
  if (const Problem problem = WalkChain(volume, file.cluster, length); problem != Problem::kNone) {
    return problem;
  }
  return length < needed ? Problem::kChainBroken : Problem::kNone;
}

Problem ReadFile(const Volume& volume, const Entry& file, std::span<std::uint8_t> buffer) {
  if (const Problem problem = CheckFile(volume, file); problem != Problem::kNone) return problem;
  if (buffer.size() < file.size) return Problem::kBufferTooSmall;
  CopyChain(volume, file, buffer);
  return Problem::kNone;
}

Claim ClaimChain(const Volume& volume, std::uint32_t first, std::uint32_t claimant,
                 std::span<Mark> marks) {
  Claim claim{Problem::kNone, 0, 0, 0};
  if (!InVolume(volume, first) || claimant == 0 || marks.size() < MarksNeeded(volume)) {
    claim.problem = Problem::kChainOutOfVolume;
    return claim;
  }
  // The chain's own clusters, up to its end, its damage or a cluster
  // claimed before; `rest` what follows them.
  std::uint32_t rest = kWhole;
  for (std::uint32_t cluster = first;;) {
    Mark& mark = marks[cluster];
    if (mark.claimant != 0) {
      if (mark.tail == kWalking) {
        rest = Damaged(Problem::kChainLoops);
      } else {
        claim.shared = mark.claimant;
        rest = mark.tail;
      }
      break;
    }
    mark = {claimant, kWalking};
    ++claim.own;
    if (!ClusterInImage(volume, cluster)) {
      rest = Damaged(Problem::kOutsideImage);
      break;
    }
    std::uint32_t next = 0;
    const Link link = Follow(volume, cluster, next);
    if (link == Link::kEnd) break;
    if (link != Link::kNext) {
      rest = Damaged(link == Link::kBroken ? Problem::kChainBroken : Problem::kChainOutOfVolume);
      break;
    }
    cluster = next;
  }
  // Each own cluster's mark tells what follows it, for the chains that run
  // into it later.
  const bool whole = rest < kDamaged;
  std::uint32_t cluster = first;
  for (std::uint32_t k = 0; k < claim.own; ++k) {
    marks[cluster].tail = whole ? claim.own - k + rest : rest;
    std::uint32_t next = 0;
    Follow(volume, cluster, next);  // a link to the next own cluster, found above
    cluster = next;
  }
  if (whole) {
    claim.length = claim.own + rest;
  } else {
    claim.problem = static_cast<Problem>(rest - kDamaged);
  }
  return claim;
}

Problem CheckFile(const Volume& volume, const Entry& file, const Claim& claim) {
  if (file.IsDirectory()) return Problem::kNotAFile;
  if (file.size == 0) return Problem::kNone;
  const std::uint32_t needed = ClustersOf(volume, file);
  if (needed > volume.clusters) return Problem::kSizeBeyondVolume;
  if (claim.problem != Problem::kNone) return claim.problem;
  return claim.length < needed ? Problem::kChainBroken : Problem::kNone;
}

Problem ReadFile(const Volume& volume, const Entry& file, const Claim& claim,
                 std::span<std::uint8_t> buffer) {
  if (const Problem problem = CheckFile(volume, file, claim); problem != Problem::kNone) {
    return problem;
  }
  if (buffer.size() < file.size) return Problem::kBufferTooSmall;
  CopyChain(volume, file, buffer);
  return Problem::kNone;
}

Problem OpenDirectory(const Volume& volume, const Entry& directory, const Claim& claim,
                      DirectoryReader& reader) {
  reader = DirectoryReader{FirstCluster(volume, directory), 0, claim.own, true};
  if (!directory.IsDirectory()) return Problem::kNotADirectory;
  if (claim.problem != Problem::kNone) return claim.problem;
  reader.ended = claim.own == 0;
  return Problem::kNone;
}

}  // namespace pc::fat
