// The diskette held in memory: an image, a zip archive, another archive
// (read on a POSIX host through libarchive, archive.cpp) or the files of a
// folder that the page was handed. One copy for every platform: the
// terminal program and the page open their images and zips with this code,
// choose the diskette inside an archive by its rule, and find names on it by
// the tree's rules (tree.h, rules.h).
//
// The diskette inside an archive (or a folder handed over) is its files at
// the top, or in the first folder in byte order of paths that holds a
// MAINMENU.TXT (of any case); an archive that holds none opens the first
// file, in that order, that is a diskette image holding one; else the first
// file that is an archive holding one, by this rule again, to a depth of
// kDeepestArchive archives held one inside another (the platform opens
// them, TakeNested). An image whose top holds no MAINMENU.TXT, nor any of
// its folders, follows the same rule after its own files and folders: the
// first file in its listing that is an image holding one, else the first
// that is an archive holding one, opened by the platform in the same way.
//
// A zip's members are unpacked by the platform: the opening asks for each
// member that is not stored as it is (Asks), the platform fills the room
// given and the opening goes on (Continue); or each is unpacked when the
// program first looks for it (Unpacking). The terminal unpacks each file
// when it is first found, the page every file while the diskette opens,
// through the browser's own DecompressionStream. A member whose
// bytes cannot be had (encrypted, packed by a method the platform lacks,
// damaged: not exactly its size, or not its CRC) is left out, as a file
// that cannot be opened.
//
// Everything held, entries and bytes, is memory from the counted heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "diskette/fat.h"
#include "diskette/tree.h"
#include "pc/pc.h"

namespace pc::diskette {

struct Ask;

// An archive's bytes: in memory (the page) or in a file (the terminal).
class ArchiveBytes {
 public:
  virtual std::uint64_t Size() const = 0;
  // Copies the bytes from `offset` into `out`; false when not all of them
  // can be had.
  virtual bool Read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  // The bytes from `offset` themselves, where the archive lies in memory.
  virtual const std::uint8_t* InMemory(std::uint64_t offset, std::uint64_t size) const;
  // Unpacks `ask` at once (Unpacking::kWhenFound), setting its `given` and
  // `crc_checked`; false where it cannot.
  virtual bool Unpack(Ask& ask);

 protected:
  ~ArchiveBytes() = default;
};

// What a source's first kSniffBytes and last zip::kTailBytes say it is:
// kImage for a raw FAT image and for the archival images (sectors.h) alike.
// The first bytes hold every DOS 1 diskette whole, which is told from
// other files by its size alone (fat.h).
inline constexpr std::size_t kSniffBytes = 368640;
enum class SourceKind : std::uint8_t { kImage, kZip, kOther };
SourceKind KindOf(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail,
                  std::uint64_t size);

// A member's bytes for the platform to unpack.
struct Ask {
  std::uint16_t method;         // zip::kDeflated, or another method
  std::uint32_t crc;            // of the whole member
  std::uint64_t packed_offset;  // its packed bytes in the archive
  std::uint64_t packed_size;
  std::uint64_t unpacked;      // the member's size
  const std::uint8_t* packed;  // its packed bytes, where the archive lies in memory
  std::uint8_t* out;           // room for `size` bytes
  std::uint32_t size;          // the member's size, or its first bytes only
  bool whole;                  // `size` is the member's whole size
  bool given;                  // set by the platform: `out` holds `size` unpacked bytes
  bool crc_checked;            // set by the platform: its unpacker checked the whole
                               // member's CRC already, so it is not computed again
};

enum class Opened : std::uint8_t {
  kOpened,
  kAsks,         // the platform unpacks Asks(), then calls Continue()
  kUnreadable,   // Refusal() says why
  kOutOfMemory,  // what it holds is more than the memory
};
enum class Refusal : std::uint8_t {
  kNone,
  kNotAnImage,     // ImageProblem() says why
  kNoDiskette,     // no MAINMENU.TXT, nor a diskette image with one
  kZipUnreadable,  // the zip's central directory cannot be read
};
Refusal WhyUnreadable();
fat::Problem ImageProblem();
// What ImageProblem() says, or what is wrong with an archival image's
// sectors (sectors.h), for a message.
const char* ImageProblemText();

// What an archive (or a folder handed over) that holds no diskette gives:
// the terminal program refuses it with a message; the page opens its top,
// as a DOS PC would run the viewer on such a diskette (which then stops with
// its fatal error for the missing MAINMENU.TXT).
enum class WithoutDiskette : std::uint8_t { kRefused, kTopOpened };

// Opens the image in `bytes` (from NewFileBytes, taken, given back here): a
// raw FAT image, or an ImageDisk, Teledisk or CopyQM file laid out as one.
// `without` kRefused: where its top holds no diskette, an image or archive
// held in it is handed over as an archive's is (TakeNested); kTopOpened:
// the top opens, whatever it holds.
Opened OpenImage(const std::uint8_t* bytes, std::size_t size,
                 WithoutDiskette without = WithoutDiskette::kTopOpened);
// When the diskette's files in a zip are read or unpacked: all of them
// while it opens (the page, which unpacks through Asks and Continue), or
// each when it is first found (FindHeld, OpenHeldFile), by the archive's
// own Unpack. Either way each file's room is taken while the diskette
// opens, so that a diskette larger than the memory is refused then, and a
// file's bytes are seen only once they are whole, of its size and CRC; one
// that is not is a file that cannot be opened, from its first finding on
// (the first time the checker or the viewer looks for it). Images inside a
// zip are unpacked while it opens, either way.
enum class Unpacking : std::uint8_t { kWhileOpening, kWhenFound };
// Opens the zip archive in `archive`, which stays readable until the
// opening ends; with kWhenFound, until LetGo.
Opened OpenZip(ArchiveBytes& archive, WithoutDiskette without,
               Unpacking unpacking = Unpacking::kWhileOpening);
// True when a file held waits for the archive's Unpack (it is not stored).
bool WaitingForUnpacking();
// The files held whose bytes wait for their first finding, as their asks:
// what a platform may unpack ahead, on another thread, into their rooms
// (`out`), which stay the diskette's until LetGo.
std::size_t WaitingCount();
const Ask& WaitingAsk(std::size_t k);
std::span<Ask> Asks();
Opened Continue();
// The files of a folder handed over, by their paths within it (cleaned by
// names::CleanPath; a path that climbs is passed over); `bytes` from
// NewFileBytes are taken. False when the memory cannot be had. Then opened
// as an archive's files are.
bool HandOver(std::string_view path, const std::uint8_t* bytes, std::uint32_t size);
Opened OpenHandedOver(WithoutDiskette without);

// An archive read by other means (libarchive): its files listed first
// (ListFile, by clean path, `source` its place among them), then the
// diskette chosen; then the bytes of the chosen folder's files given, or
// every file that is a diskette image holding one offered; then finished.
bool ListFile(std::string_view path, std::uint32_t size, std::uint32_t source);
enum class Chosen : std::uint8_t { kFolder, kImages, kOutOfMemory };
Chosen ChooseDiskette();
// The file of the listing that `path` names, when it is the one kept of
// the archive's entry `source` (the last copy of its path) and lies in the
// chosen folder (while images are offered, anywhere); else kNoEntry.
EntryId ListedFile(std::string_view path, std::uint32_t source);
// An entry listed whose data are encrypted: its bytes are never read, and
// its clean path from the archive's top is noted (EncryptedFiles). False
// when the memory cannot be had.
bool NoteEncrypted(std::string_view path);
// Its bytes (from NewFileBytes, taken).
void GiveBytes(EntryId file, const std::uint8_t* bytes, std::uint32_t size);
// A file that may be an image is read whole when it is this large or
// smaller (every diskette is); a larger one first by its first kSniffBytes,
// so that a large file that is no image costs no more memory than that.
inline constexpr std::uint32_t kWholeImagesBelow = 4 * 1024 * 1024;
// True when `bytes` start as a FAT volume does (the rest may be missing),
// or as a disk whose partition table names a FAT partition (partitions.h).
bool LooksLikeImage(std::span<const std::uint8_t> bytes);
// True when `bytes` are a FAT volume whose root holds a MAINMENU.TXT file,
// or a disk with a partition whose root holds one. A disk's diskette is
// that of its first such partition, in the table's order (where none holds
// one, its first FAT partition's).
bool ImageHoldsDiskette(std::span<const std::uint8_t> bytes);
// An image that holds a diskette (`bytes` from NewFileBytes, taken): the
// first in the listing's order is kept, the others are named.
bool OfferImage(EntryId file, const std::uint8_t* bytes, std::size_t size);
Opened FinishArchive();

// The diskette held.
bool Held();
const Tree& HeldTree();
bool NamesCutToDos();
// In an archive: where its diskette lies ("" the top, "DRIVER/" a folder,
// "DISK1.IMG" an image), the others that hold one, which are not opened.
std::string_view Inner();
bool InnerIsImage();
std::span<const std::string_view> Others();
// In an archive: the files whose data are encrypted, which cannot be opened,
// by their paths from the archive's top, in the archive's order.
std::span<const std::string_view> EncryptedFiles();
// In an image: the files it names that cannot be read, and those whose
// chain runs into another's (kCrossLinked), which read; at most one for each
// of the image's entries.
struct HeldDamage {
  std::string_view path;   // as the image names it: "NETWARE/NW4.TXT"
  fat::Problem problem;
  std::string_view other;  // kCrossLinked: the file or folder whose clusters it runs into
};
std::span<const HeldDamage> Damaged();

// The file that a DOS name finds on the diskette held, with its bytes.
struct HeldFile {
  EntryId entry;  // kNoEntry: none
  bool folded;    // found only with the case of some part folded (never on an image)
  const std::uint8_t* bytes;
  std::int32_t size;
};
HeldFile FindHeld(std::string_view dos_name);

// The platform's files (pc.h) on the diskette held: handles of their own,
// from kFirstHeldFile on, far above any descriptor.
inline constexpr File kFirstHeldFile = 0x40000000;
File OpenHeldFile(const char* name);
bool IsHeldFile(File file);
std::int32_t ReadHeldFile(File file, std::uint8_t* buffer, std::int32_t size);
FileBytes MapHeldFile(File file);
void CloseHeldFile(File file);

// Lets go of everything held, the opening under way included.
void LetGo();

// ---------------------------------------------------------------------------
// Many diskettes in one source.

// Names the diskette that the openings after this one open (kept until
// named again; empty: none, the first of the source's diskettes): a path
// from the source's top, `/` between its parts, each a folder or a
// diskette image held there, the parts after an image folders inside it;
// each part in its own spelling, else without regard to case. A folder of
// an archive or an image is then the diskette whether or not it holds a
// MAINMENU.TXT; an image named in an archive must hold one where the rest
// of the path goes. A source where the name finds nothing is refused
// (Refusal::kNoDiskette). False when it is too long or climbs.
bool NameDiskette(std::string_view path);
std::string_view NamedDiskette();
// Every diskette the source opened holds, each as the path that
// NameDiskette takes ("." the top), in name order: in an archive, its
// folders that hold a MAINMENU.TXT, or else its images that hold one (the
// folders of the one opened, and the others); in an image, its folders
// that hold one, or else its top.
std::span<const std::string_view> Diskettes();

// ---------------------------------------------------------------------------
// Archives and images held inside archives and images.

// How many archives deep, one held inside another below the source, a
// diskette is looked for; and how many such archives one opening tries in
// all, whatever their shape.
inline constexpr int kDeepestArchive = 4;
inline constexpr int kMostNestedOpenings = 64;

// True when `bytes` (a file's whole `size` bytes, or its first ones) start
// as an archive does that is no diskette image: a zip (or, whole, one behind
// a program), a 7z, a cab, an LHA, RAR, ARJ or tar archive, or a gzip,
// bzip2, xz or zstd stream.
bool LooksLikeArchive(std::span<const std::uint8_t> bytes, std::uint64_t size);
// The archives held in an archive that the terminal refuses without a
// diskette (WithoutDiskette::kRefused): when the archive holds no diskette
// of its own, neither in its folders nor in an image, the first of its
// files in the listing's order after NestAfter's that is an archive, or an
// image whose top holds none (it may hold one inside), is kept, whole, for
// the platform to open in its place. In an image opened
// so (OpenImage) whose folders hold none, the first such file that is an
// image holding one, else the first that is an archive, is kept alike. The opening ends then
// kUnreadable (Refusal::kNoDiskette), and TakeNested hands it over until
// the next opening begins.
// MayNest: the file `file`, whose first bytes are `bytes`, may be one.
// OfferNested: its whole bytes (from NewFileBytes, taken).
bool MayNest(EntryId file, std::span<const std::uint8_t> bytes, std::uint64_t size);
void OfferNested(EntryId file, const std::uint8_t* bytes, std::size_t size);
void NestAfter(EntryId file);  // kNoEntry: from the first file on
struct Nested {
  EntryId file;               // its place in the archive's listing
  const std::uint8_t* bytes;  // from NewFileBytes, the platform's to give back
  std::size_t size;
  std::string_view path;  // in the archive, valid until the next opening
  std::string_view rest;  // what is left inside it of the name given (NameDiskette)
};
bool TakeNested(Nested& nested);

}  // namespace pc::diskette
