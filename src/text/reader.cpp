// The text-mode reader: a data file taken whole where the platform maps it,
// else in large blocks, and handed out in pieces, CR bytes dropped, 1Ah
// ending the file.
//
// A piece is found by one search of the platform's for the first LF, CR or
// 1Ah in the bytes it may take, and copied in one go, or, from a mapped
// file, left where it lies.
#include <algorithm>
#include <array>
#include <cstdint>

#include "pc/pc.h"
#include "text/text.h"

namespace {

constexpr std::uint8_t kLF = pc::kLineFeed;
constexpr std::uint8_t kCR = pc::kCarriageReturn;
constexpr std::uint8_t kEndOfText = pc::kEndOfText;

constexpr std::int32_t kChunkBytes = kReaderBlockBytes;

// Whether the platform may map files; where it never does, the code that
// reads mapped files is left out.
constexpr bool kMapping = pc::kSizes.maps_files;

// What a piece took of the bytes given to it.
struct Scan {
  std::int32_t taken;  // bytes used, CR bytes included
  std::int32_t count;  // characters of the piece so far
  bool ended;          // by its LF or its 77th character, so complete
  bool end_of_text;    // a 1Ah was met: nothing after it is ever read
};

// Goes on with a piece that holds `count` characters over the bytes
// [from, to), copying its characters into `out` unless it is null. The
// search may read up to `bound`.
Scan ScanPiece(const std::uint8_t* from, const std::uint8_t* to, const std::uint8_t* bound,
               char* out, std::int32_t count) {
  const std::uint8_t* next = from;
  while (count < kPieceChars && next < to) {
    const std::uint8_t* const limit =
        next + std::min<std::ptrdiff_t>(to - next, kPieceChars - count);
    const std::uint8_t* const special = pc::FindLineBreak(next, limit, bound);
    if (out != nullptr) {
      std::copy(reinterpret_cast<const char*>(next), reinterpret_cast<const char*>(special),
                out + count);
    }
    count += static_cast<std::int32_t>(special - next);
    next = special;
    if (special == limit) continue;
    const auto taken = [&] { return static_cast<std::int32_t>(next - from); };
    if (*special == kEndOfText) return {taken(), count, false, true};
    ++next;  // a CR is dropped; an LF ends the piece
    if (*special == kLF) {
      if (out != nullptr) out[count] = static_cast<char>(kLF);
      return {taken(), count + 1, true, false};
    }
  }
  return {static_cast<std::int32_t>(next - from), count, count == kPieceChars, false};
}

}  // namespace

struct TextFile {
  bool open;        // the record is in use
  bool drained;     // the platform gave its last byte, or a 1Ah was met
  bool ended;       // the end-of-file condition: a read found no character
  pc::File file;    // the platform's file
  std::int32_t blocks;  // blocks asked of the platform (or read of a mapped file) so far
  pc::FileBytes mapped;  // the whole file, where the platform maps it
  bool owns_mapping;     // mapped is released with the stream
  std::int32_t next;    // the next unread byte of chunk, or of a mapped file
  std::int32_t filled;  // bytes of chunk that hold data
  std::int32_t progress_at;  // a mapped file: LoadProgress is due when next reaches it
  std::array<std::uint8_t, kChunkBytes> chunk;
};

namespace {

// Three streams are ever open together: MAINMENU.TXT, FILEPATH.LST and the
// help file.
std::array<TextFile, 3> streams{};

// True when chunk holds unread bytes, fetching the next block if need be.
bool Fill(TextFile& stream) {
  if (stream.next < stream.filled) return true;
  if (stream.drained) return false;
  pc::LoadProgress(stream.blocks++);
  const std::int32_t got = pc::ReadFile(stream.file, stream.chunk.data(), kChunkBytes);
  stream.next = 0;
  stream.filled = got > 0 ? got : 0;
  if (stream.filled == 0) stream.drained = true;
  return stream.filled > 0;
}

// The next piece from the blocks of a file that is read, into `out`.
Scan ReadBlocks(TextFile& stream, char* out) {
  Scan piece{0, 0, false, false};
  while (!piece.ended && Fill(stream)) {
    const std::uint8_t* const data = stream.chunk.data();
    piece = ScanPiece(data + stream.next, data + stream.filled, data + stream.chunk.size(), out,
                      piece.count);
    stream.next += piece.taken;
    if (piece.end_of_text) {
      stream.drained = true;
      stream.next = stream.filled = 0;
      break;
    }
  }
  return piece;
}

// Where the call of Progress after one at `next` falls: a block on, short of
// the largest size a mapped file can have, counted wide so that an offset in
// the last block cannot overflow.
constexpr std::int32_t ProgressDue(std::int32_t next) {
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{next} + kChunkBytes, INT32_MAX));
}
// Constant evaluation rejects an overflow: these fail to compile should the
// sum ever be counted in 32 bits.
static_assert(ProgressDue(0) == kChunkBytes);
static_assert(ProgressDue(INT32_MAX - kChunkBytes) == INT32_MAX);
static_assert(ProgressDue(INT32_MAX - 1) == INT32_MAX);

// Before each kChunkBytes of a mapped file, as before each block read,
// however the pieces fall (a run of CR bytes makes no piece of its own): the
// signals are acted on, and a file cut short since ends at its new end.
void Progress(TextFile& stream) {
  if (stream.next < stream.progress_at) return;
  pc::LoadProgress(stream.blocks++);
  stream.mapped.size = std::max(stream.next, pc::MappedSize(stream.mapped, stream.file));
  stream.progress_at = ProgressDue(stream.next);
}

// The next piece of a mapped file where it lies, copied into `out` unless
// it is null; the stream moves past it. Scanned a chunk at a time, so that
// no piece runs past a call of Progress.
Scan ReadMapped(TextFile& stream, char* out) {
  const std::int32_t first = stream.next;
  Scan piece{0, 0, false, false};
  while (!stream.drained && !piece.ended) {
    Progress(stream);
    const std::uint8_t* const end = stream.mapped.bytes + stream.mapped.size;
    const std::uint8_t* const to =
        stream.mapped.bytes + std::min(stream.mapped.size, stream.progress_at);
    const Scan part = ScanPiece(stream.mapped.bytes + stream.next, to, end + pc::kFileSlack, out,
                                piece.count);
    stream.next += part.taken;
    piece = {stream.next - first, part.count, part.ended, part.end_of_text};
    if (part.end_of_text) stream.drained = true;
    if (to == end) break;
  }
  return piece;
}

// The common pieces of a mapped file, found by one search: a whole line
// ended by LF or CR LF before its 77th character, or 77 characters that
// hold no line break, the front of a longer line. 0 for any other piece.
std::int32_t QuickPiece(TextFile& stream, const char*& at) {
  if (stream.drained) return 0;
  Progress(stream);
  const std::uint8_t* const from = stream.mapped.bytes + stream.next;
  const std::uint8_t* const end = stream.mapped.bytes + stream.mapped.size;
  const std::uint8_t* const limit = from + std::min<std::ptrdiff_t>(end - from, kPieceChars);
  const std::uint8_t* const special = pc::FindLineBreak(from, limit, end + pc::kFileSlack);
  std::int32_t taken = 0;
  if (special < limit && *special == kLF) {
    taken = static_cast<std::int32_t>(special - from) + 1;
  } else if (special < limit && *special == kCR && special + 1 < end && special[1] == kLF) {
    taken = static_cast<std::int32_t>(special - from) + 2;
  } else if (special == limit && limit - from == kPieceChars) {
    at = reinterpret_cast<const char*>(from);
    stream.next += kPieceChars;
    return kPieceChars;
  } else {
    return 0;
  }
  at = reinterpret_cast<const char*>(from);
  stream.next += taken;
  return static_cast<std::int32_t>(special - from) + 1;
}

// The common pieces of a mapped file from `next` on, as QuickPiece takes
// them one by one, into the lines [line, last), linked after `previous`
// (TakePieces): one search for each line break, which serves every
// 77-character piece of a long line before it. Stops at the first other
// piece (the stream then stands at it) and returns how many lines it filled.
std::int32_t QuickPieces(TextFile& stream, Node* const line, Node* const last, Node* previous) {
  const std::uint8_t* const bytes = stream.mapped.bytes;
  std::int32_t next = stream.next;
  Node* filled = line;
  const std::uint8_t* found = nullptr;  // the next break, or the search's end
  while (filled != last) {
    if (next >= stream.progress_at) {
      stream.next = next;
      Progress(stream);
      found = nullptr;
    }
    const std::uint8_t* const from = bytes + next;
    const std::uint8_t* const end = bytes + stream.mapped.size;
    if (found == nullptr) {
      // No piece that starts before the next call of Progress reads past
      // this: searched no further, a file cut short is seen there.
      const std::uint8_t* const to =
          bytes + std::min<std::int64_t>(stream.mapped.size,
                                         std::int64_t{stream.progress_at} + kPieceChars);
      found = pc::FindLineBreak(from, to, end + pc::kFileSlack);
    }
    const std::ptrdiff_t before = found - from;
    if (before >= kPieceChars) {
      next += kPieceChars;
    } else if (found == end) {
      break;  // the last line, which no LF ends
    } else if (*found == kLF) {
      next += static_cast<std::int32_t>(before) + 1;
      found = nullptr;
    } else if (*found == kCR && found + 1 < end && found[1] == kLF) {
      next += static_cast<std::int32_t>(before) + 2;
      found = nullptr;
    } else {
      break;
    }
    *filled = Node{reinterpret_cast<const char*>(from), previous, filled + 1};
    previous = filled++;
  }
  stream.next = next;
  return static_cast<std::int32_t>(filled - line);
}

// The end of a read: the end-of-file condition when it found no character,
// else the piece's NUL.
std::int32_t Finish(TextFile& stream, std::int32_t count, std::span<char, kRowChars> buffer) {
  if (count == 0) {
    stream.ended = true;
    return 0;
  }
  buffer[static_cast<std::size_t>(count)] = '\0';
  return count;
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
    stream.blocks = 0;
    stream.mapped = pc::MapFile(file);
    stream.owns_mapping = true;
    stream.next = 0;
    stream.filled = 0;
    stream.progress_at = 0;
    return &stream;
  }
  return nullptr;
}

std::int32_t ReadPiece(TextFile* file, std::span<char, kRowChars> buffer) {
  if (file == nullptr || file->ended) return 0;
  TextFile& stream = *file;
  if (!kMapping || stream.mapped.bytes == nullptr) {
    return Finish(stream, ReadBlocks(stream, buffer.data()).count, buffer);
  }
  return Finish(stream, ReadMapped(stream, buffer.data()).count, buffer);
}

std::int32_t TakePiece(TextFile* file, std::span<char, kRowChars> buffer, const char*& at) {
  at = nullptr;
  if (file == nullptr || file->ended) return 0;
  TextFile& stream = *file;
  if (!kMapping || stream.mapped.bytes == nullptr) {
    return Finish(stream, ReadBlocks(stream, buffer.data()).count, buffer);
  }
  if (const std::int32_t count = QuickPiece(stream, at); count > 0) return count;
  const std::uint8_t* const from = stream.mapped.bytes + stream.next;
  const Scan piece = ReadMapped(stream, buffer.data());
  if ((piece.ended || piece.end_of_text) && piece.taken <= kPieceSpan && piece.count > 0) {
    at = reinterpret_cast<const char*>(from);
  }
  return Finish(stream, piece.count, buffer);
}

std::int32_t TakePieces(TextFile* file, std::span<Node> lines, Node* previous) {
  if (!kMapping || file == nullptr || file->ended || file->drained ||
      file->mapped.bytes == nullptr) {
    return 0;
  }
  return QuickPieces(*file, lines.data(), lines.data() + lines.size(), previous);
}

std::int32_t PieceAt(const char* text, std::span<char, kRowChars> buffer) {
  const auto* const from = reinterpret_cast<const std::uint8_t*>(text);
  const std::int32_t count =
      ScanPiece(from, from + kPieceSpan, from + kPieceSpan, buffer.data(), 0).count;
  buffer[static_cast<std::size_t>(count)] = '\0';
  return count;
}

bool AtEndOfFile(const TextFile* file) { return file == nullptr || file->ended; }

pc::FileBytes TakeFileBytes(TextFile* file) {
  if (file == nullptr || !file->open || !file->owns_mapping) return {nullptr, 0};
  file->owns_mapping = false;
  return file->mapped;
}

void CloseTextFile(TextFile* file) {
  if (file == nullptr || !file->open) return;
  if (file->owns_mapping) pc::UnmapFile(file->mapped);
  pc::CloseFile(file->file);
  file->open = false;
  file->file = pc::kNoFile;
  file->mapped = {nullptr, 0};
}
