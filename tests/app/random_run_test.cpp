// The whole program under long runs of random keys on random diskettes, with
// the system's invariants checked at every key.
//
// Replay a failing run with LANGUIDE_RANDOM_SEED=<seed> (and, to make it
// longer or shorter, LANGUIDE_RANDOM_KEYS=<count>).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "memory/memory.h"
#include "menu/menu.h"
#include "screen/screen.h"
#include "support/machine.h"
#include "text/text.h"

namespace {

using namespace test::key;

std::uint64_t EnvOr(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::strtoull(value, nullptr, 10) : fallback;
}

// A diskette of random content: files missing, empty, short, long, garbage.
class RandomDiskette {
 public:
  RandomDiskette(test::Diskette& diskette, std::mt19937_64& random) : random_(random) {
    const int entries = Pick(0, 40);
    if (Chance(95)) diskette.Write(Chance(80) ? "MAINMENU.TXT" : "mainmenu.txt", Menu(entries));
    if (Chance(90)) diskette.Write("FILEPATH.LST", List(entries + Pick(-3, 3)));
    for (int k = 0; k < entries + 3; ++k) {
      if (Chance(15)) continue;  // a missing help file
      diskette.Write(Name(k), Help());
    }
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int percent) { return Pick(0, 99) < percent; }

  std::string Garbage(int bytes) {
    std::string text;
    for (int k = 0; k < bytes; ++k) text += static_cast<char>(Pick(0, 255));
    return text;
  }

  std::string Line() {
    if (Chance(5)) return Garbage(Pick(0, 200));
    std::string text(static_cast<std::size_t>(Chance(10) ? Pick(70, 160) : Pick(0, 40)), 'x');
    for (char& c : text) c = static_cast<char>(Pick(' ', '~'));
    return text + (Chance(90) ? "\r\n" : "\n");
  }

  std::string Menu(int entries) {
    if (Chance(5)) return Garbage(Pick(0, 3000));
    std::string text;
    for (int k = 0; k < entries; ++k) text += Line();
    if (Chance(30) && !text.empty()) text.pop_back();  // no LF at the end
    if (Chance(20)) text += '\x1A';
    return text;
  }

  std::string Name(int k) { return "H" + std::to_string(k) + ".TXT"; }

  std::string List(int lines) {
    if (Chance(5)) return Garbage(Pick(0, 500));
    std::string text;
    for (int k = 0; k < lines; ++k) {
      std::string name = Name(k);
      if (Chance(10)) name = "h" + std::to_string(k) + ".txt";    // another case
      if (Chance(5)) name = "NO\\SUCH\\" + name;                   // a missing folder
      if (Chance(5)) name = Garbage(Pick(0, 90));
      text += name + (Chance(50) ? "  comment" : "") + "\r\n";
    }
    return text;
  }

  std::string Help() {
    const int kind = Pick(0, 99);
    if (kind < 5) return "";
    if (kind < 10) return Garbage(Pick(1, 20000));
    const int lines = kind < 15 ? Pick(2000, 20000) : Pick(1, 80);
    std::string text;
    for (int k = 0; k < lines; ++k) text += Line();
    return text;
  }

  std::mt19937_64& random_;
};

std::uint16_t RandomKey(std::mt19937_64& random) {
  static constexpr std::uint16_t kKeys[] = {kUp,   kDown,   kUp,     kDown,  kPgUp,  kPgDn,
                                            kPgUp, kPgDn,   kEnter,  kEnter, kEsc,   kSpace,
                                            kLeft, kRight,  kUpperY, kUpperN, kF1,   kHome,
                                            kEnd,  kLowerA, kKeypad8, kKeypad3, kCtrlBreak,
                                            kAltKeypadA, kTab};
  const auto pick = std::uniform_int_distribution<std::size_t>(0, std::size(kKeys))(random);
  if (pick == std::size(kKeys))
    return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 0xFFFF)(random));
  return kKeys[pick];
}

// The windows that are ever open together, in an order that closes nested
// ones before the ones under them.
std::vector<Twin*> ClosingOrder() {
  return {&ExitWarnWin, &WarnHotKey,    &WarnWin1,       &TextTitlewin, &Kwin2,
          &TextMenu.MenuWin, &Kwin1, &StartKeyHelpWin, &CopyRightWin1, &MyMenu.MenuWin,
          &TitleWin};
}

// What the screen shows once every open window is closed: the backdrop.
void ExpectTheStackRestoresTheBackdrop() {
  const auto saved = pc::hosted::cells.video;
  std::string open;
  for (Twin* w : ClosingOrder())
    if (w->Active == 1) {
      RestoreVideo(w);
      open += " " + std::to_string(w->WinNo);
    }
  SCOPED_TRACE("open windows (by number):" + open + ", pane " + std::to_string(WinNo));
  for (int x = 0; x < 25; ++x)
    for (int y = 0; y < 80; ++y) {
      ASSERT_EQ(pc::memory::CharAt(x, y), 0xB1) << "cell " << x << "," << y;
      ASSERT_EQ(pc::memory::AttribAt(x, y), 0x7E) << "cell " << x << "," << y;
    }
  pc::hosted::cells.video = saved;
}

// Links agree both ways, every line is terminated, the count is the list's.
std::int32_t ExpectPane(int pane) {
  const Node* line = Panes[static_cast<std::size_t>(pane)].Head;
  EXPECT_NE(line, nullptr);
  if (line == nullptr) return 0;
  EXPECT_EQ(line->LLink, nullptr);
  std::int32_t count = 0;
  bool top_seen = false;
  const Window* view = Panes[static_cast<std::size_t>(pane)].CW;
  for (; line != nullptr; line = line->RLink, ++count) {
    if (line->RLink != nullptr) {
      EXPECT_EQ(line->RLink->LLink, line);
    }
    bool terminated = false;
    for (char c : LineBody(*line)) terminated = terminated || c == '\0';
    EXPECT_TRUE(terminated) << "pane " << pane << " line " << count;
    if (line == view->TopLine) top_seen = true;
    if (line->RLink == nullptr) {
      EXPECT_EQ(line, Panes[static_cast<std::size_t>(pane)].CP);
    }
  }
  EXPECT_TRUE(top_seen) << "pane " << pane << ": TopLine not on the list";
  return count;
}

std::int32_t IndexOf(const Node* wanted) {
  std::int32_t index = 0;
  for (const Node* line = Panes[0].Head; line != nullptr && line != wanted; line = line->RLink) {
    ++index;
  }
  return index;
}

void ExpectInvariants(std::size_t& menu_heap) {
  EXPECT_EQ(pc::hosted::cells.outside_accesses, 0);
  ExpectTheStackRestoresTheBackdrop();
  if (Panes[0].CW != nullptr && MyMenu.MenuWin.Active == 1 && Panes[0].EditFile != nullptr) {
    const std::int32_t lines = ExpectPane(0);
    EXPECT_EQ(lines, HelpFileMaxNo == 0 ? 1 : HelpFileMaxNo);
    if (HelpFileMaxNo > 0) {
      EXPECT_GE(FileLineNo, 0);
      EXPECT_LT(FileLineNo, HelpFileMaxNo);
      EXPECT_GE(MyMenu.Item, 0);
      EXPECT_LT(MyMenu.Item, MyMenu.ItemCount);
      EXPECT_EQ(IndexOf(Panes[0].CW->TopLine), FileLineNo - MyMenu.Item);
    }
    // In the menu itself, nothing is held but pane 0 and the menu's windows.
    if (WinNo == 0 && ExitWarnWin.Active == 0 && Kwin1.Active == 1) {
      const std::size_t heap = pc::hosted::Heap().live_bytes;
      if (menu_heap == 0) menu_heap = heap;
      EXPECT_EQ(heap, menu_heap);
    }
  }
  if (WinNo == 1 && Panes[1].CW != nullptr && TextTitlewin.Active == 1) {
    // The start banner is counted, the end banner is not; without a file
    // nothing was counted at all.
    EXPECT_EQ(ExpectPane(1), Panes[1].TotalCount + (Panes[1].EditFile == nullptr ? 2 : 1));
  }
}

TEST(RandomRun, TheProgramKeepsItsInvariantsUnderRandomKeys) {
  const std::uint64_t first_seed = EnvOr("LANGUIDE_RANDOM_SEED", 1);
  const bool one_seed = std::getenv("LANGUIDE_RANDOM_SEED") != nullptr;
  const std::uint64_t keys_per_seed = EnvOr("LANGUIDE_RANDOM_KEYS", 100000);
  for (std::uint64_t seed = first_seed; seed < first_seed + (one_seed ? 1 : 2); ++seed) {
    SCOPED_TRACE("replay with LANGUIDE_RANDOM_SEED=" + std::to_string(seed));
    std::mt19937_64 random(seed);
    std::uint64_t keys = 0;
    int diskettes = 0;
    while (keys < keys_per_seed && !::testing::Test::HasFailure()) {
      test::FreshMachine();
      test::Diskette diskette;
      RandomDiskette content(diskette, random);
      ++diskettes;
      // A few program runs on each diskette.
      for (int run = 0; run < 3 && keys < keys_per_seed; ++run) {
        test::FreshMachine();
        std::size_t menu_heap = 0;
        std::vector<std::uint16_t> script{kSpace};
        for (int k = 0; k < 2000; ++k) script.push_back(RandomKey(random));
        pc::memory::PushKeys(script);
        std::size_t read = 0;
        pc::memory::OnReadKey([&] {
          ++keys;
          std::string recent;
          for (std::size_t k = read < 8 ? 0 : read - 8; k <= read; ++k)
            recent += " " + std::to_string(script[k]);
          SCOPED_TRACE("keys up to key " + std::to_string(read) + " of this run:" + recent);
          ++read;
          ExpectInvariants(menu_heap);
          if (::testing::Test::HasFailure()) throw pc::memory::ProcessEnd{-99};
        });
        const int status = test::RunProgram();
        if (::testing::Test::HasFailure()) break;
        EXPECT_TRUE(status == 0 || status == 2 || status == 3 || status == pc::memory::kKeysRanOut)
            << "status " << status << " on diskette " << diskettes;
        if (::testing::Test::HasFailure()) break;
      }
    }
    test::FreshMachine();
    EXPECT_EQ(pc::hosted::Heap().live_blocks, 0u);
    std::printf("seed %llu: %llu keys on %d diskettes\n", static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(keys), diskettes);
  }
}

}  // namespace
