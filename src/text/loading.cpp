// Loading the data files into the panes: MAINMENU.TXT into pane 0; the help
// file that FILEPATH.LST names into pane 1 between its banners, with its
// title. The rows that fit are drawn while the lines are read.
#include <algorithm>
#include <string_view>

#include "menu/menu.h"
#include "pc/pc.h"
#include "screen/screen.h"
#include "text/text.h"

namespace {

using RowText = std::array<char, kRowChars>;

// A constant line's text: its characters and the 1Ah that ends its piece.
constexpr LineText Constant(std::string_view text) {
  LineText line{};
  std::copy(text.begin(), text.end(), line.begin());
  line[text.size()] = '\x1A';
  return line;
}

constexpr LineText FileHeadStr = Constant(
    "               ==========     Start of File     ==========               ");
constexpr LineText FileEndStr = Constant(
    "               ==========      End of File      ==========               ");
constexpr std::string_view TextTitleTmpBuf = " Title : ";
static_assert(FileHeadStr[72] != '\0' && FileHeadStr[73] == '\x1A');
static_assert(FileEndStr[72] != '\0' && FileEndStr[73] == '\x1A');

// Reads the next piece of `file` into `line`: where it lies, or kept by the
// pane. The line stays blank when there was none.
std::int32_t TakeLine(TextFile* file, Node* line) {
  RowText piece;
  const char* at = nullptr;
  const std::int32_t length = TakePiece(file, piece, at);
  if (length > 0) line->TextBody = at != nullptr ? at : KeepPiece(piece, length);
  return length;
}

// A count stops at its largest value rather than wrap (no memory holds that
// many lines anyway).
void Count(std::int32_t& counter) {
  if (counter < INT32_MAX) ++counter;
}

// A stream still open from an earlier load is closed first, so that its
// record is free again.
void OpenMenuFile() {
  Pane& menu = Panes[0];
  CloseTextFile(menu.EditFile);
  menu.EditFile = OpenTextStream("MAINMENU.TXT");
  if (menu.EditFile == nullptr) Quit(2);
  menu.TotalCount = 0;
  TakeLine(menu.EditFile, menu.CP);
}

// The name on line FileLineNo of FILEPATH.LST; the last line serves when the
// list is shorter.
void TakeHelpFilename() {
  RowText line{};
  for (std::int32_t k = 0; k <= FileLineNo; ++k) {
    if (ReadPiece(HelpFilePtr, line) == 0) break;
  }
  EditFilename = HelpFilenameOf(line);
}

void OpenHelpFile() {
  Pane& help = Panes[1];
  CloseTextFile(HelpFilePtr);
  CloseTextFile(help.EditFile);
  help.EditFile = nullptr;
  HelpFilePtr = OpenTextStream("FILEPATH.LST");
  if (HelpFilePtr == nullptr) Quit(3);
  TakeHelpFilename();
  help.EditFile = OpenTextStream(EditFilename.data());
  if (help.EditFile == nullptr) Warn1(&WarnWin1);
  help.TotalCount = 0;
  help.CP->TextBody = FileHeadStr.data();
}

void NewTitle() {
  if (TextTitleBuf != nullptr) pc::Release(TextTitleBuf);
  TextTitleBuf = static_cast<char*>(pc::Allocate(kTitleChars));
  if (TextTitleBuf == nullptr) QuitOutOfMemory();
  std::fill_n(TextTitleBuf, kTitleChars, ' ');
}

// " Title : ", then the line's text and its NUL, as far as 80 cells go.
void BuildTitle(const Node& line) {
  const auto body = LineBody(line);
  char* cell = std::copy(TextTitleTmpBuf.begin(), TextTitleTmpBuf.end(), TextTitleBuf);
  char* const end = TextTitleBuf + kTitleChars;
  for (std::size_t k = 0; cell != end && k < body.size(); ++k) {
    *cell++ = body[k];
    if (body[k] == '\0') break;
  }
}

void DrawLine(const Node& line, Twin* WinX, std::int32_t Row) {
  const auto row = static_cast<std::int16_t>(Row);
  const auto body = LineBody(line);
  if (UpdateRow(body.data(), WinX, row) == 1) WriteRow(body.data(), WinX, row);
}

// Lines asked of the pane at a time while the common pieces come.
constexpr std::int32_t kLinesAtOnce = 512;

// The next common pieces of `file` (TakePieces) as lines of `pane`, after
// its last, each counted as the line-by-line loop counts it. False when the
// next piece is not one of them.
bool TakeLines(Pane& pane, TextFile* file, std::int32_t& counter) {
  std::int32_t room = 0;
  Node* const lines = NewLines(kLinesAtOnce, room);
  const std::int32_t got =
      TakePieces(file, std::span<Node>(lines, static_cast<std::size_t>(room)), pane.CP);
  DropLines(lines + got, room - got);
  if (got == 0) return false;
  Node* const newest = lines + (got - 1);
  newest->RLink = pane.CP->RLink;
  pane.CP->RLink = lines;
  pane.CP = newest;
  counter = counter < INT32_MAX - got ? counter + got : INT32_MAX;
  return true;
}

void Append(Pane& pane, Node* line) {
  line->LLink = pane.CP;
  line->RLink = pane.CP->RLink;
  pane.CP->RLink = line;
  pane.CP = line;
}

}  // namespace

std::array<char, kRowChars> HelpFilenameOf(const std::array<char, kRowChars>& line) {
  std::array<char, kRowChars> name{};
  const auto text_end = std::find(line.begin(), line.end(), '\0');
  const auto dot = std::find(line.begin(), text_end, '.');
  const auto length = std::min<std::ptrdiff_t>(dot - line.begin() + 4, kPieceChars);
  std::copy_n(line.begin(), length, name.begin());
  return name;
}

void FindHelpFilename() { TakeHelpFilename(); }

void OpenTextFile() {
  if (WinNo == 0) OpenMenuFile();
  if (WinNo == 1) OpenHelpFile();
}

void ReadTextFile(Twin* WinX) {
  if ((WinNo != 0 && WinNo != 1) || Panes[static_cast<std::size_t>(WinNo)].CW == nullptr) return;
  Pane& pane = Panes[static_cast<std::size_t>(WinNo)];
  OpenTextFile();
  const Window& V = *pane.CW;
  TextFile* const E = pane.EditFile;
  std::int32_t& N = pane.TotalCount;
  // The last counted line that still falls on a drawn row.
  const std::int32_t D = V.BottomMargin - V.TopMargin - WinX->Border;
  const std::int32_t first_row = V.TopMargin + WinX->Border;
  if (WinNo == 1) NewTitle();
  KeepFileBytes(E);

  while (E != nullptr && !AtEndOfFile(E)) {
    // Past the drawn rows and the title's line, the common pieces of a
    // mapped file go in many at a time.
    if (pc::kSizes.maps_files && N > D && N >= 2 && TakeLines(pane, E, N)) continue;
    if (N < D || (N == D && WinNo == 1)) DrawLine(*pane.CP, WinX, first_row + N);
    Count(N);
    Node* P = NewLine();
    TakeLine(E, P);
    if (WinNo == 1 && Panes[1].TotalCount == 2) BuildTitle(*Panes[1].CP);
    if (AtEndOfFile(E)) {
      DropLine(P);
      continue;
    }
    Append(pane, P);
  }
  HelpFileMaxNo = Panes[0].TotalCount;

  if (WinNo == 1) {
    Node* end_banner = NewLine();
    Append(pane, end_banner);
    end_banner->TextBody = FileEndStr.data();
    if (Panes[1].TotalCount <= D) DrawLine(*end_banner, WinX, first_row + Panes[1].TotalCount);
  }
  if (WinNo == 0) DrawMenuMarks(WinX, 0);
}
