// A data file read as the viewer reads it, and what its lines hold that the
// viewer shows otherwise than an editor would.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "charset/printable.h"
#include "check.h"
#include "pc/pc.h"
#include "text/text.h"

namespace check {

namespace {

constexpr char kLF = '\x0A';
constexpr char kTab = '\x09';
constexpr std::uint8_t kEndOfText = pc::kEndOfText;
// A line of this many characters and its LF fill one piece.
constexpr std::int64_t kLineChars = kPieceChars - 1;
// A file's own bytes are read in chunks of 16 KiB, or of the reader's block
// where the platform makes that smaller (the fuzz build does): what the
// check holds of a file stays below the reader's own block.
constexpr std::size_t kChunkBytes = std::min<std::size_t>(16 * 1024, kReaderBlockBytes);

std::string Hex(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    std::array<char, 4> digits{};
    // The inner cast keeps a char above 7Fh from being sign-extended: CDh must print as "CD", not
    // as the start of "FFFFFFCD". Two digits and the closing NUL fit the array.
    std::snprintf(digits.data(), digits.size(), "%02X", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
    if (!text.empty()) text += ' ';
    text += digits.data();
  }
  return text;
}

std::string Column(std::int64_t at) { return "column " + std::to_string(at + 1); }

// The control bytes the viewer shows as glyphs that no other finding names:
// not NUL, tab, LF, CR or 1Ah.
constexpr bool IsOtherControl(std::uint8_t byte) {
  return (byte < 0x20 && byte != 0x00 && byte != 0x09 && byte != 0x0A && byte != 0x0D &&
          byte != kEndOfText) ||
         byte == 0x7F;
}

// A control byte's name and the glyph code page 437 has for it.
struct ControlGlyph {
  const char* name;
  const char* glyph;
};
constexpr std::array<ControlGlyph, 32> kControlGlyphs = {{
    {"NUL", "blank"},           {"SOH", "smiling face"},         {"STX", "inverse smiling face"},
    {"ETX", "heart"},           {"EOT", "diamond"},              {"ENQ", "club"},
    {"ACK", "spade"},           {"BEL", "bullet"},               {"BS", "inverse bullet"},
    {"TAB", "circle"},          {"LF", "inverse circle"},        {"VT", "male sign"},
    {"FF", "female sign"},      {"CR", "note"},                  {"SO", "double note"},
    {"SI", "sun"},              {"DLE", "right-pointing triangle"}, {"DC1", "left-pointing triangle"},
    {"DC2", "up-down arrow"},   {"DC3", "double exclamation mark"}, {"DC4", "pilcrow"},
    {"NAK", "section sign"},    {"SYN", "black rectangle"},      {"ETB", "up-down arrow with base"},
    {"CAN", "up arrow"},        {"EM", "down arrow"},            {"SUB", "right arrow"},
    {"ESC", "left arrow"},      {"FS", "right angle"},           {"GS", "left-right arrow"},
    {"RS", "up-pointing triangle"}, {"US", "down-pointing triangle"},
}};
constexpr ControlGlyph kDeleteGlyph = {"DEL", "house"};
// The table ends at 1Fh and its index is not checked, so only bytes below 20h or 7Fh may come in;
// IsOtherControl lets no others through to here.
const ControlGlyph& ControlGlyphOf(std::uint8_t byte) { return byte == 0x7F ? kDeleteGlyph : kControlGlyphs[byte]; }

// The open text stream, closed on every way out.
struct Stream {
  TextFile* file;
  explicit Stream(const std::string& dos_name) : file(OpenTextStream(dos_name.c_str())) {}
  ~Stream() { CloseTextFile(file); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
};

}  // namespace

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string joined;
  joined.reserve(size);
  for (const std::string_view part : parts) joined += part;
  return joined;
}

// False means that the file could not be opened. An empty file gives true without a single call of
// `each`.
bool ReadLikeTheViewer(const std::string& dos_name, const PieceReader& each) {
  const Stream stream(dos_name);
  if (stream.file == nullptr) return false;
  // One piece ahead, so that the last one is known as the last.
  std::array<char, kRowChars> buffer{};
  Piece piece{"", 1, false};
  std::int32_t count = ReadPiece(stream.file, buffer);
  while (count > 0) {
    // The bytes are copied out before the next read overwrites the buffer, and by count, so that a
    // NUL does not cut the text short.
    piece.text.assign(buffer.data(), static_cast<std::size_t>(count));
    count = ReadPiece(stream.file, buffer);
    piece.last = count == 0;
    each(piece);
    // A piece without an LF at its end is continued by the next one, so all pieces of a split line
    // carry the same line number.
    if (piece.text.back() == kLF) ++piece.line;
  }
  return true;
}

EndOfText FindEndOfText(const std::string& dos_name) {
  EndOfText end{false, 1, 0};
  const pc::File file = pc::OpenFile(dos_name.c_str());
  if (file == pc::kNoFile) return end;
  bool found = false;
  std::array<std::uint8_t, kChunkBytes> chunk{};
  for (;;) {
    errno = 0;
    const std::int32_t got = pc::ReadFile(file, chunk.data(), static_cast<std::int32_t>(chunk.size()));
    if (got <= 0) {
      const int error = errno;
      pc::CloseFile(file);
      if (got < 0 || error != 0) {
        throw CheckFailure{pc::Printable(dos_name) + ": cannot be read to its end: " +
                           std::strerror(error)};
      }
      break;
    }
    const std::uint8_t* const start = chunk.data();
    const std::uint8_t* const stop = start + got;
    const std::uint8_t* at = start;
    if (!found) {
      at = std::find(start, stop, kEndOfText);
      end.line += std::count(start, at, static_cast<std::uint8_t>(kLF));
      if (at == stop) continue;
      found = true;
      ++at;
    }
    end.bytes_after += stop - at;
  }
  end.early = found && end.bytes_after > 0;
  return end;
}

// ---------------------------------------------------------------------------

LoneCarriageReturns::LoneCarriageReturns(const std::string& dos_name)
    : file_(pc::OpenFile(dos_name.c_str())), name_(dos_name), ended_(file_ == pc::kNoFile) {}

LoneCarriageReturns::~LoneCarriageReturns() {
  if (file_ != pc::kNoFile) pc::CloseFile(file_);
}

bool LoneCarriageReturns::Refill() {
  chunk_.resize(kChunkBytes);
  const std::int32_t got =
      pc::ReadFile(file_, reinterpret_cast<std::uint8_t*>(chunk_.data()), static_cast<std::int32_t>(chunk_.size()));
  chunk_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  at_ = 0;
  if (chunk_.empty()) ended_ = true;  // a read error was told by FindEndOfText
  return !ended_;
}

// A CR run is lone when a character of the line follows it: not LF, not the
// 1Ah or the end of the file.
std::int64_t LoneCarriageReturns::FirstIn(std::int64_t line) {
  std::int64_t first = -1;
  while (line_ <= line && !ended_) {
    if (at_ == chunk_.size() && !Refill()) break;
    while (at_ < chunk_.size() && line_ <= line) {
      const char byte = chunk_[at_++];
      if (byte == '\r') {
        if (pending_ < 0) pending_ = column_;
      } else if (byte == kLF) {
        pending_ = -1;
        ++line_;
        column_ = 0;
      } else if (byte == static_cast<char>(kEndOfText)) {
        ended_ = true;
        break;
      } else {
        if (pending_ >= 0 && line_ == line && first < 0) first = pending_;
        pending_ = -1;
        ++column_;
      }
    }
  }
  return first;
}

LineCheck::LineCheck(std::string file, std::string_view unit, bool titled, const std::string& dos_name,
                     const Report& report)
    : file_(std::move(file)), unit_(unit), titled_(titled), end_(FindEndOfText(dos_name)),
      lone_crs_(dos_name), report_(report) {
  // A read error in FindEndOfText leaves this constructor as a CheckFailure, so no LineCheck comes
  // to exist for such a file.
  line_.number = 1;
}

void LineCheck::Add(std::int64_t line, std::string message) {
  report_({file_, line, std::move(message)});
}

// The first UTF-8 sequence of a line whose bytes above 7Fh all form such
// sequences; CP437 text seldom does (a frame's CDh CDh is none), while text
// saved as UTF-8 always does. The smallest and largest second byte rule out
// overlong forms, surrogates and code points beyond U+10FFFF.
void LineCheck::Utf8Scan::Take(std::uint8_t byte, std::int64_t column) {
  // One bad byte settles the whole line; the scan starts afresh only when EndLine replaces line_.
  // An open sequence is kept between calls, so it may run across two pieces. C3h A4h, for example,
  // gives 3 and then 3 * 64 + 24h = E4h, reported as U+00E4.
  if (broken) return;
  if (open.empty()) {
    if (byte < 0x80) return;
    low = 0x80;
    high = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
      code = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      code = byte & 0x0Fu;
      if (byte == 0xE0) low = 0xA0;
      // EDh 9Fh BFh is U+D7FF, the last code point before the surrogates.
      if (byte == 0xED) high = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      code = byte & 0x07u;
      if (byte == 0xF0) low = 0x90;
      if (byte == 0xF4) high = 0x8F;
    } else {
      // 80h to C1h and F5h to FFh cannot begin a sequence.
      broken = true;
      return;
    }
    open.assign(1, static_cast<char>(byte));
    if (first_at < 0) first_at = column;
    return;
  }
  const bool second = open.size() == 1;
  if (byte < (second ? low : 0x80) || byte > (second ? high : 0xBF)) {
    broken = true;
    return;
  }
  code = (code << 6) | (byte & 0x3Fu);
  open += static_cast<char>(byte);
  if (open.size() < length) return;
  // Only the first sequence is kept for the message, but later ones are still checked, since any
  // broken one withdraws the finding.
  if (first.empty()) {
    first = open;
    first_code = code;
  }
  open.clear();
}

void LineCheck::Take(const Piece& piece) {
  const bool ended = piece.text.back() == kLF;
  const std::size_t characters = piece.text.size() - (ended ? 1 : 0);
  bool nul_in_piece = false;
  for (std::size_t k = 0; k < characters; ++k) {
    const char c = piece.text[k];
    const auto byte = static_cast<std::uint8_t>(c);
    const std::int64_t column = line_.length + static_cast<std::int64_t>(k);
    if (byte >= 0x80) {
      line_.utf8.Take(byte, column);
      continue;
    }
    // An ASCII byte: it breaks a UTF-8 sequence begun; printable, it says
    // nothing more.
    if (!line_.utf8.open.empty()) line_.utf8.broken = true;
    if (byte >= 0x20 && byte != 0x7F) continue;
    if (c == kTab && line_.tab < 0) line_.tab = column;
    if (IsOtherControl(byte) && line_.control < 0) {
      line_.control = column;
      line_.control_byte = byte;
    }
    if (c == '\0') {
      if (line_.nul < 0) {
        line_.nul = column;
        line_.nul_in_first_piece = line_.pieces == 0;
      }
      nul_in_piece = true;
    }
  }
  line_.length += static_cast<std::int64_t>(characters);
  line_.pieces += 1;
  if (ended || piece.last) EndLine(ended, ended && nul_in_piece);
  if (!piece.last) return;
  if (!ended) Add(piece.line, "last line has no line end (LF)");
  if (end_.early && end_.line <= piece.line) Finish();
}

// The viewer turns a piece's line end into a blank only before the piece's
// first NUL: after one, the LF stays and shows as its CP437 glyph.
void LineCheck::EndLine(bool ended, bool nul_before_lf) {
  const Line& line = line_;
  if (line.pieces > 1) {
    Add(line.number, Joined({"line is ", std::to_string(line.length),
                             " characters long: the viewer splits it into ",
                             std::to_string(line.pieces), " ", unit_, " (",
                             std::to_string(kLineChars), " fit in one)"}));
  }
  if (line.tab >= 0) {
    Add(line.number, Joined({"tab at ", Column(line.tab), " shows as a circle glyph, not as blanks"}));
  }
  if (line.nul >= 0) {
    const bool title_ends = titled_ && line.number == 1 && line.nul_in_first_piece;
    Add(line.number,
        Joined({"NUL byte at ", Column(line.nul), " shows as a blank",
                nul_before_lf ? ", and the line end after it as the inverse circle glyph of 0Ah" : "",
                title_ends ? "; the title ends there" : ""}));
  }
  if (line.control >= 0) {
    const ControlGlyph& control = ControlGlyphOf(line.control_byte);
    const char byte = static_cast<char>(line.control_byte);
    Add(line.number, Joined({control.name, " byte (", Hex(std::string_view(&byte, 1)), "h) at ",
                             Column(line.control), " shows as the ", control.glyph,
                             " glyph of code page 437, not as a control"}));
  }
  const std::int64_t lone_cr = lone_crs_.FirstIn(line.number);
  if (lone_cr >= 0) {
    Add(line.number, Joined({"CR byte at ", Column(lone_cr),
                             " with no LF after it: the viewer drops it, and the line goes on there"
                             " (\"ab\", CR, \"cd\" shows as \"abcd\")"}));
  }
  const Utf8Scan& utf8 = line.utf8;
  if (!utf8.broken && utf8.open.empty() && !utf8.first.empty()) {
    std::array<char, 12> name{};
    std::snprintf(name.data(), name.size(), "U+%04X", static_cast<unsigned>(utf8.first_code));
    Add(line.number, Joined({"bytes ", Hex(utf8.first), " at ", Column(utf8.first_at),
                             " look like UTF-8 (", name.data(), "): the viewer shows them as ",
                             std::to_string(utf8.first.size()), " CP437 characters"}));
  }
  const std::int64_t next = line.number + (ended ? 1 : 0);
  line_ = Line{};
  line_.number = next;
}

void LineCheck::Finish() {
  // end_reported_ keeps the finding single when Finish is called again after Take has already done
  // so.
  if (!end_.early || end_reported_) return;
  end_reported_ = true;
  Add(end_.line, "a 1Ah byte ends the file here: the " + std::to_string(end_.bytes_after) +
                     (end_.bytes_after == 1 ? " byte" : " bytes") + " after it are never read");
}

}  // namespace check
