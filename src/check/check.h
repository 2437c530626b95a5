// languide-check: what a diskette's files hold that would surprise their
// author, found by reading them exactly as the viewer does: through the
// viewer's own text-mode reader, its FILEPATH.LST name rule and its way of
// matching DOS names to host files.
//
// Every file is read as a stream, piece by piece, and every finding is
// handed on as soon as it is made: the memory the check holds does not grow
// with the size of a file, nor with the number of its lines or findings.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "diskette/names.h"
#include "pc/pc.h"

namespace check {

// One thing to tell the author, printed as `file:line: message`.
struct Finding {
  std::string file;     // the host file, relative to the diskette folder, as found
  std::int64_t line;    // the file's line, counted from 1 as editors do
  std::string message;  // what the viewer will do with it; names in it already Printable
};
using Report = std::function<void(const Finding&)>;

// What is wrong with the diskette in the current directory, file by file
// in the order the viewer meets them, each file's findings by line, each
// handed to `report` at once. The number of findings.
std::int64_t CheckDiskette(const Report& report);

// The line that shows `finding`, the diskette's folder as `prefix` before
// its file: every byte of it printable ASCII, whatever the names hold.
std::string FindingLine(std::string_view prefix, const Finding& finding);

// A file that cannot be read to its end (a read error), or that the check
// cannot hold memory for: the check stops, with this message.
struct CheckFailure {
  std::string message;
};

// ---------------------------------------------------------------------------
// The parts CheckDiskette is built from.

// A message made of `parts`, in one string whose room is taken once: a
// menu of many entries gives as many messages.
std::string Joined(std::initializer_list<std::string_view> parts);

// A piece as the viewer's reader hands it out, with the file line it comes
// from.
struct Piece {
  std::string text;   // as read: CR dropped, the LF kept
  std::int64_t line;  // counted from 1
  bool last;          // the file's last piece
};
using PieceReader = std::function<void(const Piece&)>;
// Hands every piece of `dos_name` to `each`, in order; false when the viewer
// could not open the file.
bool ReadLikeTheViewer(const std::string& dos_name, const PieceReader& each);

// Where a 1Ah byte ends a file before its last byte.
struct EndOfText {
  bool early;                // there is such a 1Ah, and bytes after it
  std::int64_t line;         // its line, counted from 1
  std::int64_t bytes_after;  // the bytes never read
};
EndOfText FindEndOfText(const std::string& dos_name);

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
// `list` reads the host's directories (pc::names::ListHostDirectory, or a
// cache of its answers).
Found FindLikeTheViewer(std::string_view dos_name, const pc::names::DirectoryLister& list);

// The CR bytes of a file that stand before no line end (`ab` CR `cd`): the
// viewer drops every CR, so they vanish from the line. Read from the file's
// own bytes in step with its lines, up to its first 1Ah; lines asked for in
// rising order.
class LoneCarriageReturns {
 public:
  explicit LoneCarriageReturns(const std::string& dos_name);
  ~LoneCarriageReturns();
  LoneCarriageReturns(const LoneCarriageReturns&) = delete;
  LoneCarriageReturns& operator=(const LoneCarriageReturns&) = delete;
  // The column (from 0, CRs not counted, as the viewer counts) of the first
  // lone CR in `line` (from 1), or -1.
  std::int64_t FirstIn(std::int64_t line);

 private:
  bool Refill();  // the next chunk of the file; false at its end
  pc::File file_;
  std::string name_;
  std::string chunk_;
  std::size_t at_ = 0;
  std::int64_t line_ = 1;      // the line the next byte belongs to
  std::int64_t column_ = 0;    // that byte's column, CRs not counted
  std::int64_t pending_ = -1;  // a CR run seen at this column, its end not yet
  bool ended_ = false;         // at the end of the file or its first 1Ah
};

// The findings every data file can have: lines the viewer splits, a last
// line without LF, a 1Ah before the end, tabs, NUL bytes, other control
// bytes, lone CRs, bytes that look like UTF-8. Takes the file's pieces one
// by one and reports a line's findings when its last piece comes.
class LineCheck {
 public:
  // `unit` names what a piece becomes ("menu entries", "lines"); `titled`:
  // the first line is the viewer's title (a help file). `dos_name` is read
  // once more for its lone CRs.
  LineCheck(std::string file, std::string_view unit, bool titled, const std::string& dos_name,
            const Report& report);
  void Take(const Piece& piece);
  // After the last piece.
  void Finish();

 private:
  struct Utf8Scan {
    bool broken = false;        // a byte above 7Fh that starts or continues no sequence
    std::int64_t first_at = -1; // where the first whole sequence starts, -1: none yet
    std::string first;          // its bytes
    char32_t first_code = 0;    // the character it stands for
    std::string open;           // the bytes of the sequence being read
    std::size_t length = 0;     // how long that one is
    char32_t code = 0;
    std::uint8_t low = 0, high = 0;  // the bounds of its second byte
    void Take(std::uint8_t byte, std::int64_t column);
  };
  struct Line {
    std::int64_t number = 0;
    std::int64_t length = 0;  // characters, the LF not counted
    std::int64_t pieces = 0;
    std::int64_t tab = -1;    // the first tab's column (from 0), -1: none
    std::int64_t nul = -1;    // the first NUL's
    std::int64_t control = -1;     // the first other control byte's (01h-1Fh, 7Fh)
    std::uint8_t control_byte = 0; // that byte
    bool nul_in_first_piece = false;
    Utf8Scan utf8;
  };
  void EndLine(bool ended, bool nul_before_lf);
  void Add(std::int64_t line, std::string message);

  std::string file_;
  std::string unit_;
  bool titled_;
  EndOfText end_;
  LoneCarriageReturns lone_crs_;
  const Report& report_;
  Line line_;
  bool end_reported_ = false;
};

}  // namespace check
