#include "diskette/tree.h"

#include <algorithm>

#include "diskette/rules.h"

namespace pc::diskette {

namespace {

// A path as the order of entries sees it: a folder's path with a `/` after
// it, so that a folder comes right before what it holds, and a file named
// like it (an archive's "A" beside "A/B") does not stand between them.
struct SortKey {
  std::string_view path;
  bool folder;
};

// Bytes compared as unsigned, as file names are ordered.
int CompareBytes(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < common; ++k) {
    const auto x = static_cast<std::uint8_t>(a[k]);
    const auto y = static_cast<std::uint8_t>(b[k]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The key's byte at `k`, -1 past its end.
int KeyByte(const SortKey& key, std::size_t k) {
  if (k < key.path.size()) return static_cast<std::uint8_t>(key.path[k]);
  return key.folder && k == key.path.size() ? '/' : -1;
}

int CompareKeys(const SortKey& a, const SortKey& b) {
  const std::size_t common = std::min(a.path.size(), b.path.size());
  if (const int order = CompareBytes(a.path.substr(0, common), b.path.substr(0, common));
      order != 0) {
    return order;
  }
  for (std::size_t k = common;; ++k) {
    const int x = KeyByte(a, k);
    const int y = KeyByte(b, k);
    if (x != y) return x < y ? -1 : 1;
    if (x < 0) return 0;
  }
}

// Sorts as SortNumbers does, after one pass that finds the numbers already
// in order, as an archive's paths mostly come (a tool writes a folder's
// entries in name order) and a folder's entries then are: the sort is then
// linear.
void SortUnlessSorted(std::int32_t* numbers, std::size_t count, Before before,
                      const void* context) {
  for (std::size_t k = 1; k < count; ++k) {
    if (before(context, numbers[k], numbers[k - 1])) {
      SortNumbers(numbers, count, before, context);
      return;
    }
  }
}

// True when `path` lies in the folder `folder` ("" the top).
bool Inside(std::string_view path, std::string_view folder) {
  return folder.empty() || (path.size() > folder.size() && path[folder.size()] == '/' &&
                            path.substr(0, folder.size()) == folder);
}

}  // namespace

bool Tree::AddFile(std::string_view path, std::uint32_t size, std::uint32_t source,
                   const std::uint8_t* bytes, bool owned) {
  return Add({path, bytes, size, source, 0, false, owned});
}

bool Tree::AddFolder(std::string_view path) { return Add({path, nullptr, 0, 0, 0, true, false}); }

bool Tree::Add(const Added& added) {
  Added held = added;
  held.sequence = static_cast<std::uint32_t>(added_.size());
  if (added_.size() >= static_cast<std::size_t>(kMostEntries) ||
      !arena_.Copy(added.path, held.path) || !added_.Push(held)) {
    if (added.owned) ReleaseFileBytes(added.bytes);
    return false;
  }
  return true;
}

bool Tree::Finish(Names names) {
  names_ = names;
  root_ = 0;
  const bool built = Build() && Order();
  ReleaseAdded();
  if (!built) Clear();
  return built;
}

void Tree::ReleaseAdded() {
  for (const Added& added : added_) {
    if (added.owned) ReleaseFileBytes(added.bytes);
  }
  added_.Clear();
}

bool Tree::MakeEntry(std::string_view name, EntryId parent, bool folder, EntryId& id) {
  if (entries_.size() >= static_cast<std::size_t>(kMostEntries)) return false;
  id = static_cast<EntryId>(entries_.size());
  return entries_.Push({name, parent, 0, 0, nullptr, 0, 0, folder, false});
}

bool Tree::SameKey(const Added& a, const Added& b) {
  return CompareKeys({a.path, a.folder}, {b.path, b.folder}) == 0;
}

// Paths in order, the same path in the order added.
bool Tree::AddedBefore(const void* context, std::int32_t a, std::int32_t b) {
  const auto& added = *static_cast<const Grown<Added>*>(context);
  const Added& x = added[static_cast<std::size_t>(a)];
  const Added& y = added[static_cast<std::size_t>(b)];
  const int order = CompareKeys({x.path, x.folder}, {y.path, y.folder});
  return order != 0 ? order < 0 : a < b;
}

// A folder's entries together, in byte order of their names.
bool Tree::NameBefore(const void* context, EntryId a, EntryId b) {
  const auto& entries = *static_cast<const Grown<Entry>*>(context);
  const Entry& x = entries[static_cast<std::size_t>(a)];
  const Entry& y = entries[static_cast<std::size_t>(b)];
  if (x.parent != y.parent) return x.parent < y.parent;
  const int order = CompareBytes(x.name, y.name);
  return order != 0 ? order < 0 : a < b;
}

// The same, in order of names with their case folded, then byte order.
bool Tree::FoldedBefore(const void* context, EntryId a, EntryId b) {
  const auto& entries = *static_cast<const Grown<Entry>*>(context);
  const Entry& x = entries[static_cast<std::size_t>(a)];
  const Entry& y = entries[static_cast<std::size_t>(b)];
  if (x.parent != y.parent) return x.parent < y.parent;
  const int folded = names::CompareFolded(x.name, y.name);
  return folded != 0 ? folded < 0 : NameBefore(context, a, b);
}

// The entries, made in the order of the added paths: each folder is made
// where the first path in it comes, and stays open while the paths that
// follow lie in it, so that none is made twice.
bool Tree::Build() {
  Grown<std::int32_t> order;
  if (!order.Resize(added_.size())) return false;
  for (std::size_t k = 0; k < added_.size(); ++k) order[k] = static_cast<std::int32_t>(k);
  SortUnlessSorted(order.begin(), order.size(), AddedBefore, &added_);

  struct Open {
    EntryId folder;
    std::string_view path;  // "" for the top
  };
  Grown<Open> open;
  EntryId top = kNoEntry;
  if (!MakeEntry("", kNoEntry, true, top) || !open.Push({top, ""})) return false;
  for (std::size_t k = 0; k < order.size(); ++k) {
    Added& added = added_[static_cast<std::size_t>(order[k])];
    // The last copy of a path is the one kept.
    if (k + 1 < order.size() && SameKey(added, added_[static_cast<std::size_t>(order[k + 1])])) {
      continue;
    }
    const std::string_view path = added.path;
    while (open.size() > 1 && !Inside(path, open[open.size() - 1].path))
      open.Resize(open.size() - 1);
    std::size_t start = open.size() > 1 ? open[open.size() - 1].path.size() + 1 : 0;
    for (;;) {
      const std::size_t slash = path.find('/', start);
      const bool last = slash == std::string_view::npos;
      const std::string_view name =
          path.substr(start, last ? std::string_view::npos : slash - start);
      const bool folder = !last || added.folder;
      EntryId id = kNoEntry;
      if (!MakeEntry(name, open[open.size() - 1].folder, folder, id)) return false;
      if (folder && !open.Push({id, path.substr(0, last ? path.size() : slash)})) return false;
      if (last) {
        if (!folder) {
          Entry& file = entries_[static_cast<std::size_t>(id)];
          file.bytes = added.bytes;
          file.size = added.size;
          file.source = added.source;
          file.owned = added.owned;
          added.owned = false;  // the entry's now
        }
        break;
      }
      start = slash + 1;
    }
  }
  return true;
}

// The two orders of every folder's entries, and each folder's place in them.
bool Tree::Order() {
  const std::size_t count = entries_.size() - 1;  // all but the top
  if (!by_name_.Resize(count) || !by_folded_.Resize(count)) return false;
  for (std::size_t k = 0; k < count; ++k) by_name_[k] = by_folded_[k] = static_cast<EntryId>(k + 1);
  SortUnlessSorted(by_name_.begin(), count, NameBefore, &entries_);
  SortUnlessSorted(by_folded_.begin(), count, FoldedBefore, &entries_);
  const auto at = [this](EntryId id) -> const Entry& { return (*this)[id]; };
  for (std::size_t k = 0; k < count;) {
    const EntryId parent = at(by_name_[k]).parent;
    std::size_t end = k;
    while (end < count && at(by_name_[end]).parent == parent) ++end;
    Entry& folder = entries_[static_cast<std::size_t>(parent)];
    folder.first = static_cast<std::int32_t>(k);
    folder.count = static_cast<std::int32_t>(end - k);
    k = end;
  }
  return true;
}

bool Tree::IsUnder(EntryId id, EntryId folder) const {
  for (EntryId at = (*this)[id].parent; at != kNoEntry; at = (*this)[at].parent) {
    if (at == folder) return true;
  }
  return false;
}

void Tree::SetBytes(EntryId file, const std::uint8_t* bytes, std::uint32_t size, bool owned) {
  Entry& entry = entries_[static_cast<std::size_t>(file)];
  if (entry.owned) ReleaseFileBytes(entry.bytes);
  entry.bytes = bytes;
  entry.size = size;
  entry.owned = owned;
}

const std::uint8_t* Tree::TakeBytes(EntryId file) {
  Entry& entry = entries_[static_cast<std::size_t>(file)];
  const std::uint8_t* const bytes = entry.bytes;
  entry.bytes = nullptr;
  entry.owned = false;
  return bytes;
}

std::span<const EntryId> Tree::Listing(EntryId folder) const {
  const Entry& entry = (*this)[folder];
  if (!entry.folder || entry.count == 0) return {};
  return {by_name_.begin() + entry.first, static_cast<std::size_t>(entry.count)};
}

// The entry that one part finds in `folder`, of the kind wanted: its own
// spelling first; else, of the entries equal to it without regard to case,
// the first in byte order (rules.h).
EntryId Tree::FindPart(EntryId folder, std::string_view part, bool folder_wanted,
                       bool& folded) const {
  const Entry& holder = (*this)[folder];
  if (holder.count == 0) return kNoEntry;
  const auto pick = [&](const EntryId* from, const EntryId* to, std::string_view name) {
    for (; from != to && (*this)[*from].name == name; ++from) {
      if ((*this)[*from].folder == folder_wanted) return *from;
    }
    return kNoEntry;
  };
  const EntryId* const exact_begin = by_name_.begin() + holder.first;
  const EntryId* const exact_end = exact_begin + holder.count;
  const EntryId* const exact = std::lower_bound(
      exact_begin, exact_end, part,
      [&](EntryId id, std::string_view p) { return CompareBytes((*this)[id].name, p) < 0; });
  // A part that names an entry of its own spelling finds that one or nothing.
  if (exact != exact_end && (*this)[*exact].name == part) return pick(exact, exact_end, part);
  const EntryId* const folded_begin = by_folded_.begin() + holder.first;
  const EntryId* const folded_end = folded_begin + holder.count;
  const EntryId* const first =
      std::lower_bound(folded_begin, folded_end, part, [&](EntryId id, std::string_view p) {
        return names::CompareFolded((*this)[id].name, p) < 0;
      });
  if (first == folded_end || !names::SameIgnoringCase((*this)[*first].name, part)) return kNoEntry;
  folded = true;
  return pick(first, folded_end, (*this)[*first].name);
}

Tree::Lookup Tree::Find(std::string_view dos_name, bool folder) const {
  constexpr Lookup kNothing{kNoEntry, false};
  if (entries_.size() == 0 || dos_name.empty() || names::IsSeparator(dos_name.front()) ||
      names::IsSeparator(dos_name.back())) {
    return kNothing;
  }
  Lookup found{root_, false};
  std::size_t start = 0;
  while (start < dos_name.size()) {
    std::size_t end = start;
    while (end < dos_name.size() && !names::IsSeparator(dos_name[end])) ++end;
    std::string_view part = dos_name.substr(start, end - start);
    const bool last = end == dos_name.size();
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (found.entry == root_) return kNothing;
      found.entry = (*this)[found.entry].parent;
      continue;
    }
    names::Listed cut{};
    if (names_ == Names::kDos) {
      if (!names::CutToDos(part, cut)) return kNothing;
      part = cut.View();
    }
    found.entry = FindPart(found.entry, part, !last || folder, found.folded);
    if (found.entry == kNoEntry) return kNothing;
  }
  // A name that ends in "." or ".." names a folder.
  if ((*this)[found.entry].folder != folder) return kNothing;
  return found;
}

EntryId Tree::FindPath(std::string_view path) const {
  if (entries_.size() == 0 || path.empty()) return kNoEntry;
  EntryId at = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view part = path.substr(start, last ? std::string_view::npos : slash - start);
    bool folded = false;
    at = FindPart(at, part, !last, folded);
    if (at == kNoEntry || folded) return kNoEntry;
    if (last) return at;
    start = slash + 1;
  }
}

std::size_t Tree::PathLength(EntryId id) const {
  std::size_t length = 0;
  for (EntryId at = id; at != root_ && at != kNoEntry; at = (*this)[at].parent) {
    length += (*this)[at].name.size() + (length != 0 ? 1 : 0);
  }
  return length;
}

void Tree::WritePath(EntryId id, char* out) const {
  std::size_t end = PathLength(id);
  for (EntryId at = id; at != root_ && at != kNoEntry; at = (*this)[at].parent) {
    if (at != id) out[--end] = '/';
    const std::string_view name = (*this)[at].name;
    end -= name.size();
    std::copy(name.begin(), name.end(), out + end);
  }
}

void Tree::Clear() {
  for (const Entry& entry : entries_) {
    if (entry.owned) ReleaseFileBytes(entry.bytes);
  }
  ReleaseAdded();
  entries_.Clear();
  by_name_.Clear();
  by_folded_.Clear();
  arena_.Clear();
  root_ = 0;
}

}  // namespace pc::diskette
