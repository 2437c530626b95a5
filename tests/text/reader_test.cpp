#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "memory/memory.h"
#include "support/machine.h"
#include "text/text.h"

namespace {

// How a file is read: in blocks, or mapped whole and read by ReadPiece, or
// mapped and taken by TakePiece as the loader takes a line.
struct Way {
  const char* name;
  bool mapped;
  bool taken;
  friend void PrintTo(const Way& way, std::ostream* os) { *os << way.name; }
};
constexpr Way kInBlocks{"in blocks", false, false};
constexpr Way kMappedRead{"mapped, read", true, false};
constexpr Way kMappedTaken{"mapped, taken", true, true};
constexpr Way kWays[] = {kInBlocks, kMappedRead, kMappedTaken};

// The pieces of a mapped file as the loader takes them: each read where it
// lies (PieceAt) once the stream is closed, as a pane's lines read it, or as
// copied; which were copied; whether every piece left in place lies in the
// file's bytes.
struct Taken {
  std::vector<std::string> pieces;
  std::vector<bool> copied;
  bool in_the_file = true;
};

Taken TakePieces(TextFile* file) {
  const pc::FileBytes mapped = TakeFileBytes(file);
  Taken taken;
  std::vector<const char*> places;
  std::array<char, kRowChars> buffer{};
  const char* at = nullptr;
  for (std::int32_t count; (count = TakePiece(file, buffer, at)) > 0;) {
    places.push_back(at);
    const auto length = static_cast<std::size_t>(at != nullptr ? 0 : count);
    taken.pieces.emplace_back(buffer.data(), length);
    taken.copied.push_back(at == nullptr);
  }
  CloseTextFile(file);
  const auto* const bytes = reinterpret_cast<const char*>(mapped.bytes);
  for (std::size_t k = 0; k < places.size(); ++k) {
    if (places[k] == nullptr) continue;
    const std::int32_t count = PieceAt(places[k], buffer);
    taken.pieces[k].assign(buffer.data(), static_cast<std::size_t>(count));
    taken.in_the_file = taken.in_the_file && bytes != nullptr && places[k] >= bytes &&
                        places[k] < bytes + mapped.size;
  }
  pc::UnmapFile(mapped);
  return taken;
}

// Every piece of `bytes`, read as the loader reads a data file.
Taken Read(const std::string& bytes, Way way) {
  test::Diskette disk;
  disk.Write("FILE.TXT", bytes);
  const test::FileMapping mapping(way.mapped);
  TextFile* file = OpenTextStream("FILE.TXT");
  EXPECT_NE(file, nullptr);
  if (way.taken) return TakePieces(file);
  Taken read;
  std::array<char, kRowChars> buffer{};
  for (std::int32_t count; (count = ReadPiece(file, buffer)) > 0;) {
    read.pieces.emplace_back(buffer.data(), static_cast<std::size_t>(count));
  }
  CloseTextFile(file);
  return read;
}

std::vector<std::string> Pieces(const std::string& bytes, Way way = kInBlocks) {
  return Read(bytes, way).pieces;
}

std::string Repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

struct ReadingCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> pieces;
  friend void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.what; }
};

class Reading : public ::testing::TestWithParam<std::tuple<ReadingCase, Way>> {};

TEST_P(Reading, GivesItsPieces) {
  const auto& [file, way] = GetParam();
  EXPECT_EQ(Pieces(file.bytes, way), file.pieces);
}

// Mapped, a line's text is read again from where it lies, up to kPieceSpan
// bytes of it: CR bytes and a 1Ah around that span and the file's end.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reading,
    ::testing::Combine(
    ::testing::Values(
        ReadingCase{"CR LF reads as LF", "one\r\ntwo\r\n", {"one\n", "two\n"}},
        ReadingCase{"a lone CR inside a line vanishes", "ab\rcd\n", {"abcd\n"}},
        ReadingCase{"CR bytes anywhere vanish", "\r\ra\r\r\nb\r", {"a\n", "b"}},
        ReadingCase{"1Ah in the middle ends the file", "one\nt\x1Awo\nthree\n", {"one\n", "t"}},
        ReadingCase{"1Ah after CR LF keeps the last line", "one\r\ntwo\r\n\x1A", {"one\n", "two\n"}},
        ReadingCase{"1Ah first: an empty file", "\x1A" "one\n", {}},
        ReadingCase{"76 characters and LF: one piece", Repeat('a', 76) + "\n", {Repeat('a', 76) + "\n"}},
        ReadingCase{"77 characters: a piece and then its LF", Repeat('b', 77) + "\n",
                    {Repeat('b', 77), "\n"}},
        ReadingCase{"78 characters: two pieces", Repeat('c', 78) + "\n", {Repeat('c', 77), "c\n"}},
        ReadingCase{"153 characters: two full pieces", Repeat('d', 153) + "\n",
                    {Repeat('d', 77), Repeat('d', 76) + "\n"}},
        ReadingCase{"154 characters: a third piece", Repeat('e', 154) + "\n",
                    {Repeat('e', 77), Repeat('e', 77), "\n"}},
        ReadingCase{"77 characters and CR LF", Repeat('f', 77) + "\r\n", {Repeat('f', 77), "\n"}},
        ReadingCase{"a last line without LF is kept", "one\ntwo", {"one\n", "two"}},
        ReadingCase{"empty lines", "\n\r\n\n", {"\n", "\n", "\n"}},
        ReadingCase{"an empty file", "", {}},
        ReadingCase{"tabs and bytes 80h to FFh unchanged", "\t\x80\xB1\xFF\x01x\n",
                    {"\t\x80\xB1\xFF\x01x\n"}},
        ReadingCase{"NUL bytes are characters", std::string("a\0b\r\n\0\n\0", 8),
                    {std::string("a\0b\n", 4), std::string("\0\n", 2), std::string(1, '\0')}},
        ReadingCase{"76 characters and CR LF", Repeat('g', 76) + "\r\n", {Repeat('g', 76) + "\n"}},
        ReadingCase{"CR LF split by a lone CR", "a\r\r\nb\n", {"a\n", "b\n"}},
        ReadingCase{"a lone CR last", "one\ntwo\r", {"one\n", "two"}},
        ReadingCase{"1Ah after a CR", "one\ntwo\r\x1A" "after\n", {"one\n", "two"}},
        ReadingCase{"CR bytes up to 80 in all", "\r\r\r" + Repeat('h', 76) + "\n",
                    {Repeat('h', 76) + "\n"}},
        ReadingCase{"CR bytes past 80 in all", "\r\r\r\r" + Repeat('i', 76) + "\n",
                    {Repeat('i', 76) + "\n"}},
        ReadingCase{"77 characters among CR bytes", "\r\r\r" + Repeat('j', 77) + "\r\n",
                    {Repeat('j', 77), "\n"}},
        ReadingCase{"a long run of CR bytes inside a line", "ab" + Repeat('\r', 300) + "cd\nx\n",
                    {"abcd\n", "x\n"}},
        ReadingCase{"a file of only CR bytes", Repeat('\r', 5000), {}},
        ReadingCase{"a last line of 77 characters", "one\n" + Repeat('k', 77),
                    {"one\n", Repeat('k', 77)}}),
    ::testing::ValuesIn(kWays)));

// The end-of-file condition turns true only on a read that finds nothing,
// and that read leaves the buffer as it was.
class ReadingEnd : public ::testing::TestWithParam<bool> {};

TEST_P(ReadingEnd, ComesWithTheReadThatFindsNothing) {
  test::Diskette disk;
  disk.Write("FILE.TXT", "one\ntwo");
  const test::FileMapping mapping(GetParam());
  TextFile* file = OpenTextStream("FILE.TXT");
  ASSERT_NE(file, nullptr);
  std::array<char, kRowChars> buffer{};
  EXPECT_EQ(ReadPiece(file, buffer), 4);
  EXPECT_FALSE(AtEndOfFile(file));
  EXPECT_EQ(ReadPiece(file, buffer), 3);
  EXPECT_STREQ(buffer.data(), "two");
  EXPECT_FALSE(AtEndOfFile(file));
  buffer[5] = 'x';
  EXPECT_EQ(ReadPiece(file, buffer), 0);
  EXPECT_TRUE(AtEndOfFile(file));
  EXPECT_STREQ(buffer.data(), "two");
  EXPECT_EQ(buffer[5], 'x');
  EXPECT_EQ(ReadPiece(file, buffer), 0);
  CloseTextFile(file);
}

INSTANTIATE_TEST_SUITE_P(InBlocksAndMapped, ReadingEnd, ::testing::Bool());

// Lines of every length from 0 to 200 with CR LF, so that CR LF pairs, 1Ah
// and piece ends fall on every place of the reader's chunks (256 KiB; the
// 40 rounds make 820 KB).
TEST(ReadingLongFile, GivesEveryLineAcrossChunks) {
  std::string bytes;
  std::vector<std::string> expected;
  for (int round = 0; round < 40; ++round) {
    for (int length = 0; length <= 200; ++length) {
      const std::string line = Repeat(static_cast<char>('A' + length % 26), length);
      bytes += line + "\r\n";
      std::size_t at = 0;
      for (; line.size() - at >= 77; at += 77) expected.emplace_back(std::string_view(line).substr(at, 77));
      expected.push_back(line.substr(at) + "\n");
    }
  }
  for (const Way& way : kWays) EXPECT_EQ(Pieces(bytes + "\x1A" "after", way), expected) << way.name;
}

// A run of CR bytes makes no piece, however long: the signals are still
// acted on (LoadProgress) before every block's worth of it.
TEST(ReadingLongFile, ARunOfCRsActsOnSignalsAtEveryBlock) {
  const std::string bytes = Repeat('\r', 3 * kReaderBlockBytes + 5) + "x\n";
  for (const Way& way : kWays) {
    std::int32_t calls = 0;
    pc::memory::OnLoadProgress([&](std::int32_t) { ++calls; });
    EXPECT_EQ(Pieces(bytes, way), std::vector<std::string>{"x\n"}) << way.name;
    pc::memory::OnLoadProgress(nullptr);
    EXPECT_GE(calls, 4) << way.name;
  }
}

// Another program cuts the file short while it is read: the read ends at
// the file's new end, with no line that is not there.
TEST(ReadingCutShort, EndsAtTheFilesNewEnd) {
  constexpr int kLines = 3 * kReaderBlockBytes / 12;
  constexpr int kKept = kReaderBlockBytes / 12 + 1000;
  std::string bytes;
  for (int k = 0; k < kLines; ++k) bytes += "line " + std::to_string(1000000 + k).substr(1) + "\n";
  for (const Way& way : kWays) {
    test::Diskette disk;
    disk.Write("FILE.TXT", bytes);
    const test::FileMapping mapping(way.mapped);
    TextFile* file = OpenTextStream("FILE.TXT");
    ASSERT_NE(file, nullptr);
    const pc::FileBytes mapped = way.taken ? TakeFileBytes(file) : pc::FileBytes{nullptr, 0};
    std::array<char, kRowChars> buffer{};
    const char* at = nullptr;
    const auto next = [&] { return way.taken ? TakePiece(file, buffer, at) : ReadPiece(file, buffer); };
    int pieces = 0;
    for (; pieces < 10 && next() > 0; ++pieces) {}
    ASSERT_EQ(truncate("FILE.TXT", 12 * kKept), 0);
    while (next() > 0) ++pieces;
    CloseTextFile(file);
    pc::UnmapFile(mapped);
    EXPECT_EQ(pieces, kKept) << way.name;
  }
}

// A CR, an LF or a 1Ah on each side of the first block's end (256 KiB):
// lines of 9 characters and an LF put the byte anywhere.
TEST(ReadingLongFile, TheBlockEndSplitsNothing) {
  constexpr int kBlock = 256 * 1024;
  for (int at = kBlock - 3; at <= kBlock + 2; ++at) {
    for (const char* tail : {"\r\nlast\n", "\nlast\n", "\x1A" "after\n", "\r\r\n\r"}) {
      std::string bytes;
      std::vector<std::string> expected;
      for (; static_cast<int>(bytes.size()) + 10 <= at; bytes += "123456789\n") {
        expected.push_back("123456789\n");
      }
      const std::string rest = Repeat('x', at - static_cast<int>(bytes.size()));
      bytes += rest + tail;
      const std::string tail_text = tail;
      if (tail_text[0] == '\x1A') {
        if (!rest.empty()) expected.push_back(rest);
      } else if (tail_text == "\r\r\n\r") {
        expected.push_back(rest + "\n");
      } else {
        expected.push_back(rest + "\n");
        expected.push_back("last\n");
      }
      for (const Way& way : kWays) {
        EXPECT_EQ(Pieces(bytes, way), expected)
            << way.name << ": the byte at " << at << ", tail " << tail_text.size();
      }
    }
  }
}

// From a mapped file the common pieces stay where they lie; a piece that
// the file's end cuts short, or that spans more than kPieceSpan bytes, is
// copied.
struct PlaceCase {
  const char* what;
  std::string bytes;
  std::vector<bool> copied;
  friend void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }
};

class MappedPieces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(MappedPieces, StayWhereTheyLieOrAreCopied) {
  const Taken taken = Read(GetParam().bytes, kMappedTaken);
  EXPECT_EQ(taken.copied, GetParam().copied);
  EXPECT_TRUE(taken.in_the_file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MappedPieces,
    ::testing::Values(
        PlaceCase{"LF and CR LF lines, the last one too", "one\ntwo\r\n", {false, false}},
        PlaceCase{"a lone CR inside a line", "ab\rcd\n", {false}},
        PlaceCase{"77 characters, then the LF", Repeat('a', 77) + "\r\n", {false, false}},
        PlaceCase{"80 bytes with the CR bytes", "\r\r\r" + Repeat('b', 76) + "\n", {false}},
        PlaceCase{"81 bytes with the CR bytes", "\r\r\r\r" + Repeat('c', 76) + "\n", {true}},
        PlaceCase{"a line of 79 characters: its front of 77, then the rest",
                  Repeat('e', 79) + "\r\n", {false, false}},
        PlaceCase{"a longer line with a CR in its front", "ab\r" + Repeat('f', 80) + "\n",
                  {false, false}},
        PlaceCase{"a 1Ah ends the piece", "one\nt\x1A" "after\n", {false, false}},
        PlaceCase{"a last line without LF", "one\nlast", {false, true}},
        PlaceCase{"a last line of 77 characters", Repeat('d', 77), {false}},
        PlaceCase{"a lone CR last", "one\ntwo\r", {false, true}}));

TEST(ReadingOpen, MissingFileGivesNoStream) {
  test::Diskette disk;
  EXPECT_EQ(OpenTextStream("NONE.TXT"), nullptr);
  EXPECT_TRUE(AtEndOfFile(nullptr));
  CloseTextFile(nullptr);
}

}  // namespace
