// Loading help files of 2,000, 100,000, 1,000,000 and 4,000,000 lines into
// the help pane, as the viewer loads them, on the in-memory backend, beside
// `wc -l` reading the same files; and redrawing the pane. Reports the time,
// the bytes and lines per second and the heap bytes held per line.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/app.h"
#include "diskette/host_files.h"
#include "hosted/hosted.h"
#include "memory/memory.h"
#include "menu/menu.h"
#include "screen/screen.h"
#include "text/text.h"

namespace {

// A folder, the current directory from its making on, with FILEPATH.LST and
// one help file per size asked for, listed in the order they were made.
class Diskette {
 public:
  Diskette() {
    std::string pattern = (std::filesystem::temp_directory_path() / "languide-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~Diskette() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // The entry (FILEPATH.LST line) of a help file of `lines` lines.
  std::int32_t Entry(std::int32_t lines) {
    Make(lines);
    return entries_[lines];
  }
  // The help file of `lines` lines, made if need be.
  std::filesystem::path File(std::int32_t lines) {
    Make(lines);
    return path_ / ("HELP" + std::to_string(entries_[lines]) + ".TXT");
  }

 private:
  void Make(std::int32_t lines) {
    if (entries_.count(lines) != 0) return;
    const std::string name = "HELP" + std::to_string(entries_.size()) + ".TXT";
    std::ofstream help(path_ / name, std::ios::binary);
    for (std::int32_t k = 0; k < lines; ++k) {
      help << "Line " << k << " of the notes: install the driver, then restart\r\n";
    }
    list_ += name + "\r\n";
    std::ofstream(path_ / "FILEPATH.LST", std::ios::binary) << list_;
    entries_[lines] = static_cast<std::int32_t>(entries_.size());
  }

  std::filesystem::path path_;
  std::map<std::int32_t, std::int32_t> entries_;
  std::string list_;
};

Diskette& Disk() {
  static Diskette disk;
  return disk;
}

// The viewer's window open, as the help viewer opens it.
void OpenViewer() {
  ResetProgramState();
  pc::memory::Reset();
  Video = 1;
  VideoStart = pc::kColourSegment;
  WinNo = 1;
  OpenTwin(&TextMenu.MenuWin);
}

void LoadHelp() {
  ClsTextScreen(&TextMenu.MenuWin);
  LocTextBuf(&TextMenu.MenuWin);
  ReadTextFile(&TextMenu.MenuWin);
}

// One load and one close of the help pane per iteration; the file mapped
// (as the viewer reads it) or, with `mapped` 0, read in blocks (as from a
// file that cannot be mapped).
void BM_LoadHelpFile(benchmark::State& state) {
  const auto lines = static_cast<std::int32_t>(state.range(0));
  pc::diskette::SetFileMapping(state.range(1) != 0);
  FileLineNo = Disk().Entry(lines);
  OpenViewer();
  FileLineNo = Disk().Entry(lines);
  const std::size_t before = pc::hosted::Heap().live_bytes;
  std::size_t held = 0;
  std::int32_t pane_lines = 0;
  for (auto _ : state) {
    LoadHelp();
    held = pc::hosted::Heap().live_bytes - before;
    pane_lines = Panes[1].TotalCount + 1;  // the end banner too
    CloseHelpFile();
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(Disk().File(lines))));
  state.counters["lines"] = pane_lines;
  state.counters["heap_bytes_per_line"] =
      static_cast<double>(held) / static_cast<double>(pane_lines);
  ResetProgramState();
}
BENCHMARK(BM_LoadHelpFile)
    ->UseRealTime()
    ->ArgNames({"lines", "mapped"})
    ->ArgsProduct({{2'000, 100'000, 1'000'000, 4'000'000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// `wc -l` reading the same file once, its start included: the machine's
// rate for the same bytes.
void BM_WcLines(benchmark::State& state) {
  const auto lines = static_cast<std::int32_t>(state.range(0));
  const std::filesystem::path file = Disk().File(lines);
  const std::string command = "wc -l '" + file.string() + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("wc -l failed");
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_WcLines)
    ->UseRealTime()
    ->Arg(2'000)->Arg(100'000)->Arg(1'000'000)->Arg(4'000'000)
    ->Unit(benchmark::kMillisecond);

// Redraws of a 100,000-line pane: nothing to write, or every row moved.
void BM_UpdateWindow(benchmark::State& state, bool scrolled) {
  OpenViewer();
  FileLineNo = Disk().Entry(100'000);
  LoadHelp();
  for (int k = 0; k < 5000; ++k) ScrollDown();
  UpdateWindow(&TextMenu.MenuWin);
  bool down = true;
  for (auto _ : state) {
    if (scrolled) {
      if (down) ScrollDown(); else ScrollUp();
      down = !down;
    }
    UpdateWindow(&TextMenu.MenuWin);
  }
  ResetProgramState();
}
BENCHMARK_CAPTURE(BM_UpdateWindow, unchanged, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UpdateWindow, scrolled, true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
