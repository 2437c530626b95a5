// The pane state, the memory that each pane owns, and the creation and
// release of a pane.
//
// A pane's lines, and the text kept for lines that cannot be read where they
// lie, are carved from blocks of memory that the pane owns: lines from a
// block's front, text from its back. A line costs its three pointers, its
// kept text its characters and next to nothing more, and releasing the help
// pane is releasing its few blocks. Pane 0's blocks live to the end of the
// run.
#include <algorithm>
#include <new>

#include "pc/pc.h"
#include "text/text.h"

std::int16_t WinNo = 0;
std::array<Pane, 2> Panes{};
std::int32_t HelpFileMaxNo = 0;
std::int32_t FileLineNo = 0;
TextFile* HelpFilePtr = nullptr;
std::array<char, 78> EditFilename{};
char* TextTitleBuf = nullptr;

// A block's record, followed in the same memory by `capacity` bytes: lines
// from the front, kept text down from the back but never in the last
// kPieceSpan bytes (the rule of LineText, text.h).
struct LineBlock {
  LineBlock* older;       // the block carved out before this one; null in the first
  std::int32_t lines;     // lines handed out from the front
  std::int32_t text_at;   // the first byte of the text kept, counted from the front
  std::int32_t capacity;  // bytes after the record
  std::int32_t held;      // bytes this block and the older ones hold, at most INT32_MAX
};
static_assert(sizeof(LineBlock) % alignof(Node) == 0);

namespace {

// Bytes per block, the platform's own sizes. A pane takes small blocks while
// it holds little, so that a short file holds little, and large ones once it
// holds as much as a large block, so that a long file takes its memory in a
// few large blocks and never waits with more than one of them unused.
constexpr std::int32_t kSmallBlockBytes = pc::kSizes.small_line_block_bytes;
constexpr std::int32_t kLargeBlockBytes = pc::kSizes.large_line_block_bytes;

char* BytesOf(LineBlock* block) { return reinterpret_cast<char*>(block + 1); }
Node* LinesOf(LineBlock* block) { return reinterpret_cast<Node*>(BytesOf(block)); }
std::int32_t FreeBytes(const LineBlock& block) {
  return block.text_at - block.lines * static_cast<std::int32_t>(sizeof(Node));
}

// Pane WinNo; pane 0 for any value but 1.
Pane& Current() { return Panes[WinNo == 1 ? 1 : 0]; }

void ReleaseLines(Pane& pane) {
  LineBlock* block = pane.newest_block;
  while (block != nullptr) {
    LineBlock* older = block->older;
    pc::Release(block);
    block = older;
  }
  pane.newest_block = nullptr;
  pc::UnmapFile(pane.file_bytes);
  pane.file_bytes = {nullptr, 0};
  pane.Head = nullptr;
  pane.CP = nullptr;
}

// Every line and the viewport of `pane`.
void ReleasePane(Pane& pane) {
  ReleaseLines(pane);
  pc::Release(pane.CW);
  pane.CW = nullptr;
}

void ReleaseTitle() {
  pc::Release(TextTitleBuf);
  TextTitleBuf = nullptr;
}

// The newest block of the current pane, with at least `bytes` free.
LineBlock& BlockWith(std::int32_t bytes) {
  LineBlock*& block = Current().newest_block;
  if (block != nullptr && FreeBytes(*block) >= bytes) return *block;
  const std::int32_t capacity =
      block == nullptr || block->held < kLargeBlockBytes ? kSmallBlockBytes : kLargeBlockBytes;
  // The large blocks of a long file come from the platform's own call for
  // them, which prepares the next one beside the load.
  const bool large = kLargeBlockBytes > kSmallBlockBytes && capacity == kLargeBlockBytes;
  const std::size_t size = sizeof(LineBlock) + static_cast<std::size_t>(capacity);
  void* memory = large ? pc::AllocateLineBlock(size) : pc::Allocate(size);
  if (memory == nullptr) QuitOutOfMemory();
  const std::int32_t older_held = block == nullptr ? 0 : block->held;
  const std::int32_t held = older_held < INT32_MAX - capacity ? older_held + capacity : INT32_MAX;
  block = ::new (memory) LineBlock{block, 0, capacity - kPieceSpan, capacity, held};
  // What a piece's reading may look at past the last text kept.
  std::fill_n(BytesOf(block) + block->text_at, kPieceSpan, '\0');
  return *block;
}

}  // namespace

Node* NewLine() {
  LineBlock& block = BlockWith(sizeof(Node));
  return ::new (LinesOf(&block) + block.lines++) Node{nullptr, nullptr, nullptr};
}

Node* NewLines(std::int32_t wanted, std::int32_t& got) {
  LineBlock& block = BlockWith(sizeof(Node));
  got = std::clamp<std::int32_t>(FreeBytes(block) / static_cast<std::int32_t>(sizeof(Node)), 1,
                                 std::max<std::int32_t>(wanted, 1));
  Node* const first = LinesOf(&block) + block.lines;
  block.lines += got;
  return first;
}

void DropLines(Node* first, std::int32_t count) {
  LineBlock* block = Current().newest_block;
  if (block != nullptr && count > 0 && count <= block->lines &&
      LinesOf(block) + (block->lines - count) == first) {
    block->lines -= count;
  }
}

void DropLine(Node* line) {
  LineBlock* block = Current().newest_block;
  if (block != nullptr && block->lines > 0 && LinesOf(block) + (block->lines - 1) == line) {
    --block->lines;
  }
}

void KeepFileBytes(TextFile* file) {
  pc::FileBytes& held = Current().file_bytes;
  if (held.bytes != nullptr) return;  // lines of an earlier load read them
  held = TakeFileBytes(file);
}

const char* KeepPiece(std::span<const char, kRowChars> piece, std::int32_t length) {
  length = std::clamp<std::int32_t>(length, 0, kPieceChars);
  // A piece that its LF or its 77th character does not end gets a 1Ah.
  const bool ended =
      length == kPieceChars || (length > 0 && piece[static_cast<std::size_t>(length - 1)] == '\n');
  const std::int32_t bytes = ended ? length : length + 1;
  LineBlock& block = BlockWith(bytes);
  block.text_at -= bytes;
  char* const text = BytesOf(&block) + block.text_at;
  std::copy_n(piece.begin(), length, text);
  if (!ended) text[length] = '\x1A';
  return text;
}

int LocTextBuf(Twin* WinX) {
  if (WinNo != 0 && WinNo != 1) return 0;
  Pane& pane = Current();
  ReleasePane(pane);
  void* memory = pc::Allocate(sizeof(Window));
  if (memory == nullptr) QuitOutOfMemory();
  Window* viewport = ::new (memory) Window{WinX->StartX, WinX->EndX, WinX->StartY,
                                           WinX->EndY,   WinX->StartX, WinX->StartY,
                                           0,            nullptr,      nullptr,
                                           WinX->StartY};
  pane.CW = viewport;  // held by the pane before the next allocation can fail
  Node* first = NewLine();
  viewport->TopLine = first;
  viewport->CL = first;
  pane.Head = first;
  pane.CP = first;
  return 0;
}

int CloseHelpFile() {
  CloseTextFile(HelpFilePtr);
  HelpFilePtr = nullptr;
  CloseTextFile(Panes[1].EditFile);
  Panes[1].EditFile = nullptr;
  ReleasePane(Panes[1]);
  ReleaseTitle();
  return 0;
}

void ResetPanes() {
  CloseTextFile(Panes[0].EditFile);
  CloseHelpFile();
  ReleasePane(Panes[0]);
  WinNo = 0;
  Panes = {};
  HelpFileMaxNo = 0;
  FileLineNo = 0;
  EditFilename.fill('\0');
}
