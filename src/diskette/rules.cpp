#include "diskette/rules.h"

namespace pc::names {

namespace {

constexpr std::uint8_t kSlotDeleted = 0xE5;  // a slot's first byte for an erased entry
constexpr std::uint8_t kSlotKanjiE5 = 0x05;  // the first byte of a name that starts with E5h

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (Fold(a[k]) != Fold(b[k])) return false;
  }
  return true;
}

int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t k = 0; k < common; ++k) {
    const auto x = static_cast<std::uint8_t>(Fold(a[k]));
    const auto y = static_cast<std::uint8_t>(Fold(b[k]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StaysOnDiskette(std::string_view dos_name) {
  if (!dos_name.empty() && IsSeparator(dos_name.front())) return false;
  std::int64_t depth = 0;  // folders below the diskette's top
  std::size_t start = 0;
  for (std::size_t k = 0; k <= dos_name.size(); ++k) {
    if (k < dos_name.size() && !IsSeparator(dos_name[k])) continue;
    const std::string_view part = dos_name.substr(start, k - start);
    start = k + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (--depth < 0) return false;
    } else {
      ++depth;
    }
  }
  return true;
}

bool DosEntryName(std::string_view part, std::array<char, 11>& raw) {
  raw.fill(' ');
  if (part == "." || part == "..") {
    for (std::size_t k = 0; k < part.size(); ++k) raw[k] = part[k];
    return true;
  }
  // One pass over the part, no search of the library's.
  std::size_t base = 0;
  std::size_t extension = 0;
  bool after_dot = false;
  for (const char c : part) {
    if (c == '.') {
      if (after_dot) return false;
      after_dot = true;
    } else if (!after_dot) {
      if (base < 8) raw[base] = c;
      ++base;
    } else {
      if (extension < 3) raw[8 + extension] = c;
      ++extension;
    }
  }
  if (base == 0) return false;
  if (static_cast<std::uint8_t>(raw[0]) == kSlotDeleted) raw[0] = static_cast<char>(kSlotKanjiE5);
  return true;
}

Listed ListedName(const std::array<char, 11>& raw) {
  Listed name{};
  std::size_t base_end = 8;
  while (base_end > 0 && raw[base_end - 1] == ' ') --base_end;
  for (std::size_t k = 0; k < base_end; ++k) name.text[name.length++] = raw[k];
  if (static_cast<std::uint8_t>(raw[0]) == kSlotKanjiE5)
    name.text[0] = static_cast<char>(kSlotDeleted);
  std::size_t extension_end = 11;
  while (extension_end > 8 && raw[extension_end - 1] == ' ') --extension_end;
  if (extension_end > 8) name.text[name.length++] = '.';
  for (std::size_t k = 8; k < extension_end; ++k) name.text[name.length++] = raw[k];
  return name;
}

bool CutToDos(std::string_view part, Listed& cut) {
  std::array<char, 11> raw{};
  if (part == "." || part == ".." || !DosEntryName(part, raw)) return false;
  cut = ListedName(raw);
  return true;
}

bool CleanPath(std::string_view raw, char* clean, std::size_t& length) {
  length = 0;
  std::size_t start = 0;
  for (std::size_t k = 0; k <= raw.size(); ++k) {
    if (k < raw.size() && !IsSeparator(raw[k])) continue;
    const std::string_view part = raw.substr(start, k - start);
    start = k + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    if (length != 0) clean[length++] = '/';
    for (const char c : part) clean[length++] = c;
  }
  return length != 0;
}

}  // namespace pc::names
