// A data file read as the viewer reads it, and what its lines hold that the
// viewer shows otherwise than an editor would.
#include <algorithm>
#include <array>
#include <cstdio>

#include "check.h"
#include "pc/pc.h"
#include "text/text.h"

namespace check {

namespace {

constexpr char kLF = '\x0A';
constexpr char kTab = '\x09';
constexpr std::uint8_t kEndOfText = 0x1A;
// A line of this many characters and its LF fill one piece.
constexpr std::size_t kLineChars = kPieceChars - 1;

std::vector<Piece> ReadPieces(TextFile* stream) {
  std::vector<Piece> pieces;
  std::array<char, kRowChars> buffer{};
  std::int32_t line = 1;
  for (;;) {
    const std::int32_t count = ReadPiece(stream, buffer);
    if (count == 0) break;
    pieces.push_back({std::string(buffer.data(), static_cast<std::size_t>(count)), line});
    if (pieces.back().text.back() == kLF) ++line;
  }
  return pieces;
}

std::vector<std::uint8_t> ReadBytes(const std::string& dos_name) {
  std::vector<std::uint8_t> bytes;
  const pc::File file = pc::OpenFile(dos_name.c_str());
  if (file == pc::kNoFile) return bytes;
  std::array<std::uint8_t, 16 * 1024> chunk{};
  for (;;) {
    const std::int32_t got = pc::ReadFile(file, chunk.data(), static_cast<std::int32_t>(chunk.size()));
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  pc::CloseFile(file);
  return bytes;
}

// One line of the file as the viewer has it: the text of its pieces
// without the LF, and how many pieces it took.
struct Line {
  std::int32_t number;
  std::string text;
  std::int32_t pieces;
  bool ended;  // it ends in LF
};

std::vector<Line> Lines(const std::vector<Piece>& pieces) {
  std::vector<Line> lines;
  for (const Piece& piece : pieces) {
    if (lines.empty() || lines.back().number != piece.line) {
      lines.push_back({piece.line, "", 0, false});
    }
    Line& line = lines.back();
    const bool ended = piece.text.back() == kLF;
    line.text += ended ? piece.text.substr(0, piece.text.size() - 1) : piece.text;
    line.pieces += 1;
    line.ended = ended;
  }
  return lines;
}

bool Continues(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 sequence that starts `text` at `at`, 0 when none
// does; the smallest and largest second byte rule out overlong forms,
// surrogates and code points beyond U+10FFFF.
std::size_t Utf8Length(std::string_view text, std::size_t at, char32_t& code) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[at + k]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0 || at + length > text.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (!Continues(byte(k))) return 0;
    code = (code << 6) | (byte(k) & 0x3Fu);
  }
  return length;
}

struct Utf8 {
  std::size_t at;      // where the first sequence starts
  std::size_t length;  // its bytes
  char32_t code;       // the character it stands for
};

// The first UTF-8 sequence of a line whose bytes above 7Fh all form such
// sequences; CP437 text seldom does (a frame's CDh CDh is none), while
// text saved as UTF-8 always does.
std::optional<Utf8> FirstUtf8(std::string_view text) {
  std::optional<Utf8> first;
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<std::uint8_t>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    char32_t code = 0;
    const std::size_t length = Utf8Length(text, at, code);
    if (length == 0) return std::nullopt;
    if (!first) first = Utf8{at, length, code};
    at += length;
  }
  return first;
}

std::string Hex(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    std::array<char, 4> digits{};
    std::snprintf(digits.data(), digits.size(), "%02X", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
    if (!text.empty()) text += ' ';
    text += digits.data();
  }
  return text;
}

std::string Column(std::size_t at) { return "column " + std::to_string(at + 1); }

void CheckCharacters(const std::string& file, const Line& line, std::vector<Finding>& findings) {
  const std::string& text = line.text;
  if (const auto tab = text.find(kTab); tab != std::string::npos) {
    findings.push_back({file, line.number,
                        "tab at " + Column(tab) + " shows as a circle glyph, not as blanks"});
  }
  if (const auto nul = text.find('\0'); nul != std::string::npos) {
    findings.push_back({file, line.number,
                        "NUL byte at " + Column(nul) + ": the rest of the line does not show"});
  }
  if (const std::optional<Utf8> utf8 = FirstUtf8(text)) {
    std::array<char, 12> name{};
    std::snprintf(name.data(), name.size(), "U+%04X", static_cast<unsigned>(utf8->code));
    findings.push_back({file, line.number,
                        "bytes " + Hex(std::string_view(text).substr(utf8->at, utf8->length)) +
                            " at " + Column(utf8->at) + " look like UTF-8 (" + name.data() +
                            "): the viewer shows them as " + std::to_string(utf8->length) +
                            " CP437 characters"});
  }
}

void CheckEndOfText(const std::string& file, const std::vector<std::uint8_t>& bytes,
                    std::vector<Finding>& findings) {
  const auto end = std::find(bytes.begin(), bytes.end(), kEndOfText);
  if (end == bytes.end() || end + 1 == bytes.end()) return;
  const auto line = 1 + std::count(bytes.begin(), end, static_cast<std::uint8_t>(kLF));
  const auto after = bytes.end() - end - 1;
  findings.push_back({file, static_cast<std::int32_t>(line),
                      "a 1Ah byte ends the file here: the " + std::to_string(after) +
                          (after == 1 ? " byte" : " bytes") + " after it are never read"});
}

}  // namespace

std::optional<FileText> ReadLikeTheViewer(const std::string& dos_name) {
  TextFile* const stream = OpenTextStream(dos_name.c_str());
  if (stream == nullptr) return std::nullopt;
  FileText text{ReadPieces(stream), ReadBytes(dos_name)};
  CloseTextFile(stream);
  return text;
}

void CheckLines(const std::string& file, const FileText& text, std::string_view unit,
                std::vector<Finding>& findings) {
  const std::vector<Line> lines = Lines(text.pieces);
  for (const Line& line : lines) {
    if (line.pieces > 1) {
      findings.push_back({file, line.number,
                          "line is " + std::to_string(line.text.size()) +
                              " characters long: the viewer splits it into " +
                              std::to_string(line.pieces) + " " + std::string(unit) + " (" +
                              std::to_string(kLineChars) + " fit in one)"});
    }
    CheckCharacters(file, line, findings);
  }
  if (!lines.empty() && !lines.back().ended) {
    findings.push_back({file, lines.back().number, "last line has no line end (LF)"});
  }
  CheckEndOfText(file, text.bytes, findings);
}

std::string Printable(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == kLF) {
      shown += "\\n";
    } else if (c == kTab) {
      shown += "\\t";
    } else if (byte < 0x20 || byte > 0x7E) {
      std::array<char, 6> escape{};
      std::snprintf(escape.data(), escape.size(), "\\x%02X", static_cast<unsigned>(byte));
      shown += escape.data();
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace check
