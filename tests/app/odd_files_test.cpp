// Files that are not what they seem, each in the place of MAINMENU.TXT, of
// FILEPATH.LST or of a help file, and names in FILEPATH.LST that say more
// than a file name. Each case runs the whole program on the same keys
// (Space, Enter, Space, Up, Esc, Esc, Enter) and must do exactly what the plain
// case of its reaction does, cell for cell on every screen, with the same
// end status and output:
//   fatal 2 as when MAINMENU.TXT is missing,
//   fatal 3 as when FILEPATH.LST is missing,
//   the notice as when the help file is missing (then the two banners and
//     a blank title),
//   a load as when its content is the help file in the usual place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "memory/memory.h"
#include "support/machine.h"
#include "text/text.h"

namespace {

namespace fs = std::filesystem;
using namespace test::key;
using test::Diskette;
using test::TextOf;

const std::vector<std::uint16_t> kKeys{kSpace, kEnter, kSpace, kUp, kEsc, kEsc, kEnter};

const std::string kMenu = "Entry 0\r\n";
const std::string kList = "HELP.TXT\r\n";
const std::string kHelp = "Title of the help\r\nA line\r\n";

// Lines of the 100 MB file: 75 characters and CR LF, each numbered.
constexpr int kHugeLines = 100 * 1024 * 1024 / 77 + 1;

std::string LineOfHuge(int k) {
  std::string line = "Line " + std::to_string(k);
  line.resize(75, '.');
  return line + "\r\n";
}

// The 100 MB help file, written once per test program into the temporary
// folder and linked into the diskettes that use it.
class HugeFile {
 public:
  static const fs::path& Path() {
    static HugeFile file;
    return file.path_;
  }

 private:
  HugeFile()
      : path_(fs::temp_directory_path() / ("languide-100mb-" + std::to_string(getpid()))) {
    std::ofstream out(path_, std::ios::binary);
    std::string batch;
    for (int k = 0; k < kHugeLines; ++k) {
      batch += LineOfHuge(k);
      if (batch.size() >= (1u << 20) || k + 1 == kHugeLines) {
        out.write(batch.data(), static_cast<std::streamsize>(batch.size()));
        batch.clear();
      }
    }
  }
  ~HugeFile() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  fs::path path_;
};

std::string Garbage() {
  std::mt19937 random(6);
  std::string bytes(4096, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// ---------------------------------------------------------------------------
// What the odd files are

using Maker = std::function<void(Diskette&, const std::string& name)>;

void Directory(Diskette& disk, const std::string& name) { disk.Write(name + "/inside", kHelp); }
void Fifo(Diskette& disk, const std::string& name) {
  ASSERT_EQ(mkfifo((disk.Path() / name).c_str(), 0600), 0);
}
void DevZero(Diskette& disk, const std::string& name) {
  fs::create_symlink("/dev/zero", disk.Path() / name);
}
void Unreadable(Diskette& disk, const std::string& name) {
  disk.Write(name, kHelp);
  fs::permissions(disk.Path() / name, fs::perms::none);
}
void BinaryGarbage(Diskette& disk, const std::string& name) { disk.Write(name, Garbage()); }
void Huge(Diskette& disk, const std::string& name) {
  fs::create_hard_link(HugeFile::Path(), disk.Path() / name);
}
// FILEPATH.LST of 100 MB whose first line names the usual help file.
void HugeList(Diskette& disk, const std::string& name) {
  disk.Write(name, kList);
  std::ofstream out(disk.Path() / name, std::ios::binary | std::ios::app);
  std::ifstream in(HugeFile::Path(), std::ios::binary);
  out << in.rdbuf();
}

// ---------------------------------------------------------------------------
// The runs

enum class Reaction { kFatal2, kFatal3, kNotice, kLoads };

struct Outcome {
  test::Journey journey;
  std::string output;
  bool cursor_hidden;
  std::int64_t outside_accesses;
  std::size_t keys_left;
};

// The program on a diskette that `setup` fills.
Outcome RunOn(const std::function<void(Diskette&)>& setup) {
  test::FreshMachine();
  Diskette disk;
  setup(disk);
  Outcome outcome{test::RunJourney(kKeys), pc::memory::StandardOutput(),
                  pc::memory::CursorHidden(), pc::hosted::cells.outside_accesses,
                  pc::memory::KeysLeft()};
  return outcome;
}

// The usual diskette with the files of `keep` ("M", "L", "H") only.
std::function<void(Diskette&)> Usual(const std::string& keep) {
  return [keep](Diskette& disk) {
    if (keep.find('M') != std::string::npos) disk.Write("MAINMENU.TXT", kMenu);
    if (keep.find('L') != std::string::npos) disk.Write("FILEPATH.LST", kList);
    if (keep.find('H') != std::string::npos) disk.Write("HELP.TXT", kHelp);
  };
}

void ExpectSame(const Outcome& got, const Outcome& plain) {
  EXPECT_EQ(got.journey.status, plain.journey.status);
  EXPECT_EQ(got.output, plain.output);
  EXPECT_EQ(got.cursor_hidden, plain.cursor_hidden);
  EXPECT_EQ(got.outside_accesses, 0);
  EXPECT_EQ(got.keys_left, plain.keys_left);
  ASSERT_EQ(got.journey.screens.size(), plain.journey.screens.size());
  for (std::size_t k = 0; k < got.journey.screens.size(); ++k) {
    for (int row = 0; row < 25; ++row) {
      ASSERT_EQ(TextOf(got.journey.screens[k], row), TextOf(plain.journey.screens[k], row))
          << "screen " << k << ", row " << row;
    }
    ASSERT_EQ(got.journey.screens[k], plain.journey.screens[k]) << "attributes, screen " << k;
  }
}

// The plain cases themselves: no MAINMENU.TXT is fatal error 2, no
// FILEPATH.LST fatal error 3, no help file the notice and then the empty
// help pane; being the same as them says something.
TEST(OddFiles, PlainCasesEndWithErrorTwoOrThreeOrShowTheNotice) {
  struct Fatal {
    const char* files;      // as Usual takes them
    int error;
    std::size_t keys_read;  // the start-up box's Space, the menu's Enter
  };
  for (const Fatal& c : {Fatal{"", 2, 1}, Fatal{"M", 3, 2}}) {
    const Outcome got = RunOn(Usual(c.files));
    EXPECT_EQ(got.journey.status, c.error);
    EXPECT_EQ(got.output, test::kFatalMessages[c.error]);
    EXPECT_TRUE(test::Blank(got.journey.screens.back())) << c.error;
    EXPECT_FALSE(got.cursor_hidden) << c.error;
    EXPECT_EQ(got.keys_left, kKeys.size() - c.keys_read);
  }

  const Outcome no_help = RunOn(Usual("ML"));
  EXPECT_EQ(no_help.journey.status, 0);
  EXPECT_EQ(no_help.output, "");
  EXPECT_EQ(no_help.keys_left, 0u);
  const auto& screens = no_help.journey.screens;
  ASSERT_EQ(screens.size(), kKeys.size() + 1);
  EXPECT_EQ(TextOf(screens[2], 22, 2, 54), ".TXT file not found, check <file path> in FILEPATH.LST");
  const std::string start(test::kStartBanner.substr(0, 58));
  const std::string end(test::kEndBanner.substr(0, 58));
  EXPECT_EQ(TextOf(screens[3], 2, 0, 58), end) << "as loaded";
  EXPECT_EQ(TextOf(screens[4], 2, 0, 58), start) << "redrawn";
  EXPECT_EQ(TextOf(screens[4], 3, 0, 58), end);
  for (int k : {3, 4}) EXPECT_EQ(TextOf(screens[k], 22), std::string(80, ' ')) << "title";
}

struct OddCase {
  const char* what;
  std::function<void(Diskette&)> setup;
  Reaction reaction;
  // For kLoads: the diskette with the same content in the usual places;
  // none when the content is the odd thing.
  std::function<void(Diskette&)> usual;
  friend void PrintTo(const OddCase& c, std::ostream* os) { *os << c.what; }
};

// An odd file as MAINMENU.TXT, FILEPATH.LST or the help file HELP.TXT; the
// other two files are the usual ones.
std::function<void(Diskette&)> AsMenu(Maker make) {
  return [make](Diskette& disk) {
    Usual("LH")(disk);
    make(disk, "MAINMENU.TXT");
  };
}
std::function<void(Diskette&)> AsList(Maker make) {
  return [make](Diskette& disk) {
    Usual("MH")(disk);
    make(disk, "FILEPATH.LST");
  };
}
std::function<void(Diskette&)> AsHelp(Maker make) {
  return [make](Diskette& disk) {
    Usual("ML")(disk);
    make(disk, "HELP.TXT");
  };
}
// FILEPATH.LST holding `list`; `files` are written as well.
std::function<void(Diskette&)> Listing(std::string list,
                                       std::vector<std::pair<std::string, std::string>> files) {
  return [list, files](Diskette& disk) {
    disk.Write("MAINMENU.TXT", kMenu);
    disk.Write("FILEPATH.LST", list);
    for (const auto& [name, bytes] : files) disk.Write(name, bytes);
  };
}

using Odd = test::MachineTestOf<::testing::TestWithParam<OddCase>>;

TEST_P(Odd, DoesWhatThePlainCaseDoes) {
  const OddCase& c = GetParam();
  if (std::string(c.what).find("without read permission") != std::string::npos && geteuid() == 0)
    GTEST_SKIP() << "root reads every file";
  const Outcome got = RunOn(c.setup);
  switch (c.reaction) {
    case Reaction::kFatal2: ExpectSame(got, RunOn(Usual(""))); break;
    case Reaction::kFatal3: ExpectSame(got, RunOn(Usual("M"))); break;
    case Reaction::kNotice: ExpectSame(got, RunOn(Usual("ML"))); break;
    case Reaction::kLoads:
      if (c.usual) {
        ExpectSame(got, RunOn(c.usual));
      } else {  // garbage is its own usual case: it loads, and the run goes on
        EXPECT_EQ(got.journey.status, 0);
        EXPECT_EQ(got.output, "");
        EXPECT_EQ(got.keys_left, 0u);
        EXPECT_EQ(got.outside_accesses, 0);
      }
      break;
  }
}

// A diskette in a folder of the temporary diskette, FILEPATH.LST holding
// `list`, the help text in `above` beside the folder.
std::function<void(Diskette&)> FromSubfolder(std::string list, std::string above) {
  return [list, above](Diskette& disk) {
    disk.Write("DISK/MAINMENU.TXT", kMenu);
    disk.Write("DISK/FILEPATH.LST", list);
    disk.Write(above, kHelp);
    fs::current_path(disk.Path() / "DISK");
  };
}

INSTANTIATE_TEST_SUITE_P(
    Files, Odd,
    ::testing::Values(
        OddCase{"a directory as MAINMENU.TXT", AsMenu(Directory), Reaction::kFatal2, {}},
        OddCase{"a directory as FILEPATH.LST", AsList(Directory), Reaction::kFatal3, {}},
        OddCase{"a directory as the help file", AsHelp(Directory), Reaction::kNotice, {}},
        OddCase{"a FIFO as MAINMENU.TXT", AsMenu(Fifo), Reaction::kFatal2, {}},
        OddCase{"a FIFO as FILEPATH.LST", AsList(Fifo), Reaction::kFatal3, {}},
        OddCase{"a FIFO as the help file", AsHelp(Fifo), Reaction::kNotice, {}},
        OddCase{"/dev/zero as MAINMENU.TXT", AsMenu(DevZero), Reaction::kFatal2, {}},
        OddCase{"/dev/zero as FILEPATH.LST", AsList(DevZero), Reaction::kFatal3, {}},
        OddCase{"/dev/zero as the help file", AsHelp(DevZero), Reaction::kNotice, {}},
        OddCase{"a file without read permission as MAINMENU.TXT", AsMenu(Unreadable),
                Reaction::kFatal2, {}},
        OddCase{"a file without read permission as FILEPATH.LST", AsList(Unreadable),
                Reaction::kFatal3, {}},
        OddCase{"a file without read permission as the help file", AsHelp(Unreadable),
                Reaction::kNotice, {}},
        OddCase{"binary garbage as MAINMENU.TXT", AsMenu(BinaryGarbage), Reaction::kLoads, {}},
        OddCase{"binary garbage as FILEPATH.LST: its name finds no file", AsList(BinaryGarbage),
                Reaction::kNotice, {}},
        OddCase{"binary garbage as the help file", AsHelp(BinaryGarbage), Reaction::kLoads, {}},
        OddCase{"100 MB as FILEPATH.LST, naming the help file first", AsList(HugeList),
                Reaction::kLoads, Usual("MLH")}));

INSTANTIATE_TEST_SUITE_P(
    Names, Odd,
    ::testing::Values(
        OddCase{"/dev/zero named", Listing("/dev/zero", {}), Reaction::kNotice, {}},
        // The name ends three characters after its first ".", so a ".." in
        // front leaves little of it: "..\UP.TXT" names "..\U".
        OddCase{"a name with .. is cut after its first \".\"",
                FromSubfolder("..\\UP.TXT\r\n", "UP.TXT"), Reaction::kNotice, {}},
        OddCase{"a name with .. above the diskette finds nothing, though the file is there",
                FromSubfolder("..\\U\r\n", "U"), Reaction::kNotice, {}},
        OddCase{"a link that leads out of the diskette finds nothing",
                [](Diskette& disk) {
                  FromSubfolder("L.TXT\r\n", "U")(disk);
                  fs::create_symlink("../U", "L.TXT");
                },
                Reaction::kNotice, {}},
        OddCase{"a link within the diskette is followed",
                [](Diskette& disk) {
                  FromSubfolder("L.TXT\r\n", "DISK/SUB/U")(disk);
                  fs::create_symlink("SUB/U", "L.TXT");
                },
                Reaction::kLoads, Usual("MLH")},
        OddCase{"a name with .. through a folder that exists",
                Listing("SUB\\..\\H\r\n", {{"SUB/OTHER.TXT", "other\r\n"}, {"H", kHelp}}),
                Reaction::kLoads, Usual("MLH")},
        OddCase{"a name with .. through a folder that does not exist",
                Listing("NOSUCH\\..\\H\r\n", {{"H", kHelp}}), Reaction::kNotice, {}},
        OddCase{"an empty name: an empty FILEPATH.LST", Listing("", {}), Reaction::kNotice, {}},
        OddCase{"an empty name: FILEPATH.LST ended by 1Ah at once",
                Listing("\x1AHELP.TXT\r\n", {{"HELP.TXT", kHelp}}), Reaction::kNotice, {}},
        OddCase{"an empty line: the name is an LF", Listing("\r\n", {}), Reaction::kNotice, {}},
        OddCase{"a trailing LF: no \".\"",
                Listing("HELP\r\n", {{"HELP", kHelp}}), Reaction::kNotice, {}},
        OddCase{"a trailing LF: a short extension",
                Listing("HELP.TX\r\n", {{"HELP.TX", kHelp}}), Reaction::kNotice, {}}));

// The 100 MB help file and the 100 MB main menu load whole: every line is
// counted and the first ones are shown.
using HugeFiles = test::MachineTest;

TEST_F(HugeFiles, AHundredMegabyteHelpFileLoads) {
  const auto started = std::chrono::steady_clock::now();
  const Outcome got = RunOn(AsHelp(Huge));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  RecordProperty("seconds", std::to_string(took.count()));
  std::printf("100 MB help file: %d lines, %.2f s\n", kHugeLines, took.count());
  EXPECT_EQ(got.journey.status, 0);
  EXPECT_EQ(got.output, "");
  EXPECT_EQ(got.keys_left, 0u);
  EXPECT_EQ(got.outside_accesses, 0);
  EXPECT_EQ(Panes[1].TotalCount, kHugeLines + 1);
  const test::ScreenImage& viewer = got.journey.screens[2];  // as loaded
  std::string first = LineOfHuge(0);
  first.replace(first.size() - 2, 2, " ");
  EXPECT_EQ(TextOf(viewer, 3, 0, 76), first);
  EXPECT_EQ(TextOf(viewer, 20, 0, 13), "Line 17......");
  EXPECT_EQ(TextOf(viewer, 22, 0, 20), " Title : Line 0.....");
}

TEST_F(HugeFiles, AHundredMegabyteMenuLoads) {
  const Outcome got = RunOn(AsMenu(Huge));
  EXPECT_EQ(got.journey.status, 0);
  EXPECT_EQ(got.output, "");
  EXPECT_EQ(got.keys_left, 0u);
  EXPECT_EQ(got.outside_accesses, 0);
  EXPECT_EQ(HelpFileMaxNo, kHugeLines);
  const test::ScreenImage& menu = got.journey.screens[1];
  EXPECT_EQ(TextOf(menu, 8, 9, 13), "Line 0.......");
  EXPECT_EQ(TextOf(menu, 17, 9, 13), "Line 9.......");
  EXPECT_EQ(TextOf(menu, 7, 8, 14), "== Top Line ==");
}

}  // namespace
