// The line blocks of long files and the helper thread that prepares the
// next one beside the load: what it holds after each hand-over. Also run
// under ThreadSanitizer (the test command's tsan stage).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "hosted/hosted.h"
#include "pc/pc.h"

namespace {

constexpr std::size_t kBlock = 2 * 1024 * 1024 - 64 * 1024;
// What the helper maps for a block: its bytes and the heap's header.
constexpr std::size_t kMapped = kBlock + alignof(std::max_align_t);

class LineBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pc::hosted::kLineBlocksMapped) GTEST_SKIP() << "line blocks come from the allocator here";
  }
};

// A block is writable whole, and counted by the heap as any other.
TEST_F(LineBlocks, AreCountedAndWritable) {
  const std::size_t before = pc::hosted::Heap().live_bytes;
  auto* block = static_cast<unsigned char*>(pc::AllocateLineBlock(kBlock));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5A, kBlock);
  EXPECT_EQ(pc::hosted::Heap().live_bytes, before + kBlock);
  pc::Release(block);
  EXPECT_EQ(pc::hosted::Heap().live_bytes, before);
}

// After a block is taken, the next one of its size waits ready; a release
// gives it back, even when the helper was still mapping it at that moment
// (a release at once after the take, as when a pane is released during its
// load).
TEST_F(LineBlocks, NothingWaitsAfterARelease) {
  for (int round = 0; round < 200; ++round) {
    void* block = pc::AllocateLineBlock(kBlock);
    ASSERT_NE(block, nullptr);
    pc::Release(block);
    ASSERT_EQ(pc::hosted::SpareBlockBytes(), 0u) << "round " << round;
  }
  void* block = pc::AllocateLineBlock(kBlock);
  EXPECT_EQ(pc::hosted::SpareBlockBytes(), kMapped) << "the next one waits while a load runs";
  pc::Release(block);
  EXPECT_EQ(pc::hosted::SpareBlockBytes(), 0u);
}

// A run of another size: the block ready for the old size goes, and the
// next one is of the new size.
TEST_F(LineBlocks, TheSpareFollowsTheSizeAskedFor) {
  std::vector<void*> held;
  held.push_back(pc::AllocateLineBlock(kBlock));
  EXPECT_EQ(pc::hosted::SpareBlockBytes(), kMapped);
  held.push_back(pc::AllocateLineBlock(kBlock / 2));
  EXPECT_EQ(pc::hosted::SpareBlockBytes(), kMapped - kBlock / 2);
  held.push_back(pc::AllocateLineBlock(kBlock / 2));  // the ready one
  EXPECT_EQ(pc::hosted::SpareBlockBytes(), kMapped - kBlock / 2);
  for (void* block : held) {
    EXPECT_NE(block, nullptr);
    pc::Release(block);
  }
  EXPECT_EQ(pc::hosted::SpareBlockBytes(), 0u);
}

}  // namespace
