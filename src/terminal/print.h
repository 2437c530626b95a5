// languide --list and --print: the diskette's text on standard output, read
// exactly as the viewer reads it (its text-mode reader, its menu entries,
// its FILEPATH.LST rule, its way of finding DOS names) and every byte shown
// as the viewer shows it, in the locale's character set. Nothing here
// touches the terminal: the output may be a pipe, a file or a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "charset/code_pages.h"

namespace print {

// The exit status when the help file cannot be opened. Output that cannot
// be written ends as it does for --help and --version (status 2); the fatal
// errors end with their own codes (their messages on standard error), an
// entry that the menu does not hold as a usage error.
inline constexpr int kCannotOpen = 1;

// What each byte of a data file is written as: the character the viewer
// shows for it under the code page's glyphs, in the character set of the
// locale of LC_CTYPE, or its ASCII stand-in where that character set has no
// such character. A tab stays a tab. (The reader never hands out a CR or a
// 1Ah, and an LF only at a piece's end.)
struct ByteTexts {
  std::array<std::string, 256> text;
  std::array<bool, 256> blank;  // a tab, or a byte that shows as a space
  // The same texts packed for --print's loop: each byte's text in the first
  // `length` bytes of `packed` (in memory order), stored whole and the
  // output moved on by its length. A text longer than 8 bytes is its ASCII
  // stand-in here and in `text`.
  std::array<std::uint64_t, 256> packed;
  std::array<std::uint8_t, 256> length;
  bool ascii_as_is;  // every byte of 20h to 7Eh is written as itself
};
ByteTexts TextsOf(const pc::code_pages::Glyphs& glyphs);

// The end of a run of --list or --print by fatal error `error`, or for want
// of memory (kOutOfMemoryStatus): its message on standard error, as standard
// output is the text's; the status.
int Fatal(std::int16_t error);

// `languide --list`: one line `N TEXT` per main menu entry, N from 1, TEXT
// the entry with the blanks at both ends cut (spaces, tabs, and the bytes
// that show as a space). The diskette is the current directory, as for the
// viewer; messages go to standard error. The exit status.
int ListMainMenu(const ByteTexts& texts, std::FILE* out);

// `languide --print N`: the help file of entry `entry` (1 or more), one line
// per line of the file, each ended by an LF, up to a 1Ah. The exit status.
int PrintHelpFile(std::int64_t entry, const ByteTexts& texts, std::FILE* out);

}  // namespace print
