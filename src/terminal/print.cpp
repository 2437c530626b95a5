#include "terminal/print.h"

#include <climits>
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

// Every piece of `file` written; a line of several pieces comes out whole.
void WriteLines(TextFile* file, const ByteTexts& texts, std::FILE* out) {
  std::array<char, kRowChars> piece{};
  bool line_open = false;  // a piece without its LF was written last
  while (const std::int32_t length = ReadPiece(file, piece)) {
    Write(out, Shown(Characters(piece, length), texts));
    line_open = piece[static_cast<std::size_t>(length - 1)] != kLF;
    if (!line_open) Write(out, "\n");
    if (std::ferror(out) != 0) return;
  }
  if (line_open) Write(out, "\n");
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
