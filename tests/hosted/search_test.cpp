// The reader's search against a plain byte loop: every place of a line
// break, of a byte next to one in value and of none, with the search's end
// and the buffer's end anywhere near each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "hosted/hosted.h"
#include "pc/pc.h"

namespace {

// Each width of the search by name, and the one the program chose.
struct Width {
  const char* name;
  pc::hosted::LineBreakSearch search;
  bool runs_here;  // the processor and the build have it
  friend void PrintTo(const Width& width, std::ostream* os) { *os << width.name; }
};

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
constexpr bool kWide = true;
#else
constexpr bool kWide = false;
#endif

const Width kWidths[] = {
    {"avx2", pc::hosted::FindLineBreak32, kWide && pc::hosted::HasAvx2()},
    {"sse2", pc::hosted::FindLineBreak16, kWide},
    {"bytes", pc::hosted::FindLineBreakByBytes, true},
    {"chosen", pc::FindLineBreak, true},
};

class FindLineBreak : public ::testing::TestWithParam<Width> {
 protected:
  void SetUp() override {
    if (!GetParam().runs_here) GTEST_SKIP() << GetParam().name << " is not on this processor";
  }
};

bool LineBreak(std::uint8_t byte) { return byte == 0x0A || byte == 0x0D || byte == 0x1A; }

TEST_P(FindLineBreak, FindsWhatAByteLoopFinds) {
  const pc::hosted::LineBreakSearch search = GetParam().search;
  // Line breaks, and bytes one off from them, which must not count.
  const std::uint8_t kinds[] = {0x0A, 0x0D, 0x1A, 0x0B, 0x0C, 0x09, 0x19, 0x1B, 0x8A, 0x8D, 0x9A};
  for (std::size_t size = 0; size <= 100; ++size) {
    for (std::uint8_t kind : kinds) {
      for (std::size_t at = 0; at <= size; ++at) {  // `size`: nothing to find
        std::vector<std::uint8_t> buffer(size, 'x');
        if (at < size) buffer[at] = kind;
        const std::uint8_t* const from = buffer.data();
        const std::uint8_t* const bound = from + size;
        for (std::size_t to = 0; to <= size; ++to) {
          const std::uint8_t* const expected = std::find_if(from, from + to, LineBreak);
          ASSERT_EQ(search(from, from + to, bound), expected)
              << "size " << size << ", byte " << int{kind} << " at " << at << ", to " << to;
        }
      }
    }
  }
}

TEST_P(FindLineBreak, FindsTheFirstOfMany) {
  const pc::hosted::LineBreakSearch search = GetParam().search;
  std::vector<std::uint8_t> buffer(200, 'x');
  for (std::size_t k = 37; k < buffer.size(); k += 5) buffer[k] = k % 2 == 0 ? 0x0A : 0x0D;
  const std::uint8_t* const end = buffer.data() + buffer.size();
  for (std::size_t start = 0; start < 60; ++start) {
    const std::uint8_t* const from = buffer.data() + start;
    EXPECT_EQ(search(from, end, end), std::find_if(from, end, LineBreak));
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, FindLineBreak, ::testing::ValuesIn(kWidths),
                         [](const auto& width) { return std::string(width.param.name); });

}  // namespace
