#include "memory/memory.h"

#include <deque>

namespace pc::memory {

namespace {

// The machine the tests drive, one record; a new one is a machine just
// switched on (the cells apart, which are the hosted backends' own).
struct Machine {
  std::uint8_t video_mode = 3;      // what GetVideoMode gives
  std::uint8_t cursor_start = 0x0D;  // the cursor's shape as last set: its first scan line,
  std::uint8_t cursor_end = 0x0E;    // and its last
  std::deque<std::uint16_t> keys;    // the keys still to be read, first first
  std::function<void()> read_key_hook;  // called at every ReadKey; may be empty
  std::function<void(std::int32_t)> load_progress_hook;  // at every LoadProgress; may be empty
  std::string standard_output;  // everything written to standard output
};
Machine machine;

[[noreturn]] void KeysRanOut() { throw ProcessEnd{kKeysRanOut}; }

}  // namespace

void Reset() {
  machine = Machine{};
  hosted::FillVideo(kBlankChar, kBlankAttrib);
  hosted::ClearChanged();
  hosted::cells.outside_accesses = 0;
  hosted::FailAllocationsFrom(-1);
  hosted::SetMemoryBudget(0);
}

void SetVideoMode(std::uint8_t mode) { machine.video_mode = mode; }
void PushKey(std::uint16_t code) { machine.keys.push_back(code); }
void PushKeys(std::span<const std::uint16_t> codes) {
  machine.keys.insert(machine.keys.end(), codes.begin(), codes.end());
}
std::size_t KeysLeft() { return machine.keys.size(); }
void OnReadKey(std::function<void()> hook) { machine.read_key_hook = std::move(hook); }

void OnLoadProgress(std::function<void(std::int32_t)> hook) {
  machine.load_progress_hook = std::move(hook);
}

std::uint8_t CharAt(std::int32_t row, std::int32_t column) {
  return PeekVideo(2 * (row * kColumns + column));
}
std::uint8_t AttribAt(std::int32_t row, std::int32_t column) {
  return PeekVideo(2 * (row * kColumns + column) + 1);
}
std::array<std::uint8_t, kScreenBytes> Screen() {
  std::array<std::uint8_t, kScreenBytes> screen{};
  for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = hosted::cells.video[i];
  return screen;
}

std::uint8_t CursorStart() { return machine.cursor_start; }
std::uint8_t CursorEnd() { return machine.cursor_end; }
bool CursorHidden() { return (machine.cursor_start & 0x20) != 0; }
const std::string& StandardOutput() { return machine.standard_output; }

}  // namespace pc::memory

namespace pc {

using namespace memory;

std::uint8_t GetVideoMode() { return machine.video_mode; }

void SetCursorShape(std::uint8_t start, std::uint8_t end) {
  machine.cursor_start = start;
  machine.cursor_end = end;
}

bool KeyWaiting(std::uint16_t& code) {
  if (machine.keys.empty()) KeysRanOut();
  code = machine.keys.front();
  return true;
}

std::uint16_t ReadKey() {
  if (machine.keys.empty()) KeysRanOut();
  if (machine.read_key_hook) machine.read_key_hook();
  std::uint16_t code = machine.keys.front();
  machine.keys.pop_front();
  return code;
}

// The cells are the screen, and no signal reaches a test.
void LoadProgress(std::int32_t block) {
  if (machine.load_progress_hook) machine.load_progress_hook(block);
}

void WriteStandardOutput(const char* text, std::int32_t length) {
  machine.standard_output.append(text, static_cast<std::size_t>(length));
}

void EndProcess(int status) { throw ProcessEnd{status}; }

}  // namespace pc
