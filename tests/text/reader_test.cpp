#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/machine.h"
#include "text/text.h"

namespace {

// Every piece of `bytes`, read as the loader reads a data file.
std::vector<std::string> Pieces(const std::string& bytes) {
  test::Diskette disk;
  disk.Write("FILE.TXT", bytes);
  TextFile* file = OpenTextStream("FILE.TXT");
  EXPECT_NE(file, nullptr);
  std::vector<std::string> pieces;
  std::array<char, kRowChars> buffer{};
  while (ReadPiece(file, buffer) > 0) pieces.emplace_back(buffer.data());
  CloseTextFile(file);
  return pieces;
}

std::string Repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

struct ReadingCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> pieces;
  friend void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.what; }
};

class Reading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(Reading, GivesItsPieces) { EXPECT_EQ(Pieces(GetParam().bytes), GetParam().pieces); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Reading,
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
                    {"\t\x80\xB1\xFF\x01x\n"}}));

// The end-of-file condition turns true only on a read that finds nothing,
// and that read leaves the buffer as it was.
TEST(ReadingEnd, ComesWithTheReadThatFindsNothing) {
  test::Diskette disk;
  disk.Write("FILE.TXT", "one\ntwo");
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
  EXPECT_EQ(Pieces(bytes + "\x1A" "after"), expected);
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
      EXPECT_EQ(Pieces(bytes), expected) << "the byte at " << at << ", tail " << tail_text.size();
    }
  }
}

TEST(ReadingOpen, MissingFileGivesNoStream) {
  test::Diskette disk;
  EXPECT_EQ(OpenTextStream("NONE.TXT"), nullptr);
  EXPECT_TRUE(AtEndOfFile(nullptr));
  CloseTextFile(nullptr);
}

}  // namespace
