// The pane state, the memory that each pane owns, and the creation and
// release of a pane.
//
// A pane's lines are carved from blocks of many lines that the pane owns:
// a line costs its 96 bytes and next to nothing more, and releasing the help pane is
// releasing its few blocks. Pane 0's blocks live to the end of the run.
#include <new>

#include "pc/pc.h"
#include "text/text.h"

std::int16_t WinNo = 0;
std::array<Window*, 2> CW{};
std::array<Node*, 2> Head{};
std::array<Node*, 2> CP{};
std::array<TextFile*, 2> EditFile{};
std::array<std::int32_t, 2> TotalCount{};
std::int32_t HelpFileMaxNo = 0;
std::int32_t FileLineNo = 0;
TextFile* HelpFilePtr = nullptr;
std::array<char, 78> EditFilename{};
char* TextTitleBuf = nullptr;

namespace {

// Lines per block. A pane takes small blocks while it holds few lines, so
// that a short file holds little, and large ones once it holds as many as a
// large block, so that a long file takes its memory in a few large blocks (a
// hosted one is just under 2 MiB) and never waits with more than one of them
// unused. The DOS program's data, heap and stack
// share one 64 KiB segment: its blocks stay at about 1.5 KiB.
#if __STDC_HOSTED__
constexpr std::int32_t kSmallLinesPerBlock = 128;
constexpr std::int32_t kLargeLinesPerBlock = 21 * 1024;
#else
constexpr std::int32_t kSmallLinesPerBlock = 16;
constexpr std::int32_t kLargeLinesPerBlock = 16;
#endif

// A block's record, followed in the same memory by its `capacity` lines.
struct LineBlock {
  LineBlock* older;       // the block carved out before this one; null in the first
  std::int32_t used;      // lines handed out from the front of the block
  std::int32_t capacity;  // lines the block holds
  std::int32_t held;      // lines this block and the older ones hold
};
static_assert(sizeof(LineBlock) % alignof(Node) == 0);

Node* LinesOf(LineBlock* block) { return reinterpret_cast<Node*>(block + 1); }

// The newest block of each pane; the older ones hang behind it.
std::array<LineBlock*, 2> newest_block{};

std::size_t Pane() { return WinNo == 1 ? 1 : 0; }

void ReleaseLines(std::size_t pane) {
  LineBlock* block = newest_block[pane];
  while (block != nullptr) {
    LineBlock* older = block->older;
    pc::Release(block);
    block = older;
  }
  newest_block[pane] = nullptr;
  Head[pane] = nullptr;
  CP[pane] = nullptr;
}

// Every line and the viewport of `pane`.
void ReleasePane(std::size_t pane) {
  ReleaseLines(pane);
  pc::Release(CW[pane]);
  CW[pane] = nullptr;
}

void ReleaseTitle() {
  pc::Release(TextTitleBuf);
  TextTitleBuf = nullptr;
}

}  // namespace

Node* NewLine() {
  LineBlock*& block = newest_block[Pane()];
  if (block == nullptr || block->used == block->capacity) {
    const std::int32_t capacity =
        block == nullptr || block->held < kLargeLinesPerBlock ? kSmallLinesPerBlock
                                                              : kLargeLinesPerBlock;
    void* memory = pc::Allocate(sizeof(LineBlock) + static_cast<std::size_t>(capacity) * sizeof(Node));
    if (memory == nullptr) QuitOutOfMemory();
    const std::int32_t held = (block == nullptr ? 0 : block->held) + capacity;
    block = ::new (memory) LineBlock{block, 0, capacity, held};
    ::new (LinesOf(block)) Node[static_cast<std::size_t>(capacity)];
  }
  Node* line = LinesOf(block) + block->used++;
  line->TextBody.fill(' ');
  line->TextBody[kRowChars] = '\0';  // rows read 78 characters; never more
  line->LLink = nullptr;
  line->RLink = nullptr;
  return line;
}

void DropLine(Node* line) {
  LineBlock* block = newest_block[Pane()];
  if (block != nullptr && block->used > 0 && LinesOf(block) + (block->used - 1) == line) {
    --block->used;
  }
}

int LocTextBuf(Twin* WinX) {
  if (WinNo != 0 && WinNo != 1) return 0;
  const std::size_t pane = Pane();
  ReleasePane(pane);
  void* memory = pc::Allocate(sizeof(Window));
  if (memory == nullptr) QuitOutOfMemory();
  Window* viewport = ::new (memory) Window{WinX->StartX, WinX->EndX, WinX->StartY,
                                           WinX->EndY,   WinX->StartX, WinX->StartY,
                                           0,            nullptr,      nullptr,
                                           WinX->StartY};
  CW[pane] = viewport;  // held by the pane before the next allocation can fail
  Node* first = NewLine();
  viewport->TopLine = first;
  viewport->CL = first;
  Head[pane] = first;
  CP[pane] = first;
  return 0;
}

int CloseHelpFile() {
  CloseTextFile(HelpFilePtr);
  HelpFilePtr = nullptr;
  CloseTextFile(EditFile[1]);
  EditFile[1] = nullptr;
  ReleasePane(1);
  ReleaseTitle();
  return 0;
}

void ResetPanes() {
  CloseTextFile(EditFile[0]);
  CloseHelpFile();
  ReleasePane(0);
  WinNo = 0;
  EditFile = {};
  TotalCount = {};
  HelpFileMaxNo = 0;
  FileLineNo = 0;
  EditFilename.fill('\0');
}
