#include "diskette/names.h"

#include <algorithm>
#include <cstdint>

namespace pc::names {

namespace {

// The parts between separators, empty ones left out.
std::vector<std::string_view> Parts(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t k = 0; k <= name.size(); ++k) {
    if (k < name.size() && !IsSeparator(name[k])) continue;
    if (k > start) parts.push_back(name.substr(start, k - start));
    start = k + 1;
  }
  return parts;
}

}  // namespace

std::optional<std::string> MatchPart(std::string_view part,
                                     const std::vector<std::string>& entries) {
  if (std::find(entries.begin(), entries.end(), part) != entries.end()) {
    return std::string(part);
  }
  std::optional<std::string> found;
  for (const std::string& entry : entries) {
    if (SameIgnoringCase(entry, part) && (!found || FindsBefore(part, entry, *found))) found = entry;
  }
  return found;
}

std::optional<std::string> HostPath(std::string_view dos_name, const DirectoryLister& list) {
  if (dos_name.empty() || IsSeparator(dos_name.back()) || !StaysOnDiskette(dos_name)) {
    return std::nullopt;
  }
  std::string path;
  for (std::string_view part : Parts(dos_name)) {
    std::string entry;
    if (part == "." || part == "..") {
      entry = part;
    } else {
      const std::string directory = path.empty() ? "." : path;
      std::optional<std::string> match = MatchPart(part, list(directory));
      if (!match) return std::nullopt;
      entry = std::move(*match);
    }
    if (!path.empty() && path.back() != '/') path += '/';
    path += entry;
  }
  return path;
}

}  // namespace pc::names
