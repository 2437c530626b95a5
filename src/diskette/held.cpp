#include "diskette/held.h"

#include <algorithm>
#include <array>

#include "diskette/counted.h"
#include "diskette/partitions.h"
#include "diskette/rules.h"
#include "diskette/sectors.h"
#include "diskette/zip.h"

namespace pc::diskette {

const std::uint8_t* ArchiveBytes::InMemory(std::uint64_t, std::uint64_t) const { return nullptr; }
bool ArchiveBytes::Unpack(Ask&) { return false; }

namespace {

// Deeper than any diskette's folders; a folder that holds itself ends here.
constexpr int kDeepestFolder = 16;
// More files than the viewer ever holds open at once (the main menu, a help
// file and FILEPATH.LST), the checker's and the tests' included.
constexpr std::size_t kMostOpenFiles = 16;
// The longest path of an image's file: kDeepestFolder folders and a file,
// each an 8.3 name and a `/`.
constexpr std::size_t kLongestImagePath = (kDeepestFolder + 1) * 13;
// No file smaller than a boot sector is a diskette image: such files are not
// tried as images, nor unpacked for it.
constexpr std::uint32_t kSmallestImage = 512;
// The longest name of a diskette inside a source (NameDiskette).
constexpr std::size_t kLongestNamed = 1024;

enum class Phase : std::uint8_t {
  kNone,
  kFiles,   // the chosen folder's files are read
  kImages,  // the files are tried as images, in the listing's order
};

// What a member's bytes came to.
enum class Fetched : std::uint8_t { kGot, kAsked, kLeftOut, kNoMemory };

// A member of the diskette's folder whose room is held but whose bytes are
// read or unpacked when it is first found (Unpacking::kWhenFound).
struct Waiting {
  EntryId file;
  Ask ask;  // `out` the tree's bytes of `file`
};

struct OpenHeld {
  const std::uint8_t* bytes;  // the file's, kFileSlack zeros after them
  std::int32_t size;
  std::int32_t offset;  // the next byte ReadFile gives
  bool open;
};

// Everything this file keeps: the diskette held and the opening under way.
struct State {
  // The diskette's entries; in an archive, every file of it, the root the
  // diskette's folder.
  Tree tree;
  bool held = false;
  bool cut_to_dos = false;  // an image's names: every part cut to 8.3
  Arena notes;              // the texts of `inner`, `others`, `encrypted`, `damaged`, an image walk's paths
  std::string_view inner;
  bool inner_is_image = false;
  Grown<std::string_view> others;
  Grown<std::string_view> encrypted;
  Grown<HeldDamage> damaged;
  Refusal refusal = Refusal::kNone;
  fat::Problem image_problem = fat::Problem::kNone;
  sectors::Problem sectors_problem = sectors::Problem::kNone;  // an archival image's

  // The opening under way.
  Phase phase = Phase::kNone;
  WithoutDiskette without = WithoutDiskette::kRefused;
  ArchiveBytes* archive = nullptr;    // a zip's bytes; null for files listed otherwise
  std::uint8_t* directory = nullptr;  // its central directory
  std::size_t directory_size = 0;
  std::uint64_t shift = 0;  // zip::Directory::shift
  Grown<Ask> asks;
  Grown<EntryId> asked;      // the file of each ask
  EntryId next = 0;          // the next file tried as an image
  Grown<EntryId> again;      // files whose first bytes looked like an image
  EntryId image = kNoEntry;  // the first image that holds a diskette
  const std::uint8_t* image_bytes = nullptr;
  std::size_t image_size = 0;
  Grown<EntryId> holding;  // the others that hold one

  // A zip opened with Unpacking::kWhenFound: its archive, readable until
  // LetGo, and the members not yet found.
  ArchiveBytes* lasting = nullptr;
  Grown<Waiting> waiting;

  std::array<OpenHeld, kMostOpenFiles> files{};

  // Every diskette the source holds, as the PATH that names it ("." the
  // top), in name order; and the one named (NameDiskette), kept across
  // openings: `named` what is left of it inside an image once its part
  // outside was found.
  Grown<std::string_view> diskettes;
  std::array<char, kLongestNamed> named_path{};
  std::size_t named_length = 0;
  std::string_view named;
  EntryId named_image = kNoEntry;  // the image that the name goes into
  bool named_missing = false;      // the name finds nothing

  // An archive held in the archive (TakeNested): the first found so far,
  // files up to `nested_after` (kept across openings) passed over; and the
  // one handed to the platform, its texts copied where LetGo leaves them.
  EntryId nested = kNoEntry;
  const std::uint8_t* nested_bytes = nullptr;
  std::size_t nested_size = 0;
  EntryId nested_after = kNoEntry;
  Nested pending{kNoEntry, nullptr, 0, {}, {}};
  std::array<char, kLongestNamed> pending_path{};
  std::array<char, kLongestNamed> pending_rest{};
};
State state;

void EndOpening() {
  for (const Ask& ask : state.asks) ReleaseFileBytes(ask.out);
  state.asks.Clear();
  state.asked.Clear();
  Release(state.directory);
  state.directory = nullptr;
  state.directory_size = 0;
  state.archive = nullptr;
  ReleaseFileBytes(state.image_bytes);
  state.image_bytes = nullptr;
  state.image = kNoEntry;
  state.holding.Clear();
  state.again.Clear();
  ReleaseFileBytes(state.nested_bytes);
  state.nested_bytes = nullptr;
  state.nested = kNoEntry;
  state.phase = Phase::kNone;
  state.without = WithoutDiskette::kRefused;
}

Opened Fail(Opened how, Refusal why = Refusal::kNone, fat::Problem problem = fat::Problem::kNone) {
  LetGo();
  state.refusal = why;
  state.image_problem = problem;
  return how;
}

// A note's copy of the path of `id` from the top; a folder's with a `/`
// after it ("" for the top itself).
bool NotePath(EntryId id, std::string_view& note) {
  const Tree& tree = state.tree;
  const bool slash = tree[id].folder && id != 0;
  const std::size_t length = tree.PathLength(id);
  auto* const text = static_cast<char*>(state.notes.Take(length + 1));
  if (text == nullptr) return false;
  tree.WritePath(id, text);
  if (slash) text[length] = '/';
  note = {text, length + (slash ? 1 : 0)};
  return true;
}

bool InOrder(const void*, EntryId a, EntryId b) { return a < b; }

// ---------------------------------------------------------------------------
// Images.

bool AddDamage(std::string_view path, fat::Problem problem, std::string_view other = {}) {
  std::string_view copy;
  return state.notes.Copy(path, copy) && state.damaged.Push({copy, problem, other});
}

// An image's files read out of it, every chain claimed once (fat.h,
// ClaimChain): the work and the records grow with the image's clusters and
// entries, whatever its FAT says.
struct ImageWalk {
  const fat::Volume& volume;
  Grown<fat::Mark> marks;              // one per cluster
  Grown<std::string_view> claimants;   // claimant k's path is claimants[k - 1]
  std::array<char, kLongestImagePath> path;
  std::size_t length;  // of `path`
};

// Claims the chain of the entry at `path` from `first`; false when the
// memory runs out.
bool ClaimOf(ImageWalk& walk, std::string_view path, std::uint32_t first, fat::Claim& claim) {
  std::string_view copy;
  if (!state.notes.Copy(path, copy) || !walk.claimants.Push(copy)) return false;
  claim = fat::ClaimChain(walk.volume, first, static_cast<std::uint32_t>(walk.claimants.size()),
                          {walk.marks.begin(), walk.marks.size()});
  return true;
}

// A chain that runs into another's, named with the entry that claimed it.
bool AddCrossLink(const ImageWalk& walk, std::string_view path, const fat::Claim& claim) {
  return claim.shared == 0 ||
         AddDamage(path, fat::Problem::kCrossLinked, walk.claimants[claim.shared - 1]);
}

bool WalkFolder(ImageWalk& walk, const fat::Entry& folder, const fat::Claim* claim, int depth);

// One file of the image into the tree, with its bytes; or its damage.
bool AddImageFile(ImageWalk& walk, const fat::Entry& entry, std::string_view path) {
  if (entry.size == 0) return state.tree.AddFile(path, 0, 0, EmptyFileBytes(), false);
  fat::Claim claim{};
  if (!ClaimOf(walk, path, entry.cluster, claim)) return false;
  if (const fat::Problem problem = fat::CheckFile(walk.volume, entry, claim);
      problem != fat::Problem::kNone) {
    return AddDamage(path, problem);
  }
  std::uint8_t* const bytes = NewFileBytes(entry.size);
  if (bytes == nullptr) return false;
  fat::ReadFile(walk.volume, entry, claim, {bytes, entry.size});  // checked above
  return state.tree.AddFile(path, entry.size, 0, bytes, true) && AddCrossLink(walk, path, claim);
}

// One folder of the image and everything in it.
bool AddImageFolder(ImageWalk& walk, const fat::Entry& entry, std::string_view path, int depth) {
  fat::Claim claim{};
  return ClaimOf(walk, path, entry.cluster, claim) && state.tree.AddFolder(path) &&
         WalkFolder(walk, entry, &claim, depth + 1) &&
         (claim.problem != fat::Problem::kNone || AddCrossLink(walk, path, claim));
}

// Every file of `folder` (its chain's `claim`; null for the root) and of
// the folders in it into the tree, with its bytes; the damaged ones named.
// False when the memory runs out.
bool WalkFolder(ImageWalk& walk, const fat::Entry& folder, const fat::Claim* claim, int depth) {
  fat::DirectoryReader reader{};
  if (const fat::Problem problem = claim != nullptr
                                       ? fat::OpenDirectory(walk.volume, folder, *claim, reader)
                                       : fat::OpenDirectory(walk.volume, folder, reader);
      problem != fat::Problem::kNone) {
    return AddDamage({walk.path.data(), walk.length}, problem);
  }
  for (fat::Entry entry{}; fat::NextEntry(walk.volume, reader, entry);) {
    const std::string_view name(entry.name.data());
    // No DOS name finds a slot whose name holds a separator.
    if (entry.IsDotEntry() || name.empty() ||
        std::any_of(name.begin(), name.end(), names::IsSeparator)) {
      continue;
    }
    // Deeper than any diskette's folders: a folder that holds itself ends here.
    if (entry.IsDirectory() && depth >= kDeepestFolder) continue;
    const std::size_t outer = walk.length;
    if (walk.length != 0) walk.path[walk.length++] = '/';
    walk.length = static_cast<std::size_t>(
        std::copy(name.begin(), name.end(), walk.path.begin() + walk.length) - walk.path.begin());
    const std::string_view path(walk.path.data(), walk.length);
    const bool ok = entry.IsDirectory() ? AddImageFolder(walk, entry, path, depth)
                                        : AddImageFile(walk, entry, path);
    walk.length = outer;
    if (!ok) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The diskettes of a source, and the one named.

// The entry that `path` (parts between `/`) names from the top: each part
// in its own spelling, else the first in name order equal to it without
// regard to case; kNoEntry when none does.
// With `rest`, a file met before the path's end is the entry, and the
// parts after it are the rest.
EntryId NamedEntry(std::string_view path, std::string_view* rest = nullptr) {
  const Tree& tree = state.tree;
  EntryId at = 0;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (!tree[at].folder) {
      if (rest == nullptr) return kNoEntry;
      *rest = path.substr(end - part.size());
      return at;
    }
    EntryId found = kNoEntry;
    for (const EntryId id : tree.Listing(at)) {
      if (tree[id].name == part) {
        found = id;
        break;
      }
      if (found == kNoEntry && names::SameIgnoringCase(tree[id].name, part)) found = id;
    }
    if (found == kNoEntry) return kNoEntry;
    at = found;
  }
  return at;
}

// The PATH of the folder `id` as a diskette: "." for the top.
bool AddDiskette(EntryId id, std::string_view prefix = {}) {
  std::string_view path;
  if (!NotePath(id, path)) return false;
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty() && prefix.empty()) path = ".";
  if (!prefix.empty()) {
    const std::size_t length = prefix.size() + (path.empty() ? 0 : 1 + path.size());
    auto* const text = static_cast<char*>(state.notes.Take(length + 1));
    if (text == nullptr) return false;
    std::copy(prefix.begin(), prefix.end(), text);
    if (!path.empty()) {
      text[prefix.size()] = '/';
      std::copy(path.begin(), path.end(), text + prefix.size() + 1);
    }
    path = {text, length};
  }
  return state.diskettes.Push(path);
}

// An image's diskettes: its folders, the top among them, that hold a
// MAINMENU.TXT, in name order; the top when none does. Those of an image
// inside an archive are named from the archive's top, after the image's
// own path.
bool ListImageDiskettes() {
  const Tree& tree = state.tree;
  const std::string_view prefix = state.inner_is_image ? state.inner : std::string_view{};
  state.diskettes.Clear();
  EntryId last = kNoEntry;
  for (EntryId id = 1; id < tree.Count(); ++id) {
    if (tree[id].folder || !names::SameIgnoringCase(tree[id].name, names::kMenuName)) continue;
    if (tree[id].parent == last) continue;
    last = tree[id].parent;
    if (!AddDiskette(last, prefix)) return false;
  }
  if (state.diskettes.size() == 0 && !AddDiskette(0, prefix)) return false;
  return true;
}

// A CD image's volume descriptor, which a CD image that boots from a hard
// disk's partition table too (as many do) holds: read by libarchive.
bool IsCdImage(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kDescriptorAt = 32769;
  constexpr std::string_view kMark = "CD001";
  return bytes.size() >= kDescriptorAt + kMark.size() &&
         std::equal(kMark.begin(), kMark.end(), bytes.begin() + kDescriptorAt);
}

// How a file whose chain runs into a FAT32 root's names the root.
constexpr std::string_view kRootName = "the root folder";

// True when the volume in `bytes` holds a MAINMENU.TXT file in its root,
// or in the folder `folder` names.
bool VolumeHoldsDiskette(std::span<const std::uint8_t> bytes, std::string_view folder) {
  std::array<char, kLongestNamed + 16> path{};
  if (folder.size() + 1 + names::kMenuName.size() > path.size()) return false;
  std::size_t length = static_cast<std::size_t>(
      std::copy(folder.begin(), folder.end(), path.begin()) - path.begin());
  if (length != 0) path[length++] = '/';
  length = static_cast<std::size_t>(
      std::copy(names::kMenuName.begin(), names::kMenuName.end(), path.begin() + length) -
      path.begin());
  fat::Volume volume{};
  fat::Entry menu{};
  return fat::OpenVolume(bytes, volume) == fat::Problem::kNone &&
         fat::Find(volume, {path.data(), length}, menu) == fat::Problem::kNone &&
         !menu.IsDirectory();
}

// The folder inside an image that the name given goes into: the image's
// own part of it.
std::string_view NamedInImage() { return state.named; }

// The volume of an image: the image itself, or on a disk with a partition
// table the first FAT partition, in the table's order, whose root holds a
// MAINMENU.TXT (where none does, the first).
fat::Problem ChooseVolume(std::span<const std::uint8_t> image,
                          std::span<const std::uint8_t>& chosen) {
  chosen = image;
  fat::Volume volume{};
  const fat::Problem problem = fat::OpenVolume(image, volume);
  if (problem != fat::Problem::kNotAVolume || !partitions::LooksLikeTable(image)) return problem;
  partitions::Table table{};
  switch (partitions::Read(image, table)) {
    case partitions::Problem::kNone: break;
    case partitions::Problem::kNoTable: return problem;
    case partitions::Problem::kOverlap: return fat::Problem::kPartitionsOverlap;
    case partitions::Problem::kPastEnd: return fat::Problem::kPartitionPastEnd;
  }
  chosen = partitions::Bytes(image, table.fat[0]);
  for (std::size_t k = 0; k < table.count; ++k) {
    const std::span<const std::uint8_t> bytes = partitions::Bytes(image, table.fat[k]);
    if (VolumeHoldsDiskette(bytes, NamedInImage())) {
      chosen = bytes;
      break;
    }
  }
  return fat::Problem::kNone;
}

Opened HandNested();

// True when a file or folder of the image read is named MAINMENU.TXT.
bool ImageTreeHoldsMenu() {
  const Tree& tree = state.tree;
  for (EntryId id = 1; id < tree.Count(); ++id) {
    if (!tree[id].folder && names::SameIgnoringCase(tree[id].name, names::kMenuName)) return true;
  }
  return false;
}

// The file of the image read to hand over in its place (TakeNested), where
// the platform opens them (kRefused): the file that the name given goes
// into, when it is an image or an archive; else, where none of the image's
// folders holds a diskette, the first file after NestAfter's, in the
// listing's order, that is an image holding one, else the first that is an
// archive. kNoEntry for none.
EntryId HeldInImage() {
  const Tree& tree = state.tree;
  if (state.without != WithoutDiskette::kRefused) return kNoEntry;
  const auto held = [&](EntryId id) {
    return !tree[id].folder && tree[id].bytes != nullptr && id > state.nested_after;
  };
  const auto bytes_of = [&](EntryId id) {
    return std::span<const std::uint8_t>(tree[id].bytes, tree[id].size);
  };
  if (!state.named.empty()) {
    std::string_view rest;
    const EntryId id = NamedEntry(state.named, &rest);
    if (id == kNoEntry || !held(id) ||
        !(LooksLikeImage(bytes_of(id)) || MayNest(id, bytes_of(id), tree[id].size))) {
      return kNoEntry;
    }
    state.named_image = id;
    state.named = rest;
    return id;
  }
  if (ImageTreeHoldsMenu()) return kNoEntry;
  for (EntryId id = 1; id < tree.Count(); ++id) {
    if (held(id) && tree[id].size >= kSmallestImage && ImageHoldsDiskette(bytes_of(id))) return id;
  }
  for (EntryId id = 1; id < tree.Count(); ++id) {
    if (held(id) && MayNest(id, bytes_of(id), tree[id].size)) return id;
  }
  return kNoEntry;
}

// The tree of the image in `disk`, its bytes read out of it.
Opened ReadImage(std::span<const std::uint8_t> disk) {
  std::span<const std::uint8_t> image;
  if (const fat::Problem problem = ChooseVolume(disk, image); problem != fat::Problem::kNone) {
    return Fail(Opened::kUnreadable, Refusal::kNotAnImage, problem);
  }
  fat::Volume volume{};
  if (const fat::Problem problem = fat::OpenVolume(image, volume); problem != fat::Problem::kNone) {
    return Fail(Opened::kUnreadable, Refusal::kNotAnImage, problem);
  }
  ImageWalk walk{volume, {}, {}, {}, 0};
  if (!walk.marks.Resize(fat::MarksNeeded(volume))) return Fail(Opened::kOutOfMemory);
  std::fill(walk.marks.begin(), walk.marks.end(), fat::Mark{0, 0});
  // A FAT32 root is a chain like a folder's, claimed first.
  fat::Claim root{};
  const bool chained = volume.root_cluster != 0;
  if ((chained && !ClaimOf(walk, kRootName, volume.root_cluster, root)) ||
      !WalkFolder(walk, fat::Root(), chained ? &root : nullptr, 0) ||
      !state.tree.Finish(Tree::Names::kDos)) {
    return Fail(Opened::kOutOfMemory);
  }
  if (!ListImageDiskettes()) return Fail(Opened::kOutOfMemory);
  if (const EntryId held = HeldInImage(); held != kNoEntry) {
    OfferNested(held, state.tree.TakeBytes(held), state.tree[held].size);
    return HandNested();
  }
  if (!state.named.empty()) {
    const EntryId folder = NamedEntry(state.named);
    if (folder == kNoEntry || !state.tree[folder].folder) {
      return Fail(Opened::kUnreadable, Refusal::kNoDiskette);
    }
    state.tree.SetRoot(folder);
  } else if (const EntryId first = state.tree.Find(names::kMenuName).entry == kNoEntry
                                       ? NamedEntry(state.diskettes[0])
                                       : 0;
             first != kNoEntry && first != 0) {
    // A top without MAINMENU.TXT: the first folder that holds one, as in an
    // archive.
    state.tree.SetRoot(first);
  }
  state.held = true;
  state.cut_to_dos = true;
  return Opened::kOpened;
}

// An archival image (ImageDisk, Teledisk, CopyQM): its sectors laid out
// as a raw image, then read as one.
constexpr std::uint64_t kMostSectorImageBytes = 64 << 20;  // far above any diskette's
Opened ReadSectorImage(std::span<const std::uint8_t> file) {
  sectors::Geometry geometry{};
  const sectors::Problem problem = sectors::Measure(file, kMostSectorImageBytes, geometry);
  if (problem == sectors::Problem::kTooLarge) return Fail(Opened::kOutOfMemory);
  if (problem != sectors::Problem::kNone) {
    Fail(Opened::kUnreadable, Refusal::kNotAnImage);
    state.sectors_problem = problem;
    return Opened::kUnreadable;
  }
  const auto size = static_cast<std::size_t>(geometry.Bytes());
  std::uint8_t* const raw = NewFileBytes(size);
  if (raw == nullptr) return Fail(Opened::kOutOfMemory);
  sectors::Expand(file, geometry, {raw, size});  // walks as Measure did
  const Opened opened = ReadImage({raw, size});
  ReleaseFileBytes(raw);
  return opened;
}

Opened ReadFolderFiles();
Opened Finished();
Opened KeepHandedFiles();

// The archive held that the opening found, handed to the platform: the
// opening itself ends without a diskette.
Opened HandNested() {
  std::string_view path;
  const std::string_view rest = state.named_image == state.nested ? state.named : std::string_view{};
  if (!NotePath(state.nested, path)) return Fail(Opened::kOutOfMemory);
  if (path.size() > state.pending_path.size() || rest.size() > state.pending_rest.size()) {
    return Fail(Opened::kUnreadable, Refusal::kNoDiskette);
  }
  std::copy(path.begin(), path.end(), state.pending_path.begin());
  std::copy(rest.begin(), rest.end(), state.pending_rest.begin());
  const Nested nested{state.nested, state.nested_bytes, state.nested_size,
                      {state.pending_path.data(), path.size()},
                      {state.pending_rest.data(), rest.size()}};
  state.nested_bytes = nullptr;
  Fail(Opened::kUnreadable, Refusal::kNoDiskette);
  state.pending = nested;
  return Opened::kUnreadable;
}

// The first image that holds a diskette, opened; the others named. Where
// there is none, the top, or nothing. The top's files are not unpacked:
// without a MAINMENU.TXT the program reads none of them.
Opened OpenChosenImage() {
  if (state.image == kNoEntry && state.without == WithoutDiskette::kTopOpened &&
      !state.named_missing) {
    state.phase = Phase::kFiles;
    return state.archive != nullptr ? Finished() : KeepHandedFiles();
  }
  if (state.image == kNoEntry && state.nested != kNoEntry) return HandNested();
  if (state.image == kNoEntry) return Fail(Opened::kUnreadable, Refusal::kNoDiskette);
  SortNumbers(state.holding.begin(), state.holding.size(), InOrder, nullptr);
  if (!NotePath(state.image, state.inner)) return Fail(Opened::kOutOfMemory);
  state.inner_is_image = true;
  for (const EntryId other : state.holding) {
    std::string_view note;
    if (!NotePath(other, note) || !state.others.Push(note)) return Fail(Opened::kOutOfMemory);
  }
  const std::uint8_t* const bytes = state.image_bytes;
  const std::size_t size = state.image_size;
  state.image_bytes = nullptr;
  const WithoutDiskette without = state.without;
  EndOpening();
  state.without = without;
  state.tree.Clear();
  const Opened opened = ReadImage({bytes, size});
  ReleaseFileBytes(bytes);
  // The other images' diskettes after the chosen one's.
  for (const std::string_view other : state.others) {
    if (opened == Opened::kOpened && !state.diskettes.Push(other)) {
      return Fail(Opened::kOutOfMemory);
    }
  }
  return opened;
}

// ---------------------------------------------------------------------------
// Zip archives, and archives' files in general.

Opened Finished() {
  EndOpening();
  state.held = true;
  return Opened::kOpened;
}

zip::Member MemberOf(EntryId file) {
  zip::Member member{};
  std::size_t at = state.tree[file].source;
  zip::NextMember({state.directory, state.directory_size}, at, state.shift, member);
  return member;
}

// A zip member's room (its first kSniffBytes unless `whole`) and where its
// bytes lie, in `ask` (kAsked); or its bytes at once, when it is empty.
Fetched Prepare(EntryId file, bool whole, Ask& ask, const std::uint8_t*& bytes) {
  const zip::Member member = MemberOf(file);
  if (member.encrypted) return Fetched::kLeftOut;
  const std::uint64_t wanted =
      whole ? member.size : std::min<std::uint64_t>(member.size, kSniffBytes);
  if (wanted == 0) {
    bytes = EmptyFileBytes();
    return member.crc == 0 ? Fetched::kGot : Fetched::kLeftOut;
  }
  if (wanted > static_cast<std::uint64_t>(INT32_MAX - kFileSlack)) return Fetched::kNoMemory;
  std::array<std::uint8_t, zip::kLocalHeaderBytes> local{};
  std::uint64_t packed = 0;
  const std::uint64_t archive_size = state.archive->Size();
  if (!state.archive->Read(member.local_offset, local) ||
      !zip::PackedOffset(local, member.local_offset, packed) || packed > archive_size ||
      member.packed_size > archive_size - packed ||
      (member.method == zip::kStored && member.packed_size != member.size)) {
    return Fetched::kLeftOut;
  }
  std::uint8_t* const out = NewFileBytes(static_cast<std::size_t>(wanted));
  if (out == nullptr) return Fetched::kNoMemory;
  ask = Ask{member.method, member.crc,
            packed,        member.packed_size,
            member.size,   state.archive->InMemory(packed, member.packed_size),
            out,           static_cast<std::uint32_t>(wanted),
            whole,         false,
            false};
  return Fetched::kAsked;
}

// True when `ask.out` holds the member's bytes (its first ones unless
// whole): a stored member's read from `archive` here, another's unpacked by
// the platform (`given`), a whole member's CRC checked.
bool Filled(ArchiveBytes& archive, Ask& ask) {
  if (ask.method == zip::kStored) {
    ask.given = archive.Read(ask.packed_offset, {ask.out, ask.size});
    ask.crc_checked = false;
  }
  return ask.given &&
         (!ask.whole || ask.crc_checked || zip::Crc32(0, {ask.out, ask.size}) == ask.crc);
}

// A zip member's bytes (its first kSniffBytes unless `whole`): read here
// when stored, else asked of the platform.
Fetched Fetch(EntryId file, bool whole, const std::uint8_t*& bytes) {
  Ask ask{};
  const Fetched prepared = Prepare(file, whole, ask, bytes);
  if (prepared != Fetched::kAsked) return prepared;
  if (ask.method == zip::kStored) {
    if (!Filled(*state.archive, ask)) {
      ReleaseFileBytes(ask.out);
      return Fetched::kLeftOut;
    }
    bytes = ask.out;
    return Fetched::kGot;
  }
  if (!state.asks.Push(ask) || !state.asked.Push(file)) {
    if (state.asks.size() > state.asked.size()) state.asks.Resize(state.asked.size());
    ReleaseFileBytes(ask.out);
    return Fetched::kNoMemory;
  }
  return Fetched::kAsked;
}

// The bytes an ask brought, when they are the member's; else given back.
const std::uint8_t* Given(Ask& ask) {
  const bool good = Filled(*state.archive, ask);
  const std::uint8_t* const bytes = good ? ask.out : nullptr;
  if (!good) ReleaseFileBytes(ask.out);
  ask.out = nullptr;
  return bytes;
}

// One file of the chosen folder given its room now and its bytes when it
// is first found (Ready); false when the memory runs out.
bool Await(EntryId file) {
  Ask ask{};
  const std::uint8_t* bytes = nullptr;
  switch (Prepare(file, true, ask, bytes)) {
    case Fetched::kGot: state.tree.SetBytes(file, bytes, state.tree[file].size, true); return true;
    case Fetched::kNoMemory: return false;
    case Fetched::kLeftOut: return true;
    case Fetched::kAsked: break;
  }
  state.tree.SetBytes(file, ask.out, ask.size, true);
  return state.waiting.Push({file, ask});
}

// The chosen folder's files, each read or asked for; or, unpacked when
// found, each given its room.
Opened ReadFolderFiles() {
  Tree& tree = state.tree;
  for (EntryId id = 1; id < tree.Count(); ++id) {
    if (tree[id].folder || tree[id].bytes != nullptr || !tree.IsUnder(id, tree.Root())) continue;
    if (state.lasting != nullptr) {
      if (!Await(id)) return Fail(Opened::kOutOfMemory);
      continue;
    }
    const std::uint8_t* bytes = nullptr;
    switch (Fetch(id, true, bytes)) {
      case Fetched::kGot: tree.SetBytes(id, bytes, tree[id].size, true); break;
      case Fetched::kNoMemory: return Fail(Opened::kOutOfMemory);
      case Fetched::kAsked:
      case Fetched::kLeftOut: break;
    }
  }
  return state.asks.size() != 0 ? Opened::kAsks : Finished();
}

// What one file tried as an image comes to; false when the memory runs out.
// `bytes` are given back here unless kept (`owned`: the caller's). A file
// whose first bytes look like an image is tried again whole; of those that
// hold a diskette the first in the listing's order is kept, whatever order
// they were judged in.
bool Judge(EntryId file, const std::uint8_t* bytes, std::size_t size, bool whole, bool owned) {
  const auto drop = [&] {
    if (owned) ReleaseFileBytes(bytes);
  };
  const std::uint64_t declared = state.tree[file].size;
  if (!whole) {
    const bool again = LooksLikeImage({bytes, size}) || MayNest(file, {bytes, size}, declared);
    drop();
    return !again || state.again.Push(file);
  }
  if (!ImageHoldsDiskette({bytes, size})) {
    if (MayNest(file, {bytes, size}, size)) {
      OfferNested(file, owned ? bytes : state.tree.TakeBytes(file), size);
    } else {
      drop();
    }
    return true;
  }
  if (state.image != kNoEntry && file > state.image) {
    drop();
    return state.holding.Push(file);
  }
  if (state.image != kNoEntry && !state.holding.Push(state.image)) {
    drop();
    return false;
  }
  ReleaseFileBytes(state.image_bytes);
  state.image = file;
  state.image_bytes = owned ? bytes : state.tree.TakeBytes(file);
  state.image_size = size;
  return true;
}

// The files tried as images in the listing's order, from `state.next` on,
// those to try again whole first: in a zip, as many asked at once as
// kAsksAtOnce and kWholeImagesBelow bytes allow, so that an archive of many
// small members costs few rounds of the platform's unpacking.
constexpr std::size_t kAsksAtOnce = 256;
Opened TryImages() {
  Tree& tree = state.tree;
  std::size_t asked_bytes = 0;
  for (;;) {
    const bool again = state.again.size() != 0;
    if (!again && state.next >= tree.Count()) break;
    const EntryId id = again ? state.again[state.again.size() - 1] : state.next;
    // A diskette named inside an image held in the archive: that image alone.
    if (!again && (tree[id].folder || tree[id].size < kSmallestImage ||
                   (state.named_image != kNoEntry && id != state.named_image) ||
                   (state.archive == nullptr && tree[id].bytes == nullptr))) {
      ++state.next;
      continue;
    }
    const bool whole = again || tree[id].size <= kWholeImagesBelow;
    const std::size_t wanted =
        (whole ? tree[id].size : std::min<std::size_t>(tree[id].size, kSniffBytes)) + kFileSlack;
    if (state.asks.size() != 0 &&
        (state.asks.size() == kAsksAtOnce || asked_bytes + wanted > kWholeImagesBelow)) {
      break;
    }
    if (again) {
      state.again.Resize(state.again.size() - 1);
    } else {
      ++state.next;
    }
    if (state.archive == nullptr) {
      if (!Judge(id, tree[id].bytes, tree[id].size, true, false)) return Fail(Opened::kOutOfMemory);
      continue;
    }
    const std::uint8_t* bytes = nullptr;
    switch (Fetch(id, whole, bytes)) {
      case Fetched::kGot:
        if (!Judge(id, bytes, wanted - kFileSlack, whole, true)) return Fail(Opened::kOutOfMemory);
        break;
      case Fetched::kAsked: asked_bytes += wanted; break;
      case Fetched::kLeftOut: break;
      case Fetched::kNoMemory: return Fail(Opened::kOutOfMemory);
    }
  }
  return state.asks.size() != 0 ? Opened::kAsks : OpenChosenImage();
}

// The listing finished: the diskette's folder, or images to try.
Opened OpenListing() {
  switch (ChooseDiskette()) {
    case Chosen::kOutOfMemory: return Fail(Opened::kOutOfMemory);
    case Chosen::kImages: return TryImages();
    case Chosen::kFolder: break;
  }
  return state.archive != nullptr ? ReadFolderFiles() : KeepHandedFiles();
}

// The files handed over in the diskette's folder kept, the others let go.
Opened KeepHandedFiles() {
  Tree& tree = state.tree;
  for (EntryId id = 1; id < tree.Count(); ++id) {
    if (!tree[id].folder && !tree.IsUnder(id, tree.Root())) {
      tree.SetBytes(id, nullptr, tree[id].size, false);
    }
  }
  return Finished();
}

}  // namespace

SourceKind KindOf(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail,
                  std::uint64_t size) {
  if (LooksLikeImage(head) || sectors::FormatOf(head) != sectors::Format::kNone) {
    return SourceKind::kImage;
  }
  zip::Directory directory{};
  return zip::FindDirectory(tail, size, directory) ? SourceKind::kZip : SourceKind::kOther;
}

bool LooksLikeImage(std::span<const std::uint8_t> bytes) {
  fat::Volume volume{};
  const fat::Problem problem = fat::OpenVolume(bytes, volume);
  return problem == fat::Problem::kNone || problem == fat::Problem::kTruncated ||
         (problem == fat::Problem::kNotAVolume && partitions::LooksLikeTable(bytes) &&
          !IsCdImage(bytes));
}

bool ImageHoldsDiskette(std::span<const std::uint8_t> bytes) {
  std::span<const std::uint8_t> volume;
  return ChooseVolume(bytes, volume) == fat::Problem::kNone &&
         VolumeHoldsDiskette(volume, NamedInImage());
}

Refusal WhyUnreadable() { return state.refusal; }
fat::Problem ImageProblem() { return state.image_problem; }
const char* ImageProblemText() {
  return state.sectors_problem != sectors::Problem::kNone
             ? sectors::ProblemText(state.sectors_problem)
             : fat::ProblemText(state.image_problem);
}

Opened OpenImage(const std::uint8_t* bytes, std::size_t size, WithoutDiskette without) {
  LetGo();
  state.without = without;
  const std::span<const std::uint8_t> file(bytes, size);
  const Opened opened = sectors::FormatOf(file) != sectors::Format::kNone ? ReadSectorImage(file)
                                                                           : ReadImage(file);
  ReleaseFileBytes(bytes);
  return opened;
}

Opened OpenZip(ArchiveBytes& archive, WithoutDiskette without, Unpacking unpacking) {
  LetGo();
  state.archive = &archive;
  state.without = without;
  if (unpacking == Unpacking::kWhenFound) state.lasting = &archive;
  const std::uint64_t size = archive.Size();
  const std::size_t tail_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, zip::kTailBytes));
  auto* const tail = static_cast<std::uint8_t*>(Allocate(tail_size + 1));
  if (tail == nullptr) return Fail(Opened::kOutOfMemory);
  zip::Directory directory{};
  const bool found = archive.Read(size - tail_size, {tail, tail_size}) &&
                     zip::FindDirectory({tail, tail_size}, size, directory);
  Release(tail);
  if (!found) return Fail(Opened::kUnreadable, Refusal::kZipUnreadable);
  if (directory.size > SIZE_MAX - 1) return Fail(Opened::kOutOfMemory);
  state.directory_size = static_cast<std::size_t>(directory.size);
  state.directory = static_cast<std::uint8_t*>(Allocate(state.directory_size + 1));
  state.shift = directory.shift;
  if (state.directory == nullptr) return Fail(Opened::kOutOfMemory);
  if (!archive.Read(directory.offset, {state.directory, state.directory_size})) {
    return Fail(Opened::kUnreadable, Refusal::kZipUnreadable);
  }
  // A cleaned path is never longer than the name it comes from.
  std::array<char, 0xFFFF> clean;
  const std::span<const std::uint8_t> records(state.directory, state.directory_size);
  for (std::size_t at = 0; at < records.size();) {
    const std::size_t record = at;
    zip::Member member{};
    if (!zip::NextMember(records, at, state.shift, member)) break;
    std::size_t length = 0;
    const std::string_view name(reinterpret_cast<const char*>(member.name.data()),
                                member.name.size());
    if (!member.file || !names::CleanPath(name, clean.data(), length)) continue;
    const auto declared =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(member.size, UINT32_MAX));
    if (!state.tree.AddFile({clean.data(), length}, declared, static_cast<std::uint32_t>(record),
                            nullptr, false) ||
        (member.encrypted && !NoteEncrypted({clean.data(), length}))) {
      return Fail(Opened::kOutOfMemory);
    }
  }
  return OpenListing();
}

std::span<Ask> Asks() { return {state.asks.begin(), state.asks.size()}; }

Opened Continue() {
  if (state.phase == Phase::kFiles) {
    for (std::size_t k = 0; k < state.asks.size(); ++k) {
      const EntryId file = state.asked[k];
      if (const std::uint8_t* const bytes = Given(state.asks[k])) {
        state.tree.SetBytes(file, bytes, state.asks[k].size, true);
      }
    }
    state.asks.Clear();
    state.asked.Clear();
    return Finished();
  }
  if (state.phase == Phase::kImages) {
    for (std::size_t k = 0; k < state.asks.size(); ++k) {
      Ask& ask = state.asks[k];
      const std::uint32_t size = ask.size;
      const bool whole = ask.whole;
      const std::uint8_t* const bytes = Given(ask);
      if (bytes != nullptr && !Judge(state.asked[k], bytes, size, whole, true)) {
        return Fail(Opened::kOutOfMemory);
      }
    }
    state.asks.Clear();
    state.asked.Clear();
    return TryImages();
  }
  return Fail(Opened::kUnreadable, Refusal::kZipUnreadable);
}

bool HandOver(std::string_view path, const std::uint8_t* bytes, std::uint32_t size) {
  if (state.held || state.phase != Phase::kNone) LetGo();
  Grown<char> clean;
  if (!clean.Resize(path.size() + 1)) {
    ReleaseFileBytes(bytes);
    return false;
  }
  std::size_t length = 0;
  if (!names::CleanPath(path, clean.begin(), length)) {
    ReleaseFileBytes(bytes);
    return true;
  }
  return state.tree.AddFile({clean.begin(), length}, size, 0, bytes, true);
}

namespace {

// The diskette named in an archive's listing: a folder, or an image (a
// file met on the path, the rest of the path a folder inside it).
Chosen ChooseNamed() {
  Tree& tree = state.tree;
  std::string_view rest;
  const EntryId id = NamedEntry(NamedDiskette(), &rest);
  state.phase = Phase::kImages;
  state.again.Resize(0);
  if (id == kNoEntry) {
    state.named_missing = true;
    state.next = tree.Count();
    return Chosen::kImages;
  }
  if (!tree[id].folder) {
    state.named_image = id;
    state.named = rest;
    state.next = id;
    return Chosen::kImages;
  }
  if (!NotePath(id, state.inner) || !AddDiskette(id)) return Chosen::kOutOfMemory;
  tree.SetRoot(id);
  state.phase = Phase::kFiles;
  return Chosen::kFolder;
}

}  // namespace

Opened OpenHandedOver(WithoutDiskette without) {
  state.archive = nullptr;
  state.without = without;
  return OpenListing();
}

bool ListFile(std::string_view path, std::uint32_t size, std::uint32_t source) {
  Grown<char> clean;
  if (!clean.Resize(path.size() + 1)) return false;
  std::size_t length = 0;
  if (!names::CleanPath(path, clean.begin(), length)) return true;
  return state.tree.AddFile({clean.begin(), length}, size, source, nullptr, false);
}

Chosen ChooseDiskette() {
  Tree& tree = state.tree;
  if (!tree.Finish(Tree::Names::kAsWritten)) return Chosen::kOutOfMemory;
  if (state.named_length != 0) return ChooseNamed();
  // The folders that hold a MAINMENU.TXT, in the entries' order: that of
  // their paths.
  Grown<EntryId> holding;
  for (EntryId id = 1; id < tree.Count(); ++id) {
    if (tree[id].folder || !names::SameIgnoringCase(tree[id].name, names::kMenuName)) continue;
    if (!holding.Push(tree[id].parent)) return Chosen::kOutOfMemory;
  }
  SortNumbers(holding.begin(), holding.size(), InOrder, nullptr);
  holding.Resize(
      static_cast<std::size_t>(std::unique(holding.begin(), holding.end()) - holding.begin()));
  if (holding.size() == 0) {
    state.phase = Phase::kImages;
    state.next = 1;
    return Chosen::kImages;
  }
  if (!NotePath(holding[0], state.inner)) return Chosen::kOutOfMemory;
  for (const EntryId folder : holding) {
    if (!AddDiskette(folder)) return Chosen::kOutOfMemory;
  }
  for (std::size_t k = 1; k < holding.size(); ++k) {
    std::string_view note;
    if (!NotePath(holding[k], note) || !state.others.Push(note)) return Chosen::kOutOfMemory;
  }
  tree.SetRoot(holding[0]);
  state.phase = Phase::kFiles;
  return Chosen::kFolder;
}

EntryId ListedFile(std::string_view path, std::uint32_t source) {
  Grown<char> clean;
  std::size_t length = 0;
  if (!clean.Resize(path.size() + 1) || !names::CleanPath(path, clean.begin(), length))
    return kNoEntry;
  const Tree& tree = state.tree;
  const EntryId file = tree.FindPath({clean.begin(), length});
  if (file == kNoEntry || tree[file].source != source) return kNoEntry;
  if (state.phase == Phase::kFiles && !tree.IsUnder(file, tree.Root())) return kNoEntry;
  if (state.phase == Phase::kImages &&
      (state.named_missing || (state.named_image != kNoEntry && file != state.named_image))) {
    return kNoEntry;
  }
  return file;
}

bool NoteEncrypted(std::string_view path) {
  Grown<char> clean;
  if (!clean.Resize(path.size() + 1)) return false;
  std::size_t length = 0;
  if (!names::CleanPath(path, clean.begin(), length)) return true;
  std::string_view note;
  return state.notes.Copy({clean.begin(), length}, note) && state.encrypted.Push(note);
}

void GiveBytes(EntryId file, const std::uint8_t* bytes, std::uint32_t size) {
  state.tree.SetBytes(file, bytes, size, true);
}

bool OfferImage(EntryId file, const std::uint8_t* bytes, std::size_t size) {
  if (state.image == kNoEntry || file < state.image) {
    if (state.image != kNoEntry && !state.holding.Push(state.image)) {
      ReleaseFileBytes(bytes);
      return false;
    }
    ReleaseFileBytes(state.image_bytes);
    state.image = file;
    state.image_bytes = bytes;
    state.image_size = size;
    return true;
  }
  ReleaseFileBytes(bytes);
  return state.holding.Push(file);
}

Opened FinishArchive() {
  if (state.phase == Phase::kImages) return OpenChosenImage();
  return Finished();
}

bool Held() { return state.held; }
const Tree& HeldTree() { return state.tree; }
bool NamesCutToDos() { return state.cut_to_dos; }
std::string_view Inner() { return state.inner; }
bool InnerIsImage() { return state.inner_is_image; }
std::span<const std::string_view> Others() { return {state.others.begin(), state.others.size()}; }
std::span<const std::string_view> EncryptedFiles() {
  return {state.encrypted.begin(), state.encrypted.size()};
}
std::span<const HeldDamage> Damaged() { return {state.damaged.begin(), state.damaged.size()}; }

namespace {

// True when the bytes of `file` are there: a member waiting for its first
// finding is read or unpacked now, whole, and its size and CRC checked
// before anything sees it; a damaged one is let go, as a file that cannot
// be opened, from this finding on.
bool Ready(EntryId file) {
  std::size_t k = 0;
  while (k < state.waiting.size() && state.waiting[k].file != file) ++k;
  if (k == state.waiting.size()) return true;
  Ask ask = state.waiting[k].ask;
  state.waiting[k] = state.waiting[state.waiting.size() - 1];
  state.waiting.Resize(state.waiting.size() - 1);
  if (ask.method != zip::kStored) state.lasting->Unpack(ask);
  if (Filled(*state.lasting, ask)) return true;
  state.tree.SetBytes(file, nullptr, state.tree[file].size, false);
  return false;
}

}  // namespace

bool WaitingForUnpacking() {
  return std::any_of(state.waiting.begin(), state.waiting.end(),
                     [](const Waiting& waiting) { return waiting.ask.method != zip::kStored; });
}

std::size_t WaitingCount() { return state.waiting.size(); }
const Ask& WaitingAsk(std::size_t k) { return state.waiting[k].ask; }

HeldFile FindHeld(std::string_view dos_name) {
  constexpr HeldFile kNone{kNoEntry, false, nullptr, 0};
  if (!state.held) return kNone;
  const Tree::Lookup found = state.tree.Find(dos_name);
  if (found.entry == kNoEntry || !Ready(found.entry)) return kNone;
  const Entry& file = state.tree[found.entry];
  if (file.bytes == nullptr) return kNone;
  return {found.entry, found.folded && !state.cut_to_dos, file.bytes,
          static_cast<std::int32_t>(file.size)};
}

// ---------------------------------------------------------------------------
// The platform's files on the diskette held.

namespace {

OpenHeld* HeldFileOf(File file) {
  if (!IsHeldFile(file)) return nullptr;
  OpenHeld& entry = state.files[static_cast<std::size_t>(file - kFirstHeldFile)];
  return entry.open ? &entry : nullptr;
}

}  // namespace

File OpenHeldFile(const char* name) {
  std::size_t length = 0;
  while (name[length] != '\0') ++length;
  const HeldFile found = FindHeld({name, length});
  if (found.entry == kNoEntry) return kNoFile;
  for (std::size_t k = 0; k < state.files.size(); ++k) {
    if (state.files[k].open) continue;
    state.files[k] = {found.bytes, found.size, 0, true};
    return kFirstHeldFile + static_cast<File>(k);
  }
  return kNoFile;
}

bool IsHeldFile(File file) {
  return file >= kFirstHeldFile && file - kFirstHeldFile < static_cast<File>(kMostOpenFiles);
}

std::int32_t ReadHeldFile(File file, std::uint8_t* buffer, std::int32_t size) {
  OpenHeld* const entry = HeldFileOf(file);
  if (entry == nullptr || size <= 0) return 0;
  const std::int32_t got = std::min(size, entry->size - entry->offset);
  std::copy(entry->bytes + entry->offset, entry->bytes + entry->offset + got, buffer);
  entry->offset += got;
  return got;
}

FileBytes MapHeldFile(File file) {
  const OpenHeld* const entry = HeldFileOf(file);
  if (entry == nullptr || entry->size == 0) return {nullptr, 0};
  return {entry->bytes, entry->size};
}

void CloseHeldFile(File file) {
  if (OpenHeld* const entry = HeldFileOf(file)) entry->open = false;
}

void LetGo() {
  EndOpening();
  state.waiting.Clear();
  state.lasting = nullptr;
  state.tree.Clear();
  state.held = false;
  state.cut_to_dos = false;
  state.notes.Clear();
  state.inner = {};
  state.inner_is_image = false;
  state.others.Clear();
  state.encrypted.Clear();
  state.damaged.Clear();
  state.refusal = Refusal::kNone;
  state.image_problem = fat::Problem::kNone;
  state.sectors_problem = sectors::Problem::kNone;
  state.files = {};
  state.diskettes.Clear();
  state.named = {state.named_path.data(), state.named_length};
  state.named_image = kNoEntry;
  state.named_missing = false;
  ReleaseFileBytes(state.pending.bytes);
  state.pending = {kNoEntry, nullptr, 0, {}, {}};
}

bool NameDiskette(std::string_view path) {
  std::size_t length = 0;
  // "." (as --diskettes writes the top) and "/" name the top.
  const bool top = path.empty() || path == "." || path == "./" || path == "/";
  if (path.size() >= state.named_path.size() ||
      (!top && !names::CleanPath(path, state.named_path.data(), length))) {
    return false;
  }
  state.named_length = length;
  state.named = {state.named_path.data(), length};
  return true;
}

std::string_view NamedDiskette() { return {state.named_path.data(), state.named_length}; }

std::span<const std::string_view> Diskettes() {
  return {state.diskettes.begin(), state.diskettes.size()};
}

// ---------------------------------------------------------------------------
// Archives held inside archives.

bool LooksLikeArchive(std::span<const std::uint8_t> bytes, std::uint64_t size) {
  const auto starts = [&](std::size_t at, std::string_view mark) {
    return bytes.size() >= at + mark.size() &&
           std::equal(mark.begin(), mark.end(), bytes.data() + at,
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
  };
  using namespace std::string_view_literals;
  constexpr std::array kMarks = {
      "PK\x03\x04"sv,                // zip
      "7z\xBC\xAF\x27\x1C"sv,      // 7z
      "MSCF"sv,                       // cab
      "Rar!\x1A\x07"sv,              // RAR
      "\x60\xEA"sv,                  // ARJ
      "\x1F\x8B"sv,                  // gzip
      "BZh"sv,                        // bzip2
      "\xFD" "7zXZ\x00"sv,           // xz
      "\x28\xB5\x2F\xFD"sv,        // zstd
  };
  for (const std::string_view mark : kMarks) {
    if (starts(0, mark)) return true;
  }
  // LHA: "-lh5-" after a header's size and checksum; tar: "ustar" in its header.
  if ((starts(2, "-lh") || starts(2, "-lz")) && starts(6, "-")) return true;
  if (starts(257, "ustar")) return true;
  // A zip behind a program (a self-extracting one), when the bytes are whole.
  if (bytes.size() != size) return false;
  const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(size, zip::kTailBytes));
  zip::Directory directory{};
  return zip::FindDirectory(bytes.subspan(bytes.size() - tail), size, directory);
}

bool MayNest(EntryId file, std::span<const std::uint8_t> bytes, std::uint64_t size) {
  return state.without == WithoutDiskette::kRefused && file > state.nested_after &&
         (state.nested == kNoEntry || file < state.nested) &&
         sectors::FormatOf(bytes) == sectors::Format::kNone &&
         (LooksLikeImage(bytes) || LooksLikeArchive(bytes, size));
}

void OfferNested(EntryId file, const std::uint8_t* bytes, std::size_t size) {
  if (state.nested != kNoEntry && file > state.nested) {
    ReleaseFileBytes(bytes);
    return;
  }
  ReleaseFileBytes(state.nested_bytes);
  state.nested = file;
  state.nested_bytes = bytes;
  state.nested_size = size;
}

void NestAfter(EntryId file) { state.nested_after = file; }

bool TakeNested(Nested& nested) {
  if (state.pending.bytes == nullptr) return false;
  nested = state.pending;
  state.pending.bytes = nullptr;
  return true;
}

}  // namespace pc::diskette
