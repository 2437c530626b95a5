// languide-check: what a diskette's files hold that would surprise their
// author, found by reading them exactly as the viewer does: through the
// viewer's own text-mode reader, its FILEPATH.LST name rule and its way of
// matching DOS names to host files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace check {

// One thing to tell the author, printed as `file:line: message`.
struct Finding {
  std::string file;     // the host file, relative to the diskette folder
  std::int32_t line;    // the file's line, counted from 1 as editors do
  std::string message;  // what the viewer will do with it
};

// What is wrong with the diskette in the current directory, file by file
// in the order the viewer meets them, each file's findings by line.
std::vector<Finding> CheckDiskette();

// ---------------------------------------------------------------------------
// The parts CheckDiskette is built from.

// A data file as the viewer reads it: the pieces that the reader hands out,
// each with the file line it comes from, and the bytes as the file holds
// them.
struct Piece {
  std::string text;   // as read: CR dropped, the LF kept
  std::int32_t line;  // counted from 1
};
struct FileText {
  std::vector<Piece> pieces;
  std::vector<std::uint8_t> bytes;
};
// Nothing when the viewer could not open `dos_name`.
std::optional<FileText> ReadLikeTheViewer(const std::string& dos_name);

// How a DOS name finds its file.
enum class Match {
  kNone,    // no file: the viewer cannot open it
  kExact,   // every part in its own case, `\` or `/` between them
  kFolded,  // only when the case of some part is ignored
};
struct Found {
  Match match;
  std::string path;  // the host path found; empty for kNone
};
Found FindLikeTheViewer(std::string_view dos_name);

// The findings every data file can have: lines the viewer splits, a last
// line without LF, a 1Ah before the end, tabs, bytes that look like UTF-8.
// `unit` names what a piece becomes ("menu entries", "lines").
void CheckLines(const std::string& file, const FileText& text, std::string_view unit,
                std::vector<Finding>& findings);

// A name or a text as printable ASCII, control bytes and bytes above 7Eh
// written as \n, \t or \xHH.
std::string Printable(std::string_view text);

}  // namespace check
