// The FILEPATH.LST name rule and the matching of DOS names to host paths,
// from arbitrary bytes: a line of FILEPATH.LST and a directory tree.
//
// The rule: the name is a prefix of the line's text, at most 77 characters,
// ending three characters after the text's first "." (or with the text),
// and always terminated. The matching is checked against a plain walk of
// the tree: a name from the root, or one climbing above the top, finds
// nothing; else part by part, the part itself when it is an entry, else the
// first entry in byte order equal to it without regard to case.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "diskette/names.h"
#include "fuzz.h"
#include "text/text.h"

namespace {

// Directory (as HostPath names it, relative or from the root) to entries.
using Tree = std::map<std::string, std::set<std::string>>;

// Every directory on the way to a fuzzed path, rooted at "": "a/b/c" makes
// a, a/b and a/b/c.
void AddPath(Tree& tree, std::string_view path) {
  std::string directory;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string entry(path.substr(start, end - start));
    start = end + 1;
    if (entry.empty() || entry == "." || entry == "..") continue;
    tree[directory].insert(entry);
    directory += (directory.empty() ? "" : "/") + entry;
  }
}

// The tree as a host would list it: "." and the root are its top, every
// listing holds "." and "..", and a directory not in the tree lists empty.
std::vector<std::string> List(const Tree& tree, const std::string& directory) {
  std::string key = directory == "." ? "" : directory;
  if (!key.empty() && key.front() == '/') key.erase(0, 1);
  const auto found = tree.find(key);
  if (found == tree.end() && !key.empty()) return {};
  std::vector<std::string> entries{".", ".."};
  if (found != tree.end()) entries.insert(entries.end(), found->second.begin(), found->second.end());
  return entries;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (Lower(a[k]) != Lower(b[k])) return false;
  return true;
}

std::optional<std::string> Walk(std::string_view name, const Tree& tree) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (name.empty() || separator(name.back()) || separator(name.front())) return std::nullopt;
  std::string path;
  int depth = 0;  // folders below the diskette's: never above it
  std::size_t start = 0;
  while (start < name.size()) {
    const std::size_t end =
        static_cast<std::size_t>(std::find_if(name.begin() + static_cast<std::ptrdiff_t>(start),
                                              name.end(), separator) -
                                 name.begin());
    const std::string part(name.substr(start, end - start));
    start = end + 1;
    if (part.empty()) continue;
    if (part == ".." && --depth < 0) return std::nullopt;
    if (part != "." && part != "..") ++depth;
    const std::vector<std::string> entries = List(tree, path.empty() ? "." : path);
    std::optional<std::string> entry;
    if (part == "." || part == ".." ||
        std::find(entries.begin(), entries.end(), part) != entries.end()) {
      entry = part;
    } else {
      for (const std::string& e : entries)
        if (SameIgnoringCase(e, part) && (!entry || e < *entry)) entry = e;
    }
    if (!entry) return std::nullopt;
    if (!path.empty() && path.back() != '/') path += '/';
    path += *entry;
  }
  return path;
}

void CheckNameRule(const std::string& line_bytes) {
  std::array<char, kRowChars> line{};
  std::copy_n(line_bytes.begin(), std::min<std::size_t>(line_bytes.size(), kRowChars),
              line.begin());
  const std::array<char, kRowChars> name = HelpFilenameOf(line);
  FUZZ_CHECK(name[kPieceChars] == '\0');
  const std::string_view text(line.data(),
                              static_cast<std::size_t>(std::find(line.begin(), line.end(), '\0') -
                                                       line.begin()));
  const std::string_view taken(name.data());
  const std::size_t dot = text.find('.');
  const std::size_t length =
      std::min<std::size_t>({dot == std::string_view::npos ? text.size() : dot + 4, text.size(),
                             static_cast<std::size_t>(kPieceChars)});
  FUZZ_CHECK(taken == text.substr(0, length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string line = input.ConsumeRandomLengthString(100);
  Tree tree;
  while (input.remaining_bytes() > 0) AddPath(tree, input.ConsumeRandomLengthString(40));
  const pc::names::DirectoryLister lister = [&](const std::string& directory) {
    return List(tree, directory);
  };

  CheckNameRule(line);
  // The name as the rule takes it, and the raw bytes, NULs and all.
  std::array<char, kRowChars> buffer{};
  std::copy_n(line.begin(), std::min<std::size_t>(line.size(), kRowChars), buffer.begin());
  const std::string name(HelpFilenameOf(buffer).data());
  for (const std::string_view dos_name : {std::string_view(name), std::string_view(line)}) {
    const std::optional<std::string> path = pc::names::HostPath(dos_name, lister);
    FUZZ_CHECK(path == Walk(dos_name, tree));
  }
  return 0;
}
