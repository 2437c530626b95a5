// Loading a main menu file into pane 0, or a help file into pane 1, from
// arbitrary bytes, on the in-memory backend. After each load:
//   - the list's links agree both ways and it ends at CP;
//   - every line is terminated within its 79 characters;
//   - the counts are the pieces of the file and the lines of the list;
//   - each line is its piece, line ends shown as blanks;
//   - the rows drawn are the lines that fit, the rest of the window blank,
//     and no cell outside the window changed, nor any attribute in it;
//   - the title is built from the first line;
// and once the program state is reset, no memory is held.
//
// The first byte chooses: bit 0 the pane, bit 1 (pane 1) no help file at all,
// so that the notice is shown and a key answers it, bits 2 and 3 the files
// held in memory and mapped whole where they lie (three inputs of four), or
// read in blocks from the host's files (only those are read so; writing them
// costs more than the rest of the run).
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "fuzz.h"
#include "memory/memory.h"
#include "menu/menu.h"
#include "screen/screen.h"
#include "support/machine.h"
#include "text/text.h"

namespace {

using test::kEndBanner;
using test::kStartBanner;

// The pieces of a file as the text-mode rules cut them, each piece's LF
// shown as a blank when no NUL comes before it.
std::vector<std::string> Lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string piece;
  for (char c : bytes) {
    if (c == '\x1A') break;
    if (c == '\r') continue;
    piece += c;
    if (c == '\n' || piece.size() == static_cast<std::size_t>(kPieceChars)) {
      lines.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) lines.push_back(piece);
  for (std::string& line : lines) {
    for (char& c : line) {
      if (c == '\0') break;
      if (c == '\n') c = ' ';
    }
  }
  return lines;
}

std::vector<const Node*> CheckList(std::size_t pane) {
  std::vector<const Node*> list;
  FUZZ_CHECK(Panes[pane].Head != nullptr && Panes[pane].Head->LLink == nullptr);
  for (const Node* line = Panes[pane].Head; line != nullptr; line = line->RLink) {
    if (line->RLink != nullptr) FUZZ_CHECK(line->RLink->LLink == line);
    if (line->RLink == nullptr) FUZZ_CHECK(line == Panes[pane].CP);
    const auto body = LineBody(*line);
    FUZZ_CHECK(std::find(body.begin(), body.end(), '\0') != body.end());
    list.push_back(line);
  }
  FUZZ_CHECK(Panes[pane].CW != nullptr && Panes[pane].CW->TopLine == Panes[pane].Head);
  return list;
}

bool Holds(const Node* line, std::string_view text) {
  const auto body = LineBody(*line);
  return std::string_view(body.data(), text.size()) == text && body[text.size()] == '\0';
}

std::string_view Cells(std::int32_t row, std::int32_t column, std::int32_t count) {
  static std::string cells;
  cells.clear();
  for (std::int32_t y = column; y < column + count; ++y)
    cells += static_cast<char>(pc::memory::CharAt(row, y));
  return cells;
}

void CheckUntouchedOutside(const Twin& window, const std::array<std::uint8_t, pc::kByteCount>& before) {
  FUZZ_CHECK(pc::hosted::cells.outside_accesses == 0);
  for (std::int32_t cell = 0; cell < pc::kCellCount; ++cell) {
    const std::int32_t x = cell / pc::kColumns, y = cell % pc::kColumns;
    const bool inside = x >= window.StartX && x <= window.EndX && y >= window.StartY &&
                        y <= window.EndY;
    const auto at = static_cast<std::size_t>(2 * cell);
    if (!inside) FUZZ_CHECK(pc::hosted::cells.video[at] == before[at]);
    // Only the scroll marks on a frame's top and bottom edge have colours.
    const bool edge = inside && window.Border == 1 && (x == window.StartX || x == window.EndX);
    if (!edge) FUZZ_CHECK(pc::hosted::cells.video[at + 1] == before[at + 1]);
  }
}

void CheckMenu(const std::vector<std::string>& pieces) {
  const std::vector<const Node*> list = CheckList(0);
  const auto count = static_cast<std::int32_t>(pieces.size());
  FUZZ_CHECK(Panes[0].TotalCount == count && HelpFileMaxNo == count);
  FUZZ_CHECK(list.size() == std::max<std::size_t>(pieces.size(), 1));
  for (std::size_t k = 0; k < pieces.size(); ++k) FUZZ_CHECK(Holds(list[k], pieces[k]));
  // Rows 8 to 17 show the first ten entries, 59 cells each.
  for (std::int32_t k = 0; k < 10; ++k) {
    const std::string_view row = Cells(8 + k, 9, 59);
    if (k < count) {
      FUZZ_CHECK(row == std::string_view(LineBody(*list[static_cast<std::size_t>(k)]).data(), 59));
    } else {
      FUZZ_CHECK(row == std::string(59, ' '));
    }
  }
  FUZZ_CHECK((Cells(7, 8, 15) == std::string_view("== Top Line ==\0", 15)) == (count >= 11));
}

void CheckHelp(const std::vector<std::string>& pieces, bool opened) {
  const std::vector<const Node*> list = CheckList(1);
  const auto count = static_cast<std::int32_t>(pieces.size());
  FUZZ_CHECK(Panes[1].TotalCount == (opened ? count + 1 : 0));
  FUZZ_CHECK(list.size() == pieces.size() + 2);
  FUZZ_CHECK(Holds(list.front(), kStartBanner) && Holds(list.back(), kEndBanner));
  for (std::size_t k = 0; k < pieces.size(); ++k) FUZZ_CHECK(Holds(list[k + 1], pieces[k]));
  // Rows 2 to 20: the counted lines that fit, the end banner right after
  // them when it fits, blanks below.
  for (std::int32_t k = 0; k < 19; ++k) {
    const std::string_view row = Cells(2 + k, 0, kRowChars);
    const Node* shown = k < Panes[1].TotalCount ? list[static_cast<std::size_t>(k)]
                        : k == Panes[1].TotalCount ? list.back()
                                             : nullptr;
    if (shown != nullptr) {
      FUZZ_CHECK(row == std::string_view(LineBody(*shown).data(), kRowChars));
    } else {
      FUZZ_CHECK(row == std::string(kRowChars, ' '));
    }
  }
  FUZZ_CHECK(TextTitleBuf != nullptr);
  const std::string_view title(TextTitleBuf, kTitleChars);
  if (count == 0) {
    FUZZ_CHECK(title == std::string(kTitleChars, ' '));
  } else {
    std::string expected = " Title : ";
    for (char c : LineBody(*list[1])) {
      expected += c;
      if (c == '\0') break;
    }
    expected.resize(kTitleChars, ' ');
    FUZZ_CHECK(title == expected.substr(0, kTitleChars));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::Diskette disk;  // the current directory while the run lasts
  if (size == 0) return 0;
  const std::int16_t pane = data[0] & 1;
  const bool no_help_file = pane == 1 && (data[0] & 2) != 0;
  const bool in_memory = (data[0] & 12) != 0;
  const std::string bytes =
      AcrossBlocks(data[0], std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

  test::FreshMachine();
  Video = 1;
  VideoStart = pc::kColourSegment;
  Twin* const window = pane == 0 ? &MyMenu.MenuWin : &TextMenu.MenuWin;
  std::optional<InMemory> held;
  if (in_memory && pane == 0) {
    held.emplace(std::initializer_list<InMemory::File>{{"MAINMENU.TXT", bytes}});
  } else if (in_memory && no_help_file) {
    held.emplace(std::initializer_list<InMemory::File>{{"FILEPATH.LST", "HELP.TXT\r\n"}});
  } else if (in_memory) {
    held.emplace(std::initializer_list<InMemory::File>{{"FILEPATH.LST", "HELP.TXT\r\n"},
                                                       {"HELP.TXT", bytes}});
  } else if (pane == 0) {
    disk.Write("MAINMENU.TXT", bytes);
  } else {
    // FILEPATH.LST stays from the first run that wrote it.
    static const bool listed = (disk.Write("FILEPATH.LST", "HELP.TXT\r\n"), true);
    (void)listed;
    std::error_code ignored;
    if (no_help_file) std::filesystem::remove(disk.Path() / "HELP.TXT", ignored);
    if (!no_help_file) disk.Write("HELP.TXT", bytes);
  }
  test::Keys({test::key::kSpace});  // answers the notice

  WinNo = pane;
  OpenTwin(window);
  ClsTextScreen(window);
  LocTextBuf(window);
  const auto before = pc::hosted::cells.video;
  const int status = test::Run([&] { ReadTextFile(window); });
  FUZZ_CHECK(status == test::kReturned);
  FUZZ_CHECK(pc::memory::KeysLeft() == (no_help_file ? 0u : 1u));
  CheckUntouchedOutside(*window, before);

  const std::vector<std::string> pieces = no_help_file ? std::vector<std::string>{} : Lines(bytes);
  if (pane == 0) CheckMenu(pieces);
  if (pane == 1) CheckHelp(pieces, !no_help_file);

  test::FreshMachine();
  held.reset();
  FUZZ_CHECK(pc::hosted::Heap().live_blocks == 0);
  return 0;
}
