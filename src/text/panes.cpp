// The pane state, the memory that each pane owns, and the creation and
// release of a pane.
//
// A pane's lines are carved from blocks of many lines that the pane owns:
// a line costs its 96 bytes and little more, and releasing the help pane is
// releasing its few blocks. Pane 0's blocks live to the end of the run.
#include <new>

#include "app/app.h"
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

// Lines per block: a hosted block is 12 KiB, a DOS one (the data, the heap
// and the stack share one 64 KiB segment there) about 1.4 KiB.
#if __STDC_HOSTED__
constexpr std::int32_t kLinesPerBlock = 128;
#else
constexpr std::int32_t kLinesPerBlock = 16;
#endif

struct LineBlock {
  LineBlock* older;   // the block carved out before this one; null in the first
  std::int32_t used;  // lines handed out from the front of `lines`
  std::array<Node, kLinesPerBlock> lines;
};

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
  if (block == nullptr || block->used == kLinesPerBlock) {
    void* memory = pc::Allocate(sizeof(LineBlock));
    if (memory == nullptr) QuitOutOfMemory();
    LineBlock* fresh = ::new (memory) LineBlock;
    fresh->older = block;
    fresh->used = 0;
    block = fresh;
  }
  Node* line = &block->lines[static_cast<std::size_t>(block->used++)];
  line->TextBody.fill(' ');
  line->TextBody[kRowChars] = '\0';  // rows read 78 characters; never more
  line->LLink = nullptr;
  line->RLink = nullptr;
  return line;
}

void DropLine(Node* line) {
  LineBlock* block = newest_block[Pane()];
  if (block != nullptr && block->used > 0 &&
      &block->lines[static_cast<std::size_t>(block->used - 1)] == line) {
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
