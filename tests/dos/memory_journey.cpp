// Runs the program on the in-memory backend from a key script and writes
// what the DOS key feeder (feeder.S) writes for LANGUIDE.EXE: the screen at
// every key read and once at the end as S0000.SCR, S0001.SCR, ..., the
// exit status as STATUS.TXT, standard output as OUT.TXT.
//
//   memory_journey MODE KEYS.BIN FOLDER   (run in the diskette's folder)
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "memory/memory.h"
#include "support/machine.h"

namespace {

std::vector<std::uint16_t> ReadScript(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  std::vector<std::uint16_t> codes;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    codes.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                               static_cast<std::uint8_t>(bytes[i + 1]) << 8));
  }
  return codes;
}

void WriteFile(const std::filesystem::path& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: memory_journey MODE KEYS.BIN FOLDER\n";
    return 2;
  }
  const auto mode = static_cast<std::uint8_t>(std::stoi(argv[1]));
  const std::vector<std::uint16_t> codes = ReadScript(argv[2]);
  const std::filesystem::path folder = argv[3];

  test::FreshMachine();
  pc::memory::SetVideoMode(mode);
  const test::Journey journey = test::RunJourney(codes);

  for (std::size_t k = 0; k < journey.screens.size(); ++k) {
    std::ostringstream name;
    name << 'S' << std::setw(4) << std::setfill('0') << k << ".SCR";
    WriteFile(folder / name.str(), journey.screens[k].data(), journey.screens[k].size());
  }
  const std::string status = std::to_string(journey.status) + "\n";
  WriteFile(folder / "STATUS.TXT", status.data(), status.size());
  const std::string& output = pc::memory::StandardOutput();
  WriteFile(folder / "OUT.TXT", output.data(), output.size());
  return 0;
}
