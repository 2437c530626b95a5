// The text-mode reader on a file holding arbitrary bytes: every piece is at
// most 77 characters and NUL-terminated, holds no CR and no 1Ah, ends in its
// only LF unless it is 77 characters long or the file's last; the pieces
// together are the bytes before the first 1Ah with every CR dropped; the end
// comes once, after the last piece, and leaves the buffer as it was. The
// file mapped whole, the same pieces, whether copied or read where they lie.
// The input's first byte may put the rest across the reader's block end.
// Read in blocks from a host file (only those are read so); mapped, from
// memory.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz.h"
#include "support/machine.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::Diskette disk;  // the current directory while the run lasts
  if (size == 0) return 0;
  const std::string bytes =
      AcrossBlocks(data[0], std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  disk.Write("DATA.TXT", bytes);
  const std::string expected = TextOf(bytes);

  TextFile* file = OpenTextStream("DATA.TXT");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(!AtEndOfFile(file));
  std::string read;
  std::array<char, kRowChars> buffer;
  buffer.fill('\x55');
  bool must_end = false;  // the piece before was short and had no LF
  std::vector<std::string> pieces;
  for (;;) {
    const auto before = buffer;
    const std::int32_t count = ReadPiece(file, buffer);
    if (count == 0) {
      FUZZ_CHECK(buffer == before);
      FUZZ_CHECK(AtEndOfFile(file));
      break;
    }
    FUZZ_CHECK(!must_end);
    FUZZ_CHECK(count >= 1 && count <= kPieceChars);
    FUZZ_CHECK(!AtEndOfFile(file));  // a last line without LF is a line
    const auto piece_end = buffer.begin() + count;
    FUZZ_CHECK(*piece_end == '\0');
    FUZZ_CHECK(std::find(buffer.begin(), piece_end, '\r') == piece_end);
    FUZZ_CHECK(std::find(buffer.begin(), piece_end, '\x1A') == piece_end);
    const auto lf = std::find(buffer.begin(), piece_end, '\n');
    FUZZ_CHECK(lf == piece_end || lf == piece_end - 1);
    must_end = lf == piece_end && count < kPieceChars;
    read.append(buffer.begin(), piece_end);
    pieces.emplace_back(buffer.begin(), piece_end);
  }
  FUZZ_CHECK(read == expected);
  FUZZ_CHECK(ReadPiece(file, buffer) == 0 && AtEndOfFile(file));
  CloseTextFile(file);

  const InMemory held({{"DATA.TXT", bytes}});
  file = OpenTextStream("DATA.TXT");
  FUZZ_CHECK(file != nullptr);
  std::vector<const char*> places;  // where each piece lies, or null
  std::vector<std::string> taken;
  for (;;) {
    const char* at = nullptr;
    const std::int32_t count = TakePiece(file, buffer, at);
    if (count == 0) break;
    places.push_back(at);
    taken.emplace_back(at != nullptr ? std::string() : std::string(buffer.data(), count));
  }
  FUZZ_CHECK(AtEndOfFile(file) && places.size() == pieces.size());
  const pc::FileBytes bytes_kept = TakeFileBytes(file);
  CloseTextFile(file);  // the pieces in place stay readable
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (places[k] != nullptr) {
      const std::int32_t count = PieceAt(places[k], buffer);
      taken[k].assign(buffer.data(), static_cast<std::size_t>(count));
    }
    FUZZ_CHECK(taken[k] == pieces[k]);
  }
  pc::UnmapFile(bytes_kept);
  return 0;
}
