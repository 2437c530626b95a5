// Running the system on the in-memory backend: a fresh machine, scripted
// keys, the process end caught, fixture folders with data files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "diskette/host_files.h"
#include "hosted/hosted.h"
#include "memory/memory.h"
#include "pc/pc.h"

namespace test {

// Key codes as the BIOS gives them.
namespace key {
// The key a US keyboard types `ch` with (pc.h's table).
constexpr std::uint16_t Typed(char ch) {
  return pc::KeyCode(pc::ScanCodeOf(static_cast<std::uint8_t>(ch)), static_cast<std::uint8_t>(ch));
}
inline constexpr std::uint16_t kUp = pc::KeyCode(pc::kScanUp, 0);
inline constexpr std::uint16_t kDown = pc::KeyCode(pc::kScanDown, 0);
inline constexpr std::uint16_t kLeft = pc::KeyCode(pc::kScanLeft, 0);
inline constexpr std::uint16_t kRight = pc::KeyCode(pc::kScanRight, 0);
inline constexpr std::uint16_t kPgUp = pc::KeyCode(pc::kScanPgUp, 0);
inline constexpr std::uint16_t kPgDn = pc::KeyCode(pc::kScanPgDn, 0);
inline constexpr std::uint16_t kHome = pc::KeyCode(pc::kScanHome, 0);
inline constexpr std::uint16_t kEnd = pc::KeyCode(pc::kScanEnd, 0);
inline constexpr std::uint16_t kF1 = pc::KeyCode(pc::kScanF1, 0);
inline constexpr std::uint16_t kF2 = pc::KeyCode(pc::kScanF1 + 1, 0);
inline constexpr std::uint16_t kEnter = pc::KeyCode(pc::kScanEnter, pc::kAsciiEnter);
inline constexpr std::uint16_t kEsc = pc::KeyCode(pc::kScanEsc, pc::kAsciiEsc);
inline constexpr std::uint16_t kSpace = Typed(' ');
inline constexpr std::uint16_t kTab = pc::KeyCode(pc::kScanTab, pc::kAsciiTab);
inline constexpr std::uint16_t kCtrlBreak = 0x0000;
inline constexpr std::uint16_t kLowerA = Typed('a');
inline constexpr std::uint16_t kUpperY = Typed('Y');
inline constexpr std::uint16_t kLowerY = Typed('y');
inline constexpr std::uint16_t kUpperN = Typed('N');
inline constexpr std::uint16_t kLowerN = Typed('n');
inline constexpr std::uint16_t kKeypad8 = pc::KeyCode(pc::kScanUp, '8');  // NumLock on
inline constexpr std::uint16_t kKeypad4 = pc::KeyCode(pc::kScanLeft, '4');
inline constexpr std::uint16_t kKeypad3 = pc::KeyCode(pc::kScanPgDn, '3');
inline constexpr std::uint16_t kAltKeypadA = pc::KeyCode(0, 'A');  // Alt + 6 5 on the keypad
}  // namespace key

// The machine switched on and every global of the system at its start value.
void FreshMachine();

// A test on a fresh machine, and the machine fresh again after it.
template <typename Base = ::testing::Test>
class MachineTestOf : public Base {
 protected:
  void SetUp() override { FreshMachine(); }
  void TearDown() override { FreshMachine(); }
};
using MachineTest = MachineTestOf<>;

void Keys(std::initializer_list<std::uint16_t> codes);

// A test on the colour adapter with the backdrop painted; afterwards every
// global is back at its start and all memory of the run released.
class BackdropTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// What Run gives when the body returned without ending the process.
inline constexpr int kReturned = -1;

// Runs `body` until it returns or the process ends: the status the process
// ended with, or kReturned.
int Run(const std::function<void()>& body);
// The whole program as the process runs it: its end status.
int RunProgram();

// The whole program run on a script of keys.
using ScreenImage = std::array<std::uint8_t, pc::kScreenBytes>;
// True when every cell of the screen is the blank cell: 20h in 07h.
bool Blank(const ScreenImage& screen);

// The banners around every help file, as its first and last line.
inline constexpr std::string_view kStartBanner =
    "               ==========     Start of File     ==========               ";
inline constexpr std::string_view kEndBanner =
    "               ==========      End of File      ==========               ";

// What standard output gets at fatal error k (kFatalMessages[k], 1 to 5)
// and when memory runs out.
inline constexpr std::string_view kFatalMessages[] = {
    "",
    "\a\a\a incorrect video mode  !\n",
    " MAINMENU.TXT or FILEPATH.LST not found,\n"
    " Locate them In the same subdirectory with LANGUIDE.EXE !\n",
    " FILEPATH.LST not found,\n Create it corresponding to MAINMENU.TXT !\n",
    "\a\a\a Cannot Opend Window !\n",
    "\a\a\a Cannot Close a non-active window !\n",
};
inline constexpr std::string_view kOutOfMemoryMessage = " Not enough memory to hold the text !\n";
struct Journey {
  int status;  // kKeysRanOut when the program still waited for a key
  // screens[k]: the screen as key k was read; the last one, the screen at
  // the end (one more than the keys read).
  std::vector<ScreenImage> screens;
};
Journey RunJourney(std::initializer_list<std::uint16_t> codes);
Journey RunJourney(const std::vector<std::uint16_t>& codes);

// One cell of a screen image.
inline std::uint8_t CharOf(const ScreenImage& s, int row, int column) {
  return s[static_cast<std::size_t>(2 * (row * 80 + column))];
}
inline std::uint8_t AttribOf(const ScreenImage& s, int row, int column) {
  return s[static_cast<std::size_t>(2 * (row * 80 + column) + 1)];
}
std::string TextOf(const ScreenImage& s, int row, int column = 0, int count = 80);

// A diskette of `entries` entries "Entry k", FILEPATH.LST naming HELPk.TXT
// for each, and help files of the given line counts (line j of HELPk.TXT
// reads "Help k line j", its first line "Title of help k"). CR LF endings.
void WriteMenu(class Diskette& diskette, int entries);
void WriteHelp(class Diskette& diskette, int k, int lines);

// The characters of row `row` from `column`, `count` cells, as a string.
std::string RowText(int row, int column = 0, int count = 80);

// Files mapped whole by the platform while it lives (`on`), or read in
// blocks; read in blocks again after it, as the tests start.
class FileMapping {
 public:
  explicit FileMapping(bool on) { pc::diskette::SetFileMapping(on); }
  ~FileMapping() { pc::diskette::SetFileMapping(false); }
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
};

// A temporary folder that is the current directory while it lives.
class Diskette {
 public:
  Diskette();
  ~Diskette();
  Diskette(const Diskette&) = delete;
  Diskette& operator=(const Diskette&) = delete;

  // Writes `bytes` to `name` (relative, '/' between folders).
  void Write(const std::string& name, std::string_view bytes);
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace test
