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

// Bytes per block, the platform's own sizes. A pane takes small blocks while
// it holds little, so that a short file holds little, and large ones once it
// holds as much as a large block, so that a long file takes its memory in a
// few large blocks and never waits with more than one of them unused.
constexpr std::int32_t kSmallBlockBytes = pc::kSizes.small_line_block_bytes;
constexpr std::int32_t kLargeBlockBytes = pc::kSizes.large_line_block_bytes;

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

char* BytesOf(LineBlock* block) { return reinterpret_cast<char*>(block + 1); }
Node* LinesOf(LineBlock* block) { return reinterpret_cast<Node*>(BytesOf(block)); }
std::int32_t FreeBytes(const LineBlock& block) {
  return block.text_at - block.lines * static_cast<std::int32_t>(sizeof(Node));
}

// The newest block of each pane; the older ones hang behind it.
std::array<LineBlock*, 2> newest_block{};
// The bytes of the file each pane was loaded from, where it was mapped.
std::array<pc::FileBytes, 2> file_bytes{};

std::size_t Pane() { return WinNo == 1 ? 1 : 0; }

void ReleaseLines(std::size_t pane) {
  LineBlock* block = newest_block[pane];
  while (block != nullptr) {
    LineBlock* older = block->older;
    pc::Release(block);
    block = older;
  }
  newest_block[pane] = nullptr;
  pc::UnmapFile(file_bytes[pane]);
  file_bytes[pane] = {nullptr, 0};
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

// The newest block of the current pane, with at least `bytes` free.
LineBlock& BlockWith(std::int32_t bytes) {
  LineBlock*& block = newest_block[Pane()];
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

void DropLine(Node* line) {
  LineBlock* block = newest_block[Pane()];
  if (block != nullptr && block->lines > 0 && LinesOf(block) + (block->lines - 1) == line) {
    --block->lines;
  }
}

void KeepFileBytes(TextFile* file) {
  pc::FileBytes& held = file_bytes[Pane()];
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
