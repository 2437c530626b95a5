// Diskette images: the files of a FAT12, FAT16 or FAT32 volume, read from
// the image's bytes.
//
// Pure and freestanding, so that every build can use it: the caller holds
// the image; nothing here allocates, touches a global or reads outside the
// image's bytes. The volume is found from its boot sector's BIOS parameter
// block (or, for the DOS 1 diskettes of 160 KB to 360 KB that have none,
// from the image's size and the first byte of its FAT). Names are the 8.3
// names DOS has, long names are not read.
//
// An image is hostile input: every damage (a boot sector that lies, cluster
// chains that loop, break or leave the volume, sizes beyond the volume, an
// image cut short) gives a Problem, and every walk is bounded by the size of
// the volume, so nothing can hang. A reader of every file of a volume claims
// their chains (ClaimChain) in marks the caller holds, one per cluster: each
// cluster is walked at most twice for the whole volume, however many
// entries name it, and chains that run into one another (cross-linked) are
// told apart by the chain that claimed the cluster first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pc::fat {

enum class Problem : std::uint8_t {
  kNone,
  // Opening the volume.
  kNotAVolume,   // the boot sector holds no parameters a FAT volume can have
  kUnsupported,  // a volume of 4 GiB or more, or a FAT16 one of more clusters than it counts
  kTruncated,    // the image ends before the FATs and the root directory
  // Opening a disk's partition (partitions.h, held.h).
  kPartitionsOverlap,  // two partitions of its table share sectors
  kPartitionPastEnd,   // a partition of its table reaches past the disk's end
  // Finding a file.
  kNotFound,      // no entry of that name
  kNotADirectory, // a part of the path before the last names a file
  kNotAFile,      // the name finds a directory where a file was asked for
  // Damage of one file or directory.
  kChainOutOfVolume,  // its cluster chain names a cluster the volume has not
  kChainLoops,        // its cluster chain comes back to a cluster it held
  kChainBroken,       // its chain meets a free or bad cluster, or ends before its size
  kSizeBeyondVolume,  // its size is more than the whole volume holds
  kOutsideImage,      // its clusters lie past the end of the image
  kCrossLinked,       // its chain runs into another's (ClaimChain): a finding, the file reads
  // The caller's part.
  kBufferTooSmall,  // the buffer handed to ReadFile holds less than the file
};

// What the problem says about the volume or the file, for a message:
// "the cluster chain loops".
const char* ProblemText(Problem problem);

// A volume's layout, as OpenVolume found it. Offsets and lengths are bytes.
struct Volume {
  std::span<const std::uint8_t> image;  // the caller's bytes
  std::uint32_t cluster_bytes;          // a cluster's length
  std::uint32_t fat_offset;             // the first FAT's place (the one read)
  std::uint32_t root_offset;            // the root directory's place (FAT12 and FAT16)
  std::uint32_t root_entries;           // the root directory's entries (32 bytes each)
  std::uint32_t root_cluster;           // FAT32: the root directory's first cluster; else 0
  std::uint32_t data_offset;            // cluster 2's place
  std::uint32_t clusters;               // data clusters: numbers 2 to clusters + 1
  std::uint32_t volume_bytes;           // the volume's length by its boot sector
  std::uint8_t fat_bits;                // 12, 16 or 32 (28-bit entries)
};

// The sizes of the DOS 1 diskettes' images (160, 180, 320 and 360 KB),
// whose boot sector has no parameter block: OpenVolume knows them by their
// size and the first byte of their FAT.
inline constexpr std::array<std::uint32_t, 4> kDos1ImageBytes = {163840, 184320, 327680, 368640};

// Finds the volume in `image`. The image may be longer than the volume, and
// shorter (the free sectors at its end left out, as some imaging tools save
// them) as long as the FATs and the root directory are whole.
Problem OpenVolume(std::span<const std::uint8_t> image, Volume& volume);

// Attribute bits of a directory entry.
inline constexpr std::uint8_t kAttribVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttribDirectory = 0x10;

// One entry of a directory: a file or a directory.
struct Entry {
  std::array<char, 13> name;  // as DOS lists it, "NAME.EXT" or "NAME", NUL after it
  std::array<std::uint8_t, 11> raw;  // as the slot holds it: name and extension, space-padded
  std::uint8_t attributes;
  std::uint32_t cluster;  // the first cluster; 0 for an empty file and for the root
  std::uint32_t size;     // bytes; 0 for a directory
  bool IsDirectory() const { return (attributes & kAttribDirectory) != 0; }
  // The "." and ".." entries that every directory but the root holds.
  bool IsDotEntry() const { return name[0] == '.'; }
};

// The root directory, as an entry (cluster 0, as a ".." entry names it).
Entry Root();
// The first cluster of a directory's chain: FAT32's root for cluster 0;
// 0 for FAT12's and FAT16's root, which lies outside the clusters.
std::uint32_t FirstCluster(const Volume& volume, const Entry& directory);

// The entries of one directory, one at a time: a cursor over its 32-byte
// slots.
struct DirectoryReader {
  std::uint32_t cluster;  // the cluster being read; 0 while in the root
  std::uint32_t slot;     // the next slot, within the cluster or the root
  std::uint32_t left;     // the clusters that may still be read, this one included
  bool ended;
};

// Starts reading `directory` (Root() or a directory entry); its cluster
// chain is checked whole first.
Problem OpenDirectory(const Volume& volume, const Entry& directory, DirectoryReader& reader);
// The next entry that is a file or a directory (volume labels, long-name
// parts and deleted entries are passed over), the dot entries included;
// false at the end.
bool NextEntry(const Volume& volume, DirectoryReader& reader, Entry& entry);

// The entry that `path` names, from the root: parts between `\` (or `/`),
// each matched as DOS matches names (cut to 8.3), without regard to the
// case of ASCII letters, an exact match first. Empty parts are passed over;
// "." and ".." are the entries of those names, so ".." of the root finds
// nothing. An empty path names the root.
Problem Find(const Volume& volume, std::string_view path, Entry& entry);

// Whether the file's bytes can be read: its cluster chain whole, in the
// volume and in the image, and long enough for its size.
Problem CheckFile(const Volume& volume, const Entry& file);

// Reads the file's `size` bytes to the front of `buffer`, after CheckFile's
// checks; nothing is written when one fails.
Problem ReadFile(const Volume& volume, const Entry& file, std::span<std::uint8_t> buffer);

// ---------------------------------------------------------------------------
// Every chain of a volume, each cluster walked a bounded number of times.

// What the chains claimed so far say of one cluster. The caller gives
// MarksNeeded(volume) of them, zeroed, and the same ones to every claim on
// the volume.
struct Mark {
  std::uint32_t claimant;  // the chain that claimed it first; 0: none yet
  std::uint32_t tail;      // what follows it to its chain's end (fat.cpp)
};
inline std::size_t MarksNeeded(const Volume& volume) { return std::size_t{volume.clusters} + 2; }

// A chain, as ClaimChain found it.
struct Claim {
  Problem problem;        // its damage, from its first cluster to its end
  std::uint32_t length;   // its clusters, when whole
  std::uint32_t own;      // the first of them, up to one another chain claimed first
  std::uint32_t shared;   // that other chain's claimant; 0: none
};

// Claims for `claimant` (not 0, one number per chain) the clusters of the
// chain from `first` that no chain claimed before. The walk stops at the
// first cluster claimed already, whose mark tells the rest: the work is the
// chain's own clusters, the length and damage still those of the whole
// chain.
Claim ClaimChain(const Volume& volume, std::uint32_t first, std::uint32_t claimant,
                 std::span<Mark> marks);
// CheckFile's answer for a file whose chain is claimed (`claim`; any claim
// for an empty file).
Problem CheckFile(const Volume& volume, const Entry& file, const Claim& claim);
// ReadFile for a file whose chain is claimed: only its `size` bytes' clusters
// are walked.
Problem ReadFile(const Volume& volume, const Entry& file, const Claim& claim,
                 std::span<std::uint8_t> buffer);
// Starts reading a directory whose chain is claimed: its own clusters only,
// so that no cluster is read as part of two directories.
Problem OpenDirectory(const Volume& volume, const Entry& directory, const Claim& claim,
                      DirectoryReader& reader);

}  // namespace pc::fat
