// Drawing a pane row by row where the screen differs, moving the pane over
// its list, and the main menu's scroll marks.
#include <algorithm>

#include "screen/screen.h"
#include "text/text.h"

namespace {

constexpr std::uint8_t kMarkAttrib = 0x4F;
constexpr std::uint8_t kClearAttrib = 0x3F;

// The scroll marks; each is written with its terminating NUL.
constexpr const char* MainMenuTopStr = "== Top Line ==";
constexpr const char* MainMenuButtomStr = "== Buttom Line ==";
constexpr const char* MainMenuMovUpStr = "Move \x18";
constexpr const char* MainMenuMovDnStr = "Move \x19";

// The cells of a row that a pane's text occupies.
struct RowSpan {
  std::int32_t column;  // the first cell's column
  std::int32_t length;  // characters, never more than a line holds
};

// The help pane's rows are the screen's first 78 columns, whatever the
// window; any other pane's are the window's interior.
RowSpan SpanOf(const Twin& WinX) {
  if (WinNo == 1) return {0, kRowChars};
  const std::int32_t length = WinX.EndY - WinX.StartY - WinX.Border;
  return {WinX.StartY + 1, std::clamp<std::int32_t>(length, 0, kRowChars)};
}

// The first cell of a row span.
struct CellPlace {
  std::int32_t x;
  std::int32_t y;
};

Window* Viewport() {
  if (WinNo != 0 && WinNo != 1) return nullptr;
  Window* viewport = Panes[static_cast<std::size_t>(WinNo)].CW;
  return viewport != nullptr && viewport->TopLine != nullptr ? viewport : nullptr;
}

std::int32_t PageSize(const Window& V) { return V.BottomMargin - V.TopMargin + 1; }

void WriteMark(const Twin& WinX, std::int32_t row, const char* mark) {
  std::int32_t k = 0;
  do {
    WriteChar(row, WinX.StartY + k, mark[k], kMarkAttrib);
  } while (mark[k++] != '\0');
}

}  // namespace

std::array<char, kRowChars + 1> LineBody(const Node& line) {
  std::array<char, kRowChars + 1> body;
  body.fill(' ');
  body[kRowChars] = '\0';
  if (line.TextBody == nullptr) return body;
  const std::int32_t length =
      PieceAt(line.TextBody, std::span<char, kRowChars>(body.data(), kRowChars));
  if (length == 0) return body;
  // Only a piece's last character can be its LF.
  char* const last = body.data() + length - 1;
  if (*last == '\n' && std::find(body.data(), last, '\0') == last) *last = ' ';
  return body;
}

void WriteRow(const char* S, Twin* WinX, std::int16_t Row) {
  const RowSpan span = SpanOf(*WinX);
  const CellPlace SP{Row, span.column};
  for (std::int32_t k = 0; k < span.length; ++k) {
    WriteCellChar(SP.x, SP.y + k, static_cast<std::uint8_t>(S[k]));
  }
}

std::int16_t UpdateRow(const char* S, Twin* WinX, std::int16_t Row) {
  const RowSpan span = SpanOf(*WinX);
  const CellPlace SP{Row, span.column};
  for (std::int32_t k = 0; k < span.length; ++k) {
    if (ReadCellChar(SP.x, SP.y + k) != static_cast<std::uint8_t>(S[k])) return 1;
  }
  return 0;
}

void UpdateWindow(Twin* WinX) {
  const Window* V = Viewport();
  if (V == nullptr) return;
  const Node* P = V->TopLine;
  const std::int32_t last = V->BottomMargin - WinX->Border;
  std::int32_t R = V->TopMargin + WinX->Border;
  constexpr Node kBlank{nullptr, nullptr, nullptr};
  do {  // the first row always
    const auto row = LineBody(P != nullptr ? *P : kBlank);
    if (P != nullptr) P = P->RLink;
    const auto Row = static_cast<std::int16_t>(R);
    if (UpdateRow(row.data(), WinX, Row) == 1) WriteRow(row.data(), WinX, Row);
    ++R;
  } while (R <= last);
}

void ScrollUp() {
  Window* V = Viewport();
  if (V == nullptr || V->TopLine->LLink == nullptr) return;
  V->TopLine = V->TopLine->LLink;
  if (V->LineNum == V->BottomMargin - V->TopMargin) {
    --V->LineCount;
    if (V->CL->LLink != nullptr) V->CL = V->CL->LLink;
  } else {
    ++V->LineNum;
  }
}

void ScrollDown() {
  Window* V = Viewport();
  if (V == nullptr || V->TopLine->RLink == nullptr) return;
  V->TopLine = V->TopLine->RLink;
  if (V->LineNum == 1) {
    ++V->LineCount;
    if (V->CL->RLink != nullptr) V->CL = V->CL->RLink;
  } else {
    --V->LineNum;
  }
}

std::int16_t UpPage() {
  Window* V = Viewport();
  if (V == nullptr) return 0;
  if (V->TopLine->LLink == nullptr) {
    V->LineNum = 1;
    V->LineCount = 1;
    V->CL = V->TopLine;
    return 0;
  }
  for (std::int32_t J = 1; J < PageSize(*V) && V->TopLine->LLink != nullptr; ++J) {
    V->TopLine = V->TopLine->LLink;
    if (V->CL->LLink != nullptr) V->CL = V->CL->LLink;
  }
  return 1;
}

void DownPage() {
  Window* V = Viewport();
  if (V == nullptr) return;
  for (std::int32_t J = 1; J < PageSize(*V) && V->TopLine->RLink != nullptr; ++J) {
    V->TopLine = V->TopLine->RLink;
    if (V->CL->RLink == nullptr) {
      --V->LineNum;
    } else {
      V->CL = V->CL->RLink;
    }
  }
}

// The marks start on the frame's corner column and only ever overwrite:
// a shorter mark leaves the tail of a longer one in place.
void DrawMenuMarks(Twin* WinX, std::int16_t ButtomFlag) {
  const Window* V = Viewport();
  if (V == nullptr) return;
  if (V->TopLine->LLink == nullptr) {
    if (WinX->EndX - WinX->StartX <= HelpFileMaxNo) {
      WriteMark(*WinX, WinX->StartX, MainMenuTopStr);
      WriteMark(*WinX, WinX->EndX, MainMenuMovDnStr);
    }
  } else if (ButtomFlag != 0) {
    WriteMark(*WinX, WinX->EndX, MainMenuButtomStr);
    WriteMark(*WinX, WinX->StartX, MainMenuMovUpStr);
  } else {
    WriteMark(*WinX, WinX->StartX, MainMenuMovUpStr);
    WriteMark(*WinX, WinX->EndX, MainMenuMovDnStr);
  }
}

int ClsTextScreen(Twin* WinX) {
  const std::int32_t inset = WinNo == 1 ? 0 : WinX->Border;
  for (std::int32_t x = WinX->StartX + inset; x <= WinX->EndX - inset; ++x) {
    for (std::int32_t y = WinX->StartY + inset; y <= WinX->EndY - inset; ++y) {
      WriteCellChar(x, y, ' ');
      WriteCellAttrib(x, y, kClearAttrib);
    }
  }
  return 0;
}
