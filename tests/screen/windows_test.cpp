#include <gtest/gtest.h>

#include <random>

#include "app/app.h"
#include "memory/memory.h"
#include "screen/screen.h"
#include "support/machine.h"
#include "text/text.h"

namespace {

using pc::memory::AttribAt;
using pc::memory::CharAt;

class Windows : public test::BackdropTest {};

// Opens a window of the test's own and releases its save area at the end of
// the scope, whatever happened in between.
class Opened {
 public:
  explicit Opened(Twin& w) : w_(w) { OpenTwin(&w_); }
  ~Opened() {
    if (w_.Active == 1) pc::Release(w_.Buffer);
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;

 private:
  Twin& w_;
};

Twin Box(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1,
         std::int16_t border, const char* header = "", const char* text = nullptr,
         std::int16_t length = 0) {
  return Twin{x0, y0, x1, y1, 0, 0, 0, border, 0, 0x3F, 0x07, 0x3B, header, text, length,
              nullptr};
}

// Every cell of the cell memory, the ones behind the screen included.
std::array<std::uint8_t, pc::kByteCount> Memory() { return pc::hosted::cells.video; }

TEST_F(Windows, OpeningAndClosingRestoresEveryCell) {
  std::mt19937 random(20261220);
  for (auto& byte : pc::hosted::cells.video) byte = static_cast<std::uint8_t>(random());
  const char text[] = "some text for the block";
  for (int round = 0; round < 500; ++round) {
    auto pick = [&](int low, int high) {
      return static_cast<std::int16_t>(std::uniform_int_distribution<int>(low, high)(random));
    };
    const std::int16_t x0 = pick(0, 24), y0 = pick(0, 79);
    Twin w = Box(x0, y0, pick(x0, 24), pick(y0, 79), pick(0, 1), round % 3 ? " Head " : "",
                 text, sizeof text);
    const auto before = Memory();
    OpenTwin(&w);
    CloseTwin(&w);
    ASSERT_EQ(Memory(), before) << "window " << w.StartX << "," << w.StartY << " to "
                                << w.EndX << "," << w.EndY;
  }
  EXPECT_EQ(pc::hosted::cells.outside_accesses, 0);
  EXPECT_EQ(pc::hosted::Heap().live_blocks, 0u);
}

TEST_F(Windows, NestedWindowsClosedInReverseOrderRestoreTheBackdrop) {
  const auto before = Memory();
  Twin outer = Box(2, 2, 20, 70, 1, " Outer ");
  Twin inner = Box(5, 10, 24, 79, 1, " Inner ");
  OpenTwin(&outer);
  OpenTwin(&inner);
  CloseTwin(&inner);
  CloseTwin(&outer);
  EXPECT_EQ(Memory(), before);
}

struct HeaderCase {
  std::int16_t width;
  const char* header;
  int left_cap;   // columns after StartY
  int right_cap;
};

TEST_F(Windows, HeadersAreCentredBetweenTheirCaps) {
  const HeaderCase cases[] = {
      {61, " Main Menu ", 24, 37},     // 11 characters
      {41, " Exit Warning ", 12, 28},  // 14 characters
      {20, "abc", 7, 12},              // odd leftover to the right
  };
  for (const auto& c : cases) {
    SetScreen();
    Twin w = Box(3, 5, 10, static_cast<std::int16_t>(5 + c.width - 1), 1, c.header);
    OpenTwin(&w);
    EXPECT_EQ(CharAt(3, 5 + c.left_cap), 0xB5) << c.header;
    EXPECT_EQ(CharAt(3, 5 + c.right_cap), 0xC6) << c.header;
    EXPECT_EQ(CharAt(3, 5 + c.right_cap - 1), 0x00) << c.header;  // the header's NUL
    EXPECT_EQ(test::RowText(3, 5 + c.left_cap + 1, c.right_cap - c.left_cap - 2),
              std::string(c.header));
    EXPECT_EQ(AttribAt(3, 5 + c.left_cap), 0x3B);
    CloseTwin(&w);
  }
}

TEST_F(Windows, AHeaderTooLongForItsWindowIsCutInsideTheTopEdge) {
  Twin w = Box(3, 10, 6, 19, 1, " a header far too long ");  // W = 10
  Opened opened(w);
  EXPECT_EQ(CharAt(3, 10), 0xC9);
  EXPECT_EQ(CharAt(3, 19), 0xBB);
  EXPECT_EQ(CharAt(3, 11), 0xB5);
  EXPECT_EQ(CharAt(3, 18), 0xC6);
  EXPECT_EQ(test::RowText(3, 12, 5), " a he");
}

TEST_F(Windows, FrameCornersEdgesAndShadow) {
  Twin w = Box(4, 10, 9, 30, 1);
  Opened opened(w);
  EXPECT_EQ(CharAt(4, 10), 0xC9);
  EXPECT_EQ(CharAt(4, 30), 0xBB);
  EXPECT_EQ(CharAt(9, 10), 0xC8);
  EXPECT_EQ(CharAt(9, 30), 0xBC);
  for (int y = 11; y < 30; ++y) {
    ASSERT_EQ(CharAt(4, y), 0xCD);  // an empty header: an unbroken top edge
    ASSERT_EQ(CharAt(9, y), 0xCD);
  }
  for (int x = 5; x < 9; ++x) {
    ASSERT_EQ(CharAt(x, 10), 0xBA);
    ASSERT_EQ(CharAt(x, 30), 0xBA);
    ASSERT_EQ(AttribAt(x, 10), 0x3B);
  }
  // The shadow shows the backdrop's characters in its own attribute.
  for (int y = 11; y <= 31; ++y) {
    ASSERT_EQ(CharAt(10, y), 0xB1);
    ASSERT_EQ(AttribAt(10, y), 0x07);
  }
  for (int x = 5; x <= 9; ++x) ASSERT_EQ(AttribAt(x, 31), 0x07);
  // The two corner cells of the covered area stay as they were.
  EXPECT_EQ(AttribAt(4, 31), 0x7E);
  EXPECT_EQ(AttribAt(10, 10), 0x7E);
}

TEST_F(Windows, WithoutBorderNeitherFrameNorHeaderButAShadow) {
  Twin w = Box(4, 10, 6, 30, 0, " Ignored ");
  Opened opened(w);
  for (int x = 4; x <= 6; ++x)
    for (int y = 10; y <= 30; ++y) ASSERT_EQ(CharAt(x, y), 0x00);
  EXPECT_EQ(AttribAt(7, 11), 0x07);
  EXPECT_EQ(AttribAt(5, 31), 0x07);
}

TEST_F(Windows, ATextBlockOneShortLeavesTheLastCellZero) {
  std::string text(79, 'T');
  Twin w = Box(24, 0, 24, 79, 0, "", text.c_str(), 80);
  Opened opened(w);
  EXPECT_EQ(test::RowText(24, 0, 79), text);
  EXPECT_EQ(CharAt(24, 79), 0x00);
}

TEST_F(Windows, ClearingKeepsTheFrameExceptInTheHelpPane) {
  Twin w = Box(4, 10, 9, 30, 1);
  Opened opened(w);
  WinNo = 0;
  ClsTextScreen(&w);
  EXPECT_EQ(CharAt(4, 10), 0xC9);
  EXPECT_EQ(CharAt(5, 11), 0x20);
  EXPECT_EQ(AttribAt(5, 11), 0x3F);
  WinNo = 1;
  ClsTextScreen(&w);
  EXPECT_EQ(CharAt(4, 10), 0x20);
  EXPECT_EQ(AttribAt(9, 30), 0x3F);
  WinNo = 0;
}

TEST_F(Windows, DrawingAnOpenWindowAgainLaysTheShadowOnWhatIsThere) {
  Twin w = Box(4, 10, 9, 30, 1);
  Opened opened(w);
  WriteChar(10, 15, 'S', 0x4F);
  SetTwin(&w);
  EXPECT_EQ(CharAt(10, 15), 'S');
  EXPECT_EQ(AttribAt(10, 15), 0x07);
}

TEST_F(Windows, MisuseEndsWithFatalErrors) {
  Twin w = Box(4, 10, 9, 30, 1);
  Opened opened(w);
  WriteChar(5, 11, 'k', 0x12);
  const int opened_twice = test::Run([&] { OpenTwin(&w); });
  EXPECT_EQ(opened_twice, 4);
  EXPECT_EQ(pc::memory::StandardOutput(), test::kFatalMessages[4]);
  EXPECT_FALSE(pc::memory::CursorHidden());

  test::FreshMachine();
  VideoStart = pc::kColourSegment;
  Twin closed = Box(4, 10, 9, 30, 1);
  EXPECT_EQ(test::Run([&] { CloseTwin(&closed); }), 5);
  EXPECT_EQ(pc::memory::StandardOutput(), "\a\a\a Cannot Close a non-active window !\n");
  for (int x = 0; x < 25; ++x) ASSERT_EQ(test::RowText(x), std::string(80, ' '));
}

TEST_F(Windows, ASaveAreaThatCannotBeHadIsFatalErrorFourAndNothingIsDrawn) {
  Twin w = Box(4, 10, 9, 30, 1);
  const auto before = Memory();
  pc::hosted::FailAllocationsFrom(0);
  // Keep the screen as it is to see that nothing was drawn before the end.
  VideoStart = 0;
  EXPECT_EQ(test::Run([&] { OpenTwin(&w); }), 4);
  EXPECT_EQ(Memory(), before);
  EXPECT_EQ(w.Active, 0);
}

// Past the user's limit (LANGUIDE_MAX_MEMORY), a window's save area ends the
// program as memory for text does: status 6, its message.
TEST_F(Windows, ASaveAreaPastTheMemoryLimitIsStatusSix) {
  Twin w = Box(2, 5, 20, 70, 1);  // its save area holds some 2,600 bytes
  VideoStart = 0;
  for (const std::size_t limit : {1, 100, 1000}) {
    pc::hosted::SetMemoryBudget(pc::hosted::Heap().live_bytes + limit);
    EXPECT_EQ(test::Run([&] { OpenTwin(&w); }), 6) << limit;
    EXPECT_EQ(w.Active, 0);
  }
  EXPECT_NE(pc::memory::StandardOutput().find("Not enough memory to hold the text !"),
            std::string::npos);
}

}  // namespace
