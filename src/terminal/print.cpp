#include "terminal/print.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string_view>

#include "charset/printable.h"
#include "screen/screen.h"
#include "terminal/viewer_options.h"
#include "text/text.h"

namespace print {

namespace {

constexpr std::uint8_t kTab = 0x09;
constexpr char kLF = '\n';

using namespace pc::command_line;

void Write(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

// `character` in the locale's character set, or empty where it has none that
// prints.
std::string InLocale(char32_t character) {
  const auto wide = static_cast<wchar_t>(character);
  std::array<char, MB_LEN_MAX> bytes{};
  std::mbstate_t state{};
  const std::size_t length = std::wcrtomb(bytes.data(), wide, &state);
  if (length == static_cast<std::size_t>(-1) || length > bytes.size() || std::iswprint(static_cast<std::wint_t>(character)) == 0) {
    return "";
  }
  return std::string(bytes.data(), length);
}

// The piece's characters, its LF left out.
std::string_view Characters(const std::array<char, kRowChars>& piece, std::int32_t length) {
  std::string_view characters(piece.data(), static_cast<std::size_t>(length));
  if (!characters.empty() && characters.back() == kLF) characters.remove_suffix(1);
  return characters;
}

std::string Shown(std::string_view characters, const ByteTexts& texts) {
  std::string shown;
  for (const char c : characters) shown += texts.text[static_cast<std::uint8_t>(c)];
  return shown;
}

// How many entries the main menu holds, counted up to `enough`: all of them
// when it holds fewer.
std::int64_t CountEntries(TextFile* menu, std::int64_t enough) {
  std::array<char, kRowChars> piece{};
  std::int64_t entries = 0;
  while (entries < enough && ReadPiece(menu, piece) > 0) ++entries;
  return entries;
}

int NoSuchEntry(std::int64_t entry, std::int64_t entries) {
  return Answer(kViewer, {Action::kUsageError, nullptr, {},
                          "no entry " + std::to_string(entry) + ": the main menu has " +
                              std::to_string(entries) + (entries == 1 ? " entry" : " entries")});
}

// The name of entry's help file as the viewer finds it, FILEPATH.LST closed
// again; false without FILEPATH.LST.
bool FindHelpFile(std::int64_t entry, std::array<char, kRowChars>& name) {
  HelpFilePtr = OpenTextStream("FILEPATH.LST");
  if (HelpFilePtr == nullptr) return false;
  FileLineNo = static_cast<std::int32_t>(entry - 1);
  FindHelpFilename();
  name = EditFilename;
  CloseTextFile(HelpFilePtr);
  HelpFilePtr = nullptr;
  return true;
}

// Standard output through a buffer of its own, written in large blocks:
// a piece's text is stored whole, as many bytes as it can take at most,
// and the output moved on by what it took.
class Output {
 public:
  explicit Output(std::FILE* out) : out_(out) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { Flush(); }
  // Where the next `bytes` bytes at most may be stored.
  char* Room(std::size_t bytes) {
    if (bytes > buffer_.size() - used_) Flush();
    return buffer_.data() + used_;
  }
  // What was stored there ends at `end`.
  void Took(char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  void Flush() {
    if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, out_) != used_) failed_ = true;
    used_ = 0;
  }
  // A write failed (standard output closed or full): nothing more is tried.
  bool Failed() const { return failed_; }

 private:
  std::FILE* out_;
  bool failed_ = false;
  std::size_t used_ = 0;
  std::array<char, 256 * 1024> buffer_;
};

// The bound of one piece's text: every character at its longest, and an LF.
constexpr std::size_t kMostPieceBytes = kRowChars * sizeof(std::uint64_t) + 1;

// Whether any of the 8 bytes of `word` lies outside 20h to 7Eh: the lowest
// set bit, if any, is the high bit of the first such byte in memory order
// (the carries and borrows of the sums run towards the later bytes only).
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighs = 0x8080808080808080;
constexpr std::uint64_t OutsidePrintableAscii(std::uint64_t word) {
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  const std::uint64_t above_tilde = ((word + kOnes * (127 - 0x7E)) | word) & kHighs;
  return below_space | above_tilde;
}
static_assert(OutsidePrintableAscii(0x7E7E7E7E20202020) == 0);
static_assert(OutsidePrintableAscii(0x4141414141414119) == 0x80);
static_assert(OutsidePrintableAscii(0x7F41414141414141) == 0x8000000000000000);
static_assert(OutsidePrintableAscii(0x41414141414141FF) == 0x80);

// `characters` as shown, stored from `out`; the end of what was stored.
char* Translate(std::string_view characters, const ByteTexts& texts, char* out) {
  const char* from = characters.data();
  const char* const end = from + characters.size();
  while (from != end) {
    if (texts.ascii_as_is) {
      // Runs of printable ASCII, eight bytes at a time.
      while (end - from >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, from, sizeof word);
        std::memcpy(out, &word, sizeof word);
        const std::uint64_t outside = OutsidePrintableAscii(word);
        const auto as_is = static_cast<std::size_t>(outside == 0 ? 8 : __builtin_ctzll(outside) / 8);
        from += as_is;
        out += as_is;
        if (as_is < 8) break;
      }
      if (from == end) break;
    }
    const auto byte = static_cast<std::uint8_t>(*from++);
    std::memcpy(out, &texts.packed[byte], sizeof(std::uint64_t));
    out += texts.length[byte];
  }
  return out;
}

// Every piece of `file` written; a line of several pieces comes out whole.
// The piece's characters, LF last where one ends it: where it lies when its
// bytes are those characters (a whole line ended by LF or CR LF, or 77
// characters without a CR), else as the reader gives them.
std::string_view PieceText(const char* at, std::int32_t length, std::array<char, kRowChars>& piece) {
  const auto size = static_cast<std::size_t>(length);
  if (at == nullptr) return {piece.data(), size};
  const char last = at[size - 1];
  if (last == kLF) return {at, size};
  if (last == '\r' && at[size] == kLF) {
    // The line's characters where they lie, its LF from the buffer.
    std::copy(at, at + size - 1, piece.begin());
    piece[size - 1] = kLF;
    return {piece.data(), size};
  }
  if (size == kPieceChars && std::memchr(at, '\r', size) == nullptr) return {at, size};
  PieceAt(at, piece);
  return {piece.data(), size};
}

void WriteLines(TextFile* file, const ByteTexts& texts, std::FILE* out) {
  std::array<char, kRowChars> piece{};
  Output output(out);
  bool line_open = false;  // a piece without its LF was written last
  const char* at = nullptr;
  while (const std::int32_t length = TakePiece(file, piece, at)) {
    const std::string_view text = PieceText(at, length, piece);
    std::string_view characters = text;
    if (characters.back() == kLF) characters.remove_suffix(1);
    char* end = Translate(characters, texts, output.Room(kMostPieceBytes));
    line_open = text.back() != kLF;
    if (!line_open) *end++ = kLF;
    output.Took(end);
    if (output.Failed()) return;
  }
  if (line_open) {
    char* const end = output.Room(1);
    *end = kLF;
    output.Took(end + 1);
  }
  output.Flush();
}

}  // namespace

int Fatal(std::int16_t error) {
  Write(stderr, FatalMessage(error));
  Write(stderr, "\n");
  return error;
}

ByteTexts TextsOf(const pc::code_pages::Glyphs& glyphs) {
  ByteTexts texts;
  for (std::size_t code = 0; code < texts.text.size(); ++code) {
    const char32_t glyph = glyphs.unicode[code];
    texts.text[code] = InLocale(glyph);
    if (texts.text[code].empty()) texts.text[code] = std::string(1, glyphs.stand_in[code].ascii);
    texts.blank[code] = glyph == U' ' || glyph == U'\u00A0';
  }
  texts.text[kTab] = "\t";
  texts.blank[kTab] = true;
  texts.ascii_as_is = true;
  for (std::size_t code = 0; code < texts.text.size(); ++code) {
    std::string& text = texts.text[code];
    if (text.size() > sizeof(std::uint64_t)) text = std::string(1, glyphs.stand_in[code].ascii);
    texts.packed[code] = 0;
    std::memcpy(&texts.packed[code], text.data(), text.size());
    texts.length[code] = static_cast<std::uint8_t>(text.size());
    if (code >= 0x20 && code <= 0x7E && text != std::string(1, static_cast<char>(code))) {
      texts.ascii_as_is = false;
    }
  }
  return texts;
}

int ListMainMenu(const ByteTexts& texts, std::FILE* out) {
  TextFile* const menu = OpenTextStream("MAINMENU.TXT");
  if (menu == nullptr) return Fatal(kMenuFilesNotFound);
  std::array<char, kRowChars> piece{};
  std::int64_t number = 0;
  while (const std::int32_t length = ReadPiece(menu, piece)) {
    std::string_view entry = Characters(piece, length);
    const auto blank = [&](char c) { return texts.blank[static_cast<std::uint8_t>(c)]; };
    while (!entry.empty() && blank(entry.front())) entry.remove_prefix(1);
    while (!entry.empty() && blank(entry.back())) entry.remove_suffix(1);
    Write(out, std::to_string(++number) + " " + Shown(entry, texts) + "\n");
  }
  CloseTextFile(menu);
  return FinishStandardOutput(kViewer, out);
}

int PrintHelpFile(std::int64_t entry, const ByteTexts& texts, std::FILE* out) {
  TextFile* const menu = OpenTextStream("MAINMENU.TXT");
  if (menu == nullptr) return Fatal(kMenuFilesNotFound);
  const std::int64_t entries = CountEntries(menu, entry);
  CloseTextFile(menu);
  if (entries < entry) return NoSuchEntry(entry, entries);
  std::array<char, kRowChars> name{};
  if (!FindHelpFile(entry, name)) return Fatal(kPathListNotFound);
  TextFile* const help = OpenTextStream(name.data());
  if (help == nullptr) {
    Complain(kViewer, "cannot open the help file '" + pc::Printable(name.data()) + "'");
    return kCannotOpen;
  }
  WriteLines(help, texts, out);
  CloseTextFile(help);
  return FinishStandardOutput(kViewer, out);
}

}  // namespace print
