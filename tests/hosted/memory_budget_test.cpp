// The budget of held memory: what LANGUIDE_MAX_MEMORY says, and an
// allocation past the budget given as memory that cannot be had.
#include <gtest/gtest.h>

#include <cstdint>

#include "hosted/hosted.h"
#include "memory/memory.h"

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

struct BudgetCase {
  const char* text;
  std::size_t bytes;  // 0: says no budget
};

TEST(MemoryBudget, FromTheEnvironmentValue) {
  constexpr BudgetCase kCases[] = {
      {"1000", 1000},          {"64K", 64 * kKiB},     {"64k", 64 * kKiB},
      {"16M", 16 * kMiB},      {"2G", 2048 * kMiB},    {"0", 0},
      {"", 0},                 {"M", 0},               {"-5M", 0},
      {"16 M", 0},             {"16MB", 0},            {"1.5G", 0},
      {"0x100", 0},            {"99999999999999999999999", SIZE_MAX},
      {"99999999999999999999G", SIZE_MAX},
  };
  for (const BudgetCase& c : kCases) {
    EXPECT_EQ(pc::hosted::MemoryBudgetFrom(c.text), c.bytes) << '"' << c.text << '"';
  }
  EXPECT_EQ(pc::hosted::MemoryBudgetFrom(nullptr), 0u);
}

TEST(MemoryBudget, AnAllocationPastItGivesNull) {
  pc::memory::Reset();
  const std::size_t held = pc::hosted::Heap().live_bytes;
  pc::hosted::SetMemoryBudget(held + 1000);
  void* fits = pc::Allocate(600);
  EXPECT_NE(fits, nullptr);
  EXPECT_EQ(pc::Allocate(401), nullptr);
  void* rest = pc::Allocate(400);
  EXPECT_NE(rest, nullptr);
  EXPECT_EQ(pc::Allocate(1), nullptr);
  pc::Release(fits);
  pc::Release(rest);
  pc::memory::Reset();
  void* again = pc::Allocate(1000);
  EXPECT_NE(again, nullptr) << "Reset brings the default budget back";
  pc::Release(again);
}

}  // namespace
