// The rules by which a DOS name finds a file on a diskette, written once for
// every platform and every kind of diskette: the folder on a POSIX host
// (names.h), the tree of a diskette held in memory (tree.h) and the FAT
// reader's own search (fat.h) follow them alike.
//
//   - `\` (or `/`) stands between folders; empty parts are passed over; "."
//     stays in its folder and ".." goes to the one above, never above the
//     diskette's top (StaysOnDiskette).
//   - Each part finds the entry of its own spelling; failing that, of the
//     entries equal to it without regard to the case of ASCII letters, the
//     first in byte order (FindsBefore). Other bytes compare as they are.
//   - On an image each part is first cut as DOS cuts it: the name to 8
//     characters and the extension after its first dot to 3 (CutToDos).
//   - An archive's paths are cleaned before they are held (CleanPath).
//
// Pure and freestanding: the system's builds for the terminal and for the
// page compile them alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pc::names {

// The file whose presence makes a folder (or an image) a diskette.
inline constexpr std::string_view kMenuName = "MAINMENU.TXT";

constexpr bool IsSeparator(char c) { return c == '\\' || c == '/'; }

constexpr char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when `a` and `b` differ at most in the case of ASCII letters.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// The order of names with the case of ASCII letters folded: negative, 0 or
// positive as `a` comes before, with or after `b`.
int CompareFolded(std::string_view a, std::string_view b);

// Of two entries `a` and `b`, both equal to `part` without regard to case,
// whether `a` is the one the part finds before `b`: its own spelling first,
// then byte order.
constexpr bool FindsBefore(std::string_view part, std::string_view a, std::string_view b) {
  if (a == part || b == part) return a == part && b != part;
  return a < b;
}

// True when a DOS name stays on the diskette as written: it does not start
// with a separator, and no `..` part climbs above the diskette's top.
bool StaysOnDiskette(std::string_view dos_name);

// One part of a DOS name as DOS reads it into a directory entry's 11 bytes:
// the name cut to 8 characters and the extension (after the first dot) to
// 3, both padded with spaces; "." and ".." stay themselves; a first byte
// E5h is written 05h, as the slot holds it. False for a part that DOS
// refuses: an empty name, a second dot.
bool DosEntryName(std::string_view part, std::array<char, 11>& raw);

// A name as DOS lists it from a directory entry's 11 bytes: "NAME.EXT", or
// "NAME" without an extension; 05h as the first byte reads E5h.
struct Listed {
  std::array<char, 12> text;
  std::size_t length;
  std::string_view View() const { return {text.data(), length}; }
};
Listed ListedName(const std::array<char, 11>& raw);

// A part cut as DOS cuts it, in its listed form ("LONGFILENAME.TXT" lists
// as "LONGFILE.TXT"); false where DOS refuses it.
bool CutToDos(std::string_view part, Listed& cut);

// An archive member's path as a diskette holds it: `/` between its parts
// (`\` read as one too), no empty or "." parts. False for a path that climbs
// (a ".." part) or names nothing. `clean` has room for raw.size() bytes.
bool CleanPath(std::string_view raw, char* clean, std::size_t& length);

}  // namespace pc::names
