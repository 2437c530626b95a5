#include "memory/memory.h"

#include <deque>

namespace pc::memory {

namespace {

std::uint8_t video_mode = 3;
std::uint8_t cursor_start = 0x0D;
std::uint8_t cursor_end = 0x0E;
std::deque<std::uint16_t> keys;
std::function<void()> read_key_hook;
std::function<void(std::int32_t)> load_progress_hook;
std::string standard_output;

[[noreturn]] void KeysRanOut() { throw ProcessEnd{kKeysRanOut}; }

}  // namespace

void Reset() {
  video_mode = 3;
  cursor_start = 0x0D;
  cursor_end = 0x0E;
  keys.clear();
  read_key_hook = nullptr;
  load_progress_hook = nullptr;
  standard_output.clear();
  hosted::FillVideo(kBlankChar, kBlankAttrib);
  hosted::ClearChanged();
  hosted::outside_accesses = 0;
  hosted::FailAllocationsFrom(-1);
  hosted::SetMemoryBudget(0);
}

void SetVideoMode(std::uint8_t mode) { video_mode = mode; }
void PushKey(std::uint16_t code) { keys.push_back(code); }
void PushKeys(std::span<const std::uint16_t> codes) {
  keys.insert(keys.end(), codes.begin(), codes.end());
}
std::size_t KeysLeft() { return keys.size(); }
void OnReadKey(std::function<void()> hook) { read_key_hook = std::move(hook); }

void OnLoadProgress(std::function<void(std::int32_t)> hook) {
  load_progress_hook = std::move(hook);
}

std::uint8_t CharAt(std::int32_t row, std::int32_t column) {
  return PeekVideo(2 * (row * kColumns + column));
}
std::uint8_t AttribAt(std::int32_t row, std::int32_t column) {
  return PeekVideo(2 * (row * kColumns + column) + 1);
}
std::array<std::uint8_t, kScreenBytes> Screen() {
  std::array<std::uint8_t, kScreenBytes> screen{};
  for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = hosted::video[i];
  return screen;
}

std::uint8_t CursorStart() { return cursor_start; }
std::uint8_t CursorEnd() { return cursor_end; }
bool CursorHidden() { return (cursor_start & 0x20) != 0; }
const std::string& StandardOutput() { return standard_output; }

}  // namespace pc::memory

namespace pc {

using namespace memory;

std::uint8_t GetVideoMode() { return video_mode; }

void SetCursorShape(std::uint8_t start, std::uint8_t end) {
  cursor_start = start;
  cursor_end = end;
}

bool KeyWaiting(std::uint16_t& code) {
  if (keys.empty()) KeysRanOut();
  code = keys.front();
  return true;
}

std::uint16_t ReadKey() {
  if (keys.empty()) KeysRanOut();
  if (read_key_hook) read_key_hook();
  std::uint16_t code = keys.front();
  keys.pop_front();
  return code;
}

// The cells are the screen, and no signal reaches a test.
void LoadProgress(std::int32_t block) {
  if (load_progress_hook) load_progress_hook(block);
}

void WriteStandardOutput(const char* text, std::int32_t length) {
  standard_output.append(text, static_cast<std::size_t>(length));
}

void EndProcess(int status) { throw ProcessEnd{status}; }

}  // namespace pc
