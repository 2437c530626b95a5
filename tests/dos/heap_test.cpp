// The DOS program's heap, run on an arena of the test's own.
#include "dos/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kArena = 4096;

class HeapTest : public ::testing::Test {
 protected:
  alignas(std::max_align_t) std::array<std::uint8_t, kArena> arena{};
  dos::Heap heap = dos::MakeHeap(arena.data(), arena.data() + arena.size());

  void* Take(std::size_t bytes) { return dos::Allocate(heap, bytes); }
  void Give(void* block) { dos::Release(heap, block); }
};

TEST_F(HeapTest, FreshHeapOffersTheWholeArena) {
  EXPECT_EQ(dos::FreeBytes(heap), kArena);
  void* all = Take(kArena - sizeof(std::size_t));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(Take(1), nullptr);
  Give(all);
  EXPECT_EQ(dos::FreeBytes(heap), kArena);
}

TEST_F(HeapTest, RequestsLargerThanTheArenaFailAndChangeNothing) {
  for (std::size_t bytes : {kArena, kArena * 2, SIZE_MAX / 2, SIZE_MAX}) {
    EXPECT_EQ(Take(bytes), nullptr) << bytes;
  }
  EXPECT_EQ(dos::FreeBytes(heap), kArena);
  EXPECT_EQ(heap.top, arena.data());
}

TEST_F(HeapTest, ReleasingNullDoesNothing) {
  Give(nullptr);
  EXPECT_EQ(dos::FreeBytes(heap), kArena);
}

// Blocks are aligned, apart, and keep what is written into them while
// others are taken and given back around them.
TEST_F(HeapTest, BlocksNeverOverlap) {
  const std::vector<std::size_t> sizes = {0, 1, 7, 8, 88, 1416, 80, 3, 160, 500};
  std::vector<std::uint8_t*> blocks;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    auto* block = static_cast<std::uint8_t*>(Take(sizes[i]));
    ASSERT_NE(block, nullptr) << i;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(void*), 0u);
    std::fill_n(block, sizes[i], static_cast<std::uint8_t>(i + 1));
    blocks.push_back(block);
  }
  Give(blocks[3]);
  Give(blocks[6]);
  auto* again = static_cast<std::uint8_t*>(Take(40));
  ASSERT_NE(again, nullptr);
  std::fill_n(again, 40, 0xEE);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (i == 3 || i == 6) continue;
    EXPECT_TRUE(std::all_of(blocks[i], blocks[i] + sizes[i],
                            [&](std::uint8_t b) { return b == i + 1; }))
        << "block " << i;
  }
}

TEST_F(HeapTest, FirstFitTakesTheLowestHoleThatFits) {
  void* a = Take(100);
  void* b = Take(40);
  void* c = Take(100);
  void* d = Take(40);
  ASSERT_NE(Take(8), nullptr);  // keeps the holes below the top
  Give(a);
  Give(c);
  EXPECT_EQ(Take(100), a);
  EXPECT_EQ(Take(60), c);  // the rest of c's hole stays free
  Give(b);
  Give(d);
  EXPECT_EQ(Take(40), b);
}

// In every order of release the free blocks merge and go back to the top:
// the whole arena can be had again in one block.
TEST_F(HeapTest, EveryOrderOfReleaseGivesTheArenaBack) {
  const std::vector<std::vector<int>> orders = {
      {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {1, 3, 0, 4, 2}, {2, 0, 4, 1, 3}, {3, 1, 2, 0, 4}};
  for (const auto& order : orders) {
    std::array<void*, 5> blocks{};
    for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i] = Take(100 + 50 * i);
    for (int i : order) Give(blocks[static_cast<std::size_t>(i)]);
    EXPECT_EQ(heap.free_list, nullptr);
    EXPECT_EQ(heap.top, arena.data());
    void* all = Take(kArena - sizeof(std::size_t));
    EXPECT_NE(all, nullptr);
    Give(all);
  }
}

// The viewer's pattern: a pane of many blocks taken and given back again
// and again while older blocks stay; nothing is lost on the way.
TEST_F(HeapTest, RepeatedVisitsLoseNothing) {
  void* menu = Take(1416);
  const std::size_t free_between_visits = dos::FreeBytes(heap);
  for (int visit = 0; visit < 50; ++visit) {
    std::vector<void*> pane;
    while (void* block = Take(visit % 2 ? 88 : 300)) pane.push_back(block);
    ASSERT_FALSE(pane.empty());
    std::reverse(pane.begin() + static_cast<std::ptrdiff_t>(pane.size() / 2), pane.end());
    for (void* block : pane) Give(block);
    EXPECT_EQ(dos::FreeBytes(heap), free_between_visits) << visit;
  }
  Give(menu);
  EXPECT_EQ(heap.top, arena.data());
}

}  // namespace
