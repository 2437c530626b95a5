// Opening a diskette from each kind of source, as the programs open one
// before the screen is drawn: the source told apart, an image's or
// archive's files read into memory, then MAINMENU.TXT and FILEPATH.LST read
// through the platform's files. The example diskette as a folder and as a
// 1.44 MB image; and the example diskette with a 10 MB driver file beside
// it (incompressible, as drivers are), as a folder and as a zip of 10 MB.
// Every source is made at the start by the usual tools (mtools, zip).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "diskette/diskette.h"
#include "memory/memory.h"
#include "pc/pc.h"

#ifndef LANGUIDE_EXAMPLES_SOURCE
#error "the build names the example diskette"
#endif

namespace {

namespace fs = std::filesystem;

struct Sources {
  fs::path top;
  fs::path start = fs::current_path();
  Sources() {
    std::string pattern = (fs::temp_directory_path() / "languide-source-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    top = pattern;
    fs::copy(LANGUIDE_EXAMPLES_SOURCE, top / "folder", fs::copy_options::recursive);
    fs::remove(top / "folder" / "README.md");
    fs::copy(top / "folder", top / "large", fs::copy_options::recursive);
    std::ofstream driver(top / "large" / "DRIVER.BIN", std::ios::binary);
    std::mt19937 random(24);
    for (int k = 0; k < (10 << 20) / 4; ++k) {
      const auto word = static_cast<std::uint32_t>(random());
      driver.write(reinterpret_cast<const char*>(&word), sizeof word);
    }
    driver.close();
    const std::string t = "'" + top.string() + "'";
    const std::string commands =
        "export MTOOLS_SKIP_CHECK=1; cd " + t + "/folder && mformat -C -i ../disk.img -f 1440 :: " +
        "&& mcopy -s -i ../disk.img * :: && cd ../large && zip -qr ../large.zip .";
    if (std::system(commands.c_str()) != 0) std::abort();
  }
  ~Sources() {
    fs::current_path(start);
    std::error_code ignored;
    fs::remove_all(top, ignored);
  }
};

const Sources& Made() {
  static const Sources sources;
  return sources;
}

std::int64_t ReadWhole(const char* name) {
  const pc::File file = pc::OpenFile(name);
  if (file == pc::kNoFile) std::abort();
  std::uint8_t block[4096];
  std::int64_t bytes = 0;
  for (std::int32_t got; (got = pc::ReadFile(file, block, sizeof block)) > 0;) bytes += got;
  pc::CloseFile(file);
  return bytes;
}

void BM_OpenSource(benchmark::State& state, const char* name) {
  pc::memory::Reset();  // the in-memory machine, as the files' platform
  const fs::path source = Made().top / name;
  for (auto _ : state) {
    fs::current_path(Made().start);
    if (pc::diskette::Open(source.c_str()).outcome != pc::diskette::Outcome::kOpened) std::abort();
    benchmark::DoNotOptimize(ReadWhole("MAINMENU.TXT") + ReadWhole("FILEPATH.LST"));
    pc::diskette::Close();
  }
  state.counters["source_bytes"] = static_cast<double>(
      fs::is_directory(source) ? 0 : fs::file_size(source));
}

BENCHMARK_CAPTURE(BM_OpenSource, folder, "folder")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenSource, image_1440k, "disk.img")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenSource, folder_with_10mb, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenSource, zip_10mb, "large.zip")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
