#include <gtest/gtest.h>

#include "memory/memory.h"
#include "screen/screen.h"
#include "support/machine.h"

namespace {

using pc::memory::AttribAt;
using pc::memory::CharAt;

class Cells : public test::BackdropTest {};

TEST_F(Cells, WriteCharKeepsTheLowByteOfTheAttribute) {
  WriteChar(3, 7, 'x', 0x1234);
  EXPECT_EQ(CharAt(3, 7), 'x');
  EXPECT_EQ(AttribAt(3, 7), 0x34);
}

TEST_F(Cells, BackdropAndBlankScreenCoverEveryCell) {
  SetScreen();
  for (int x = 0; x < 25; ++x)
    for (int y = 0; y < 80; ++y) {
      ASSERT_EQ(CharAt(x, y), 0xB1);
      ASSERT_EQ(AttribAt(x, y), 0x7E);
    }
  RestoreScreen();
  for (int x = 0; x < 25; ++x)
    for (int y = 0; y < 80; ++y) {
      ASSERT_EQ(CharAt(x, y), 0x20);
      ASSERT_EQ(AttribAt(x, y), 0x07);
    }
}

TEST_F(Cells, ColumnsRunOnIntoTheNextRowAndTheCellsBehindTheScreenHold) {
  WriteChar(2, 80, 'a', 0x11);  // column 80 is column 0 of row 3
  EXPECT_EQ(CharAt(3, 0), 'a');
  WriteChar(25, 80, 'z', 0x22);  // the farthest cell a shadow reaches
  EXPECT_EQ(ReadCellChar(25, 80), 'z');
  EXPECT_EQ(ReadCellAttrib(25, 80), 0x22);
  EXPECT_EQ(pc::hosted::cells.outside_accesses, 0);
}

TEST_F(Cells, AccessesBeyondTheCellMemoryAreIgnored) {
  const auto before = pc::memory::Screen();
  WriteChar(25, 81, 'q', 0x4F);
  WriteChar(-1, 0, 'q', 0x4F);
  WriteChar(30000, 30000, 'q', 0x4F);
  EXPECT_EQ(pc::memory::Screen(), before);
  EXPECT_EQ(ReadCellChar(26, 0), 0x20);
  EXPECT_EQ(ReadCellAttrib(26, 0), 0x07);
  EXPECT_GT(pc::hosted::cells.outside_accesses, 0);
}

TEST_F(Cells, CursorShapes) {
  HideCursor();
  EXPECT_EQ(pc::memory::CursorStart(), 0x20);
  EXPECT_TRUE(pc::memory::CursorHidden());
  ShowCursor();
  EXPECT_EQ(pc::memory::CursorStart(), 0x0D);
  EXPECT_EQ(pc::memory::CursorEnd(), 0x0E);
}

TEST_F(Cells, AWaitingKeyStaysUntilItIsRead) {
  test::Keys({test::key::kDown, test::key::kCtrlBreak});
  EXPECT_EQ(bioskey(1), 0x5000);
  EXPECT_EQ(bioskey(1), 0x5000);
  EXPECT_EQ(bioskey(0), 0x5000);
  EXPECT_EQ(bioskey(1), 0xFFFF);  // Ctrl-Break waiting
  EXPECT_EQ(bioskey(0), 0x0000);
  EXPECT_EQ(pc::memory::KeysLeft(), 0u);
}

}  // namespace
