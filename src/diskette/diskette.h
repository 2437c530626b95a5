// The diskette a program on a POSIX host reads, from its SOURCE: a folder, a
// diskette image (FAT12, FAT16 or FAT32, fat.h; a hard disk's partition,
// partitions.h) or an archive (a zip, read by the
// project's own reader, or any other format libarchive reads), told apart by
// their content, never by their names. Once one is open, the platform's
// files (pc::OpenFile and the rest) come from it, whatever its kind: a
// folder's from the host (names.h), an image's or an archive's from the
// diskette held in memory (held.h), the same code the page runs.
//
// Nothing is unpacked to disk. What an image or archive gives is held in
// memory from the counted heap, by the rule counted.h states: an archive
// whose files unpack to more than the budget, or that holds more entries or
// damage than it has room for, fails to open with kOutOfMemory, however
// small it is.
//
// Which diskette an archive holds, and how names find its files, is the
// diskette held's rule (held.h, tree.h); on an image, as DOS finds them. On
// every kind, a name that does not stay on the diskette finds nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diskette/held.h"
#include "pc/pc.h"

namespace pc::diskette {

enum class Kind : std::uint8_t { kFolder, kImage, kArchive };

enum class Outcome : std::uint8_t {
  kOpened,
  kUnreadable,   // not a folder, image or archive, or none that holds a diskette
  kOutOfMemory,  // what it holds is more than the text budget
};

struct Opening {
  Outcome outcome;
  std::string problem;  // kUnreadable: why, one line without its end, names Printable
};

// Opens the diskette in `source` (a path as the command line gives it); a
// folder is entered, as though the program had been started there. Null:
// the current directory. `diskette` (--diskette) names one of the
// diskettes the source holds (held.h, NameDiskette): in a folder, its
// parts are folders entered in turn until one is a file, which is opened
// as a source with the rest of the path naming the diskette inside it.
// Null or empty: the first.
Opening Open(const char* source, const char* diskette = nullptr);

// Every diskette the open source holds, each as the PATH that `diskette`
// takes, in name order: of a folder, its folders (itself among them, ".",
// and those in them, a few deep) that hold a MAINMENU.TXT; of an image or
// an archive, as held.h's Diskettes().
std::vector<std::string> ListDiskettes();

// For a source that holds more than one diskette, none of them named: a
// line for standard error, "PROGRAM: 'SOURCE' holds 2 diskettes more than
// the one opened, ...", that names languide's --diskettes; else "".
// Folders are not searched for it.
std::string OthersNote(std::string_view program, const char* source);

// A file that the image's directory names but that cannot be read, or
// whose clusters are another's too (held.h).
using Damage = HeldDamage;

// What is open, for messages and the checker: views of what the diskette
// held keeps, from the counted heap (counted.h), valid until Close.
struct Description {
  Kind kind = Kind::kFolder;
  // In an archive: where its diskette lies, "" at the top, "DRIVER/" a
  // folder, "DISK1.IMG" an image.
  std::string_view inner;
  // In an archive: the other folders or images that hold a MAINMENU.TXT,
  // which are not opened.
  std::span<const std::string_view> others;
  // In an image, or an image in an archive: the files it names that cannot
  // be read, and the cross-linked ones.
  std::span<const Damage> damaged;
};
const Description& Current();

// Where the open diskette lies, for messages: `source` itself, and in an
// archive the folder or image opened ("driver.zip, folder DRIVER/").
std::string Describe(std::string_view source);

// Back to the current directory as a folder diskette, everything held for
// an image or archive released.
void Close();

// ---------------------------------------------------------------------------
// For the platform's files: an image's or archive's file in memory.

// True while the diskette is an image or an archive.
bool InMemory();

// A file's bytes, kFileSlack zeros after them, held while the diskette is
// open.
struct Bytes {
  const std::uint8_t* bytes;
  std::int32_t size;
};

// How a DOS name finds a file of the diskette in memory (held.h).
enum class Match : std::uint8_t {
  kNone,    // no file, or one that cannot be read
  kExact,   // every part as the diskette writes it
  kFolded,  // only when the case of some part is ignored (not said of an image,
            // where DOS ignores case)
};
struct Found {
  Match match;
  std::string path;  // as the diskette writes it, `/` between folders
  Bytes bytes;
};
Found Find(std::string_view dos_name);

}  // namespace pc::diskette
