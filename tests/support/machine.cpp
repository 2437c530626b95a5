#include "support/machine.h"

#include <cstdlib>
#include <fstream>

#include "app/app.h"
#include "screen/screen.h"

namespace test {

void FreshMachine() {
  ResetProgramState();
  pc::memory::Reset();
}

void BackdropTest::SetUp() {
  FreshMachine();
  VideoStart = pc::kColourSegment;
  Video = 1;
  SetScreen();
}

void BackdropTest::TearDown() { FreshMachine(); }

void Keys(std::initializer_list<std::uint16_t> codes) {
  for (std::uint16_t code : codes) pc::memory::PushKey(code);
}

int Run(const std::function<void()>& body) {
  try {
    body();
    return kReturned;
  } catch (const pc::memory::ProcessEnd& end) {
    return end.status;
  }
}

int RunProgram() {
  return Run([] { pc::EndProcess(LanguideMain()); });
}

Journey RunJourney(std::initializer_list<std::uint16_t> codes) {
  return RunJourney(std::vector<std::uint16_t>(codes));
}

Journey RunJourney(const std::vector<std::uint16_t>& codes) {
  Journey journey{};
  pc::memory::PushKeys(codes);
  pc::memory::OnReadKey([&] { journey.screens.push_back(pc::memory::Screen()); });
  journey.status = RunProgram();
  pc::memory::OnReadKey(nullptr);
  journey.screens.push_back(pc::memory::Screen());
  return journey;
}

std::string TextOf(const ScreenImage& s, int row, int column, int count) {
  std::string text;
  for (int y = column; y < column + count; ++y) text += static_cast<char>(CharOf(s, row, y));
  return text;
}

void WriteMenu(Diskette& diskette, int entries) {
  std::string menu, list;
  for (int k = 0; k < entries; ++k) {
    menu += "Entry " + std::to_string(k) + "\r\n";
    list += "HELP" + std::to_string(k) + ".TXT\r\n";
  }
  diskette.Write("MAINMENU.TXT", menu);
  diskette.Write("FILEPATH.LST", list);
}

void WriteHelp(Diskette& diskette, int k, int lines) {
  std::string text;
  for (int j = 0; j < lines; ++j) {
    text += j == 0 ? "Title of help " + std::to_string(k)
                   : "Help " + std::to_string(k) + " line " + std::to_string(j);
    text += "\r\n";
  }
  diskette.Write("HELP" + std::to_string(k) + ".TXT", text);
}

std::string RowText(int row, int column, int count) {
  std::string text;
  for (int y = column; y < column + count; ++y) {
    text += static_cast<char>(pc::memory::CharAt(row, y));
  }
  return text;
}

Diskette::Diskette() : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "languide-XXXXXX").string();
  const char* made = mkdtemp(pattern.data());
  path_ = made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
  std::filesystem::current_path(path_);
}

Diskette::~Diskette() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void Diskette::Write(const std::string& name, std::string_view bytes) {
  const std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Blank(const ScreenImage& screen) {
  for (std::size_t k = 0; k < screen.size(); k += 2) {
    if (screen[k] != pc::kBlankChar || screen[k + 1] != pc::kBlankAttrib) return false;
  }
  return true;
}

}  // namespace test
