// languide --list and --print on arbitrary bytes, in any known code page,
// written in a UTF-8 locale:
//   - the output is UTF-8 of printable characters, tabs and LFs alone;
//   - --print gives one line for each line of the help file up to its first
//     1Ah, each of as many characters as the line has bytes other than CR;
//   - --list gives one line for each piece of MAINMENU.TXT, numbered from 1,
//     its text at most 77 characters with no blank at either end.
// The diskette is held in memory, as an archive's files are: nothing is
// written to disk.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "fuzz.h"
#include "support/machine.h"
#include "terminal/print.h"

namespace {

constexpr std::array<int, 14> kCodePages = {437, 737, 775, 850, 852, 855, 857,
                                            860, 861, 862, 863, 865, 866, 869};
constexpr std::size_t kPieceChars = 77;

// The lines a file holds as the viewer reads it: up to its first 1Ah, CR
// dropped, a last line without LF counted too.
std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (const char c : bytes.substr(0, bytes.find('\x1a'))) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

// The output as lines of wide characters; every character checked.
std::vector<std::wstring> Decoded(const std::string& output) {
  std::vector<std::wstring> lines(1);
  std::mbstate_t state{};
  for (std::size_t at = 0; at < output.size();) {
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, output.data() + at, output.size() - at, &state);
    FUZZ_CHECK(length != 0 && length <= output.size() - at);  // whole UTF-8, no NUL
    at += length;
    if (wide == L'\n') {
      lines.emplace_back();
      continue;
    }
    FUZZ_CHECK(wide == L'\t' || std::iswprint(static_cast<std::wint_t>(wide)) != 0);
    lines.back() += wide;
  }
  FUZZ_CHECK(lines.back().empty());  // every line ended
  lines.pop_back();
  return lines;
}

std::string Run(bool list, const print::ByteTexts& texts) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  FUZZ_CHECK(out != nullptr);
  const int status = list ? print::ListMainMenu(texts, out) : print::PrintHelpFile(1, texts, out);
  std::fclose(out);
  FUZZ_CHECK(status == 0);
  std::string output(buffer, size);
  std::free(buffer);
  return output;
}

void CheckPrint(const std::string& help, const print::ByteTexts& texts) {
  const std::vector<std::string> lines = LinesOf(help);
  const std::vector<std::wstring> shown = Decoded(Run(false, texts));
  FUZZ_CHECK(shown.size() == lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) FUZZ_CHECK(shown[k].size() == lines[k].size());
}

void CheckList(const std::string& menu, const print::ByteTexts& texts) {
  // A piece ends after its LF or its 77th character.
  std::size_t pieces = 0;
  std::size_t open = 0;
  for (const char c : menu.substr(0, menu.find('\x1a'))) {
    if (c == '\r') continue;
    ++open;
    if (c == '\n' || open == kPieceChars) {
      ++pieces;
      open = 0;
    }
  }
  if (open > 0) ++pieces;
  const std::vector<std::wstring> shown = Decoded(Run(true, texts));
  FUZZ_CHECK(shown.size() == pieces);
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const std::wstring number = std::to_wstring(k + 1) + L" ";
    FUZZ_CHECK(shown[k].compare(0, number.size(), number) == 0);
    const std::wstring text = shown[k].substr(number.size());
    FUZZ_CHECK(text.size() <= kPieceChars);
    if (text.empty()) continue;
    for (const wchar_t end : {text.front(), text.back()}) {
      FUZZ_CHECK(end != L' ' && end != L'\t' && end != L'\u00A0');
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  FUZZ_CHECK(utf8);
  FuzzedDataProvider in(data, size);
  const int code_page = kCodePages[in.ConsumeIntegralInRange<std::size_t>(0, kCodePages.size() - 1)];
  const bool list = in.ConsumeBool();
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  const print::ByteTexts texts = print::TextsOf(*pc::code_pages::GlyphsOf(code_page));
  if (list) {
    const InMemory held({{"MAINMENU.TXT", bytes}});
    CheckList(bytes, texts);
  } else {
    const InMemory held({{"MAINMENU.TXT", "Entry\r\n"},
                         {"FILEPATH.LST", "HELP.TXT\r\n"},
                         {"HELP.TXT", bytes}});
    CheckPrint(bytes, texts);
  }
  return 0;
}
