// The entries of a diskette held in memory: an image's folders and files, an
// archive's, or those of a folder that the page was handed. Built once from
// paths, then looked up by DOS names (rules.h) in sorted order, a few
// comparisons per part of a name, never a scan of a folder.
//
// Every record, name and listing is memory from the counted heap
// (counted.h). A folder holds as many entries as that memory holds; the
// tree numbers them in 32 bits, kMostEntries at most, files and folders of
// the whole diskette together.
//
// A path added twice (an archive holds a name twice) holds its last copy, as
// an archive unpacked onto a disk keeps the copy written last. A name may
// stand for a file and for a folder at once (an archive that holds "A" and
// "A/B"): a name's last part finds the file, the parts before it the folder.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "diskette/counted.h"

namespace pc::diskette {

// The most entries one diskette holds, and so one folder.
inline constexpr std::int32_t kMostEntries = 1 << 24;

using EntryId = std::int32_t;
inline constexpr EntryId kNoEntry = -1;

struct Entry {
  std::string_view name;      // its own name, as its source writes it ("" for the top)
  EntryId parent;             // the folder that holds it; kNoEntry for the top
  std::int32_t first;         // a folder's entries: from here in the tree's two orders,
  std::int32_t count;         //   this many of them
  const std::uint8_t* bytes;  // a file's bytes, kFileSlack zeros after them; null until read
  std::uint32_t size;         // a file's size, as its source states it until it is read
  std::uint32_t source;       // its source's own number for it (a zip member's record, an
                              // archive entry's place), for reading it later
  bool folder;                // a folder; else a file
  bool owned;                 // `bytes` are the tree's, given back with it
};

class Tree {
 public:
  // How the parts of a name are read: as written (a folder, an archive), or
  // cut to 8.3 as DOS cuts them (an image, whose names are all 8.3).
  enum class Names : std::uint8_t { kAsWritten, kDos };

  Tree() = default;
  ~Tree() { Clear(); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Building. `path` is clean (names::CleanPath): parts between `/`. The
  // folders on the way are made as they are needed; `bytes` (may be null
  // until read) become the tree's when `owned`, also when false is returned.
  // False when the memory cannot be had or the tree is full.
  bool AddFile(std::string_view path, std::uint32_t size, std::uint32_t source,
               const std::uint8_t* bytes, bool owned);
  bool AddFolder(std::string_view path);
  // Makes the entries of everything added, in `names`; the top is the root.
  // False when the memory cannot be had; the tree is then empty.
  bool Finish(Names names);

  // After Finish. Entries are numbered in byte order of their paths (a
  // folder's as its path and a `/`), the top first.
  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  const Entry& operator[](EntryId id) const { return entries_[static_cast<std::size_t>(id)]; }
  // The folder that names are found from and paths are written from: the
  // diskette's own folder within an archive. ".." never climbs above it.
  void SetRoot(EntryId folder) { root_ = folder; }
  EntryId Root() const { return root_; }
  bool IsUnder(EntryId id, EntryId folder) const;
  // A file's bytes once read, and their size.
  void SetBytes(EntryId file, const std::uint8_t* bytes, std::uint32_t size, bool owned);
  // Gives a file's bytes to the caller, who gives them back; the file is
  // left without bytes.
  const std::uint8_t* TakeBytes(EntryId file);

  // The entry that a DOS name finds from the root: a file, or a folder
  // where `folder` is asked; `folded` when some part was found only with
  // the case of its letters folded.
  struct Lookup {
    EntryId entry;
    bool folded;
  };
  Lookup Find(std::string_view dos_name, bool folder = false) const;
  // The file that a clean path names from the top, every part in its own
  // spelling; kNoEntry when none does.
  EntryId FindPath(std::string_view path) const;
  // A folder's entries in byte order of their names.
  std::span<const EntryId> Listing(EntryId folder) const;
  // An entry's path from the root, `/` between its parts, into `out` (room
  // for PathLength bytes).
  std::size_t PathLength(EntryId id) const;
  void WritePath(EntryId id, char* out) const;

  void Clear();

 private:
  struct Added {
    std::string_view path;
    const std::uint8_t* bytes;
    std::uint32_t size;
    std::uint32_t source;
    std::uint32_t sequence;  // the order it was added in
    bool folder;
    bool owned;
  };
  bool Add(const Added& added);
  static bool SameKey(const Added& a, const Added& b);
  static bool AddedBefore(const void* context, std::int32_t a, std::int32_t b);
  static bool NameBefore(const void* context, EntryId a, EntryId b);
  static bool FoldedBefore(const void* context, EntryId a, EntryId b);
  bool Build();
  bool MakeEntry(std::string_view name, EntryId parent, bool folder, EntryId& id);
  bool Order();
  EntryId FindPart(EntryId folder, std::string_view part, bool folder_wanted, bool& folded) const;
  void ReleaseAdded();

  Arena arena_;               // the paths, and so every entry's name
  Grown<Added> added_;        // what was added, until Finish
  Grown<Entry> entries_;      // entry k is entries_[k]
  Grown<EntryId> by_name_;    // every folder's entries, folder after folder, in byte order
  Grown<EntryId> by_folded_;  // the same, in order of names with their case folded
  EntryId root_ = 0;
  Names names_ = Names::kAsWritten;
};

}  // namespace pc::diskette
