// A long help file loading, stopped at known blocks through the loader's
// progress hook (pc::memory::OnLoadProgress, called before each block): the
// screen at each stop is the finished viewer but for the title line, which
// comes at the load's end; keys typed at a stop wait until the load is over
// and are then taken as the viewer takes any key. The terminal shows these
// same cells while a load runs long (terminal/terminal_progress.cpp); the
// end-to-end tests in tests/e2e/test_loading.py see them there.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "memory/memory.h"
#include "support/machine.h"
#include "text/text.h"

namespace {

using namespace test::key;
using test::ScreenImage;
using test::TextOf;

// Lines "Help 0 line k", about 20 bytes each: the file spans five blocks of
// the reader, and its first block alone holds many pages.
constexpr int kHelpLines = 5 * kReaderBlockBytes / 20;
// The title line: row 22. Its shadow falls on row 23, which the backdrop
// already shows in the shadow's attribute.
constexpr int kTitleRow = 22;

// Only a file longer than a block reaches block 2: the help file, where
// MAINMENU.TXT and FILEPATH.LST are a few lines each.
constexpr std::int32_t kFirstStop = 2;

struct Way {
  const char* name;
  bool mapped;  // the file mapped whole, or read in blocks
  friend void PrintTo(const Way& way, std::ostream* os) { *os << way.name; }
};

class StoppedLoad : public test::MachineTestOf<::testing::TestWithParam<Way>> {
 protected:
  void SetUp() override {
    MachineTestOf::SetUp();
    test::WriteMenu(diskette, 2);
    test::WriteHelp(diskette, 0, kHelpLines);
  }
  void TearDown() override {
    pc::memory::OnLoadProgress(nullptr);
    MachineTestOf::TearDown();
  }

  // The journey `keys` with `at_block` called at every stop of the help
  // file's load (its block, from kFirstStop on).
  test::Journey Run(std::initializer_list<std::uint16_t> keys,
                    const std::function<void(std::int32_t)>& at_block) {
    const test::FileMapping mapping(GetParam().mapped);
    pc::memory::OnLoadProgress([&](std::int32_t block) {
      if (block >= kFirstStop) at_block(block);
    });
    test::Journey journey = test::RunJourney(keys);
    pc::memory::OnLoadProgress(nullptr);
    return journey;
  }

  test::Diskette diskette;
};

// The cells where two screens differ, as "row,column".
std::vector<std::string> Differences(const ScreenImage& shown, const ScreenImage& wanted) {
  std::vector<std::string> cells;
  for (int row = 0; row < pc::kRows; ++row) {
    for (int column = 0; column < pc::kColumns; ++column) {
      if (test::CharOf(shown, row, column) != test::CharOf(wanted, row, column) ||
          test::AttribOf(shown, row, column) != test::AttribOf(wanted, row, column)) {
        cells.push_back(std::to_string(row) + "," + std::to_string(column));
      }
    }
  }
  return cells;
}

// The screen while the load runs: every cell the finished viewer's but the
// title line's. Its row still shows what the main menu left there; the last
// cell of its shadow (row 23, column 80: the key bar's first cell) is still
// as the key bar drew it, a blank in the bar's colour like the cell beside it.
ScreenImage WhileLoading(const ScreenImage& finished, const ScreenImage& menu) {
  ScreenImage screen = finished;
  const auto at = [](int row, int column) {
    return static_cast<std::size_t>(2 * (row * pc::kColumns + column));
  };
  for (int column = 0; column < pc::kColumns; ++column) {
    screen[at(kTitleRow, column)] = menu[at(kTitleRow, column)];
    screen[at(kTitleRow, column) + 1] = menu[at(kTitleRow, column) + 1];
  }
  screen[at(24, 0)] = finished[at(24, 1)];
  screen[at(24, 0) + 1] = finished[at(24, 1) + 1];
  return screen;
}

TEST_P(StoppedLoad, TheFirstPageShowsWhileTheLoadRunsAndTheFinishedScreenAfter) {
  std::vector<std::int32_t> blocks;
  std::vector<ScreenImage> shown;
  const test::Journey journey = Run({kSpace, kEnter, kEsc, kEsc, kEnter}, [&](std::int32_t block) {
    blocks.push_back(block);
    shown.push_back(pc::memory::Screen());
  });
  ASSERT_EQ(journey.status, 0);
  const ScreenImage& menu = journey.screens[1];      // as Enter was read
  const ScreenImage& finished = journey.screens[2];  // as the viewer waits for its first key
  // The load was stopped at every block after the second, up to the end.
  ASSERT_GE(blocks.size(), 3u);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    EXPECT_EQ(blocks[k], kFirstStop + static_cast<std::int32_t>(k));
  }
  // The finished screen: the first page and its title.
  EXPECT_EQ(TextOf(finished, 2, 0, 73), test::kStartBanner);
  EXPECT_EQ(TextOf(finished, 3, 0, 15), "Title of help 0");
  EXPECT_EQ(TextOf(finished, 20, 0, 14), "Help 0 line 17");
  EXPECT_EQ(TextOf(finished, kTitleRow, 0, 24), " Title : Title of help 0");
  EXPECT_EQ(TextOf(finished, 24, 0, 10), std::string(10, ' '));
  EXPECT_EQ(test::AttribOf(finished, 24, 1), 0x70);
  // At every stop: that first page, the title not yet there.
  const ScreenImage loading = WhileLoading(finished, menu);
  EXPECT_NE(Differences(loading, finished), std::vector<std::string>{});
  for (std::size_t k = 0; k < shown.size(); ++k) {
    EXPECT_EQ(Differences(shown[k], loading), std::vector<std::string>{}) << "block " << blocks[k];
  }
}

struct Typed {
  const char* what;
  std::vector<std::uint16_t> keys;
};

const Typed kTypedKeys[] = {
    {"page down and down", {kPgDn, kDown}},
    {"down three times, up", {kDown, kDown, kDown, kUp}},
    {"a character key, then page down", {kLowerA, kPgDn}},
    {"Esc: back to the menu", {kEsc}},
};

class TypedDuringTheLoad : public StoppedLoad {};

// The keys typed at the stop, then Esc (where the viewer is still open), Esc
// and Enter to leave: the program reads none of them while the load runs,
// and afterwards each screen is the one the same keys give typed ahead of
// the load.
TEST_P(TypedDuringTheLoad, CountOnceTheLoadIsOver) {
  const Way& way = GetParam();
  // The number of stops, so that keys can be typed at the last one.
  std::int32_t stops = 0;
  Run({kSpace, kEnter}, [&](std::int32_t) { ++stops; });
  ASSERT_GE(stops, 3);
  for (const Typed& typed : kTypedKeys) {
    for (const bool at_last_stop : {false, true}) {
      SCOPED_TRACE(std::string(typed.what) +
                   (at_last_stop ? ", at the last stop" : ", at the first stop"));
      std::vector<std::uint16_t> rest = typed.keys;
      if (typed.keys.back() != kEsc) rest.push_back(kEsc);
      rest.insert(rest.end(), {kEsc, kEnter});
      std::vector<std::uint16_t> ahead = {kSpace, kEnter};
      ahead.insert(ahead.end(), rest.begin(), rest.end());

      // Typed ahead: every key waiting before the load.
      test::FreshMachine();
      test::Journey expected;
      {
        const test::FileMapping mapping(way.mapped);
        expected = test::RunJourney(ahead);
      }
      ASSERT_EQ(expected.status, 0);

      test::FreshMachine();
      const std::int32_t typed_at = at_last_stop ? kFirstStop + stops - 1 : kFirstStop;
      std::vector<std::size_t> left_after;  // the keys left at each stop after the typing
      const test::Journey journey = Run({kSpace, kEnter}, [&](std::int32_t block) {
        if (block == typed_at) {
          ASSERT_EQ(pc::memory::KeysLeft(), 0u);
          for (const std::uint16_t key : rest) pc::memory::PushKey(key);
        } else if (block > typed_at) {
          left_after.push_back(pc::memory::KeysLeft());
        }
      });
      EXPECT_EQ(left_after, std::vector<std::size_t>(left_after.size(), rest.size()));
      if (!at_last_stop) {
        EXPECT_FALSE(left_after.empty());
      }
      EXPECT_EQ(journey.status, expected.status);
      ASSERT_EQ(journey.screens.size(), expected.screens.size());
      for (std::size_t k = 0; k < journey.screens.size(); ++k) {
        EXPECT_EQ(Differences(journey.screens[k], expected.screens[k]), std::vector<std::string>{})
            << "screen " << k;
      }
    }
  }
}

// The screens of the first case, by what they must show: page down and down
// leave line 19 of the pane's list on the viewer's first row.
TEST_P(StoppedLoad, PageDownAndDownTypedDuringTheLoadShowLine19) {
  const test::Journey journey = Run({kSpace, kEnter}, [&](std::int32_t block) {
    if (block == kFirstStop) pc::memory::PushKeys(std::vector<std::uint16_t>{kPgDn, kDown, kEsc});
  });
  EXPECT_EQ(journey.status, pc::memory::kKeysRanOut);
  ASSERT_EQ(journey.screens.size(), 6u);  // Space, Enter, PgDn, Down, Esc, and the end
  EXPECT_EQ(TextOf(journey.screens[3], 2, 0, 14), "Help 0 line 17");
  EXPECT_EQ(TextOf(journey.screens[4], 2, 0, 14), "Help 0 line 18");
  EXPECT_EQ(TextOf(journey.screens[4], kTitleRow, 0, 24), " Title : Title of help 0");
  EXPECT_EQ(Differences(journey.screens[5], journey.screens[1]), std::vector<std::string>{})
      << "Esc: the menu as Enter left it";
}

const Way kWays[] = {{"read_in_blocks", false}, {"mapped", true}};
std::string WayName(const ::testing::TestParamInfo<Way>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Ways, StoppedLoad, ::testing::ValuesIn(kWays), WayName);
INSTANTIATE_TEST_SUITE_P(Ways, TypedDuringTheLoad, ::testing::ValuesIn(kWays), WayName);

}  // namespace
