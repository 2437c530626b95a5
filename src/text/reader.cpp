// The text-mode reader: a data file taken in large chunks through the
// platform and handed out in pieces, CR bytes dropped, 1Ah ending the file.
#include <algorithm>
#include <array>
#include <cstdint>

#include "pc/pc.h"
#include "text/text.h"

namespace {

constexpr std::uint8_t kLF = 0x0A;
constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kEndOfText = 0x1A;

// Bytes taken from the platform at a time. The DOS program's data, heap and
// stack share one 64 KiB segment: there the three streams take 1.5 KiB.
#if __STDC_HOSTED__
constexpr std::int32_t kChunkBytes = 16 * 1024;
#else
constexpr std::int32_t kChunkBytes = 512;
#endif

}  // namespace

struct TextFile {
  bool open;        // the record is in use
  bool drained;     // the platform gave its last byte, or a 1Ah was met
  bool ended;       // the end-of-file condition: a read found no character
  pc::File file;    // the platform's file
  std::int32_t next;    // the next unread byte of chunk
  std::int32_t filled;  // bytes of chunk that hold data
  std::array<std::uint8_t, kChunkBytes> chunk;
};

namespace {

// Three streams are ever open together: MAINMENU.TXT, FILEPATH.LST and the
// help file.
std::array<TextFile, 3> streams{};

// True when chunk holds unread bytes, fetching the next chunk if need be.
bool Fill(TextFile& stream) {
  if (stream.next < stream.filled) return true;
  if (stream.drained) return false;
  const std::int32_t got = pc::ReadFile(stream.file, stream.chunk.data(), kChunkBytes);
  stream.next = 0;
  stream.filled = got > 0 ? got : 0;
  if (stream.filled == 0) stream.drained = true;
  return stream.filled > 0;
}

}  // namespace

TextFile* OpenTextStream(const char* name) {
  for (TextFile& stream : streams) {
    if (stream.open) continue;
    const pc::File file = pc::OpenFile(name);
    if (file == pc::kNoFile) return nullptr;
    stream.open = true;
    stream.drained = false;
    stream.ended = false;
    stream.file = file;
    stream.next = 0;
    stream.filled = 0;
    return &stream;
  }
  return nullptr;
}

std::int32_t ReadPiece(TextFile* file, std::span<char, kRowChars> buffer) {
  if (file == nullptr || file->ended) return 0;
  TextFile& stream = *file;
  std::int32_t count = 0;
  bool piece_ended = false;
  while (!piece_ended && count < kPieceChars && Fill(stream)) {
    // This chunk's bytes, no more than the piece can still take.
    const std::uint8_t* byte = stream.chunk.data() + stream.next;
    const std::uint8_t* const end =
        byte + std::min(stream.filled - stream.next, kPieceChars - count);
    for (; byte != end && !piece_ended; ++byte) {
      if (*byte == kCR) continue;
      if (*byte == kEndOfText) break;
      buffer[static_cast<std::size_t>(count++)] = static_cast<char>(*byte);
      piece_ended = *byte == kLF;
    }
    stream.next = static_cast<std::int32_t>(byte - stream.chunk.data());
    if (byte != end && *byte == kEndOfText) {  // nothing after it is ever read
      stream.drained = true;
      stream.next = stream.filled = 0;
      break;
    }
  }
  if (count == 0) {
    stream.ended = true;
    return 0;
  }
  buffer[static_cast<std::size_t>(count)] = '\0';
  return count;
}

bool AtEndOfFile(const TextFile* file) { return file == nullptr || file->ended; }

void CloseTextFile(TextFile* file) {
  if (file == nullptr || !file->open) return;
  pc::CloseFile(file->file);
  file->open = false;
  file->file = pc::kNoFile;
}
